// What the status bar says after a command, in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Ccdr_store_state;

#include "tallix/core/grouped_count.h" // CdrGroupedCount, which the status texts use

// "1 call", "1 000 000 calls". UTF-8.
std::string CdrCallsText(int64_t count);

// After a command that showed records: "37 of 1 000 000 calls — caller is
// 0911", or "1 000 000 calls" when it showed all of them; a total below 0
// (unknown) is left out. UTF-8.
std::string CdrShownText(int64_t shown, int64_t total, const std::string &description);

// How one file chosen for Open went.
struct Ccdr_file_outcome {
    enum Result { READ, NOT_OPENED, NOT_CDR };
    std::string name; // as the user knows it: the file name without its folder
    Result result;
    int64_t rows; // records it gave, when READ
};

// After Open: "1 000 000 calls read from day.cdr", or "… from 3 files",
// followed by every file that gave nothing or could not be read, by name
// ("day9.cdr: could not be opened"); "Nothing opened" when no file was of a
// kind to read. UTF-8.
std::string CdrOpenText(const std::vector<Ccdr_file_outcome> &files);

// The Open report's line for a file that was not read, in the words of
// CdrOpenText with why it could not be opened when that is known ("dir.cdr:
// could not be opened: not a regular file", "notes.txt: not a .cdr or .csv
// file, skipped"); empty for a file read. UTF-8, without a line end.
std::string CdrNotReadText(const Ccdr_file_outcome &file, const std::string &why);

// After a command the user stopped: "Stopped after 412 000 calls", and
// what they are ("Stopped after 12 calls — not saved"). UTF-8.
std::string CdrStoppedText(int64_t count, const std::string &what = std::string());

// While the table shows what the store held at `filled` and it now holds
// `now`: what changed, in words, for the status bar ("The store has changed
// since this table was filled: 257 371 rows deleted. Query / All shows
// it"); empty when nothing did. UTF-8.
std::string CdrStoreChangedText(const Ccdr_store_state &filled, const Ccdr_store_state &now);

// After Save as or Export wrote `file` (its name alone) while the last
// Open read `withFee` calls with a fee: "123 of the calls read had a fee;
// the store keeps no fees, so every fee in x.csv is 0"; empty for none.
std::string CdrFeesLostText(int64_t withFee, const std::string &file);

// A file followed as it grows, for the status bar.
struct Ccdr_follow_status {
    std::string name;        // the file as the user knows it
    int64_t calls = 0;       // read from it since Follow, the opening included
    std::string newestSetup; // the setup time of the last record read, as the table shows it; may be empty
    std::string lastCame;    // the local time the last record was read ("14:03:25"); empty before any
    int64_t notInView = 0;   // records read since the table's view was shown, which it does not show
    std::string event;       // what last happened to the file, e.g. "cut short at 14:05:01, read again from its start"
};

// "Following day.cdr: 1 234 567 calls, the newest set up at 14:03:22, the
// last came at 14:03:25", then "; 12 new calls not in view" and "; " the
// event, each when there is one. Of a date-time text only its time of day
// is told. UTF-8.
std::string CdrFollowingText(const Ccdr_follow_status &status);

// Once following has ended: "Stopped following day.cdr: 1 234 calls read",
// or, the file deleted, "day.cdr was deleted: following stopped after
// 1 234 calls". UTF-8.
std::string CdrFollowEndedText(const Ccdr_follow_status &status, bool deleted);
