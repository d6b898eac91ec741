// Tunables of the page heap and of each collector.
#pragma once

#include <cstdint>

namespace tuvo {

// The heap's configuration. A host builds it (defaults, environment), adjusts
// it and passes it to createPageHeap, which copies it; the copy inside the
// heap is the live configuration. Sizes and limits are in 4 KiB pages.
struct HeapConfig {
    static constexpr int kLoadBands = 7;

    int64_t initialSize = 512;           // pages committed when the heap is created
    uint64_t heapLimit = UINT64_MAX;     // hard limit; UINT64_MAX: none
    uint64_t heapSoftLimit = 0;          // soft limit; 0: none
    int32_t oomExitStatus = 0;           // non-zero: an out-of-memory abort exits with it
    uint8_t useVirtualMemory = 1;        // reserve and commit regions, else valloc
    uint8_t trimRegions = 0;             // decommit may release whole regions
    uint8_t recommitWhole = 1;           // recommit a merged run in one step
    uint8_t verbose = 0;                 // growth, region and teardown messages
    uint8_t returnMemory = 0;            // the decommit pass runs
    uint8_t gcStats = 0;                 // collectors print "[mem]" lines
    uint8_t eagerSweep = 0;              // finish lazy sweeping right after each sweep
    double loadFactors[kLoadBands] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    double loadThresholds[kLoadBands];   // MB of live heap; last is the largest finite double
    double loadCeiling = 1.15;
    double gcWork = 0.25;

    // Fills the defaults, then applies "KVGC_HEAP_LIMIT" and
    // "KVGC_HEAP_SOFT_LIMIT" from the environment. A value that is not a
    // whole page count in range is ignored with a warning on standard error.
    HeapConfig();

    // Applies one text option ("-memstats", "-memlimit=N", "-load ...", ...).
    // Returns true when the option was recognised; badValue is set when a
    // recognised option has a missing or malformed value, in which case the
    // record keeps its previous values. nextArgument is the following
    // command-line word or null.
    static bool parseOption(HeapConfig& config, const char* argument, bool* badValue,
                            const char* nextArgument);
};

// Parses a whole decimal page count for a heap limit: digits only (surrounding
// blanks allowed), at least `minimum`, at most 2^52. False for anything else.
bool parsePageCount(const char* text, uint64_t minimum, uint64_t* out);

// The configuration of one collector.
struct GCConfig {
    uint32_t initialBlocks = 256;
    uint8_t enableDeferredRC = 1;  // deferred reference counting
    uint8_t youngObjects = 1;      // new script objects' slots go uncounted until they escape
    uint8_t youngBlocks = 1;       // and plain ones are made in young blocks, off the table (needs youngObjects)
    uint8_t fineSlices = 0;        // 1 ms marking slices
    uint32_t mode = 3;             // 3: incremental

    GCConfig() = default;
};

}  // namespace tuvo
