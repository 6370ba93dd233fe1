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
