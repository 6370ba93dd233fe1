// Reading CDR files into a store: what File / Open does, without a window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/status_text.h"

class Ccdr_follow;
class Ccdr_store;
struct Ccdr_record;
struct Ccdr_texts;

// A file to read: the path to open it by (in the system's encoding), the
// name to tell the user (UTF-8, without its folder), and the reader it
// needs when that is not to be told by its name.
struct Ccdr_import_source {
    std::string path;
    std::string name;
    ECdrFileKind kind = CDR_FILE_BY_NAME; // CDR_FILE_OTHER: by its name too
    // A file followed: read by one poll of follow, from where it was read
    // up to; path and kind are then follow's own. Its report is that of the
    // file followed now; follow->lastPoll() tells what else the poll found.
    Ccdr_follow *follow = nullptr;
    // A stream already open (standard input) to read instead of path, as
    // CdrReadStream reads it; path is then only for the record.
    FILE *stream = nullptr;
    // Records from elsewhere than a file (a server), given to hooks and
    // told to report as a file's reader does; not opened with why when
    // known. path and kind are then not looked at.
    std::function<ECdrFileRead(const Ccdr_read_hooks &hooks, Ccdr_read_report &report, std::string &why)> read{};
};

// Told how the work goes, on the thread that called the import.
class Ccdr_import_progress {
public:
    virtual ~Ccdr_import_progress() = default;
    // A file is about to be read.
    virtual void reading(const std::string &name) { (void)name; }
    // done of total bytes of the file being read, every thousand records
    // or so; also while the store catches up and builds its indexes (total
    // 0). False stops the reading: the records read so far are stored.
    virtual bool reach(int64_t done, int64_t total)
    {
        (void)done;
        (void)total;
        return true;
    }
    // The store is building its indexes: the last part of the work (not
    // for a load whose indexes the store was told to defer).
    virtual void indexing() {}
};

// How one source went: its outcome for the status bar, and the reader's
// own word: 1 read, -1 not opened (missing, not a regular file, or a CSV
// file that is empty), -2 a CSV file there but not to be opened; 0 for a
// file of no kind to read.
struct Ccdr_imported_file {
    Ccdr_file_outcome outcome;
    int read = 0;
    Ccdr_read_report report; // what looks damaged in what was read
    std::string why;         // not opened: why, when known ("Permission denied")

    // The file's part of the Open report: its report's text when it was
    // read, else its line of CdrNotReadText with a line end. UTF-8.
    std::string reportText() const;
};

struct Ccdr_import_result {
    std::vector<Ccdr_imported_file> files; // one per source, blank paths left out
    int64_t records = 0;                   // records stored, all files together
    int64_t withFee = 0;                   // of them, those whose file gave a fee other than 0
    bool stopped = false;                  // progress said stop: the records so far are kept
    int64_t refused = 0;                   // of them, those the store would not take (a trigger
                                           // or a view the SQL console made, say)

    std::vector<Ccdr_file_outcome> outcomes() const;
    std::vector<Ccdr_read_report> reports() const;
};


// Reads the sources in order as the import below does, without a store:
// every record that has a number goes to onRecord (may be empty), in file
// order, on the calling thread. The results per file, the counts and the
// stop are the import's.
Ccdr_import_result CdrReadSources(const std::vector<Ccdr_import_source> &sources,
                                  const std::function<void(const Ccdr_record &)> &onRecord,
                                  Ccdr_import_progress *progress = nullptr);

// Reads the sources in order into the store, every record that has a
// number, in file order; replace empties the store first. Each such record
// goes to onRecord (may be empty) with its column texts, on the calling
// thread, before the store has it. The texts are made once for both. While
// the calling thread reads, a second one inserts; the store must not be
// used otherwise until the import returns. The store's progress handler
// only looks for a stop meanwhile, and is given back at the end.
Ccdr_import_result CdrImportFiles(Ccdr_store &store, const std::vector<Ccdr_import_source> &sources, bool replace,
                                  const std::function<void(const Ccdr_record &, const Ccdr_texts &)> &onRecord,
                                  Ccdr_import_progress *progress = nullptr);
