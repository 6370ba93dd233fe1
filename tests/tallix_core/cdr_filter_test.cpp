// Query / Filter's criteria: reading the bounds, checking the input, and the
// records and words of the view they make, on a small store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_store.h"

namespace {

using Texts = std::vector<std::string>;

// Seconds of local times in Europe/Berlin (the tests' zone), worked out
// apart from the viewer's own time code.
const int64_t k0329 = 1774738800;       // 2026-03-29 00:00:00, a day of 23 hours
// 82800 seconds after k0329, which is 23 hours; adding 86400 to a midnight would miss the next one
// here.
const int64_t k0330 = 1774821600;       // 2026-03-30 00:00:00
// Midnight in summer time; the clock goes back from 03:00 to 02:00 later that night.
const int64_t k1025 = 1792879200;       // 2026-10-25 00:00:00, a day of 25 hours
// 90000 seconds after k1025, the 25 hours of that day.
const int64_t k1026 = 1792969200;       // 2026-10-26 00:00:00
const int64_t k0329_1405 = 1774785900;  // 2026-03-29 14:05:00
// 9000 seconds after midnight. Two hours in, the clock jumps from 02:00 to 03:00, so two and a
// half hours in it shows 03:30.
const int64_t kGap0230 = 1774747800;    // 2026-03-29 02:30:00, skipped: read as 03:30 summer time
// The first of two moments that show 02:30 on this day; the second, with offset +0100, comes 3600
// seconds later.
const int64_t k1025_0230s = 1792888200; // 2026-10-25 02:30:00+0200
// The last second that a year of four digits can express.
const int64_t kLast = 253402297199;     // 9999-12-31 23:59:59

// Reads each text twice with CdrReadTimeBound, once as the lower and once as the upper end of a
// range. The flag matters for texts that name a span: a lower bound becomes its first second, an
// upper bound its last.
TEST(CdrFilter, TimeBounds)
{
    struct Case {
        const char *text;
        bool reads;
        // The second expected for each use. They are equal when the text names a single second,
        // and are not compared when it does not read.
        int64_t first, last;
    };
    // A date as upper bound ends one second before the next local midnight, so 2026-03-29 ends at
    // k0330 - 1, just 82799 seconds after it began. Blanks around a text are ignored, but digits
    // may not be left out, as 2026-3-29 shows, nor may a day that does not exist be given, such as
    // 29 February 2026.
    const Case cases[] = {
        {"2026-03-29 14:05:00", true, k0329_1405, k0329_1405},
        {"  2026-03-29 14:05:00\t", true, k0329_1405, k0329_1405},
        {"2026-03-29", true, k0329, k0330 - 1},
        {"2026-10-25", true, k1025, k1026 - 1},
        {"2026-12-31", true, 1798671600, 1798758000 - 1}, // the next day is in the next year
        {"2026-02-28", true, 1772233200, 1772319600 - 1}, // ... in the next month
        {"9999-12-31", true, kLast - 86399, kLast},
        {"2026-03-29 02:30:00", true, kGap0230, kGap0230},
        {"2026-10-25 02:30:00+0200", true, k1025_0230s, k1025_0230s},
        {"2026-10-25 02:30:00+0100", true, k1025_0230s + 3600, k1025_0230s + 3600},
        {"@1774785900", true, k0329_1405, k0329_1405},
        {"@-5", true, -5, -5},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"2026-02-29", false, 0, 0},
        {"2026-3-29", false, 0, 0},
        {"2026-03-29T14:05:00", false, 0, 0},
        {"2026-03-29 14:05", true, k0329_1405, k0329_1405 + 59}, // the whole minute
        {"2026-03-29 24:00:00", false, 0, 0},
        {"29.03.2026", false, 0, 0},
        {"@", false, 0, 0},
        {"yesterday", false, 0, 0},
    };
    for (const Case &c : cases) {
        int64_t first = 0, last = 0;
        EXPECT_EQ(CdrReadTimeBound(c.text, false, first), c.reads) << c.text;
        EXPECT_EQ(CdrReadTimeBound(c.text, true, last), c.reads) << c.text;
        if (c.reads) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        }
    }
}

