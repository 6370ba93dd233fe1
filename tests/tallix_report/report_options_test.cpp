// The command line of tallix-report read into options, and the records
// given back last first in bounded memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "newest_first.h"
#include "report_options.h"

namespace {

using Args = std::vector<std::string>;

TEST(ReportOptions, CriteriaBecomeTheFilter)
{
    using F = Ccdr_filter;
    // o and message serve several parses in a row, so the later checks also show that a parse
    // clears what an earlier one left.
    Creport_options o;
    std::string message;
    // Values come both as the next argument and after "=". "--line=" gives an empty value, the
    // "-1" after --direction is a value and not an option, and after "--" the name "-b.csv" is a
    // file.
    ASSERT_TRUE(ReportParseOptions({"calls", "--from", "2026-03-29", "--to=2026-03-30 12:00:00", "--number", "0911",
                                    "--contains", "--line=", "--direction", "-1", "--not-answered", "--min-duration",
                                    "5", "--max-duration=90", "--tsv", "--oldest-first", "--tz", "UTC", "-o",
                                    "out.tsv", "a.cdr", "--", "-b.csv", "-"},
                                   o, message))
        << message;
    EXPECT_EQ(o.command, REPORT_CALLS);
    EXPECT_EQ(o.filter.setupFrom, "2026-03-29");
    EXPECT_EQ(o.filter.setupTo, "2026-03-30 12:00:00");
    EXPECT_EQ(o.filter.number, "0911");
    EXPECT_EQ(o.filter.where, F::ANY_NUMBER);
    EXPECT_EQ(o.filter.how, F::CONTAINS);
    // An empty line is a criterion of its own; anyLine tells it from no --line at all.
    EXPECT_FALSE(o.filter.anyLine);
    EXPECT_EQ(o.filter.line, "");
    EXPECT_FALSE(o.filter.anyDirection);
    EXPECT_EQ(o.filter.direction, -1);
    EXPECT_EQ(o.filter.answered, F::NOT_ANSWERED);
    // The durations stay in the filter as the text given, unlike the direction, which is a number.
    EXPECT_EQ(o.filter.durationFrom, "5");
    EXPECT_EQ(o.filter.durationTo, "90");
    EXPECT_EQ(o.format, REPORT_FORMAT_TSV);
    EXPECT_TRUE(o.oldestFirst);
    EXPECT_TRUE(o.hasZone);
    EXPECT_EQ(o.zone, "UTC");
    EXPECT_EQ(o.output, "out.tsv");
    EXPECT_EQ(o.files, (Args{"a.cdr", "-b.csv", "-"}));

    // Without criteria every record goes through; -o - is standard output.
    ASSERT_TRUE(ReportParseOptions({"stats", "--json", "-o", "-", "a.cdr"}, o, message)) << message;
    // The criteria of the parse before must be gone, or this one would still filter on 0911.
    EXPECT_EQ(o.filter, F());
    EXPECT_EQ(o.format, REPORT_FORMAT_JSON);
    EXPECT_EQ(o.output, "");

    ASSERT_TRUE(ReportParseOptions({"sql", "select 1", "a.cdr", "b.csv"}, o, message)) << message;
    EXPECT_EQ(o.statement, "select 1");
    EXPECT_EQ(o.files, (Args{"a.cdr", "b.csv"}));

    // A short option may have its value attached, and options may follow the files.
    ASSERT_TRUE(ReportParseOptions({"convert", "a.cdr", "-oall.csv"}, o, message)) << message;
    EXPECT_EQ(o.output, "all.csv");

    // --help wins over whatever else is wrong.
    ASSERT_TRUE(ReportParseOptions({"stats", "--from", "never", "--help"}, o, message)) << message;
    EXPECT_TRUE(o.help);
    // The command is still read, so that the help shown can be that of stats.
    EXPECT_EQ(o.command, REPORT_STATS);
}

TEST(ReportOptions, ShipTakesTheServerAndRefusesWhatCannotWork)
{
    Creport_options o;
    std::string message;
    // The address may name the user, but the password comes from a file: "ops:pw" in the address
    // is refused below.
    ASSERT_TRUE(ReportParseOptions({"ship", "--to", "http://ops@ch1:8123/tallix", "--cluster=pair", "--follow",
                                    "--password-file", "pw", "--retry-for", "30", "a.cdr", "b.csv"},
                                   o, message))
        << message;
    EXPECT_EQ(o.command, REPORT_SHIP);
    EXPECT_EQ(o.shipTo, "http://ops@ch1:8123/tallix");
    EXPECT_EQ(o.cluster, "pair");
    EXPECT_TRUE(o.follow);
    EXPECT_EQ(o.passwordFile, "pw");
    EXPECT_EQ(o.retryFor, 30);
    EXPECT_EQ(o.files, (Args{"a.cdr", "b.csv"}));

    // said is a part of the message, not the whole. The last two cases give ship's options to
    // other commands, which must refuse them rather than ignore them.
    const struct {
        Args args;
        const char *said;
    } refused[] = {
        {{"ship", "a.cdr"}, "ship needs --to"},
        {{"ship", "--to", "http://ops:pw@ch1:8123/tallix", "a.cdr"}, "shows in ps"},
        {{"ship", "--to", "http://ch1:8123", "a.cdr"}, "no database"},
        {{"ship", "--to", "http://ch1:8123/t", "--follow", "-"}, "not standard input"},
        {{"ship", "--to", "http://ch1:8123/t", "--retry-for", "soon", "a.cdr"}, "--retry-for"},
        {{"ship", "--to", "http://ch1:8123/t", "-o", "x", "a.cdr"}, "unknown option '-o' for ship"},
        {{"calls", "--cluster", "pair", "a.cdr"}, "unknown option '--cluster' for calls"},
        {{"stats", "--follow", "a.cdr"}, "unknown option '--follow' for stats"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.said);
        EXPECT_FALSE(ReportParseOptions(r.args, o, message));
        EXPECT_NE(message.find(r.said), std::string::npos) << message;
    }
}

TEST(ReportOptions, StatsAndCallsReadAServerInsteadOfFiles)
{
    Creport_options o;
    std::string message;
    ASSERT_TRUE(ReportParseOptions({"stats", "--server", "http://ops@ch1:8123/tallix", "--password-file", "pw",
                                    "--by", "called:4", "--from", "2026-03-01"},
                                   o, message))
        << message;
    EXPECT_EQ(o.server, "http://ops@ch1:8123/tallix");
    EXPECT_EQ(o.passwordFile, "pw");
    // With --server, stats needs no file; the server takes the files' place.
    EXPECT_TRUE(o.files.empty());
    EXPECT_EQ(o.filter.setupFrom, "2026-03-01");

    const struct {
        Args args;
        const char *said;
    } refused[] = {
        {{"stats", "--server", "http://ch1:8123/t", "a.cdr"}, "no file as well"},
        {{"calls", "--server", "http://ops:pw@ch1:8123/t"}, "--server:"},
        {{"calls", "--server", "ch1:8123/t"}, "--server:"},
        {{"stats", "--password-file", "pw", "a.cdr"}, "--password-file is for --server"},
        {{"convert", "--server", "http://ch1:8123/t", "-o", "x.csv"}, "unknown option '--server' for convert"},
        {{"ship", "--to", "http://ch1:8123/t", "--server", "http://ch1:8123/t", "a.cdr"},
         "unknown option '--server' for ship"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.said);
        EXPECT_FALSE(ReportParseOptions(r.args, o, message));
        EXPECT_NE(message.find(r.said), std::string::npos) << message;
    }
}

TEST(NewestFirst, GivesTheLastFirstAlsoFromRunsPutAside)
{
    // Of the 50 records, 1000 leaves room to spare, 7 gives seven full lots and one record over,
    // and 1 is the smallest limit tried.
    for (size_t inMemory : {size_t(1000), size_t(7), size_t(1)}) {
        SCOPED_TRACE(inMemory);
        Cnewest_first newest(inMemory);
        for (uint32_t i = 0; i < 50; ++i) {
            Ccdr_record record;
            record.reset();
            // The duration is the record's place in the order added, which the checks below read
            // back.
            record.duration = i;
            ASSERT_TRUE(newest.add(record));
        }
        std::vector<uint32_t> order;
        ASSERT_TRUE(newest.replay([&order](const Ccdr_record &record) {
            order.push_back(record.duration);
            // The record is put in order before the size is tested, so the 45th returns false and
            // ends the replay. replay() still returns true: a stop asked for is no failure.
            return order.size() < 45; // a stop is honoured
        }));
        // Were the stop ignored, 50 would be here. The first is 49 and the last, at index 44, is
        // 5.
        ASSERT_EQ(order.size(), 45u);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], 49 - i);
    }
}

} // namespace
