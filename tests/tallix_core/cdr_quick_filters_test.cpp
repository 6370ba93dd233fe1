// The filters made in one step, for the quick search and the cell menu:
// what they ask of Query / Filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/cdr_quick_filters.h"

namespace {

TEST(CdrQuickFilters, NumberPrefixes)
{
    struct Case {
        const char *number;
        std::vector<std::string> prefixes;
    };
    const Case cases[] = {
        {"0911234567", {"091", "0911", "091123"}},
        {"091123", {"091", "0911", "091123"}},
        {"09115", {"091", "0911"}},
        {"091", {"091"}},
        {"09", {}},
        {"", {}},
        // Characters, not bytes: no prefix ends inside one.
        {"\xC3\xBC" "12345", {"\xC3\xBC" "12", "\xC3\xBC" "123", "\xC3\xBC" "12345"}},
        {"+49 30", {"+49", "+49 ", "+49 30"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CdrNumberPrefixes(c.number), c.prefixes) << c.number;
}

TEST(CdrQuickFilters, QuickSearchIsAnyNumberContaining)
{
    const Ccdr_filter search = CdrQuickSearchFilter(" \t0911 ");
    Ccdr_filter expected;
    expected.number = "0911";
    expected.where = Ccdr_filter::ANY_NUMBER;
    expected.how = Ccdr_filter::CONTAINS;
    EXPECT_TRUE(search == expected);
    // Blanks alone ask for nothing: every call.
    Ccdr_view view;
    ASSERT_TRUE(CdrFilterView(CdrQuickSearchFilter("  "), view));
    EXPECT_TRUE(view == CdrAllRecordsView());
}

TEST(CdrQuickFilters, SetupHour)
{
    // Europe/Berlin, the tests' zone: on 2026-03-29 the clock goes from
    // 02:00 to 03:00, on 2026-10-25 from 03:00 back to 02:00.
    const int64_t k0329_1405 = 1774785900;
    struct Case {
        const char *setup;
        bool reads;
        const char *from, *to;
        int64_t first, last;
    };
    const Case cases[] = {
        {"2026-03-29 14:05:00", true, "2026-03-29 14:00", "14:59", k0329_1405 - 300, k0329_1405 + 3299},
        {"2026-03-29 14:00:00", true, "2026-03-29 14:00", "14:59", k0329_1405 - 300, k0329_1405 + 3299},
        {"@1774785900", true, "2026-03-29 14:00", "14:59", k0329_1405 - 300, k0329_1405 + 3299},
        {"2026-03-29 23:59:59", true, "2026-03-29 23:00", "23:59", k0329_1405 + 32100, k0329_1405 + 35699},
        // The hour before the gap ends where 03:00 begins.
        {"2026-03-29 01:30:00", true, "2026-03-29 01:00", "01:59", 1774742400, 1774745999},
        // The hour the clock repeats is two hours, said with their offsets.
        {"2026-10-25 02:30:00+0200", true, "2026-10-25 02:00:00+0200", "2026-10-25 02:59:59+0200", 1792886400,
         1792889999},
        {"2026-10-25 02:30:00+0100", true, "2026-10-25 02:00:00+0100", "2026-10-25 02:59:59+0100", 1792890000,
         1792893599},
        {"", false, "", "", 0, 0},
        {"2026-03-29", false, "", "", 0, 0},
        {"soon", false, "", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        Ccdr_filter filter;
        ASSERT_EQ(CdrSetupHourFilter(c.setup, filter), c.reads);
        if (!c.reads)
            continue;
        EXPECT_EQ(filter.setupFrom, c.from);
        EXPECT_EQ(filter.setupTo, c.to);
        Ccdr_filter_bounds bounds;
        ASSERT_TRUE(CdrFilterBounds(filter, bounds));
        EXPECT_EQ(bounds.setupFrom, c.first);
        EXPECT_EQ(bounds.setupTo, c.last);
        // Only the setup time is asked for.
        Ccdr_filter other = filter;
        other.setupFrom = other.setupTo = "";
        EXPECT_TRUE(other == Ccdr_filter());
    }
}

} // namespace