// CdrCheckFilter has to report all wrong fields at once, not stop at the first, so that a dialog
// can mark them together. CdrFilterView must refuse the same filters.
TEST(CdrFilter, CheckNamesEveryWrongField)
{
    using P = Ccdr_filter_problem;
    struct Case {
        const char *from, *to, *durationFrom, *durationTo;
        // Compared as a list, so the order counts too: setup from, setup to, duration from,
        // duration to.
        std::vector<P::Field> wrong;
    };
    // When two readable bounds are the wrong way round, the upper one is marked. "2026-03-29
    // 14:00:00" to "2026-03-29" is in order because the date reaches to the day's end, while
    // 2026-03-30 starts one second after 23:59:59 and is not. Durations are whole seconds from 0
    // to 2147483647; one more is refused, and blanks around the number are not.
    const std::vector<Case> cases = {
        {"", "", "", "", {}},
        {"2026-03-29", "2026-03-29", "0", "0", {}}, // one day, zero seconds: not empty ranges
        {"2026-03-29 14:00:00", "2026-03-29", "", "", {}},
        {"2026-03-30", "2026-03-29 23:59:59", "", "", {P::SETUP_TO}},
        {"2026-03-29 14:00:01", "2026-03-29 14:00:00", "", "", {P::SETUP_TO}},
        {"2026-13-01", "", "", "", {P::SETUP_FROM}},
        {"", "noon", "", "", {P::SETUP_TO}},
        {"x", "y", "-1", "1.5", {P::SETUP_FROM, P::SETUP_TO, P::DURATION_FROM, P::DURATION_TO}},
        {"", "", "-5", "", {P::DURATION_FROM}},
        {"", "", "", "2147483648", {P::DURATION_TO}},
        {"", "", " 2147483647 ", "", {}},
        {"", "", "60", "59", {P::DURATION_TO}},
    };
    for (const Case &c : cases) {
        Ccdr_filter filter;
        filter.setupFrom = c.from;
        filter.setupTo = c.to;
        filter.durationFrom = c.durationFrom;
        filter.durationTo = c.durationTo;
        std::vector<P::Field> wrong;
        for (const P &problem : CdrCheckFilter(filter)) {
            wrong.push_back(problem.field);
            EXPECT_FALSE(problem.message.empty());
        }
        EXPECT_EQ(wrong, c.wrong) << c.from << " | " << c.to << " | " << c.durationFrom << " | " << c.durationTo;

        Ccdr_view view;
        // A marker that shows whether a refused filter still wrote to the view. The caller's view
        // must stay as it was when CdrFilterView returns false.
        view.sql = "untouched";
        EXPECT_EQ(CdrFilterView(filter, view), c.wrong.empty());
        if (!c.wrong.empty()) {
            EXPECT_EQ(view.sql, "untouched");
        }
    }

    Ccdr_filter filter;
    // A time of day with neither another bound nor a first day to take its date from, so it cannot
    // be turned into seconds.
    filter.setupFrom = "14:05";
    const std::vector<P> problems = CdrCheckFilter(filter);
    ASSERT_EQ(problems.size(), 1u);
    // The message tells the forms that are accepted.
    for (const char *form : {"YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD", "@seconds"})
        EXPECT_NE(problems[0].message.find(form), std::string::npos) << form;
}

