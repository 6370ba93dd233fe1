/*
 * Sets two sets of statistics side by side as a table: one row per figure, with both values, their
 * difference and the difference in per cent. figuresOf() collects each figure with its kind and
 * whether each side has it; the kind then decides how text() and plain() write the value for
 * reading and as a bare number. A side without a figure gets a cell without a value, and so do the
 * differences that would need it. Two further functions add up calls by hour of the day and build
 * statistics straight from import sources.
 */
#include "tallix/core/cdr_stats_compare.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tallix/core/cdr_stats.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// The unit a figure is written in. A new kind needs its case in both text() and plain(), which
// otherwise return an empty string.
enum Ekind { COUNT, PERCENT, AVERAGE, TALK_TIME, ERLANG, MEAN, SECONDS };

// Index 0 is the first statistics given, 1 the second. Where has is false, value may be anything,
// even not a number, and must not be shown.
struct Cfigure {
    std::string name;
    Ekind kind;
    bool has[2];
    double value[2];
};

std::string oneDecimal(double value)
{
    // Rounded once, in tenths, so that a carry reaches the whole part: 9.96 becomes 100 tenths and
    // "10.0". value must not be negative, as quotient and remainder would both carry the sign.
    const int64_t tenths = std::llround(value * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// A value of 0 or more in the figure's unit.
std::string text(Ekind kind, double value)
{
    const int64_t whole = std::llround(value);
    switch (kind) {
    case COUNT: return CdrStatsCountText(whole);
    case PERCENT: return oneDecimal(value) + "%";
    case AVERAGE: return CdrStatsAverageText(whole, 1);
    case TALK_TIME: return CdrStatsTalkTimeText(whole);
    case ERLANG: return CdrStatsErlangText(value);
    case MEAN: return oneDecimal(value);
    case SECONDS: return std::to_string(whole);
    }
    return std::string();
}

// The same value as a bare number: durations in whole seconds, per cents
// without their sign.
std::string plain(Ekind kind, double value)
{
    switch (kind) {
    case COUNT:
    case AVERAGE:
    case TALK_TIME:
    case SECONDS: return std::to_string(std::llround(value));
    case PERCENT:
    case MEAN: return oneDecimal(value);
    case ERLANG: return CdrStatsErlangText(value);
    }
    return std::string();
}

std::string sign(double value)
{
    return value < 0 ? "-" : value > 0 ? "+" : "";
}

Ccdr_stats_cell cell(Ekind kind, double value)
{
    return Ccdr_stats_cell(text(kind, value), plain(kind, value), true);
}

// mine - other, in the figure's unit (ASR's in percentage points): shown
// with its sign, bare negative or not.
Ccdr_stats_cell difference(Ekind kind, double value)
{
    // The size is formatted without its sign, which is put in front afterwards. An ASR of 48.2
    // against 50.0 reads "-1.8 pp" with "-1.8" as its bare number; a gain gets its "+" in the text
    // alone.
    const double size = std::fabs(value);
    return Ccdr_stats_cell(sign(value) + (kind == PERCENT ? oneDecimal(size) + " pp" : text(kind, size)),
                           (value < 0 ? "-" : "") + plain(kind, size), true);
}

// mine - other in per cent of other's value (> 0).
Ccdr_stats_cell relative(double value, double otherValue)
{
    // 120 calls against 150 give a change of -30, so 100 * 30 / 150 and "-20.0%".
    const double size = std::fabs(100 * value / otherValue);
    return Ccdr_stats_cell(sign(value) + text(PERCENT, size), (value < 0 ? "-" : "") + plain(PERCENT, size), true);
}

// The figure's name, with its unit where its bare numbers need one.
Ccdr_stats_cell nameCell(const Cfigure &f)
{
    switch (f.kind) {
    case PERCENT: return CdrStatsInPerCent(f.name);
    case AVERAGE:
    case TALK_TIME: return CdrStatsInSeconds(f.name);
    default: return f.name;
    }
}

std::vector<Cfigure> figuresOf(const Ccdr_stats &a, const Ccdr_stats &b)
{
    std::vector<Cfigure> figures;
    auto add = [&figures](const std::string &name, Ekind kind, bool hasA, double valueA, bool hasB, double valueB) {
        figures.push_back({name, kind, {hasA, hasB}, {valueA, valueB}});
    };
    auto both = [&](const std::string &name, Ekind kind, auto value, auto has) {
        // value is worked out even where has says no, so each value function must bear statistics
        // that lack the figure.
        add(name, kind, has(a), value(a), has(b), value(b));
    };
    auto always = [](const Ccdr_stats &) { return true; };
    auto answered = [](const Ccdr_stats &s) { return s.total.answered > 0; };
    auto anyCall = [](const Ccdr_stats &s) { return s.total.calls > 0; };
    // A negative busyHour means there is none; busyHour() below may be called only after this
    // test, as it uses it as an index.
    auto busy = [](const Ccdr_stats &s) { return s.busyHour >= 0; };
    auto busyHour = [](const Ccdr_stats &s) { return s.hours[static_cast<size_t>(s.busyHour)]; };
    both("Calls", COUNT, [](const Ccdr_stats &s) { return double(s.total.calls); }, always);
    both("Answered", COUNT, [](const Ccdr_stats &s) { return double(s.total.answered); }, always);
    // Divided as doubles: without calls this gives not-a-number instead of a division fault, and
    // anyCall keeps it out of the table.
    both("ASR", PERCENT, [](const Ccdr_stats &s) { return 100.0 * s.total.answered / double(s.total.calls); }, anyCall);
    both("ACD", AVERAGE, [](const Ccdr_stats &s) { return s.total.talkSeconds / double(s.total.answered); }, answered);
    both("Talk time", TALK_TIME, [](const Ccdr_stats &s) { return double(s.total.talkSeconds); }, always);
    // Tests busy itself, since has alone would not stop the hour from being looked up.
    both("Busy hour traffic (E)", ERLANG, [&](const Ccdr_stats &s) { return busy(s) ? busyHour(s).erlang() : 0.0; },
         busy);
    both("Busy hour peak calls", COUNT, [&](const Ccdr_stats &s) { return busy(s) ? double(busyHour(s).peak) : 0.0; },
         busy);
    for (int d = 0; d < 2; ++d) {
        const auto delays = [d](const Ccdr_stats &s) { return d == 0 ? s.setup.postDial : s.setup.answer; };
        const std::string name = d == 0 ? "Post-dial delay" : "Answer delay";
        auto has = [&](const Ccdr_stats &s) { return delays(s).count > 0; };
        both(name + " mean (s)", MEAN, [&](const Ccdr_stats &s) { return delays(s).mean; }, has);
        both(name + " median (s)", SECONDS, [&](const Ccdr_stats &s) { return double(delays(s).median); }, has);
        both(name + " 95th percentile (s)", SECONDS, [&](const Ccdr_stats &s) { return double(delays(s).p95); }, has);
    }
    both("Never alerted", COUNT, [](const Ccdr_stats &s) { return double(s.setup.neverAlerted); }, always);
    both("Alerted, not answered", COUNT, [](const Ccdr_stats &s) { return double(s.setup.alertedNotAnswered); },
         always);
    const std::array<int64_t, 24> hoursA = CdrStatsCallsByHourOfDay(a), hoursB = CdrStatsCallsByHourOfDay(b);
    for (int h = 0; h < 24; ++h) {
        // Hours without calls on both sides get no row. With calls on one side, the other's 0
        // counts as a real value, so the difference is still shown.
        if (hoursA[h] > 0 || hoursB[h] > 0) {
            const std::string hour = (h < 10 ? "0" : "") + std::to_string(h) + ":00";
            add("Calls set up " + hour, COUNT, true, double(hoursA[h]), true, double(hoursB[h]));
        }
    }
    return figures;
}

} // namespace

// Adds the same hour of all days together: 5 calls in one day's hour from 09:00 and 7 in another's
// make 12 at index 9. Statistics whose hours were cut have none to add and give zeros throughout.
std::array<int64_t, 24> CdrStatsCallsByHourOfDay(const Ccdr_stats &stats)
{
    std::array<int64_t, 24> calls{};
    for (const Ccdr_hour_stats &hour : stats.hours) {
        Czub_tmp_str text;
        ZubGetDateTimeStr(hour.start, text);
        const std::string start = text.c_str();
        // The hour is read from characters 11 and 12, so the text needs at least 13; a shorter
        // one, or one starting with '@', is passed over and its calls are not counted here.
        if (start.size() >= 13 && start[0] != '@')
            calls[static_cast<size_t>(std::atoi(start.substr(11, 2).c_str()) % 24)] += hour.counts.calls;
    }
    return calls;
}

Ccdr_stats_table CdrStatsCompareTable(const Ccdr_stats &mine, const Ccdr_stats &other, const std::string &mineName,
                                      const std::string &otherName)
{
    Ccdr_stats_table table;
    table.title = "Compared";
    table.header = {"Figure", mineName, otherName, "Difference", "Difference (%)"};
    for (const Cfigure &f : figuresOf(mine, other)) {
        const bool both = f.has[0] && f.has[1];
        // Used only if both sides have the figure; otherwise it may rest on a meaningless value.
        const double change = f.value[0] - f.value[1];
        // The per cent cell also stays without a value when the other side is 0, as there is
        // nothing to divide by: 5 calls against 0 show +5 and no per cent.
        table.rows.push_back({nameCell(f), f.has[0] ? cell(f.kind, f.value[0]) : CdrStatsNoValueCell(),
                              f.has[1] ? cell(f.kind, f.value[1]) : CdrStatsNoValueCell(),
                              both ? difference(f.kind, change) : CdrStatsNoValueCell(),
                              both && f.value[1] != 0 ? relative(change, f.value[1]) : CdrStatsNoValueCell()});
    }
    return table;
}

Ccdr_import_result CdrStatsOfFiles(const std::vector<Ccdr_import_source> &sources, Ccdr_stats &stats,
                                   Ccdr_import_progress *progress)
{
    Ccdr_stats_builder builder;
    const Ccdr_import_result read =
        CdrReadSources(sources, [&builder](const Ccdr_record &record) { builder.add(record); }, progress);
    // A stopped or empty import leaves stats as it was, so the caller has to look at the result
    // before using it.
    if (!read.stopped && read.records > 0)
        stats = builder.finish();
    return read;
}
