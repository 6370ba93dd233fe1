// What the SQL console runs and shows, without its window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "tallix/core/sql_runner.h"

namespace {

using Texts = std::vector<std::string>;

// SqlPlanInput answers in three ways: the return value says whether there is something to run, the
// statement list holds the split text, and the refusal holds a message. A semicolon inside quotes
// does not split, so "select ';'; select 2" gives two statements, and a missing last semicolon is
// not added.
TEST(SqlPlanInput, WhatRunsOfTheTypedText)
{
    // The zero-character case needs its explicit length: built from a plain char pointer the
    // string would end at "select 1", an ordinary statement. The length of 24 covers the 23
    // characters written plus the literal's own terminator.
    struct Case {
        const char *name;
        std::string typed;
        ESqlInput expected;
        Texts statements;
    } const cases[] = {
        {"empty", "", SQL_INPUT_EMPTY, {}},
        {"one statement, as typed", "select 1;", SQL_INPUT_RUN, {"select 1;"}},
        {"one without its semicolon", "select 1", SQL_INPUT_RUN, {"select 1"}},
        {"a script, statement by statement", "select 1; select 2;", SQL_INPUT_RUN, {"select 1;", "select 2;"}},
        {"a semicolon inside a text is no end", "select ';'; select 2", SQL_INPUT_RUN,
         {"select ';';", "select 2"}},
        {"a zero character", std::string("select 1\0; drop table t", 24), SQL_INPUT_REFUSED, {}},
        {"too long to hold whole", "select '" + std::string(70000, 'x') + "'", SQL_INPUT_REFUSED, {}},
    };
    for (const Case &c : cases) {
        // Both outputs start out filled, so the empty and refused cases pass only if SqlPlanInput
        // clears what an earlier call left in them.
        Texts statements{"left over"};
        std::string refusal = "left over";
        EXPECT_EQ(SqlPlanInput(c.typed, statements, refusal), c.expected) << c.name;
        EXPECT_EQ(statements, c.statements) << c.name;
        // A refusal text and the refused result go together: the text is empty for empty and
        // runnable input alike.
        EXPECT_EQ(refusal.empty(), c.expected != SQL_INPUT_REFUSED) << c.name;
    }

    Texts statements;
    std::string refusal;
    // The zero sits at index 8, with the 8 bytes of "select 1" before it, hence "after byte 8" in
    // the message.
    SqlPlanInput(std::string("select 1\0x", 10), statements, refusal);
    EXPECT_EQ(refusal, "Not run: the statement holds a zero character after byte 8.");
    // Leading blanks count toward the limit: 70000 spaces and one letter are reported as 70001
    // bytes, although only one character is not blank.
    SqlPlanInput(std::string(70000, ' ') + "x", statements, refusal);
    EXPECT_EQ(refusal, "Not run: the statement is too long (70001 bytes; the limit is 65535 bytes).");
}

// The fixture bears the name of the function it tests, so inside it the plain name means the
// class; calls to the function need the leading "::". GoogleTest builds a new fixture for each
// test, so changes made by one test do not reach another.
class SqlRunStatement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Cdb_query(&db).query("create table t (a, b)"), ERR_OK);
        ASSERT_EQ(Cdb_query(&db).query("insert into t values (1, 'x'), (2, null), (3, 'z')"), ERR_OK);
    }
    // The block the console shows, and whether the statement succeeded.
    std::string run(const char *statement, bool expectOk)
    {
        std::string result;
        EXPECT_EQ(::SqlRunStatement(&db, statement, result), expectOk) << statement;
        return result;
    }
    // An in-memory SQLite database lives only as long as its connection, so this member has to
    // stay open through SetUp and the whole test body.
    Clocal_db db{":memory:"};
};

