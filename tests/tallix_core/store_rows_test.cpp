// The store's rows a table shows, read a block at a time by their row ids,
// and the rows given as texts, kept packed.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/given_rows.h"
#include "tallix/core/store_rows.h"

namespace {

// Table positions: the columns as the table shows them.
const int kCallerPos = 1, kCalledPos = 3, kDurationPos = 5, kSetupPos = 6;
// Enough rows for more blocks than are kept.
const int kRecords = (Cstore_rows::BLOCKS_KEPT + 3) * Cstore_rows::BLOCK_ROWS + 17;
const int kCallers = 7;
const int64_t kFirstSetup = 1774747800;

std::string callerOf(int i)
{
    return "4930" + std::to_string(1000 + i % kCallers);
}
std::string calledOf(int i)
{
    return "0800" + std::to_string(100000 + i);
}
std::string setupTextOf(int i)
{
    const time_t at = static_cast<time_t>(kFirstSetup + i);
    tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

class StoreRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kRecords; ++i) {
            Ccdr_record r;
            r.reset();
            r.flags = CDRF_DIRECTION | CDRF_CALLER_NUMBER | CDRF_CALLED_NUMBER | CDRF_SETUP_TIME;
            r.direction = 1;
            r.duration = static_cast<uint32_t>(i);
            r.setup_time = kFirstSetup + i;
            snprintf(r.caller_number, sizeof r.caller_number, "%s", callerOf(i).c_str());
            snprintf(r.called_number, sizeof r.called_number, "%s", calledOf(i).c_str());
            ASSERT_EQ(store.insert(&r), 0);
        }
    }

    // The row at this place shows record i.
    void expectRecord(Cstore_rows &rows, size_t place, int i)
    {
        const std::string *caller = rows.cell(place, kCallerPos);
        ASSERT_NE(caller, nullptr) << place;
        EXPECT_EQ(*caller, callerOf(i)) << place;
        EXPECT_EQ(*rows.cell(place, kCalledPos), calledOf(i)) << place;
        EXPECT_EQ(*rows.cell(place, kDurationPos), std::to_string(i)) << place;
        EXPECT_EQ(*rows.cell(place, kSetupPos), setupTextOf(i)) << place;
    }

    void showView(Cstore_rows &rows, const Ccdr_view &view, size_t expected)
    {
        Crow_ids coming;
        std::string error;
        ASSERT_TRUE(rows.readView(view, [](int64_t) { return true; }, coming, &error)) << error;
        ASSERT_EQ(coming.size(), expected);
        rows.adopt(coming);
        ASSERT_EQ(rows.size(), expected);
    }

    Ccdr_store store;
};

