// Clocal_db and Cdb_query on an in-memory database.
#include <gtest/gtest.h>
#include "local_db_engine.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The order of these 13 columns matters, since "select *" returns them in it. The four time
// columns have no default and stay null when an insert leaves them out, while the others fall back
// to 0 or an empty text.
const char *const kCreateCdr =
    "create table if not exists tbl_cdr ( direction int default 0, caller_number char(33) default '', "
    "dialed_number char(33) default '', called_number char(33) default '', duration int default 0, "
    "setup_time datetime, alert_time datetime, connect_time datetime, release_time datetime, "
    "external_line char(33) default '', service int default 0, address char(48) default '', "
    "FCI char(128) default '')";

// Unlike the table, these have no "if not exists", so they can be created only once per database.
const char *const kCdrIndexes[] = {
    "create index tbl_cdr_index1 on tbl_cdr(direction, caller_number, dialed_number)",
    "create index tbl_cdr_index_clr on tbl_cdr(caller_number)",
    "create index tbl_cdr_index_cld on tbl_cdr(called_number)",
};

// The names stand in the order of the table's columns, so the parameters get positions 1 to 13 in
// that order.
const char *const kInsertCdr =
    "insert into tbl_cdr(direction, caller_number, dialed_number, called_number, duration, setup_time, "
    "alert_time, connect_time, release_time, external_line, service, address, FCI) values(:direction, "
    ":caller_number, :dialed_number, :called_number, :duration, :setup_time, :alert_time, :connect_time, "
    ":release_time, :external_line, :service, :address, :FCI)";

// Returns the query's last error text. getErrorInfo is given no size, so the buffer must hold
// ERROR_INFO_SIZE bytes. It is filled with 'x' first: if the terminator were missing, the result
// would show a tail of x, and strnlen still stops at the end of the buffer.
std::string errorOf(Cdb_query &q)
{
    char buf[Cdb_query::ERROR_INFO_SIZE];
    std::memset(buf, 'x', sizeof buf);
    q.getErrorInfo(buf);
    return std::string(buf, strnlen(buf, sizeof buf));
}

// Base of the tests that need an open database. The test framework builds a new fixture for each
// test, so tables and kept statements do not carry over from one test to the next.
class DbQueryTest : public ::testing::Test {
protected:
    // The query lives only for this call, so its statement is released before the caller goes on,
    // for example to drop a table that the statement used.
    EerrNo run(const char *sql)
    {
        Cdb_query q(&db);
        return q.query(sql);
    }

    // Every row of a select, each column as text; fails the test on error.
    Rows select(const char *sql)
    {
        Rows rows;
        Cdb_query q(&db);
        // This is EXPECT because ASSERT works only in functions returning void. After a failed
        // prepare the step below gives ERR_FAIL, so the loop does not run and the result is empty.
        EXPECT_EQ(q.prepare(sql), ERR_OK) << sql << ": " << errorOf(q);
        EerrNo rc;
        // step gives ERR_ROW for each row and ERR_OK once there are no more; any other code is a
        // failure and is reported after the loop.
        while ((rc = q.step()) == ERR_ROW) {
            std::vector<std::string> row;
            // The column count is read after the step, because a statement compiled again during
            // the step may have gained columns. A null value comes back as an empty text, so a
            // test that must tell the two apart has to ask in SQL, with "is null" or typeof.
            for (unsigned i = 0; i < q.getColumnCnt(); ++i)
                row.emplace_back(q.getRow(i));
            rows.push_back(row);
        }
        EXPECT_EQ(rc, ERR_OK) << sql << ": " << errorOf(q);
        return rows;
    }

    // A small table t(a, b) holding three rows.
    void makeT()
    {
        // A failed ASSERT here leaves makeT only; the calling test is marked as failed but carries
        // on.
        ASSERT_EQ(run("create table t(a int, b text)"), ERR_OK);
        ASSERT_EQ(run("insert into t values(1, 'one'), (2, 'two'), (3, 'three')"), ERR_OK);
    }

    Clocal_db db{":memory:"};
};

TEST_F(DbQueryTest, MemoryDatabasesStartEmptyAndAreSeparate)
{
    ASSERT_TRUE(db.isOpen());
    ASSERT_NE(Clocal_db_engine::handle(db), nullptr);
    EXPECT_EQ(select("select count(*) from sqlite_master"), (Rows{{"0"}}));

    makeT();
    Clocal_db other(":memory:");
    Cdb_query q(&other);
    // The table t exists in the fixture's database by now, so finding it here would mean that the
    // two share their memory.
    EXPECT_EQ(q.prepare("select * from t"), ERR_PREPARE);
    EXPECT_EQ(errorOf(q), "no such table: t");
}

TEST_F(DbQueryTest, SqlCannotLoadCode)
{
    Cdb_query q(&db);
    // Preparing succeeds because the function is known to the engine; the call is refused when it
    // runs. The text "not authorized" shows that loading itself is switched off, since a mere
    // failure to find this library would read differently.
    ASSERT_EQ(q.prepare("select load_extension('/nonexistent/libx')"), ERR_OK);
    EXPECT_EQ(q.step(), ERR_FAIL);
    EXPECT_EQ(errorOf(q), "not authorized");
}

TEST(DbQueryClosed, DatabaseThatCannotOpenRefusesEverything)
{
    // SQLite creates a missing file but not missing directories, so this open fails whatever user
    // runs the test.
    Clocal_db bad("/nonexistent-dir/sub/cdr.db");
    EXPECT_FALSE(bad.isOpen());
    EXPECT_EQ(Clocal_db_engine::handle(bad), nullptr);

    // A null database pointer must behave just like a database that failed to open: errors come
    // back and nothing crashes.
    for (Clocal_db *db : {&bad, static_cast<Clocal_db *>(nullptr)}) {
        Cdb_query q(db);
        EXPECT_EQ(q.prepare("select 1"), ERR_PREPARE);
        EXPECT_EQ(errorOf(q), "the database is not open");
        EXPECT_NE(q.query("create table t(a)"), ERR_OK);
        // No statement came out of the failed prepare, so step fails with an error text of its
        // own, which replaces the earlier one.
        EXPECT_EQ(q.step(), ERR_FAIL);
        EXPECT_EQ(errorOf(q), "no statement prepared");
        EXPECT_EQ(q.getColumnCnt(), 0u);
    }
}

