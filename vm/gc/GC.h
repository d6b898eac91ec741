// The collector: a mark-and-sweep collector with incremental marking, lazy
// sweeping and deferred reference counting, over 4 KiB pages taken from the
// page heap. One thread at a time uses a GC, after entering it (GCEntryGuard).
//
// Objects are allocated with GC::alloc or with the operator new of the base
// classes below: GCObject (no virtual table), GCFinalizedObject (its virtual
// destructor runs when it dies), GCTraceableObject (traced exactly through
// gcTrace) and RefCountedObject (RefCountedObject.h). Every store of a collected pointer into a collected object goes
// through a write barrier: use the field wrappers of WriteBarrier.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vm/gc/CollectionPolicy.h"
#include "vm/gc/GCBlock.h"
#include "vm/gc/GCModes.h"
#include "vm/gc/MarkStack.h"
#include "vm/gc/PageMap.h"
#include "vm/gc/PointerHashtable.h"
#include "vm/gc/SpinLock.h"
#include "vm/gc/ZCT.h"

namespace tuvo {

struct GCConfig;
class AllocationObserver;
class MemoryStatusObserver;
class PageHeap;
class GC;
class GCClient;
class GCEntryGuard;
class GCObserver;
class GCWeakRef;
class RootRegion;
class StackLikeRoot;
class SamplerHook;
class TelemetrySink;

// Plain collected memory. new (gc, flags) T(...) allocates it; delete frees it
// explicitly through the allocator in its page header.
class GCObject {
public:
    static void* operator new(size_t size, GC* gc, uint32_t flags = 0);
    static void operator delete(void* p);
    static void operator delete(void* p, GC*, uint32_t) { operator delete(p); }
};

// A collected object whose destructor runs when it dies (or is deleted).
// Destructors may allocate, so a heap abort may pass through them: they are
// not noexcept (derived destructors inherit that).
class GCFinalizedObject {
public:
    virtual ~GCFinalizedObject() noexcept(false) {}
    static void* operator new(size_t size, GC* gc, uint32_t flags = 0);
    static void operator delete(void* p);
    static void operator delete(void* p, GC*, uint32_t) { operator delete(p); }
};

// A collected object traced exactly and finalized: gcTrace marks its
// references (with GC::markObject / GC::markValue) and returns true while
// more remains; a big object is traced with cursors 0, 1, 2, ... one step at
// a time.
class GCTraceableObject : public GCFinalizedObject {
public:
    static void* operator new(size_t size, GC* gc, uint32_t flags = 0);
    // Its own deletes, though they free as its base's do: a delete is paired
    // with the new of its class.
    static void operator delete(void* p);
    static void operator delete(void* p, GC*, uint32_t) { operator delete(p); }
    // The default has nothing to trace (a class under construction has this
    // table until its own constructor runs).
    virtual bool gcTrace(GC* gc, size_t cursor) {
        (void)gc;
        (void)cursor;
        return false;
    }
};

// A position in the scratch memory; popScratch returns to it.
struct ScratchMark {
    GC* gc = nullptr;
    char* top = nullptr;
};

struct ScratchSegment {
    char* base;
    char* limit;
    char* savedTop;  // the previous segment's top when this one was started
    ScratchSegment* previous;
    void* memory;    // systemMalloc block: root pointer, then the usable part
};

class GCSizeClassAllocator;
class GCBigObjectAllocator;

// A value shared between threads: acquire loads, release stores.
template <class T>
class GCShared {
public:
    T load() const { return __atomic_load_n(&value_, __ATOMIC_ACQUIRE); }
    void store(T value) { __atomic_store_n(&value_, value, __ATOMIC_RELEASE); }

private:
    T value_{};
};

class GC {
public:
    static constexpr int kSizeClasses = 40;
    static constexpr int kRows = 6;
    // RowYoung holds the young blocks: counted like RowRefCounted, reached
    // only through allocYoung.
    enum Row {
        RowPointers = 0,
        RowPointersFinalize = 1,
        RowRefCounted = 2,
        RowLeaf = 3,
        RowLeafFinalize = 4,
        RowYoung = 5
    };
    // Item sizes of the size classes, in bytes; the last is kLargestSmallItem.
    static constexpr uint16_t kSizeClassSizes[kSizeClasses] = {
        8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 144, 160,  168,  176,
        184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968};
    static_assert(kSizeClassSizes[kSizeClasses - 1] == kLargestSmallItem);
    // The smallest class that holds a request of n bytes (1 to
    // kLargestSmallItem) is kSizeClassIndex[(n - 1) >> 3]; derived from
    // kSizeClassSizes.
    static const std::array<uint8_t, kLargestSmallItem / 8> kSizeClassIndex;
    static constexpr size_t kChunkBytes = 1968;
    static constexpr uint32_t kRecursionBudget = 20;
    // Items (and objects traced) of a marking increment between two reads of
    // the tick clock.
    static constexpr uint32_t kItemsPerClockRead = 32;
    static constexpr uint64_t kQuickListBudget = 1966080;

