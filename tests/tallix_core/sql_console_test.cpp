// The SQL console's work on a store without its window: what a statement
// changed, the result that can be saved again and when it no longer holds,
// the rows handed from the running thread to the showing one, and the
// status line.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/sql_console.h"
#include "tallix/core/sql_row_queue.h"

namespace {

class SqlConsole : public ::testing::Test {
protected:
    SqlConsole() : console(store)
    {
        EXPECT_TRUE(store.isOpen());
        run("create table t(x)");
        run("insert into t values (1), (2), (3)");
    }

    // The statement's row lines as the console shows them, in one text.
    Csql_run_outcome run(const char *statement, long long rowLimit = -1, const std::atomic<bool> *stop = nullptr)
    {
        Csql_shown_limits limits;
        limits.rows = rowLimit;
        shown.clear();
        columns.clear();
        return console.run(
            statement, limits, stop, [this](std::vector<std::string> &&names) { columns = names; },
            [this](Csql_shown_row &&row) { shown += row.line; });
    }

    Ccdr_store store;
    Csql_console console;
    std::string shown;
    std::vector<std::string> columns;
};

TEST_F(SqlConsole, TellsWhatEachStatementChanged)
{
    EXPECT_EQ(console.lastChanged(), 3);
    struct Case {
        const char *statement;
        long long changed;
    } const cases[] = {
        {"update t set x = x + 10 where x > 1", 2},
        {"select * from t", 0},
        {"delete from t", 3},
        {"insert into nowhere values (1)", 0},
    };
    for (const Case &c : cases) {
        run(c.statement);
        EXPECT_EQ(console.lastChanged(), c.changed) << c.statement;
    }
}

TEST_F(SqlConsole, NotesAWholeReadOnlyResultUntilTheStoreChanges)
{
    EXPECT_FALSE(console.hasResult()); // the insert gave no rows

    // Rows beyond those shown still count: the saved result is whole.
    const Csql_run_outcome outcome = run("select x, x * 2 as twice from t order by x", 1);
    EXPECT_EQ(outcome.end, SQL_RUN_DONE);
    EXPECT_EQ(shown, "1, 2\r\n");
    EXPECT_EQ(columns, (std::vector<std::string>{"x", "twice"}));
    ASSERT_TRUE(console.hasResult());
    EXPECT_TRUE(console.resultStillHolds());
    EXPECT_EQ(console.resultRows(), 3);

    // A statement that gives nothing and changes nothing keeps it.
    run("select x from t where x > 100");
    EXPECT_TRUE(console.resultStillHolds());

    ScratchDir dir;
    const std::string path = dir.file("result.csv");
    std::string reason;
    ASSERT_TRUE(console.saveResult(path.c_str(), nullptr, nullptr, reason)) << reason;
    EXPECT_EQ(readBytes(path), "x,twice\r\n1,2\r\n2,4\r\n3,6\r\n");

    // Changed behind the console's back: noted, but no longer the same.
    ASSERT_EQ(Cdb_query(store.database()).query("insert into t values (4)"), ERR_OK);
    EXPECT_TRUE(console.hasResult());
    EXPECT_FALSE(console.resultStillHolds());
    console.forgetResult();
    EXPECT_FALSE(console.hasResult());

    // A statement that may change the store forgets the result it may
    // have changed, even when it changes no row.
    run("select x from t");
    ASSERT_TRUE(console.resultStillHolds());
    run("update t set x = x where 0");
    EXPECT_FALSE(console.hasResult());
}

TEST_F(SqlConsole, NotesNoResultThatASecondRunMightNotGiveAgain)
{
    // Rows from a statement that changes the store.
    run("insert into t values (5) returning x");
    EXPECT_FALSE(console.hasResult());
    // A stopped one: only part of its rows.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(run("select x from t", -1, &stop).end, SQL_RUN_STOPPED);
    EXPECT_FALSE(console.hasResult());
    // One that failed after some rows (at x = 3 the sum is -2^63, which has
    // no absolute value): they are no result.
    run("select x from t");
    ASSERT_TRUE(console.hasResult());
    const Csql_run_outcome failed = run("select x, abs(x - 9223372036854775807 - 4) from t");
    EXPECT_EQ(failed.end, SQL_RUN_FAILED);
    EXPECT_EQ(failed.rows, 2);
    EXPECT_FALSE(console.hasResult());
}

TEST(SqlStatementStatus, SaysHowItEndedWhatItGaveAndChangedAndItsTime)
{
    struct Case {
        ESqlRunEnd end;
        long long rows, changed, nanoseconds;
        const char *text;
    } const cases[] = {
        {SQL_RUN_DONE, 0, 0, 4000000, "Done in 0.004 s; no row changed"},
        {SQL_RUN_DONE, 1, 0, 1234567890, "1 row in 1.235 s; no row changed"},
        {SQL_RUN_DONE, 12345, 1, 0, "12 345 rows in 0.000 s; 1 row changed"},
        {SQL_RUN_DONE, 0, 2000000, 61000000000, "Done in 61.000 s; 2 000 000 rows changed"},
        {SQL_RUN_FAILED, 7, 0, 10499999, "Failed after 0.010 s; no row changed"},
        {SQL_RUN_STOPPED, 5, 2, 2000000000, "Stopped after 2.000 s; 2 rows changed"},
    };
    for (const Case &c : cases) {
        Csql_run_outcome outcome;
        outcome.end = c.end;
        outcome.rows = c.rows;
        EXPECT_EQ(SqlStatementStatus(outcome, c.changed, c.nanoseconds), c.text);
    }
}

Csql_shown_row rowOf(const std::string &line)
{
    Csql_shown_row row;
    row.line = line + "\r\n";
    row.cells.resize(1);
    return row;
}

TEST(SqlRowQueue, HandsTheNamesOnceThenTheRowsInPiecesInOrder)
{
    Csql_row_queue queue;
    queue.putColumns({"a", "b"});
    for (const char *line : {"1", "2", "3", "4", "5"})
        queue.put(rowOf(line));

    Csql_row_queue::Cpiece piece = queue.take(2);
    EXPECT_TRUE(piece.columnsCame);
    EXPECT_EQ(piece.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(piece.rows, 2);
    EXPECT_EQ(piece.lines, "1\r\n2\r\n");
    EXPECT_EQ(piece.cells.size(), 2u);

    piece = queue.take(2);
    EXPECT_FALSE(piece.columnsCame);
    EXPECT_TRUE(piece.names.empty());
    EXPECT_EQ(piece.lines, "3\r\n4\r\n");

    queue.dropRows();
    EXPECT_EQ(queue.take(2).rows, 0);

    // Names of a result without rows come alone; clear drops them unseen.
    queue.putColumns({});
    piece = queue.take(2);
    EXPECT_TRUE(piece.columnsCame);
    EXPECT_EQ(piece.rows, 0);
    queue.putColumns({"c"});
    queue.put(rowOf("6"));
    queue.clear();
    piece = queue.take(2);
    EXPECT_FALSE(piece.columnsCame);
    EXPECT_EQ(piece.rows, 0);
}

TEST(SqlRowQueue, RowsPutOnOneThreadAllComeInOrderOnAnother)
{
    const int kRows = 20000;
    Csql_row_queue queue;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kRows; ++i)
            queue.put(rowOf(std::to_string(i)));
        done = true;
    });
    std::string lines;
    long long rows = 0;
    for (;;) {
        const bool ended = done.load();
        const Csql_row_queue::Cpiece piece = queue.take(200);
        EXPECT_LE(piece.rows, 200);
        rows += piece.rows;
        lines += piece.lines;
        if (ended && piece.rows == 0)
            break;
    }
    producer.join();
    std::string expected;
    for (int i = 0; i < kRows; ++i)
        expected += std::to_string(i) + "\r\n";
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(lines, expected);
}

} // namespace
