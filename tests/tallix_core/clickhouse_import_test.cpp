// File / Open from server's loading against a real ClickHouse server
// (clickhouse_servers.h) that the core's shipper filled: the store holds
// what opening the files and filtering them gives, row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "clickhouse_servers.h" // tests/support
#include "generated_day.h"      // tests/support
#include "scratch_dir.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_filter_matcher.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_ship.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/clickhouse_http.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/clickhouse_import.h"
#include "tallix/core/clickhouse_records.h"

namespace {

// A record as the table's texts.
std::string rowText(const Ccdr_record &record)
{
    Ccdr_texts texts;
    texts.make(record);
    std::string row;
    // Each cell is followed by a bar, so an empty cell still takes its place and a text that
    // slipped into the next column shows as a difference.
    for (const char *cell : texts.cell)
        row += std::string(cell) + "|";
    return row;
}

// The store's rows in its own order.
std::vector<std::string> rowsOf(Ccdr_store &store)
{
    std::vector<std::string> rows;
    Ccdr_view oldest = CdrAllRecordsView();
    store.forEachRecord(oldest, [&rows](const Ccdr_record &record) {
        rows.push_back(rowText(record));
        return true;
    });
    return rows;
}

// Stops once it has been asked `times` times.
class Cstop_after : public Ccdr_import_progress {
public:
    // The count goes down before it is tested: with 2, the first reach() returns true (1 left) and
    // the second false (0 left), as do later ones.
    explicit Cstop_after(int times) : m_left(times) {}
    bool reach(int64_t, int64_t) override { return --m_left > 0; }

private:
    int m_left;
};

// One server, filled once, serves all tests of the suite. They only read from it, so their order
// does not matter; each test loads into a store or list of its own.
class ClickhouseImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both are made before the first early return, and start as null, so TearDownTestSuite can
        // delete them however far this got. An early return leaves s_shipped false.
        s_dir = new ScratchDir;
        s_server = new Cclickhouse_server;
        if (!s_server->start())
            return;
        s_files = {generateDay(s_dir->file("d1.cdr"), 6000, 51, 0, false, CDRGEN_PROFILE_BUSINESS).path,
                   generateDay(s_dir->file("d2.csv"), 3000, 52, 1, true, CDRGEN_PROFILE_BUSINESS).path};
        // Shipped by the core's own shipper, file by file.
        Ccdr_ship_settings settings;
        settings.database = "calls";
        // The shipper is given the client by reference, so this pointer is declared before it and
        // goes after it.
        const std::shared_ptr<Cclickhouse_client> shipping = client();
        Ccdr_shipper shipper(*shipping, settings, [](const std::string &) {});
        if (!shipper.prepare())
            return;
        for (const std::string &file : s_files) {
            int source = -1;
            CdrReadSources({Ccdr_import_source{file, file}}, [&](const Ccdr_record &record) {
                // The source is begun at the file's first record and its number kept for the rest,
                // so a file that gives no record begins none.
                if (source < 0)
                    source = shipper.beginSource(file);
                shipper.add(source, record);
            });
        }
        // The order matters: flush() runs first, and only if it succeeds is unsent() asked whether
        // anything was left behind.
        s_shipped = shipper.flush() && shipper.unsent() == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_dir;
    }
    // A fatal failure here keeps the test's body from running, so no test compares against a
    // missing or half-filled table.
    void SetUp() override { ASSERT_TRUE(s_shipped) << "the server did not start or shipping failed"; }

    // Reads the port from the running server, so it may only be called once SetUpTestSuite has
    // made s_server. The database is the one the shipper filled.
    static Cclickhouse_target target()
    {
        Cclickhouse_target t;
        t.host = "127.0.0.1";
        t.port = s_server->httpPort;
        t.database = "calls";
        return t;
    }
    static std::shared_ptr<Cclickhouse_client> client() { return ClickhouseHttpClient(target()); }
    // More clients of the server: the records come in pieces, the next
    // asked for while one is read.
    static Cclickhouse_connect connect()
    {
        // Captures nothing: each call makes a client from target() anew and hands it the caller's
        // abandon function.
        return [](std::function<bool()> abandon) { return ClickhouseHttpClient(target(), std::move(abandon)); };
    }

    // The files opened into a store of their own, and the rows of it the
    // filter lets through, in the store's order.
    static std::vector<std::string> filesThrough(const Ccdr_filter &filter)
    {
        // The expected side of the comparison: the same filter is applied here by the matcher,
        // record by record, without the server taking part.
        Ccdr_filter_matcher matcher;
        EXPECT_TRUE(matcher.compile(filter));
        std::vector<Ccdr_import_source> sources;
        for (const std::string &file : s_files)
            sources.push_back({file, file});
        std::vector<Ccdr_record> kept;
        // Records are kept in reading order, file after file, and never sorted. Comparing with
        // rowsOf() therefore checks the order of the loaded rows as well as their contents.
        CdrReadSources(sources, [&](const Ccdr_record &record) {
            if (matcher.matches(record))
                kept.push_back(record);
        });
        // As a store holding them gives them back.
        std::vector<std::string> rows;
        for (const Ccdr_record &record : kept)
            rows.push_back(rowText(CdrStoredRecord(record)));
        return rows;
    }

    static ScratchDir *s_dir;
    static Cclickhouse_server *s_server;
    static std::vector<std::string> s_files;
    static bool s_shipped;
};
ScratchDir *ClickhouseImport::s_dir = nullptr;
Cclickhouse_server *ClickhouseImport::s_server = nullptr;
std::vector<std::string> ClickhouseImport::s_files;
bool ClickhouseImport::s_shipped = false;

