// The statistics' groups, set-up delays, comparison and the view of a
// group's calls: small cases worked out by hand, and a store of random
// records whose groups' views must select exactly the calls counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scoped_zone.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_group_view.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_compare.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_store.h"
#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// This is 09:00 UTC and falls exactly on a local hour: k10 + 300 is still in the 10:00 group, and
// k10 + 3600 opens the 11:00 one. k10 + 86400 is 10:00 again, because Berlin's clocks change only
// on the 29th.
const int64_t k10 = 1774602000; // 2026-03-27 10:00:00 in Berlin

// One call as test input, turned into a record by recordOf. The other times are offsets from
// setup, so with setup at -1 they are all ignored and the record gets no time flag.
struct Call {
    const char *caller;
    const char *called;
    const char *line;
    int64_t setup;   // -1: none
    int64_t alert;   // seconds after setup; -1000: none
    int64_t connect; // likewise
    // Counted from setup, not from connect, so it includes the ringing: the first call of kCalls
    // has 10 s until connect and 590 s of talk, hence 600.
    int64_t length;  // of the occupancy; -1: no release time
    // Set independently of the times. The expected figures count a call as answered when this is
    // above 0, even if it has no connect time.
    uint32_t duration;
    uint32_t direction;
    uint32_t service;
};

// Far below any real offset used here, because small negative offsets such as -4 are meaningful
// input: an alert recorded before the setup.
const int64_t kNone = -1000;

// Sets a time's flag together with its value, so a time left out of the Call is absent from the
// record rather than zero.
Ccdr_record recordOf(const Call &c)
{
    Ccdr_record r;
    // Needed before the |= lines below, which add to flags and rely on it starting at 0.
    r.reset();
    ZubCopyStr(r.caller_number, c.caller, sizeof r.caller_number - 1);
    ZubCopyStr(r.called_number, c.called, sizeof r.called_number - 1);
    ZubCopyStr(r.external_line, c.line, sizeof r.external_line - 1);
    r.duration = c.duration;
    r.direction = c.direction;
    r.service = c.service;
    if (c.setup >= 0) {
        r.flags |= CDRF_SETUP_TIME;
        r.setup_time = c.setup;
        if (c.length >= 0) {
            r.flags |= CDRF_RELEASE_TIME;
            r.release_time = c.setup + c.length;
        }
        if (c.alert != kNone) {
            r.flags |= CDRF_ALERT_TIME;
            r.alert_time = c.setup + c.alert;
        }
        if (c.connect != kNone) {
            r.flags |= CDRF_CONNECT_TIME;
            r.connect_time = c.setup + c.connect;
        }
    }
    return r;
}

Ccdr_stats statsOf(const std::vector<Call> &calls, Ccdr_group_by by)
{
    Ccdr_stats_builder builder(by);
    for (const Call &c : calls)
        builder.add(recordOf(c));
    return builder.finish();
}

// A day of calls on two lines, with blank, short and long numbers.
const std::vector<Call> kCalls = {
    {"0911", "0301234", "L1", k10, 3, 10, 600, 590, 0, 1},
    {"0911", "03019", "L1", k10 + 300, 2, kNone, 60, 0, 1, 1},
    {"0912", "030", "L2", k10 + 3600, kNone, kNone, 30, 0, 0, 2},
    {"", "0402", "", k10 + 3700, 5, 7, 100, 93, 1, 1},
    {"0911", " ", "L2", -1, kNone, kNone, -1, 20, 0, 1},
    {"0913", "0301", "L1", k10 + 86400, 1, 4, 200, 196, 0, 1},
};

// Puts a group's figures on one line, so that a whole result compares as a list of strings and a
// mismatch prints readably. Busy seconds are cut to whole seconds.
std::string groupRow(const Ccdr_group_stats &g)
{
    return g.name + "|" + std::to_string(g.counts.calls) + "|" + std::to_string(g.counts.answered) + "|" +
           std::to_string(static_cast<int64_t>(g.busySeconds)) + "|" + std::to_string(g.peak);
}

