// Memory for arrays of millions of elements.
#pragma once

#include <cstddef>
#include <new>

// Blocks of 2 MiB and more come straight from the system, on 2 MiB
// boundaries and marked for huge pages where the system has them (Linux).
// Touching a page for the first time costs the system a fault; on the
// virtual machines the viewer is measured on, one fault per 4 KiB page
// costs about 17 us, so the 70 MB that statistics over a million records
// use would cost 0.3 s in faults alone, and one per 2 MiB page costs next
// to nothing. Smaller blocks, and every block in a build with the address
// sanitizer (which watches only its own allocations), come from new.
void *ZubBigAlloc(size_t bytes);
void ZubBigFree(void *block, size_t bytes);

// An address range for an allocator of its own: reserved without memory,
// its 2 MiB pieces backed on demand (on huge pages where the system has
// them) and given back again. Null where blocks come from new (see above):
// the caller then does without.
enum { ZUB_BIG_PIECE = 2 << 20 };
void *ZubBigReserve(size_t bytes); // a multiple of ZUB_BIG_PIECE, on such a boundary
bool ZubBigCommit(void *piece);    // false when the system has no memory for it
void ZubBigDecommit(void *piece);  // its memory goes back; it reads as zeros when touched again
void ZubBigRelease(void *range, size_t bytes);

template <typename T>
struct Czub_big_allocator {
    using value_type = T;

    Czub_big_allocator() = default;
    template <typename U>
    Czub_big_allocator(const Czub_big_allocator<U> &) {}

    T *allocate(size_t n) { return static_cast<T *>(ZubBigAlloc(n * sizeof(T))); }
    void deallocate(T *block, size_t n) { ZubBigFree(block, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const Czub_big_allocator<T> &, const Czub_big_allocator<U> &)
{
    return true;
}
template <typename T, typename U>
bool operator!=(const Czub_big_allocator<T> &, const Czub_big_allocator<U> &)
{
    return false;
}
