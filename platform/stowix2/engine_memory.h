// The engine's memory: the page cache's lines from a Cpiece_heap.
#pragma once

#include <cstddef>

// Makes the piece heap the engine's allocator for the page cache's lines
// (an in-memory database's pages), leaving other blocks to the engine's
// own. Done once, before the engine starts: a process whose engine has
// started already, or that cannot have huge pieces, keeps the engine's
// own. True when the heap serves the engine. It does DbSetUpEngine first.
bool DbUsePieceHeap();

// Keeps the engine's sorts to its cache's measure, and its large passing
// buffers out of the process's heap. Done once, before the engine starts;
// false when it had started. A process that only wants these, and not the
// heap (whose huge pieces can stall on a machine whose memory is in small
// bits), does this before opening a database.
bool DbSetUpEngine();

// Pieces the engine holds now; 0 where the heap is not in use.
size_t DbPiecesInUse();