// "Okay" stands in only when a successful statement gives no rows, whether it is a select without
// a match or an update. Values are joined by a comma and a space, and a null shows as empty text,
// which is why row 2 reads "2, " with nothing after it.
TEST_F(SqlRunStatement, RowsOkayAndErrors)
{
    EXPECT_EQ(run("select a, b from t order by a", true), "1, x\r\n2, \r\n3, z\r\n");
    EXPECT_EQ(run("select a from t where a > 9", true), "Okay") << "no rows reads as done";
    EXPECT_EQ(run("update t set b = 'y' where a = 2", true), "Okay");
    EXPECT_EQ(run("select b from t where a = 2", true), "y\r\n");
    // Error positions count from 1: "selec" starts the text and is at character 1, while "missing"
    // follows the 7 characters of "select " and is at character 8.
    EXPECT_EQ(run("selec 1", false), "near \"selec\": syntax error at character 1");
    EXPECT_EQ(run("select missing from t", false), "no such column: missing at character 8");
}

TEST_F(SqlRunStatement, RowsBeforeAFailureShowWithTheError)
{
    // The smallest 64-bit integer has no positive counterpart, so abs fails on the second row,
    // after the first has been produced. The result keeps that row with its CR LF and adds the
    // error without a line end.
    EXPECT_EQ(run("select 1 union all select abs(-9223372036854775808)", false), "1\r\ninteger overflow");
}

TEST_F(SqlRunStatement, ALineTooLongIsCutOnAWholeCharacterAndSaysSo)
{
    // Two-byte characters across the limit: the cut falls between them.
    const std::string statement = "select '" + std::string(kSqlTextLimit - 1, 'a') + "\xC3\xA9\xC3\xA9'";
    // The value is 65534 letters and two characters of 2 bytes, 65538 bytes in all. A cut at 65535
    // would keep the first byte of the first pair, so the cut moves back to 65534.
    const std::string result = run(statement.c_str(), true);
    const std::string mark = " [line cut: longer than 65535 bytes]\r\n";
    // This must stop the test on failure: with a result shorter than the mark, the unsigned
    // subtraction below would wrap around and substr would throw.
    ASSERT_GT(result.size(), mark.size());
    EXPECT_EQ(result.substr(result.size() - mark.size()), mark);
    EXPECT_EQ(result.size() - mark.size(), static_cast<size_t>(kSqlTextLimit - 1)) << "no half character kept";
}

// A statement that never ends by itself: counting an endless sequence.
const char kEndless[] = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
// One that gives rows without end.
const char kEndlessRows[] = "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c";

// A table t(a, b) of three rows, and a way to read one number back.
class SqlRunRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Cdb_query(&db).query("create table t (a, b)"), ERR_OK);
        ASSERT_EQ(Cdb_query(&db).query("insert into t values (1, 'x'), (2, null), (3, 'z')"), ERR_OK);
    }
    // Meant for queries sure to give a row with an integer first, such as count(*): the
    // expectations do not stop the function, and stoll throws on text that is not a number.
    long long number(const char *select)
    {
        Cdb_query q(&db);
        EXPECT_EQ(q.prepare(select), ERR_OK);
        EXPECT_EQ(q.step(), ERR_ROW);
        return std::stoll(q.getRow(0));
    }
    Clocal_db db{":memory:"};
};

// Two counts are kept apart: rows is what the statement produced, handed is what onRow received.
// Neither a row limit nor a false from onRow ends the statement, so rows is 50 in all these cases,
// even where nothing is handed over.
TEST_F(SqlRunRows, EveryRowIsCountedAndRowsWithinTheLimitsAreHandedOver)
{
    const char *const sequence =
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 50) select x from c";
    struct Case {
        const char *name;
        long long rowLimit;
        int wantedRows; // onRow gives false after this many; -1 never
        long long handed;
    } const cases[] = {
        {"no limit", -1, -1, 50},          {"limit below the rows", 20, -1, 20},
        {"limit at the rows", 50, -1, 50}, {"limit above the rows", 80, -1, 50},
        {"no rows wanted", 0, -1, 0},      {"the caller has enough", -1, 7, 7},
        {"limit before enough", 5, 7, 5},
    };
    for (const Case &c : cases) {
        std::vector<std::string> seen;
        Csql_run_options options;
        options.rowLimit = c.rowLimit;
        options.onRow = [&](Cdb_query &q) {
            seen.emplace_back(q.getRow(0));
            // The row on which onRow returns false has already been handed over. With 7 wanted,
            // the seventh call returns false and handed is 7; with a limit of 5 as well, the limit
            // comes first and handed is 5.
            return c.wantedRows < 0 || static_cast<int>(seen.size()) < c.wantedRows;
        };
        const Csql_run_outcome outcome = ::SqlRunRows(&db, sequence, options);
        EXPECT_EQ(outcome.end, SQL_RUN_DONE) << c.name;
        EXPECT_EQ(outcome.rows, 50) << c.name;
        EXPECT_EQ(outcome.handed, c.handed) << c.name;
        // The sizes must agree before the loop compares values, which shows that the rows handed
        // over are the first ones, in order.
        ASSERT_EQ(seen.size(), static_cast<size_t>(c.handed)) << c.name;
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], std::to_string(i + 1)) << c.name;
    }
}

