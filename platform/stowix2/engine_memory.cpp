#include "engine_memory.h"

#include <sqlite3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "piece_heap.h"

namespace {

// Address room only: pieces are backed as the stores grow. 64 GiB hold
// the store of some 300 million calls; past that the engine's own
// allocator takes over.
const size_t kReserve = size_t(64) << 30;

sqlite3_mem_methods g_own; // the engine's allocator before ours
Cpiece_heap *g_heap = nullptr;
// The heap's block for a page cache line (a page and the header the cache
// keeps beside it) of each page size from 4 to 32 KiB.
size_t g_lineBlocks[4] = {};

// The page cache's lines come from the heap; everything else (the sorter's
// buffers among them, which come and go while an index is built) from the
// engine's own, so that the heap's free blocks are taken again by the next
// pages.
bool isPageLine(int bytes)
{
    if (bytes <= 0 || !Cpiece_heap::fits(static_cast<size_t>(bytes)))
        return false;
    // The engine asks for what roundBlock gave it.
    const size_t block = Cpiece_heap::roundUp(static_cast<size_t>(bytes));
    return std::find(std::begin(g_lineBlocks), std::end(g_lineBlocks), block) != std::end(g_lineBlocks);
}

int blockSize(void *p)
{
    return g_heap->owns(p) ? static_cast<int>(g_heap->sizeOf(p)) : g_own.xSize(p);
}

void *allocateBlock(int bytes)
{
    if (isPageLine(bytes)) {
        if (void *block = g_heap->allocate(static_cast<size_t>(bytes)))
            return block;
    }
    return g_own.xMalloc(bytes);
}

void freeBlock(void *p)
{
    if (g_heap->owns(p))
        g_heap->release(p);
    else
        g_own.xFree(p);
}

// The engine gives only blocks it has and sizes rounded by roundBlock.
void *reallocateBlock(void *p, int bytes)
{
    const bool ours = g_heap->owns(p);
    const bool line = isPageLine(bytes);
    if (!ours && !line)
        return g_own.xRealloc(p, bytes);
    const int old = blockSize(p);
    if (ours && line && static_cast<int>(Cpiece_heap::roundUp(static_cast<size_t>(bytes))) == old)
        return p;
    void *moved = allocateBlock(bytes);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, static_cast<size_t>(std::min(old, bytes)));
    freeBlock(p);
    return moved;
}

int roundBlock(int bytes)
{
    return isPageLine(bytes) ? static_cast<int>(Cpiece_heap::roundUp(static_cast<size_t>(bytes)))
                             : g_own.xRoundup(bytes);
}

int startBlocks(void *)
{
    return g_own.xInit(g_own.pAppData);
}

void stopBlocks(void *)
{
    g_own.xShutdown(g_own.pAppData);
}

// A sort holds at least this many pages of its database before it writes a
// sorted piece to a temporary file; the engine's own floor of 250 pages is
// 4 MiB a piece at 16 KiB pages on each sorting thread, where the cache's
// measure (about 2 MB) is the one meant to hold.
const int kSortPiecePages = 16;

// Blocks from this size up are the C library's mappings, given back to the
// system when freed. Its own threshold rises to each mapping freed, so that
// after the first index its sorter's buffers came from the heap and stayed
// there as holes the page cache, which has its own pieces, never fills:
// some 20 MB on a day's store.
const size_t kMappedFrom = size_t(256) << 10;

bool g_setUp = false;

void setUp()
{
    g_setUp = sqlite3_config(SQLITE_CONFIG_PMASZ, kSortPiecePages) == SQLITE_OK;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
#endif
}

void install()
{
    DbSetUpEngine();
    // Never destroyed: the engine may free blocks until the process ends.
    Cpiece_heap *heap = new Cpiece_heap(kReserve);
    int lineHead = 0;
    if (!heap->usable() || sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_own) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &lineHead) != SQLITE_OK) {
        delete heap;
        return;
    }
    for (size_t i = 0; i < 4; ++i)
        g_lineBlocks[i] = Cpiece_heap::roundUp((size_t(4096) << i) + static_cast<size_t>(lineHead));
    g_heap = heap;
    static const sqlite3_mem_methods ours = {allocateBlock, freeBlock,  reallocateBlock, blockSize,
                                             roundBlock,    startBlocks, stopBlocks,     nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &ours) != SQLITE_OK) {
        g_heap = nullptr;
        delete heap;
    }
}

} // namespace

bool DbSetUpEngine()
{
    static std::once_flag once;
    std::call_once(once, setUp);
    return g_setUp;
}

bool DbUsePieceHeap()
{
    static std::once_flag once;
    std::call_once(once, install);
    return g_heap != nullptr;
}

size_t DbPiecesInUse()
{
    return g_heap ? g_heap->piecesInUse() : 0;
}
