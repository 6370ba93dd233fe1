/*
 * Formats call statistics as text and lays them out in tables. CdrStatsTables runs one builder per
 * table; a builder fills the header, then rows whose cells follow the header's order, with texts
 * from the formatting functions further down, so that a figure reads the same wherever it appears.
 * The tables per hour, line, number and group also collect their durations in plain seconds, one
 * text per row, and attach them with addSeconds once the rows are done. A figure that cannot be
 * worked out shows kCdrStatsNoValue instead of 0.
 */
#include "tallix/core/cdr_stats_report.h"

#include <cmath>
#include <cstdio>

#include "tallix/core/cdr_stats.h"
#include "tallix/core/grouped_count.h"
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
    // Takes 0 to 99: 7 gives "07", while 100 would give a character past '9' in first place.
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Whole and one or two decimal places of numerator / denominator (> 0),
// rounded half up.
std::string fixedPoint(int64_t numerator, int64_t denominator, int decimals)
{
    const int64_t scale = decimals == 1 ? 10 : 100;
    // Rounds in whole numbers: numerator and denominator are doubled so that the half added is
    // whole for odd denominators too. 1 of 16 as a percentage comes in as 100 / 16 with one
    // decimal: (2000 + 16) / 32 = 63, so "6.3".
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
    return CdrStatsCountText(value);
}

std::string seconds(int64_t value)
{
    return std::to_string(value);
}

// The whole seconds of an average, as CdrStatsAverageText rounds it.
std::string averageSeconds(int64_t total, int64_t count)
{
    // Without a call to average the text is empty, not kCdrStatsNoValue, so that the column holds
    // numbers or nothing.
    return count > 0 ? seconds((2 * total + count) / (2 * count)) : std::string();
}

// Adds a column of seconds after column `after`, one text per row so far.
void addSeconds(Ccdr_stats_table &table, size_t after, const std::vector<std::string> &rows)
{
    table.seconds.push_back({after, table.header[after] + " (s)", rows});
}

// Calls, answered, ASR, ACD: the columns every table of calls starts with.
void addCallColumns(std::vector<std::string> &row, const Ccdr_call_counts &counts)
{
    row.push_back(count(counts.calls));
    row.push_back(count(counts.answered));
    row.push_back(CdrStatsPercentText(counts.answered, counts.calls));
    row.push_back(CdrStatsAverageText(counts.talkSeconds, counts.answered));
}

// In the order addCallColumns adds the cells. Behind a table's first column this makes ACD column
// 4, the number the tables pass to addSeconds.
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
    add("Talk time", CdrStatsTalkTimeText(total.talkSeconds));
    add("Calls without occupancy", count(stats.withoutOccupancy));
    add("Calls without setup time", count(stats.withoutSetupTime.calls));
    const bool busy = stats.busyHour >= 0;
    // Null without a busy hour; the uses below ask busy first.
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
    std::vector<std::string> acd;
    for (const Ccdr_hour_stats &hour : stats.hours)
        acd.push_back(averageSeconds(hour.counts.talkSeconds, hour.counts.answered));
    // Calls without a setup time belong to no hour, so they get a last row of their own, without
    // traffic and peak, and an entry in acd to match it.
    if (stats.withoutSetupTime.calls > 0) {
        std::vector<std::string> row = {kCdrStatsNoSetupTime};
        addCallColumns(row, stats.withoutSetupTime);
        row.push_back(kCdrStatsNoValue);
        row.push_back(kCdrStatsNoValue);
        table.rows.push_back(row);
        acd.push_back(averageSeconds(stats.withoutSetupTime.talkSeconds, stats.withoutSetupTime.answered));
    }
    addSeconds(table, 4, acd);
    return table;
}

Ccdr_stats_table linesTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Per external line";
    table.header = header("External line", {"Traffic (E)", "Peak calls"});
    // The traffic of a line is shown only when the statistics cover a period; its peak does not
    // depend on that.
    const bool period = stats.periodEnd > stats.periodStart;
    std::vector<std::string> acd;
    for (const Ccdr_line_stats &line : stats.lines) {
        std::vector<std::string> row = {line.line.empty() ? kCdrStatsNoLine : line.line};
        addCallColumns(row, line.counts);
        row.push_back(period ? CdrStatsErlangText(stats.lineErlang(line)) : kCdrStatsNoValue);
        row.push_back(count(line.peak));
        table.rows.push_back(row);
        acd.push_back(averageSeconds(line.counts.talkSeconds, line.counts.answered));
    }
    addSeconds(table, 4, acd);
    return table;
}

