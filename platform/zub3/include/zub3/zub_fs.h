// The file system as the programs need it.
#pragma once

#include <cstdint>

#include "zub3/zub_types.h"

class Czub_tmp_str;

// True for a character that separates a path's parts: '/', and on Windows
// also '\\'. Safe inside a signal handler.
bool ZubIsPathSeparator(char c);
// ZUB_TRUE when path names an existing directory.
Ebool ZubHasDir(const char *path);
// 0 and the byte size of a regular file that fits an int; non-zero
// otherwise (missing, not a regular file, 2 GiB or more).
EerrNo ZubGetFileSize(const char *path, int &size);
// The same for a file of any size.
EerrNo ZubGetFileSize64(const char *path, int64_t &size);
// The current directory, ending in a separator.
EerrNo ZubGetCurrDir(Czub_tmp_str *str);
// The per-user data directory, ending in a separator.
EerrNo ZubGetAppDataPath(Czub_tmp_str &str);