// Runs the same six calls through each kind of grouping. The calls in the rows of each case add up
// to 6, with the calls that have no value for the grouping collected under an empty name.
TEST(StatsGroups, EachKindGroupsEveryCallOnce)
{
    ScopedZone zone("Europe/Berlin");
    const struct {
        Ccdr_group_by::Kind kind;
        // Length of the prefix, 0 for the kinds that use none. With 12, longer than any number
        // here, each whole number is its own group.
        int digits;
        // For example the 10:00 row: two calls, one answered, 600 + 60 = 660 busy seconds, and a
        // peak of 2 because the second call runs from second 300 to 360, inside the first.
        std::vector<std::string> rows; // name|calls|answered|busy seconds|peak
    } kCases[] = {
        {Ccdr_group_by::HOUR, 0,
         {"2026-03-27 10:00:00|2|1|660|2", "2026-03-27 11:00:00|2|1|130|1", "2026-03-28 10:00:00|1|1|200|1",
          "|1|1|0|0"}},
        {Ccdr_group_by::DAY, 0, {"2026-03-27|4|2|790|2", "2026-03-28|1|1|200|1", "|1|1|0|0"}},
        {Ccdr_group_by::LINE, 0, {"L1|3|2|860|2", "L2|2|1|30|1", "|1|1|100|1"}},
        {Ccdr_group_by::DIRECTION, 0, {"0|4|3|830|1", "1|2|1|160|1"}},
        {Ccdr_group_by::SERVICE, 0, {"1|5|4|960|2", "2|1|0|30|1"}},
        // Blank numbers are "(none)"; a number shorter than the prefix is
        // its own group.
        {Ccdr_group_by::CALLED_PREFIX, 4, {"0301|3|2|860|2", "030|1|0|30|1", "0402|1|1|100|1", "|1|1|0|0"}},
        {Ccdr_group_by::CALLER_PREFIX, 3, {"091|5|3|890|2", "|1|1|100|1"}},
        {Ccdr_group_by::CALLER_PREFIX, 12, {"0911|3|2|660|2", "0912|1|0|30|1", "0913|1|1|200|1", "|1|1|100|1"}},
    };
    for (const auto &c : kCases) {
        const Ccdr_stats stats = statsOf(kCalls, {c.kind, c.digits});
        std::vector<std::string> rows;
        for (const Ccdr_group_stats &g : stats.groups)
            rows.push_back(groupRow(g));
        // Compares the order too: hours and days run forward in time, lines and prefixes come by
        // falling number of calls, and the empty name is last.
        EXPECT_EQ(rows, c.rows) << "kind " << c.kind << " digits " << c.digits;
    }
}

// A day counts, as its hours do, every call in progress within it in its
// traffic and peak, a call set up the day before included; a line only
// its own calls.
TEST(StatsGroups, DaysCountEveryCallInProgressLinesTheirOwn)
{
    ScopedZone zone("Europe/Berlin");
    const std::vector<Call> calls = {
        {"0911", "0301", "L2", k10 + 13 * 3600 + 50 * 60, 1, 2, 80 * 60, 4800, 0, 1}, // 27th 23:50 to 28th 01:10
        {"0912", "0302", "L1", k10 + 14 * 3600 + 30 * 60, 1, 2, 7200, 7200, 0, 1},    // 28th 00:30 to 02:30
        {"0913", "0303", "L1", k10 + 86400, 1, 2, 600, 600, 0, 1},                    // 28th 10:00 to 10:10
    };
    // The 28th: 70 minutes of the first call, and both calls after
    // midnight at once.
    EXPECT_EQ(groupRow(statsOf(calls, {Ccdr_group_by::DAY, 0}).groups.at(1)), "2026-03-28|2|2|12000|2");
    EXPECT_EQ(groupRow(statsOf(calls, {Ccdr_group_by::DAY, 0}).groups.at(0)), "2026-03-27|1|1|600|1");
    const Ccdr_stats byLine = statsOf(calls, {Ccdr_group_by::LINE, 0});
    ASSERT_EQ(byLine.groups.size(), 2u);
    EXPECT_EQ(groupRow(byLine.groups[0]), "L1|2|2|7800|1");
    EXPECT_EQ(groupRow(byLine.groups[1]), "L2|1|1|4800|1");
}

