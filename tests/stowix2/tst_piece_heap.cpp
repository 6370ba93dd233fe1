// The heap of page-sized blocks on huge pieces, alone and under the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine_memory.h"
#include "piece_heap.h"
#include "stowix2/db_query.h"
#include "stowix2/local_db.h"
#include "zub3/zub_big_mem.h"

namespace {

const size_t kPage = 16384 + 272; // a 16 KiB page with a header of the cache's size

struct Cblock {
    unsigned char *at;
    size_t size;
    unsigned char mark;
};

void fill(const Cblock &b)
{
    std::memset(b.at, b.mark, b.size);
}

bool intact(const Cblock &b)
{
    for (size_t i = 0; i < b.size; ++i) {
        if (b.at[i] != b.mark)
            return false;
    }
    return true;
}

#define NEED_HEAP(heap)                                                                                    \
    if (!(heap).usable())                                                                                  \
    GTEST_SKIP() << "no huge pieces in this build (address sanitizer) or on this system"

TEST(PieceHeap, SizesThatFit)
{
    struct {
        size_t bytes;
        bool fits;
    } const cases[] = {
        {0, false},
        {Cpiece_heap::MIN_BLOCK - 1, false},
        {Cpiece_heap::MIN_BLOCK, true},
        {kPage, true},
        {Cpiece_heap::MAX_BLOCK, true},
        {Cpiece_heap::MAX_BLOCK + 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Cpiece_heap::fits(c.bytes), c.fits);
        if (c.fits) {
            const size_t rounded = Cpiece_heap::roundUp(c.bytes);
            EXPECT_GE(rounded, c.bytes);
            EXPECT_LT(rounded, c.bytes + 16);
            EXPECT_TRUE(Cpiece_heap::fits(rounded));
            EXPECT_EQ(Cpiece_heap::roundUp(rounded), rounded);
        }
    }
}

// Blocks of mixed sizes over several pieces neither overlap nor move, and
// a freed block is what the next request of its size gets.
TEST(PieceHeap, BlocksKeepTheirBytesAndAreTakenAgain)
{
    Cpiece_heap heap(size_t(16) * ZUB_BIG_PIECE);
    NEED_HEAP(heap);
    const size_t sizes[] = {kPage, Cpiece_heap::MIN_BLOCK, 40000, Cpiece_heap::MAX_BLOCK};
    std::vector<Cblock> blocks;
    for (int i = 0; i < 400; ++i) {
        const size_t size = sizes[i % 4];
        unsigned char *at = static_cast<unsigned char *>(heap.allocate(size));
        ASSERT_NE(at, nullptr) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u);
        EXPECT_TRUE(heap.owns(at));
        EXPECT_EQ(heap.sizeOf(at), Cpiece_heap::roundUp(size));
        blocks.push_back({at, heap.sizeOf(at), static_cast<unsigned char>(i * 7 + 1)});
        fill(blocks.back());
    }
    EXPECT_GE(heap.piecesInUse(), 5u); // about 9 MB
    int bad = 0;
    for (const Cblock &b : blocks)
        bad += !intact(b);
    EXPECT_EQ(bad, 0);

    heap.release(blocks[5].at);
    EXPECT_EQ(heap.allocate(sizes[5 % 4]), blocks[5].at);
    heap.release(blocks[6].at);
    EXPECT_NE(heap.allocate(sizes[5 % 4]), blocks[6].at); // another size's block stays free

    int outside = 0;
    EXPECT_FALSE(heap.owns(&outside));
}

