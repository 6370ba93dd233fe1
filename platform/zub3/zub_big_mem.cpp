/*
 * Hands out large blocks on huge-page boundaries straight from the Linux kernel; smaller requests,
 * builds with AddressSanitizer and other systems use operator new. A second path reserves bare
 * addresses, then commits and decommits memory in them one piece at a time. No size is stored with
 * a block or range, so the caller must give back the same byte count it asked for.
 */
#include "zub3/zub_big_mem.h"

#if defined(__linux__)
#include <sys/mman.h>

namespace {

const size_t kHugePage = ZUB_BIG_PIECE;

#if defined(__SANITIZE_ADDRESS__)
const bool kFromSystem = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kFromSystem = false;
#else
const bool kFromSystem = true;
#endif
#else
const bool kFromSystem = true;
#endif

// With 2 MiB pieces, 3 MiB becomes 4 MiB. Allocation and free both round here, so the length
// unmapped equals the length mapped.
size_t roundedUp(size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// One huge page more than asked for, then the ends cut off, leaves a range
// on a 2 MiB boundary; null when the system has no room.
char *mapAligned(size_t size, int protection, int flags)
{
    void *mapped = mmap(nullptr, size + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char *start = static_cast<char *>(mapped);
    char *aligned = reinterpret_cast<char *>((reinterpret_cast<size_t>(start) + kHugePage - 1) / kHugePage * kHugePage);
    if (aligned > start)
        munmap(start, static_cast<size_t>(aligned - start));
    // A mapping that starts 0.5 MiB past a boundary loses 1.5 MiB in front and 0.5 MiB here.
    const size_t tail = static_cast<size_t>(start + size + kHugePage - (aligned + size));
    if (tail > 0)
        munmap(aligned + size, tail);
    return aligned;
}

} // namespace

void *ZubBigAlloc(size_t bytes)
{
    if (!kFromSystem || bytes < kHugePage)
        return ::operator new(bytes);
    const size_t size = roundedUp(bytes);
    char *block = mapAligned(size, PROT_READ | PROT_WRITE, 0);
    if (!block)
        throw std::bad_alloc();
    // Only a hint: when it is refused, the block still works with ordinary pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void ZubBigFree(void *block, size_t bytes)
{
    if (!block)
        return;
    if (!kFromSystem || bytes < kHugePage)
        ::operator delete(block);
    else
        munmap(block, roundedUp(bytes));
}

void *ZubBigReserve(size_t bytes)
{
    if (!kFromSystem || bytes == 0 || bytes % kHugePage != 0)
        return nullptr;
    // No access and no memory yet: only the addresses are taken.
    return mapAligned(bytes, PROT_NONE, MAP_NORESERVE);
}

bool ZubBigCommit(void *piece)
{
    if (mprotect(piece, kHugePage, PROT_READ | PROT_WRITE) != 0)
        return false;
    madvise(piece, kHugePage, MADV_HUGEPAGE);
    return true;
}

void ZubBigDecommit(void *piece)
{
    // The piece stays reserved and accessible; its content is lost and later reads see zeros.
    madvise(piece, kHugePage, MADV_DONTNEED);
}

void ZubBigRelease(void *range, size_t bytes)
{
    if (range)
        munmap(range, bytes);
}

#else

void *ZubBigAlloc(size_t bytes)
{
    return ::operator new(bytes);
}

void ZubBigFree(void *block, size_t)
{
    ::operator delete(block);
}

void *ZubBigReserve(size_t)
{
    return nullptr;
}

bool ZubBigCommit(void *)
{
    return false;
}

void ZubBigDecommit(void *) {}

void ZubBigRelease(void *, size_t) {}

#endif
