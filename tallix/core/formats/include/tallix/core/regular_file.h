// Opening a file for reading only when it is a plain file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Opens path for binary reading when it names a regular file; null for
// anything else (missing, directory, FIFO, device), which could otherwise
// block the reader forever or never end.
FILE *OpenRegularFileForReading(const char *path);

// Why OpenRegularFileForReading cannot open path, to tell the user: "not a
// regular file", or the system's words ("No such file or directory",
// "Permission denied"); empty when it can be opened now.
std::string WhyNotReadable(const char *path);

// Makes stream read or write 1 MiB at a time; call it before anything is
// read or written, and keep what it returns until the stream is closed.
// glibc's setvbuf ignores a size given without the memory, and the stream
// then reads and writes 4 KiB at a time: a million binary records took
// 72 000 reads. Without memory for it (null), the stream keeps its own.
std::unique_ptr<char[]> GiveStreamBuffer(FILE *stream);
