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
void *BigAlloc(size_t bytes);
void BigFree(void *block, size_t bytes);

template <typename T>
struct Cbig_allocator {
    using value_type = T;

    Cbig_allocator() = default;
    template <typename U>
    Cbig_allocator(const Cbig_allocator<U> &) {}

    T *allocate(size_t n) { return static_cast<T *>(BigAlloc(n * sizeof(T))); }
    void deallocate(T *block, size_t n) { BigFree(block, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const Cbig_allocator<T> &, const Cbig_allocator<U> &)
{
    return true;
}
template <typename T, typename U>
bool operator!=(const Cbig_allocator<T> &, const Cbig_allocator<U> &)
{
    return false;
}
