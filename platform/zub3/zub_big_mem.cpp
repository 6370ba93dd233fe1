#include "zub3/zub_big_mem.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

const size_t kHugePage = size_t(2) << 20;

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

size_t roundedUp(size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

#if defined(__linux__)

void *ZubBigAlloc(size_t bytes)
{
    if (!kFromSystem || bytes < kHugePage)
        return ::operator new(bytes);
    // One huge page more than needed, then the ends cut off, leaves a block
    // on a 2 MiB boundary.
    const size_t size = roundedUp(bytes);
    void *mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char *start = static_cast<char *>(mapped);
    char *aligned = reinterpret_cast<char *>((reinterpret_cast<size_t>(start) + kHugePage - 1) / kHugePage * kHugePage);
    if (aligned > start)
        munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = static_cast<size_t>(start + size + kHugePage - (aligned + size));
    if (tail > 0)
        munmap(aligned + size, tail);
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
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

#else

void *ZubBigAlloc(size_t bytes)
{
    return ::operator new(bytes);
}

void ZubBigFree(void *block, size_t)
{
    ::operator delete(block);
}

#endif
