// Cdb_savepoint, alone and inside a transaction the user opened by hand.
#include <gtest/gtest.h>
#include "local_db_engine.h"

#include <string>

#include "stowix2/db_query.h"
#include "stowix2/db_savepoint.h"
#include "stowix2/local_db.h"

namespace {

// Shows when rows written under a Cdb_savepoint become permanent and who ends the transaction.
// Each test starts with a fresh in-memory database and an empty table t. The savepoint lives in an
// inner block because its release happens at the closing brace; the checks after that brace read
// the transaction state and the row count. Everything runs on the one connection db, since both a
// ":memory:" database and an open transaction belong to their connection.
class DbSavepointTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run("create table t(a int)"), ERR_OK); }

    EerrNo run(const char *sql)
    {
        Cdb_query q(&db);
        return q.query(sql);
    }

    // Gives the count as text, so callers compare with "2" and not 2. The checks are EXPECT
    // because ASSERT can't be used in a function that returns a value.
    std::string count()
    {
        Cdb_query q(&db);
        EXPECT_EQ(q.prepare("select count(*) from t"), ERR_OK);
        EXPECT_EQ(q.step(), ERR_ROW);
        return q.getRow(0);
    }

    // SQLite turns autocommit off for a begin and also for a savepoint opened outside a
    // transaction, so this sees both.
    bool inTransaction() { return sqlite3_get_autocommit(Clocal_db_engine::handle(db)) == 0; }

    Clocal_db db{":memory:"};
};

TEST_F(DbSavepointTest, WithoutATransactionReleaseCommits)
{
    {
        Cdb_savepoint sp(&db);
        EXPECT_TRUE(inTransaction());
        ASSERT_EQ(run("insert into t values(1)"), ERR_OK);
        ASSERT_EQ(run("insert into t values(2)"), ERR_OK);
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(count(), "2");
    EXPECT_EQ(run("rollback"), ERR_FAIL) << "nothing left to roll back";
    EXPECT_EQ(count(), "2");
}

TEST_F(DbSavepointTest, InsideAUserTransactionItStaysTheUsers)
{
    ASSERT_EQ(run("begin"), ERR_OK);
    ASSERT_EQ(run("insert into t values(1)"), ERR_OK);
    {
        Cdb_savepoint sp(&db);
        ASSERT_EQ(run("insert into t values(2)"), ERR_OK);
    }
    EXPECT_TRUE(inTransaction()) << "the user's transaction stays open";
    // The same connection sees its own uncommitted rows, hence 2 here and 0 after the rollback.
    EXPECT_EQ(count(), "2");
    ASSERT_EQ(run("rollback"), ERR_OK);
    EXPECT_EQ(count(), "0") << "the rows inside the savepoint were never committed on their own";
}

TEST_F(DbSavepointTest, NestedSavepointsCommitWithTheOutermost)
{
    {
        Cdb_savepoint outer(&db);
        {
            Cdb_savepoint inner(&db);
            ASSERT_EQ(run("insert into t values(1)"), ERR_OK);
        }
        // Releasing the inner savepoint only folds its row into the outer one; nothing is
        // committed yet.
        EXPECT_TRUE(inTransaction());
        ASSERT_EQ(run("insert into t values(2)"), ERR_OK);
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(count(), "2");
}

TEST_F(DbSavepointTest, UserEndingTheTransactionInsideLeavesAWorkingDatabase)
{
    const struct {
        const char *name;
        const char *end;
        const char *rows;
    } cases[] = {
        {"commit inside", "commit", "1"},
        {"rollback inside", "rollback", "0"},
    };
    for (const auto &c : cases) {
        // Clears the row that the previous case's last insert left, so each case counts from zero.
        ASSERT_EQ(run("delete from t"), ERR_OK);
        {
            Cdb_savepoint sp(&db);
            ASSERT_EQ(run("insert into t values(1)"), ERR_OK);
            // Ending the transaction also removes the savepoint, so the closing brace finds
            // nothing to release. The commit keeps the row (1), the rollback drops it (0).
            ASSERT_EQ(run(c.end), ERR_OK) << c.name;
        }
        EXPECT_FALSE(inTransaction()) << c.name;
        EXPECT_EQ(count(), c.rows) << c.name;
        EXPECT_EQ(run("insert into t values(2)"), ERR_OK) << c.name;
    }
}

TEST_F(DbSavepointTest, SavepointThatCouldNotOpenReleasesNothing)
{
    // The user's own savepoint of the same name must outlive ours when ours
    // never opened.
    Clocal_db closed("/nonexistent-dir/sub/cdr.db");
    ASSERT_FALSE(closed.isOpen());
    { Cdb_savepoint sp(&closed); }
    { Cdb_savepoint sp(nullptr); }

    ASSERT_EQ(run("begin"), ERR_OK);
    ASSERT_EQ(run("insert into t values(1)"), ERR_OK);
    EXPECT_TRUE(inTransaction());
    ASSERT_EQ(run("rollback"), ERR_OK);
    EXPECT_EQ(count(), "0");
}

} // namespace
