// What reading one CDR file found: how many records it held, which of them
// look damaged and why, and what of the file was not read at all. It only
// watches the reading: what is loaded does not depend on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix/core/cdr_columns.h"
#include "zub3/zub_str.h"

struct Ccdr_record;
struct Ccdr_csv_line;
class Ccdr_csv_layout;

enum ECdrFileFormat { CDR_FORMAT_BINARY, CDR_FORMAT_CSV };

// Why a record looks damaged. One record may have several; it counts once
// as damaged, and once under each of them.
enum ECdrDamage {
    // Binary records.
    CDR_DAMAGE_CUT,     // the last record, cut short by the end of the file
    CDR_DAMAGE_VERSION, // a version above 5, read with the longest layout
    // CSV lines.
    CDR_DAMAGE_FIELDS, // not the fields of its layout (see Ccdr_read_report::csvLine)
    CDR_DAMAGE_NUMBER, // a number field that holds no whole number
    CDR_DAMAGE_TIME_FORM, // a time whose text is no date-time known here: read as 1970
    // Both, by what the record holds once read.
    CDR_DAMAGE_NO_NUMBERS,        // caller and called number blank: gives no row
    CDR_DAMAGE_TEXT,              // control bytes (tab too) or bytes that are not UTF-8 (*)
    CDR_DAMAGE_TIME,              // a time under its flag outside the years 1990 to 2100 (UTC) (**)
    CDR_DAMAGE_NEGATIVE_DURATION, // a duration of 2^31 seconds or more: it shows negative
    CDR_DAMAGE_LONG_DURATION,     // a duration over 7 days (and below 2^31 seconds)
    CDR_DAMAGE_KINDS
};
// (*) Binary: in one of the record's texts, up to its zero (what follows
// is padding). CSV: anywhere in the line, as every byte of it is some
// field's and a zero byte would cut a text short.
// (**) In CSV a time text that is no date-time reads as 0: 1970.

// Where one damaged record is.
struct Ccdr_damage_place {
    uint64_t number; // binary: the record's index, from 0; CSV: its line, from 1
    uint64_t offset; // binary: the record's first byte in the file; CSV: 0
    std::string detail; // what of it is wrong, e.g. "version 9"; may be empty
};

class Ccdr_read_report {
public:
    enum { EXAMPLES = 5 }; // places kept per kind

    // name: the file as the user knows it, without its folder.
    explicit Ccdr_read_report(std::string name = std::string(), ECdrFileFormat format = CDR_FORMAT_BINARY);

    // ---- fed by the reading loop, in the file's order ----

    // Binary: every record CdrReadBinaryRecord gave, with the bytes it read
    // for it. Record numbers and offsets are counted here.
    void binaryRecord(const Ccdr_record &record, size_t bytesRead);

    // CSV: the layout its first line gave and whether the lines end at LF
    // alone (Ccdr_csv_lines), once before the data lines; not at all for an
    // empty file, which has nothing to tell.
    void csvHeader(const Ccdr_csv_layout &layout, bool lfLineEnds);
    // CSV: every data line (without its end), the record the layout made of
    // it, whether or not that gave a row, and what the reading found.
    void csvLine(Czub_buf_str line, const Ccdr_record &record, const Ccdr_csv_line &how);
    // CSV: what followed the last line end, once after the data lines.
    void csvTail(Czub_buf_str tail);

    // The file could not be read to its end (a read error, or no memory).
    void markReadFailed() { m_readFailed = true; }

    // ---- what it found ----

    const std::string &name() const { return m_name; }
    // The name to tell the user, when the path's last part is not it.
    void setName(const std::string &name) { m_name = name; }
    ECdrFileFormat format() const { return m_format; }
    int64_t records() const { return m_records; } // binary records or CSV data lines
    int64_t damaged() const { return m_damaged; } // of those, the ones that look damaged
    int64_t count(ECdrDamage kind) const { return m_kinds[kind].count; }
    const std::vector<Ccdr_damage_place> &places(ECdrDamage kind) const { return m_kinds[kind].places; }
    bool headerMissing() const { return m_headerMissing; } // CSV: the first line names no CDR columns
    // CSV: the names of the first line that are no CDR column's, whose
    // fields were not read.
    const std::vector<std::string> &columnsNotRead() const { return m_notRead; }
    bool lfLineEnds() const { return m_lf; }
    uint64_t tailBytes() const { return m_tailBytes; } // CSV: bytes after the last line end, not read
    bool readFailed() const { return m_readFailed; }
    // More than half of the records look damaged, and not only by times of
    // a form not read: such a file is told by its times' form.
    bool probablyNotCdr() const { return m_damagedOtherwise > 0 && m_damagedOtherwise * 2 > m_records; }
    // Nothing to tell: no damaged record and the file read as the format has it.
    bool isClean() const;
    // Something to warn of: all that isClean() tells but LF line ends,
    // with which a file reads whole, as spreadsheets and scripts write it.
    bool hasWarning() const;

    // One line for the status bar: "684 look damaged in day.cdr", with what
    // else was odd; empty for a clean file. UTF-8.
    std::string summary() const;
    // The whole report, for a window or a console: a line with the file's
    // counts, then every kind found with its count and first places, then
    // what was not read. A clean file gives its one line. UTF-8, LF line ends.
    std::string text() const;

    // The short name of a kind, as the texts show it.
    static const char *kindText(ECdrDamage kind);

private:
    struct Kind {
        int64_t count = 0;
        std::vector<Ccdr_damage_place> places;
    };

    // Records found damaged under kind; detail is made only for a kept place.
    template <typename Detail>
    void mark(ECdrDamage kind, Detail detail);
    // badTimeFlags: the times whose text was no date-time, told apart.
    void checkRecord(const Ccdr_record &record, uint32_t badTimeFlags = 0);
    void endRecord();

    std::string m_name;
    ECdrFileFormat m_format;
    int64_t m_records = 0;
    int64_t m_damaged = 0;
    Kind m_kinds[CDR_DAMAGE_KINDS];
    int64_t m_damagedOtherwise = 0; // damaged by more than times of a form not read
    bool m_recordDamaged = false; // the record in hand counted already
    bool m_recordOtherwise = false; // ... under a kind other than CDR_DAMAGE_TIME_FORM
    uint64_t m_number = 0;        // of the record in hand
    uint64_t m_offset = 0;        // binary: of the record in hand
    uint64_t m_nextOffset = 0;
    bool m_headerMissing = false;
    int m_fields = CDR_CSV_FIELDS; // CSV: the fields its layout has
    std::vector<std::string> m_notRead;
    bool m_lf = false;
    uint64_t m_tailBytes = 0;
    uint64_t m_tailLine = 0;
    bool m_readFailed = false;
};

// The summaries of several files, "; " between them; empty when all are
// clean.
std::string CdrReadSummary(const std::vector<Ccdr_read_report> &reports);
// Whether any of them has a warning.
bool CdrReadWarns(const std::vector<Ccdr_read_report> &reports);
