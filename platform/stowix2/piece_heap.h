// Blocks of 4 to 64 KiB carved from 2 MiB pieces of one reserved range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The engine's page cache is where an in-memory database lives: a million
// calls are some 12 000 pages of 16 KiB, about 200 MB that a load touches
// for the first time. The pieces come on huge pages (zub_big_mem.h), one
// fault per 2 MiB: opening a million calls takes 22 700 faults instead of
// 88 500.
//
// Blocks are sized in steps of 16 bytes. A free block waits in a list of
// its size for the next request of that size; a piece whose blocks are all
// free goes back to the system, so a closed store's memory is given back.
// Thread-safe.
class Cpiece_heap {
public:
    enum : size_t { MIN_BLOCK = 4096 - 16, MAX_BLOCK = 65536 - 16 };

    explicit Cpiece_heap(size_t reserve); // bytes of addresses, a multiple of ZUB_BIG_PIECE
    ~Cpiece_heap();
    Cpiece_heap(const Cpiece_heap &) = delete;
    Cpiece_heap &operator=(const Cpiece_heap &) = delete;

    // False where huge pieces cannot be had (see ZubBigReserve).
    bool usable() const { return m_base != nullptr; }
    static bool fits(size_t bytes) { return bytes >= MIN_BLOCK && bytes <= MAX_BLOCK; }
    // The size of the block that a request of bytes (which fits) gets.
    static size_t roundUp(size_t bytes);

    // Null when the range is used up or the system has no memory left.
    void *allocate(size_t bytes);
    void release(void *block);
    bool owns(const void *p) const;
    size_t sizeOf(const void *block) const; // block is owned
    size_t piecesInUse() const;

private:
    struct Cfree {
        Cfree *prev, *next;
    };
    struct Cpiece {
        uint32_t live = 0; // blocks handed out and not released
        uint32_t used = 0; // bytes carved from its start
    };
    enum : size_t { HEAD = 16, STEP = 16 };

    char *pieceStart(size_t piece) const;
    size_t pieceOf(const void *p) const;
    bool takePiece();
    void giveBack(size_t piece);
    void unlink(Cfree *node, size_t total);

    char *m_base = nullptr;
    size_t m_reserve;
    std::vector<Cpiece> m_pieces;
    std::vector<size_t> m_spare; // pieces given back, backed again on use
    size_t m_fresh = 0;          // pieces below this one have been backed once
    size_t m_carving = SIZE_MAX; // the piece new blocks are cut from
    size_t m_inUse = 0;
    std::vector<Cfree *> m_free; // by total size / STEP
    mutable std::mutex m_lock;
};
