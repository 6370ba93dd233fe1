/*
 * Turns a finished Ccdr_stats into tables of text and numbers. The public Text functions round and
 * format single values; small helpers pair each shown text with its bare number in a cell, or give
 * a dash cell where a ratio has nothing to divide by. One builder per table strings those cells
 * into rows under a matching header, and CdrStatsTables calls the builders in the order of the
 * CDR_STATS_ constants. Nothing is counted here, and the only shared state is constant.
 */
#include "tallix/core/cdr_stats_report.h"

#include <cmath>
#include <cstdio>

#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/grouped_count.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

// The header's extern declarations give these three const arrays external linkage; without
// including it they would be visible in this file only.
const char kCdrStatsNoValue[] = "\xe2\x80\x93";
const char kCdrStatsNoSetupTime[] = "(no setup time)";
const char kCdrStatsNoLine[] = "(none)";

namespace {

// The figures are formatted by hand: printf's decimal point follows the
// locale, and the texts must not.
std::string twoDigits(int64_t value)
{
    // Right for 0 to 99 only: 7 gives "07", but 100 would give a character past '9' first.
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Whole and one or two decimal places of numerator / denominator (> 0),
// rounded half up.
std::string fixedPoint(int64_t numerator, int64_t denominator, int decimals)
{
    const int64_t scale = decimals == 1 ? 10 : 100;
    // Adding half the denominator before the division rounds, and doubling both sides keeps that
    // half whole for odd denominators. For 2 of 3 calls in per cent: (2 * 200 * 10 + 3) / 6 = 667,
    // so "66.7". Truncation makes this right for numerators of 0 or more.
    const int64_t scaled = (2 * numerator * scale + denominator) / (2 * denominator);
    const int64_t fraction = scaled % scale;
    return std::to_string(scaled / scale) + "." +
           (decimals == 1 ? std::string(1, static_cast<char>('0' + fraction)) : twoDigits(fraction));
}

// total / count (> 0) to the nearest whole number, halves up.
int64_t roundedAverage(int64_t total, int64_t count)
{
    // 125 seconds over 2 calls: (250 + 2) / 4 = 63, from 62.5.
    return (2 * total + count) / (2 * count);
}


Ccdr_stats_cell figure(std::string text, std::string plain)
{
    return Ccdr_stats_cell(std::move(text), std::move(plain), true);
}

Ccdr_stats_cell count(int64_t value)
{
    return figure(CdrStatsCountText(value), std::to_string(value));
}

// The check comes before either form is worked out, as both divide by whole. Both go through
// fixedPoint with the same arguments, so "66.7%" and "66.7" cannot differ.
Ccdr_stats_cell percent(int64_t part, int64_t whole)
{
    return whole > 0 ? figure(CdrStatsPercentText(part, whole), fixedPoint(part * 100, whole, 1))
                     : CdrStatsNoValueCell();
}

// Shown as m:ss but plain as seconds, both from roundedAverage: 125 seconds over 2 calls are
// "1:03" and "63".
Ccdr_stats_cell average(int64_t total, int64_t count)
{
    return count > 0 ? figure(CdrStatsAverageText(total, count), std::to_string(roundedAverage(total, count)))
                     : CdrStatsNoValueCell();
}

Ccdr_stats_cell talkTime(int64_t seconds)
{
    return figure(CdrStatsTalkTimeText(seconds), std::to_string(seconds));
}

// Already a bare number as shown.
Ccdr_stats_cell plainFigure(const std::string &text)
{
    return figure(text, text);
}

Ccdr_stats_cell erlang(double value)
{
    return plainFigure(CdrStatsErlangText(value));
}

// Cells with two names, as the window's "1:03" is a plain "63" in a spreadsheet and needs its unit
// there. They serve as column heads and as row names in the totals.
const Ccdr_stats_cell kAsr = CdrStatsInPerCent("ASR");
const Ccdr_stats_cell kAcd = CdrStatsInSeconds("ACD");
const Ccdr_stats_cell kTalkTime = CdrStatsInSeconds("Talk time");

// Calls, answered, ASR, ACD: the columns every table of calls starts with.
void addCallColumns(std::vector<Ccdr_stats_cell> &row, const Ccdr_call_counts &counts)
{
    row.push_back(count(counts.calls));
    row.push_back(count(counts.answered));
    row.push_back(percent(counts.answered, counts.calls));
    // Divided by the answered calls, not by all: the others have a duration of 0 and would only
    // pull the average down.
    row.push_back(average(counts.talkSeconds, counts.answered));
}

// The four fixed columns must match addCallColumns in number and order, and last must match the
// cells each table pushes after them; nothing checks this.
std::vector<Ccdr_stats_cell> header(const std::string &first, const std::vector<Ccdr_stats_cell> &last)
{
    std::vector<Ccdr_stats_cell> columns = {first, "Calls", "Answered", kAsr, kAcd};
    columns.insert(columns.end(), last.begin(), last.end());
    return columns;
}

Ccdr_stats_table totalsTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Totals";
    table.header = {"Figure", "Value"};
    auto add = [&table](const Ccdr_stats_cell &name, const Ccdr_stats_cell &value) {
        table.rows.push_back({name, value});
    };
    const Ccdr_call_counts &total = stats.total;
    add("Calls", count(total.calls));
    add("Answered", count(total.answered));
    add(kAsr, percent(total.answered, total.calls));
    add(kAcd, average(total.talkSeconds, total.answered));
    add(kTalkTime, talkTime(total.talkSeconds));
    add("Calls without occupancy", count(stats.withoutOccupancy));
    add("Calls without setup time", count(stats.withoutSetupTime.calls));
    const bool busy = stats.busyHour >= 0;
    // Null without a busy hour, so each use of hour below stands behind a test of busy.
    const Ccdr_hour_stats *hour = busy ? &stats.hours[static_cast<size_t>(stats.busyHour)] : nullptr;
    add("Busy hour", busy ? CdrDateTimeText(hour->start) : CdrStatsNoValueCell());
    add("Busy hour traffic (E)", busy ? erlang(hour->erlang()) : CdrStatsNoValueCell());
    add("Busy hour peak calls", busy ? count(hour->peak) : CdrStatsNoValueCell());
    // Start and end are both 0 when there is no hour, which gives the dash.
    add("Period", stats.periodEnd > stats.periodStart
                      ? Ccdr_stats_cell(CdrDateTimeText(stats.periodStart) + " to " + CdrDateTimeText(stats.periodEnd))
                      : CdrStatsNoValueCell());
    return table;
}

Ccdr_stats_table hoursTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Per hour";
    table.header = header("Hour", {"Traffic (E)", "Peak calls"});
    for (const Ccdr_hour_stats &hour : stats.hours) {
        std::vector<Ccdr_stats_cell> row = {CdrDateTimeText(hour.start)};
        addCallColumns(row, hour.counts);
        row.push_back(erlang(hour.erlang()));
        row.push_back(count(hour.peak));
        table.rows.push_back(row);
    }
    // These calls belong to no hour, so they get a last row of their own, if there are any. Having
    // no occupancy, they have neither traffic nor a peak to show.
    if (stats.withoutSetupTime.calls > 0) {
        std::vector<Ccdr_stats_cell> row = {kCdrStatsNoSetupTime};
        addCallColumns(row, stats.withoutSetupTime);
        row.push_back(CdrStatsNoValueCell());
        row.push_back(CdrStatsNoValueCell());
        table.rows.push_back(row);
    }
    return table;
}