TEST_F(ClickhouseImport, LoadsWhatOpeningTheFilesAndFilteringThemShows)
{
    struct Ccase {
        const char *what;
        Ccdr_filter filter;
    };
    // Fields a case does not set keep the defaults of Ccdr_filter; the first case sets none and so
    // lets everything through.
    std::vector<Ccase> cases(5);
    cases[0].what = "all calls";
    cases[1].what = "one day's afternoon";
    cases[1].filter.setupFrom = "2026-03-30 12:00";
    cases[1].filter.setupTo = "2026-03-30 18:00";
    cases[2].what = "a time of day alone, on the first call's day";
    cases[2].filter.setupFrom = "22:00";
    cases[3].what = "answered calls of numbers beginning so";
    cases[3].filter.number = "49";
    cases[3].filter.where = Ccdr_filter::ANY_NUMBER;
    cases[3].filter.how = Ccdr_filter::BEGINS_WITH;
    cases[3].filter.answered = Ccdr_filter::ANSWERED;
    cases[4].what = "a line that is quoted";
    cases[4].filter.anyLine = false;
    // An apostrophe and a closing backslash both have a meaning inside an SQL string, so unless
    // they are escaped the query would break or ask for something else.
    cases[4].filter.line = "o'clock\\";

    // On one client, streamed; and in pieces of some 700 rows, each asked
    // for on a thread of its own.
    for (const bool inPieces : {false, true}) {
        for (Ccase &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inPieces ? ", in pieces" : ""));
            // A new store for each case and each way of loading, so its rows come from this one
            // import.
            Ccdr_store store;
            const std::string name = ClickhouseSourceName(target(), c.filter);
            const Ccdr_import_result result = CdrImportFiles(
                store,
                {ClickhouseImportSource(client(), inPieces ? connect() : nullptr, "calls", c.filter, name,
                                        inPieces ? 700 : 0)},
                true, nullptr);
            ASSERT_EQ(1u, result.files.size());
            EXPECT_EQ(Ccdr_file_outcome::READ, result.files[0].outcome.result) << result.files[0].why;
            EXPECT_EQ(name, result.files[0].outcome.name);
            EXPECT_FALSE(result.stopped);
            // For the time of day the files' first day is the matcher's too.
            Ccdr_filter files = c.filter;
            // The day goes into the copy only. The import above got c.filter without it and had to
            // find the first day itself; for "22:00" the matcher here starts at 22:00 on
            // 2026-03-29.
            if (CdrFilterNeedsFirstDay(files))
                files.firstDay = "2026-03-29";
            const std::vector<std::string> expected = filesThrough(files);
            EXPECT_EQ(static_cast<int64_t>(expected.size()), result.records);
            EXPECT_EQ(expected, rowsOf(store));
            // Two empty lists would agree and prove nothing, so the cases must give rows. The
            // quoted line is excepted: there it is enough that the query is accepted and both
            // sides agree.
            if (c.filter.anyLine) {
                EXPECT_FALSE(expected.empty());
            }
        }
    }
}

