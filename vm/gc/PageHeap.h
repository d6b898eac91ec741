// The page heap: the one process-wide source of page runs (4 KiB pages) for
// the collectors, FixedMalloc, mark stacks, ZCT storage and page maps. It
// reserves address space in regions, commits it, and hands it out as runs of
// whole pages from 30 size-segregated free lists with coalescing. A table of
// page records (one per page of every table region, plus a closing record)
// describes the runs; it lives in heap pages and moves when the heap grows.
// Requests of 256 pages or more get a dedicated region outside the table.
//
// All counts are in pages unless a name says bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pthread.h>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {

class PageHeap;
class GC;

enum PageAllocFlags : uint32_t {
    PageExpand = 0x01,       // the heap may grow (and ask for memory back)
    PageZero = 0x02,         // the run must read as zero
    PageMayFail = 0x08,      // null instead of an abort; never leave the heap over a limit
    PageNoCallbacks = 0x10,  // call no collector or status observer meanwhile
};

enum MemoryStatus : uint32_t {
    MemoryNormal = 1,
    MemorySoftLimit = 2,
    MemoryAbort = 3,
};

// Growth failure codes reported by PageHeap::expand.
enum ExpandStatus : int {
    ExpandOk = 0,
    ExpandNoAddressSpace = 1,
    ExpandVallocFailed = 2,
    ExpandCommitTailFailed = 3,
    ExpandCommitTailInExtensionFailed = 4,
    ExpandCommitExtensionFailed = 5,
    ExpandCommitRegionFailed = 6,
    ExpandOverHardLimit = 7,
};

constexpr int kFreeListCount = 30;
constexpr uint64_t kDedicatedRegion = 0xFFFFFFFF;  // HeapRegion::firstIndex of a dedicated region
constexpr size_t kDedicatedThreshold = 256;        // pages from which a request gets its own region
constexpr size_t kGrowthStep = 32;                 // growth is a multiple of 32 pages (128 KiB)
constexpr size_t kRegionReservePages = 4096;       // normal reservation: 16 MiB

// Told of memory status changes; (0, 0) asks to give memory back.
class MemoryStatusObserver {
public:
    virtual ~MemoryStatusObserver() = default;
    virtual void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) = 0;
};

// A growable pointer list that tolerates removal while it is walked: removal
// leaves holes that are compacted when no walk is running.
class RegistryList {
public:
    bool add(void* entry);  // false when the slots cannot grow
    void remove(void* entry);
    bool contains(void* entry) const;
    void compact();
    void clear();  // frees the slot array (heap teardown)

    uint32_t count = 0;
    uint32_t capacity = 0;
    void** slots = nullptr;  // from the platform allocator
    uint32_t iterating = 0;
    bool holes = false;
    uint32_t cursor = 0;     // where the next rotating walk starts: a set slot, or 0

    uint32_t usedSlots() const { return holes ? capacity : count; }
};

// A rotating walk over a RegistryList, starting at its cursor.
class RegistryWalk {
public:
    explicit RegistryWalk(RegistryList& list);
    ~RegistryWalk();
    void* next();
    uint32_t position() const { return position_; }

private:
    RegistryList& list_;
    uint32_t start_;
    uint32_t position_;
    bool wrapped_ = false;  // in the second pass, over the slots before the start
    bool done_ = false;
};

struct PageRecord {
    char* base;          // first byte of the run that starts here; null inside a run
    uint64_t size;       // run length in the run's first record, else 0
    uint64_t sizePrev;   // in the record after a run: that run's size
    PageRecord* prev;    // free-list links; both null while in use
    PageRecord* next;
    uint8_t committed;
    uint8_t dirty;       // the pages may hold non-zero bytes

    bool isFree() const { return prev != nullptr; }
};

struct HeapRegion {
    HeapRegion* next;
    char* base;
    char* reserveEnd;
    char* commitEnd;
    uint64_t firstIndex;  // table index of base's record; kDedicatedRegion: not in the table
};

