#include "zub3/zub_mem.h"

#include <cstdlib>
#include <cstring>

void *ZubMemAlloc(size_t size)
{
    // malloc(0) may legally give null; callers read null as "out of memory",
    // so an empty request still gets a real (one-byte) block.
    return std::malloc(size != 0 ? size : 1);
}

void ZubMemFree(void *p)
{
    std::free(p);
}

void ZubMemReset(void *p, size_t size)
{
    if (p != nullptr && size != 0)
        std::memset(p, 0, size);
}
