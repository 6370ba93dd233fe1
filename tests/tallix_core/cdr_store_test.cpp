// The store's bulk load: what the Open command relies on when it fills the
// store with a file's records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

namespace {

using Rows = std::vector<std::string>;

// Runs a statement on the store's open database and collects the first column of the rows as text.
// A statement that doesn't prepare gives the single row "prepare failed", so it can't pass for an
// empty result where a test expects no rows.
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

// Joins name and definition into one text, so an index rebuilt under its old name but over other
// columns still shows as a difference. The sort by name keeps the order in which the indexes were
// created out of the comparison.
const char *const kIndexes = "select name || ': ' || sql from sqlite_master where type = 'index' and "
                             "tbl_name = 'tbl_cdr' order by name";

Ccdr_record record(int i)
{
    Ccdr_record r;
    r.reset();
    r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME | CDRF_ADDRESS_B;
    r.direction = 1;
    r.duration = static_cast<uint32_t>(i);
    // 1774747800 is 2026-03-29 01:30:00 UTC; record i is set up i seconds later.
    r.setup_time = 1774747800 + i;
    std::snprintf(r.caller_number, sizeof r.caller_number, "0301%04d", i);
    std::snprintf(r.called_number, sizeof r.called_number, "900");
    std::snprintf(r.address_b, sizeof r.address_b, "10.0.0.%d", i % 256);
    return r;
}

class CdrStore : public ::testing::Test {
protected:
    // The tests count rows from zero and indexes from three, so this call must leave a fresh store
    // even when an earlier test added rows or an index of its own.
    void SetUp() override
    {
        CdrDbOpen();
        ASSERT_NE(cdr_db, nullptr);
    }
};

TEST_F(CdrStore, BulkLoadStoresWhatPlainInsertsStoreAndRebuildsTheIndexes)
{
    const Rows indexes = column(kIndexes);
    // Without this check, two empty lists would compare equal at the end and the test would prove
    // nothing.
    ASSERT_EQ(indexes.size(), 3u);

    for (int i = 0; i < 50; ++i) {
        const Ccdr_record r = record(i);
        ASSERT_EQ(CdrDbInsert(&r), 0);
    }
    const Rows plain = column("select * from tbl_cdr");

    // The second load must start from an empty table, or its 50 rows would come on top of the
    // first 50.
    CdrDbDeleteAll();
    {
        // The indexes are gone while this object lives and come back when it is destroyed, so the
        // checks on the rebuilt indexes have to stand after the closing brace of this block.
        Ccdr_store::Bulk_load load(CdrViewerStore(), true);
        EXPECT_TRUE(column(kIndexes).empty()) << "built once at the end, not row by row";
        for (int i = 0; i < 50; ++i) {
            const Ccdr_record r = record(i);
            ASSERT_EQ(CdrDbInsert(&r), 0);
        }
    }

    EXPECT_EQ(column("select * from tbl_cdr"), plain);
    EXPECT_EQ(column(kIndexes), indexes) << "the same names and definitions";
    // SQLite refuses to prepare a statement whose "indexed by" names an index that is missing or
    // unusable. The row of record(7) coming back therefore shows that the rebuilt index exists and
    // finds its entry.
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
            // This load begins and ends inside the first one. The index list read right after it
            // shows that its end did not bring the dropped indexes back early.
            Ccdr_store::Bulk_load second(CdrViewerStore(), true); // a second one changes nothing
        }
        EXPECT_EQ(column("select name from sqlite_master where type = 'index' and tbl_name = 'tbl_cdr'"),
                  Rows{"user_unique"});
        // Both inserts carry the caller number "03010001", the column of the unique index. The
        // first returns 0 and the second 1, which would not happen if that index were dropped for
        // the load like the others.
        const Ccdr_record r = record(1);
        EXPECT_EQ(CdrDbInsert(&r), 0);
        EXPECT_EQ(CdrDbInsert(&r), 1) << "the unique index rejects the second copy as it arrives";
    }

    EXPECT_EQ(column("select count(*) from tbl_cdr"), Rows{"1"});
    // SQLite reports an error for a rollback outside a transaction, so ERR_OK here means the load
    // neither committed nor ended the one begun above.
    EXPECT_EQ(Cdb_query(cdr_db).query("rollback"), ERR_OK) << "the transaction the user began is still open";
    EXPECT_EQ(column("select count(*) from tbl_cdr"), Rows{"0"});
    // The user's index was created before "begin", so the rollback doesn't remove it: three of the
    // store's and this one make four.
    EXPECT_EQ(column(kIndexes).size(), 4u);
}