// Delays are measured from setup, and each figure leaves out the calls that lack one of its two
// times or have them in the wrong order.
TEST(StatsGroups, SetupDelaysWithMissingAndNegativeDifferences)
{
    ScopedZone zone("Europe/Berlin");
    // Post-dial delays 3, 2, (none: no alert), 5, (none: no setup), 1:
    // sorted 1 2 3 5; answer delays 10, 7, 4, and one negative left out.
    std::vector<Call> calls = kCalls;
    // Both offsets are negative, so this call adds to neither delay. Having an alert time and no
    // duration, it still counts as alerted and not answered, despite its connect time.
    calls.push_back({"0914", "0301", "L1", k10 + 10, -4, -2, 30, 0, 0, 1});
    const Ccdr_stats stats = statsOf(calls, {Ccdr_group_by::LINE, 0});
    EXPECT_EQ(stats.setup.postDial.count, 4);
    EXPECT_DOUBLE_EQ(stats.setup.postDial.mean, 11.0 / 4);
    EXPECT_EQ(stats.setup.postDial.median, 2); // rank 2 of 4: the lower middle
    EXPECT_EQ(stats.setup.postDial.p95, 5);    // rank 4 of 4
    EXPECT_EQ(stats.setup.answer.count, 3);
    EXPECT_DOUBLE_EQ(stats.setup.answer.mean, 7.0);
    EXPECT_EQ(stats.setup.answer.median, 7);
    EXPECT_EQ(stats.setup.answer.p95, 10);
    EXPECT_EQ(stats.setup.neverAlerted, 2);       // 0912 and the call without times
    // The count goes by the duration: both calls have 0, though only one of them lacks a connect
    // time.
    EXPECT_EQ(stats.setup.alertedNotAnswered, 2); // 03019, and 0914 alerted "before" its setup
    // Per group: line L1 has post-dial delays 3, 2, 1 and answer delays 10, 4.
    ASSERT_EQ(stats.groups.front().name, "L1");
    EXPECT_EQ(stats.groups.front().setup.postDial.count, 3);
    EXPECT_EQ(stats.groups.front().setup.postDial.median, 2);
    // Rank 1 of the two sorted delays 4 and 10, the lower one again; the 95th percentile is rank
    // ceil(1.9) = 2, hence 10.
    EXPECT_EQ(stats.groups.front().setup.answer.median, 4);
    EXPECT_EQ(stats.groups.front().setup.answer.p95, 10);
}

