// The statistics as tallix-report prints them: aligned text tables for a
// terminal, and one JSON document for programs. (The CSV is the window's
// own, CdrStatsCsv.)
#pragma once

#include <string>

struct Ccdr_stats;

// Every table of CdrStatsTables under its title, its columns aligned
// (numbers to the right), an empty line after each.
std::string ReportStatsText(const Ccdr_stats &stats);

// The figures themselves, unrounded; the schema is in tallix-report(1).
std::string ReportStatsJson(const Ccdr_stats &stats);
