// The statistics as texts: the figures' formats and rounding, the tables
// the window shows, their tab-separated and CSV forms, and saving.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scoped_zone.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "test_support.h"

namespace {

// Checks the text side of the call statistics against results written out by hand. Single figures
// go straight to their formatting functions, while whole tables come from sample(), which feeds
// three records to a builder, finishes it and leaves the result to CdrStatsTables. The
// tab-separated and CSV forms are tried on small tables built in place, and saving is checked by
// reading the file back. Hours and their labels are local time, so a test that uses sample() sets
// the Berlin zone first and keeps it while the tables are made.
const std::string kDash = "\xe2\x80\x93";

TEST(StatsText, FiguresRoundHalfUpAndShowADashForNothing)
{
    // 6.25 and 0.125 are exact in binary and so are true ties: rounding to even would give 6.2 and
    // 0.12 where half up gives 6.3 and 0.13. An average has no hour part, so 7199 s stays 119:59,
    // while a duration has hours that run on past 99.
    const struct {
        std::string shown;
        std::string expected;
    } kRows[] = {
        {CdrStatsPercentText(1, 3), "33.3%"},
        {CdrStatsPercentText(2, 3), "66.7%"},
        {CdrStatsPercentText(1, 16), "6.3%"}, // 6.25
        {CdrStatsPercentText(5, 5), "100.0%"},
        {CdrStatsPercentText(0, 7), "0.0%"},
        {CdrStatsPercentText(0, 0), kDash},
        {CdrStatsAverageText(125, 1), "2:05"},
        {CdrStatsAverageText(3, 2), "0:02"}, // 1.5 s
        {CdrStatsAverageText(1, 3), "0:00"},
        {CdrStatsAverageText(7199, 1), "119:59"},
        {CdrStatsAverageText(0, 0), kDash},
        {CdrStatsDurationText(0), "0:00:00"},
        {CdrStatsDurationText(3725), "1:02:05"},
        {CdrStatsDurationText(360000), "100:00:00"},
        {CdrStatsErlangText(0), "0.00"},
        {CdrStatsErlangText(0.125), "0.13"},
        {CdrStatsErlangText(3900.0 / 3600), "1.08"},
        {CdrStatsErlangText(250), "250.00"},
    };
    for (const auto &row : kRows)
        EXPECT_EQ(row.shown, row.expected);
}

Ccdr_stats sample()
{
    // Two calls on line "L" from 10:00, one without a line.
    Ccdr_stats_builder builder;
    Ccdr_record r;
    r.reset();
    std::snprintf(r.caller_number, sizeof r.caller_number, "0911");
    std::snprintf(r.called_number, sizeof r.called_number, "a,\"b\"");
    std::snprintf(r.external_line, sizeof r.external_line, "L");
    r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME;
    r.setup_time = 1774602000; // 2026-03-27 10:00:00 in Berlin
    r.release_time = r.setup_time + 600;
    r.duration = 590;
    builder.add(r);
    // The record is reused, so its numbers and line stay. Setup moves before the release is
    // counted from it, which gives 10:05:00 to 10:07:05, inside the first call, and so a peak of
    // 2.
    r.setup_time += 300;
    r.release_time = r.setup_time + 125;
    // Without a duration the call is not answered, but its 125 s still occupy the line: 600 + 125
    // = 725 s of traffic, or 0.20 E over one hour.
    r.duration = 0;
    builder.add(r);
    r.external_line[0] = '\0';
    std::snprintf(r.caller_number, sizeof r.caller_number, "09\t12");
    // The old times stay in their fields; the cleared flags alone say that the record has none.
    r.flags = 0;
    r.duration = 61;
    builder.add(r);
    return builder.finish();
}

TEST(StatsText, TablesOfASmallSample)
{
    ScopedZone zone("Europe/Berlin");
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(sample());
    ASSERT_EQ(tables.size(), static_cast<size_t>(CDR_STATS_TABLES));

    const Ccdr_stats_table &totals = tables[CDR_STATS_TOTALS];
    EXPECT_EQ(totals.header, (std::vector<std::string>{"Figure", "Value"}));
    // Talk time is 590 + 0 + 61 = 651 s, and the ACD divides it by the two answered calls. The
    // period covers whole hours, so it ends at 11:00 although the last release is at 10:10.
    const std::vector<std::vector<std::string>> expectedTotals = {
        {"Calls", "3"},
        {"Answered", "2"},
        {"ASR", "66.7%"},
        {"ACD", "5:26"}, // (590 + 61) / 2 = 325.5 s
        {"Talk time", "0:10:51"},
        {"Calls without occupancy", "1"},
        {"Calls without setup time", "1"},
        {"Busy hour", "2026-03-27 10:00:00"},
        {"Busy hour traffic (E)", "0.20"}, // 725 s
        {"Busy hour peak calls", "2"},
        {"Period", "2026-03-27 10:00:00 to 2026-03-27 11:00:00"},
    };
    EXPECT_EQ(totals.rows, expectedTotals);

    const Ccdr_stats_table &hours = tables[CDR_STATS_HOURS];
    EXPECT_EQ(hours.header,
              (std::vector<std::string>{"Hour", "Calls", "Answered", "ASR", "ACD", "Traffic (E)", "Peak calls"}));
    // A call without setup time belongs to no hour, so its row has dashes for traffic and peak. In
    // the table of lines the same call gives 0.00 and 0, as a line that was never occupied.
    EXPECT_EQ(hours.rows, (std::vector<std::vector<std::string>>{
                              {"2026-03-27 10:00:00", "2", "1", "50.0%", "9:50", "0.20", "2"},
                              {"(no setup time)", "1", "1", "100.0%", "1:01", kDash, kDash}}));

    const Ccdr_stats_table &lines = tables[CDR_STATS_LINES];
    EXPECT_EQ(lines.header.front(), "External line");
    EXPECT_EQ(lines.rows, (std::vector<std::vector<std::string>>{
                              {"L", "2", "1", "50.0%", "9:50", "0.20", "2"},
                              {"(none)", "1", "1", "100.0%", "1:01", "0.00", "0"}}));

    EXPECT_EQ(tables[CDR_STATS_TOP_CALLERS].header,
              (std::vector<std::string>{"Caller number", "Calls", "Answered", "Talk time"}));
    EXPECT_EQ(tables[CDR_STATS_TOP_CALLERS].rows,
              (std::vector<std::vector<std::string>>{{"0911", "2", "1", "0:09:50"}, {"09\t12", "1", "1", "0:01:01"}}));
    EXPECT_EQ(tables[CDR_STATS_TOP_CALLED].rows,
              (std::vector<std::vector<std::string>>{{"a,\"b\"", "3", "2", "0:10:51"}}));
}

TEST(StatsText, NoRecordsShowDashesAndEmptyTables)
{
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(Ccdr_stats());
    const std::vector<std::vector<std::string>> expectedTotals = {
        {"Calls", "0"},      {"Answered", "0"},
        {"ASR", kDash},      {"ACD", kDash},
        {"Talk time", "0:00:00"}, {"Calls without occupancy", "0"},
        {"Calls without setup time", "0"}, {"Busy hour", kDash},
        {"Busy hour traffic (E)", kDash}, {"Busy hour peak calls", kDash},
        {"Period", kDash},
    };
    EXPECT_EQ(tables[CDR_STATS_TOTALS].rows, expectedTotals);
    // Relies on the totals coming before CDR_STATS_HOURS in the numbering, so that the loop meets
    // just the tables that can be empty.
    for (int t = CDR_STATS_HOURS; t < CDR_STATS_TABLES; ++t)
        EXPECT_TRUE(tables[static_cast<size_t>(t)].rows.empty()) << t;
}

TEST(StatsText, TabSeparatedAndCsvForms)
{
    Ccdr_stats_table table;
    table.title = "Top callers";
    table.header = {"Caller number", "Calls"};
    table.rows = {{"09\t12", "1"}, {"a,\"b\"", "2"}, {" x", "3"}};

    // A tab inside a cell would add a column, so it becomes a space; quotes and commas stay as
    // they are, and the title is not written.
    EXPECT_EQ(CdrStatsTsv(table), "Caller number\tCalls\n09 12\t1\na,\"b\"\t2\n x\t3\n");

    Ccdr_stats_table other;
    other.title = "Totals";
    other.header = {"Figure", "Value"};
    other.rows = {{"Calls", "3"}};
    // CSV keeps the tab but quotes cells with a comma, a quote or a leading space, doubling inner
    // quotes. A blank line closes each table.
    EXPECT_EQ(CdrStatsCsv({other, table}), "Totals\r\nFigure,Value\r\nCalls,3\r\n\r\n"
                                           "Top callers\r\nCaller number,Calls\r\n09\t12,1\r\n"
                                           "\"a,\"\"b\"\"\",2\r\n\" x\",3\r\n\r\n");
}

std::string readAll(const std::string &path)
{
    // Binary mode keeps the CRLF line ends, so the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StatsText, SaveWritesTheCsvOrLeavesTheOldFile)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path() + "/stats.csv";
    {
        // The block closes the stream, so the old text is on disk before the save replaces it.
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    ScopedZone zone("Europe/Berlin");
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(sample());
    std::string error;
    ASSERT_TRUE(CdrSaveStatsCsv(path.c_str(), tables, &error)) << error;
    EXPECT_EQ(readAll(path), CdrStatsCsv(tables));

    const std::string missing = dir.path() + "/no/such/dir/stats.csv";
    EXPECT_FALSE(CdrSaveStatsCsv(missing.c_str(), tables, &error));
    EXPECT_FALSE(error.empty());
    // One listing covers both saves: the good one left no second file, and the failed one made no
    // directories.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"stats.csv"}) << "nothing left beside it";
}

} // namespace
