// A statement's result as a CSV file for spreadsheets (RFC 4180), not the
// CDR file format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

class Clocal_db;

// Appends value (length bytes) as one field: as it is, or in double quotes
// with its quotes doubled when it holds a comma, a double quote, CR or LF.
void CsvAppendField(const char *value, size_t length, std::string &line);

// Runs a read-only statement again and saves its whole result at path: a
// header line of the result's column names, then one line per row, each
// line ended by CR LF. The file is replaced only once it is complete and on
// disk; a file that was there stays as it was otherwise. A statement that
// would change the database is never run.
//
// stop may be set from another thread; rowsWritten, when given, follows
// the rows written so far for a progress display on another thread. False
// when nothing was saved: reason says why (the system's words for a file
// error, the engine's for a failed statement, "stopped" when stopped).
bool SaveResultCsv(Clocal_db *db, const char *statement, const char *path, const std::atomic<bool> *stop,
                   std::atomic<long long> *rowsWritten, std::string &reason);

// The same text written to a stream as the rows come (standard output,
// say), without a stop or a count. False when the statement failed or the
// stream could not take the text: reason says which.
bool WriteResultCsv(Clocal_db *db, const char *statement, FILE *out, std::string &reason);