    GC(PageHeap* heap, const GCConfig& config, GCClient* client = nullptr);
    // Runs every finalizer; an abort out of one still gives every page back
    // before it travels on to its frame.
    ~GC() noexcept(false);
    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;

    // ---- allocation ----
    void* alloc(size_t size, uint32_t flags = 0);
    // Every case of alloc: sampling, zero and big sizes.
    void* allocGeneral(size_t size, uint32_t flags);
    void* allocExtra(size_t base, size_t extra, uint32_t flags = 0);
    // A plain script object's memory (zeroed, counted, exactly traced): from
    // a young block when young blocks are on and no reap or sample is under
    // way, else as alloc would give it. Only a plain ScriptObject (no native
    // part) may be built in it: the reap reclaims a dead one without its
    // destructor.
    void* allocYoung(size_t size);
    // The same for an object whose maker writes its header at once itself:
    // the next item of a young block's bump range while nothing watches new
    // objects (no marking, sampler or reap) and the budget covers it, the
    // reap told that young objects wait; null in every other case (then
    // allocYoung). No barrier would act on the header's stores and no
    // sampler records the object.
    void* allocYoungQuiet(size_t size);
    void* allocBox() { return allocFromAllocator(box8); }
    // Explicit free of any collected object through its page header.
    static void freeObject(void* object);
    // Bytes held outside the collected heap are charged to the policy and
    // counted by what holds them.
    enum ExternalMemoryKind : int {
        kExternalObjectBuffers = 0,  // byte arrays' storage
        kExternalDataBuffers = 1,    // plain value lists' and movie data buffers' storage
        kExternalBitmapBuffers = 2,  // bitmaps' pixels
        kExternalMemoryKinds = 3,
    };
    void noteExternalAllocation(size_t bytes, ExternalMemoryKind kind);
    void noteExternalRelease(size_t bytes, ExternalMemoryKind kind);
    // Bytes of live small items (neither free nor on a quick list, and not
    // found dead by the last sweep) plus the live big objects' bytes: a
    // running count, set from the bytes marked at the end of every sweep.
    uint64_t bytesInUse();
    // The same figure found by walking every block's bits (verification).
    uint64_t walkBytesInUse();
    uint64_t allocatedBytes();
    // Charges the quick-list byte budget, flushing allocators round-robin.
    void chargeQuickList(uint64_t bytes);

    // ---- marking ----
    void markObject(const void* object);
    void markValue(uint64_t value);
    void markConservative(uintptr_t word, InteriorPointers interior);
    void* findObjectStart(const void* address, InteriorPointers interior = InteriorPointers::Allowed);
    // Whether a word lies between the lowest and highest collected pages.
    bool inCollectedRange(uintptr_t word) const { return word >= pageMap.lowest && word < pageMap.highest; }
    void drainMarkStack();
    bool markIncrementally(uint32_t items);
    void markRoots(RootDrain drain, RootPass pass);
    void startIncrementalMark();
    void incrementalMarkStep();
    void finishCollection(StackScan stack, HeapShrink shrink);
    void traceObject(void* object);
    void eraseRootItems(RootRegion* root);

    // ---- sweeping ----
    void sweep(HeapShrink shrink = HeapShrink::Allowed);
    void finishLazySweeps();
    // Whether blocks await the lazy sweep or pages of released blocks wait
    // to go back to the heap.
    bool lazySweepPending() const { return blocksAwaitingSweep != 0 || blocksToReturn != nullptr; }
    void abortMarking();

    // ---- barriers ----
    void barrierOnContainer(const void* container) {
        if (marking_) {
            uint8_t& bits = gcBitsOf(container);
            if ((bits & (GCBitMarked | GCBitQueued)) == GCBitMarked)
                barrierPushSlow(container, bits);
        }
    }
    // The collected object holding slot, or null.
    void* findContainer(const void* slot);
    void writeBarrierInterior(const void* address);
    static void moveSlots(GC* gc, void* container, size_t destinationOffset, size_t sourceOffset, size_t count,
                          VacatedSlots vacated);
    static void reverseSlots(GC* gc, void* container, size_t offset, size_t count);

