// The store's bulk load: what the Open command relies on when it fills the
// store with a file's records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"

namespace {

using Rows = std::vector<std::string>;

Rows column(const char *sql)
{
    Rows rows;
    Cdb_query query(cdr_db);
    if (query.prepare(sql) != ERR_OK)
        return {"prepare failed"};
    while (query.step() == ERR_ROW)
        rows.emplace_back(query.getRow(0));
    return rows;
}

const char *const kIndexes = "select name || ': ' || sql from sqlite_master where type = 'index' and "
                             "tbl_name = 'tbl_cdr' order by name";

Ccdr_record record(int i)
{
    Ccdr_record r;
    r.reset();
    r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME | CDRF_ADDRESS_B;
    r.direction = 1;
    r.duration = static_cast<uint32_t>(i);
    r.setup_time = 1774747800 + i;
    std::snprintf(r.caller_number, sizeof r.caller_number, "0301%04d", i);
    std::snprintf(r.called_number, sizeof r.called_number, "900");
    std::snprintf(r.address_b, sizeof r.address_b, "10.0.0.%d", i % 256);
    return r;
}

class CdrStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        CdrDbOpen();
        ASSERT_NE(cdr_db, nullptr);
    }
};

TEST_F(CdrStore, BulkLoadStoresWhatPlainInsertsStoreAndRebuildsTheIndexes)
{
    const Rows indexes = column(kIndexes);
    ASSERT_EQ(indexes.size(), 3u);

    for (int i = 0; i < 50; ++i) {
        const Ccdr_record r = record(i);
        ASSERT_EQ(CdrDbInsert(&r), 0);
    }
    const Rows plain = column("select * from tbl_cdr");

    CdrDbDeleteAll();
    {
        Ccdr_store::Bulk_load load(CdrViewerStore(), true);
        EXPECT_TRUE(column(kIndexes).empty()) << "built once at the end, not row by row";
        for (int i = 0; i < 50; ++i) {
            const Ccdr_record r = record(i);
            ASSERT_EQ(CdrDbInsert(&r), 0);
        }
    }

    EXPECT_EQ(column("select * from tbl_cdr"), plain);
    EXPECT_EQ(column(kIndexes), indexes) << "the same names and definitions";
    EXPECT_EQ(column("select caller_number from tbl_cdr indexed by tbl_cdr_index_clr where caller_number = "
                     "'03010007'"),
              Rows{"03010007"});
}

TEST_F(CdrStore, BulkLoadKeepsAUniqueIndexAndTheUsersTransaction)
{
    Cdb_query(cdr_db).query("create unique index user_unique on tbl_cdr(caller_number)");
    Cdb_query(cdr_db).query("begin");

    {
        Ccdr_store::Bulk_load load(CdrViewerStore(), true);
        {
            Ccdr_store::Bulk_load second(CdrViewerStore(), true); // a second one changes nothing
        }
        EXPECT_EQ(column("select name from sqlite_master where type = 'index' and tbl_name = 'tbl_cdr'"),
                  Rows{"user_unique"});
        const Ccdr_record r = record(1);
        EXPECT_EQ(CdrDbInsert(&r), 0);
        EXPECT_EQ(CdrDbInsert(&r), 1) << "the unique index rejects the second copy as it arrives";
    }

    EXPECT_EQ(column("select count(*) from tbl_cdr"), Rows{"1"});
    EXPECT_EQ(Cdb_query(cdr_db).query("rollback"), ERR_OK) << "the transaction the user began is still open";
    EXPECT_EQ(column("select count(*) from tbl_cdr"), Rows{"0"});
    EXPECT_EQ(column(kIndexes).size(), 4u);
}

TEST_F(CdrStore, WithoutABulkLoadEveryInsertStandsAlone)
{
    const Ccdr_record r = record(3);
    EXPECT_EQ(CdrDbInsert(&r), 0);
    Ccdr_record blank;
    blank.reset();
    EXPECT_EQ(CdrDbInsert(&blank), 4);
    EXPECT_EQ(CdrDbInsert(nullptr), 4);
    // Committed at once: a rollback has nothing to take back.
    EXPECT_NE(Cdb_query(cdr_db).query("rollback"), ERR_OK);
    EXPECT_EQ(column("select address from tbl_cdr"), Rows{"10.0.0.3"});
    EXPECT_EQ(column(kIndexes).size(), 3u);
}

} // namespace