// Each place against the record the test put there: the store's order for
// every record (row ids in a run), one caller's records (ids apart), on
// both sides of a block's end and at the last row of a short last block.
TEST_F(StoreRows, ReadsEachPlacesRecordAcrossBlocks)
{
    struct Case {
        const char *name;
        int caller; // -1: every record
        std::vector<size_t> places;
    };
    const size_t kBlock = Cstore_rows::BLOCK_ROWS;
    const Case cases[] = {
        {"every record", -1, {0, 1, kBlock - 1, kBlock, 2 * kBlock, size_t(kRecords) - 1, kBlock - 1}},
        {"one caller", 3, {0, kBlock - 1, kBlock, 2 * kBlock - 1, size_t(kRecords / kCallers) - 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cstore_rows rows(&store);
        std::vector<int> records; // the view's records, in the store's order
        for (int i = 0; i < kRecords; ++i)
            if (c.caller < 0 || i % kCallers == c.caller)
                records.push_back(i);
        showView(rows, c.caller < 0 ? CdrAllRecordsView() : CdrCallerView(callerOf(c.caller)), records.size());
        if (c.caller < 0)
            EXPECT_EQ(rows.bytes(), 0u) << "a run of ids is kept as its first and count";
        else
            EXPECT_GE(rows.bytes(), records.size() * sizeof(int64_t));
        for (size_t place : c.places)
            expectRecord(rows, place, records[place]);
        EXPECT_FALSE(rows.takeMissed());
    }
}

// A block is kept until BLOCKS_KEPT others have been read since it was last
// used: a row deleted meanwhile still shows while its block is kept, and
// shows empty once its block, given way to the others, is read again.
TEST_F(StoreRows, AnEvictedBlockIsReadAgainFromTheStore)
{
    Cstore_rows rows(&store);
    showView(rows, CdrAllRecordsView(), kRecords);
    expectRecord(rows, 5, 5);
    Cdb_query del(store.database());
    ASSERT_EQ(del.prepare("delete from tbl_cdr where rowid = 6"), ERR_OK);
    ASSERT_EQ(del.step(), ERR_OK);

    for (int block = 1; block < Cstore_rows::BLOCKS_KEPT; ++block)
        expectRecord(rows, block * Cstore_rows::BLOCK_ROWS, block * Cstore_rows::BLOCK_ROWS);
    EXPECT_EQ(*rows.cell(5, kCallerPos), callerOf(5)) << "kept: read before the delete";
    // Used just now, block 0 outlives the next one read; block 1 gives way.
    expectRecord(rows, Cstore_rows::BLOCKS_KEPT * Cstore_rows::BLOCK_ROWS,
                 Cstore_rows::BLOCKS_KEPT * Cstore_rows::BLOCK_ROWS);
    EXPECT_EQ(*rows.cell(5, kCallerPos), callerOf(5));
    for (int block = Cstore_rows::BLOCKS_KEPT + 1; block < Cstore_rows::BLOCKS_KEPT + 3; ++block)
        expectRecord(rows, block * Cstore_rows::BLOCK_ROWS, block * Cstore_rows::BLOCK_ROWS);
    for (int block = 2; block < Cstore_rows::BLOCKS_KEPT + 1; ++block)
        expectRecord(rows, block * Cstore_rows::BLOCK_ROWS + 1, block * Cstore_rows::BLOCK_ROWS + 1);
    EXPECT_EQ(*rows.cell(5, kCallerPos), "") << "read again: the row is gone";
    expectRecord(rows, 4, 4);
    expectRecord(rows, 6, 6);
}

// While the store cannot answer (here: inside a statement's progress
// handler) a block not kept reads as nothing and says so once; a kept one
// answers all the same, and once the store is free the missed block reads.
TEST_F(StoreRows, ABusyStoreLeavesTheRowsNotKeptForLater)
{
    Cstore_rows rows(&store);
    showView(rows, CdrAllRecordsView(), kRecords);
    expectRecord(rows, 0, 0);
    const size_t notKept = 3 * Cstore_rows::BLOCK_ROWS + 2;
    int calls = 0;
    bool keptAnswered = false, notKeptRefused = false, missedOnce = false;
    store.setProgressHandler(1, [&] {
        if (calls++ == 0) {
            const std::string *kept = rows.cell(0, kCallerPos);
            keptAnswered = kept && *kept == callerOf(0);
            notKeptRefused = rows.cell(notKept, kCallerPos) == nullptr;
            missedOnce = rows.takeMissed() && !rows.takeMissed();
        }
        return true;
    });
    EXPECT_EQ(store.count(), kRecords);
    store.setProgressHandler(0, nullptr);
    ASSERT_GT(calls, 0);
    EXPECT_TRUE(keptAnswered);
    EXPECT_TRUE(notKeptRefused);
    EXPECT_TRUE(missedOnce);
    expectRecord(rows, notKept, static_cast<int>(notKept));
    EXPECT_FALSE(rows.takeMissed());
}

// The rows the store gains after clear() are the new ones, added after the
// others in the order of their ids.
TEST_F(StoreRows, NewRowsAreThoseAfterTheLastAtClear)
{
    Cstore_rows rows(&store);
    rows.clear();
    std::vector<int64_t> coming;
    EXPECT_FALSE(rows.readNewRows(true, coming)) << "nothing new yet";
    Ccdr_record r;
    r.reset();
    r.flags = CDRF_CALLER_NUMBER;
    snprintf(r.caller_number, sizeof r.caller_number, "%s", "4930999");
    ASSERT_EQ(store.insert(&r), 0);
    ASSERT_EQ(store.insert(&r), 0);
    ASSERT_TRUE(rows.readNewRows(true, coming));
    EXPECT_EQ(coming, (std::vector<int64_t>{kRecords + 1, kRecords + 2}));
    rows.append(coming);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows.cell(1, kCallerPos), "4930999");
    EXPECT_FALSE(rows.readNewRows(true, coming)) << "taken already";
}

// Every kind of cell a row keeps comes back as given: date-times alone and
// on the same day as the one before in the row, digits and signs packed,
// other texts as they are, empty and cut cells, over more rows than one
// piece of a block holds.
TEST(GivenRows, EveryCellComesBackAsGiven)
{
    const std::string kLong(300, 'x');
    const std::vector<std::vector<std::string>> kRows = {
        {"2026-03-29 01:30:00", "2026-03-29 02:59:59", "2026-03-30 00:00:00", "+49 30 1234", "", "a", "Ünïcode",
         "12", "7", "2026-3-29 01:30:00", "2026-03-29 01:30:0x", "10.0.0.1:5060", kLong},
        {"", "", "", "", "", "", "", "", "", "", "", "", ""},
        {"0", "00", "000", "-", "::", "1 2", "9999-12-31 23:59:59", "0000-00-00 00:00:00", "0000-00-00 00:00:01",
         "abc123", "12345678901234567890", "++", "."},
    };
    Cgiven_rows given;
    const size_t kCopies = 3000; // far more than a piece of 64 KiB holds
    std::vector<const char *> cells(Cgiven_rows::COLUMNS);
    for (size_t n = 0; n < kCopies; ++n) {
        const std::vector<std::string> &row = kRows[n % kRows.size()];
        for (int c = 0; c < Cgiven_rows::COLUMNS; ++c)
            cells[c] = row[c].c_str();
        given.add(cells.data());
    }
    ASSERT_EQ(given.size(), kCopies);
    for (size_t n : {size_t(0), size_t(1), size_t(2), kCopies / 2, kCopies - 1}) {
        const std::vector<std::string> &row = kRows[n % kRows.size()];
        for (int c = 0; c < Cgiven_rows::COLUMNS; ++c) {
            const std::string expected = row[c].size() > Cgiven_rows::MAX_CELL ? row[c].substr(0, 255) : row[c];
            EXPECT_EQ(given.cell(n, c), expected) << "row " << n << " column " << c;
        }
    }
    given.clear();
    EXPECT_EQ(given.size(), 0u);
}

} // namespace