struct HeapPartition {
    PageHeap* heap = nullptr;
    int32_t index = 0;
    HeapRegion* freeRegionRecords = nullptr;
    HeapRegion* regionRecordSlot = nullptr;
    HeapRegion* regions = nullptr;  // newest first
    PageRecord* table = nullptr;
    uint64_t recordCount = 0;       // including the closing record
    uint64_t decommittedPages = 0;
    uint64_t bookkeepingPages = 0;
    PageRecord freeLists[kFreeListCount];  // sentinels
    uint64_t dedicatedPages = 0;
    uint64_t pagesInUse = 0;
    uint8_t useVirtualMemory = 1;
    uint32_t nonEmptyLists = 0;  // bit c set: free list c holds a run
};

// Free-list class of a run of n >= 1 pages.
inline int freeListClass(uint64_t n) {
    if (n <= 16)
        return static_cast<int>(n) - 1;
    if (n < 128)
        return static_cast<int>(n >> 3) + 13;
    return 29;
}

class PageHeap {
public:
    explicit PageHeap(const HeapConfig& config);
    PageHeap(const PageHeap&) = delete;
    PageHeap& operator=(const PageHeap&) = delete;

    // Page runs.
    void* allocPages(int partition, size_t pages, uint32_t flags);
    // The run's length comes from the heap's own records. Skip: the memory
    // status callbacks do not run for this free (the caller may hold locks
    // they would take).
    enum class Callbacks { Skip, Allowed };
    void freePages(int partition, void* address, Callbacks callbacks);
    bool expand(int partition, size_t pages, int* status);
    PageRecord* recordOf(int partition, const void* address);
    PageRecord* runContaining(int partition, const void* address);
    HeapRegion* regionOf(int partition, const void* address);
    size_t runBytes(const void* address);
    uint64_t dumpRegions(int partition);
    void printHeapRepresentation();
    void reportUnfreedRuns(int partition);
    void releaseAllRegions(int partition);

    // Limits, status and observers.
    void addCollector(GC* gc);
    void removeCollector(GC* gc);
    void addStatusObserver(MemoryStatusObserver* observer);
    // Once this returns, the observer is not called and no call to it is
    // running on another thread, so it may be deleted (also while a
    // notification walks the list; a call on the removing thread itself,
    // from inside the observer, is left to finish).
    void removeStatusObserver(MemoryStatusObserver* observer);
    // Calls one observer with the heap lock released (held before and after).
    void notifyObserver(MemoryStatusObserver* observer, uint32_t oldStatus, uint32_t newStatus);
    void setStatus(uint32_t newStatus);      // heap lock held
    void checkLimits();                      // heap lock held
    // Pages to ask back when the committed total is over a limit: the excess
    // over the soft limit, else the excess over the hard limit plus a tenth
    // of it; 0 within the limits. A soft limit of 0 is none.
    static uint64_t limitExcess(uint64_t total, uint64_t soft, uint64_t hard);
    void maybeReturnToNormal();              // heap lock held
    void requestMemoryRelease(uint64_t pages);  // heap lock held
    void noteExternalAllocation(size_t bytes);
    void noteExternalRelease(size_t bytes);
    void releaseMemory(uint64_t bytes);

    // Returning free pages.
    void decommitFreeMemory();
    // Gives the system the memory of free committed runs that may hold
    // bytes, largest runs first, beyond a reserve of such pages: a small
    // share of the pages in use, or `keepPages` when more (what the caller's
    // next cycle is likely to take again). The runs stay committed and are
    // marked clean: they read as zero when taken. Called where the
    // collectors have given pages back.
    void discardFreePages(uint64_t keepPages = 0);
    // False when the pages could not be committed (the run is unchanged).
    bool recommitRun(int partition, PageRecord* run);
    PageRecord* mergeForAllocation(int partition, PageRecord* run, size_t pages);
    // Deletes the run's records and gives its region's address space back.
    void removeRun(int partition, PageRecord* run);
    void removeFailedRun(int partition, PageRecord* run);

    // Heap instance and aborts.
    [[noreturn]] void abortOutOfMemory();
    void releaseMemoryOrAbort(size_t bytes, int retry);
    void leaveEnterFrame();
    uint64_t destroy();  // returns the bytes leaked in FixedMalloc

    // Derived quantities.
    uint64_t committedTotal() const {
        return tablePages - decommittedPages + dedicatedPages + externalBytes / 4096;
    }
    uint64_t committedWithoutExternal() const {
        return tablePages - decommittedPages + dedicatedPages;
    }
    uint64_t freePagesCount() const {
        return tablePages - decommittedPages + dedicatedPages - pagesInUse;
    }