Ccdr_stats_table linesTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Per external line";
    table.header = header("External line", {"Traffic (E)", "Peak calls"});
    // Traffic is spread over the whole period, so without one it is a dash; the peak is a plain
    // count and is shown regardless.
    const bool period = stats.periodEnd > stats.periodStart;
    for (const Ccdr_line_stats &line : stats.lines) {
        std::vector<Ccdr_stats_cell> row = {line.line.empty() ? kCdrStatsNoLine : line.line};
        addCallColumns(row, line.counts);
        row.push_back(period ? erlang(stats.lineErlang(line)) : CdrStatsNoValueCell());
        row.push_back(count(line.peak));
        table.rows.push_back(row);
    }
    return table;
}

Ccdr_stats_table numbersTable(const char *title, const char *column, const std::vector<Ccdr_number_stats> &numbers)
{
    Ccdr_stats_table table;
    table.title = title;
    table.header = {column, "Calls", "Answered", kTalkTime};
    // The number goes in as a text cell, not a figure, so that its leading zeros survive in a
    // spreadsheet.
    for (const Ccdr_number_stats &number : numbers)
        table.rows.push_back({number.number, count(number.counts.calls), count(number.counts.answered),
                              talkTime(number.counts.talkSeconds)});
    return table;
}

Ccdr_stats_cell delay(const Ccdr_delay_figures &delays, int64_t value)
{
    // The count decides, not the value: a delay of 0 seconds is a real figure.
    return delays.count > 0 ? plainFigure(std::to_string(value)) : CdrStatsNoValueCell();
}