// Covers bounds without seconds and bounds without a day. The same table is checked against
// CdrCheckFilter for the fields marked and against CdrFilterBounds for the seconds, so the two
// cannot drift apart.
TEST(CdrFilter, MinutesAndTimesOfDay)
{
    using P = Ccdr_filter_problem;
    // 14:00:00 on 29 March, five minutes before 14:05.
    const int64_t k0329_1400 = k0329_1405 - 300;
    struct Case {
        // firstDay stands for the day of the earliest call, which the filter's user fills in; it
        // is a last resort after the other bound's day.
        const char *from, *to, *firstDay;
        // The seconds read, or the fields marked and whether they wait for
        // the first call's day.
        int64_t first, last;
        // Empty when the filter reads; then first and last are compared, and a 0 there belongs to
        // a bound that was not given.
        std::vector<P::Field> wrong;
        // Tells a time that merely lacks a day from one that is written wrongly: "14:00" with no
        // day waits for one, "24:00" is wrong whatever the day.
        bool wantsFirstDay;
    };
    // With "14:00" to "2026-03-30" the lower bound falls on 30 March, though firstDay names
    // October. "@1774785900" carries no written day, so "14:00" beside it needs firstDay. "14:06"
    // to "14:05" fails because 14:06:00 comes after 14:05:59, the end of the upper minute. A
    // firstDay that does not read, as in the last row, counts as none.
    const std::vector<Case> cases = {
        {"2026-03-29 14:05", "", "", k0329_1405, 0, {}, false},
        {"", "2026-03-29 14:05", "", 0, k0329_1405 + 59, {}, false},
        {" 2026-03-29 14:05 ", "2026-03-29 14:05", "", k0329_1405, k0329_1405 + 59, {}, false},
        {"2026-03-29 02:30", "2026-03-29 02:30", "", kGap0230, kGap0230 + 59, {}, false},
        // A time of day alone takes the other bound's day first.
        {"2026-03-29 14:00", "14:05", "2026-10-25", k0329_1400, k0329_1405 + 59, {}, false},
        {"14:00", "2026-03-30", "2026-10-25", k0330 + 14 * 3600, k0330 + 86400 - 1, {}, false},
        {"2026-03-29", "23:59", "", k0329, k0330 - 1, {}, false},
        {"00:00", "2026-10-25 02:30:00+0100", "", k1025, k1025_0230s + 3600, {}, false},
        // ... else the first call's.
        {"14:00", "14:05", "2026-03-29", k0329_1400, k0329_1405 + 59, {}, false},
        {"14:00", "", "2026-03-29", k0329_1400, 0, {}, false},
        {"", "14:05", "2026-03-29", 0, k0329_1405 + 59, {}, false},
        {"14:00", "@1774785900", "2026-03-29", k0329_1400, k0329_1405, {}, false},
        {"14:00", "", "", 0, 0, {P::SETUP_FROM}, true},
        {"@0", "14:05", "", 0, 0, {P::SETUP_TO}, true},
        {"14:06", "14:05", "2026-03-29", 0, 0, {P::SETUP_TO}, false},
        {"2026-03-29 14:06", "14:05", "", 0, 0, {P::SETUP_TO}, false},
        {"24:00", "", "2026-03-29", 0, 0, {P::SETUP_FROM}, false},
        {"", "14:60", "2026-03-29", 0, 0, {P::SETUP_TO}, false},
        {"4:05", "1405", "2026-03-29", 0, 0, {P::SETUP_FROM, P::SETUP_TO}, false},
        {"2026-03-29 14:5", "2026-03-29T14:05", "", 0, 0, {P::SETUP_FROM, P::SETUP_TO}, false},
        {"2026-02-30 14:05", "14:05:0", "2026-03-29", 0, 0, {P::SETUP_FROM, P::SETUP_TO}, false},
        {"14:05", "", "29.03.2026", 0, 0, {P::SETUP_FROM}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " | " + c.to + " | " + c.firstDay);
        Ccdr_filter filter;
        filter.setupFrom = c.from;
        filter.setupTo = c.to;
        filter.firstDay = c.firstDay;
        std::vector<P::Field> wrong;
        bool wantsFirstDay = false;
        for (const P &problem : CdrCheckFilter(filter)) {
            wrong.push_back(problem.field);
            // Gathered over all problems of the filter, since one waiting bound is enough.
            wantsFirstDay = wantsFirstDay || problem.wantsFirstDay;
            // Every message about a time names the forms, the new ones too.
            if (problem.message.find("Earlier") == std::string::npos) {
                // The words after HH:MM are part of the search: without them "YYYY-MM-DD HH:MM"
                // would already be found inside the form with seconds, and a message that left out
                // the minute form would pass.
                for (const char *form : {"YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM for", "HH:MM on", "@seconds"})
                    EXPECT_NE(problem.message.find(form), std::string::npos) << problem.message;
            }
        }
        EXPECT_EQ(wrong, c.wrong);
        EXPECT_EQ(wantsFirstDay, c.wantsFirstDay);
        Ccdr_filter_bounds bounds;
        // Must succeed exactly when the check found nothing. As an assertion it ends the test, so
        // bounds are not read after an unexpected result.
        ASSERT_EQ(CdrFilterBounds(filter, bounds), c.wrong.empty());
        if (c.wrong.empty()) {
            // A bound that was left empty has to be reported as absent, not as second 0, which is
            // a valid time.
            EXPECT_EQ(bounds.hasSetupFrom, *c.from != 0);
            EXPECT_EQ(bounds.hasSetupTo, *c.to != 0);
            if (bounds.hasSetupFrom) {
                EXPECT_EQ(bounds.setupFrom, c.first);
            }
            if (bounds.hasSetupTo) {
                EXPECT_EQ(bounds.setupTo, c.last);
            }
        }
    }
}