// A piece whose blocks are all free goes back, and is backed again later.
TEST(PieceHeap, FreePiecesGoBack)
{
    Cpiece_heap heap(size_t(4) * ZUB_BIG_PIECE);
    NEED_HEAP(heap);
    std::vector<void *> blocks;
    while (void *b = heap.allocate(kPage))
        blocks.push_back(b);
    // Four pieces of a hundred and more pages each, then nothing.
    EXPECT_GE(blocks.size(), 4 * (ZUB_BIG_PIECE / (kPage + 32)));
    EXPECT_EQ(heap.piecesInUse(), 4u);
    EXPECT_EQ(heap.allocate(kPage), nullptr);

    for (size_t i = 0; i < blocks.size(); i += 2)
        heap.release(blocks[i]);
    EXPECT_EQ(heap.piecesInUse(), 4u); // each piece still holds pages
    for (size_t i = 1; i < blocks.size(); i += 2)
        heap.release(blocks[i]);
    EXPECT_LE(heap.piecesInUse(), 1u); // only the one being cut from

    // All of the range serves again, with fresh memory.
    std::vector<unsigned char *> again;
    while (void *b = heap.allocate(kPage))
        again.push_back(static_cast<unsigned char *>(b));
    EXPECT_EQ(again.size(), blocks.size());
    for (size_t i = 0; i < again.size(); ++i)
        std::memset(again[i], static_cast<int>(i & 0xff), kPage);
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_TRUE(intact({again[i], kPage, static_cast<unsigned char>(i & 0xff)})) << i;
}

// Threads taking and freeing blocks at once leave every block's bytes whole.
TEST(PieceHeap, ThreadsAtOnce)
{
    Cpiece_heap heap(size_t(64) * ZUB_BIG_PIECE);
    NEED_HEAP(heap);
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&heap, &bad, t] {
            std::vector<Cblock> mine;
            for (int i = 0; i < 3000; ++i) {
                if (i % 3 == 2) {
                    const Cblock b = mine[static_cast<size_t>(i) % mine.size()];
                    bad[t] += !intact(b);
                    heap.release(b.at);
                    mine.erase(mine.begin() + static_cast<long>(static_cast<size_t>(i) % mine.size()));
                    continue;
                }
                const size_t size = i % 2 ? kPage : 8000;
                Cblock b{static_cast<unsigned char *>(heap.allocate(size)), size,
                         static_cast<unsigned char>(t * 50 + i % 50)};
                if (!b.at) {
                    ++bad[t];
                    return;
                }
                fill(b);
                mine.push_back(b);
            }
            for (const Cblock &b : mine) {
                bad[t] += !intact(b);
                heap.release(b.at);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
    EXPECT_LE(heap.piecesInUse(), 1u);
}

std::string selectOne(Clocal_db &db, const char *sql)
{
    Cdb_query q(&db);
    if (q.prepare(sql) != ERR_OK || q.step() != ERR_ROW)
        return "error";
    return q.getRow(0);
}

// The engine keeps an in-memory database's pages in the heap, gives them
// back when the database closes, and reads back what it was given.
TEST(EngineMemory, AStoreLivesInPiecesAndGivesThemBack)
{
    if (!DbUsePieceHeap())
        GTEST_SKIP() << "the engine keeps its own allocator in this build";
    const size_t before = DbPiecesInUse();
    {
        Clocal_db db(":memory:");
        Cdb_query(&db).query("pragma page_size = 16384");
        ASSERT_EQ(Cdb_query(&db).query("create table t(n integer, s text)"), ERR_OK);
        ASSERT_EQ(Cdb_query(&db).query("with recursive c(n) as (select 1 union all select n + 1 from c "
                                       "where n < 40000) insert into t select n, printf('%0200d', n) from c"),
                  ERR_OK);
        ASSERT_EQ(Cdb_query(&db).query("create index t_s on t(s)"), ERR_OK);
        // About 17 MB of pages.
        EXPECT_GE(DbPiecesInUse(), before + 6);
        EXPECT_EQ(selectOne(db, "pragma integrity_check"), "ok");
        EXPECT_EQ(selectOne(db, "select sum(n) from t where s = printf('%0200d', n)"), "800020000");
    }
    EXPECT_LE(DbPiecesInUse(), before + 1);
}

} // namespace
