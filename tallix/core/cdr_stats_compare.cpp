/*
 * Sets the figures of two sets of call statistics side by side, with their absolute and relative
 * difference. figuresOf reads both sets into one list of raw numbers, with a unit and a flag per
 * side that tells whether the figure exists there; CdrStatsCompareTable turns the list into rows
 * of text in the same order. Differences are taken from the raw numbers, before any rounding.
 * Average and total durations are also given in plain seconds, in columns that line up with the
 * rows.
 */
#include "tallix/core/cdr_stats_compare.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tallix/core/cdr_stats.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

enum Ekind { COUNT, PERCENT, AVERAGE, TALK_TIME, ERLANG, MEAN, SECONDS };

struct Cfigure {
    std::string name;
    Ekind kind;
    bool has[2];
    double value[2];
};

std::string oneDecimal(double value)
{
    // Takes 0 or more: of a negative number both the quotient and the remainder could carry a
    // minus. 12.34 becomes 123 tenths and then "12.3".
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

std::string sign(double value)
{
    return value < 0 ? "-" : value > 0 ? "+" : "";
}

std::string signedText(Ekind kind, double value)
{
    // Percentages differ by percentage points: 52.5% against 50.0% reads "+2.5 pp", while the
    // relative column says "+5.0%". The sign is put in front separately because text takes no
    // negative value.
    return sign(value) + (kind == PERCENT ? oneDecimal(std::fabs(value)) + " pp" : text(kind, std::fabs(value)));
}

std::vector<Cfigure> figuresOf(const Ccdr_stats &a, const Ccdr_stats &b)
{
    std::vector<Cfigure> figures;
    auto add = [&figures](const std::string &name, Ekind kind, bool hasA, double valueA, bool hasB, double valueB) {
        figures.push_back({name, kind, {hasA, hasB}, {valueA, valueB}});
    };
    auto both = [&](const std::string &name, Ekind kind, auto value, auto has) {
        // value is called for both sides even where has says no, so it must cope with statistics
        // that lack the figure. The busy hour's functions therefore test busy again, as index -1
        // lies outside hours.
        add(name, kind, has(a), value(a), has(b), value(b));
    };
    auto always = [](const Ccdr_stats &) { return true; };
    auto answered = [](const Ccdr_stats &s) { return s.total.answered > 0; };
    auto anyCall = [](const Ccdr_stats &s) { return s.total.calls > 0; };
    auto busy = [](const Ccdr_stats &s) { return s.busyHour >= 0; };
    auto busyHour = [](const Ccdr_stats &s) { return s.hours[static_cast<size_t>(s.busyHour)]; };
    both("Calls", COUNT, [](const Ccdr_stats &s) { return double(s.total.calls); }, always);
    both("Answered", COUNT, [](const Ccdr_stats &s) { return double(s.total.answered); }, always);
    // Without calls this floating-point division gives NaN; anyCall is false then, and the number
    // is not shown.
    both("ASR", PERCENT, [](const Ccdr_stats &s) { return 100.0 * s.total.answered / double(s.total.calls); }, anyCall);
    both("ACD", AVERAGE, [](const Ccdr_stats &s) { return s.total.talkSeconds / double(s.total.answered); }, answered);
    both("Talk time", TALK_TIME, [](const Ccdr_stats &s) { return double(s.total.talkSeconds); }, always);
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
        // An hour used on one side alone still gets its row, with a real 0 on the other; hours
        // empty on both sides are left out.
        if (hoursA[h] > 0 || hoursB[h] > 0) {
            const std::string hour = (h < 10 ? "0" : "") + std::to_string(h) + ":00";
            add("Calls set up " + hour, COUNT, true, double(hoursA[h]), true, double(hoursB[h]));
        }
    }
    return figures;
}

} // namespace

std::array<int64_t, 24> CdrStatsCallsByHourOfDay(const Ccdr_stats &stats)
{
    std::array<int64_t, 24> calls{};
    for (const Ccdr_hour_stats &hour : stats.hours) {
        Czub_tmp_str text;
        ZubGetDateTimeStr(hour.start, text);
        const std::string start = text.c_str();
        // The hour is read from characters 11 and 12 of the text: "17" there adds the hour's calls
        // to calls[17], whatever the day. Shorter texts and those that start with '@' are skipped.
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
    std::vector<std::string> seconds[3];
    for (const Cfigure &f : figuresOf(mine, other)) {
        const bool both = f.has[0] && f.has[1];
        const double difference = f.value[0] - f.value[1];
        const std::string noValue = kCdrStatsNoValue;
        // Mine minus other, relative to other: 120 calls against 100 give "+20" and "+20.0%". With
        // one side missing neither difference has a value; a 0 on the other side takes away the
        // relative one, as it would be the divisor.
        table.rows.push_back({f.name, f.has[0] ? text(f.kind, f.value[0]) : noValue,
                              f.has[1] ? text(f.kind, f.value[1]) : noValue,
                              both ? signedText(f.kind, difference) : noValue,
                              both && f.value[1] != 0 ? sign(difference) + text(PERCENT, std::fabs(100 * difference / f.value[1]))
                                                      : noValue});
        const bool duration = f.kind == AVERAGE || f.kind == TALK_TIME;
        for (int c = 0; c < 3; ++c) {
            const bool shown = c < 2 ? f.has[c] : both;
            const double value = c < 2 ? f.value[c] : difference;
            // Rows without a duration get an empty text, which keeps the columns as long as the
            // rows; a difference keeps its minus here, as in "-35".
            seconds[c].push_back(duration && shown ? std::to_string(std::llround(value)) : std::string());
        }
    }
    for (size_t c = 0; c < 3; ++c)
        table.seconds.push_back({c + 1, table.header[c + 1] + " (s)", seconds[c]});
    return table;
}
