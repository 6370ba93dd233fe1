// The statistics as texts: the figures' formats and rounding, the tables
// the window shows, their tab-separated form, the CSV's bare numbers, and
// saving.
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

// The UTF-8 bytes of an en dash, spelled out so that the expected text does not depend on the
// source file's encoding. The shown tables use it where a figure has no value; the CSV leaves that
// field empty.
const std::string kDash = "\xe2\x80\x93";

TEST(StatsText, FiguresRoundHalfUpAndShowADashForNothing)
{
    // The rows pin the rules at their edges. 6.25 must become 6.3 and 0.125 must become 0.13,
    // where rounding halves to even would give 6.2 and 0.12. 0 of 7 is a real 0.0%, but 0 of 0 has
    // no value. Averages keep counting minutes past an hour (7199 s is 119:59), while durations
    // carry into hours.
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

// One record is changed step by step and added three times, so whatever is not reassigned carries
// over from the call before. The expected figures in the tests below are worked out from these
// three calls; a change here has to be followed in all of them.
Ccdr_stats sample()
{
    // Two calls on line "L" from 10:00, one without a line.
    Ccdr_stats_builder builder;
    Ccdr_record r;
    r.reset();
    std::snprintf(r.caller_number, sizeof r.caller_number, "0911");
    // The comma and the quotes make the CSV quote this field and double its quotes, while the
    // tab-separated form leaves it as it is.
    std::snprintf(r.called_number, sizeof r.called_number, "a,\"b\"");
    std::snprintf(r.external_line, sizeof r.external_line, "L");
    r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME;
    r.setup_time = 1774602000; // 2026-03-27 10:00:00 in Berlin
    r.release_time = r.setup_time + 600;
    r.duration = 590;
    builder.add(r);
    // The second call runs from 10:05:00 to 10:07:05, inside the first one (10:00:00 to 10:10:00),
    // which gives the peak of 2. Together they occupy the line for 600 + 125 = 725 s, or 725 /
    // 3600 = 0.20 erlang in that hour.
    r.setup_time += 300;
    r.release_time = r.setup_time + 125;
    // No duration means not answered: the call still occupies the line and counts towards traffic,
    // but not towards ACD or talk time.
    r.duration = 0;
    builder.add(r);
    r.external_line[0] = '\0';
    // A tab inside a number would start a new column in the tab-separated form, so that form has
    // to replace it.
    std::snprintf(r.caller_number, sizeof r.caller_number, "09\t12");
    // The times of the second call are still in the record; with the flags cleared they must be
    // ignored, and the call is counted as one without setup time and without occupancy.
    r.flags = 0;
    r.duration = 61;
    builder.add(r);
    return builder.finish();
}

TEST(StatsText, TablesOfASmallSample)
{
    // Hours are shown in local time, so the zone has to be set before the tables are made; in UTC
    // the same call would be listed under 09:00.
    ScopedZone zone("Europe/Berlin");
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(sample());
    // Stops the test here if a table is missing, since the lines below index the vector without a
    // check.
    ASSERT_EQ(tables.size(), static_cast<size_t>(CDR_STATS_TABLES));

    const Ccdr_stats_table &totals = tables[CDR_STATS_TOTALS];
    EXPECT_EQ(CdrStatsTexts(totals.header), (std::vector<std::string>{"Figure", "Value"}));
    // ASR is 2 of 3 calls, and ACD divides by the 2 answered calls only. The period ends at
    // 11:00:00 although the last release is at 10:10:00: it covers whole hours.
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
    EXPECT_EQ(CdrStatsTexts(totals.rows), expectedTotals);

    const Ccdr_stats_table &hours = tables[CDR_STATS_HOURS];
    EXPECT_EQ(CdrStatsTexts(hours.header),
              (std::vector<std::string>{"Hour", "Calls", "Answered", "ASR", "ACD", "Traffic (E)", "Peak calls"}));
    // The hour's ACD is 590 s over its single answered call. The call without a setup time gets
    // its own row after the hours, with dashes for traffic and peak because it belongs to no hour.
    EXPECT_EQ(CdrStatsTexts(hours.rows), (std::vector<std::vector<std::string>>{
                              {"2026-03-27 10:00:00", "2", "1", "50.0%", "9:50", "0.20", "2"},
                              {"(no setup time)", "1", "1", "100.0%", "1:01", kDash, kDash}}));

    const Ccdr_stats_table &lines = tables[CDR_STATS_LINES];
    EXPECT_EQ(lines.header.front().text, "External line");
    // The same call has 0.00 and 0 here instead of dashes: a line that was never occupied has a
    // known traffic of nothing.
    EXPECT_EQ(CdrStatsTexts(lines.rows), (std::vector<std::vector<std::string>>{
                              {"L", "2", "1", "50.0%", "9:50", "0.20", "2"},
                              {"(none)", "1", "1", "100.0%", "1:01", "0.00", "0"}}));

    EXPECT_EQ(CdrStatsTexts(tables[CDR_STATS_TOP_CALLERS].header),
              (std::vector<std::string>{"Caller number", "Calls", "Answered", "Talk time"}));
    EXPECT_EQ(CdrStatsTexts(tables[CDR_STATS_TOP_CALLERS].rows),
              (std::vector<std::vector<std::string>>{{"0911", "2", "1", "0:09:50"}, {"09\t12", "1", "1", "0:01:01"}}));
    // All three calls share this called number, so its talk time is 590 + 0 + 61 = 651 s.
    EXPECT_EQ(CdrStatsTexts(tables[CDR_STATS_TOP_CALLED].rows),
              (std::vector<std::vector<std::string>>{{"a,\"b\"", "3", "2", "0:10:51"}}));
}

TEST(StatsText, NoRecordsShowDashesAndEmptyTables)
{
    // A default-constructed result stands for no records at all. Plain counts and the talk time
    // then read as zero, whereas ratios, averages and the busy hour have nothing to be taken from
    // and show a dash.
    const std::vector<Ccdr_stats_table> tables = CdrStatsTables(Ccdr_stats());
    const std::vector<std::vector<std::string>> expectedTotals = {
        {"Calls", "0"},      {"Answered", "0"},
        {"ASR", kDash},      {"ACD", kDash},
        {"Talk time", "0:00:00"}, {"Calls without occupancy", "0"},
        {"Calls without setup time", "0"}, {"Busy hour", kDash},
        {"Busy hour traffic (E)", kDash}, {"Busy hour peak calls", kDash},
        {"Period", kDash},
    };
    EXPECT_EQ(CdrStatsTexts(tables[CDR_STATS_TOTALS].rows), expectedTotals);
    // Starts after the totals, which keep their rows even without records; this relies on
    // CDR_STATS_TOTALS coming before CDR_STATS_HOURS.
    for (int t = CDR_STATS_HOURS; t < CDR_STATS_TABLES; ++t)
        EXPECT_TRUE(tables[static_cast<size_t>(t)].rows.empty()) << t;
}

TEST(StatsText, TabSeparatedAndCsvForms)
{
    Ccdr_stats_table table;
    table.title = "Top callers";
    table.header = {"Caller number", "Calls"};
    table.rows = {{"09\t12", "1"}, {"a,\"b\"", "2"}, {" x", "3"}};

    // This form has no title and no quoting, so the tab in the number turns into a space to keep
    // the columns aligned.
    EXPECT_EQ(CdrStatsTsv(table), "Caller number\tCalls\n09 12\t1\na,\"b\"\t2\n x\t3\n");

    Ccdr_stats_table other;
    other.title = "Totals";
    other.header = {"Figure", "Value"};
    other.rows = {{"Calls", "3"}};
    // Each table is its title, header and rows, ended by an empty line, all with CRLF. A comma, a
    // quote or a leading space gets a field quoted; a tab does not and is kept.
    EXPECT_EQ(CdrStatsCsv({other, table}), "Totals\r\nFigure,Value\r\nCalls,3\r\n\r\n"
                                           "Top callers\r\nCaller number,Calls\r\n09\t12,1\r\n"
                                           "\"a,\"\"b\"\"\",2\r\n\" x\",3\r\n\r\n");
}

TEST(StatsText, CsvHoldsBareNumbersAndKeepsTextsAsTexts)
{
    // A cell can carry two texts, the one shown and the bare one for the CSV, with a mark that it
    // is a number. A cell made from one text alone is a text: 0221 becomes the formula ="0221",
    // whose quotes are then doubled inside a quoted field. That applies only to a leading 0 or +
    // followed by nothing but digits, so 0221a and 0 221 stay plain.
    const struct {
        Ccdr_stats_cell cell;
        std::string tsv;
        std::string csv;
    } kCells[] = {
        {Ccdr_stats_cell("1 020 000", "1020000", true), "1 020 000", "1020000"},
        {Ccdr_stats_cell("7:51", "471", true), "7:51", "471"},
        {Ccdr_stats_cell("6 d 09:51:05", "553865", true), "6 d 09:51:05", "553865"},
        {Ccdr_stats_cell("66.7%", "66.7", true), "66.7%", "66.7"},
        {CdrStatsNoValueCell(), kDash, ""},
        // A figure is a number even with a leading 0.
        {Ccdr_stats_cell("0.20", "0.20", true), "0.20", "0.20"},
        {Ccdr_stats_cell("0", "0", true), "0", "0"},
        // Texts a spreadsheet would turn into other numbers: a formula
        // giving the text, quoted for its quotes.
        {Ccdr_stats_cell("0221"), "0221", "\"=\"\"0221\"\"\""},
        {Ccdr_stats_cell("022181554059"), "022181554059", "\"=\"\"022181554059\"\"\""},
        {Ccdr_stats_cell("00"), "00", "\"=\"\"00\"\"\""},
        {Ccdr_stats_cell("+49221"), "+49221", "\"=\"\"+49221\"\"\""},
        // Texts a spreadsheet keeps, or reads as the same number.
        {Ccdr_stats_cell("0"), "0", "0"},
        {Ccdr_stats_cell("4922"), "4922", "4922"},
        {Ccdr_stats_cell("+"), "+", "+"},
        {Ccdr_stats_cell(""), "", ""},
        {Ccdr_stats_cell("0221a"), "0221a", "0221a"},
        {Ccdr_stats_cell("0 221"), "0 221", "0 221"},
        {Ccdr_stats_cell("(none)"), "(none)", "(none)"},
        {Ccdr_stats_cell("2026-03-27 10:00:00"), "2026-03-27 10:00:00", "2026-03-27 10:00:00"},
    };
    for (const auto &c : kCells) {
        SCOPED_TRACE(c.tsv);
        Ccdr_stats_table table;
        table.title = "T";
        table.header = {"H"};
        table.rows = {{c.cell}};
        EXPECT_EQ(CdrStatsTsv(table), "H\n" + c.tsv + "\n");
        EXPECT_EQ(CdrStatsCsv({table}), "T\r\nH\r\n" + c.csv + "\r\n\r\n");
    }

    // Names of figures in per cent or seconds carry their unit in the CSV.
    Ccdr_stats_table table;
    table.title = "Per hour";
    // Header cells have two forms as well: the tab-separated text says ASR, the CSV says ASR (%),
    // because its values have lost their per cent sign.
    table.header = {"Hour", CdrStatsInPerCent("ASR"), CdrStatsInSeconds("ACD")};
    EXPECT_EQ(CdrStatsTsv(table), "Hour\tASR\tACD\n");
    EXPECT_EQ(CdrStatsCsv({table}), "Per hour\r\nHour,ASR (%),ACD (s)\r\n\r\n");
}

TEST(StatsText, CsvOfASmallSample)
{
    ScopedZone zone("Europe/Berlin");
    // The figures of TablesOfASmallSample in seconds and per cent:
    // ACD 5:26 = 326 s, talk time 0:10:51 = 651 s, 9:50 = 590 s, 1:01 = 61 s;
    // no call has an alert or a connect time, so no delay has a value.
    const std::string expected =
        "Totals\r\nFigure,Value\r\n"
        "Calls,3\r\nAnswered,2\r\nASR (%),66.7\r\nACD (s),326\r\nTalk time (s),651\r\n"
        "Calls without occupancy,1\r\nCalls without setup time,1\r\n"
        "Busy hour,2026-03-27 10:00:00\r\nBusy hour traffic (E),0.20\r\nBusy hour peak calls,2\r\n"
        "Period,2026-03-27 10:00:00 to 2026-03-27 11:00:00\r\n\r\n"
        "Per hour\r\nHour,Calls,Answered,ASR (%),ACD (s),Traffic (E),Peak calls\r\n"
        "2026-03-27 10:00:00,2,1,50.0,590,0.20,2\r\n"
        "(no setup time),1,1,100.0,61,,\r\n\r\n"
        "Per external line\r\nExternal line,Calls,Answered,ASR (%),ACD (s),Traffic (E),Peak calls\r\n"
        "L,2,1,50.0,590,0.20,2\r\n"
        "(none),1,1,100.0,61,0.00,0\r\n\r\n"
        "Top callers\r\nCaller number,Calls,Answered,Talk time (s)\r\n"
        "\"=\"\"0911\"\"\",2,1,590\r\n"
        "09\t12,1,1,61\r\n\r\n"
        "Top called numbers\r\nCalled number,Calls,Answered,Talk time (s)\r\n"
        "\"a,\"\"b\"\"\",3,2,651\r\n\r\n"
        "Call set-up\r\nFigure,Value\r\n"
        "Calls with a post-dial delay,0\r\n"
        "Post-dial delay mean (s),\r\nPost-dial delay median (s),\r\nPost-dial delay 95th percentile (s),\r\n"
        "Calls with an answer delay,0\r\n"
        "Answer delay mean (s),\r\nAnswer delay median (s),\r\nAnswer delay 95th percentile (s),\r\n"
        "Never alerted,3\r\n\"Alerted, not answered\",0\r\n\r\n"
        "Groups\r\nGroup,Calls,Answered,ASR (%),ACD (s),Talk time (s),Traffic (E),Peak calls,"
        "Post-dial delay mean (s),Post-dial delay median (s),Post-dial delay 95th percentile (s),"
        "Answer delay mean (s),Answer delay median (s),Answer delay 95th percentile (s),"
        "Never alerted,\"Alerted, not answered\"\r\n\r\n"
        "Compared\r\n\r\n\r\n";
    // Compares the whole file, so the order of the tables counts too. The last one, Compared, has
    // neither header cells nor rows and still yields its title, an empty header line and the
    // closing empty line.
    EXPECT_EQ(CdrStatsCsv(CdrStatsTables(sample())), expected);
}

std::string readAll(const std::string &path)
{
    // Binary mode keeps the CRLF line ends from being translated on platforms that do so. A file
    // that cannot be opened reads as an empty string.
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
        // The inner block closes the stream, so the old content is on disk and the file is no
        // longer held open when the save replaces it.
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
    // The complete listing is compared, so a temporary file left by either the successful or the
    // failed save would show up.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"stats.csv"}) << "nothing left beside it";
}

} // namespace