// With readOnlyOnly set, a statement is compiled first, then judged, and only then started. The
// judgement rests on the kind of statement, not its effect: the update matches no row of t, and
// the insert returns rows like a select, yet both are refused.
TEST_F(SqlRunRows, TellsWhatTheStatementIsAndRefusesChangesWhenAskedTo)
{
    struct Case {
        const char *sql;
        // Text that does not compile also reports readOnly as false, so compiled has to be looked
        // at to tell a syntax error from a refused change.
        bool compiled;
        bool readOnly;
    } const cases[] = {
        {"select a from t", true, true},
        {"select count(*) from t", true, true},
        {"update t set b = 'y' where a = 9", true, false},
        {"insert into t values (4, 'w') returning a", true, false},
        {"create table u (c)", true, false},
        {"selec 1", false, false},
    };
    for (const Case &c : cases) {
        Csql_run_options options;
        options.readOnlyOnly = true;
        bool started = false;
        // onStart shows whether execution was reached; it must stay uncalled for refused
        // statements and for those that fail to compile.
        options.onStart = [&](Cdb_query &) { started = true; };
        const Csql_run_outcome outcome = ::SqlRunRows(&db, c.sql, options);
        EXPECT_EQ(outcome.compiled, c.compiled) << c.sql;
        EXPECT_EQ(outcome.readOnly, c.readOnly) << c.sql;
        EXPECT_EQ(outcome.end, c.readOnly ? SQL_RUN_DONE : SQL_RUN_FAILED) << c.sql;
        EXPECT_EQ(started, c.readOnly) << c.sql;
        if (c.compiled && !c.readOnly) {
            EXPECT_EQ(outcome.error, "not run: the statement would change the database") << c.sql;
        }
    }
    // Nothing that was refused ran.
    EXPECT_EQ(number("select count(*) from t"), 3);
    EXPECT_EQ(number("select count(*) from sqlite_master where name = 'u'"), 0);
    // The change count belongs to the connection and adds up over statements, so a refused insert
    // or update that had run and changed rows would show here even if the table looked the same.
    EXPECT_EQ(db.changeCount(), 3) << "the three rows of SetUp only";
}

// The flag is set from inside onRow, on the same thread, while the third row is handed over. That
// row still counts, and no fourth is handed over.
TEST_F(SqlRunRows, StopBetweenRowsEndsTheRunThere)
{
    std::atomic<bool> stop{false};
    Csql_run_options options;
    options.stop = &stop;
    long long calls = 0;
    options.onRow = [&](Cdb_query &q) {
        ++calls;
        if (std::string(q.getRow(0)) == "3")
            stop = true;
        // Returning true keeps asking for rows, so the flag alone can end this endless select; a
        // false would only end the handing over.
        return true;
    };
    const Csql_run_outcome outcome = ::SqlRunRows(&db, kEndlessRows, options);
    EXPECT_EQ(outcome.end, SQL_RUN_STOPPED);
    EXPECT_EQ(outcome.rows, 3);
    EXPECT_EQ(outcome.handed, 3);
    EXPECT_EQ(calls, 3);
    // A stop is an outcome of its own and carries no error text, unlike a failure.
    EXPECT_TRUE(outcome.error.empty());

    // Stopped before the run: the statement does not start at all.
    const Csql_run_outcome before = ::SqlRunRows(&db, "insert into t values (9, 'late')", options);
    EXPECT_EQ(before.end, SQL_RUN_STOPPED);
    EXPECT_EQ(before.rows, 0);
    EXPECT_EQ(number("select count(*) from t"), 3);
}

