// The choices the collector's entry points and steps take, named where they
// are called: what counts as a reference, what may be scanned, what may be
// given back.
#pragma once

namespace tuvo {

// Whether the machine stack (and the saved registers) is scanned
// conservatively for references, or left out.
enum class StackScan { Skip, Conservative };
// Whether a collection (or a table) may give free memory back.
enum class HeapShrink { Keep, Allowed };
// Whether a word pointing inside an object keeps it, or only one pointing
// at its start or at the word after it (small and big objects alike).
enum class InteriorPointers { Refused, Allowed };
// Which roots a pass over the roots scans: the fixed regions, or those
// whose size an operation reports (the stack phase of the final mark).
enum class RootPass { Fixed, SizedByOperation };
// Whether the mark stack is drained after each root region, or once after
// all of them.
enum class RootDrain { AtEnd, EachRoot };
// Whether scanning a region starts it (and may put a guard on a large
// object) or continues a region split into chunks.
enum class RegionVisit { Continued, First };
// What moving slots leaves in the slots it moved from.
enum class VacatedSlots { Kept, Zeroed };
// Entering a collector: a plain entry, or one that does its housekeeping
// (collections, reaps) when the entry is the outermost; and whether it
// waits for a collector that another thread holds.
enum class EntryKind { Plain, Housekeeping };
enum class EntryWait { Block, TryOnly };
// What a request for the collector's own memory (blocks, mark stack
// segments, table storage) does when none is left: abort the heap (the
// out-of-memory path), or fail, change nothing and let the caller go on.
enum class NoMemory { Abort, Fail };
// When the pages of wholly dead blocks found by a sweep go back to the page
// heap: at once, or with the lazy sweeps that follow (while collection work
// runs a final pause).
enum class PageReturn { Now, WithLazySweeps };

}  // namespace tuvo