    HeapPartition& partitionAt(int index) { (void)index; return partition; }
    const HeapConfig& liveConfig() const { return config; }
    HeapConfig& mutableConfig() { return config; }

    // Fields, in the heap's order.
    HeapPartition partition;
    uint64_t tablePages = 0;
    uint64_t decommittedPages = 0;
    uint64_t dedicatedPages = 0;
    uint64_t pagesInUse = 0;
    alignas(FixedMalloc) unsigned char fixedMallocStorage[sizeof(FixedMalloc)];
    uint64_t externalBytes = 0;
    OwnedSpinLock lock;
    HeapConfig config;
    RegistryList collectors;
    RegistryList statusObservers;
    pthread_key_t frameKey{};
    bool frameKeyCreated = false;
    uint32_t status = MemoryNormal;
    uint32_t enterCount = 0;  // active EnterFrames; changed atomically only (HeapInstance.cpp)
    // The observer calls running now, on the callers' stacks (heap lock).
    struct ObserverCall {
        MemoryStatusObserver* observer;
        pthread_t thread;
        ObserverCall* next;
    };
    ObserverCall* observerCalls = nullptr;
    uint64_t observerCallWaits = 0;  // removals that waited for a running call (atomic reads)
    uint32_t clientCount = 0;
    uint8_t callbacksAllowed = 1;
    uint8_t inCallback = 0;
    uint8_t abortNotified = 0;
    uint64_t peakBytes = 0;

    FixedMalloc* fixedMalloc() { return reinterpret_cast<FixedMalloc*>(fixedMallocStorage); }

    // Internal steps, public for the heap's own translation units and tests.
    void* takeRun(HeapPartition& p, size_t pages, bool mayExpand, bool* zero);
    PageRecord* allocFromFreeLists(HeapPartition& p, size_t pages, bool* zero);
    PageRecord* fitRun(HeapPartition& p, PageRecord* run, size_t pages, bool* zero);
    PageRecord* splitRun(HeapPartition& p, PageRecord* run, uint64_t k);
    // Whether a run given back may hold bytes other than zero (its own
    // dirty flag is carried as well).
    enum class RunContent { Zero, MayBeDirty };
    void addFreeRun(HeapPartition& p, PageRecord* run, RunContent content);
    void unlinkRun(HeapPartition& p, PageRecord* run);
    void insertFreeRun(HeapPartition& p, PageRecord* run);
    void insertDecommittedRun(HeapPartition& p, PageRecord* run);
    PageRecord* fallbackCandidate(PageRecord* run, size_t pages);
    void* allocDedicatedRegion(HeapPartition& p, size_t pages);
    // FreeListsOnly: a record slot from the free runs or nothing; MayGrow:
    // the heap may grow for one.
    enum class RecordSource { FreeListsOnly, MayGrow };
    bool ensureRegionRecord(HeapPartition& p, RecordSource source);
    HeapRegion* newRegionRecord(HeapPartition& p);
    void freeRegionRecord(HeapPartition& p, HeapRegion* region);
    void updatePeak();
    // Initial: the heap's first growth to its configured initial size.
    enum class Growth { OnDemand, Initial };
    bool grow(HeapPartition& p, size_t asked, int* status, Growth growth);
    // MayAbort: over the hard limit with nothing to give back, the heap
    // aborts; NoAbort: a may-fail request only sees the status change.
    enum class LimitAction { NoAbort, MayAbort };
    void checkLimits(LimitAction action);
    void removeRunInRegion(HeapPartition& p, PageRecord* run, HeapRegion* region);
    PageRecord* lastRunOfTable(HeapPartition& p);
    HeapRegion* tableRegionOf(HeapPartition& p, const void* address);
    uint64_t tableRunPages(HeapPartition& p);
    bool holdsRegionRecords(HeapPartition& p, const PageRecord* run);
    PageRecord* recordAtIndex(HeapPartition& p, uint64_t index) { return &p.table[index]; }
    uint64_t indexOf(HeapPartition& p, const PageRecord* r) const {
        return static_cast<uint64_t>(r - p.table);
    }
};

// The process instance (null when no heap exists).
extern PageHeap* gPageHeap;

}  // namespace tuvo