    // ---- policy ----
    void collectionWork();
    void collect(StackScan stack = StackScan::Conservative, HeapShrink shrink = HeapShrink::Allowed);
    void collectIfBudgetUsed(double fraction);
    // A collection at the next housekeeping (the outermost leave of the heap).
    void requestCollection() { collectionRequested.store(1); }
    bool collectionIsRequested() const { return collectionRequested.load() != 0; }

    // ---- weak references ----
    GCWeakRef* getWeakRef(const void* object);

    // ---- entry and exit ----
    static bool enter(GC* gc, GCEntryGuard* guard, EntryKind kind, EntryWait wait);
    static void leave(GC* gc, EntryKind kind, GC* previous);
    static GC* current();
    bool ownedByCurrentThread() const;
    // Entries that found another thread inside and waited for it.
    uint64_t contendedEntries() const { return __atomic_load_n(&contendedEntries_, __ATOMIC_ACQUIRE); }
    // The page heap's status notice (through statusObserver): (0, 0) asks
    // for memory back.
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus);

    // ---- scratch memory ----
    void* pushScratch(size_t size, ScratchMark* mark);
    void popScratch(const ScratchMark& mark);
    void runOutsideGC(void (*function)(void*), void* data);

    // ---- sampler and telemetry ----
    void installSamplerHook(SamplerHook* hook) {
        samplerHook_.store(hook);
        setQuietStop(kQuietSamplerHook, hook != nullptr);
    }
    // Takes hook out of the chain of hooks wherever it is in it; next is
    // what it handed its calls on to (null: nothing). Whatever a hook
    // installed over it holds stays valid once hook is destroyed.
    void removeSamplerHook(SamplerHook* hook, SamplerHook* next);
    // Puts hook at the end of the chain: the only hook when none is
    // installed, else what the last hook hands its calls on to. False when
    // the chain's last hook hands nothing on (hook then hears nothing).
    bool joinSamplerHook(SamplerHook* hook);
    void setTelemetrySink(TelemetrySink* sink) { telemetry = sink; }
    // The watcher of memory held outside the heap (AllocationObserver.h);
    // null removes it. Read by any thread that reports through this heap.
    void setAllocationObserver(AllocationObserver* observer) { allocationObserver_.store(observer); }
    AllocationObserver* allocationObserver() const { return allocationObserver_.load(); }
    void takeDueSamples();
    void setSampling(bool on) {
        sampling.store(on ? 1 : 0);
        setQuietStop(kQuietSampling, on);
    }
    // Why the quiet young path (allocYoungQuiet) stands aside, a bit for
    // each reason, so that it tests one word: no young blocks, a sampler's
    // due samples, a reap, marking, a sampler hook. Each is set and cleared
    // with the state it stands for (sampling and the hook may change on
    // another thread: atomic changes of single bits).
    enum QuietStop : uint8_t {
        kQuietNoYoungBlocks = 1,
        kQuietSampling = 2,
        kQuietReaping = 4,
        kQuietMarking = 8,
        kQuietSamplerHook = 16,
    };
    void setQuietStop(QuietStop reason, bool on) {
        if (on)
            __atomic_fetch_or(&quietStops_, uint8_t(reason), __ATOMIC_RELEASE);
        else
            __atomic_fetch_and(&quietStops_, uint8_t(~reason), __ATOMIC_RELEASE);
    }
    // The mark stack lost pushes in this cycle (recovered by rescanning).
    bool markStackOverflowed() const { return overflow != 0; }

    // ---- verification (tests and debug builds) ----
    // With verification on, every marking increment checks that no black
    // object refers to a white one, and every final mark checks that every
    // object reachable from the roots and the stack is marked; after the
    // sweep those objects must still be allocated. Failures are counted and
    // logged.
    void setVerification(bool on) { verify = on; }
    uint64_t verificationFailures() const { return verifyFailures; }
    // Each small block's count of marked items against a walk of its bits.
    void verifyMarkedCounts();
    // The count of marked items kept for the block holding address (tests).
    uint32_t markedItemsOf(const void* address) { return pageMap.infoOf(address)->marked; }
    bool isLiveObject(const void* object);

