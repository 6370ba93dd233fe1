// The statistics as tables of texts: what the statistics window shows,
// copies and saves, alike everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Ccdr_stats;
struct Ccdr_delay_figures;

struct Ccdr_stats_table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    // A duration's whole seconds, for spreadsheets, which read "12:15" as
    // a time of day: CSV gives each such column right after the column of
    // texts it belongs to. A row without a duration there has an empty text.
    struct Cseconds {
        size_t after;
        std::string header;
        std::vector<std::string> rows;
    };
    std::vector<Cseconds> seconds;
};

// The tables CdrStatsTables gives, in this order.
enum {
    CDR_STATS_TOTALS,
    CDR_STATS_HOURS,
    CDR_STATS_LINES,
    CDR_STATS_TOP_CALLERS,
    CDR_STATS_TOP_CALLED,
    CDR_STATS_SETUP,  // the set-up delays of all calls; no rows without calls
    CDR_STATS_GROUPS, // the groups asked for; none without
    CDR_STATS_COMPARE, // left empty here, see CdrStatsCompareTable
    CDR_STATS_TABLES
};

// What a figure without a value (a ratio over nothing) shows: an en dash.
extern const char kCdrStatsNoValue[];
// The hour row of the calls without a setup time, and the line of the
// calls without an external line.
extern const char kCdrStatsNoSetupTime[];
extern const char kCdrStatsNoLine[];

std::vector<Ccdr_stats_table> CdrStatsTables(const Ccdr_stats &stats);

// part / whole in per cent with one decimal, "66.7%".
std::string CdrStatsPercentText(int64_t part, int64_t whole);
// seconds / count as m:ss, rounded to the nearest second.
std::string CdrStatsAverageText(int64_t seconds, int64_t count);
// h:mm:ss.
std::string CdrStatsDurationText(int64_t seconds);
// A talk time: h:mm:ss under a day, else with the days apart, "6 d 09:51:05".
std::string CdrStatsTalkTimeText(int64_t seconds);
// A delay's mean in seconds with one decimal, "4.5"; a dash over no calls.
std::string CdrStatsMeanText(const Ccdr_delay_figures &delays);
// A count with its thousands set apart, as the status bar writes it.
std::string CdrStatsCountText(int64_t count);

// Round ticks for an axis from 0 that must reach most: steps of 1, 2 or 5
// times a power of ten (whole numbers when whole), at most maxIntervals.
struct Ccdr_axis_ticks {
    double top = 1;
    int intervals = 1;
};
Ccdr_axis_ticks CdrStatsAxisTicks(double most, bool whole, int maxIntervals = 8);
// Two decimals.
std::string CdrStatsErlangText(double erlang);

// Tab-separated, header first, one row per line ("\n"). Tabs and line
// breaks within a text become blanks.
std::string CdrStatsTsv(const Ccdr_stats_table &table);
// Every table as a section: its title, its header, its rows, an empty line;
// each column of seconds after its column; CR LF line ends, texts quoted
// where they hold a comma, a quote, a line break or blanks at either end.
std::string CdrStatsCsv(const std::vector<Ccdr_stats_table> &tables);
// Writes CdrStatsCsv(tables) to path through Csafe_file: on failure the
// file there stays as it was and error says why.
bool CdrSaveStatsCsv(const char *path, const std::vector<Ccdr_stats_table> &tables, std::string *error);
