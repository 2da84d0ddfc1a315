#pragma once

// How the C library's allocator keeps the heap of a program that runs all
// day and now and then decodes an answer of tens of megabytes.
//
// Left as it starts, the allocator gives each thread that meets another in
// the heap one of its own (an arena), up to eight per core, and an arena
// keeps what a decode freed for that thread's next one. The refreshes' work
// runs on whichever pool thread is free, so each large decode met another
// arena that then held tens of megabytes, and the program grew with every
// refresh of a large account.

namespace tallyglass {

// Keeps every thread in one heap, so a decode reuses what the last one
// freed wherever it runs. The allocator's own thresholds stay as they are:
// fixed low ones map each large image the window draws anew on every page
// switch. main() calls it before any thread starts, and so do the
// benchmarks of what the program does.
void setUpHeap();

// Hands back the pages the heap holds free in between blocks still in use:
// after a large answer was decoded and all but what is kept let go. Takes
// milliseconds, so it runs off the main thread.
void releaseFreeHeap();

}  // namespace tallyglass
