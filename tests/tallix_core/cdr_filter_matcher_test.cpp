// Query / Filter's criteria tested record by record must select exactly
// the records the filter's view selects from a store holding them: a table
// of filters over a table of records, both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generated_records.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_filter_matcher.h"
#include "tallix/core/cdr_quick_filters.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

namespace {

// The spring change skips an hour that morning, so this is 13 hours 5 minutes after local
// midnight, not 14:05. The offsets the records add to or take from it count elapsed seconds.
const int64_t k0329_1405 = 1774785900; // 2026-03-29 14:05:00 in Europe/Berlin, the tests' zone

// One row of the hand-made table. The rows are filled by position, so the order of these fields is
// the order of the columns in edgeRecords.
struct Crecord_values {
    uint32_t direction;
    const char *caller;
    const char *dialed;
    const char *called;
    uint32_t duration;
    // Decides just the CDRF_SETUP_TIME flag; makeRecord copies the seconds in setup either way.
    bool hasSetup;
    int64_t setup;
    const char *line;
};

// Turns a table row into a record as the viewer holds it. The text fields get their flags even
// when the text is empty, so an empty caller or line here is a field that is present and empty.
Ccdr_record makeRecord(const Crecord_values &values)
{
    Ccdr_record r;
    r.reset();
    r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_DIALED_NUMBER | CDRF_EXTERNAL_LINE;
    r.direction = values.direction;
    CdrCopyField(r.caller_number, values.caller);
    CdrCopyField(r.dialed_number, values.dialed);
    CdrCopyField(r.called_number, values.called);
    r.duration = values.duration;
    r.setup_time = values.setup; // kept without its flag too: it must not count then
    if (values.hasSetup)
        r.flags |= CDRF_SETUP_TIME;
    CdrCopyField(r.external_line, values.line);
    return r;
}

// The hand-made records: the edges of every criterion.
std::vector<Ccdr_record> edgeRecords()
{
    // The setup times sit on both sides of the bounds in filters(): +3299 is 14:59:59, the last
    // second of "14:59", and +3300 is 15:00:00, just outside. The rows at -5 and 1 are the ends of
    // "@-5" to "@1"; the row with setup 0 lies between them but has no flag, so it must stay out.
    // Literals such as "\xFF\xFF" "1" are split because a hex escape would otherwise take in the
    // digits that follow.
    const Crecord_values rows[] = {
        {0, "0911", "0911", "5001", 30, true, k0329_1405, "T1"},
        {1, "09115", "", "5002", 0, true, k0329_1405 + 3299, "T2"},
        {0, "0912", "", "0911", 600, true, k0329_1405 + 3300, "T1"},
        {1, "09%1", "", "5003", 0, false, k0329_1405, ""},
        {2, "0_91", "", "5004", 5, true, 1792888200, "T2"},           // 2026-10-25 02:30:00+0200
        {0, "7'0911", "", "6000", 0, true, 1792888200 + 3600, "T1 "}, // ... +0100
        {3, "5000", "0911", "09", 3600, true, k0329_1405 - 14 * 3600 - 301, "T3"},
        {0, "0:", "", "x", 20, false, 0, "T1"},
        {0xFFFFFFFFu, "a\xC3\xA9" "b", "", "1", 1, true, -5, "Z\xC3\xBCrich"},  // direction -1 in the store
        {4, "\xA9\xA9", "", "2", 0x80000000u, true, 253402297199, "T1"},    // a duration negative in the store
        {5, "\xFF\xFF" "1", "", "3", 0xFFFFFFFFu, true, 1, ""},
        {6, "", "", "0911", 7 * 86400 + 1, true, k0329_1405 + 86400, "T2"}, // no caller
        {0, "09", "09", "09", 1, true, k0329_1405 - 1, "t1"},
    };
    std::vector<Ccdr_record> records;
    for (const Crecord_values &row : rows)
        records.push_back(makeRecord(row));
    return records;
}

// Generated records of a day, versions mixed.
std::vector<Ccdr_record> generatedRecords()
{
    // A fixed seed gives the same records on each run, so a mismatch reported by index can be
    // looked up again.
    Ccdr_gen_options options;
    options.seed = 7;
    options.count = 3000;
    options.versions = {0, 1, 2, 3, 4, 5};
    // 1774735200, which is 23:00:00 on 28 March: going back 14 hours 5 minutes from 14:05 crosses
    // the skipped hour and lands an hour before midnight.
    options.start = static_cast<uint32_t>(k0329_1405 - 14 * 3600 - 300);
    // Puts in records without numbers. The store refuses those, and the test asserts that some
    // were refused.
    options.blankEvery = 97;
    std::vector<Ccdr_record> records;
    for (uint32_t i = 0; i < options.count; ++i) {
        Ccdr_gen_record gen;
        cdrGenRecord(options, i, gen);
        records.push_back(viewerRecord(gen));
    }
    return records;
}

// Pairs each filter with a label that the test uses as its trace, so a failure names the filter.
// The generated records are passed in because some criteria are taken from them and so are sure to
// occur.
std::vector<std::pair<std::string, Ccdr_filter>> filters(const std::vector<Ccdr_record> &generated)
{
    using F = Ccdr_filter;
    std::vector<std::pair<std::string, F>> out;
    out.push_back({"nothing asked", F()});
    // Each text below is tried with all 15 pairings of where and how.
    const F::Where wheres[] = {F::CALLER, F::DIALED, F::CALLED, F::ANY_NUMBER, F::CALLER_OR_CALLED};
    const F::How hows[] = {F::EXACT, F::BEGINS_WITH, F::CONTAINS};
    // Texts of the edge records, and a generated caller with its parts.
    const std::string generatedCaller = generated[10].caller_number;
    // % and _ are wildcards in SQL's LIKE but must be plain characters here. \xA9 is the second
    // byte of \xC3\xA9, so finding it inside that character shows that bytes are compared. \xFF is
    // the highest byte, so a prefix made of it has no next prefix of the same length to end a
    // range at.
    const std::string texts[] = {"0911", "09", "0", "%", "_", "1", "\xA9", "\xC3\xA9", "\xFF", "\xFF\xFF",
                                 "'", generatedCaller, generatedCaller.substr(0, 3),
                                 generatedCaller.substr(generatedCaller.size() / 2)};
    for (const std::string &text : texts) {
        for (F::Where where : wheres) {
            for (F::How how : hows)
                out.push_back({"number " + text + " where " + std::to_string(where) + " how " + std::to_string(how),
                               CdrNumberFilter(text, where, how)});
        }
    }
    // The empty text asks for records with no external line, which is why anyLine has to be
    // cleared separately. "T1 " and "t1" must not be taken for "T1".
    for (const char *line : {"", "T1", "T1 ", "t1", "Z\xC3\xBCrich", generated[3].external_line}) {
        F f;
        f.anyLine = false;
        f.line = line;
        out.push_back({std::string("line '") + line + "'", f});
    }
    // A record with direction 0xFFFFFFFF is stored as -1. The matcher sees the unsigned field and
    // the view the stored number, yet both must give the same answer for -1 and for 4294967295.
    for (int64_t direction : {int64_t(0), int64_t(1), int64_t(3), int64_t(-1), int64_t(4294967295LL)}) {
        F f;
        f.anyDirection = false;
        f.direction = direction;
        out.push_back({"direction " + std::to_string(direction), f});
    }
    for (F::Answered answered : {F::ANSWERED, F::NOT_ANSWERED}) {
        F f;
        f.answered = answered;
        out.push_back({"answered " + std::to_string(answered), f});
    }
    // 604801 is seven days and one second, the exact duration of one edge record. 2147483647 is
    // the highest bound a filter accepts.
    const std::pair<const char *, const char *> durations[] = {{"0", ""}, {"1", ""}, {"", "0"}, {"20", "600"},
                                                              {"604801", ""}, {"", "2147483647"}, {"3600", "3600"}};
    for (const auto &d : durations) {
        F f;
        f.durationFrom = d.first;
        f.durationTo = d.second;
        out.push_back({std::string("duration ") + d.first + " to " + d.second, f});
    }
    const std::pair<const char *, const char *> times[] = {
        {"2026-03-29", "2026-03-29"},
        {"2026-03-29 14:05:00", ""},
        {"", "2026-03-29 14:04:59"},
        {"2026-03-29 14:05:00", "2026-03-29 14:59:59"},
        {"2026-10-25 02:30:00+0100", "2026-10-25"},
        {"@-5", "@1"},
        {"9999-12-31", ""},
        {"2026-03-30", ""},
    };
    for (const auto &t : times) {
        F f;
        f.setupFrom = t.first;
        f.setupTo = t.second;
        out.push_back({std::string("setup ") + t.first + " to " + t.second, f});
    }
    // Minutes, and times of day on the other bound's day or the first one.
    const std::pair<const char *, const char *> minutes[] = {
        {"2026-03-29 14:05", "14:59"}, {"", "2026-03-29 14:04"}, {"14:05", "15:00"},
        {"00:00", "00:59"},            {"14:06", ""},            {"2026-10-25 02:30", "03:00"},
    };
    for (const auto &t : minutes) {
        F f;
        f.setupFrom = t.first;
        f.setupTo = t.second;
        // Set for all of these, but it counts just where no bound brings a day: "14:05" to "15:00"
        // falls on it, while "14:59" takes the day of the bound before it.
        f.firstDay = "2026-03-29";
        out.push_back({std::string("setup ") + t.first + " to " + t.second + " on the first day", f});
    }
    // The order changes no record let through.
    for (F::Order order : {F::OLDEST_FIRST, F::LONGEST_FIRST, F::SHORTEST_FIRST, F::BY_CALLER, F::BY_CALLED}) {
        F f = CdrNumberFilter("09", F::CALLER_OR_CALLED, F::BEGINS_WITH);
        f.order = order;
        out.push_back({"order " + std::to_string(order), f});
        // The order with no criterion at all, so the sorted view has to give back all stored
        // records.
        F every;
        every.order = order;
        out.push_back({"every call, order " + std::to_string(order), every});
    }
    // Several at once.
    F all = CdrNumberFilter("09", F::ANY_NUMBER, F::BEGINS_WITH);
    // Criteria of different kinds in one filter must all hold for a record to be selected.
    all.setupFrom = "2026-03-29";
    all.answered = F::ANSWERED;
    all.durationTo = "3600";
    out.push_back({"number, day, answered, duration", all});
    F lineAndDirection;
    lineAndDirection.anyLine = false;
    lineAndDirection.line = "T1";
    lineAndDirection.anyDirection = false;
    lineAndDirection.direction = 0;
    lineAndDirection.answered = F::NOT_ANSWERED;
    out.push_back({"line, direction, not answered", lineAndDirection});
    return out;
}

TEST(CdrFilterMatcher, SelectsWhatTheViewSelects)
{
    std::vector<Ccdr_record> records = edgeRecords();
    const std::vector<Ccdr_record> generated = generatedRecords();
    // The edge records come first, so indexes 0 to 12 in a failure are rows of edgeRecords and
    // higher ones are generated.
    records.insert(records.end(), generated.begin(), generated.end());

    // Each record stored with its index in FCI, to know it again.
    Ccdr_store store;
    std::vector<size_t> stored;
    for (size_t i = 0; i < records.size(); ++i) {
        Ccdr_record record = records[i];
        // Written to a copy; the matcher later gets the untouched record. FCI is free for this
        // because no filter here asks about it.
        CdrCopyField(record.FCI, std::to_string(i).c_str());
        // Zero means a row was stored. Refused records are left out of the comparison, since the
        // view could never return them.
        if (store.insert(&record) == 0)
            stored.push_back(i);
    }
    ASSERT_GT(stored.size(), generated.size() / 2);
    ASSERT_LT(stored.size(), records.size()); // the blank ones give no row

    size_t selectedSomewhere = 0;
    for (const auto &named : filters(generated)) {
        SCOPED_TRACE(named.first);
        Ccdr_view view;
        ASSERT_TRUE(CdrFilterView(named.second, view));
        std::vector<size_t> byView;
        ASSERT_TRUE(store.forEachRecord(view, [&byView](const Ccdr_record &r) {
            byView.push_back(std::stoul(r.FCI));
            return true;
        }));
        // The same records; a sorted view gives them in its own order.
        if (named.second.order != Ccdr_filter::NEWEST_FIRST)
            std::sort(byView.begin(), byView.end());
        Ccdr_filter_matcher matcher;
        ASSERT_TRUE(matcher.compile(named.second));
        std::vector<size_t> byMatcher;
        // Walks the stored indexes in rising order, which makes byMatcher directly comparable with
        // byView.
        for (size_t i : stored) {
            if (matcher.matches(records[i]))
                byMatcher.push_back(i);
        }
        EXPECT_EQ(byMatcher, byView);
        // Adds one for a filter that picks some rows but not all. Without this count the test
        // would also pass if view and matcher both selected nothing, or everything, each time.
        selectedSomewhere += !byView.empty() && byView.size() < stored.size();
    }
    // Most filters pick some records and leave others.
    EXPECT_GT(selectedSomewhere, 60u);
}

// A failed compile must leave a matcher that refuses records, not one without criteria that
// accepts them. The record tried is a complete one that an empty filter would select.
TEST(CdrFilterMatcher, LetsNothingThroughWhenTheFilterDoesNotRead)
{
    Ccdr_filter filter;
    filter.setupFrom = "yesterday";
    Ccdr_filter_matcher matcher;
    EXPECT_FALSE(matcher.compile(filter));
    EXPECT_FALSE(matcher.matches(edgeRecords()[0]));
}

} // namespace
