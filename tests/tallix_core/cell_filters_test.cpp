// The cell menu's criteria: what each column's cell offers to filter on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix/core/cell_filters.h"

namespace {

// A row as the table shows it, by column.
std::vector<std::string> row(const std::string &setup = "2026-03-29 14:05:00")
{
    // Full width, with the columns not set below left empty. CdrCellFilters offers nothing for a
    // row of another width. The called number is empty and the dialed one short on purpose, for
    // the cases that depend on it.
    std::vector<std::string> cells(CDR_COLUMNS);
    cells[CDRC_DIRECTION] = "1";
    cells[CDRC_CALLER_NUMBER] = "0911234";
    cells[CDRC_DIALED_NUMBER] = "55";
    cells[CDRC_CALLED_NUMBER] = "";
    cells[CDRC_DURATION] = "61";
    cells[CDRC_SETUP_TIME] = setup;
    cells[CDRC_EXTERNAL_LINE] = "T2";
    cells[CDRC_SERVICE] = "0";
    return cells;
}

// A filter with what set gives it, the rest as Query / Filter leaves it.
template <typename Set>
Ccdr_filter with(Set set)
{
    // Starts from the default filter, so a case names only the criteria it expects and any extra
    // one set by the menu makes the comparison fail.
    Ccdr_filter filter;
    set(filter);
    return filter;
}

// The match is exact unless told otherwise; only the entries for the beginning of a number pass
// BEGINS_WITH.
Ccdr_filter number(const std::string &value, Ccdr_filter::Where where, Ccdr_filter::How how = Ccdr_filter::EXACT)
{
    return with([&](Ccdr_filter &f) { f.number = value, f.where = where, f.how = how; });
}

// The line alone is not enough: anyLine has to be switched off as well for the filter to equal the
// menu's.
Ccdr_filter line(const std::string &value)
{
    return with([&](Ccdr_filter &f) { f.anyLine = false, f.line = value; });
}

// 14:00 to 14:59 of the day: the hour of the row's setup time.
Ccdr_filter hour()
{
    // Fixed to the default row's setup time of 14:05. The end is given as a time without a date.
    return with([](Ccdr_filter &f) { f.setupFrom = "2026-03-29 14:00", f.setupTo = "14:59"; });
}

// Runs one cell per case and compares label, filter and group mark of every entry, in the order of
// the menu. For 0911234 the beginnings offered have 3, 4 and 6 digits; the two-digit 55 has none.
TEST(CellFilters, EachColumnOffersItsOwn)
{
    using F = Ccdr_filter;
    struct Case {
        const char *name;
        std::vector<std::string> row;
        EcdrColumn column;
        std::vector<Ccell_filter> entries;
    };
    // Starts a new group after other entries. Where it is the only entry, the cases write it again
    // with false, since there is nothing before it to be set apart from.
    const Ccell_filter inHour{"Calls set up in this hour", hour(), true};
    // Also covers cells that give little or nothing: an empty or unreadable setup time takes away
    // the hour entry, while CDR_COLUMNS is one past the last column and must yield an empty list.
    const Case cases[] = {
        {"a caller", row(), CDRC_CALLER_NUMBER,
         {{"Calls from this number", number("0911234", F::CALLER), false},
          {"Calls to this number", number("0911234", F::CALLED), false},
          {"Calls from or to this number", number("0911234", F::CALLER_OR_CALLED), false},
          {"Numbers beginning with 091", number("091", F::ANY_NUMBER, F::BEGINS_WITH), true},
          {"Numbers beginning with 0911", number("0911", F::ANY_NUMBER, F::BEGINS_WITH), false},
          {"Numbers beginning with 091123", number("091123", F::ANY_NUMBER, F::BEGINS_WITH), false},
          inHour}},
        // The number dialed was asked for by that name; too short to begin others.
        {"a short dialed number", row(), CDRC_DIALED_NUMBER,
         {{"Calls from this number", number("55", F::CALLER), false},
          {"Calls to this number", number("55", F::DIALED), false},
          {"Calls from or to this number", number("55", F::CALLER_OR_CALLED), false},
          inHour}},
        {"an empty called number", row(), CDRC_CALLED_NUMBER, {{inHour.label, hour(), false}}},
        {"a line", row(), CDRC_EXTERNAL_LINE, {{"Calls on this line", line("T2"), false}, inHour}},
        {"the setup time itself", row(), CDRC_SETUP_TIME, {{inHour.label, hour(), false}}},
        {"the duration", row(), CDRC_DURATION, {{inHour.label, hour(), false}}},
        {"no setup time", row(""), CDRC_DIRECTION, {}},
        {"a line without a setup time", row("soon"), CDRC_EXTERNAL_LINE, {{"Calls on this line", line("T2"), false}}},
        {"a row of the wrong width", std::vector<std::string>(3), CDRC_CALLER_NUMBER, {}},
        {"no column", row(), CDR_COLUMNS, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Ccell_filter> entries = CdrCellFilters(c.row, c.column);
        // Ends the test on a difference in number, as the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].label, c.entries[i].label);
            EXPECT_TRUE(entries[i].filter == c.entries[i].filter) << entries[i].label;
            EXPECT_EQ(entries[i].groupStart, c.entries[i].groupStart) << entries[i].label;
        }
    }
}

} // namespace
