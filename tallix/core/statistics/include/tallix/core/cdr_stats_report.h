// The statistics as tables: what the statistics window shows and copies,
// and what it saves for spreadsheets, alike everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Ccdr_stats;
struct Ccdr_delay_figures;

// One cell of a table: the text the window shows and copies, and what a
// file for spreadsheets holds in its place. A figure's plain form is a bare
// number ("1020000", a duration in seconds, "66.7" for 66.7%), empty where
// the window shows a dash; anything else is a text, to be kept as it is
// (a telephone number "0221..." must not become the number 221...).
struct Ccdr_stats_cell {
    std::string text;
    std::string plain;
    bool figure = false;

    Ccdr_stats_cell() = default;
    // A text, the same in both places.
    Ccdr_stats_cell(std::string shown) : text(shown), plain(std::move(shown)) {}
    Ccdr_stats_cell(const char *shown) : Ccdr_stats_cell(std::string(shown)) {}
    Ccdr_stats_cell(std::string shown, std::string plainForm, bool isFigure)
        : text(std::move(shown)), plain(std::move(plainForm)), figure(isFigure)
    {
    }
    bool operator==(const Ccdr_stats_cell &other) const
    {
        return text == other.text && plain == other.plain && figure == other.figure;
    }
    bool operator!=(const Ccdr_stats_cell &other) const { return !(*this == other); }
    // Against a text, compare .text: a figure is never equal to the text
    // made into a cell.
    bool operator==(const std::string &) const = delete;
    bool operator==(const char *) const = delete;
};

struct Ccdr_stats_table {
    std::string title;
    std::vector<Ccdr_stats_cell> header;
    std::vector<std::vector<Ccdr_stats_cell>> rows;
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

// A name whose figures are per cents or seconds: as the window shows it,
// "ASR", and with its unit where the figures are bare numbers, "ASR (%)".
Ccdr_stats_cell CdrStatsInPerCent(const std::string &name);
Ccdr_stats_cell CdrStatsInSeconds(const std::string &name);
// A figure without a value, a ratio over nothing: a dash, an empty field.
Ccdr_stats_cell CdrStatsNoValueCell();
// The texts the window shows of a row, or of every row.
std::vector<std::string> CdrStatsTexts(const std::vector<Ccdr_stats_cell> &cells);
std::vector<std::vector<std::string>> CdrStatsTexts(const std::vector<std::vector<Ccdr_stats_cell>> &rows);

// Tab-separated, header first, one row per line ("\n"): the texts the window
// shows. Tabs and line breaks within a text become blanks.
std::string CdrStatsTsv(const Ccdr_stats_table &table);
// Every table as a section: its title, its header, its rows, an empty line;
// CR LF line ends. The cells' plain forms, for a spreadsheet to compute
// with: a text a spreadsheet would read as another number ("0221", read
// as 221; "+49221", read as 49221) as the formula ="0221" that gives the
// text back; fields quoted where they hold a comma, a quote, a line break
// or blanks at either end, so the formula's as "=""0221""".
std::string CdrStatsCsv(const std::vector<Ccdr_stats_table> &tables);
// Writes CdrStatsCsv(tables) to path through Csafe_file: on failure the
// file there stays as it was and error says why.
bool CdrSaveStatsCsv(const char *path, const std::vector<Ccdr_stats_table> &tables, std::string *error);
