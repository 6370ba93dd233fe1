// The text form of call detail records: one record per CR LF line, fields
// split at every comma, texts quoted without escaping. Files that other
// tools wrote are read too: by the names of their first line, with texts
// unquoted or in RFC 4180 quoting, times in ISO forms.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zub3/zub_str.h"

struct Ccdr_record;

// The first line, CR LF included.
extern const char *const kCdrCsvHeader;
extern const size_t kCdrCsvHeaderLength;

// What reading one data line found, beyond the record.
struct Ccdr_csv_line {
    int fields = 0;      // as the line was read: split at commas, or in RFC 4180 quoting
    bool sound = false;  // as many fields as the layout has, and every number a number
    bool rfc4180 = false; // read in RFC 4180 quoting, as the plain split gave no sound record
    // A number field that holds no whole number (the first), and its column
    // (CDR_COLUMNS for the fee).
    int badNumberColumn = -1;
    std::string badNumber;
    // A time whose text is no date-time (the first), its column and text;
    // the record has that time as 0 under its flag.
    int badTimeColumn = -1;
    std::string badTime;
    // The times whose text is no date-time, by their flags.
    uint32_t badTimeFlags = 0;
};

// Which field of a line holds which column, as the first line of a file
// tells. The format's own header, or none that names the columns, gives
// the format's order; a first line that names the columns (the CSV header's
// names or the table's labels, in any order, with or without the fee, as
// the SQL console saves a result) gives theirs.
class Ccdr_csv_layout {
public:
    enum EHeader {
        HEADER_OWN,     // the format's header: its order
        HEADER_NAMED,   // names the columns: read by them
        HEADER_UNKNOWN, // names no columns: read in the format's order
    };
    // The format's order, as under its own header.
    Ccdr_csv_layout();
    explicit Ccdr_csv_layout(Czub_buf_str firstLine);

    EHeader header() const { return m_header; }
    // The fields a line has.
    int fields() const { return static_cast<int>(m_columns.size()); }
    // The first line's names that are no column, in their order: their
    // fields are not read.
    const std::vector<std::string> &notRead() const { return m_notRead; }

    // Fills record from one data line (no line end). False when the line
    // gives no usable record (caller and called number both blank). how,
    // when given, tells what was found.
    bool parse(Czub_buf_str line, Ccdr_record *record, Ccdr_csv_line *how = nullptr) const;

private:
    EHeader m_header = HEADER_OWN;
    bool m_ownOrder = true; // the fields as the format orders them
    std::vector<int> m_columns; // by field: a column, CDR_COLUMNS for the fee, -1 for none
    std::vector<std::string> m_notRead;
};

// A line in the format's own order (Ccdr_csv_layout()).
bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record);

// Formats record as one line, CR LF included, into out. False (and out
// empty) for a null record or one whose numbers are both blank.
bool CdrFormatCsvLine(const Ccdr_record *record, Czub_tmp_str &out);

// How the text of a CSV file splits into lines. A line ends at CR LF; a
// text that holds no CR LF at all ends its lines at LF alone, so that a file
// whose line ends were changed on the way still reads, while any file with
// a CR LF reads exactly as the format has it (an LF alone is then part of
// its line). The first line is the header, never a record; what follows
// the last line end is no line either, in both cases.
class Ccdr_csv_lines {
public:
    Ccdr_csv_lines(const char *data, size_t size);
    // A piece of a longer text whose line ends are known (lf: see
    // Ccdr_csv_line_ends); it starts where a line starts, the header's
    // when withHeader.
    Ccdr_csv_lines(const char *data, size_t size, bool lf, bool withHeader);

    // True when the lines end at LF alone and there is at least one.
    bool lfLineEnds() const { return m_lf; }
    // The first line without its end; the whole text when it has no line
    // end at all (then there is no data line and no tail).
    Czub_buf_str header() const { return m_header; }
    bool headerEnded() const { return m_headerEnded; }
    // The next data line without its end; false when no line end is left.
    bool next(Czub_buf_str &line);
    // The text after the last line end; complete once next gave false.
    Czub_buf_str tail() const { return m_rest; }

private:
    const char *m_end; // "\r\n" or "\n"
    size_t m_endLength;
    bool m_lf = false;
    bool m_headerEnded = false;
    Czub_buf_str m_header;
    Czub_buf_str m_rest; // from the line end of the last line given
};

// What decides the line ends of a whole text (see Ccdr_csv_lines), taken
// from its bytes in order, all at once or a piece at a time.
class Ccdr_csv_line_ends {
public:
    void look(const char *data, size_t size);
    // A CR LF was seen: the rest of the text changes nothing.
    bool crLfSeen() const { return m_crLf; }
    // The lines end at LF alone: an LF was seen and no CR LF.
    bool lf() const { return !m_crLf && m_lf; }

private:
    bool m_crLf = false;
    bool m_lf = false;
    bool m_crLast = false; // the last piece ended in CR
};

// Calls onLine for every data line of the text (see Ccdr_csv_lines).
template <typename OnLine>
void CdrForEachCsvLine(const char *data, size_t size, OnLine onLine)
{
    Ccdr_csv_lines lines(data, size);
    Czub_buf_str line;
    while (lines.next(line))
        onLine(line);
}