// The statements the viewer sends, in the order it sends them.
TEST_F(DbQueryTest, ViewerStatementsRunAsWritten)
{
    ASSERT_EQ(run(kCreateCdr), ERR_OK);
    for (const char *sql : kCdrIndexes)
        ASSERT_EQ(run(sql), ERR_OK) << sql;
    EXPECT_EQ(run(kCreateCdr), ERR_OK) << "if not exists: a second run is harmless";
    // The engine compares names byte by byte: '1' sorts before '_', which puts tbl_cdr_index1
    // first, and "cld" comes before "clr".
    EXPECT_EQ(select("select name from sqlite_master where type = 'index' order by name"),
              (Rows{{"tbl_cdr_index1"}, {"tbl_cdr_index_cld"}, {"tbl_cdr_index_clr"}}));

    const struct {
        int direction;
        const char *caller;
        const char *called;
    } records[] = {{0, "1001", "2001"}, {1, "1002", "2002"}, {0, "1001", "2003"}};
    // Each record gets a query of its own with the same text, so from the second one on the insert
    // can be served by the kept statement. An insert yields no rows, so its step gives ERR_OK at
    // once.
    for (const auto &r : records) {
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(kInsertCdr), ERR_OK) << errorOf(q);
        EXPECT_EQ(q.bindInt(":direction", r.direction), ERR_OK);
        EXPECT_EQ(q.bindStr(":caller_number", r.caller), ERR_OK);
        EXPECT_EQ(q.bindStr(":dialed_number", "d"), ERR_OK);
        EXPECT_EQ(q.bindStr(":called_number", r.called), ERR_OK);
        EXPECT_EQ(q.bindInt(":duration", 61), ERR_OK);
        EXPECT_EQ(q.bindStr(":setup_time", "2024-03-01 10:00:00"), ERR_OK);
        EXPECT_EQ(q.bindStr(":alert_time", ""), ERR_OK);
        EXPECT_EQ(q.bindStr(":connect_time", "2024-03-01 10:00:05"), ERR_OK);
        EXPECT_EQ(q.bindStr(":release_time", "2024-03-01 10:01:06"), ERR_OK);
        EXPECT_EQ(q.bindStr(":external_line", "L7"), ERR_OK);
        EXPECT_EQ(q.bindInt(":service", 9), ERR_OK);
        EXPECT_EQ(q.bindStr(":address", "10.0.0.1"), ERR_OK);
        EXPECT_EQ(q.bindStr(":FCI", "fci"), ERR_OK);
        EXPECT_EQ(q.step(), ERR_OK) << errorOf(q);
    }

    {
        // Only the first of three rows is read. The block then ends the query, so this select is
        // no longer running when the rows are deleted further down.
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare("select * from tbl_cdr"), ERR_OK);
        ASSERT_EQ(q.getColumnCnt(), 13u);
        ASSERT_EQ(q.step(), ERR_ROW);
        const std::vector<std::string> first = {"0",  "1001", "d",  "2001",     "61",       "2024-03-01 10:00:00", "",
                                                "2024-03-01 10:00:05", "2024-03-01 10:01:06", "L7", "9",
                                                "10.0.0.1", "fci"};
        for (unsigned i = 0; i < 13; ++i)
            EXPECT_EQ(q.getRow(i), first[i]) << "column " << i;
    }

    EXPECT_EQ(select("select called_number from tbl_cdr where caller_number = '1001' order by called_number"),
              (Rows{{"2001"}, {"2003"}}));
    EXPECT_EQ(select("select caller_number from tbl_cdr where direction = 1"), (Rows{{"1002"}}));

    // Columns left out of an insert take their defaults; the times have none.
    ASSERT_EQ(run("insert into tbl_cdr(caller_number) values('5')"), ERR_OK);
    // direction, duration and service show their default 0. The four times are null and read as
    // empty, just like the text columns whose default is an empty text.
    EXPECT_EQ(select("select * from tbl_cdr where caller_number = '5'"),
              (Rows{{"0", "5", "", "", "0", "", "", "", "", "", "0", "", ""}}));

    ASSERT_EQ(run("delete from tbl_cdr"), ERR_OK);
    EXPECT_EQ(select("select count(*) from tbl_cdr"), (Rows{{"0"}}));
}

TEST_F(DbQueryTest, SelectStarFollowsTheTableDefinition)
{
    ASSERT_EQ(run(kCreateCdr), ERR_OK);
    // Each column gets its own name as its value, listed backwards.
    ASSERT_EQ(run("insert into tbl_cdr(FCI, address, service, external_line, release_time, connect_time, "
                  "alert_time, setup_time, duration, called_number, dialed_number, caller_number, direction) "
                  "values('FCI', 'address', 'service', 'external_line', 'release_time', 'connect_time', "
                  "'alert_time', 'setup_time', 'duration', 'called_number', 'dialed_number', 'caller_number', "
                  "'direction')"),
              ERR_OK);
    // SQLite turns text into a number for an int column only if it looks like one, so a word such
    // as 'duration' is stored unchanged. A value in the wrong place would therefore show by name.
    EXPECT_EQ(select("select * from tbl_cdr"),
              (Rows{{"direction", "caller_number", "dialed_number", "called_number", "duration", "setup_time",
                     "alert_time", "connect_time", "release_time", "external_line", "service", "address", "FCI"}}));
}

