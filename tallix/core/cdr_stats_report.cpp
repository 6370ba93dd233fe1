#include "tallix/core/cdr_stats_report.h"

#include <cmath>
#include <cstdio>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/safe_file.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

const char kCdrStatsNoValue[] = "\xe2\x80\x93";
const char kCdrStatsNoSetupTime[] = "(no setup time)";
const char kCdrStatsNoLine[] = "(none)";

namespace {

// The figures are formatted by hand: printf's decimal point follows the
// locale, and the texts must not.
std::string twoDigits(int64_t value)
{
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Whole and one or two decimal places of numerator / denominator (> 0),
// rounded half up.
std::string fixedPoint(int64_t numerator, int64_t denominator, int decimals)
{
    const int64_t scale = decimals == 1 ? 10 : 100;
    const int64_t scaled = (2 * numerator * scale + denominator) / (2 * denominator);
    const int64_t fraction = scaled % scale;
    return std::to_string(scaled / scale) + "." +
           (decimals == 1 ? std::string(1, static_cast<char>('0' + fraction)) : twoDigits(fraction));
}

std::string hourText(int64_t start)
{
    Czub_tmp_str text;
    ZubGetDateTimeStr(start, text);
    return text.c_str();
}

std::string count(int64_t value)
{
    return std::to_string(value);
}

// Calls, answered, ASR, ACD: the columns every table of calls starts with.
void addCallColumns(std::vector<std::string> &row, const Ccdr_call_counts &counts)
{
    row.push_back(count(counts.calls));
    row.push_back(count(counts.answered));
    row.push_back(CdrStatsPercentText(counts.answered, counts.calls));
    row.push_back(CdrStatsAverageText(counts.talkSeconds, counts.answered));
}

const std::vector<std::string> kCallColumns = {"Calls", "Answered", "ASR", "ACD"};

std::vector<std::string> header(const char *first, std::vector<std::string> last)
{
    std::vector<std::string> columns = {first};
    columns.insert(columns.end(), kCallColumns.begin(), kCallColumns.end());
    columns.insert(columns.end(), last.begin(), last.end());
    return columns;
}

Ccdr_stats_table totalsTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Totals";
    table.header = {"Figure", "Value"};
    auto add = [&table](const char *name, const std::string &value) { table.rows.push_back({name, value}); };
    const Ccdr_call_counts &total = stats.total;
    add("Calls", count(total.calls));
    add("Answered", count(total.answered));
    add("ASR", CdrStatsPercentText(total.answered, total.calls));
    add("ACD", CdrStatsAverageText(total.talkSeconds, total.answered));
    add("Talk time", CdrStatsDurationText(total.talkSeconds));
    add("Calls without occupancy", count(stats.withoutOccupancy));
    add("Calls without setup time", count(stats.withoutSetupTime.calls));
    const bool busy = stats.busyHour >= 0;
    const Ccdr_hour_stats *hour = busy ? &stats.hours[static_cast<size_t>(stats.busyHour)] : nullptr;
    add("Busy hour", busy ? hourText(hour->start) : kCdrStatsNoValue);
    add("Busy hour traffic (E)", busy ? CdrStatsErlangText(hour->erlang()) : kCdrStatsNoValue);
    add("Busy hour peak calls", busy ? count(hour->peak) : kCdrStatsNoValue);
    add("Period", stats.periodEnd > stats.periodStart
                      ? hourText(stats.periodStart) + " to " + hourText(stats.periodEnd)
                      : std::string(kCdrStatsNoValue));
    return table;
}

Ccdr_stats_table hoursTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Per hour";
    table.header = header("Hour", {"Traffic (E)", "Peak calls"});
    for (const Ccdr_hour_stats &hour : stats.hours) {
        std::vector<std::string> row = {hourText(hour.start)};
        addCallColumns(row, hour.counts);
        row.push_back(CdrStatsErlangText(hour.erlang()));
        row.push_back(count(hour.peak));
        table.rows.push_back(row);
    }
    if (stats.withoutSetupTime.calls > 0) {
        std::vector<std::string> row = {kCdrStatsNoSetupTime};
        addCallColumns(row, stats.withoutSetupTime);
        row.push_back(kCdrStatsNoValue);
        row.push_back(kCdrStatsNoValue);
        table.rows.push_back(row);
    }
    return table;
}