// Mean, median, 95th percentile of both delays, then the two counts: the
// set-up columns of the groups, and the set-up table's rows.
const std::vector<Ccdr_stats_cell> kSetupColumns = {
    "Post-dial delay mean (s)", "Post-dial delay median (s)", "Post-dial delay 95th percentile (s)",
    "Answer delay mean (s)",    "Answer delay median (s)",    "Answer delay 95th percentile (s)",
    "Never alerted",            "Alerted, not answered"};

// Gives eight cells in the order of kSetupColumns; setupTable and groupsTable pair the two by
// position, so change them together.
std::vector<Ccdr_stats_cell> setupCells(const Ccdr_setup_figures &setup)
{
    std::vector<Ccdr_stats_cell> cells;
    for (const Ccdr_delay_figures *delays : {&setup.postDial, &setup.answer}) {
        // CdrStatsMeanText has a dash for no calls too, but plainFigure would copy it into the
        // plain form, which must stay empty.
        cells.push_back(delays->count > 0 ? plainFigure(CdrStatsMeanText(*delays)) : CdrStatsNoValueCell());
        cells.push_back(delay(*delays, delays->median));
        cells.push_back(delay(*delays, delays->p95));
    }
    cells.push_back(count(setup.neverAlerted));
    cells.push_back(count(setup.alertedNotAnswered));
    return cells;
}

Ccdr_stats_table setupTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Call set-up";
    table.header = {"Figure", "Value"};
    if (stats.total.calls == 0)
        return table;
    const std::vector<Ccdr_stats_cell> cells = setupCells(stats.setup);
    table.rows.push_back({"Calls with a post-dial delay", count(stats.setup.postDial.count)});
    // Cells 0 to 2 are the post-dial delay's, 3 to 5 the answer delay's, 6 and 7 the two counts;
    // each delay's number of calls is put in ahead of its three.
    for (size_t i = 0; i < 3; ++i)
        table.rows.push_back({kSetupColumns[i], cells[i]});
    table.rows.push_back({"Calls with an answer delay", count(stats.setup.answer.count)});
    for (size_t i = 3; i < cells.size(); ++i)
        table.rows.push_back({kSetupColumns[i], cells[i]});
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
    // Leads to the general name below, which heads the table when no grouping was asked for.
    case Ccdr_group_by::NONE: break;
    }
    return "Group";
}

Ccdr_stats_table groupsTable(const Ccdr_stats &stats)
{
    Ccdr_stats_table table;
    table.title = "Groups";
    // Decides what an empty group name means: calls without a setup time when grouped by hour or
    // day, else calls without a line, number or other value.
    const bool byTime = stats.groupBy.kind == Ccdr_group_by::HOUR || stats.groupBy.kind == Ccdr_group_by::DAY;
    table.header = header(groupColumn(stats.groupBy), {kTalkTime, "Traffic (E)", "Peak calls"});
    table.header.insert(table.header.end(), kSetupColumns.begin(), kSetupColumns.end());
    for (const Ccdr_group_stats &group : stats.groups) {
        const bool none = group.name.empty();
        std::vector<Ccdr_stats_cell> row = {!none ? group.name : byTime ? kCdrStatsNoSetupTime : kCdrStatsNoLine};
        addCallColumns(row, group.counts);
        row.push_back(talkTime(group.counts.talkSeconds));
        // A group with no span has nothing to spread traffic over, so its traffic and peak are
        // dashes.
        const bool spans = group.end > group.start;
        row.push_back(spans ? erlang(group.erlang()) : CdrStatsNoValueCell());
        row.push_back(spans ? count(group.peak) : CdrStatsNoValueCell());
        const std::vector<Ccdr_stats_cell> setup = setupCells(group.setup);
        row.insert(row.end(), setup.begin(), setup.end());
        table.rows.push_back(row);
    }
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
    // Rounded before it is split, so the seconds never show as 60: 239 over 2 calls is 120,
    // "2:00". Minutes run on past the hour, 3600 being "60:00".
    const int64_t average = roundedAverage(seconds, count);
    return std::to_string(average / 60) + ":" + twoDigits(average % 60);
}

