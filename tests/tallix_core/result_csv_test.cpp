// A statement's result saved as CSV for spreadsheets.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "tallix/core/result_csv.h"
#include "test_support.h"

namespace {

// Gives "<missing>" for a file that can't be opened, so a test can tell it from an empty one.
// Binary mode keeps the line ends as stored.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the caller goes on.
void writeAll(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CsvAppendField, QuotesOnlyWhatNeedsIt)
{
    // A comma, a quote, a line feed or a carriage return calls for quotes; outer spaces and
    // semicolons don't. Inside the quotes each quote is doubled, so a value of one quote becomes
    // four: two for itself and two around it.
    struct Case {
        const char *value;
        const char *field;
    } const cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {" spaces kept ", " spaces kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"semi;colon", "semi;colon"},
    };
    for (const Case &c : cases) {
        // Starting with text already in the line shows that the field is appended and what was
        // there stays.
        std::string line = "x,";
        CsvAppendField(c.value, std::strlen(c.value), line);
        EXPECT_EQ(line, std::string("x,") + c.field) << c.value;
    }
    // A value holding a zero byte is taken by its length.
    std::string line;
    // The four bytes are a, zero, comma and b. Measured as a C string the value would end after
    // "a" and need no quotes; with them the field is six bytes long.
    CsvAppendField("a\0,b", 4, line);
    EXPECT_EQ(line, std::string("\"a\0,b\"", 6));
}

class SaveResultCsvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(Cdb_query(&db).query("create table t (n, s)"), ERR_OK);
        // Each row brings one special case: plain text, a comma, quotes, a line break inside the
        // value, and a null.
        ASSERT_EQ(Cdb_query(&db).query("insert into t values (1, 'plain'), (2, 'a, b'), (3, 'say \"hi\"'), "
                                       "(4, 'two' || char(13, 10) || 'lines'), (5, null)"),
                  ERR_OK);
    }
    bool save(const char *statement, std::string &reason, const std::atomic<bool> *stop = nullptr,
              std::atomic<long long> *rows = nullptr)
    {
        return SaveResultCsv(&db, statement, target.c_str(), stop, rows, reason);
    }

    // Members are initialised in the order they are declared, so dir must stay ahead of target,
    // which is built from its path.
    TempDir dir;
    std::string target = dir.path() + "/result.csv";
    Clocal_db db{":memory:"};
};

TEST_F(SaveResultCsvTest, WritesAHeaderAndEveryRow)
{
    std::string reason;
    // Starting at -1 makes sure that the number read afterwards was set by the save.
    std::atomic<long long> rows{-1};
    ASSERT_TRUE(save("select n, s as \"the, text\" from t order by n", reason, nullptr, &rows)) << reason;
    // The header follows the same quoting rule as the values, here for a column name with a comma.
    // Lines end in CR LF, and the null in row 5 is an empty field without quotes.
    EXPECT_EQ(readAll(target), "n,\"the, text\"\r\n"
                               "1,plain\r\n"
                               "2,\"a, b\"\r\n"
                               "3,\"say \"\"hi\"\"\"\r\n"
                               "4,\"two\r\nlines\"\r\n"
                               "5,\r\n");
    EXPECT_EQ(rows.load(), 5);

    // No rows: the header alone.
    ASSERT_TRUE(save("select n from t where n > 9", reason)) << reason;
    // The shorter result replaces the six-line file entirely; nothing of the earlier save remains
    // behind it.
    EXPECT_EQ(readAll(target), "n\r\n");
}

