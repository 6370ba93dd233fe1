// Reading the lines of a CSV text, whole or a piece at a time, into the
// hooks and the report of what was read: the readers' shared part.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tallix/core/cdr_file_read.h"

// Records between two progress calls: a few milliseconds of reading.
const uint64_t kCdrProgressEvery = 4096;

// False when the reading is to stop.
inline bool CdrReadProgress(const Ccdr_read_hooks &hooks, uint64_t done, uint64_t total)
{
    return !hooks.onProgress || hooks.onProgress(done, total);
}

// The lines of a CSV text in buffer (got bytes; the buffer has room
// beyond them, as the parser's views never need).
void CdrReadCsvText(const char *buffer, size_t got, const Ccdr_read_hooks &hooks, Ccdr_read_report &report);

// The CSV lines of the first size bytes of file, read a piece at a time:
// the same lines as the whole text would give. False when there is no
// memory for a piece.
bool CdrReadCsvPieces(FILE *file, uint64_t size, const Ccdr_read_hooks &hooks, Ccdr_read_report &report);
