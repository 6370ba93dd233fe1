// A stack overflow on purpose, for the crash handler's tests.
#pragma once

// Recursion the compiler can neither see the end of nor turn into a loop:
// every frame holds a written array, and the depth limit is volatile.
inline volatile unsigned long g_overflowDepthLimit = ~0UL;

inline unsigned long recurseDeeper(unsigned long depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < g_overflowDepthLimit)
        return recurseDeeper(depth + 1) + frame[0];
    return frame[0];
}

inline void overflowStack()
{
    recurseDeeper(0);
}