    // ---- hooks for tests: read-only views of the collector's state ----
    uint32_t enterDepth() const { return enterCount; }
    bool entryLocked() const { return lock.isLocked(); }
    CollectionPolicy& collectionPolicy() { return policy; }
    MarkStack& barrierItems() { return barrierStack; }
    StackLikeRoot* firstStackLikeRoot() const { return stackLikeRoots; }
    uint8_t sweepEpoch() const { return epoch; }
    GCSizeClassAllocator* allocatorOf(int row, int sizeClass) const { return allocators[row][sizeClass]; }
    GCBigObjectAllocator* bigObjects() const { return bigAllocator; }
    uint32_t quickListRoundRobinPosition() const { return quickListCursor; }
    void setQuickListBudget(int64_t budgetLeft, uint32_t roundRobinPosition) {
        quickListBudget = budgetLeft;
        quickListCursor = roundRobinPosition;
    }
    uint64_t markIncrements() const { return incrementCount; }
    // Nothing waits on the sweep's release lists (after an abort as well).
    bool releaseListsEmpty() const { return !releaseList && !deadBigObjects && !blocksToReturn; }
    // The collector is being torn down (finalizers run for everything).
    bool isDestroying() const { return destroying != 0; }

    // ---- state the VM core and the benchmarks read ----
    // Sweeps finished since the collector was made (a stamp that changes
    // when dead objects may have gone).
    uint64_t sweeps() const { return sweepCount_; }
    // Bytes outside the collected heap that objects hold, by kind.
    uint64_t externalBytes(ExternalMemoryKind kind) const { return externalBytes_[kind]; }
    // An incremental mark is under way (write barriers record stores).
    bool isMarking() const { return marking_ != 0; }
    // The final mark or the sweep runs: finalizers and destructors must not
    // touch other collected objects or allocate.
    bool isCollecting() const { return collecting_ != 0; }
    // Whether new script objects start young (CountWord.h, ZCT.h).
    bool startsYoung() const { return youngObjects != 0; }
    bool markStackEmpty() const { return markStack_.isEmpty(); }
    GCClient* client() const { return client_; }
    void setClient(GCClient* c) { client_ = c; }
    // The string layers (each VM core has one) living on this collector.
    // With one, a string of this heap marked interned is in that layer's
    // core's intern table: each clears its strings' marks when it goes.
    uint32_t stringCores() const { return stringCores_; }
    void addStringCore() { stringCores_++; }
    void removeStringCore() { stringCores_--; }
    // The zero-count table of reference-counted objects.
    ZCT& zct() { return zct_; }
    // The scratch memory's current segment (null: none) and top.
    const ScratchSegment* scratchSegment() const { return scratch_; }
    char* scratchTop() const { return scratchTop_; }
    SamplerHook* samplerHook() const { return samplerHook_.load(); }

private:
    friend struct GCTestAccess;
    uint64_t sweepCount_ = 0;
    uint64_t externalBytes_[kExternalMemoryKinds] = {0, 0, 0};
    uint8_t marking_ = 0;
    void setMarking(uint8_t on) {
        marking_ = on;
        setQuietStop(kQuietMarking, on != 0);
    }
    uint8_t quietStops_ = kQuietNoYoungBlocks;  // QuietStop bits
    uint8_t collecting_ = 0;
    MarkStack markStack_;
    GCClient* client_ = nullptr;
    uint32_t stringCores_ = 0;
    ZCT zct_;
    ScratchSegment* scratch_ = nullptr;
    char* scratchTop_ = nullptr;
    GCShared<SamplerHook*> samplerHook_;
    GCShared<AllocationObserver*> allocationObserver_;

    // The collector's own steps: allocation of blocks and bits, the marking
    // and sweeping internals, root and observer lists, sampling records and
    // the verification passes; used by the collector's sources and parts.