TEST_F(DbQueryTest, BindStrCopiesTheText)
{
    ASSERT_EQ(run("create table p(x text, y text, z text)"), ERR_OK);
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("insert into p values(:x, :y, :z)"), ERR_OK);
    // One buffer serves for several parameters in turn. If bindStr kept only the pointer, :x and
    // :y would both end up with whatever the buffer held last.
    char buf[32];
    std::strcpy(buf, "first");
    ASSERT_EQ(q.bindStr(":x", buf), ERR_OK);
    std::strcpy(buf, "second, longer");
    ASSERT_EQ(q.bindStr(":y", buf), ERR_OK);
    std::strcpy(buf, "3");
    // A null pointer is stored as an empty text, not as an SQL null: the select below gets "0" for
    // "z is null".
    ASSERT_EQ(q.bindStr(":z", nullptr), ERR_OK);
    // Wiped before the step, so the row can get its texts only from copies taken when they were
    // bound.
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(q.step(), ERR_OK);
    EXPECT_EQ(select("select x, y, z, z is null from p"), (Rows{{"first", "second, longer", "", "0"}}));
}

TEST_F(DbQueryTest, BindingAgainAfterAStepRunsTheStatementAgain)
{
    makeT();
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("insert into t values(:a, :b)"), ERR_OK);
    ASSERT_EQ(q.bindInt(":a", 10), ERR_OK);
    ASSERT_EQ(q.bindStr(":b", "ten"), ERR_OK);
    ASSERT_EQ(q.step(), ERR_OK);
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the bind call
    // must reset it first. A reset keeps the other values, which is why the second row is 11 with
    // "ten" again.
    ASSERT_EQ(q.bindInt(":a", 11), ERR_OK);
    ASSERT_EQ(q.step(), ERR_OK) << errorOf(q);
    EXPECT_EQ(select("select a, b from t where a >= 10 order by a"), (Rows{{"10", "ten"}, {"11", "ten"}}));
}

TEST_F(DbQueryTest, BindFailures)
{
    makeT();
    Cdb_query q(&db);
    EXPECT_NE(q.bindInt(":a", 1), ERR_OK) << "no statement yet";
    EXPECT_NE(q.bindStr(":a", "x"), ERR_OK) << "no statement yet";
    ASSERT_EQ(q.prepare("select * from t where a = :a"), ERR_OK);
    EXPECT_NE(q.bindInt(":nosuch", 1), ERR_OK);
    // The error text repeats the name as it was passed, colon included.
    EXPECT_EQ(errorOf(q), "no parameter named :nosuch");
    EXPECT_NE(q.bindStr("a", "1"), ERR_OK) << "the name includes its colon";
    EXPECT_NE(q.bindStr(nullptr, "1"), ERR_OK);
}

TEST_F(DbQueryTest, PositionsFollowTheFirstAppearanceOfEachName)
{
    Cdb_query q(&db);
    // The table must exist before the insert can be prepared, since column names are resolved
    // then. The same query object is used for each text in turn; a new prepare replaces the
    // statement before it.
    ASSERT_EQ(q.prepare(kCreateCdr), ERR_OK);
    ASSERT_EQ(q.step(), ERR_OK);
    ASSERT_EQ(q.prepare(kInsertCdr), ERR_OK);
    const char *const names[] = {":direction",    ":caller_number", ":dialed_number", ":called_number",
                                 ":duration",     ":setup_time",    ":alert_time",    ":connect_time",
                                 ":release_time", ":external_line", ":service",       ":address",
                                 ":FCI"};
    // Positions count from 1: ":direction" is 1 and ":FCI" is 13. That leaves 0 free to mean that
    // there is no such parameter.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(q.parameterIndex(names[i]), i + 1) << names[i];
    EXPECT_EQ(q.parameterIndex(":nosuch"), 0);
    EXPECT_EQ(q.parameterIndex("direction"), 0) << "the name includes its colon";
    EXPECT_EQ(q.parameterIndex(nullptr), 0);
    // A name used twice is one parameter with one position. In ":b, :a, :b" the third place shares
    // position 1 and adds no position 3.
    ASSERT_EQ(q.prepare("select :b, :a, :b"), ERR_OK);
    EXPECT_EQ(q.parameterIndex(":b"), 1);
    EXPECT_EQ(q.parameterIndex(":a"), 2);
}

TEST_F(DbQueryTest, BindingByPositionStoresWhatBindingByNameStores)
{
    ASSERT_EQ(run("create table p(k int, x text, y int, z text)"), ERR_OK);
    const char *const insert = "insert into p values(:k, :x, :y, :z)";
    struct Case {
        int y;
        const char *x;
        const char *z;
    } const cases[] = {
        {0, "", nullptr},
        {-1, "first", "second, longer"},
        {INT_MIN, "\xc3\xa4 utf-8", " "},
        {INT_MAX, "'quoted'", "x"},
    };
    // Each case takes two keys, the even one for binding by name and the odd one for binding by
    // position. Ordered by k, the rows of case 1 are numbers 2 and 3, so each pair stands side by
    // side for the comparison.
    int k = 0;
    for (const Case &c : cases) {
        // Each case twice, once per way of binding; one statement for all
        // rows of a way, as a bulk load runs it.
        Cdb_query byName(&db);
        ASSERT_EQ(byName.prepare(insert), ERR_OK);
        ASSERT_EQ(byName.bindInt(":k", k), ERR_OK);
        ASSERT_EQ(byName.bindStr(":x", c.x), ERR_OK);
        ASSERT_EQ(byName.bindInt(":y", c.y), ERR_OK);
        ASSERT_EQ(byName.bindStr(":z", c.z), ERR_OK);
        ASSERT_EQ(byName.step(), ERR_OK);
        Cdb_query byPosition(&db);
        ASSERT_EQ(byPosition.prepare(insert), ERR_OK);
        ASSERT_EQ(byPosition.bindIntAt(1, k + 1), ERR_OK);
        ASSERT_EQ(byPosition.bindStrAt(2, c.x), ERR_OK);
        ASSERT_EQ(byPosition.bindIntAt(3, c.y), ERR_OK);
        ASSERT_EQ(byPosition.bindStrAt(4, c.z), ERR_OK);
        ASSERT_EQ(byPosition.step(), ERR_OK);
        k += 2;
    }
    // typeof is selected too because null and an empty text both read as "". Without it the case
    // with a null z could differ between the two ways and still compare equal.
    const Rows rows = select("select x, y, z, typeof(x), typeof(y), typeof(z) from p order by k");
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); i += 2)
        EXPECT_EQ(rows[i], rows[i + 1]) << "case " << i / 2;
}

