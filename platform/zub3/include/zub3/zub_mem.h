// Raw memory blocks.
#pragma once

#include <cstddef>

void *ZubMemAlloc(size_t size); // null when it cannot be had
void ZubMemFree(void *p);       // null is fine
void ZubMemReset(void *p, size_t size);