std::string CdrStatsDurationText(int64_t seconds)
{
    return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string CdrStatsTalkTimeText(int64_t seconds)
{
    const int64_t day = 86400;
    if (seconds < day)
        return CdrStatsDurationText(seconds);
    // Minutes and seconds need no day taken off, a day being a whole number of both. 90061 gives
    // "1 d 01:01:01".
    return std::to_string(seconds / day) + " d " + twoDigits(seconds % day / 3600) + ":" +
           twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string CdrStatsMeanText(const Ccdr_delay_figures &delays)
{
    if (delays.count <= 0)
        return kCdrStatsNoValue;
    // Rounding in tenths carries into the whole part: a mean of 9.96 becomes 100 tenths, "10.0".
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
    // Written as a negation so that NaN, like 0 or less, leaves the default single interval up to
    // 1.
    if (!(most > 0))
        return ticks;
    // The smallest round step that needs at most maxIntervals steps.
    double power = std::pow(10.0, std::floor(std::log10(most / maxIntervals)));
    // From a power of 1 on, all the steps tried are whole numbers.
    if (whole && power < 1)
        power = 1;
    // For most 37 and 8 intervals the power is 1: steps of 1 and 2 need 37 and 19, steps of 5 need
    // 8, so the top is 40. For 60 even 5 needs 12, and the next round's 10 gives 6.
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            // The small subtraction keeps a rounding error just above a whole number from costing
            // another interval.
            const double intervals = std::ceil(most / step - 1e-9);
            if (intervals <= maxIntervals) {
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
        // NaN lands here too, away from the cast to int64_t below. Without decimals there is no
        // point for the locale to change.
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", erlang);
        return text;
    }
    const int64_t hundredths = static_cast<int64_t>(std::floor(erlang * 100 + 0.5));
    return std::to_string(hundredths / 100) + "." + twoDigits(hundredths % 100);
}

Ccdr_stats_cell CdrStatsInPerCent(const std::string &name)
{
    return Ccdr_stats_cell(name, name + " (%)", false);
}

Ccdr_stats_cell CdrStatsInSeconds(const std::string &name)
{
    return Ccdr_stats_cell(name, name + " (s)", false);
}

Ccdr_stats_cell CdrStatsNoValueCell()
{
    // Still marked as a figure, so a spreadsheet gets an empty field instead of a dash as text.
    return Ccdr_stats_cell(kCdrStatsNoValue, std::string(), true);
}

std::vector<std::string> CdrStatsTexts(const std::vector<Ccdr_stats_cell> &cells)
{
    std::vector<std::string> texts;
    for (const Ccdr_stats_cell &cell : cells)
        texts.push_back(cell.text);
    return texts;
}

std::vector<std::vector<std::string>> CdrStatsTexts(const std::vector<std::vector<Ccdr_stats_cell>> &rows)
{
    std::vector<std::vector<std::string>> texts;
    for (const std::vector<Ccdr_stats_cell> &row : rows)
        texts.push_back(CdrStatsTexts(row));
    return texts;
}

std::vector<Ccdr_stats_table> CdrStatsTables(const Ccdr_stats &stats)
{
    // Callers pick tables by the CDR_STATS_ constants, so the order is fixed, and the empty last
    // one keeps the place of CDR_STATS_COMPARE.
    return {totalsTable(stats), hoursTable(stats), linesTable(stats),
            numbersTable("Top callers", "Caller number", stats.topCallers),
            numbersTable("Top called numbers", "Called number", stats.topCalled), setupTable(stats),
            groupsTable(stats), Ccdr_stats_table{"Compared", {}, {}}};
}