TEST_F(DbQueryTest, BindingByPositionAfterAStepRunsTheStatementAgain)
{
    makeT();
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("insert into t values(:a, :b)"), ERR_OK);
    char buf[16];
    for (int a = 10; a < 13; ++a) {
        std::snprintf(buf, sizeof buf, "n%d", a);
        ASSERT_EQ(q.bindIntAt(1, a), ERR_OK);
        ASSERT_EQ(q.bindStrAt(2, buf), ERR_OK);
        // Wiping the buffer before the step shows that bindStrAt takes a copy, just as binding by
        // name does.
        std::memset(buf, 0, sizeof buf);
        ASSERT_EQ(q.step(), ERR_OK) << errorOf(q);
    }
    // A value not bound again stays.
    ASSERT_EQ(q.bindIntAt(1, 13), ERR_OK);
    ASSERT_EQ(q.step(), ERR_OK) << errorOf(q);
    // Row 13 was run after binding position 1 only, so it repeats the text of the row before it,
    // "n12".
    EXPECT_EQ(select("select a, b from t where a >= 10 order by a"),
              (Rows{{"10", "n10"}, {"11", "n11"}, {"12", "n12"}, {"13", "n12"}}));
}

TEST_F(DbQueryTest, TextBoundInPlaceIsReadWhenTheStatementRuns)
{
    makeT();
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("insert into t values(:a, :b)"), ERR_OK);
    // One buffer refilled for every row and bound again, as a bulk load
    // does; each row must get the text the buffer held when it ran.
    char buf[32];
    const char *const texts[] = {"", "x", "a longer text, with a comma", "\xc3\xa4"};
    int a = 20;
    for (const char *text : texts) {
        std::strcpy(buf, text);
        ASSERT_EQ(q.bindIntAt(1, a++), ERR_OK);
        // No copy is promised here: the buffer must stay alive and unchanged from this call until
        // the step is done. That spares a bulk load one copy per value, and in return the buffer
        // may be refilled only after the step.
        ASSERT_EQ(q.bindStrInPlaceAt(2, buf), ERR_OK);
        ASSERT_EQ(q.step(), ERR_OK) << errorOf(q);
    }
    // The rows hold their own text once the step has returned. If they still referred to the
    // buffer, the select below would show a run of z.
    std::memset(buf, 'z', sizeof buf); // read no more once the rows are in
    EXPECT_EQ(select("select b, typeof(b) from t where a >= 20 order by a"),
              (Rows{{"", "text"}, {"x", "text"}, {"a longer text, with a comma", "text"}, {"\xc3\xa4", "text"}}));
    // The insert has two parameters, so position 3 is the first one out of range. The error text
    // gives the position that was asked for.
    EXPECT_NE(q.bindStrInPlaceAt(3, buf), ERR_OK);
    EXPECT_EQ(errorOf(q), "no parameter at position 3");
}

TEST_F(DbQueryTest, BindByPositionFailures)
{
    makeT();
    Cdb_query q(&db);
    EXPECT_NE(q.bindIntAt(1, 1), ERR_OK) << "no statement yet";
    EXPECT_NE(q.bindStrAt(1, "x"), ERR_OK) << "no statement yet";
    EXPECT_EQ(q.parameterIndex(":a"), 0) << "no statement yet";
    ASSERT_EQ(q.prepare("select * from t where a = :a"), ERR_OK);
    // With a single parameter only position 1 is valid. The position below it, the one above it
    // and a negative one are each refused.
    EXPECT_NE(q.bindIntAt(0, 1), ERR_OK);
    EXPECT_EQ(errorOf(q), "no parameter at position 0");
    EXPECT_NE(q.bindStrAt(2, "1"), ERR_OK);
    EXPECT_EQ(errorOf(q), "no parameter at position 2");
    EXPECT_NE(q.bindIntAt(-1, 1), ERR_OK);
    // The refused calls leave the statement usable. The value 2 finds the row (2, 'two').
    ASSERT_EQ(q.bindIntAt(1, 2), ERR_OK);
    ASSERT_EQ(q.step(), ERR_ROW);
    // Columns count from 0, unlike parameter positions, so 1 is column b.
    EXPECT_EQ(std::string(q.getRow(1)), "two");
}

TEST_F(DbQueryTest, GetRowIsNeverNull)
{
    makeT();
    ASSERT_EQ(run("insert into t values(null, null)"), ERR_OK);
    // Each case is a different way of having no value to read. steps says how far the statement is
    // run first: "a = 1" matches one row, so the first step finds it and the second moves past the
    // end.
    const struct {
        const char *name;
        const char *sql; // null: no statement at all
        int steps;
        unsigned column;
    } cases[] = {
        {"null value", "select a, b from t where a is null", 1, 1},
        {"column past the end", "select a, b from t", 1, 2},
        {"huge column index", "select a, b from t", 1, 0xFFFFFFFFu},
        {"before the first step", "select a, b from t", 0, 0},
        {"after the last row", "select a, b from t where a = 1", 2, 0},
        {"statement without rows", "update t set a = a", 1, 0},
        {"no statement", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        Cdb_query q(&db);
        if (c.sql) {
            ASSERT_EQ(q.prepare(c.sql), ERR_OK) << c.name;
        }
        // The results are ignored on purpose, since some cases step to the end or run an update
        // that gives no row. What counts is the state the query is left in.
        for (int i = 0; i < c.steps; ++i)
            q.step();
        const char *text = q.getRow(c.column);
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text, "") << c.name;
        EXPECT_EQ(q.getRowU32Val(c.column), 0u) << c.name;
    }
}