    // Charges an allocation against the policy; runs collection work when
    // the budget is overdrawn.
    void chargeAllocation(uint64_t bytes) {
        if (policy.charge(bytes))
            collectionWork();
    }
    void* allocFromAllocator(GCSizeClassAllocator* allocator);
    void* allocBlock(size_t pages, uint32_t heapFlags);
    void freeBlock(void* block, size_t pages);
    // Pages for a small block or a big object, entered in the page map as
    // kind (the pages after the first as big-object tails); heapFlags are
    // the page heap's PageZero and PageMayFail.
    void* allocMappedBlock(size_t pages, PageKind kind, uint32_t heapFlags);
    void returnQuickList(uint64_t bytes) { quickListBudget += bytes; }
    uint8_t* allocBits(uint32_t sizeClass, uint32_t length);
    void freeBits(uint32_t sizeClass, uint8_t* bits);
    inline void markWordInRange(uintptr_t word, InteriorPointers interior);
    bool pushMarkItem(const void* object);
    void rescanMarkedObjects();
    void moveBarrierStackToMarkStack();
    void scanThreadStack();
    void traceSmall(void* object, uint8_t& bits, size_t size);
    void scanWords(const uintptr_t* words, size_t count, InteriorPointers interior);
    inline void prefetchCandidate(uintptr_t word);
    static PageInfo pageInfoFromHeader(const GCBlock* block);
    void traceExactContinuation(void* object, size_t cursor);
    enum RegionKind { RegionObject, RegionStack, RegionRoot };
    void scanRegion(const void* start, size_t size, RegionKind kind, const void* owner, InteriorPointers interior,
                    RegionVisit visit);
    // Returns waiting pages and sweeps waiting blocks until the tick clock
    // passes deadline; true when nothing is left.
    bool sweepLazilyUntil(uint64_t deadline);
    void sweepEverything();
    // Wholly dead blocks and big objects of the sweep: counted out and
    // taken off the page map; their pages go back to the heap now, or with
    // the lazy sweeps (blocksToReturn).
    void releaseSweptBlocks(PageReturn pageReturn = PageReturn::Now);
    void returnWaitingBlocks();
    // The page heap's discard of freed pages: after the collections the
    // allocation budget runs, keeping as many as this collector's cycles
    // take (CollectionPolicy::pagesTakenThisCycle); in a collection asked to
    // shrink the heap, all but the page heap's small reserve.
    void discardFreePages();
    // A wholly dead small block found by the sweep: onto the release list,
    // or, while page returns are deferred, counted out and taken off the
    // page map right away.
    void retireBlock(GCBlock* block);
    void barrierPushSlow(const void* container, uint8_t& bits);
    // moveSlots' and reverseSlots' barrier.
    static void barrierForMove(GC* gc, void* container);
    // True while a sweep runs, for an object that this sweep frees.
    bool diesInRunningSweep(const void* object);
    GCWeakRef* clearWeakRef(const void* object, HeapShrink tableShrink);
    void fixWeakReferences();
    void doHousekeeping();
    void newScratchSegment(size_t size);
    void freeScratchSegment();
    // ---- roots and observers (the lists are walked by the collector) ----
    void addRoot(RootRegion* root);
    void removeRoot(RootRegion* root);
    void addStackLikeRoot(StackLikeRoot* root);
    void removeStackLikeRoot(StackLikeRoot* root);
    void addObserver(GCObserver* observer);
    void removeObserver(GCObserver* observer);
    void recordAllocationSample(const void* item, size_t bytes);
    void recordDeallocationSample(const void* item, size_t bytes);
    void reportExplicitFree(const void* item, size_t bytes);
    void verifyMarkInvariant();
    void verifyReachableMarked(void* stackPosition);
    void verifyAfterSweep();
    void visitObjects(void (*visit)(void* object, void* context), void* context);

    // The collector's parts share its state.
    friend class GCSizeClassAllocator;
    friend class GCBigObjectAllocator;
    friend class ZCT;
    friend class CollectionPolicy;
    friend class GCEntryGuard;
    friend class GCWeakRef;
    friend class RootRegion;
    friend class ResizableRootRegion;
    friend class StackLikeRoot;
    friend class GCObserver;
    class OutsideScope;
    struct Internal;  // helpers of the collector's source files

    // Statistics.
    uint64_t incrementCount = 0;
    uint64_t cycleIncrements = 0;
    uint64_t createdTicks = 0;
    uint64_t finalMarkStart = 0;

    // Mode bytes.
    uint8_t greedy = 0;
    uint8_t disabled = 0;
    uint8_t incremental = 0;
    uint8_t zctEnabled = 0;
    uint8_t youngObjects = 0;  // script objects start young (CountWord.h, ZCT.h)
    uint8_t youngBlocks = 0;   // plain script objects are made in young blocks (ZCT.h)
    uint8_t shortSlices = 0;

    CollectionPolicy policy;
    GCShared<uint8_t> collectionRequested;
    GCWeakRef* nullWeakRef = nullptr;
    TelemetrySink* telemetry = nullptr;

    // Entry state.
    SpinLock lock;
    GCShared<uintptr_t> ownerThread;  // pthread_self() of the owner
    GCShared<uint8_t> owned;
    MemoryStatusObserver* statusObserver = nullptr;
    uintptr_t savedStackBase = 0;
    GCEntryGuard* entryGuard = nullptr;  // the outermost guard; its address marks the entry position
    uint32_t enterCount = 0;
    uint64_t contendedEntries_ = 0;

