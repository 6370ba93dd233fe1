// SplitSqlStatements: where one statement ends, as the engine sees it.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "stowix2/sql_split.h"

namespace {

using Texts = std::vector<std::string>;

// Checks the splitter twice: against a table of texts with the exact pieces expected, and by
// running the pieces of a script in the engine. The table fixes the rules: a piece keeps its
// semicolon, loses the blanks around it, and carries along a comment that stands before its
// statement. Pieces with nothing but blanks or comments vanish. Each row runs as a test of its
// own, named after the row.
struct SplitCase {
    // Becomes the test's name, so rows must still differ once punctuation and blanks have turned
    // into underscores.
    const char *name;
    const char *text;
    Texts statements;
};

const SplitCase kCases[] = {
    {"one statement without ;", "select 1", {"select 1"}},
    {"two statements", "select 1; select 2;", {"select 1;", "select 2;"}},
    {"last one without ;", "select 1;\n  select 2  \n", {"select 1;", "select 2"}},
    {"CRLF lines", "select 1;\r\nselect 2;\r\n", {"select 1;", "select 2;"}},
    {"; inside a string", "insert into t values('a;b'); select 2", {"insert into t values('a;b');", "select 2"}},
    {"doubled quote inside a string", "select 'it''s; fine'; select 2;", {"select 'it''s; fine';", "select 2;"}},
    {"; inside quoted names", "select \"a;b\", [c;d], `e;f` from t; select 1;",
     {"select \"a;b\", [c;d], `e;f` from t;", "select 1;"}},
    {"; inside a -- comment", "select 1; -- not; here\nselect 2;", {"select 1;", "-- not; here\nselect 2;"}},
    {"; inside a /* */ comment", "select /* ; */ 1; select 2;", {"select /* ; */ 1;", "select 2;"}},
    {"trigger body",
     "create trigger tr after insert on t begin insert into log values(new.a); update c set n = n + 1; end; "
     "select 1;",
     {"create trigger tr after insert on t begin insert into log values(new.a); update c set n = n + 1; end;",
      "select 1;"}},
    {"empty pieces dropped", ";;  ; select 1;;\n;", {"select 1;"}},
    {"comment after the last statement dropped", "select 1; -- done\n/* really */", {"select 1;"}},
    {"only comments and ;", "-- a;\n/* b; */ ;", {}},
    {"blanks only", " \t\r\n ", {}},
    {"empty text", "", {}},
    {"unclosed string stays one piece", "select 1; select 'abc; def", {"select 1;", "select 'abc; def"}},
};

// Test names carry the row's name, not the bytes of the row.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << '"' << c.name << '"';
}

class SqlSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SqlSplitTest, Splits)
{
    // Comparing whole vectors checks the number of pieces, their order and every byte.
    EXPECT_EQ(SplitSqlStatements(GetParam().text), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(Table, SqlSplitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SplitCase> &info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores here: "last
                             // one without ;" becomes "last_one_without__". The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

TEST(SqlSplit, NullTextGivesNoStatements)
{
    EXPECT_TRUE(SplitSqlStatements(nullptr).empty());
}

// What the console does with text holding several statements: each piece
// is one statement that prepare takes.
TEST(SqlSplit, EveryPieceRunsOnItsOwn)
{
    // Five statements, although the trigger body has semicolons of its own. The comment after the
    // insert goes to the front of the last piece, which ends without a semicolon.
    const char *const script = "create table t(a int); create table log(a int);\n"
                               "create trigger tr after insert on t begin\n"
                               "  insert into log values(new.a); insert into log values(-new.a);\n"
                               "end;\n"
                               "insert into t values(5); -- the trigger fires\n"
                               "select group_concat(a, ';') from log";
    Clocal_db db(":memory:");
    const Texts pieces = SplitSqlStatements(script);
    ASSERT_EQ(pieces.size(), 5u);
    std::string last;
    for (const std::string &sql : pieces) {
        // Prepare and run each piece before the next: the engine resolves table names in prepare,
        // so the insert would fail if t had not been created yet.
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(sql.c_str()), ERR_OK) << sql;
        // Only the final select returns rows; the other pieces leave last untouched.
        while (q.step() == ERR_ROW)
            last = q.getRow(0);
    }
    // Inserting 5 makes the trigger log 5 and then -5, which shows that both statements of its
    // body stayed in one piece.
    EXPECT_EQ(last, "5;-5");
}

} // namespace