TEST_F(DbQueryTest, GetRowU32ValGivesTheLow32Bits)
{
    ASSERT_EQ(run("create table n(v)"), ERR_OK);
    const struct {
        const char *name;
        // bindInt takes a signed value, so -1 stands for the bit pattern of all ones. Reading it
        // back keeps the low 32 bits without a sign: -1 gives 4294967295 and INT_MIN gives
        // 2147483648.
        int bound;
        unsigned expected;
    } bound[] = {
        {"all ones, bound as -1", -1, 4294967295u},
        {"2^31, bound as INT_MIN", INT_MIN, 2147483648u},
        {"INT_MAX", INT_MAX, 2147483647u},
        {"zero", 0, 0u},
    };
    for (const auto &c : bound) {
        // Leaves only the row inserted next, so the first row of the select is the value of this
        // case.
        ASSERT_EQ(run("delete from n"), ERR_OK);
        Cdb_query ins(&db);
        ASSERT_EQ(ins.prepare("insert into n values(:v)"), ERR_OK);
        ASSERT_EQ(ins.bindInt(":v", c.bound), ERR_OK);
        ASSERT_EQ(ins.step(), ERR_OK);

        Cdb_query q(&db);
        ASSERT_EQ(q.prepare("select v from n"), ERR_OK);
        ASSERT_EQ(q.step(), ERR_ROW);
        EXPECT_EQ(q.getRowU32Val(0), c.expected) << c.name;
    }

    // These values are written into the SQL text and evaluated by the engine. 4294967296 + 7 is
    // 2^32 + 7, whose low 32 bits are 7; the text '42' is converted to a number first.
    const struct {
        const char *name;
        const char *value;
        unsigned expected;
    } stored[] = {
        {"null", "null", 0u},
        {"integer as text", "'42'", 42u},
        {"empty text", "''", 0u},
        {"wider than 32 bits", "4294967296 + 7", 7u},
    };
    for (const auto &c : stored) {
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(("select " + std::string(c.value)).c_str()), ERR_OK) << c.name;
        ASSERT_EQ(q.step(), ERR_ROW);
        EXPECT_EQ(q.getRowU32Val(0), c.expected) << c.name;
    }
}

TEST_F(DbQueryTest, ValuesByTheirKind)
{
    // Each value is read in each form. The real 2.5 is cut to 2 as an integer, the text '42'
    // converts to 42 but keeps its kind, and a text or blob that does not begin with a number
    // gives 0.
    const struct {
        const char *name;
        const char *value;
        Cdb_query::EValueType type;
        int64_t integer;
        double real;
        // Values holding a zero byte are built with an explicit length, or the string would end at
        // that byte. The blob's literal is split after \xff because a hex escape takes in every
        // hex digit that follows, and 'A' is one.
        std::string bytes;
    } cases[] = {
        {"null", "null", Cdb_query::VALUE_NULL, 0, 0.0, ""},
        {"integer beyond 32 bits", "-9000000000", Cdb_query::VALUE_INTEGER, -9000000000LL, -9e9, "-9000000000"},
        {"real", "2.5", Cdb_query::VALUE_REAL, 2, 2.5, "2.5"},
        {"text that looks like a number", "'42'", Cdb_query::VALUE_TEXT, 42, 42.0, "42"},
        {"empty text", "''", Cdb_query::VALUE_TEXT, 0, 0.0, ""},
        {"text with a zero byte", "'a' || char(0) || 'b'", Cdb_query::VALUE_TEXT, 0, 0.0, std::string("a\0b", 3)},
        {"blob", "x'00ff41'", Cdb_query::VALUE_BLOB, 0, 0.0, std::string("\0\xff" "A", 3)},
        {"empty blob", "x''", Cdb_query::VALUE_BLOB, 0, 0.0, ""},
    };
    for (const auto &c : cases) {
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(("select " + std::string(c.value)).c_str()), ERR_OK) << c.name;
        ASSERT_EQ(q.step(), ERR_ROW) << c.name;
        EXPECT_EQ(q.getValueType(0), c.type) << c.name;
        EXPECT_EQ(q.getRowInt64(0), c.integer) << c.name;
        EXPECT_EQ(q.getRowDouble(0), c.real) << c.name;
        // The 99 stands for a size never written. Null, an empty text and an empty blob must each
        // set it to 0 and still return a pointer that is not null.
        size_t size = 99;
        const unsigned char *bytes = q.getRowBytes(0, size);
        ASSERT_NE(bytes, nullptr) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size), c.bytes) << c.name;
        // Reading it in every form leaves its kind as it was.
        EXPECT_EQ(q.getValueType(0), c.type) << c.name;
    }

    // Off a row, or past its columns: no value.
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("select 7"), ERR_OK);
    EXPECT_EQ(q.getValueType(0), Cdb_query::VALUE_NULL) << "before the first step";
    ASSERT_EQ(q.step(), ERR_ROW);
    EXPECT_EQ(q.getValueType(1), Cdb_query::VALUE_NULL) << "past the columns";
    EXPECT_EQ(q.getRowInt64(1), 0);
    size_t size = 99;
    EXPECT_NE(q.getRowBytes(1, size), nullptr);
    EXPECT_EQ(size, 0u);
    // "select 7" has one row, so this second step ends the statement. The value that was readable
    // after the first step must then be gone.
    ASSERT_EQ(q.step(), ERR_OK);
    EXPECT_EQ(q.getValueType(0), Cdb_query::VALUE_NULL) << "after the last row";
    EXPECT_EQ(q.getRowDouble(0), 0.0);
}