Ccdr_stats_table numbersTable(const char *title, const char *column, const std::vector<Ccdr_number_stats> &numbers)
{
    Ccdr_stats_table table;
    table.title = title;
    table.header = {column, "Calls", "Answered", "Talk time"};
    std::vector<std::string> talk;
    for (const Ccdr_number_stats &number : numbers) {
        table.rows.push_back({number.number, count(number.counts.calls), count(number.counts.answered),
                              CdrStatsTalkTimeText(number.counts.talkSeconds)});
        talk.push_back(seconds(number.counts.talkSeconds));
    }
    addSeconds(table, 3, talk);
    return table;
}

std::string delayText(const Ccdr_delay_figures &delays, int64_t value)
{
    return delays.count > 0 ? seconds(value) : kCdrStatsNoValue;
}

// Mean, median, 95th percentile of both delays, then the two counts: the
// set-up columns of the groups, and the set-up table's rows.
const std::vector<std::string> kSetupColumns = {
    "Post-dial delay mean (s)", "Post-dial delay median (s)", "Post-dial delay 95th percentile (s)",
    "Answer delay mean (s)",    "Answer delay median (s)",    "Answer delay 95th percentile (s)",
    "Never alerted",            "Alerted, not answered"};

std::vector<std::string> setupTexts(const Ccdr_setup_figures &setup)
{
    std::vector<std::string> texts;
    // Three texts per delay, post-dial first, then the two counts: the order of kSetupColumns,
    // which names them by position.
    for (const Ccdr_delay_figures *delays : {&setup.postDial, &setup.answer}) {
        texts.push_back(CdrStatsMeanText(*delays));
        texts.push_back(delayText(*delays, delays->median));
        texts.push_back(delayText(*delays, delays->p95));
    }
    texts.push_back(count(setup.neverAlerted));
    texts.push_back(count(setup.alertedNotAnswered));
    return texts;
}

Ccdr_stats_table setupTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Call set-up";
    table.header = {"Figure", "Value"};
    // Without calls the table keeps its title and header but has no rows.
    if (stats.total.calls == 0)
        return table;
    const std::vector<std::string> texts = setupTexts(stats.setup);
    table.rows.push_back({"Calls with a post-dial delay", count(stats.setup.postDial.count)});
    for (size_t i = 0; i < 3; ++i)
        table.rows.push_back({kSetupColumns[i], texts[i]});
    table.rows.push_back({"Calls with an answer delay", count(stats.setup.answer.count)});
    // texts[3] to texts[5] are the answer delay's figures, the last two the counts.
    for (size_t i = 3; i < texts.size(); ++i)
        table.rows.push_back({kSetupColumns[i], texts[i]});
    return table;
}

std::string groupColumn(const Ccdr_group_by &by)
{
    const std::string digits = " (" + std::to_string(by.digits) + " digits)";
    switch (by.kind) {
    case Ccdr_group_by::HOUR: return "Hour";
    case Ccdr_group_by::DAY: return "Day";
    case Ccdr_group_by::LINE: return "External line";
    case Ccdr_group_by::DIRECTION: return "Direction";
    case Ccdr_group_by::SERVICE: return "Service";
    case Ccdr_group_by::CALLER_PREFIX: return "Caller prefix" + digits;
    case Ccdr_group_by::CALLED_PREFIX: return "Called prefix" + digits;
    case Ccdr_group_by::NONE: break;
    }
    return "Group";
}

Ccdr_stats_table groupsTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Groups";
    const bool byTime = stats.groupBy.kind == Ccdr_group_by::HOUR || stats.groupBy.kind == Ccdr_group_by::DAY;
    // The temporary string behind c_str() lives until the end of this statement, and header has
    // copied it by then. Talk time becomes column 5, after ACD in column 4.
    table.header = header(groupColumn(stats.groupBy).c_str(), {"Talk time", "Traffic (E)", "Peak calls"});
    table.header.insert(table.header.end(), kSetupColumns.begin(), kSetupColumns.end());
    std::vector<std::string> acd, talk;
    for (const Ccdr_group_stats &group : stats.groups) {
        const bool none = group.name.empty();
        // An empty name stands for the calls without the value they are grouped by: for hours and
        // days that is the setup time, other kinds read "(none)".
        std::vector<std::string> row = {!none ? group.name : byTime ? kCdrStatsNoSetupTime : kCdrStatsNoLine};
        addCallColumns(row, group.counts);
        row.push_back(CdrStatsTalkTimeText(group.counts.talkSeconds));
        // A group without a span of time gets neither traffic nor peak.
        const bool spans = group.end > group.start;
        row.push_back(spans ? CdrStatsErlangText(group.erlang()) : kCdrStatsNoValue);
        row.push_back(spans ? count(group.peak) : kCdrStatsNoValue);
        const std::vector<std::string> setup = setupTexts(group.setup);
        row.insert(row.end(), setup.begin(), setup.end());
        table.rows.push_back(row);
        acd.push_back(averageSeconds(group.counts.talkSeconds, group.counts.answered));
        talk.push_back(seconds(group.counts.talkSeconds));
    }
    addSeconds(table, 4, acd);
    addSeconds(table, 5, talk);
    return table;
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
    // Rounded half up before it is split, so that the seconds cannot reach 60: 119 s over 2 calls
    // give 240 / 4 = 60, "1:00". Minutes run on past an hour: 3700 s for one call are "61:40".
    const int64_t average = (2 * seconds + count) / (2 * count);
    return std::to_string(average / 60) + ":" + twoDigits(average % 60);
}