// Lets a caller find out whether the first call's day has to be looked up at all. The answer comes
// from the form of the bounds; firstDay is left empty throughout.
TEST(CdrFilter, NeedsTheFirstDayOnlyForATimeOfDayWithoutADay)
{
    struct Case {
        const char *from, *to;
        bool needs;
    };
    // "@5" does not help because it names no day, and two times of day cannot help each other.
    // "1400" is not a time of day, so no first day would make it readable and the answer is false.
    const Case cases[] = {
        {"14:00", "", true},          {"", " 14:00 ", true},          {"14:00", "@5", true},
        {"14:00", "15:00", true},     {"14:00", "2026-03-29", false}, {"2026-03-29 14:00:00", "15:00", false},
        {"2026-03-29 14:00", "", false}, {"", "", false},             {"1400", "", false},
    };
    for (const Case &c : cases) {
        Ccdr_filter filter;
        filter.setupFrom = c.from;
        filter.setupTo = c.to;
        EXPECT_EQ(CdrFilterNeedsFirstDay(filter), c.needs) << c.from << " | " << c.to;
    }
}

// Gives each test the viewer's own database with eight known calls, and a way to run a view on it
// and list the callers found. The order of the rows matters: it is the order of the store, and the
// last one counts as the newest.
class CdrFilterStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens the database behind cdr_db. The tests expect exactly the rows added below, and
        // some of them change the table, so it has to start out empty here each time.
        CdrDbOpen();
        ASSERT_NE(cdr_db, nullptr);
        // Stored as the SQL console could: times with an offset suffix and
        // in the seconds form, a duration missing.
        const char *const rows[] = {
            "(0, '0911', '0911', '5001', 30, '2026-03-29 14:05:00', 'T1')",
            "(1, '09115', '', '5002', 0, '2026-03-29 14:59:59', 'T2')",
            "(0, '0912', '', '0911', 600, '2026-03-29 15:00:00', 'T1')",
            "(1, '09%1', '', '5003', null, '2026-10-25 02:30:00+0200', '')",
            "(2, '0_91', '', '5004', 5, '2026-10-25 02:30:00+0100', 'T2')",
            "(0, '7''0911', '', '6000', 0, '@1774785900', 'T1')",
            "(3, '5000', '0911', '09', 3600, '2026-03-28 23:59:59', 'T3')",
            "(0, '0:', '', 'x', 20, '', 'T1')",
        };
        for (const char *row : rows) {
            Cdb_query q(cdr_db);
            // Written as SQL instead of through Ccdr_store, since these rows hold values such as a
            // null duration or a time in the seconds form. Each row brings its own brackets and
            // quotes.
            const std::string sql = "insert into tbl_cdr(direction, caller_number, dialed_number, called_number, "
                                    "duration, setup_time, external_line) values" + std::string(row);
            ASSERT_EQ(q.query(sql.c_str()), ERR_OK) << row;
        }
    }

    // The callers of the view's records in the order the view gives them.
    Texts callers(const Ccdr_view &view)
    {
        Texts out;
        Cdb_query q(cdr_db);
        // A failure is returned as a single text in place of the callers, so the comparison in the
        // test fails and shows the database's message.
        if (!CdrPrepareView(view, q)) {
            char error[Cdb_query::ERROR_INFO_SIZE];
            q.getErrorInfo(error);
            return {std::string("failed: ") + error};
        }
        // Columns count from 0, so 1 is the second column of the view, the caller. The loop ends
        // at anything but a row, an error included, which then shows up as a list that is too
        // short.
        while (q.step() == ERR_ROW)
            out.emplace_back(q.getRow(1));
        return out;
    }
};

// Fills the fields directly and leaves the rest at their defaults, so nothing but the number is
// asked for.
Ccdr_filter numberFilter(const char *number, Ccdr_filter::Where where, Ccdr_filter::How how)
{
    Ccdr_filter f;
    f.number = number;
    f.where = where;
    f.how = how;
    return f;
}

// Leaves firstDay empty; a test that uses a time of day alone must set it or give the other bound
// a day.
Ccdr_filter timeFilter(const char *from, const char *to)
{
    Ccdr_filter f;
    f.setupFrom = from;
    f.setupTo = to;
    return f;
}

