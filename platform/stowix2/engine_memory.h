// The engine's memory: the page cache's lines from a Cpiece_heap.
#pragma once

#include <cstddef>

// Makes the piece heap the engine's allocator for the page cache's lines
// (an in-memory database's pages), leaving other blocks to the engine's
// own. Done once, before the engine starts: a process whose engine has
// started already, or that cannot have huge pieces, keeps the engine's
// own. True when the heap serves the engine. It also keeps the engine's
// sorts to its cache's measure and its large passing buffers out of the
// process's heap.
bool DbUsePieceHeap();

// Pieces the engine holds now; 0 where the heap is not in use.
size_t DbPiecesInUse();