// The count without end never completes a first row, so looking at the flag between rows would not
// be enough: the stop has to reach the engine in the middle of a step.
TEST_F(SqlRunRows, StopFromAnotherThreadInterruptsTheEngineAndTheDatabaseGoesOn)
{
    struct Case {
        const char *name;
        const char *sql;
    } const cases[] = {
        {"a count without end", kEndless},
        {"rows without end, past the limit", kEndlessRows},
        // Interrupted, an insert is undone as a whole.
        {"an insert without end", "insert into t select x, 'many' from (with recursive c(x) as "
                                  "(select 1 union all select x + 1 from c) select x from c)"},
    };
    for (const Case &c : cases) {
        std::atomic<bool> stop{false};
        Csql_run_options options;
        options.stop = &stop;
        // The limit of 10 bounds the handing over only. The endless select goes on past its tenth
        // row and still has to be stopped by the flag.
        options.rowLimit = 10;
        // Whenever the other thread comes, the statement still runs: it has
        // no end of its own.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        const Csql_run_outcome outcome = ::SqlRunRows(&db, c.sql, options);
        // The thread holds a reference to stop, so it must be joined before the flag goes out of
        // scope at the end of this pass.
        stopper.join();
        EXPECT_EQ(outcome.end, SQL_RUN_STOPPED) << c.name;
        // An upper bound fits all the cases: the count and the insert are stopped without handing
        // over a row, while the endless select can hand over up to 10.
        EXPECT_LE(outcome.handed, 10) << c.name;
        EXPECT_GE(outcome.rows, outcome.handed) << c.name;
    }
    EXPECT_EQ(number("select count(*) from t"), 3);
    // The stop is gone with its run: the same flag, still set, stops nothing
    // that does not ask for it.
    Csql_run_options plain;
    // No stop flag is given here, and the run uses the same connection that was just interrupted.
    // Counting to 200000 gives an interruption left behind many steps in which to show itself.
    plain.onRow = [](Cdb_query &) { return true; };
    const Csql_run_outcome after = ::SqlRunRows(
        &db, "with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000) select max(x) from c",
        plain);
    EXPECT_EQ(after.end, SQL_RUN_DONE);
    EXPECT_EQ(after.rows, 1);
}

// A limit is tested between rows, so a row is shown whole or not at all, and the row that reaches
// the limit is the last one shown. Rows past it are still counted in the outcome.
TEST_F(SqlRunRows, RowLinesStopAtTheFirstLimitReached)
{
    // Ten rows of 5 bytes each: "abc" CR LF.
    const char *const rows = "select 'abc' from (with recursive c(x) as (select 1 union all select x + 1 from c "
                             "where x < 10) select x from c)";
    const auto abc = [](int n) {
        std::string text;
        while (n-- > 0)
            text += "abc\r\n";
        return text;
    };
    struct Case {
        const char *name;
        const char *sql;
        // No limit is written -1 for rows but 0 for lines and bytes. With 12 bytes, two rows make
        // 10, so the third is shown and the text ends at 15; with 15, the third row reaches the
        // limit exactly and the fourth is left out.
        Csql_shown_limits limits; // rows, lines, bytes
        std::string shown;
        long long rows;
    } const cases[] = {
        {"no limits", rows, {-1, 0, 0}, abc(10), 10},
        {"rows", rows, {4, 0, 0}, abc(4), 10},
        {"bytes, reached within a row", rows, {-1, 0, 12}, abc(3), 10},
        {"bytes, reached at a row's end", rows, {-1, 0, 15}, abc(3), 10},
        {"lines", rows, {-1, 6, 0}, abc(6), 10},
        {"the first limit reached", rows, {5, 3, 100}, abc(3), 10},
        {"line breaks inside values", "select 'a' || char(10) || 'b' union all select 'c' union all select 'd'",
         {-1, 3, 0}, "a\nb\r\nc\r\n", 3},
        {"a CR alone breaks a line too", "select 'a' || char(13) || 'b' union all select 'c'", {-1, 2, 0},
         "a\rb\r\n", 2},
    };
    // Lines are counted by their breaks, also inside values, with CR LF as one break. "a\nb\r\n"
    // is two lines, so "c" reaches the limit of 3 and "d" is not shown; a lone CR likewise makes
    // "a\rb\r\n" two lines.
    for (const Case &c : cases) {
        std::string shown;
        const Csql_run_outcome outcome =
            SqlRunRowLines(&db, c.sql, c.limits, nullptr, [&shown](std::string &&line) { shown += line; });
        EXPECT_EQ(outcome.end, SQL_RUN_DONE) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(outcome.rows, c.rows) << c.name;
    }
}

