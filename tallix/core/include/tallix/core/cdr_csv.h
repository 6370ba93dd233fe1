// The text form of call detail records: one record per CR LF line, fields
// split at every comma, texts quoted without escaping.
#pragma once

#include <cstddef>

#include "zub3/zub_str.h"

struct Ccdr_record;

// The first line, CR LF included.
extern const char kCdrCsvHeader[];
extern const size_t kCdrCsvHeaderLength;

// Fills record from one data line (no line end). False when the line gives
// no usable record (caller and called number both blank).
bool CdrParseCsvLine(Czub_buf_str line, Ccdr_record *record);

// Formats record as one line, CR LF included, into out. False (and out
// empty) for a null record or one whose numbers are both blank.
bool CdrFormatCsvLine(const Ccdr_record *record, Czub_tmp_str &out);

// Calls onLine for every line of text after the first that a CR LF ends;
// what follows the last CR LF is not a line.
template <typename OnLine>
void CdrForEachCsvLine(const char *data, size_t size, OnLine onLine)
{
    Czub_buf_str rest(data, size), line;
    rest.seperate("\r\n", line, rest); // the header, never looked at
    for (;;) {
        rest.skip(2);
        if (rest.seperate("\r\n", line, rest) != 0)
            break;
        onLine(line);
    }
}