// Printed to a stream as the rows come: the same bytes as the saved file,
// and a failed statement says why.
TEST_F(SaveResultCsvTest, TheStreamGetsTheSavedText)
{
    // Rows enough for several pieces of text.
    ASSERT_EQ(Cdb_query(&db).query("with recursive k(v) as (select 6 union all select v + 1 from k where v < 60000) "
                                   "insert into t select v, printf('row %d, with a comma', v) from k"),
              ERR_OK);
    // The first statement gives 60000 rows, the 5 from SetUp and the 59995 numbered 6 to 60000.
    // The second matches none, so the header alone is compared.
    for (const char *statement : {"select n, s from t order by n", "select n from t where n > 1e9"}) {
        SCOPED_TRACE(statement);
        std::string reason;
        ASSERT_TRUE(save(statement, reason)) << reason;
        const std::string printedPath = dir.path() + "/printed.csv";
        FILE *out = std::fopen(printedPath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(WriteResultCsv(&db, statement, out, reason)) << reason;
        std::fclose(out);
        EXPECT_EQ(readAll(printedPath), readAll(target));
    }
    std::string reason;
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(WriteResultCsv(&db, "select n from nowhere", out, reason));
    EXPECT_NE(reason.find("nowhere"), std::string::npos) << reason;
    std::fclose(out);
}

TEST_F(SaveResultCsvTest, NothingIsSavedAndTheOldFileStaysWhenItCannotBeWhole)
{
    std::atomic<bool> stopped{true};
    // The delete returns rows just as a select does, so having a result is not enough for a
    // statement to be run. The abs case asks for the positive form of -9223372036854775808, which
    // doesn't fit in 64 bits, so it prepares well and fails while stepping.
    struct Case {
        const char *name;
        const char *statement;
        const std::atomic<bool> *stop;
        std::string reason;
    } const cases[] = {
        {"a statement that changes the store", "delete from t returning n", nullptr,
         "not run: the statement would change the database"},
        {"one that fails", "select n from no_such_table", nullptr, "no such table: no_such_table"},
        {"one that fails after rows", "select abs(n - n - 9223372036854775807 - 1) from t", nullptr,
         "integer overflow"},
        {"one stopped", "select n from t", &stopped, "stopped"},
    };
    for (const Case &c : cases) {
        // Written anew for each case, so damage done by one case can't carry over into the next.
        writeAll(target, "old content");
        std::string reason;
        EXPECT_FALSE(save(c.statement, reason, c.stop)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(readAll(target), "old content") << c.name;
        EXPECT_EQ(listDir(dir.path()).size(), 1u) << c.name << ": no file left beside it";
    }
    // Asks the table itself, since an unchanged file alone would not show that the delete was
    // refused before it took effect.
    Cdb_query count(&db);
    ASSERT_EQ(count.prepare("select count(*) from t"), ERR_OK);
    ASSERT_EQ(count.step(), ERR_ROW);
    EXPECT_STREQ(count.getRow(0), "5") << "the delete did not run";
}

TEST_F(SaveResultCsvTest, AWriteFailingHalfWayLeavesTheOldFile)
{
    // Some 4 MB of rows, and room for 1 MB in the file.
    ASSERT_EQ(Cdb_query(&db).query("insert into t select x, hex(randomblob(100)) from (with recursive c(x) as "
                                   "(select 1 union all select x + 1 from c where x < 20000) select x from c)"),
              ERR_OK);
    writeAll(target, "old content");
    // The limit on file size applies to the whole process and its hard part can't normally be
    // raised again, so it is set in a child and the test process keeps writing freely.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with EFBIG, whose text is the reason expected below.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit room{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &room);
        std::string reason;
        const bool saved = save("select * from t", reason);
        // A failed expectation in the child would not reach the parent's results, so the four
        // conditions are folded into the exit status. _exit skips destructors and exit handlers
        // inherited from the test, which belong to the parent.
        _exit(!saved && reason == "File too large" && readAll(target) == "old content" &&
                      listDir(dir.path()).size() == 1
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status of its own, so WIFEXITED is checked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(SaveResultCsvTest, AFileThatCannotBeWrittenSaysWhy)
{
    std::string reason;
    // save() reads target at the time of the call, so changing it after SetUp is enough.
    target = dir.path() + "/no/such/dir/result.csv";
    EXPECT_FALSE(save("select n from t", reason));
    EXPECT_EQ(reason, "No such file or directory");
}

} // namespace
