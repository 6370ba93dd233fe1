// Opening a file for reading only when it is a plain file.
#pragma once

#include <cstdio>

// Opens path for binary reading when it names a regular file; null for
// anything else (missing, directory, FIFO, device), which could otherwise
// block the reader forever or never end.
FILE *OpenRegularFileForReading(const char *path);