// For each filter this checks three things on the view: the records it selects, the words that
// describe it, and that the values are kept out of the SQL text.
TEST_F(CdrFilterStore, RecordsAndWords)
{
    using F = Ccdr_filter;
    struct Case {
        const char *name;
        F filter;
        // In the order the rows were inserted, as no order is asked for.
        Texts callers;
        // The description a user reads. It repeats the bounds as typed, not as seconds, and is
        // empty when nothing is asked.
        std::string words;
    };
    // Numbers are compared as plain text: "09%" finds 09%1 but not 0911. The row 7'0911 has its
    // time in the seconds form and must still be found between 14:00 and 14:59:59. The row 0: has
    // no setup time, so no time range selects it, not even one with an open start such as "until
    // 2026-03-28". In the repeated hour 09%1 and 0_91 show the same wall time and are told apart
    // by offset.
    std::vector<Case> cases = {
        {"nothing asked", F(), {"0911", "09115", "0912", "09%1", "0_91", "7'0911", "5000", "0:"}, ""},
        {"caller is", numberFilter("0911", F::CALLER, F::EXACT), {"0911"}, "caller is 0911"},
        {"caller begins with", numberFilter("0911", F::CALLER, F::BEGINS_WITH), {"0911", "09115"},
         "caller begins with 0911"},
        {"begins with stops before the next text", numberFilter("09", F::CALLER, F::BEGINS_WITH),
         {"0911", "09115", "0912", "09%1"}, "caller begins with 09"},
        {"begins with one character", numberFilter("0", F::CALLER, F::BEGINS_WITH),
         {"0911", "09115", "0912", "09%1", "0_91", "0:"}, "caller begins with 0"},
        {"called is", numberFilter("0911", F::CALLED, F::EXACT), {"0912"}, "called number is 0911"},
        {"dialed is", numberFilter("0911", F::DIALED, F::EXACT), {"0911", "5000"}, "dialed number is 0911"},
        {"any number is", numberFilter("0911", F::ANY_NUMBER, F::EXACT), {"0911", "0912", "5000"},
         "any number is 0911"},
        {"any number begins with", numberFilter("09", F::ANY_NUMBER, F::BEGINS_WITH),
         {"0911", "09115", "0912", "09%1", "5000"}, "any number begins with 09"},
        {"any number contains", numberFilter("0911", F::ANY_NUMBER, F::CONTAINS),
         {"0911", "09115", "0912", "7'0911", "5000"}, "any number contains 0911"},
        {"percent is a character", numberFilter("9%", F::CALLER, F::CONTAINS), {"09%1"}, "caller contains 9%"},
        {"underscore is a character", numberFilter("_", F::ANY_NUMBER, F::CONTAINS), {"0_91"},
         "any number contains _"},
        {"percent in begins with", numberFilter("09%", F::CALLER, F::BEGINS_WITH), {"09%1"},
         "caller begins with 09%"},
        {"quote", numberFilter("7'0911", F::CALLER, F::EXACT), {"7'0911"}, "caller is 7'0911"},
        {"quote contained", numberFilter("'", F::ANY_NUMBER, F::CONTAINS), {"7'0911"}, "any number contains '"},
        {"no injection", numberFilter("0911' or '1'='1", F::CALLER, F::EXACT), {},
         "caller is 0911' or '1'='1"},
        {"one hour, a time in seconds form among them", timeFilter("2026-03-29 14:00:00", "2026-03-29 14:59:59"),
         {"0911", "09115", "7'0911"}, "set up from 2026-03-29 14:00:00 to 2026-03-29 14:59:59"},
        {"a date alone", timeFilter("2026-03-29", "2026-03-29"), {"0911", "09115", "0912", "7'0911"},
         "set up on 2026-03-29"},
        {"until a date's end", timeFilter("", "2026-03-28"), {"5000"}, "set up until 2026-03-28"},
        {"from a second on", timeFilter("2026-03-29 15:00:00", ""), {"0912", "09%1", "0_91"},
         "set up from 2026-03-29 15:00:00"},
        {"the repeated hour, first time", timeFilter("2026-10-25 02:00:00+0200", "2026-10-25 02:59:59+0200"),
         {"09%1"}, "set up from 2026-10-25 02:00:00+0200 to 2026-10-25 02:59:59+0200"},
        {"the repeated hour, second time", timeFilter("2026-10-25 02:00:00+0100", "2026-10-25 02:59:59+0100"),
         {"0_91"}, "set up from 2026-10-25 02:00:00+0100 to 2026-10-25 02:59:59+0100"},
        {"between the two", timeFilter("2026-10-25 02:45:00+0200", "2026-10-25 02:15:00+0100"), {},
         "set up from 2026-10-25 02:45:00+0200 to 2026-10-25 02:15:00+0100"},
        {"the day of 25 hours", timeFilter("2026-10-25", "2026-10-25"), {"09%1", "0_91"}, "set up on 2026-10-25"},
        {"bounds in seconds", timeFilter("@1774785900", "@1774785900"), {"0911", "7'0911"},
         "set up from @1774785900 to @1774785900"},
    };

    // This filter, like those after it, is changed and pushed again; push_back stores a copy, so
    // earlier cases keep their values.
    F line;
    line.anyLine = false;
    line.line = "T1";
    cases.push_back({"external line", line, {"0911", "0912", "7'0911", "0:"}, "external line T1"});
    // An empty line with anyLine false selects the calls that have no line and is described in its
    // own words.
    line.line = "";
    cases.push_back({"no external line", line, {"09%1"}, "no external line"});

    F direction;
    direction.anyDirection = false;
    direction.direction = 1;
    cases.push_back({"direction", direction, {"09115", "09%1"}, "direction 1"});

    F answered;
    answered.answered = F::ANSWERED;
    cases.push_back({"answered", answered, {"0911", "0912", "0_91", "5000", "0:"}, "answered"});
    // A missing duration counts as not answered, which is why 09%1 is here beside the calls of 0
    // seconds.
    answered.answered = F::NOT_ANSWERED;
    cases.push_back({"not answered, no duration included", answered, {"09115", "09%1", "7'0911"}, "not answered"});

    F duration;
    duration.durationFrom = "5";
    // The blank is accepted and does not reach the description. Both ends belong to the range:
    // 0_91 lasts 5 seconds and 0912 lasts 600.
    duration.durationTo = " 600";
    cases.push_back({"duration range", duration, {"0911", "0912", "0_91", "0:"}, "duration 5 to 600 s"});
    // Cleared so that the next case has a lower bound alone.
    duration.durationTo = "";
    duration.durationFrom = "600";
    cases.push_back({"duration from", duration, {"0912", "5000"}, "duration at least 600 s"});
    duration.durationFrom = "";
    // Selects the calls of 0 seconds but not 09%1: a missing duration is not answered, yet it lies
    // in no duration range.
    duration.durationTo = "0";
    cases.push_back({"duration to", duration, {"09115", "7'0911"}, "duration at most 0 s"});

    // The day leaves 0911, 09115, 0912 and 7'0911; the number leaves the first two; of these 0911
    // lasted 30 seconds, so 09115 remains. The words follow a fixed order, time first, whatever
    // order the fields were set in.
    F all = numberFilter("0911", F::CALLER, F::BEGINS_WITH);
    all.setupFrom = "2026-03-29";
    all.setupTo = "2026-03-29";
    all.answered = F::NOT_ANSWERED;
    cases.push_back({"all together", all, {"09115"}, "set up on 2026-03-29, caller begins with 0911, not answered"});

    for (const Case &c : cases) {
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(c.filter, view)) << c.name;
        EXPECT_EQ(callers(view), c.callers) << c.name << ": " << view.sql;
        EXPECT_EQ(view.description, c.words) << c.name;
        // Values go to the statement as parameters: its text holds no literal.
        EXPECT_EQ(view.sql.find('\''), std::string::npos) << c.name << ": " << view.sql;
    }
}

