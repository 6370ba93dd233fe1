// The statistics window's words for the records it counted.
#include <gtest/gtest.h>

#include <string>

#include "scoped_zone.h"
#include "tallix/core/stats_summary.h"

namespace {

// 09:00 UTC, as Berlin is still an hour ahead: summer time starts there on 2026-03-29, so even the
// 24-hour case ends at the same clock time a day later.
const int64_t k10 = 1774602000; // 2026-03-27 10:00:00 in Berlin

// Fills in only the totals and the period. The hours are default entries, since the cases differ
// in their number and not in what they hold.
Ccdr_stats stats(int64_t calls, size_t hours, bool cut = false)
{
    Ccdr_stats s;
    s.total.calls = calls;
    s.hours.resize(hours);
    // With no hours the period keeps what Ccdr_stats starts with.
    if (hours > 0) {
        s.periodStart = k10;
        // The end is the moment after the last hour: 1 hour from 10:00:00 gives 11:00:00, not
        // 10:59:59.
        s.periodEnd = k10 + static_cast<int64_t>(hours) * 3600;
    }
    s.hoursCut = cut;
    return s;
}

TEST(StatsSummary, SaysWhatWasCounted)
{
    struct Case {
        Ccdr_stats stats;
        std::string text;
    };
    const Case cases[] = {
        {stats(0, 0), "There are no records in view (all records): there is nothing to count."},
        {stats(1, 1),
         "1 call in view (all records); 1 hour of the local clock, from 2026-03-27 10:00:00 to 2026-03-27 "
         "11:00:00."},
        {stats(2000, 24),
         "2 000 calls in view (all records); 24 hours of the local clock, from 2026-03-27 10:00:00 to 2026-03-28 "
         "10:00:00."},
        {stats(12, 0), "12 calls in view (all records); none of them has a setup time."},
        {stats(5, 0, true),
         "5 calls in view (all records); none of them has a setup time. The records span more than 100000 hours: "
         "no hour is listed."},
    };
    // The expected texts are Berlin clock times; without this they would depend on the machine's
    // zone. The cases above hold only epoch seconds, so they can be built before it.
    ScopedZone zone("Europe/Berlin");
    for (const Case &c : cases)
        EXPECT_EQ(CdrStatsSummaryText(c.stats, "all records"), c.text);
}

TEST(StatsSummary, TheViewInWords)
{
    Ccdr_view described;
    described.sql = "select * from tbl_cdr where duration > 0";
    described.description = "in talk stage";
    // No description is set here, so the statement itself has to stand for the view.
    Ccdr_view query;
    query.sql = "select * from tbl_cdr where service = 2";
    EXPECT_EQ(CdrStatsViewText(described), "in talk stage");
    EXPECT_EQ(CdrStatsViewText(query), "select * from tbl_cdr where service = 2");
    EXPECT_EQ(CdrStatsViewText(CdrAllRecordsView()), "all records");
}

} // namespace