// A percentile is always one of the measured delays, never a value between two: 4 and 1 have the
// mean 2.5 but the median 1. Most sets are given unsorted, so the sorting is tested as well.
TEST(StatsGroups, PercentilesAreNearestRank)
{
    const struct {
        std::vector<uint32_t> delays;
        double mean;
        int64_t median, p95;
    } kSets[] = {
        {{7}, 7, 7, 7},
        {{4, 1}, 2.5, 1, 4},
        {{10, 1, 4, 3, 2}, 4, 3, 10},
        {std::vector<uint32_t>(19, 1), 1, 1, 1},
        // 20 values 1..20: rank ceil(0.95 * 20) = 19
        {{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10.5, 10, 19},
        // 21 values: rank ceil(19.95) = 20
        {{21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 11, 11, 20},
    };
    for (const auto &set : kSets) {
        std::vector<Call> calls;
        // The delay becomes the alert offset, which makes it the post-dial delay. All calls share
        // one setup time, as only the offset matters here.
        for (uint32_t d : set.delays)
            calls.push_back({"1", "2", "", k10, static_cast<int64_t>(d), kNone, 1, 0, 0, 0});
        const Ccdr_delay_figures f = statsOf(calls, {}).setup.postDial;
        EXPECT_EQ(f.count, static_cast<int64_t>(set.delays.size()));
        EXPECT_DOUBLE_EQ(f.mean, set.mean);
        EXPECT_EQ(f.median, set.median) << set.delays.size();
        EXPECT_EQ(f.p95, set.p95) << set.delays.size();
    }
}

TEST(StatsGroups, TotalDelaysOfManyCallsAndLongDelays)
{
    // Random delays, a few of them over a day long: the totals are those of
    // the sorted delays, whether the calls are grouped or not, and a group
    // holding every call has the same figures.
    std::mt19937 random(11);
    // The expected figures are worked out independently, from a plain sorted list. The seed is
    // fixed and std::mt19937 gives the same sequence everywhere, so a failure can be repeated.
    std::vector<Call> calls;
    std::vector<int64_t> sorted;
    for (int i = 0; i < 5000; ++i) {
        int64_t delay = static_cast<int64_t>(random() % 40);
        // This takes 385 of the 5000 calls, or 7.7%. It has to stay above 5%, or the 95th
        // percentile would fall among the short delays of 0 to 39 s.
        if (i % 13 == 0)
            delay = 86400 + static_cast<int64_t>(random() % 500000);
        else if (i % 89 == 0)
            delay = -3; // left out
        calls.push_back({"1", "2", "L", k10 + i, delay, kNone, 1, 0, 0, 0});
        if (delay >= 0)
            sorted.push_back(delay);
    }
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    double sum = 0;
    for (int64_t d : sorted)
        sum += static_cast<double>(d);
    // Nearest rank in whole numbers: (n + 1) / 2 is n / 2 rounded up, (95 * n + 99) / 100 is 0.95
    // * n rounded up, and the -1 turns a rank into an index. For n = 20 the ranks are 10 and 19.
    const int64_t median = sorted[(n + 1) / 2 - 1], p95 = sorted[(95 * n + 99) / 100 - 1];
    ASSERT_GT(p95, 39) << "the long delays reach the 95th percentile";

    for (const Ccdr_group_by by : {Ccdr_group_by{}, Ccdr_group_by{Ccdr_group_by::LINE, 0}}) {
        const Ccdr_stats stats = statsOf(calls, by);
        std::vector<Ccdr_delay_figures> all = {stats.setup.postDial};
        // All calls are on line "L", so the single group must show the same figures as the total.
        if (by.kind == Ccdr_group_by::LINE) {
            ASSERT_EQ(stats.groups.size(), 1u);
            all.push_back(stats.groups.front().setup.postDial);
        }
        for (const Ccdr_delay_figures &f : all) {
            EXPECT_EQ(f.count, static_cast<int64_t>(n));
            EXPECT_DOUBLE_EQ(f.mean, sum / static_cast<double>(n));
            EXPECT_EQ(f.median, median);
            EXPECT_EQ(f.p95, p95);
        }
    }
}

std::string totalsValue(const Ccdr_stats &stats, const char *figure)
{
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(stats);
    for (const auto &row : tables[CDR_STATS_TOTALS].rows) {
        if (row[0].text == figure)
            return row[1].text;
    }
    return "(no such figure)";
}

TEST(StatsGroups, CompareAgreesWithTwoSeparateRuns)
{
    ScopedZone zone("Europe/Berlin");
    const std::vector<Call> day1(kCalls.begin(), kCalls.begin() + 3);
    const std::vector<Call> day2(kCalls.begin() + 2, kCalls.end());
    const Ccdr_stats a = statsOf(day1, {}), b = statsOf(day2, {});
    const Ccdr_stats_table table = CdrStatsCompareTable(a, b, "Today", "Tuesday");
    EXPECT_EQ(CdrStatsTexts(table.header),
              (std::vector<std::string>{"Figure", "Today", "Tuesday", "Difference", "Difference (%)"}));
    auto row = [&table](const std::string &figure) {
        for (const auto &r : table.rows) {
            if (r[0].text == figure)
                return CdrStatsTexts(r);
        }
        return std::vector<std::string>{"(no such figure)"};
    };
    for (const char *figure : {"Calls", "Answered", "ASR", "ACD", "Talk time"}) {
        EXPECT_EQ(row(figure)[1], totalsValue(a, figure)) << figure;
        EXPECT_EQ(row(figure)[2], totalsValue(b, figure)) << figure;
    }
    // 3 calls against 4, ASR 33.3% against 75.0%, ACD 9:50 against 1:43.
    EXPECT_EQ(row("Calls"), (std::vector<std::string>{"Calls", "3", "4", "-1", "-25.0%"}));
    EXPECT_EQ(row("ASR"), (std::vector<std::string>{"ASR", "33.3%", "75.0%", "-41.7 pp", "-55.6%"}));
    EXPECT_EQ(row("ACD")[3], "+8:07");
    EXPECT_EQ(row("Post-dial delay median (s)"), (std::vector<std::string>{"Post-dial delay median (s)", "2", "1",
                                                                           "+1", "+100.0%"}));
    // Hour by hour: 10:00 has 2 against 0 calls, 11:00 1 against 2.
    EXPECT_EQ(row("Calls set up 10:00"), (std::vector<std::string>{"Calls set up 10:00", "2", "1", "+1", "+100.0%"}));
    EXPECT_EQ(row("Calls set up 11:00"), (std::vector<std::string>{"Calls set up 11:00", "1", "2", "-1", "-50.0%"}));
    const std::array<int64_t, 24> hours = CdrStatsCallsByHourOfDay(b);
    EXPECT_EQ(hours[10], 1);
    EXPECT_EQ(hours[11], 2);

    // Bare numbers in the CSV: ACD 590 s against (20 + 93 + 196) / 3 =
    // 103 s, 487 s more, 472.8 % of 103; talk time 590 s against 309 s.
    const std::string csv = CdrStatsCsv({table});
    for (const char *line : {"Figure,Today,Tuesday,Difference,Difference (%)\r\n", "\r\nCalls,3,4,-1,-25.0\r\n",
                             "\r\nASR (%),33.3,75.0,-41.7,-55.6\r\n", "\r\nACD (s),590,103,487,472.8\r\n",
                             "\r\nTalk time (s),590,309,281,90.9\r\n", "\r\nCalls set up 11:00,1,2,-1,-50.0\r\n"})
        EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
    // Figures one side lacks: empty fields.
    const Ccdr_stats_table withNone = CdrStatsCompareTable(a, Ccdr_stats(), "Today", "None");
    EXPECT_NE(CdrStatsCsv({withNone}).find("\r\nASR (%),33.3,,,\r\n"), std::string::npos) << CdrStatsCsv({withNone});
}

TEST(StatsGroups, TextsOfLongTimesCountsAndAxes)
{
    EXPECT_EQ(CdrStatsTalkTimeText(86399), "23:59:59");
    EXPECT_EQ(CdrStatsTalkTimeText(6 * 86400 + 9 * 3600 + 51 * 60 + 5), "6 d 09:51:05");
    EXPECT_EQ(CdrStatsCountText(1000000), "1 000 000");
    const struct {
        // Largest value to be drawn, whether the axis needs whole numbers, then the expected top
        // and number of intervals. The step is top / intervals: 12000 / 6 = 2000 and 0.4 / 8 =
        // 0.05. A largest value of 0 still gives an axis up to 1.
        double most;
        bool whole;
        double top;
        int intervals;
    } kAxes[] = {{0, true, 1, 1},        {1, true, 1, 1},     {7, true, 7, 7},   {11458, true, 12000, 6},
                 {22917, true, 25000, 5}, {0.37, false, 0.4, 8}, {3.2, true, 4, 4}, {100, true, 100, 5}};
    for (const auto &a : kAxes) {
        const Ccdr_axis_ticks ticks = CdrStatsAxisTicks(a.most, a.whole);
        EXPECT_DOUBLE_EQ(ticks.top, a.top) << a.most;
        EXPECT_EQ(ticks.intervals, a.intervals) << a.most;
    }
}

TEST(StatsGroups, CsvGivesDurationsInSecondsAndKeepsPrefixesTexts)
{
    ScopedZone zone("Europe/Berlin");
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(statsOf(kCalls, {Ccdr_group_by::LINE, 0}));
    const std::string csv = CdrStatsCsv(tables);
    // Per hour: (590 + 0) / 1 answered; without a setup time: 20 / 1.
    EXPECT_NE(csv.find("Hour,Calls,Answered,ASR (%),ACD (s),Traffic (E),Peak calls\r\n"
                       "2026-03-27 10:00:00,2,1,50.0,590,0.18,2\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("(no setup time),1,1,100.0,20,,\r\n"), std::string::npos);
    EXPECT_NE(csv.find("External line,Calls,Answered,ASR (%),ACD (s),Talk time (s),Traffic (E)"), std::string::npos);
    // 590 + 196 s over 2 answered calls.
    EXPECT_NE(csv.find("L1,3,2,66.7,393,786,"), std::string::npos);

    // Prefixes with their leading 0 as texts: 0301234, 03019 (not
    // answered) and 0301 start with 0301; the called number " " is blank.
    const std::string byPrefix = CdrStatsCsv(CdrStatsTables(statsOf(kCalls, {Ccdr_group_by::CALLED_PREFIX, 4})));
    for (const char *line : {"\r\n\"=\"\"0301\"\"\",3,2,66.7,393,786,", "\r\n\"=\"\"030\"\"\",1,0,0.0,,0,",
                             "\r\n\"=\"\"0402\"\"\",1,1,100.0,93,93,", "\r\n(none),1,1,100.0,20,20,"})
        EXPECT_NE(byPrefix.find(line), std::string::npos) << line << "\n" << byPrefix;
}

// Random records in a store: the view of each group selects exactly the
// calls the group counts, within a view that leaves some out.
TEST(StatsGroups, TheViewOfAGroupSelectsItsCalls)
{
    ScopedZone zone("Europe/Berlin");
    Ccdr_store store;
    std::mt19937 random(24);
    // Chosen to be awkward in SQL: % and _ are wildcards in LIKE, so an unescaped "09_1" would
    // also match "0911", and the quote in L'3 would end a string literal. Blank and short numbers
    // test the empty group and prefixes longer than the number.
    const char *const numbers[] = {"", " ", "0", "03", "0301", "030123", "04021", "0911", "0912%", "09_1"};
    const char *const lines[] = {"", "L1", "L2", "L'3"};
    for (int i = 0; i < 400; ++i) {
        // The items of a braced list are evaluated from left to right, so the draws keep their
        // order and the seed gives the same calls with any compiler. The setups span three days,
        // including the night the clocks change.
        Call c = {numbers[random() % 10], numbers[random() % 10], lines[random() % 4],
                  random() % 8 == 0 ? -1 : k10 + static_cast<int64_t>(random() % (3 * 86400)),
                  static_cast<int64_t>(random() % 12) - 2, kNone, static_cast<int64_t>(random() % 900),
                  static_cast<uint32_t>(random() % 3 == 0 ? 0 : random() % 600), static_cast<uint32_t>(random() % 3),
                  static_cast<uint32_t>(random() % 4)};
        const Ccdr_record r = recordOf(c);
        // A call with both numbers blank is not valid and is left out of the store.
        if (r.isValid()) {
            ASSERT_EQ(store.insert(&r), 0);
        }
    }
    Ccdr_filter filter;
    // Durations go up to 599 s, so this limit really leaves calls out, and a group view that
    // dropped it would select too many.
    filter.durationTo = "400";
    Ccdr_view within;
    ASSERT_TRUE(CdrFilterView(filter, within));
    const std::pair<Ccdr_group_by::Kind, int> kinds[] = {
        {Ccdr_group_by::HOUR, 0},      {Ccdr_group_by::DAY, 0},          {Ccdr_group_by::LINE, 0},
        {Ccdr_group_by::DIRECTION, 0}, {Ccdr_group_by::SERVICE, 0},      {Ccdr_group_by::CALLER_PREFIX, 2},
        {Ccdr_group_by::CALLED_PREFIX, 4}, {Ccdr_group_by::CALLED_PREFIX, 12}};
    for (const auto &kind : kinds) {
        const Ccdr_group_by by = {kind.first, kind.second};
        Ccdr_stats stats;
        std::string error;
        ASSERT_TRUE(CdrStatsOfView(store, within, stats, &error, by)) << error;
        int64_t total = 0;
        for (const Ccdr_group_stats &group : stats.groups) {
            // Narrows the outer view to one group; grouping the result again the same way must
            // give back that group alone, with the same calls and talk time.
            const Ccdr_view view = CdrGroupView(within, by, group);
            Ccdr_stats selected;
            ASSERT_TRUE(CdrStatsOfView(store, view, selected, &error, by)) << error << "\n" << view.sql;
            // Hours that calls only run into are listed without calls.
            std::vector<std::string> withCalls;
            for (const Ccdr_group_stats &g : selected.groups) {
                if (g.counts.calls > 0)
                    withCalls.push_back(g.name);
            }
            EXPECT_EQ(withCalls, group.counts.calls > 0 ? std::vector<std::string>{group.name}
                                                        : std::vector<std::string>())
                << view.description;
            EXPECT_EQ(selected.total.calls, group.counts.calls) << view.description;
            EXPECT_EQ(selected.total.talkSeconds, group.counts.talkSeconds) << view.description;
            // The outer view's condition must still be named, followed by a comma and the group's
            // own.
            EXPECT_NE(view.description.find("duration at most 400 s, "), std::string::npos) << view.description;
            total += group.counts.calls;
        }
        // No call may be lost between groups or counted in two of them.
        EXPECT_EQ(total, stats.total.calls);
        // And a view of a view: the group's top caller within it.
        if (!stats.topCallers.empty() && !stats.groups.empty()) {
            const Ccdr_view group = CdrGroupView(within, by, stats.groups[0]);
            Ccdr_stats inGroup;
            ASSERT_TRUE(CdrStatsOfView(store, group, inGroup, &error));
            const Ccdr_number_stats &top = inGroup.topCallers.at(0);
            Ccdr_stats ofNumber;
            // The true asks for the number as caller, to match topCallers. The number view is
            // built on the group view, so its count must equal the caller's count within the
            // group, not in the whole store.
            ASSERT_TRUE(CdrStatsOfView(store, CdrNumberWithinView(group, true, top.number), ofNumber, &error));
            EXPECT_EQ(ofNumber.total.calls, top.counts.calls);
        }
    }
}

// Double-clicking a row of a table shows its calls: each row's view
// selects the calls the row counts; totals, set-up and comparison rows are
// no calls, nor is a row past the table's end.
TEST(StatsGroups, EachRowOfATableLeadsToItsCalls)
{
    ScopedZone zone("Europe/Berlin");
    Ccdr_store store;
    for (const Call &c : kCalls) {
        const Ccdr_record r = recordOf(c);
        ASSERT_EQ(store.insert(&r), 0);
    }
    const Ccdr_view within = CdrAllRecordsView();
    Ccdr_stats stats;
    std::string error;
    ASSERT_TRUE(CdrStatsOfView(store, within, stats, &error, {Ccdr_group_by::LINE, 0})) << error;
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(stats);
    // The calls of each row, worked out from kCalls: the hours the calls
    // occupy, 10:00 and 11:00 with two calls each and the next day's 10:00
    // with one, then the call without a setup time; lines L1, L2 and none
    // with 3, 2 and 1 calls, in any order; 0911 the busiest caller, 3 calls.
    const std::vector<int64_t> hours = {2, 2, 1, 1};
    const std::vector<int64_t> lines = {1, 2, 3};
    const struct {
        int which;
        std::vector<int64_t> calls; // sorted, for the lines; as listed, for the hours
        bool sorted;
    } cases[] = {
        {CDR_STATS_HOURS, hours, false},
        {CDR_STATS_LINES, lines, true},
        {CDR_STATS_GROUPS, lines, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.which);
        const size_t rows = tables[static_cast<size_t>(c.which)].rows.size();
        std::vector<int64_t> calls;
        for (size_t row = 0; row < rows; ++row) {
            Ccdr_view view;
            ASSERT_TRUE(CdrStatsRowView(stats, c.which, row, within, view)) << row;
            Ccdr_stats selected;
            ASSERT_TRUE(CdrStatsOfView(store, view, selected, &error)) << error << "\n" << view.sql;
            calls.push_back(selected.total.calls);
        }
        if (c.sorted)
            std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, c.calls);
        Ccdr_view none;
        EXPECT_FALSE(CdrStatsRowView(stats, c.which, rows, within, none));
    }
    for (int which : {CDR_STATS_TOP_CALLERS, CDR_STATS_TOP_CALLED}) {
        const size_t rows = tables[static_cast<size_t>(which)].rows.size();
        ASSERT_GT(rows, 1u);
        for (size_t row = 0; row < rows; ++row) {
            Ccdr_view view;
            ASSERT_TRUE(CdrStatsRowView(stats, which, row, within, view)) << row;
            Ccdr_stats selected;
            ASSERT_TRUE(CdrStatsOfView(store, view, selected, &error)) << error;
            const auto &top = which == CDR_STATS_TOP_CALLERS ? stats.topCallers : stats.topCalled;
            EXPECT_EQ(selected.total.calls, top[row].counts.calls) << top[row].number;
        }
        Ccdr_view none;
        EXPECT_FALSE(CdrStatsRowView(stats, which, rows, within, none));
    }
    EXPECT_EQ(stats.topCallers.at(0).number, "0911");
    EXPECT_EQ(stats.topCallers.at(0).counts.calls, 3);
    for (int which : {int(CDR_STATS_TOTALS), int(CDR_STATS_SETUP), int(CDR_STATS_COMPARE), -1, int(CDR_STATS_TABLES)}) {
        Ccdr_view none;
        EXPECT_FALSE(CdrStatsRowView(stats, which, 0, within, none)) << which;
    }
}

} // namespace
