// The commands of tallix-report, run on options already read.
#pragma once

#include <cstdio>

struct Creport_options;

// Exit statuses.
enum {
    REPORT_EXIT_DONE = 0,
    REPORT_EXIT_FINDINGS = 1, // check: something looked wrong
    REPORT_EXIT_USAGE = 2,
    REPORT_EXIT_UNREADABLE = 3, // a file that cannot be read; nothing written to -o
};

// Runs the command: results to out (or the file of -o), messages to err.
// The exit status.
int ReportRun(const Creport_options &options, FILE *out, FILE *err);
