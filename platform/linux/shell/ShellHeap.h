// The shell's share of the heap's life: creating it at launch, answering the
// system's memory warnings, and tearing it down at exit.
#pragma once

#include <cstdint>

namespace tuvo {

class PageHeap;

// Launch: the instance lock, a configuration with 256 initial pages and no
// returning of memory, and a new heap (one left in place, a player's or an
// aborted one, is torn down first).
PageHeap* launchShellHeap();
// A memory warning from the system: every observer is asked to give back
// what it can.
void onMemoryWarning();
// Exit: tears the heap down; returns the bytes FixedMalloc still held.
uint64_t shutdownShellHeap();

}  // namespace tuvo
