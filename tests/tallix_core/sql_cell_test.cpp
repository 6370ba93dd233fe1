// Result values as the console's grid keeps, shows and orders them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "tallix/core/sql_cell.h"
#include "tallix/core/sql_runner.h"

namespace {

// "kind:text" of each value of the one row a select gives.
std::vector<std::string> cellsOf(Clocal_db &db, const char *sql)
{
    // The checks don't stop the function: a statement that fails is reported with its text, and
    // the caller's comparison still runs.
    std::vector<std::string> cells;
    Cdb_query query(&db);
    EXPECT_EQ(query.prepare(sql), ERR_OK) << sql;
    EXPECT_EQ(query.step(), ERR_ROW) << sql;
    // The names are looked up by the number of the kind, so their order must follow the SQL_CELL
    // values: 0 for null up to 4 for a blob.
    static const char *const kKinds[] = {"null", "integer", "real", "text", "blob"};
    for (unsigned i = 0; i < query.getColumnCnt(); ++i) {
        const Csql_cell cell = SqlReadCell(query, i);
        cells.push_back(std::string(kKinds[cell.kind]) + ":" + cell.text);
    }
    return cells;
}

TEST(SqlCell, ValuesKeepTheirKindAndShowAsTheTranscriptShowsThem)
{
    Clocal_db db(":memory:");
    // A null and an empty text have the same empty cell text and differ by kind alone, while the
    // word 'NULL' and the quoted '10' remain text. -9000000000 needs more than 32 bits.
    EXPECT_EQ(cellsOf(db, "select null, '', 'NULL', 42, -9000000000, 2.5, 1e100, '10'"),
              (std::vector<std::string>{"null:", "text:", "text:NULL", "integer:42", "integer:-9000000000",
                                        "real:2.5", "real:1.0e+100", "text:10"}));

    // The transcript's line of the same row holds the same texts.
    std::string line;
    // The callback keeps the last line it is given, which is enough because the select has one
    // row.
    SqlRunRowLines(&db, "select 42, 2.5, 1e100, 'x'", Csql_shown_limits(), nullptr,
                   [&line](std::string &&l) { line = l; });
    EXPECT_EQ(line, "42, 2.5, 1.0e+100, x\r\n");
}

TEST(SqlCell, BlobsShowTheirBytesInHex)
{
    Clocal_db db(":memory:");
    // Sixteen bytes are still shown in full. The 17-byte value is cut after its first sixteen, 00
    // to 0f, and ends in an ellipsis (three bytes in UTF-8) with the full size.
    EXPECT_EQ(cellsOf(db, "select x'', x'00ff41', zeroblob(16), x'000102030405060708090a0b0c0d0e0f10'"),
              (std::vector<std::string>{"blob:x''", "blob:x'00ff41'", "blob:x'00000000000000000000000000000000'",
                                        "blob:x'000102030405060708090a0b0c0d0e0f\xe2\x80\xa6' (17 bytes)"}));
}

TEST(SqlCell, OrderedAsTheEnginesOrderBy)
{
    // Every value with a place of its own, then the order the engine gives
    // them, read back as values to sort.
    const char *const values = "(null), (''), ('a'), ('B'), ('b'), ('10'), ('9'), ('\xc3\xa9'), (-1), (0), (9), "
                               "(10), (9.5), (-0.5), (9223372036854775807), (9223372036854775806), "
                               "(9.3e18), (x'00'), (x'0001'), (x'ff')";
    Clocal_db db(":memory:");
    Cdb_query make(&db);
    // The column has no declared type, so SQLite stores the values as given: the text '10' and the
    // number 10 remain two different values with separate places in the order.
    ASSERT_EQ(make.query("create table v (x)"), ERR_OK);
    // 9223372036854775807 and 9223372036854775806 become the same number when turned into a
    // double, so a comparison that goes through doubles would call them equal and could leave them
    // swapped.
    ASSERT_EQ(make.query((std::string("insert into v values ") + values).c_str()), ERR_OK);

    const auto read = [&db](const char *sql) {
        std::vector<Csql_cell> cells;
        Cdb_query query(&db);
        EXPECT_EQ(query.prepare(sql), ERR_OK);
        while (query.step() == ERR_ROW)
            cells.push_back(SqlReadCell(query, 0));
        return cells;
    };
    // The engine's own order serves as the reference: null first, then numbers by value, then
    // text, then blobs by their bytes.
    const std::vector<Csql_cell> expected = read("select x from v order by x");
    // A shuffled start makes the sort do real work. As no two of the values are equal, the outcome
    // must be the same whatever order the shuffle gives.
    std::vector<Csql_cell> sorted = read("select x from v order by random()");
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Csql_cell &a, const Csql_cell &b) { return SqlCompareCells(a, b) < 0; });
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i].kind, expected[i].kind) << i;
        EXPECT_EQ(sorted[i].text, expected[i].text) << i;
    }

    // Equal values compare equal, whatever their kind of number.
    Csql_cell nine;
    nine.kind = SQL_CELL_INTEGER;
    nine.integer = 9;
    Csql_cell nineReal;
    nineReal.kind = SQL_CELL_REAL;
    nineReal.real = 9.0;
    EXPECT_EQ(SqlCompareCells(nine, nineReal), 0);
    // A new cell is null. In a sort two nulls must tie, although SQL's own "=" between nulls is
    // not true.
    EXPECT_EQ(SqlCompareCells(Csql_cell(), Csql_cell()), 0);
    EXPECT_LT(SqlCompareCells(Csql_cell(), nine), 0);
    EXPECT_GT(SqlCompareCells(nine, Csql_cell()), 0);
}

