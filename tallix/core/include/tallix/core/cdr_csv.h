// The text form of call detail records: one record per CR LF line, fields
// split at every comma, texts quoted without escaping.
#pragma once

#include <cstddef>

#include "zub3/zub_str.h"

struct Ccdr_record;

// The first line, CR LF included.
extern const char *const kCdrCsvHeader;
extern const size_t kCdrCsvHeaderLength;

// Fills record from one data line (no line end). False when the line gives
// no usable record (caller and called number both blank).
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
