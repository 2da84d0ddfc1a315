#pragma once

// How the C library's allocator keeps the heap of a program that runs all
// day and now and then decodes an answer of tens of megabytes.
//
// Left as it starts, the allocator raises its own thresholds as large blocks
// come and go, up to keeping 64 MiB free at the end of a heap: as much as a
// thread's heap (arena) holds. Each heap a large decode ran in then kept that
// memory, and as each decode met another heap, the program grew with every
// refresh of a large account, by tens of megabytes.

namespace tallyglass {

// Fixes the thresholds: a block of 1 MiB or more is mapped on its own and
// handed back when freed, a heap hands back its free end beyond 4 MiB, and
// small freed blocks are merged at once (without fast bins, which held them
// unmerged so that a heap's free end neither grew back nor was handed back).
// main() calls it before any thread starts, and so do the benchmarks of what
// the program does.
void setUpHeap();

// Hands back the pages the heaps hold free in between blocks still in use:
// after a large answer was decoded and all but what is kept let go. Takes
// milliseconds, so it runs off the main thread.
void releaseFreeHeap();

}  // namespace tallyglass