std::string CdrStatsDurationText(int64_t seconds)
{
    // Hours run on past a day: 90061 s are "25:01:01".
    return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string CdrStatsTalkTimeText(int64_t seconds)
{
    const int64_t day = 86400;
    // From a day on, the hours count within the day: 90061 s are "1 d 01:01:01".
    if (seconds < day)
        return CdrStatsDurationText(seconds);
    return std::to_string(seconds / day) + " d " + twoDigits(seconds % day / 3600) + ":" +
           twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string CdrStatsMeanText(const Ccdr_delay_figures &delays)
{
    if (delays.count <= 0)
        return kCdrStatsNoValue;
    // floor after adding a half rounds half up: a mean of 2.25 gives 23 tenths, "2.3".
    const int64_t tenths = static_cast<int64_t>(std::floor(delays.mean * 10 + 0.5));
    return std::to_string(tenths / 10) + "." + std::string(1, static_cast<char>('0' + tenths % 10));
}

std::string CdrStatsCountText(int64_t value)
{
    return CdrGroupedCount(value);
}

Ccdr_axis_ticks CdrStatsAxisTicks(double most, bool whole, int maxIntervals)
{
    Ccdr_axis_ticks ticks;
    // Written so that NaN leaves here too, like 0 and less; they give no usable logarithm to start
    // from and get the default ticks.
    if (!(most > 0))
        return ticks;
    // The smallest round step that needs at most maxIntervals steps.
    double power = std::pow(10.0, std::floor(std::log10(most / maxIntervals)));
    // Whole figures such as counts must not get steps below 1; from there on, 1, 2 and 5 times a
    // power of ten are whole.
    if (whole && power < 1)
        power = 1;
    // Tries steps of 1, 2 and 5 times the power, then ten times that, and takes the first that
    // fits; maxIntervals must be 1 or more. For most 37 and 5 intervals the power is 1, since 37 /
    // 5 = 7.4: steps 1, 2 and 5 need 37, 19 and 8 intervals, step 10 needs 4, so the axis ends at
    // 40.
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            // The small deduction keeps a quotient a hair above a whole number, left by inexact
            // division, from costing a further interval.
            const double intervals = std::ceil(most / step - 1e-9);
            if (intervals <= maxIntervals) {
                // With whole set and most below 1e-9 the count comes out as 0; the axis still gets
                // one interval.
                ticks.intervals = std::max(1, static_cast<int>(intervals));
                ticks.top = step * ticks.intervals;
                return ticks;
            }
        }
        power *= 10;
    }
}

std::string CdrStatsErlangText(double erlang)
{
    // Up to here hundredths are whole numbers a double holds exactly.
    if (!(erlang < 1e13)) {
        // NaN lands here as well, since it is not below the limit and has no defined conversion to
        // int64_t. "%.0f" writes no decimal point, so the locale's does not show.
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", erlang);
        return text;
    }
    const int64_t hundredths = static_cast<int64_t>(std::floor(erlang * 100 + 0.5));
    return std::to_string(hundredths / 100) + "." + twoDigits(hundredths % 100);
}

std::vector<Ccdr_stats_table> CdrStatsTables(const Ccdr_stats &stats)
{
    // The last table has only a title, the same that CdrStatsCompareTable gives the table it
    // makes.
    return {totalsTable(stats), hoursTable(stats), linesTable(stats),
            numbersTable("Top callers", "Caller number", stats.topCallers),
            numbersTable("Top called numbers", "Called number", stats.topCalled), setupTable(stats),
            groupsTable(stats), Ccdr_stats_table{"Compared", {}, {}, {}}};
}