    // Bits pool.
    uint8_t* bitsFree[kSizeClasses] = {};
    uint8_t* bitsPage = nullptr;
    uint32_t bitsPageUsed = 0;

    PointerHashtable weakRefs{16};

    // Phase bytes.
    uint8_t destroying = 0;
    uint8_t presweep = 0;
    uint32_t markDepth = 0;
    uint8_t stackCleared = 1;
    uintptr_t lowestStackSeen = 0;

    MarkStack barrierStack;
    uint8_t overflow = 0;
    uint32_t recursionBudget = kRecursionBudget;
    // Objects that conservative marking may still trace at once instead of
    // pushing them: unlimited but within a marking increment's batch.
    uint64_t immediateTraceAllowance = ~uint64_t(0);

    GCSizeClassAllocator** rows[8] = {};  // allocator rows by (flags & 0x0E) >> 1
    PageMap pageMap;
    GCSizeClassAllocator* allocators[kRows][kSizeClasses] = {};
    GCSizeClassAllocator* box8 = nullptr;
    GCBigObjectAllocator* bigAllocator = nullptr;

    PageHeap* heap;
    uint8_t epoch = 1;
    GCBlock* releaseList = nullptr;
    GCBlock* blocksToReturn = nullptr;  // released blocks whose pages wait (linked by next)
    uint64_t blocksAwaitingSweep = 0;   // blocks flagged for the lazy sweep, all allocators
    uint32_t lazySweepCursor = 0;       // allocator (row-major over the sweep order) to sweep next
    uint8_t deferPageReturn = 0;        // set while collection work runs a final pause
    uint8_t givingMemoryBack = 0;       // set while a collection asked to shrink the heap runs
    uint64_t pagesRetired = 0;          // by this sweep, while page returns are deferred
    GCBigHeader* deadBigObjects = nullptr;
    int64_t quickListBudget = kQuickListBudget;
    uint32_t quickListCursor = 0;

    SpinLock rootsLock;
    RootRegion* roots = nullptr;
    StackLikeRoot* stackLikeRoots = nullptr;
    GCObserver* observers = nullptr;
    GCShared<uint8_t> sampling;  // set by the client while its sampler runs

    // Verification state.
    bool verify = false;
    uint8_t verifyCheckPass = 0;  // markObject/markValue check (1) or collect (2) instead of marking
    const void* verifyParent = nullptr;
    uint64_t verifyFailures = 0;
    void* verifyReached = nullptr;  // set of objects found reachable before the sweep

    // Running byte counts behind bytesInUse: small items handed out and not
    // freed since the last sweep's end (when it takes the marked count), and
    // the small items marked in this cycle (turned grey or black, made black,
    // or made while the sweep runs).
    uint64_t smallBytesInUse = 0;
    uint64_t smallBytesMarked = 0;
    // A small item turned grey or black (from white), or back to white or
    // free: the running byte count and its block's count of marked items.
    void countMarked(const void* item, size_t bytes) {
        smallBytesMarked += bytes;
        pageMap.infoOf(item)->marked += 1;
    }
    void uncountMarked(const void* item, size_t bytes) {
        smallBytesMarked -= bytes;
        pageMap.infoOf(item)->marked -= 1;
    }
    // The dense part of the sweep: every block of the plain allocators is
    // found through its page info; a block with no marked item is released,
    // every other one awaits the lazy sweep, and no survivor's header is read.
    void sweepPlainBlocks();
    void releaseDeadPlainBlocks(GCBlock** blocks, size_t count);

    // Pages released by the last sweep (for the statistics line and tests).
    uint64_t lastSweepPagesReleased = 0;

    void createAllocators();
    void destroyAllocators();
    void markLeaf(uint8_t& bits, size_t size);
    void verifyCheck(const void* child);
    void pushOrOverflow(const void* object, uint8_t& bits);
    void finalMarkLoop(StackScan stack);
    void printStatistics(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Scratch memory for the life of a scope: stack-like memory that is scanned
// as a root. Released when the scope ends, also when an abort unwinds it.
class ScratchScope {
public:
    ScratchScope(GC* gc, size_t size) { memory_ = gc->pushScratch(size, &mark_); }
    ~ScratchScope() {
        if (mark_.gc)
            mark_.gc->popScratch(mark_);
    }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
    void* memory() const { return memory_; }

private:
    ScratchMark mark_;
    void* memory_;
};

}  // namespace tuvo
