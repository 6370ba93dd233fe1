// Whole CDR files read as File / Open reads them, record by record, with
// the report of what was read. The caller says what becomes of a record;
// a check of a file alone passes nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <functional>

#include "tallix/core/cdr_read_report.h"

struct Ccdr_record;

// CDR_FILE_BY_NAME: whichever CdrFileKind says.
enum ECdrFileKind { CDR_FILE_OTHER, CDR_FILE_BINARY, CDR_FILE_CSV, CDR_FILE_BY_NAME };

// Which reader a file needs, by its name: a name test, not an extension
// test, and ".cdr" wins: calls.cdr.csv is binary. A name ending in ".gz"
// is read through zlib by the readers below (where the build has zlib), so
// day.cdr.gz is binary and day.csv.gz CSV.
ECdrFileKind CdrFileKind(const char *path);

// The names of the files the readers below read, as a file dialog's
// patterns: "*.cdr *.csv", and the gzipped ones where the build reads them.
const char *CdrFileNamePatterns();

enum ECdrFileRead {
    CDR_READ_DONE,       // read; an empty file too, it just holds no calls
    CDR_READ_NOT_OPENED, // missing, not a regular file, or no memory for it
    CDR_READ_NOT_CDR,    // a name of neither kind: not looked at
};

struct Ccdr_read_hooks {
    // Every record that gives a row (Ccdr_record::isValid), in file order.
    std::function<void(const Ccdr_record &)> onRecord;
    // Now and then (every few thousand records, and at the end): bytes of
    // the file dealt with so far, of total (0 when the size is unknown).
    // False stops the reading there: the rest of the file is not read.
    std::function<bool(uint64_t done, uint64_t total)> onProgress;
};

// A binary file, streamed: never more than a record of it in memory.
ECdrFileRead CdrReadBinaryFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report);
// A CSV file, read into memory whole, then line by line (Ccdr_csv_lines).
ECdrFileRead CdrReadCsvFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report);
// Either, by CdrFileKind. report starts afresh, named by the path's last
// part, in each of the three.
ECdrFileRead CdrReadFile(const char *path, const Ccdr_read_hooks &hooks, Ccdr_read_report &report);

// Which reader a stream without a name needs, by its first bytes (after
// decompressing): binary when the second to fourth are zero, as in the
// little-endian version that begins every record, CSV otherwise. An empty
// stream holds no records either way.
ECdrFileKind CdrStreamKind(const char *firstBytes, size_t length);

// A stream already open (standard input, say), gzipped or not, by
// CdrStreamKind; binary streamed, CSV read whole. name is the report's.
// Not opened where the build has no zlib.
ECdrFileRead CdrReadStream(FILE *stream, const std::string &name, const Ccdr_read_hooks &hooks,
                           Ccdr_read_report &report);

// What reading path would find, without keeping any record.
inline ECdrFileRead CdrCheckFile(const char *path, Ccdr_read_report &report)
{
    return CdrReadFile(path, Ccdr_read_hooks(), report);
}
