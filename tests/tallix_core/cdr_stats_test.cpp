// Traffic statistics: small cases worked out by hand (hours crossed, calls
// back to back, clock changes, records without an occupancy), the busiest
// numbers, the figures of a view of the store, and seeded random records
// against brute-force counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scoped_zone.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "zub3/zub_str.h"

namespace {

// One call written as text, so that the tables below stay readable. recordOf turns it into a store
// record; a null caller or called number stands for "100" or "200" there, while an empty string
// stays empty, which the tests of blank numbers need.
struct Call {
    const char *line;
    const char *setup;   // local time; null: the record has no setup time
    const char *release; // null: no release time
    uint32_t duration;
    const char *caller;
    const char *called;
};

// Texts without an offset are read in the zone set at the moment, so a test builds its ScopedZone
// before it calls this. A text that cannot be read marks the test as failed, but the test goes on.
int64_t timeOf(const char *text)
{
    ZubTimestamp t = 0;
    EXPECT_EQ(ZubStrToDateTime(text, t), ERR_OK) << text;
    return t;
}

// A time counts as present by its flag alone: a null text leaves both the flag and the field as
// reset() made them. Setup and release are set independently, so a record may have either, both or
// none.
Ccdr_record recordOf(const Call &call)
{
    Ccdr_record r;
    r.reset();
    ZubCopyStr(r.external_line, call.line, sizeof r.external_line - 1);
    ZubCopyStr(r.caller_number, call.caller ? call.caller : "100", sizeof r.caller_number - 1);
    ZubCopyStr(r.called_number, call.called ? call.called : "200", sizeof r.called_number - 1);
    r.duration = call.duration;
    if (call.setup) {
        r.flags |= CDRF_SETUP_TIME;
        r.setup_time = timeOf(call.setup);
    }
    if (call.release) {
        r.flags |= CDRF_RELEASE_TIME;
        r.release_time = timeOf(call.release);
    }
    return r;
}

// Adds the calls in the order given and finishes once. The zone in force must be the one the case
// is about, since the setup and release texts are read here.
Ccdr_stats statsOf(const std::vector<Call> &calls)
{
    Ccdr_stats_builder builder;
    for (const Call &call : calls)
        builder.add(recordOf(call));
    return builder.finish();
}

// The local time as text, in the zone in force. In an hour that occurs twice it carries the
// offset, as in "2026-10-25 02:00:00+0100", so the two hours get different labels.
std::string labelOf(int64_t t)
{
    Czub_tmp_str text;
    ZubGetDateTimeStr(t, text);
    return text.c_str();
}

// "start|calls|answered|busy seconds|Erlang|peak"
std::vector<std::string> hourRows(const Ccdr_stats &stats)
{
    // Rows keep the order of stats.hours, so comparing them checks the order too. The Erlang text
    // has two decimals: 600 busy seconds of a 3600 second hour read "0.17".
    std::vector<std::string> rows;
    for (const Ccdr_hour_stats &h : stats.hours)
        rows.push_back(labelOf(h.start) + "|" + std::to_string(h.counts.calls) + "|" +
                       std::to_string(h.counts.answered) + "|" + std::to_string(h.busySeconds) + "|" +
                       CdrStatsErlangText(h.erlang()) + "|" + std::to_string(h.peak));
    return rows;
}

// "line|calls|busy seconds|peak"
std::vector<std::string> lineRows(const Ccdr_stats &stats)
{
    // A line's busy seconds are a floating-point number, unlike an hour's; the cast drops the
    // decimals std::to_string would add. It needs a value that fits int64_t, so the test with the
    // centuries-long call compares the number itself instead.
    std::vector<std::string> rows;
    for (const Ccdr_line_stats &l : stats.lines)
        rows.push_back(l.line + "|" + std::to_string(l.counts.calls) + "|" +
                       std::to_string(static_cast<int64_t>(l.busySeconds)) + "|" + std::to_string(l.peak));
    return rows;
}

struct StatsCase {
    // Doubles as the gtest name once everything but letters and digits is replaced by underscores,
    // so names must still differ after that.
    const char *name;
    const char *zone;
    std::vector<Call> calls;
    // Expected rows in the form of hourRows, in order of time. An hour appears if a call was set
    // up in it or was in progress during it.
    std::vector<std::string> hours;
    // Expected rows in the form of lineRows. A line's calls include those without an occupancy;
    // its busy seconds do not.
    std::vector<std::string> lines;
    const char *busyHour; // "" for none
    // Calls that lack a setup or release time, or whose release lies before the setup. A release
    // at the very second of the setup is an occupancy of no length and is not counted here: of the
    // four calls in that case, three are.
    int64_t withoutOccupancy;
    int64_t utcMinuteOfHours; // where every hour starts on the UTC clock; -1: not the same for all
};

// In the first case the call lasts from 23:50 to 01:10, 4800 seconds: 600 fall in the first hour,
// 3600 in the second and 600 in the third. It counts as a call only in the hour of its setup,
// hence "0|0" in the other two. Traffic comes from setup and release, not from the duration of
// 4700, which only makes the call answered. With overlapping calls the seconds add up, 1800 + 1800
// + 300 = 3900, so an hour can exceed 1 Erlang (1.08), and at 10:20 three calls are in progress.
const StatsCase kCases[] = {
    {"a call crossing midnight gives traffic to the hours it runs into",
     "Europe/Berlin",
     {{"L1", "2026-03-27 23:50:00", "2026-03-28 01:10:00", 4700, nullptr, nullptr}},
     {"2026-03-27 23:00:00|1|1|600|0.17|1", "2026-03-28 00:00:00|0|0|3600|1.00|1",
      "2026-03-28 01:00:00|0|0|600|0.17|1"},
     {"L1|1|4800|1"},
     "2026-03-28 00:00:00",
     0,
     0},
    {"back to back calls are never in progress together; empty hours are left out",
     "Europe/Berlin",
     {{"L1", "2026-03-27 10:00:00", "2026-03-27 10:20:00", 1200, nullptr, nullptr},
      {"L1", "2026-03-27 10:20:00", "2026-03-27 10:40:00", 1100, nullptr, nullptr},
      {"L1", "2026-03-27 14:05:00", "2026-03-27 14:06:00", 0, nullptr, nullptr}},
     {"2026-03-27 10:00:00|2|2|2400|0.67|1", "2026-03-27 14:00:00|1|0|60|0.02|1"},
     {"L1|3|2460|1"},
     "2026-03-27 10:00:00",
     0,
     0},
    {"overlapping calls on two lines",
     "Europe/Berlin",
     {{"A", "2026-03-27 10:00:00", "2026-03-27 10:30:00", 1800, nullptr, nullptr},
      {"B", "2026-03-27 10:15:00", "2026-03-27 10:45:00", 1700, nullptr, nullptr},
      {"A", "2026-03-27 10:20:00", "2026-03-27 10:25:00", 0, nullptr, nullptr}},
     {"2026-03-27 10:00:00|3|2|3900|1.08|3"},
     {"A|2|2100|2", "B|1|1800|1"},
     "2026-03-27 10:00:00",
     0,
     0},
    {"missing setup or release, release before setup, release at setup",
     "Europe/Berlin",
     {{"", nullptr, "2026-03-27 10:10:00", 30, nullptr, nullptr},
      {"", "2026-03-27 10:00:00", nullptr, 0, nullptr, nullptr},
      {" ", "2026-03-27 10:30:00", "2026-03-27 10:20:00", 10, nullptr, nullptr},
      {"", "2026-03-27 10:40:00", "2026-03-27 10:40:00", 0, nullptr, nullptr}},
     {"2026-03-27 10:00:00|3|1|0|0.00|0"},
     {"|4|0|0"},
     "",
     3,
     0},
    {"the repeated hour is two hours, told apart by their offsets",
     "Europe/Berlin",
     {{"L", "2026-10-25 02:10:00+0200", "2026-10-25 02:20:00+0200", 600, nullptr, nullptr},
      {"L", "2026-10-25 02:50:00+0200", "2026-10-25 02:05:00+0100", 900, nullptr, nullptr},
      {"L", "2026-10-25 02:10:00+0100", "2026-10-25 02:50:00+0100", 2400, nullptr, nullptr}},
     {"2026-10-25 02:00:00+0200|2|2|1200|0.33|1", "2026-10-25 02:00:00+0100|1|1|2700|0.75|1"},
     {"L|3|3900|1"},
     "2026-10-25 02:00:00+0100",
     0,
     0},
    {"the skipped hour is no hour",
     "Europe/Berlin",
     {{"L", "2026-03-29 01:50:00", "2026-03-29 03:10:00", 1200, nullptr, nullptr},
      {"M", "2026-03-29 03:30:00", "2026-03-29 03:31:00", 60, nullptr, nullptr}},
     {"2026-03-29 01:00:00|1|1|600|0.17|1", "2026-03-29 03:00:00|1|1|660|0.18|1"},
     {"L|1|1200|1", "M|1|60|1"},
     "2026-03-29 03:00:00",
     0,
     0},
    {"a zone 5:45 ahead: hours start at a quarter past on the UTC clock",
     "Asia/Kathmandu",
     {{"L", "2026-03-29 10:50:00", "2026-03-29 11:05:00", 900, nullptr, nullptr}},
     {"2026-03-29 10:00:00|1|1|600|0.17|1", "2026-03-29 11:00:00|0|0|300|0.08|1"},
     {"L|1|900|1"},
     "2026-03-29 10:00:00",
     0,
     15},
    {"an hour made longer by a half-hour change: traffic over its own length",
     "Australia/Lord_Howe",
     {{"L", "2023-04-02 00:30:00", "2023-04-02 02:30:00", 0, nullptr, nullptr}},
     {"2023-04-02 00:00:00|1|0|1800|0.50|1", "2023-04-02 01:00:00|0|0|5400|1.00|1",
      "2023-04-02 02:00:00|0|0|1800|0.50|1"},
     {"L|1|9000|1"},
     "2023-04-02 01:00:00",
     0,
     -1},
    {"equal traffic: the earliest hour is the busy hour",
     "Europe/Berlin",
     {{"L", "2026-03-27 10:00:00", "2026-03-27 10:30:00", 1800, nullptr, nullptr},
      {"L", "2026-03-27 09:00:00", "2026-03-27 09:30:00", 1800, nullptr, nullptr}},
     {"2026-03-27 09:00:00|1|1|1800|0.50|1", "2026-03-27 10:00:00|1|1|1800|0.50|1"},
     {"L|2|3600|1"},
     "2026-03-27 09:00:00",
     0,
     0},
};

// Names the case in test output instead of the parameter's bytes.
void PrintTo(const StatsCase &c, std::ostream *os)
{
    *os << c.name;
}

// Holds no state of its own; each run sets its zone and computes its figures from the parameter.
class StatsCases : public testing::TestWithParam<StatsCase> {};

// Compares the figures of one table case as text rows, then checks the index of the busy hour, the
// totals and the bounds of the period against the same result.
TEST_P(StatsCases, HoursLinesAndBusyHour)
{
    const StatsCase &c = GetParam();
    // Zones come from what the system has installed, so a missing one skips the case rather than
    // failing it on wrong offsets.
    if (!zoneInstalled(c.zone))
        GTEST_SKIP() << "zone not installed: " << c.zone;
    // Must precede statsOf, which reads the local times, and must last to the end of the test,
    // because labelOf and hourRows write times in the same zone.
    ScopedZone zone(c.zone);
    const Ccdr_stats stats = statsOf(c.calls);

    EXPECT_EQ(hourRows(stats), c.hours);
    EXPECT_EQ(lineRows(stats), c.lines);
    // busyHour is an index into hours, or -1 if no hour has traffic, which the table writes as "".
    // The sign is tested before the index is used.
    EXPECT_EQ(stats.busyHour >= 0 ? labelOf(stats.hours[static_cast<size_t>(stats.busyHour)].start) : "",
              c.busyHour);
    EXPECT_EQ(stats.withoutOccupancy, c.withoutOccupancy);
    // The total takes in every call, also those that no hour can hold because they have no setup
    // time.
    EXPECT_EQ(stats.total.calls, static_cast<int64_t>(c.calls.size()));
    for (const Ccdr_hour_stats &h : stats.hours) {
        if (c.utcMinuteOfHours >= 0) {
            // Adding 3600 before the second remainder keeps the result from 0 to 3599 even for a
            // start before 1970. In Kathmandu, 10:00 local time is 04:15 UTC: the remainder is
            // 900, which is 15 * 60.
            EXPECT_EQ((h.start % 3600 + 3600) % 3600, c.utcMinuteOfHours * 60) << labelOf(h.start);
        }
    }
    // The period runs from the start of the first hour listed to the end of the last, so it
    // includes empty hours between them that are left out of the list.
    if (!stats.hours.empty()) {
        EXPECT_EQ(stats.periodStart, stats.hours.front().start);
        EXPECT_EQ(stats.periodEnd, stats.hours.back().end);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatsCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StatsCase> &info) {
                             std::string name;
                             // gtest takes only letters, digits and underscores in a parameter's
                             // name, so spaces, colons and commas are replaced. The cast keeps
                             // isalnum defined for characters whose char value is negative.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A duration above zero makes a call answered, whether or not its times are known: 30 and 60 give
// two answered calls and 90 talk seconds. The two calls without setup time are in the total and in
// withoutSetupTime, but in no hour, so the one hour counts a single call.
TEST(Stats, TotalsCountCallsWithoutSetupTimeApart)
{
    ScopedZone zone("Europe/Berlin");
    const Ccdr_stats stats = statsOf({{"", nullptr, nullptr, 30, nullptr, nullptr},
                                      {"", nullptr, "2026-03-27 10:00:00", 0, nullptr, nullptr},
                                      {"", "2026-03-27 10:00:00", "2026-03-27 10:01:00", 60, nullptr, nullptr}});
    EXPECT_EQ(stats.total.calls, 3);
    EXPECT_EQ(stats.total.answered, 2);
    EXPECT_EQ(stats.total.talkSeconds, 90);
    EXPECT_EQ(stats.withoutSetupTime.calls, 2);
    EXPECT_EQ(stats.withoutSetupTime.answered, 1);
    EXPECT_EQ(stats.withoutOccupancy, 2);
    // Stops the test if there is no hour, since the next line reads the first one.
    ASSERT_EQ(stats.hours.size(), 1u);
    EXPECT_EQ(stats.hours[0].counts.calls, 1);
}

// The empty result must be usable as it is: empty lists, -1 for the busy hour, and a period of no
// length. Only the equality of its two ends is checked, not their value.
TEST(Stats, NoRecordsGiveNoHoursAndNoBusyHour)
{
    const Ccdr_stats stats = statsOf({});
    EXPECT_EQ(stats.total.calls, 0);
    EXPECT_TRUE(stats.hours.empty());
    EXPECT_TRUE(stats.lines.empty());
    EXPECT_TRUE(stats.topCallers.empty());
    EXPECT_EQ(stats.busyHour, -1);
    EXPECT_EQ(stats.periodStart, stats.periodEnd);
}

// Lines come sorted by name, with the empty name last although it would sort first as text. All of
// them are measured against one period, 10:00 to 12:00 or 7200 seconds: line a has 900 / 7200 =
// 0.125 Erlang, line b 3600 / 7200 = 0.5, even though neither was used throughout.
TEST(Stats, LinesShareThePeriodAndTheEmptyLineComesLast)
{
    ScopedZone zone("Europe/Berlin");
    const Ccdr_stats stats = statsOf({{"b", "2026-03-27 10:00:00", "2026-03-27 11:00:00", 3600, nullptr, nullptr},
                                      {"", "2026-03-27 10:30:00", "2026-03-27 11:00:00", 0, nullptr, nullptr},
                                      {"a", "2026-03-27 11:30:00", "2026-03-27 11:45:00", 900, nullptr, nullptr}});
    ASSERT_EQ(lineRows(stats), (std::vector<std::string>{"a|1|900|1", "b|1|3600|1", "|1|1800|1"}));
    EXPECT_EQ(stats.periodEnd - stats.periodStart, 7200);
    EXPECT_DOUBLE_EQ(stats.lineErlang(stats.lines[0]), 900.0 / 7200);
    EXPECT_DOUBLE_EQ(stats.lineErlang(stats.lines[1]), 0.5);
}

// More calls come first, and equal counts are ordered by the number's text, so "050" precedes
// "100" and "200". Blank callers are left out although " " has the most calls, but their calls
// still count for the called number: 1 + 2 + 2 + 2 + 5 + 1 = 13 for "900".
TEST(Stats, TopNumbersByCallsThenByNumberWithoutBlanks)
{
    std::vector<Call> calls;
    // Call holds bare pointers, so these strings must outlive calls and must not move once their
    // c_str() has been taken. That is why keep is filled completely before the loop that adds the
    // calls.
    std::vector<std::string> keep; // the texts the calls point to
    const struct {
        const char *caller;
        int times;
        uint32_t duration;
    } kCallers[] = {{"300", 1, 5}, {"200", 2, 0}, {"100", 2, 7}, {"050", 2, 3}, {" ", 5, 1}, {"", 1, 1}};
    for (const auto &c : kCallers) {
        for (int i = 0; i < c.times; ++i)
            calls.push_back({"", nullptr, nullptr, c.duration, c.caller, "900"});
    }
    // Counts down from n12 to n01, so the expected ascending order can only come from sorting and
    // not from the order of arrival.
    for (int i = 12; i >= 1; --i) {
        char number[8];
        std::snprintf(number, sizeof number, "n%02d", i);
        keep.push_back(number);
    }
    for (const std::string &number : keep)
        calls.push_back({"", nullptr, nullptr, 0, number.c_str(), "901"});
    const Ccdr_stats stats = statsOf(calls);

    std::vector<std::string> callers;
    for (const Ccdr_number_stats &n : stats.topCallers)
        callers.push_back(n.number + "|" + std::to_string(n.counts.calls) + "|" + std::to_string(n.counts.answered) +
                          "|" + std::to_string(n.counts.talkSeconds));
    // Ten entries at most: the four repeated or answered callers leave room for n01 to n06, and
    // n07 to n12 drop out. Talk time is added per number, as 2 calls of 7 seconds give 14 for
    // "100".
    EXPECT_EQ(callers, (std::vector<std::string>{"050|2|2|6", "100|2|2|14", "200|2|0|0", "300|1|1|5", "n01|1|0|0",
                                                  "n02|1|0|0", "n03|1|0|0", "n04|1|0|0", "n05|1|0|0",
                                                  "n06|1|0|0"}));
    ASSERT_EQ(stats.topCalled.size(), 2u);
    EXPECT_EQ(stats.topCalled[0].number, "900");
    EXPECT_EQ(stats.topCalled[0].counts.calls, 13);
    EXPECT_EQ(stats.topCalled[1].number, "901");
    EXPECT_EQ(stats.topCalled[1].counts.calls, 12);
}

// Thousands of numbers, short ones and ones longer than a table entry
// holds, against counts kept in a map.
TEST(Stats, TopNumbersAmongManyAgreeWithAMap)
{
    // A fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937_64 rng(5);
    Ccdr_stats_builder builder;
    std::map<std::string, int64_t> calls;
    for (int i = 0; i < 20000; ++i) {
        const int n = static_cast<int>(rng() % 3000);
        // Lengths from 1 to 32; the number's own digits first, so that
        // numbers differ early or only in their last characters.
        std::string number = std::to_string(n);
        // Pads the digits with a letter and cuts the text to 1 + n % 32 characters; the next line
        // then puts the last digit of n at the end. For n = 1234 that is "1234", fourteen times
        // "m" and "4", 19 characters. Several n can give the same text, as 32 and 192 both give
        // "2"; the map is keyed by the text and merges them as the builder must.
        number = (number + std::string(32, static_cast<char>('a' + n % 26))).substr(0, 1 + n % 32);
        number.back() = static_cast<char>('0' + n % 10);
        Ccdr_record r;
        r.reset();
        ZubCopyStr(r.caller_number, number.c_str(), sizeof r.caller_number - 1);
        builder.add(r);
        ++calls[number];
    }
    // Counts are stored negated, so the plain ascending order of pairs puts the most calls first
    // and, among equal counts, the smaller number first. That is the order the builder promises.
    std::vector<std::pair<int64_t, std::string>> expected;
    for (const auto &entry : calls)
        expected.push_back({-entry.second, entry.first});
    std::sort(expected.begin(), expected.end());
    // Sorting everything before cutting matters: the numbers tied at the last place must be chosen
    // by their text, not by chance.
    expected.resize(kCdrStatsTopNumbers);

    std::vector<std::pair<int64_t, std::string>> top;
    for (const Ccdr_number_stats &n : builder.finish().topCallers)
        top.push_back({-n.counts.calls, n.number});
    EXPECT_EQ(top, expected);
}

// A bad time can make a call centuries long: the hours are then left out,
// after a bounded amount of work, and the other figures stay.
TEST(Stats, TooManyHoursLeaveTheHoursOutAndTheRestAlone)
{
    ScopedZone zone("Europe/Berlin");
    Ccdr_stats_builder builder;
    // An ordinary call on the same line; it lies inside the endless one added next, which is why
    // the line's peak is 2.
    Ccdr_record r = recordOf({"L", "2026-03-27 10:00:00", "2026-03-27 10:30:00", 1800, nullptr, nullptr});
    builder.add(r);
    // The widest span the fields can hold, 2^64 - 1 seconds. Its length does not fit int64_t, so a
    // signed subtraction of the two times would overflow.
    r.setup_time = std::numeric_limits<int64_t>::min();
    r.release_time = std::numeric_limits<int64_t>::max();
    builder.add(r);
    const Ccdr_stats stats = builder.finish();
    // hoursCut tells hours left out from hours that never were. The busy hour goes with them,
    // since it is an index into the list.
    EXPECT_TRUE(stats.hoursCut);
    EXPECT_TRUE(stats.hours.empty());
    EXPECT_EQ(stats.busyHour, -1);
    EXPECT_EQ(stats.total.calls, 2);
    // The long call still has an occupancy: its release follows its setup, however far apart they
    // are.
    EXPECT_EQ(stats.withoutOccupancy, 0);
    // Without hours the ends are those of the calls themselves. Rounding them out to full hours
    // would go past the range of int64_t.
    EXPECT_EQ(stats.periodStart, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(stats.periodEnd, std::numeric_limits<int64_t>::max());
    ASSERT_EQ(stats.lines.size(), 1u);
    EXPECT_EQ(stats.lines[0].peak, 2);
    EXPECT_DOUBLE_EQ(stats.lines[0].busySeconds, 1800.0 + 18446744073709551615.0);
}

// The figures of the records the table would show, read from the store one
// by one as the table reads them, added on this thread.
Ccdr_stats statsOfStoredRecords()
{
    // The plain reference for CdrStatsOfView: same rows, same builder, no second thread. The two
    // tests after the next one compare against it.
    Ccdr_stats_builder builder;
    Cdb_query q(cdr_db);
    EXPECT_EQ(q.prepare("select * from tbl_cdr"), ERR_OK);
    Ccdr_record r;
    while (q.step() == ERR_ROW) {
        CdrDbReadRow(&q, &r);
        // Rows without any number are not shown by the table and must not count here either.
        if (r.isValid())
            builder.add(r);
    }
    return builder.finish();
}

// The view's own query and parameters choose the records, as the table
// shows them; a query the store refuses is an error, not empty figures.
TEST(Stats, OfAViewOfTheStore)
{
    // Set before anything is stored or read, since the times are given as local texts and the
    // expected hour is local as well.
    ScopedZone zone("Europe/Berlin");
    CdrDbOpen();
    for (const Call &call : {Call{"L", "2026-03-27 10:00:00", "2026-03-27 10:10:00", 600, "0911", "1"},
                             Call{"L", "2026-03-27 10:05:00", "2026-03-27 10:20:00", 0, "0911", "2"},
                             Call{"M", "2026-03-27 12:00:00", "2026-03-27 12:30:00", 1800, "0912", "1"}}) {
        const Ccdr_record r = recordOf(call);
        ASSERT_EQ(CdrDbInsert(&r), 0);
    }
    {
        // Returned by the query but not shown: both numbers blank.
        Cdb_query q(cdr_db);
        // Inserted by SQL so that both numbers stay blank. If it were counted, the total over all
        // records below would be 4 instead of 3.
        ASSERT_EQ(q.query("insert into tbl_cdr(caller_number, setup_time) values('', '2026-03-27 10:00:00')"),
                  ERR_OK);
    }

    Ccdr_view view;
    view.sql = "select * from tbl_cdr where caller_number=:caller_number";
    // The name is bound with its colon, as it stands in the select.
    view.bindText(":caller_number", "0911");
    Ccdr_stats stats;
    std::string error;
    ASSERT_TRUE(CdrStatsOfView(CdrViewerStore(), view, stats, &error)) << error;
    // Only the two calls of 0911: 600 + 900 = 1500 seconds, or 0.42 Erlang. Both are in progress
    // from 10:05 to 10:10, and one has a duration.
    EXPECT_EQ(hourRows(stats), (std::vector<std::string>{"2026-03-27 10:00:00|2|1|1500|0.42|2"}));
    // Selects ending in a comment or a semicolon are the same view.
    for (const char *end : {" -- the caller", ";"}) {
        Ccdr_view other = view;
        other.sql += end;
        // Cleared for each ending, so that figures left from the run before cannot pass for this
        // one's.
        stats = Ccdr_stats();
        ASSERT_TRUE(CdrStatsOfView(CdrViewerStore(), other, stats, &error)) << error << " " << other.sql;
        EXPECT_EQ(hourRows(stats), (std::vector<std::string>{"2026-03-27 10:00:00|2|1|1500|0.42|2"})) << other.sql;
    }

    // stats still holds the two calls of the last view; a total of 3 shows that the figures are
    // replaced, not added to.
    ASSERT_TRUE(CdrStatsOfView(CdrViewerStore(), CdrAllRecordsView(), stats, &error)) << error;
    EXPECT_EQ(stats.total.calls, 3);
    EXPECT_EQ(stats.lines.size(), 2u);

    view.sql = "select * from no_such_table";
    // The new select has no parameter, so the old binding is dropped; the unknown table is then
    // the only reason left to fail.
    view.params.clear();
    stats = Ccdr_stats();
    // A marker that no query here could produce, to show below that a failed call does not touch
    // the caller's figures.
    stats.total.calls = 99;
    EXPECT_FALSE(CdrStatsOfView(CdrViewerStore(), view, stats, &error));
    EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
    EXPECT_EQ(stats.total.calls, 99) << "left alone";
}

// Read from the store, with reading and counting on two threads, the
// figures are those of the same records added one by one.
TEST(Stats, OfAViewAsOfItsRecords)
{
    ScopedZone zone("Europe/Berlin");
    CdrDbOpen();
    std::mt19937_64 rng(9);
    const char *const kLines[] = {"", "SIP-Trunk-1", "Carrier-Backup-Route-Frankfurt-1"};
    {
        // Lives only for the block, so the bulk load has ended before either way of reading the
        // records starts.
        Ccdr_store::Bulk_load load(CdrViewerStore(), true);
        for (int i = 0; i < 5000; ++i) {
            Ccdr_record r;
            r.reset();
            std::snprintf(r.caller_number, sizeof r.caller_number, "%d", static_cast<int>(rng() % 400));
            std::snprintf(r.called_number, sizeof r.called_number, "0%d", static_cast<int>(rng() % 300));
            ZubCopyStr(r.external_line, kLines[rng() % 3], sizeof r.external_line - 1);
            r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME;
            // Setups fall within one day and calls last less than 15 minutes, some of them no time
            // at all. About half the calls keep a duration of 0 and count as unanswered.
            r.setup_time = 1774652400LL + static_cast<int64_t>(rng() % 86400);
            r.release_time = r.setup_time + static_cast<int64_t>(rng() % 900);
            r.duration = static_cast<uint32_t>(rng() % 2 ? r.release_time - r.setup_time : 0);
            ASSERT_EQ(CdrDbInsert(&r), 0);
        }
    }

    // Taken from the store and not from the records as generated, so both sides see what was
    // actually written.
    const Ccdr_stats expected = statsOfStoredRecords();
    Ccdr_stats stats;
    std::string error;
    ASSERT_TRUE(CdrStatsOfView(CdrViewerStore(), CdrAllRecordsView(), stats, &error)) << error;
    // A guard for the comparisons after it: two results that were both empty would agree as well.
    EXPECT_EQ(stats.total.calls, 5000);
    EXPECT_EQ(hourRows(stats), hourRows(expected));
    EXPECT_EQ(lineRows(stats), lineRows(expected));
    // Compared as the rows of the report's tables, which brings in the numbers together with their
    // figures and order.
    EXPECT_EQ(CdrStatsTables(stats)[CDR_STATS_TOP_CALLERS].rows, CdrStatsTables(expected)[CDR_STATS_TOP_CALLERS].rows);
    EXPECT_EQ(CdrStatsTables(stats)[CDR_STATS_TOP_CALLED].rows, CdrStatsTables(expected)[CDR_STATS_TOP_CALLED].rows);
}

// Whatever the SQL console left in the store, the figures read each row as
// the table does: times in either form, blanks, text that is no time, texts
// too long for a time, numbers and lines cut at their fields' length; and
// the same when the view's select cannot be nested and is run as it is.
TEST(Stats, OddStoredTextsReadAsTheTableReadsThem)
{
    ScopedZone zone("Europe/Berlin");
    CdrDbOpen();
    const std::string longNumber(40, '7');
    const std::string longLine = "Carrier-Backup-Route-Frankfurt-Main-West";
    const std::string paddedSeconds = "@" + std::string(30, '0') + "1774692000"; // 41 characters
    const std::string longJunk(50, 'x');
    // Each row carries one or two oddities and otherwise plain values. The last has no caller and
    // only blanks as called number, so it is the one row of nine that must not count.
    const struct {
        std::string caller, called, setup, release, line;
        int duration;
    } kRows[] = {
        {"100", "200", "2026-03-28 10:00:00", "2026-03-28 10:30:00", "L1", 1800},
        {"100", "200", "2026-03-28 10:00:00+0100", "2026-03-28 11:15:00+0100", "L1", 0},
        {"101", "", "@1774692000", "@1774695600", "", 60},
        {"", "201", paddedSeconds, "2026-03-28 12:00:00", longLine, 5},
        {longNumber, "202", "   ", "2026-03-28 12:00:00", "L2", 7},
        {"103", longNumber, "not a time", "2026-03-28 12:00:00", "L2", 0},
        {"104", "204", longJunk, longJunk, "  ", 9},
        {"105", "205", "2026-03-28 13:00:00", "", "L3", 3},
        {"", "  ", "2026-03-28 13:00:00", "2026-03-28 13:05:00", "L3", 300},
    };
    for (const auto &row : kRows) {
        Cdb_query q(cdr_db);
        // Bound as raw text, past CdrDbInsert, which takes a record with numeric times and so
        // could not store texts like "not a time". A new statement is prepared for each row.
        ASSERT_EQ(q.prepare("insert into tbl_cdr(direction, caller_number, called_number, setup_time, release_time, "
                            "external_line, duration) values(0, :a, :b, :s, :r, :l, :d)"),
                  ERR_OK);
        q.bindStr(":a", row.caller.c_str());
        q.bindStr(":b", row.called.c_str());
        q.bindStr(":s", row.setup.c_str());
        q.bindStr(":r", row.release.c_str());
        q.bindStr(":l", row.line.c_str());
        q.bindInt64(":d", row.duration);
        // An insert returns no row, so its single step ends with ERR_OK instead of ERR_ROW.
        ASSERT_EQ(q.step(), ERR_OK);
    }

    const std::vector<Ccdr_stats_table> expected = CdrStatsTables(statsOfStoredRecords());
    // Checks the reference itself before it is used: nine rows stored, eight counted.
    ASSERT_EQ(expected[CDR_STATS_TOTALS].rows.at(0).at(1).text, "8") << "one row has no number";

    for (const char *sql : {"select * from tbl_cdr", "select * from tbl_cdr;"}) {
        Ccdr_view view;
        view.sql = sql;
        Ccdr_stats stats;
        std::string error;
        ASSERT_TRUE(CdrStatsOfView(CdrViewerStore(), view, stats, &error)) << error;
        const std::vector<Ccdr_stats_table> tables = CdrStatsTables(stats);
        // Goes through every table of the report, so a text read differently shows up wherever it
        // has an effect, be it an hour, a line or a number.
        for (int t = 0; t < CDR_STATS_TABLES; ++t)
            EXPECT_EQ(tables[static_cast<size_t>(t)].rows, expected[static_cast<size_t>(t)].rows)
                << sql << ", table " << t;
    }
}

// ------------------------------------------------------- random records

struct Span {
    // The occupancy is half open: start belongs to it, end does not. A call that ends at the
    // second another starts is therefore never in progress together with it.
    int64_t start;
    int64_t end;
    // Index into kLines of checkRandomRecords, not a name.
    uint32_t line;
    char caller;
};

// Counts by trying every span, slow but plain enough to trust as a reference. A negative line
// means all lines; otherwise only the spans of that line count.
int64_t inProgressAt(const std::vector<Span> &spans, int64_t t, int64_t line = -1)
{
    int64_t n = 0;
    for (const Span &s : spans)
        n += s.start <= t && t < s.end && (line < 0 || s.line == line) ? 1 : 0;
    return n;
}

// Setup times within spread seconds of from; the records given to the
// builder as made or in the order of their setup times.
void checkRandomRecords(const char *tz, int64_t from, uint64_t seed, int64_t spread = 3 * 86400,
                        bool inSetupOrder = false)
{
    SCOPED_TRACE(tz);
    ScopedZone zone(tz);
    std::mt19937_64 rng(seed);
    const char *const kLines[] = {"", "A", "B", "C"};
    Ccdr_stats_builder builder;
    std::vector<Span> spans; // the calls' non-empty occupancies
    std::set<int64_t> expectedHours;
    uint64_t occupied = 0;
    std::vector<Ccdr_record> records;
    for (int i = 0; i < 1500; ++i) {
        Ccdr_record r;
        r.reset();
        r.caller_number[0] = static_cast<char>('a' + rng() % 26);
        const uint32_t line = static_cast<uint32_t>(rng() % 4);
        ZubCopyStr(r.external_line, kLines[line], sizeof r.external_line - 1);
        // Set in every record, also in those that will lack the flag. The builder must go by the
        // flags and not by whether the field holds a value.
        r.setup_time = from + static_cast<int64_t>(rng() % static_cast<uint64_t>(spread));
        // Mostly short calls, some over several hours, some a second long.
        const int64_t length = rng() % 10 == 0 ? static_cast<int64_t>(rng() % 20000) : static_cast<int64_t>(rng() % 600);
        // One in twenty is released 1 to 50 seconds before its setup, which must give no
        // occupancy.
        r.release_time = rng() % 20 == 0 ? r.setup_time - 1 - static_cast<int64_t>(rng() % 50) : r.setup_time + length;
        r.flags = (rng() % 30 ? CDRF_SETUP_TIME : 0u) | (rng() % 30 ? CDRF_RELEASE_TIME : 0u);
        r.duration = static_cast<uint32_t>(rng() % 3 ? length : 0);
        records.push_back(r);

        // The hour of the setup is listed even if the call has no occupancy, because the call is
        // counted there.
        if (r.flags & CDRF_SETUP_TIME) {
            ZubTimestamp start = 0, end = 0;
            ZubGetLocalHour(r.setup_time, start, end);
            expectedHours.insert(start);
        }
        // The rule for an occupancy, written out again independently of the builder: both times
        // present and the release later than the setup. Calls of no length are left out, as they
        // add neither traffic nor a peak.
        if ((r.flags & CDRF_SETUP_TIME) && (r.flags & CDRF_RELEASE_TIME) && r.release_time > r.setup_time) {
            spans.push_back({r.setup_time, r.release_time, line, r.caller_number[0]});
            occupied += static_cast<uint64_t>(r.release_time - r.setup_time);
            // Steps from hour to hour by each one's real end, so repeated, skipped and longer
            // hours come out right. A call released exactly at 11:00 does not reach the hour from
            // 11:00, since t < release_time fails there.
            for (int64_t t = r.setup_time; t < r.release_time;) {
                ZubTimestamp start = 0, end = 0;
                ZubGetLocalHour(t, start, end);
                expectedHours.insert(start);
                t = end;
            }
        }
    }
    if (inSetupOrder) {
        // Sorts records without the setup flag by their field as well. The spans keep their old
        // order, which makes no difference to counting them.
        std::stable_sort(records.begin(), records.end(), [](const Ccdr_record &a, const Ccdr_record &b) {
            return a.setup_time < b.setup_time;
        });
    }
    Ccdr_group_by byCaller;
    byCaller.kind = Ccdr_group_by::CALLER_PREFIX;
    // Callers are single letters, so one character of prefix gives each caller a group of its own.
    byCaller.digits = 1;
    Ccdr_stats_builder grouped(byCaller);
    for (const Ccdr_record &r : records) {
        builder.add(r);
        grouped.add(r);
    }
    const Ccdr_stats stats = builder.finish();

    // Each caller's group: the most of its own calls at one instant.
    const Ccdr_stats groupedStats = grouped.finish();
    ASSERT_FALSE(groupedStats.groups.empty());
    for (const Ccdr_group_stats &group : groupedStats.groups) {
        ASSERT_EQ(group.name.size(), 1u);
        int64_t peak = 0;
        // The number in progress rises only when a call starts, so the greatest value is found by
        // trying the starts alone. Each span counts itself; a group without spans keeps a peak of
        // 0.
        for (const Span &at : spans) {
            if (at.caller != group.name[0])
                continue;
            int64_t n = 0;
            for (const Span &other : spans)
                n += other.caller == at.caller && other.start <= at.start && at.start < other.end ? 1 : 0;
            peak = std::max(peak, n);
        }
        EXPECT_EQ(group.peak, peak) << group.name;
    }

    std::set<int64_t> hours;
    int64_t busy = 0;
    double erlangSeconds = 0;
    for (const Ccdr_hour_stats &h : stats.hours) {
        hours.insert(h.start);
        busy += h.busySeconds;
        // Erlang times the hour's real length must give back its busy seconds, also where a clock
        // change makes the hour longer or shorter than 3600 seconds.
        erlangSeconds += h.erlang() * static_cast<double>(h.end - h.start);
        // The brute-force peak: calls in progress at the hour's start and at
        // every occupancy's start inside the hour.
        int64_t peak = inProgressAt(spans, h.start);
        for (const Span &s : spans) {
            if (s.start >= h.start && s.start < h.end)
                peak = std::max(peak, inProgressAt(spans, s.start));
        }
        EXPECT_EQ(h.peak, peak) << labelOf(h.start);
    }
    // Equality both ways: no hour with calls is missing and no empty one is listed.
    EXPECT_EQ(hours, expectedHours);
    // Splitting calls at the hours must neither lose nor double a second, so this sum is exact.
    // The one below went through division and multiplication and gets a tolerance of a millionth.
    EXPECT_EQ(static_cast<uint64_t>(busy), occupied);
    EXPECT_NEAR(erlangSeconds, static_cast<double>(occupied), 1e-6 * static_cast<double>(occupied));

    for (size_t i = 0; i < stats.lines.size(); ++i) {
        // A line name that is not in kLines gives the index past the end, which matches no span;
        // any peak reported for it would then fail.
        const uint32_t line = static_cast<uint32_t>(
            std::find(std::begin(kLines), std::end(kLines), stats.lines[i].line) - std::begin(kLines));
        int64_t peak = 0;
        // As for the groups, only starts are tried, here those of calls on the same line.
        for (const Span &s : spans) {
            if (s.line == line)
                peak = std::max(peak, inProgressAt(spans, s.start, line));
        }
        EXPECT_EQ(stats.lines[i].peak, peak) << stats.lines[i].line;
    }
}

// Each call has its own seed, so the sets of records differ. The spread defaults to three days,
// enough to have hours on both sides of a change.
TEST(Stats, RandomRecordsAgreeWithBruteForce)
{
    // Days with a clock change, and a zone with odd quarter hours.
    checkRandomRecords("Europe/Berlin", 1792800000LL, 1);
    checkRandomRecords("Europe/Berlin", 1774656000LL, 2);
    checkRandomRecords("Asia/Kathmandu", 1774656000LL, 3);
    // Checked here because this part is run by a plain TEST: skipping it would give up the other
    // zones too.
    if (zoneInstalled("Australia/Lord_Howe"))
        checkRandomRecords("Australia/Lord_Howe", 1680300000LL, 4);
    // Calls packed into a few hours, as a busy day's are: more of them
    // than seconds they start and end in, many at one instant.
    checkRandomRecords("Europe/Berlin", 1774656000LL, 5, 2 * 3600);
    checkRandomRecords("UTC", 1774656000LL, 6, 40000);
    // In the order of their setup times, as a server gives them; some
    // calls last longer than hours.
    checkRandomRecords("Europe/Berlin", 1792800000LL, 7, 3 * 86400, true);
    checkRandomRecords("UTC", 1774656000LL, 8, 2 * 3600, true);
}

} // namespace
