// Inside ostrand: the per-user directory that holds the server's state.
#pragma once

#include <string>

#include "zub3/zub_types.h"

// The separator of the platform's paths.
#ifdef _WIN32
#define OSTRAND_SEP '\\'
#else
#define OSTRAND_SEP '/'
#endif

// Sets dir to "<per-user state directory>/velmora/" followed by sub (which
// ends in a separator or is empty) and creates every missing directory on
// the way. Non-zero when there is no such directory and none could be made.
EerrNo OstrandGetStateDir(const char *sub, std::string &dir);

// The server's CDR directory, "<state directory>/velmora/cdr/", made as
// OstrandGetStateDir makes its directories.
EerrNo OstrandGetCdrDir(std::string &dir);
