// What the SQL console runs and shows, without its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "tallix/core/sql_runner.h"

namespace {

using Texts = std::vector<std::string>;

TEST(SqlPlanInput, WhatRunsOfTheTypedText)
{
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
        Texts statements{"left over"};
        std::string refusal = "left over";
        EXPECT_EQ(SqlPlanInput(c.typed, statements, refusal), c.expected) << c.name;
        EXPECT_EQ(statements, c.statements) << c.name;
        EXPECT_EQ(refusal.empty(), c.expected != SQL_INPUT_REFUSED) << c.name;
    }

    Texts statements;
    std::string refusal;
    SqlPlanInput(std::string("select 1\0x", 10), statements, refusal);
    EXPECT_EQ(refusal, "Not run: the statement holds a zero character after byte 8.");
    SqlPlanInput(std::string(70000, ' ') + "x", statements, refusal);
    EXPECT_EQ(refusal, "Not run: the statement is too long (70001 bytes; the limit is 65535 bytes).");
}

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
    Clocal_db db{":memory:"};
};

TEST_F(SqlRunStatement, RowsOkayAndErrors)
{
    EXPECT_EQ(run("select a, b from t order by a", true), "1, x\r\n2, \r\n3, z\r\n");
    EXPECT_EQ(run("select a from t where a > 9", true), "Okay") << "no rows reads as done";
    EXPECT_EQ(run("update t set b = 'y' where a = 2", true), "Okay");
    EXPECT_EQ(run("select b from t where a = 2", true), "y\r\n");
    EXPECT_EQ(run("selec 1", false), "near \"selec\": syntax error at character 1");
    EXPECT_EQ(run("select missing from t", false), "no such column: missing at character 8");
}

TEST_F(SqlRunStatement, RowsBeforeAFailureShowWithTheError)
{
    EXPECT_EQ(run("select 1 union all select abs(-9223372036854775808)", false), "1\r\ninteger overflow");
}

TEST_F(SqlRunStatement, ALineTooLongIsCutOnAWholeCharacterAndSaysSo)
{
    // Two-byte characters across the limit: the cut falls between them.
    const std::string statement = "select '" + std::string(kSqlTextLimit - 1, 'a') + "\xC3\xA9\xC3\xA9'";
    const std::string result = run(statement.c_str(), true);
    const std::string mark = " [line cut: longer than 65535 bytes]\r\n";
    ASSERT_GT(result.size(), mark.size());
    EXPECT_EQ(result.substr(result.size() - mark.size()), mark);
    EXPECT_EQ(result.size() - mark.size(), static_cast<size_t>(kSqlTextLimit - 1)) << "no half character kept";
}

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