TEST_F(DbQueryTest, TextWithoutExactlyOneStatementIsRefusedAndNothingRuns)
{
    makeT();
    const Rows before = select("select a, b from t order by a");
    const struct {
        const char *name;
        const char *sql;
        const char *error;
    } cases[] = {
        {"delete then drop", "delete from t; drop table t", "more than one statement: run them one at a time"},
        {"second statement after blanks and ;", "delete from t ;\n ; drop table t;",
         "more than one statement: run them one at a time"},
        {"insert then select", "insert into t values(4, 'four'); select 1",
         "more than one statement: run them one at a time"},
        {"statement after a comment", "delete from t; /* next */ drop table t",
         "more than one statement: run them one at a time"},
        {"junk after the statement", "delete from t; x", "more than one statement: run them one at a time"},
        {"empty text", "", "no statement: the text holds only blanks and comments"},
        {"blanks", " \t\r\n", "no statement: the text holds only blanks and comments"},
        {"comments and semicolons", "-- delete from t;\n /* drop table t; */ ;;",
         "no statement: the text holds only blanks and comments"},
    };
    for (const auto &c : cases) {
        // Twice: a refused text must not be kept and then waved through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Cdb_query q(&db);
            EXPECT_EQ(q.prepare(c.sql), ERR_PREPARE) << c.name;
            EXPECT_EQ(errorOf(q), c.error) << c.name;
            EXPECT_EQ(q.step(), ERR_FAIL) << c.name;
            EXPECT_NE(q.query(c.sql), ERR_OK) << c.name;
        }
        // The first statement of several cases would delete the rows of t. Had it run before the
        // rest of the text was looked at, the table would now be empty.
        EXPECT_EQ(select("select a, b from t order by a"), before) << c.name;
    }
    Cdb_query q(&db);
    // A null pointer has its own error text, which sets it apart from a text that is merely empty.
    EXPECT_EQ(q.prepare(nullptr), ERR_PREPARE);
    EXPECT_EQ(errorOf(q), "no SQL text");
}

TEST_F(DbQueryTest, OneStatementWithTrailingSemicolonsAndCommentsIsAccepted)
{
    makeT();
    // Semicolons inside a comment do not begin a new statement, and neither do empty statements
    // after the first. SQLite lets an unclosed block comment run to the end of the text, so that
    // one is accepted too.
    const char *const cases[] = {
        "select count(*) from t",
        "select count(*) from t;",
        "select count(*) from t ; ;\n",
        "select count(*) from t -- counted",
        "select count(*) from t; -- counted; twice",
        "select count(*) from t; /* counted; */ ;",
        "select count(*) from t /* unclosed comment",
        "/* leading */ -- comments\n select count(*) from t",
    };
    for (const char *sql : cases)
        EXPECT_EQ(select(sql), (Rows{{"3"}})) << sql;
}

TEST_F(DbQueryTest, PrepareErrorsSayWhere)
{
    makeT();
    // Positions count from 1. In "select * form t" the word form starts at character 10. With the
    // accented letter, form is taken as a column alias and the error falls on t: character 17,
    // although it is byte 18. An error for which the engine gives no position, such as a missing
    // table, goes without one.
    const struct {
        const char *sql;
        const char *error;
    } cases[] = {
        {"select * form t", "near \"form\": syntax error at character 10"},
        // Characters, not bytes: the e-acute is two bytes of UTF-8.
        {"select '\xc3\xa9' form t", "near \"t\": syntax error at character 17"},
        {"select nosuch from t", "no such column: nosuch at character 8"},
        {"select 1 from nosuch", "no such table: nosuch"},
        {"selec 1", "near \"selec\": syntax error at character 1"},
    };
    for (const auto &c : cases) {
        Cdb_query q(&db);
        EXPECT_EQ(q.prepare(c.sql), ERR_PREPARE) << c.sql;
        EXPECT_EQ(errorOf(q), c.error) << c.sql;
    }
}

TEST_F(DbQueryTest, StepFailureKeepsTheEnginesText)
{
    ASSERT_EQ(run("create table u(k int primary key)"), ERR_OK);
    ASSERT_EQ(run("insert into u values(1)"), ERR_OK);
    Cdb_query q(&db);
    EXPECT_EQ(q.query("insert into u values(1)"), ERR_FAIL);
    EXPECT_EQ(errorOf(q), "UNIQUE constraint failed: u.k");

    // A successful prepare and step do not clear the error text. It therefore says something only
    // after a call has failed and must not be used to find out whether one did.
    ASSERT_EQ(q.prepare("insert into u values(2)"), ERR_OK);
    EXPECT_EQ(q.step(), ERR_OK);
    EXPECT_EQ(errorOf(q), "UNIQUE constraint failed: u.k") << "the last failure stays readable";
}

TEST_F(DbQueryTest, ErrorTextStaysInsideTheBuffer)
{
    // The table name is longer than the whole error buffer, so the text has to be cut.
    const std::string longName(3000, 'n');
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare(("select * from " + longName).c_str()), ERR_PREPARE);

    // 64 more bytes than getErrorInfo may use. They hold '#', and any of them that has changed
    // shows a write past the end.
    std::vector<char> buf(Cdb_query::ERROR_INFO_SIZE + 64, '#');
    q.getErrorInfo(buf.data());
    const size_t len = strnlen(buf.data(), Cdb_query::ERROR_INFO_SIZE);
    // The text fills the buffer up to the last byte, which holds the terminator. The beginning is
    // kept and the tail dropped: "no such table: " is 15 characters, followed by the first five of
    // the name.
    EXPECT_EQ(len, Cdb_query::ERROR_INFO_SIZE - 1u);
    EXPECT_EQ(std::string(buf.data(), 20), "no such table: nnnnn");
    for (size_t i = Cdb_query::ERROR_INFO_SIZE; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
}

