// A CDR file followed as it grows: each poll reads what was appended since
// the last one, whole records only, and notices when the file was cut
// short, replaced by another of its name, or deleted.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/cdr_read_report.h"

// What one poll found.
struct Ccdr_follow_poll {
    int64_t records = 0;    // records given to onRecord
    bool truncated = false; // shorter than the whole records read, or begun anew: read again from its start
    bool replaced = false;  // another file has the name now: read from its start
    bool missing = false;   // the name is gone, perhaps only for a moment
    bool ended = false;     // following has ended: the file is gone, or was never there
    bool notOpened = false; // the first poll found no regular file to open
    bool stopped = false;   // onProgress said stop: the rest waits for the next poll
};

class Ccdr_follow {
public:
    // path: to open the file by (in the system's encoding); name: the
    // file as the user knows it, for the reports. kind: CDR_FILE_BINARY
    // or CDR_FILE_CSV, CDR_FILE_BY_NAME for CdrFileKind's word. A file whose
    // name has been gone for goneAfter counts as deleted; a writer that
    // moves the file away and begins a new one is given that long.
    Ccdr_follow(std::string path, std::string name, ECdrFileKind kind = CDR_FILE_BY_NAME,
                std::chrono::milliseconds goneAfter = std::chrono::milliseconds(1000));
    ~Ccdr_follow();
    Ccdr_follow(const Ccdr_follow &) = delete;
    Ccdr_follow &operator=(const Ccdr_follow &) = delete;

    // Reads what the file holds beyond what was read before, first what
    // was left of a file that has since been replaced or deleted. Every
    // whole record that gives a row goes to hooks.onRecord, in file order;
    // a record (or CSV line) without all its bytes yet waits for them.
    Ccdr_follow_poll poll(const Ccdr_read_hooks &hooks = Ccdr_read_hooks());
    // What the last poll found.
    const Ccdr_follow_poll &lastPoll() const { return m_last; }

    // False once the file is gone (or could not be opened at the first
    // poll): polls then do nothing.
    bool following() const { return m_state != ENDED; }
    const std::string &path() const { return m_path; }
    const std::string &name() const { return m_name; }
    ECdrFileKind kind() const { return m_kind; }
    // Bytes read of the file followed now, those that wait included; the
    // next poll reads those again.
    uint64_t offset() const { return m_offset; }
    // Bytes read that wait for the rest of their record or line.
    size_t waiting() const { return m_pending.size() - m_used; }
    // Records given to onRecord, over every file followed.
    int64_t records() const { return m_records; }
    // Files followed so far: one more after every truncation or
    // replacement, counted before the first record of the new one is given.
    size_t files() const { return m_reports.size(); }

    // What was read of each file followed, oldest first (one more after
    // every truncation or replacement), as CdrReadFile would report the
    // bytes read so far: what waits shows as a record cut short or as
    // text after the last line end.
    std::vector<Ccdr_read_report> reports() const;
    // The same of the file followed now.
    Ccdr_read_report report() const;

private:
    enum EState { NOT_OPENED, OPEN, ENDED };
    struct Cidentity {
        uint64_t device = 0;
        uint64_t file = 0;
        bool operator!=(const Cidentity &other) const { return device != other.device || file != other.file; }
    };

    Ccdr_follow_poll pollFile(const Ccdr_read_hooks &hooks);
    bool open();
    // The name has no file to read: for goneAfter, then following ends.
    Ccdr_follow_poll missing(Ccdr_follow_poll &result);
    void close();
    void startFile();
    // Reads the open file to its end; false when hooks said stop.
    bool drain(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result);
    // Gives the whole records or lines among the waiting bytes.
    bool parse(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result);
    bool parseBinary(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result);
    bool parseCsv(const Ccdr_read_hooks &hooks, Ccdr_follow_poll &result);
    bool give(const Ccdr_read_hooks &hooks, const Ccdr_record &record, Ccdr_follow_poll &result);
    void compact();
    // Whether the file still begins with the bytes given from it: cut and
    // written anew past where it was read to, it is no shorter, but begins
    // otherwise. Leaves the file's position anywhere.
    bool sameStart();

    static void seekTo(FILE *file, uint64_t offset);
    static bool identityOfPath(const std::string &path, Cidentity &identity);
    static bool identityOfFile(FILE *file, Cidentity &identity, uint64_t &size);

    std::string m_path;
    std::string m_name;
    ECdrFileKind m_kind;
    std::chrono::milliseconds m_goneAfter;
    EState m_state = NOT_OPENED;
    FILE *m_file = nullptr;
    Cidentity m_identity;
    uint64_t m_offset = 0;
    std::string m_pending; // bytes read, from m_used on not yet given
    size_t m_used = 0;
    std::vector<char> m_chunk; // what one read gives
    std::string m_start;       // the file's first bytes read, up to kStart of them (see sameStart)
    size_t m_scanned = 0;  // CSV: bytes of m_pending searched for a line end
    bool m_headerSeen = false;
    Ccdr_csv_layout m_layout; // CSV: as its first line tells
    bool m_lf = false;
    int64_t m_records = 0;
    bool m_missing = false;
    std::chrono::steady_clock::time_point m_missingSince;
    Ccdr_follow_poll m_last;
    std::vector<Ccdr_read_report> m_reports; // the last one is the file followed now
};