Ccdr_stats_table linesTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Per external line";
    table.header = header("External line", {"Traffic (E)", "Peak calls"});
    const bool period = stats.periodEnd > stats.periodStart;
    for (const Ccdr_line_stats &line : stats.lines) {
        std::vector<std::string> row = {line.line.empty() ? kCdrStatsNoLine : line.line};
        addCallColumns(row, line.counts);
        row.push_back(period ? CdrStatsErlangText(stats.lineErlang(line)) : kCdrStatsNoValue);
        row.push_back(count(line.peak));
        table.rows.push_back(row);
    }
    return table;
}

Ccdr_stats_table numbersTable(const char *title, const char *column, const std::vector<Ccdr_number_stats> &numbers)
{
    Ccdr_stats_table table;
    table.title = title;
    table.header = {column, "Calls", "Answered", "Talk time"};
    for (const Ccdr_number_stats &number : numbers)
        table.rows.push_back({number.number, count(number.counts.calls), count(number.counts.answered),
                              CdrStatsDurationText(number.counts.talkSeconds)});
    return table;
}

std::string tsvField(const std::string &text)
{
    std::string field = text;
    for (char &c : field) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return field;
}

std::string csvField(const std::string &text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

template <typename Field>
void appendRow(std::string &out, const std::vector<std::string> &row, char separator, Field field,
               const char *lineEnd)
{
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += separator;
        out += field(row[i]);
    }
    out += lineEnd;
}

} // namespace

std::string CdrStatsPercentText(int64_t part, int64_t whole)
{
    return whole > 0 ? fixedPoint(part * 100, whole, 1) + "%" : kCdrStatsNoValue;
}

std::string CdrStatsAverageText(int64_t seconds, int64_t count)
{
    if (count <= 0)
        return kCdrStatsNoValue;
    const int64_t average = (2 * seconds + count) / (2 * count);
    return std::to_string(average / 60) + ":" + twoDigits(average % 60);
}

std::string CdrStatsDurationText(int64_t seconds)
{
    return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string CdrStatsErlangText(double erlang)
{
    // Up to here hundredths are whole numbers a double holds exactly.
    if (!(erlang < 1e13)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", erlang);
        return text;
    }
    const int64_t hundredths = static_cast<int64_t>(std::floor(erlang * 100 + 0.5));
    return std::to_string(hundredths / 100) + "." + twoDigits(hundredths % 100);
}

std::vector<Ccdr_stats_table> CdrStatsTables(const Ccdr_stats &stats)
{
    return {totalsTable(stats), hoursTable(stats), linesTable(stats),
            numbersTable("Top callers", "Caller number", stats.topCallers),
            numbersTable("Top called numbers", "Called number", stats.topCalled)};
}

std::string CdrStatsTsv(const Ccdr_stats_table &table)
{
    std::string out;
    appendRow(out, table.header, '\t', tsvField, "\n");
    for (const std::vector<std::string> &row : table.rows)
        appendRow(out, row, '\t', tsvField, "\n");
    return out;
}

std::string CdrStatsCsv(const std::vector<Ccdr_stats_table> &tables)
{
    std::string out;
    for (const Ccdr_stats_table &table : tables) {
        appendRow(out, {table.title}, ',', csvField, "\r\n");
        appendRow(out, table.header, ',', csvField, "\r\n");
        for (const std::vector<std::string> &row : table.rows)
            appendRow(out, row, ',', csvField, "\r\n");
        out += "\r\n";
    }
    return out;
}

bool CdrSaveStatsCsv(const char *path, const std::vector<Ccdr_stats_table> &tables, std::string *error)
{
    const std::string text = CdrStatsCsv(tables);
    Csafe_file file;
    bool saved = file.open(path);
    if (saved) {
        std::fwrite(text.data(), 1, text.size(), file.stream());
        saved = file.checkWrites() && file.commit();
    }
    if (!saved && error)
        *error = file.error();
    return saved;
}