// Statements are kept by their text between queries.

TEST_F(DbQueryTest, KeptInsertServesManyQueries)
{
    ASSERT_EQ(run(kCreateCdr), ERR_OK);
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(kInsertCdr), ERR_OK);
        // Only some parameters each time: a kept statement must not carry
        // the values of the previous record.
        if (i % 2 == 0)
            q.bindStr(":caller_number", std::to_string(i).c_str());
        else
            q.bindStr(":called_number", std::to_string(i).c_str());
        q.bindInt(":duration", i);
        ASSERT_EQ(q.step(), ERR_OK) << errorOf(q);
    }
    // The durations are 0 to 1999, so their sum is 2000 * 1999 / 2 = 1999000. A record lost or run
    // twice would change the count or the sum.
    EXPECT_EQ(select("select count(*), sum(duration) from tbl_cdr"),
              (Rows{{std::to_string(n), std::to_string(n * (n - 1) / 2)}}));
    // A parameter left unbound inserts null, not the column's default, so each record has exactly
    // one of the two numbers. A value left over from the record before would fill both.
    EXPECT_EQ(select("select count(*) from tbl_cdr where caller_number is not null and called_number is not null"),
              (Rows{{"0"}}));
    EXPECT_EQ(select("select caller_number, called_number from tbl_cdr where duration in (6, 7) order by duration"),
              (Rows{{"6", ""}, {"", "7"}}));
}

TEST_F(DbQueryTest, MoreTextsThanKeptStillGiveTheirOwnResults)
{
    // More texts than are kept, used in the same order each round. By the time a text comes up
    // again, at least KEPT_STATEMENTS others have been used since, so it has been dropped and must
    // be compiled anew. The bound round number shows that each result belongs to this run.
    const int texts = Clocal_db::KEPT_STATEMENTS + 9;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < texts; ++i) {
            const std::string sql = "select " + std::to_string(i) + ", :r";
            Cdb_query q(&db);
            ASSERT_EQ(q.prepare(sql.c_str()), ERR_OK);
            ASSERT_EQ(q.bindInt(":r", round), ERR_OK);
            ASSERT_EQ(q.step(), ERR_ROW);
            EXPECT_EQ(std::string(q.getRow(0)) + "/" + q.getRow(1), std::to_string(i) + "/" + std::to_string(round));
        }
    }
}

TEST_F(DbQueryTest, KeepIsBoundedAndDropsTheLeastRecentlyUsed)
{
    auto text = [](int i) { return "select " + std::to_string(i); };
    // The loop includes its upper bound and so uses one text more than can be kept. Each query
    // gives its statement back when it goes out of scope, so text 0 has waited longest when the
    // last one arrives.
    for (int i = 0; i <= Clocal_db::KEPT_STATEMENTS; ++i) {
        Cdb_query q(&db);
        ASSERT_EQ(q.prepare(text(i).c_str()), ERR_OK);
    }
    EXPECT_EQ(Clocal_db_engine::take(db, text(0).c_str()), nullptr) << "the oldest goes";
    // take removes the statement from the keep and hands it to the caller, so each one is given
    // back under the same text. Finding all of them shows that only one was dropped to make room.
    for (int i = 1; i <= Clocal_db::KEPT_STATEMENTS; ++i) {
        sqlite3_stmt *kept = Clocal_db_engine::take(db, text(i).c_str());
        EXPECT_NE(kept, nullptr) << text(i);
        Clocal_db_engine::give(db, text(i).c_str(), kept);
    }
    // "select 1" was given back just above. The extra blank makes this another text, although it
    // means the same to the engine.
    EXPECT_EQ(Clocal_db_engine::take(db, "select 1 "), nullptr) << "kept by the exact text";
}

TEST_F(DbQueryTest, AbandonedSelectDoesNotHoldTheDatabase)
{
    const struct {
        const char *name;
        // Statements to run after the abandoned select, in order; a null ends the list early.
        const char *const follow[3];
    } cases[] = {
        {"drop the table read", {"drop table t", nullptr, nullptr}},
        {"a transaction by hand", {"begin", "insert into t values(9, 'nine')", "commit"}},
    };
    for (const auto &c : cases) {
        run("drop table if exists t");
        makeT();
        {
            // The query goes out of scope after one row of three. Its statement has to be reset at
            // that point: SQLite refuses to drop a table while a select on it is still running.
            Cdb_query q(&db);
            ASSERT_EQ(q.prepare("select a from t"), ERR_OK);
            ASSERT_EQ(q.step(), ERR_ROW);
        }
        // Kept, and handed out again as new.
        sqlite3_stmt *kept = Clocal_db_engine::take(db, "select a from t");
        ASSERT_NE(kept, nullptr) << c.name;
        // A statement that has been stepped but neither finished nor reset counts as busy. 0 shows
        // that it was reset before it was kept.
        EXPECT_EQ(sqlite3_stmt_busy(kept), 0) << c.name;
        Clocal_db_engine::give(db, "select a from t", kept);

        for (const char *sql : c.follow) {
            if (!sql)
                break;
            Cdb_query q(&db);
            EXPECT_EQ(q.query(sql), ERR_OK) << c.name << ": " << sql << ": " << errorOf(q);
        }
        // Autocommit is on only outside a transaction. This shows that the commit really ended the
        // one begun by hand, and that the dropped select left none open.
        EXPECT_NE(sqlite3_get_autocommit(Clocal_db_engine::handle(db)), 0) << c.name;
    }
}