TEST_F(ClickhouseImport, AStopKeepsWhatWasReadAndAnAbsentServerIsNotOpened)
{
    Ccdr_store store;
    // The import may go on when first asked and is stopped when asked again, which leaves some of
    // the rows read but not all.
    Cstop_after stop(2);
    const Ccdr_import_result stopped = CdrImportFiles(
        store, {ClickhouseImportSource(client(), connect(), "calls", Ccdr_filter(), "server", 700)}, true, nullptr, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GT(stopped.records, 0);
    // The server's own count is the upper bound; the store must then hold just what the result
    // says was read, neither emptied nor filled further.
    EXPECT_LT(stopped.records, std::stoll(s_server->query("SELECT count() FROM calls.cdr")));
    EXPECT_EQ(store.count(), stopped.records);

    Cclickhouse_target nowhere = target();
    // A port that was free a moment ago has no server listening, so the connection fails.
    nowhere.port = freeLoopbackPort();
    const Ccdr_import_result absent = CdrImportFiles(
        store, {ClickhouseImportSource(ClickhouseHttpClient(nowhere), nullptr, "calls", Ccdr_filter(), "nowhere")}, true,
        nullptr);
    ASSERT_EQ(1u, absent.files.size());
    EXPECT_EQ(Ccdr_file_outcome::NOT_OPENED, absent.files[0].outcome.result);
    EXPECT_FALSE(absent.files[0].why.empty());
    EXPECT_NE(std::string::npos, absent.files[0].reportText().find("nowhere")) << absent.files[0].reportText();
    // Here the server answers but the database is not there, and the reason has to name the
    // missing table instead of a failed connection.
    const Ccdr_import_result noTable = CdrImportFiles(
        store, {ClickhouseImportSource(client(), nullptr, "elsewhere", Ccdr_filter(), "elsewhere")}, true, nullptr);
    EXPECT_NE(std::string::npos, noTable.files[0].why.find("has no table cdr")) << noTable.files[0].why;
}

TEST_F(ClickhouseImport, StatisticsInPiecesAreThoseOfTheFilesRecords)
{
    struct Ccase {
        Ccdr_group_by::Kind kind;
        int digits;
        Ccdr_filter::Answered answered;
    };
    const Ccase cases[] = {
        {Ccdr_group_by::NONE, 0, Ccdr_filter::EITHER},
        {Ccdr_group_by::HOUR, 0, Ccdr_filter::ANSWERED},
        {Ccdr_group_by::CALLED_PREFIX, 3, Ccdr_filter::EITHER},
        {Ccdr_group_by::LINE, 0, Ccdr_filter::NOT_ANSWERED},
    };
    // The records object refers to this client, so it has to live as long as the loop below uses
    // them.
    const std::shared_ptr<Cclickhouse_client> one = client();
    Cclickhouse_records records(*one, "calls", connect());
    records.setPieceRows(700);
    std::string error;
    // The table is located once, before any reading, and the same object then serves all four
    // cases.
    ASSERT_TRUE(records.locate(error)) << error;
    for (const Ccase &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.answered));
        Ccdr_group_by by;
        by.kind = c.kind;
        by.digits = c.digits;
        // One filter is used twice: compiled into the matcher for the files, and turned into an
        // SQL condition for the server.
        Ccdr_filter filter;
        filter.answered = c.answered;
        Ccdr_filter_matcher matcher;
        ASSERT_TRUE(matcher.compile(filter));
        Ccdr_stats_builder builder(by);
        std::vector<Ccdr_import_source> sources;
        for (const std::string &file : s_files)
            sources.push_back({file, file});
        CdrReadSources(sources, [&](const Ccdr_record &record) {
            if (matcher.matches(record))
                builder.add(record);
        });
        // Both sides are compared as CSV text, so a failure shows the differing figures.
        const std::string fromFiles = CdrStatsCsv(CdrStatsTables(builder.finish()));

        std::string condition;
        ASSERT_TRUE(ClickhouseFilterCondition(filter, condition, error)) << error;
        Ccdr_stats stats;
        // Starts as true so that the check below fails unless ClickhouseStats itself sets it to
        // false.
        bool stopped = true;
        ASSERT_TRUE(ClickhouseStats(records, condition, by, nullptr, stats, stopped, error)) << error;
        EXPECT_FALSE(stopped);
        // Keeps two empty statistics from passing as equal.
        EXPECT_FALSE(stats.topCalled.empty());
        EXPECT_EQ(fromFiles, CdrStatsCsv(CdrStatsTables(stats)));
    }
}

TEST_F(ClickhouseImport, NewestFirstInPiecesIsOldestFirstReversed)
{
    const std::shared_ptr<Cclickhouse_client> one = client();
    const auto readAll = [&](Cclickhouse_records::Order order, bool inPieces) {
        Cclickhouse_records records(*one, "calls", inPieces ? connect() : nullptr);
        // Without pieces the limit is 2^30 rows, far above what the table holds, so everything
        // comes in one.
        records.setPieceRows(inPieces ? 500 : 1u << 30);
        std::vector<std::string> rows;
        std::string error;
        bool stopped = false;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning the rows cannot do.
        EXPECT_TRUE(records.locate(error)) << error;
        // The condition "1" is true for every row, so nothing is filtered out.
        EXPECT_TRUE(records.read(
            "1", kClickhouseAllColumns, order,
            [&rows](const Ccdr_record &record) { rows.push_back(rowText(record)); },
            nullptr, stopped, error))
            << error;
        return rows;
    };
    std::vector<std::string> oldest = readAll(Cclickhouse_records::OLDEST_FIRST, false);
    // More than 8000 rows at 500 a piece need at least 17 pieces, so the joins between pieces are
    // well tried.
    ASSERT_GT(oldest.size(), 8000u);
    // The reversal must be exact: differing calls with the same setup time have to change places
    // too, also where a piece ends between them.
    std::reverse(oldest.begin(), oldest.end());
    EXPECT_EQ(oldest, readAll(Cclickhouse_records::NEWEST_FIRST, true));
}

} // namespace