TEST(SqlRunShownRows, EachRowHasItsLineAndItsValuesAfterTheColumnNames)
{
    Clocal_db db(":memory:");
    std::vector<std::string> calls;
    Csql_shown_limits limits;
    // One less than the rows the select gives, so that rows counted and rows handed over come out
    // different.
    limits.rows = 2;
    const Csql_run_outcome outcome = SqlRunShownRows(
        &db, "select 1 as n, null as \"no value\", x'01' as b union all select 2, 'x', x'' union all select 3, 'y', x''",
        limits, nullptr,
        [&calls](std::vector<std::string> &&names) {
            std::string call = "columns:";
            for (const std::string &name : names)
                call += " [" + name + "]";
            calls.push_back(call);
        },
        [&calls](Csql_shown_row &&row) {
            // Cuts off the CR LF that ends each line, so the expected texts stay readable.
            std::string call = "row: " + row.line.substr(0, row.line.size() - 2) + " |";
            for (const Csql_cell &cell : row.cells)
                call += " " + std::to_string(cell.kind) + ":" + cell.text;
            calls.push_back(call);
        });
    EXPECT_EQ(outcome.end, SQL_RUN_DONE);
    // The third row is still counted but not handed over: 3 rows, 2 handed.
    EXPECT_EQ(outcome.rows, 3);
    EXPECT_EQ(outcome.handed, 2);
    // Line and cells show a blob differently: the line holds its raw byte \x01, the cell the text
    // x'01'. The null leaves nothing between its commas in the line and an empty text in its cell.
    EXPECT_EQ(calls, (std::vector<std::string>{"columns: [n] [no value] [b]", "row: 1, , \x01 | 1:1 0: 4:x'01'",
                                               "row: 2, x,  | 1:2 3:x 4:x''"}));

    // A statement without a result has no columns; one that fails to
    // compile gives none at all.
    calls.clear();
    SqlRunShownRows(&db, "create table t (a)", limits, nullptr,
                    [&calls](std::vector<std::string> &&names) { calls.push_back(std::to_string(names.size())); },
                    [&calls](Csql_shown_row &&) { calls.push_back("row"); });
    // The column callback still runs once for a statement without a result, with an empty list, so
    // a caller can't take that call as a sign that rows will follow.
    EXPECT_EQ(calls, std::vector<std::string>{"0"});
    calls.clear();
    const Csql_run_outcome failed = SqlRunShownRows(
        &db, "select nope from t", limits, nullptr,
        [&calls](std::vector<std::string> &&) { calls.push_back("columns"); },
        [&calls](Csql_shown_row &&) { calls.push_back("row"); });
    EXPECT_EQ(failed.end, SQL_RUN_FAILED);
    EXPECT_TRUE(calls.empty());
}

} // namespace