TEST_F(CdrStore, WithoutABulkLoadEveryInsertStandsAlone)
{
    const Ccdr_record r = record(3);
    EXPECT_EQ(CdrDbInsert(&r), 0);
    Ccdr_record blank;
    // A record left as reset leaves it is refused with 4, the same code as a null pointer.
    blank.reset();
    EXPECT_EQ(CdrDbInsert(&blank), 4);
    EXPECT_EQ(CdrDbInsert(nullptr), 4);
    // Committed at once: a rollback has nothing to take back.
    EXPECT_NE(Cdb_query(cdr_db).query("rollback"), ERR_OK);
    // A single address also shows that the two refused calls stored nothing.
    EXPECT_EQ(column("select address from tbl_cdr"), Rows{"10.0.0.3"});
    EXPECT_EQ(column(kIndexes).size(), 3u);
}

} // namespace

namespace {

// What a store gives back for a record, told without a store: the same
// values, field by field, for records at the edges of what is kept.
TEST(CdrStoredRecord, IsWhatTheStoreGivesBack)
{
    std::vector<Ccdr_record> records;
    // Each record starts from record() with its own position as the number, then gets its change,
    // so neighbours differ even where the change is empty and a swapped pair would be noticed.
    auto add = [&records](const std::function<void(Ccdr_record &)> &change) {
        Ccdr_record r = record(static_cast<int>(records.size()));
        change(r);
        records.push_back(r);
    };
    add([](Ccdr_record &) {});
    add([](Ccdr_record &r) { r.fee = -123; r.version = 2; r.reserved1[0] = 7; });
    add([](Ccdr_record &r) { r.direction = 0; }); // address_b of a record that shows address_a
    add([](Ccdr_record &r) { std::snprintf(r.address_b, sizeof r.address_b, "   "); });
    add([](Ccdr_record &r) { r.flags |= CDRF_ADDRESS_A; std::snprintf(r.address_a, sizeof r.address_a, "a:1"); });
    add([](Ccdr_record &r) { r.flags &= ~CDRF_SETUP_TIME; r.flags |= CDRF_RELEASE_TIME; r.release_time = -5; });
    add([](Ccdr_record &r) {
        r.flags |= CDRF_ALERT_TIME | CDRF_CONNECT_TIME;
        r.alert_time = 253402297199;     // 9999-12-31 23:59:59 UTC
        r.connect_time = 253402300800LL; // beyond: written as seconds
        r.setup_time = -62135596801LL;   // before year 1
    });
    // 0x80000000 is 2147483648, one more than a signed 32-bit number holds; read back as signed it
    // would turn into -2147483648. The other two values test the top of the unsigned range in the
    // same way.
    add([](Ccdr_record &r) { r.duration = 0x80000000u; r.direction = 0xFFFFFFFFu; r.service = 0xFFFFFFFEu; });
    add([](Ccdr_record &r) { r.flags |= CDRF_SERVICE; r.service = 0; std::snprintf(r.external_line, 33, "  "); });
    add([](Ccdr_record &r) { r.flags = 0; std::snprintf(r.dialed_number, 33, " 1 "); std::snprintf(r.FCI, 128, "\"x\",y"); });

    Ccdr_store store;
    for (const Ccdr_record &r : records)
        ASSERT_EQ(store.insert(&r), 0);
    size_t i = 0;
    // Records are paired by position, so this relies on the view handing them over in the order of
    // the inserts.
    ASSERT_TRUE(store.forEachRecord(CdrAllRecordsView(), [&](const Ccdr_record &back) {
        SCOPED_TRACE(i);
        const Ccdr_record told = CdrStoredRecord(records[i++]);
        // Comparing the raw memory also covers the bytes behind the end of each text, so both
        // records must agree there too, not just in what a reader would see.
        EXPECT_EQ(std::memcmp(&told, &back, sizeof told), 0);
        return true;
    }));
    // If the view gave too few records, the comparisons above would simply not run; this count
    // catches that.
    EXPECT_EQ(i, records.size());
}

} // namespace