// The closing text depends on the rows counted less the rows shown: 1000000 counted and 10000
// shown leave 990 000 to mention. It is empty only when a finished run had rows and all were
// shown. After a failure the error text comes last, preceded by a line on hidden rows only if
// there are some.
TEST(SqlResultEnd, SaysWhatTheRowLinesDoNot)
{
    const auto outcome = [](ESqlRunEnd end, long long rows, const char *error = "") {
        Csql_run_outcome o;
        o.end = end;
        o.rows = rows;
        o.error = error;
        return o;
    };
    struct Case {
        const char *name;
        Csql_run_outcome outcome;
        // The number of rows shown comes from the caller and is separate from the outcome, whose
        // own count goes on past the display limit.
        long long shown;
        std::string expected;
    } const cases[] = {
        {"no rows", outcome(SQL_RUN_DONE, 0), 0, "Okay"},
        {"every row shown", outcome(SQL_RUN_DONE, 12), 12, ""},
        {"rows not shown", outcome(SQL_RUN_DONE, 1000000), 10000, "[990 000 rows not shown; 1 000 000 rows in all]"},
        {"one row not shown", outcome(SQL_RUN_DONE, 2), 1, "[1 row not shown; 2 rows in all]"},
        {"stopped before any row", outcome(SQL_RUN_STOPPED, 0), 0, "[Stopped after 0 rows]"},
        {"stopped after one row", outcome(SQL_RUN_STOPPED, 1), 1, "[Stopped after 1 row]"},
        {"stopped past the shown rows", outcome(SQL_RUN_STOPPED, 25000), 10000,
         "[Stopped after 25 000 rows; 15 000 of them not shown]"},
        {"failed at once", outcome(SQL_RUN_FAILED, 0, "no such table: x"), 0, "no such table: x"},
        {"failed after shown rows", outcome(SQL_RUN_FAILED, 2, "integer overflow"), 2, "integer overflow"},
        {"failed after rows not shown", outcome(SQL_RUN_FAILED, 30, "integer overflow"), 10,
         "[20 rows not shown; 30 rows before the failure]\r\ninteger overflow"},
        {"failed after thousands not shown", outcome(SQL_RUN_FAILED, 736553 + 10000, "interrupted"), 10000,
         "[736 553 rows not shown; 746 553 rows before the failure]\r\ninterrupted"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlResultEnd(c.outcome, c.shown), c.expected) << c.name;
}

// Only the end of the text matters: the lead byte of the last sequence tells how many bytes belong
// to it, and if some are absent the length goes back to before that lead byte. For "a\xE2\x82" the
// lead byte calls for three bytes and two are there, so 1 is left. Continuation bytes without a
// lead byte are kept.
TEST(SqlWholeCharsLength, DropsOnlyACutSequence)
{
    struct Case {
        const char *text;
        int expected;
    } const cases[] = {
        {"abc", 3},
        {"ab\xC3", 2},              // a lead byte alone
        {"ab\xC3\xA9", 4},          // whole
        {"a\xE2\x82", 1},           // three-byte sequence cut after two
        {"a\xE2\x82\xAC", 4},       // whole
        {"a\xF0\x9F\x98", 1},       // four-byte sequence cut after three
        {"\x80\x80", 2},            // continuation bytes alone: nothing to mend
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlWholeCharsLength(c.text, static_cast<int>(std::string(c.text).size())), c.expected) << c.text;
}

} // namespace
