// The engine hooks of Clocal_db: SQL functions of the program's own, and a
// callback while statements run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "stowix2/db_function_call.h"
#include "stowix2/db_query.h"
#include "stowix2/local_db.h"

namespace {

// The first column of the only row of a select, as text ("NULL" for none),
// or "error: ..." when the statement failed.
std::string selectOne(Clocal_db &db, const char *sql)
{
    Cdb_query q(&db);
    if (q.prepare(sql) != ERR_OK || q.step() != ERR_ROW) {
        char error[Cdb_query::ERROR_INFO_SIZE];
        q.getErrorInfo(error);
        return std::string("error: ") + error;
    }
    std::string value = q.getRow(0);
    return value.empty() ? "NULL" : value;
}

// twice(x): 2 * x for text that reads as a whole number, else NULL.
void twice(Cdb_function_call &call)
{
    const char *text = call.text(0);
    char *end = nullptr;
    if (!text || !*text)
        return call.setNull();
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0')
        return call.setNull();
    call.setInt64(2 * value);
}

TEST(DbFunction, ArgumentsAndResults)
{
    Clocal_db db(":memory:");
    ASSERT_TRUE(db.createFunction("twice", 1, twice));
    EXPECT_EQ(selectOne(db, "select twice('21')"), "42");
    EXPECT_EQ(selectOne(db, "select twice(-3000000000)"), "-6000000000"); // a number arrives as its text
    EXPECT_EQ(selectOne(db, "select twice('x') is null"), "1");
    EXPECT_EQ(selectOne(db, "select twice(null) is null"), "1");
    EXPECT_EQ(selectOne(db, "select typeof(twice('1'))"), "integer");
    // A function is made for its number of arguments only.
    EXPECT_EQ(selectOne(db, "select twice(1, 2)").rfind("error: ", 0), 0u);

    int seen = -1;
    ASSERT_TRUE(db.createFunction("count_args", -1, [&seen](Cdb_function_call &call) {
        seen = call.argCount();
        call.setInt64(call.text(call.argCount()) == nullptr && call.text(-1) == nullptr);
    }));
    EXPECT_EQ(selectOne(db, "select count_args(1, 'a', null)"), "1");
    EXPECT_EQ(seen, 3);
}

TEST(DbFunction, DeterministicSoAllowedInIndexes)
{
    Clocal_db db(":memory:");
    ASSERT_TRUE(db.createFunction("twice", 1, twice));
    Cdb_query q(&db);
    ASSERT_EQ(q.query("create table t(x)"), ERR_OK);
    // The engine accepts only deterministic functions in an index.
    EXPECT_EQ(q.query("create index t_twice on t(twice(x))"), ERR_OK);
    EXPECT_EQ(q.query("insert into t values('5')"), ERR_OK);
    EXPECT_EQ(selectOne(db, "select x from t where twice(x) = 10"), "5");
}

TEST(DbFunction, ExceptionFailsTheStatement)
{
    Clocal_db db(":memory:");
    ASSERT_TRUE(db.createFunction("boom", 0, [](Cdb_function_call &) { throw std::runtime_error("no"); }));
    EXPECT_EQ(selectOne(db, "select boom()"), "error: the function failed");
    EXPECT_EQ(selectOne(db, "select 7"), "7"); // the connection goes on
}

TEST(DbFunction, CallbackReleasedWhenReplacedClosedOrRefused)
{
    auto token = std::make_shared<int>(0);
    auto holding = [token](Cdb_function_call &call) { call.setInt64(*token); };
    {
        Clocal_db db(":memory:");
        ASSERT_TRUE(db.createFunction("f", 0, holding));
        EXPECT_EQ(token.use_count(), 3); // here, in `holding`, in the engine
        ASSERT_TRUE(db.createFunction("f", 0, [](Cdb_function_call &call) { call.setInt64(1); }));
        EXPECT_EQ(token.use_count(), 2);
        EXPECT_EQ(selectOne(db, "select f()"), "1");

        ASSERT_TRUE(db.createFunction("g", 0, holding));
        EXPECT_EQ(token.use_count(), 3);
        // More arguments than the engine allows.
        EXPECT_FALSE(db.createFunction("h", 1000, holding));
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_EQ(token.use_count(), 2);

    Clocal_db closed(nullptr);
    EXPECT_FALSE(closed.createFunction("f", 0, holding));
    EXPECT_FALSE(closed.createFunction("f", 0, nullptr));
    EXPECT_EQ(token.use_count(), 2);
}

// A statement that takes many engine steps: counting to 200 000.
const char *const kLongCount = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200000) "
                               "select count(*) from n";

TEST(DbProgress, CalledWhileAStatementRunsAndCanStopIt)
{
    Clocal_db db(":memory:");
    int calls = 0;
    db.setProgressHandler(1000, [&calls]() {
        ++calls;
        return true;
    });
    EXPECT_EQ(selectOne(db, kLongCount), "200000");
    EXPECT_GT(calls, 100); // millions of steps, one call per thousand

    calls = 0;
    db.setProgressHandler(1000, [&calls]() { return ++calls < 5; });
    EXPECT_EQ(selectOne(db, kLongCount), "error: interrupted");
    EXPECT_EQ(calls, 5);

    // An exception stops it as well, and the connection goes on.
    db.setProgressHandler(1000, []() -> bool { throw std::runtime_error("no"); });
    EXPECT_EQ(selectOne(db, kLongCount), "error: interrupted");

    db.setProgressHandler(1000, nullptr);
    calls = 0;
    EXPECT_EQ(selectOne(db, kLongCount), "200000");
    EXPECT_EQ(calls, 0);

    Clocal_db closed(nullptr);
    closed.setProgressHandler(1, []() { return true; }); // nothing to watch: ignored
}

// A temporary database holds its pages in memory up to the bytes it is
// given and goes on in a file of the temporary directory past them; the
// file never has a name there. ":memory:" never has a file.
TEST(DbMemory, ATemporaryDatabaseGoesOnInItsFilePastItsMemory)
{
    char dir[] = "/tmp/stowix2_memory_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    EXPECT_FALSE(Clocal_db::setTemporaryDirectory("/nonexistent/stowix2"));
    ASSERT_TRUE(Clocal_db::setTemporaryDirectory(dir));

    const struct {
        const char *name;
        const char *file;
        long long bytes;
        bool onDisk;
    } kCases[] = {
        {"in memory, small budget", ":memory:", 1 << 20, false},
        {"temporary, fits", "", 64 << 20, false},
        {"temporary, past its memory", "", 1 << 20, true},
        {"temporary, past less than the usual cache", "", 256 << 10, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Clocal_db db(c.file);
        ASSERT_TRUE(db.setMemoryBytes(c.bytes));
        // Some 5 MB of rows in one change, then an index sorted over them.
        Cdb_query insert(&db);
        ASSERT_EQ(insert.query("create table t(a, b)"), ERR_OK);
        ASSERT_EQ(insert.query("insert into t with recursive n(i) as (select 1 union all select i + 1 from n "
                               "where i < 20000) select i, printf('%0200d', i) from n"),
                  ERR_OK);
        Cdb_query index(&db);
        ASSERT_EQ(index.query("create index t_b on t(b)"), ERR_OK);
        EXPECT_EQ(db.fileBytes() > (2 << 20), c.onDisk) << db.fileBytes();
        if (!c.onDisk) {
            EXPECT_EQ(db.fileBytes(), 0);
        }
        EXPECT_EQ(selectOne(db, "select count(*) || ' ' || sum(a) || ' ' || sum(length(b)) from t indexed by t_b "
                                "where b > ''"),
                  "20000 200010000 4000000");
    }
    EXPECT_EQ(rmdir(dir), 0) << "nothing is left in the directory";
    EXPECT_FALSE(Clocal_db(nullptr).setMemoryBytes(1 << 20));
    EXPECT_EQ(Clocal_db(nullptr).fileBytes(), 0);
    ASSERT_TRUE(Clocal_db::setTemporaryDirectory(nullptr));
}

} // namespace