// Checks the orders as a user sees them, top row first. A view says through shownAsGiven whether
// its rows are already in that order or are the store's and have to be turned round.
TEST_F(CdrFilterStore, OrdersAreTheViewsRows)
{
    using F = Ccdr_filter;
    struct Case {
        F::Order order;
        F filter;
        Texts shown; // top first
        std::string words;
    };
    const F all;
    const F begins = numberFilter("09", F::CALLER, F::BEGINS_WITH);
    // Calls of equal duration stay newest first in both directions, so shortest first is not
    // simply longest first reversed: 7'0911 comes before 09115 in each. By called number, 5000
    // leads because it called 09, and 0: is last because it called x. With a criterion the same
    // order applies to what is left.
    const std::vector<Case> cases = {
        {F::NEWEST_FIRST, all, {"0:", "5000", "7'0911", "0_91", "09%1", "0912", "09115", "0911"}, ""},
        {F::OLDEST_FIRST, all, {"0911", "09115", "0912", "09%1", "0_91", "7'0911", "5000", "0:"}, "oldest first"},
        // Equal durations newest first; no duration is less than any.
        {F::LONGEST_FIRST, all, {"5000", "0912", "0911", "0:", "0_91", "7'0911", "09115", "09%1"}, "longest first"},
        {F::SHORTEST_FIRST, all, {"09%1", "7'0911", "09115", "0_91", "0:", "0911", "0912", "5000"},
         "shortest first"},
        // Bytes compared: % (25) before 1 (31) before : (3A) before _ (5F).
        {F::BY_CALLER, all, {"09%1", "0911", "09115", "0912", "0:", "0_91", "5000", "7'0911"}, "by caller"},
        {F::BY_CALLED, all, {"5000", "0912", "0911", "09115", "09%1", "0_91", "7'0911", "0:"}, "by called number"},
        {F::NEWEST_FIRST, begins, {"09%1", "0912", "09115", "0911"}, "caller begins with 09"},
        {F::OLDEST_FIRST, begins, {"0911", "09115", "0912", "09%1"}, "caller begins with 09, oldest first"},
        {F::LONGEST_FIRST, begins, {"0912", "0911", "09115", "09%1"}, "caller begins with 09, longest first"},
        {F::BY_CALLED, begins, {"0912", "0911", "09115", "09%1"}, "caller begins with 09, by called number"},
    };
    for (const Case &c : cases) {
        F filter = c.filter;
        filter.order = c.order;
        SCOPED_TRACE(c.words);
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(filter, view));
        // The store's order is shown with the last row on top.
        Texts shown = callers(view);
        // Newest first comes back oldest row first, so the list is reversed to compare it with
        // what is shown.
        if (!view.shownAsGiven)
            shown = Texts(shown.rbegin(), shown.rend());
        EXPECT_EQ(shown, c.shown) << view.sql;
        EXPECT_EQ(view.description, c.words);
        // Even oldest first counts as given, although it has the store's own order, because it is
        // shown from the top down.
        EXPECT_EQ(view.shownAsGiven, c.order != F::NEWEST_FIRST);
    }
    // Every call newest first is Query / All itself: no sort, no order by.
    Ccdr_view view;
    ASSERT_TRUE(CdrFilterView(F(), view));
    // The two views have to be equal as a whole, not just select the same rows.
    EXPECT_TRUE(view == CdrAllRecordsView());
    EXPECT_EQ(view.sql.find("order"), std::string::npos);
}