TEST_F(DbQueryTest, KeptSelectFollowsSchemaChanges)
{
    makeT();
    EXPECT_EQ(select("select * from t where a = 1"), (Rows{{"1", "one"}}));
    ASSERT_EQ(run("alter table t add column c text default 'c'"), ERR_OK);
    // The text is the same as before, so the statement may come from the keep, compiled when t had
    // two columns. It must be compiled again for the new column to show; the old rows get its
    // default 'c'.
    EXPECT_EQ(select("select * from t where a = 1"), (Rows{{"1", "one", "c"}}));
    ASSERT_EQ(run("drop table t"), ERR_OK);
    // The kept statement is compiled again when it runs, and fails then.
    Cdb_query q(&db);
    // The missing table may be noticed by prepare or only by the step, depending on whether the
    // statement was kept. Either is accepted, as long as the result is a failure with the engine's
    // text.
    const EerrNo prepared = q.prepare("select * from t where a = 1");
    const EerrNo result = prepared == ERR_OK ? q.step() : prepared;
    EXPECT_NE(result, ERR_OK);
    EXPECT_NE(result, ERR_ROW);
    EXPECT_EQ(errorOf(q), "no such table: t");
}

TEST_F(DbQueryTest, QueryRunsToTheEndAndReleasesTheStatement)
{
    makeT();
    Cdb_query q(&db);
    EXPECT_EQ(q.query("select * from t"), ERR_OK) << "rows are read and dropped";
    // query lets go of its statement when it is done, so there are no columns left to count, and
    // the same object can run the next text.
    EXPECT_EQ(q.getColumnCnt(), 0u);
    EXPECT_EQ(q.query("update t set b = upper(b) where a = 2"), ERR_OK);
    EXPECT_EQ(run("drop table t"), ERR_OK) << "nothing of the select is left running";
}

TEST_F(DbQueryTest, ReadOnlyStatementsAndColumnNames)
{
    makeT();
    // Read-only is a matter of whether the statement itself writes, not of whether it returns
    // rows. "update ... returning" gives rows and still counts as writing, while "begin" changes
    // no data and counts as reading.
    struct Case {
        const char *sql;
        bool readOnly;
    } const cases[] = {
        {"select a, b from t", true},
        {"with c(x) as (values (1)) select x from c", true},
        {"begin", true},
        {"insert into t values (4, 'four')", false},
        {"update t set b = 'x' returning a", false},
        {"delete from t", false},
        {"create table u (c)", false},
        {"drop table t", false},
    };
    for (const Case &c : cases) {
        Cdb_query q(&db);
        // The statements are only prepared, never stepped, so t is still there for each later case
        // even though the list holds a delete and a drop.
        ASSERT_EQ(q.prepare(c.sql), ERR_OK) << c.sql;
        EXPECT_EQ(q.isReadOnly(), c.readOnly) << c.sql;
    }
    Cdb_query unprepared(&db);
    EXPECT_FALSE(unprepared.isReadOnly());

    Cdb_query q(&db);
    ASSERT_EQ(q.prepare("select a, b as \"the, text\", a + 1 from t"), ERR_OK);
    EXPECT_STREQ(q.getColumnName(0), "a");
    EXPECT_STREQ(q.getColumnName(1), "the, text");
    // A column without an alias that is not a plain column is named by the text of its expression.
    EXPECT_STREQ(q.getColumnName(2), "a + 1");
    EXPECT_STREQ(q.getColumnName(3), "") << "past the columns";
    EXPECT_STREQ(unprepared.getColumnName(0), "");
}

TEST_F(DbQueryTest, TheProgressHandlerStopsARunningStatement)
{
    makeT();
    const char *const endless =
        "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
    int checks = 0;
    // The handler is called again and again as the statement runs, about every 100 steps of the
    // engine, and returns true to let it go on. ++checks < 50 holds for calls 1 to 49 and fails at
    // the 50th. checks is captured by reference, so it must live as long as the handler is set.
    db.setProgressHandler(100, [&checks] { return ++checks < 50; });
    Cdb_query q(&db);
    ASSERT_EQ(q.prepare(endless), ERR_OK);
    EXPECT_EQ(q.step(), ERR_FAIL);
    EXPECT_EQ(errorOf(q), "interrupted");
    EXPECT_EQ(checks, 50);

    // An insert stopped half way leaves nothing behind.
    checks = 0;
    // The counter was put back to 0 so that this insert gets 49 calls of grace as well. Otherwise
    // the first call would make it 51 and stop the statement before it had written any rows.
    EXPECT_EQ(run("insert into t select x, 'many' from (with recursive c(x) as (select 1 union all select x + 1 "
                  "from c) select x from c)"),
              ERR_FAIL);
    EXPECT_EQ(select("select count(*) from t"), (Rows{{"3"}}));

    // Once the handler is gone, a long statement runs to its end.
    db.setProgressHandler(0, nullptr);
    // checks stands at 50 from the insert, so a handler still in place would stop this statement
    // at its first call. Reaching 100000 shows that it has been taken away.
    EXPECT_EQ(select("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
                     "select count(*) from c"),
              (Rows{{"100000"}}));
}

TEST_F(DbQueryTest, ChangeCountCountsRowsChanged)
{
    // The count runs on from the opening of the database and is not per statement. Creating the
    // table adds nothing and the insert adds 3; the update touches the rows 2 and 3, which makes
    // 5; the delete of all three makes 8. The select leaves it as it was.
    EXPECT_EQ(db.changeCount(), 0);
    makeT();
    EXPECT_EQ(db.changeCount(), 3);
    select("select * from t");
    EXPECT_EQ(run("update t set b = 'x' where a > 1"), ERR_OK);
    EXPECT_EQ(db.changeCount(), 5);
    EXPECT_EQ(run("delete from t"), ERR_OK);
    EXPECT_EQ(db.changeCount(), 8);
    EXPECT_EQ(Clocal_db(nullptr).changeCount(), 0) << "a database that did not open";
}

} // namespace