// Follows the first day from the store into a filter: CdrFirstSetupDay finds it, and a time of day
// without a date is then placed on it.
TEST_F(CdrFilterStore, FirstDayIsTheEarliestSetupTime)
{
    // By time, not by text: "@1774785900" sorts before "2026-..." as text.
    std::string day = "untouched";
    // The earliest call is the one from 5000, one second before midnight on 28 March. The row with
    // an empty setup time is passed over.
    ASSERT_TRUE(CdrFirstSetupDay(CdrViewerStore(), day));
    EXPECT_EQ(day, "2026-03-28");

    // A time of day alone then falls on it, and the words say so.
    Ccdr_filter filter = timeFilter("23:00", "");
    // Makes "23:00" mean 23:00 on 28 March. The call at 23:59:59 that night is in, and so are all
    // later ones; 0: stays out because it has no setup time.
    filter.firstDay = day;
    Ccdr_view view;
    ASSERT_TRUE(CdrFilterView(filter, view));
    EXPECT_EQ(callers(view), Texts({"0911", "09115", "0912", "09%1", "0_91", "7'0911", "5000"}));
    EXPECT_EQ(view.description, "set up on 2026-03-28 from 23:00");
    // Here the other bound supplies the day, so firstDay can stay empty. "14:59" reaches to
    // 14:59:59, which takes in 09115 and leaves out 0912 at 15:00:00.
    filter = timeFilter("2026-03-29 14:00", "14:59");
    ASSERT_TRUE(CdrFilterView(filter, view));
    EXPECT_EQ(callers(view), Texts({"0911", "09115", "7'0911"}));
    EXPECT_EQ(view.description, "set up from 2026-03-29 14:00 to 14:59");

    {
        Cdb_query q(cdr_db);
        // Leaves the store with calls but without a single setup time; then there is no first day
        // to give and the lookup must return false.
        ASSERT_EQ(q.query("update tbl_cdr set setup_time = ''"), ERR_OK);
    }
    EXPECT_FALSE(CdrFirstSetupDay(CdrViewerStore(), day));
}

// Guards speed, not results: an expression around the column in the view's SQL would still find
// the right calls but could make SQLite read the whole table.
TEST_F(CdrFilterStore, NumberSearchesOnCallerOrCalledUseTheirIndex)
{
    using F = Ccdr_filter;
    struct Case {
        F::Where where;
        F::How how;
        // Caller and called number each have an index of their own, and exact and begins-with
        // searches must both use it.
        const char *index;
    };
    const Case cases[] = {
        {F::CALLER, F::EXACT, "tbl_cdr_index_clr"},
        {F::CALLER, F::BEGINS_WITH, "tbl_cdr_index_clr"},
        {F::CALLED, F::EXACT, "tbl_cdr_index_cld"},
        {F::CALLED, F::BEGINS_WITH, "tbl_cdr_index_cld"},
    };
    for (const Case &c : cases) {
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(numberFilter("0911", c.where, c.how), view));
        // A copy keeps the parameters of the view, so CdrPrepareView can bind them to the explain
        // statement just as to the query itself.
        Ccdr_view plan = view;
        plan.sql = "explain query plan " + view.sql;
        Cdb_query q(cdr_db);
        ASSERT_TRUE(CdrPrepareView(plan, q));
        std::string steps;
        // The fourth column of SQLite's query plan holds the readable step. The wording matched
        // below is SQLite's own, so a different release of it may need other texts here.
        while (q.step() == ERR_ROW)
            steps += std::string(q.getRow(3)) + "\n";
        EXPECT_NE(steps.find(std::string("SEARCH tbl_cdr USING INDEX ") + c.index), std::string::npos) << steps;
        // A plan can use the index for one step and still read the table in full in another, so
        // the absence of a scan is checked separately.
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
    }
}

// CdrFilterChoices supplies what can be picked for line and direction, so it must list values that
// exist in the store, each one once.
TEST_F(CdrFilterStore, ChoicesAreTheLinesAndDirectionsStored)
{
    {
        // Neither a missing line nor a direction that is no number is a choice.
        Cdb_query q(cdr_db);
        ASSERT_EQ(q.query("insert into tbl_cdr(direction, caller_number, external_line) values('x', '1', null)"),
                  ERR_OK);
        // The line T1 is already stored and must not appear twice; the direction -7 is new and
        // shows that negative numbers are kept and sorted as numbers.
        ASSERT_EQ(q.query("insert into tbl_cdr(direction, caller_number, external_line) values(-7, '1', 'T1')"),
                  ERR_OK);
    }
    // Filled beforehand to show that the function replaces the contents of both lists and does not
    // add to them.
    std::vector<std::string> lines = {"old"};
    std::vector<int64_t> directions = {42};
    CdrFilterChoices(CdrViewerStore(), lines, directions);
    // The empty line is a choice because calls without a line are stored as an empty text; the
    // null one added above is not.
    EXPECT_EQ(lines, Texts({"", "T1", "T2", "T3"}));
    EXPECT_EQ(directions, std::vector<int64_t>({-7, 0, 1, 2, 3}));
}

// cdr_seconds is the SQL function that turns a stored time into seconds, available on the viewer's
// connection. What it cannot read has to become null, so that such a row fails any comparison with
// a bound.
TEST_F(CdrFilterStore, SecondsFunctionReadsTheViewersTimes)
{
    struct Case {
        const char *argument;
        const char *result;
    };
    // The arguments are pieces of SQL with their own quotes. 02:30:00+0100 gives 1792891800, 3600
    // seconds more than the same wall time at +0200.
    const Case cases[] = {
        {"'2026-03-29 14:05:00'", "1774785900"},
        {"'2026-10-25 02:30:00+0100'", "1792891800"},
        {"'@-12'", "-12"},
        {"'2026-03-29'", "null"}, // a date alone is the filter's, not a stored time
        {"''", "null"},
        {"'junk'", "null"},
        {"null", "null"},
    };
    for (const Case &c : cases) {
        Cdb_query q(cdr_db);
        // ifnull turns a null result into a text, so that all cases can be compared in the same
        // way.
        const std::string sql = std::string("select ifnull(cdr_seconds(") + c.argument + "), 'null')";
        ASSERT_EQ(q.prepare(sql.c_str()), ERR_OK) << sql;
        ASSERT_EQ(q.step(), ERR_ROW);
        EXPECT_STREQ(q.getRow(0), c.result) << c.argument;
    }
}

} // namespace
