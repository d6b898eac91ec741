// The collector's life cycle, entry and exit, housekeeping, roots,
// observers, scratch memory and running outside the collector.
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCClient.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {
// The thread's current collector when it has no EnterFrame.
thread_local GC* tCurrentGC = nullptr;

inline uintptr_t selfThread() {
    return static_cast<uintptr_t>(pthread_self());
}

// Forwards the page heap's status notices to a collector.
class GCStatusObserver : public MemoryStatusObserver {
public:
    explicit GCStatusObserver(GC* gc) : gc_(gc) {}
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        gc_->memoryStatusChange(oldStatus, newStatus);
    }

private:
    GC* gc_;
};

// GC::current() prefers the frame's field to the thread-local one, so both are written: with the
// frame's left stale, current() would go on naming the previous collector.
void setCurrent(GC* gc) {
    tCurrentGC = gc;
    if (EnterFrame* frame = EnterFrame::current())
        frame->gc = gc;
}
}  // namespace

GC* GC::current() {
    if (EnterFrame* frame = EnterFrame::current())
        return frame->gc;
    return tCurrentGC;
}

AllocationObserver* currentAllocationObserver() {
    GC* gc = GC::current();
    return gc ? gc->allocationObserver() : nullptr;
}

// Each young option needs the one before it: mode 1 turns off the zero count table, and with it
// young objects and young blocks, whatever the config asks for.
GC::GC(PageHeap* pageHeap, const GCConfig& config, GCClient* gcClient) : client_(gcClient), heap(pageHeap) {
    greedy = config.mode == 2;
    disabled = config.mode == 1;
    incremental = config.mode == 3;
    zctEnabled = config.mode != 1 && config.enableDeferredRC;
    youngObjects = zctEnabled && config.youngObjects;
    youngBlocks = youngObjects && config.youngBlocks;
    setQuietStop(kQuietNoYoungBlocks, !youngBlocks);
    shortSlices = config.fineSlices;
    policy.init(this, heap, &heap->config, config.initialBlocks, incremental, greedy);
    createdTicks = monotonicTicks();

    zct_.init(this);
    createAllocators();
    rows[0] = allocators[RowLeaf];
    rows[1] = allocators[RowPointers];
    rows[2] = allocators[RowLeafFinalize];
    rows[3] = allocators[RowPointersFinalize];
    // Indices 4 to 7 share one row: for counted items the two low index bits, which pick among the
    // first four rows, make no difference.
    for (int i = 4; i < 8; ++i)
        rows[i] = allocators[RowRefCounted];
    newScratchSegment(1000);

    // The null weak reference is itself a collected object, so the collector has to be entered
    // before it can be allocated.
    GCEntryGuard guard(this);
    nullWeakRef = new (this, 0) GCWeakRef(nullptr);
    markStack_.erasedValue = reinterpret_cast<uintptr_t>(nullWeakRef);
    barrierStack.erasedValue = markStack_.erasedValue;
    statusObserver = new (systemMalloc(sizeof(GCStatusObserver))) GCStatusObserver(this);
    // Registration comes last because a status notice may start a collection at once, and that
    // needs the allocators, the rows and the scratch segment in place.
    heap->addCollector(this);
    heap->addStatusObserver(statusObserver);
}

GC::~GC() noexcept(false) {
    // Scratch segments go first: each owns a root that has to unlink itself from this collector's
    // lists while those are still intact.
    while (scratch_)
        freeScratchSegment();
    // A guard may still hold this collector. Setting the count to 1 lets a single leave release
    // the lock at whatever depth, and clearing the guard's gc turns its later destructor into a
    // no-op.
    if (GCEntryGuard* guard = entryGuard) {
        enterCount = 1;
        leave(this, EntryKind::Plain, guard->previous);
        guard->gc = nullptr;
        guard->previous = nullptr;
    }
    heap->removeCollector(this);
    heap->removeStatusObserver(statusObserver);
    static_cast<GCStatusObserver*>(statusObserver)->~GCStatusObserver();
    systemFree(statusObserver);
    statusObserver = nullptr;
    // Set before the guard below is made, so that the housekeeping at both its ends returns at
    // once instead of collecting or reaping.
    destroying = 1;
    // A finalizer may abort: the guard's unwinding ends the sweep, the
    // teardown below still gives everything back, and then the abort goes on
    // to its frame.
    bool aborted = false;
    HeapAbort abort{};
    try {
        GCEntryGuard guard(this);
        sweepEverything();
    } catch (const HeapAbort& thrown) {
        aborted = true;
        abort = thrown;
    }
    returnWaitingBlocks();
    destroyAllocators();
    // Every bit array is back on a pool list now; the piece at offset 0 of
    // each bits page is one of them. Gather those first (walking every list
    // to its end), then free the pages: a freed page's contents, and the
    // list links in it, are gone.
    uint8_t* pages = nullptr;
    for (uint8_t*& list : bitsFree) {
        for (uint8_t* b = list; b;) {
            // The link is read first, because the piece's first word is about to be reused to
            // chain the pages. A piece at page offset 0 stands for its page; one at offset 64,
            // say, is skipped and goes with the page, so each page is freed once.
            uint8_t* next = *reinterpret_cast<uint8_t**>(b);
            if ((reinterpret_cast<uintptr_t>(b) & (kGCPageSize - 1)) == 0) {
                *reinterpret_cast<uint8_t**>(b) = pages;
                pages = b;
            }
            b = next;
        }
        list = nullptr;
    }
    while (uint8_t* page = pages) {
        pages = *reinterpret_cast<uint8_t**>(page);
        freeBlock(page, 1);
    }
    bitsPage = nullptr;
    pageMap.destroy(heap);
    rootsLock.lock();
    // Roots may outlive the collector. With gc null, their later detach returns early and does not
    // touch freed memory; observers get the same treatment below.
    for (RootRegion* r = roots; r;) {
        RootRegion* next = r->next;
        r->gc = nullptr;
        r->next = r->previous = nullptr;
        r->pendingSentinel = nullptr;
        r = next;
    }
    roots = nullptr;
    rootsLock.unlock();
    stackLikeRoots = nullptr;
    for (GCObserver* o = observers; o;) {
        GCObserver* next = o->next;
        o->gc = nullptr;
        o->next = o->previous = nullptr;
        o = next;
    }
    observers = nullptr;
    zct_.destroy();
    if (aborted)
        runUnwindSafe([abort] { throw abort; });
}

// Both tests are needed: leave() clears owned but keeps ownerThread, so a thread that has left
// would still match on the id alone.
bool GC::ownedByCurrentThread() const {
    return owned.load() && ownerThread.load() == selfThread();
}

// The owning thread nests without taking the lock again. The result is false in one case: TryOnly
// while another thread holds the lock.
bool GC::enter(GC* gc, GCEntryGuard* guard, EntryKind kind, EntryWait wait) {
    if (!gc->ownedByCurrentThread()) {
        if (wait == EntryWait::TryOnly) {
            if (!gc->lock.tryLock())
                return false;
        } else if (!gc->lock.tryLock()) {
            // Reached after a failed try, so the counter covers entries that found the lock taken,
            // and it is raised before the thread blocks.
            __atomic_add_fetch(&gc->contendedEntries_, 1, __ATOMIC_RELEASE);
            gc->lock.lock();
        }
        // The id is stored before the flag. The other way round, the previous owner could see
        // owned set beside its own old id and take itself for the owner.
        gc->ownerThread.store(selfThread());
        gc->owned.store(1);
    }
    // Done for nested entries too: a thread that goes from A to B and back into A must find A
    // current again.
    setCurrent(gc);
    gc->enterCount += 1;
    // A nested entry stops here, so the saved stack base, the unwind registration and entryGuard
    // stay those of the outermost entry.
    if (gc->enterCount > 1)
        return true;
    if (gc->client_) {
        gc->savedStackBase = gc->client_->stackBase();
        gc->client_->firstCatchFrameEntered();
    }
    if (EnterFrame* frame = EnterFrame::current())
        frame->addUnwindObject(guard);
    gc->entryGuard = guard;
    if (kind == EntryKind::Housekeeping)
        gc->doHousekeeping();
    return true;
}

// Undoes one enter. Housekeeping runs while the count is still 1 and the lock is held; previous
// becomes current even when outer entries remain.
void GC::leave(GC* gc, EntryKind kind, GC* previous) {
    if (gc->enterCount == 1) {
        if (kind == EntryKind::Housekeeping)
            gc->doHousekeeping();
        if (gc->entryGuard && gc->entryGuard->frame)
            gc->entryGuard->frame->removeUnwindObject(gc->entryGuard);
    }
    setCurrent(previous);
    gc->enterCount -= 1;
    if (gc->enterCount != 0)
        return;
    if (gc->client_)
        gc->client_->setStackBase(gc->savedStackBase);
    gc->lowestStackSeen = 0;
    gc->entryGuard = nullptr;
    // Cleared before the unlock: afterwards the store could wipe out the flag the next owner has
    // just set.
    gc->owned.store(0);
    gc->lock.unlock();
}

// Called at the outermost entry and exit, and the stack is not scanned: an object held by nothing
// but a local variable at that point is not kept alive by it.
void GC::doHousekeeping() {
    if (destroying)
        return;
    if (collectionRequested.load())
        collect(StackScan::Skip, HeapShrink::Allowed);
    else
        zct_.reap(StackScan::Skip);
    if (lowestStackSeen && !stackCleared) {
        // The platform's stack clearing would be offered the stack below
        // the current position here; there is none on this platform.
        stackCleared = 1;
    }
}

void GC::memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) {
    (void)oldStatus;
    if (newStatus != 0)
        return;
    // The notice arrived in the middle of this thread's work inside the collector, so its stack
    // may hold the sole pointer to an object and is scanned conservatively.
    if (ownedByCurrentThread()) {
        collect(StackScan::Conservative, HeapShrink::Allowed);
        return;
    }
    // From outside, the entry is tried without waiting. If another thread has the collector, this
    // notice is dropped.
    GCEntryGuard guard(this, EntryWait::TryOnly);
    if (guard.entered())
        collect(StackScan::Skip, HeapShrink::Allowed);
}

// The guard's gc is set after a successful entry and nowhere else. A null target, one that is
// already current, or a failed try leaves the destructor nothing to undo.
GCEntryGuard::GCEntryGuard(GC* target, EntryWait wait) {
    GC* before = GC::current();
    if (target && target != before) {
        if (GC::enter(target, this, EntryKind::Housekeeping, wait)) {
            gc = target;
            previous = before;
        }
    }
}

// Leaving runs housekeeping, and a collection there may end in a heap abort, so this destructor
// has to be able to throw.
GCEntryGuard::~GCEntryGuard() noexcept(false) {
    if (gc)
        runUnwindSafe([this] { GC::leave(gc, EntryKind::Housekeeping, previous); });
}

// Runs when a heap abort passes the guard's frame. The half-done reap and marking are abandoned
// first, while the lock is still held, so the next entry finds no work in progress.
void GCEntryGuard::unwind() {
    GC* g = gc;
    if (!g)
        return;
    g->policy.phase = NO_EVENT;
    g->zct_.resetAfterAbort();
    if (g->marking_ || g->collecting_)
        g->abortMarking();
    if (g->entryGuard == this) {
        // The abort skipped the leaves of nested entries: from depth 3, say, the count drops to 1
        // and one leave releases the lock. The Plain kind keeps a collection from starting during
        // the unwinding.
        g->enterCount = 1;
        GC::leave(g, EntryKind::Plain, previous);
    }
    gc = nullptr;
    previous = nullptr;
}

// ---------------------------------------------------------------------------
// Scratch memory

void GC::newScratchSegment(size_t size) {
    // The largest size accepted, 0xFFFFFFF6, comes to 0xFFFFFFFE with the 8-byte prefix and so
    // still fits 32 bits.
    if (size > 0xFFFFFFF6u)
        abortOnTooLargeAllocation();
    // The prefix holds the pointer to the segment's root, which freeScratchSegment reads back. The
    // memory is zeroed because the root covers the whole segment, including words nobody has
    // written yet.
    void* memory = systemMalloc(size + 8, SystemZero);
    char* base = static_cast<char*>(memory) + 8;
    if (reinterpret_cast<uintptr_t>(base) + size < reinterpret_cast<uintptr_t>(base))
        abortOnTooLargeAllocation();
    auto* root = new StackLikeRoot(this, base, size);
    *static_cast<void**>(memory) = root;
    auto* segment = static_cast<ScratchSegment*>(systemMalloc(sizeof(ScratchSegment)));
    segment->base = base;
    segment->limit = base + size;
    segment->savedTop = scratchTop_;
    segment->previous = scratch_;
    segment->memory = memory;
    scratch_ = segment;
    scratchTop_ = base;
}

void GC::freeScratchSegment() {
    ScratchSegment* segment = scratch_;
    // The root must go before the memory it covers.
    delete *static_cast<StackLikeRoot**>(segment->memory);
    scratchTop_ = segment->savedTop;
    scratch_ = segment->previous;
    systemFree(segment->memory);
    systemFree(segment);
}

void* GC::pushScratch(size_t size, ScratchMark* mark) {
    mark->gc = this;
    // Taken before a new segment can be added, so popping to this mark also frees the segments
    // this push creates.
    mark->top = scratchTop_;
    if (size >= 0xFFFFFFF9u)
        abortOnTooLargeAllocation();
    // Rounded up to 8 bytes: 13 becomes 16. A request that does not fit leaves the rest of the
    // current segment unused; 40 bytes open a segment of 1000, 5000 bytes one of 5000. Memory
    // reused after a pop keeps its old contents.
    size = (size + 7) & ~size_t(7);
    if (!scratch_ || size > static_cast<size_t>(scratch_->limit - scratchTop_))
        newScratchSegment(size > 1000 ? size : 1000);
    void* result = scratchTop_;
    scratchTop_ += size;
    return result;
}

void GC::popScratch(const ScratchMark& mark) {
    // Drops segments until one contains the mark. The limit counts as inside, since a full
    // segment's top equals it; the 8-byte prefix keeps that address from also being another
    // segment's base.
    while (scratch_ && !(mark.top >= scratch_->base && mark.top <= scratch_->limit))
        freeScratchSegment();
    if (scratch_)
        scratchTop_ = mark.top;
}

// ---------------------------------------------------------------------------
// Running with the collector released

namespace {
struct OutsideCall {
    GC* gc;
    void (*function)(void*);
    void* data;
};

// Leaves the collector for the life of the scope, with the stack above the
// call as a root, and enters it again at the end. A heap abort while outside
// finds the collector's entry guard off the frame's unwind list: this scope's
// own unwinding enters the collector again first, so that the guard's
// unwinding that follows abandons its marking and leaves it as after any
// other abort.
}  // namespace

class GC::OutsideScope : public AbortUnwindObject {
public:
    OutsideScope(GC* gc, void* stackPosition) : gc_(gc) {
        auto top = reinterpret_cast<uintptr_t>(threadStackTop());
        // Made before the collector is left, so that a collection by another thread in the
        // meantime finds the pointers on this stack.
        root_ = new StackLikeRoot(gc, stackPosition, top - reinterpret_cast<uintptr_t>(stackPosition));
        // Both are saved because leave() clears entryGuard, and the count is forced to 1 so that
        // one leave releases the lock from any depth.
        guard_ = gc->entryGuard;
        depth_ = gc->enterCount;
        gc->enterCount = 1;
        // Passing the collector as its own previous keeps it current for this thread although the
        // lock is given up.
        GC::leave(gc, EntryKind::Plain, gc);
        if (EnterFrame* frame = EnterFrame::current())
            frame->addUnwindObject(this);
    }
    ~OutsideScope() override {
        if (frame)
            frame->removeUnwindObject(this);
        reenter();
    }
    void unwind() override {
        // Off the list before the guard goes back on it, ahead of this.
        frame->removeUnwindObject(this);
        reenter();
    }
    // Runs the call of an OutsideCall (the argument) in such a scope.
    static void runWithRegisters(void* stackPosition, void* argument);

private:
    void reenter() {
        GC* gc = gc_;
        if (!gc)
            return;
        // Cleared first, so that the destructor does nothing more once unwind() has entered again.
        gc_ = nullptr;
        GC::enter(gc, guard_, EntryKind::Plain, EntryWait::Block);
        // The enter above counted from zero to 1; the saved depth makes the nested guards' leaves
        // balance again.
        gc->enterCount = depth_;
        // Deleted after the lock is back, because a stack-like root is unlinked without taking
        // rootsLock.
        delete root_;
    }

    GC* gc_;
    StackLikeRoot* root_ = nullptr;
    GCEntryGuard* guard_ = nullptr;
    uint32_t depth_ = 0;
};

void GC::OutsideScope::runWithRegisters(void* stackPosition, void* argument) {
    auto* call = static_cast<OutsideCall*>(argument);
    OutsideScope outside(call->gc, stackPosition);
    call->function(call->data);
}

void GC::runOutsideGC(void (*function)(void*), void* data) {
    OutsideCall call{this, function, data};
    // Registers are saved on the stack first, so that pointers held in them lie within the range
    // the scope makes a root.
    runWithSavedRegisters(&OutsideScope::runWithRegisters, &call);
}

// ---------------------------------------------------------------------------
// Roots

void GC::addRoot(RootRegion* root) {
    rootsLock.lock();
    root->previous = nullptr;
    root->next = roots;
    if (roots)
        roots->previous = root;
    roots = root;
    rootsLock.unlock();
}

void GC::removeRoot(RootRegion* root) {
    rootsLock.lock();
    // Pending mark items for this region go under the same lock, before it is unlinked, so that
    // marking does not carry on into a range its owner may free.
    eraseRootItems(root);
    if (root->previous)
        root->previous->next = root->next;
    else if (roots == root)
        roots = root->next;
    if (root->next)
        root->next->previous = root->previous;
    root->next = root->previous = nullptr;
    rootsLock.unlock();
}

void GC::addStackLikeRoot(StackLikeRoot* root) {
    root->previousLike = nullptr;
    root->nextLike = stackLikeRoots;
    if (stackLikeRoots)
        stackLikeRoots->previousLike = root;
    stackLikeRoots = root;
}

void GC::removeStackLikeRoot(StackLikeRoot* root) {
    if (root->previousLike)
        root->previousLike->nextLike = root->nextLike;
    else if (stackLikeRoots == root)
        stackLikeRoots = root->nextLike;
    if (root->nextLike)
        root->nextLike->previousLike = root->previousLike;
    root->nextLike = root->previousLike = nullptr;
}

void* RootRegion::operator new(size_t size) {
    return gPageHeap->fixedMalloc()->alloc(size, FixedZero);
}

// A region deleted after the page heap is gone has no allocator to return to, so nothing is done.
void RootRegion::operator delete(void* p) {
    if (p && gPageHeap)
        gPageHeap->fixedMalloc()->free(p);
}

// The range is the whole fixed allocation that contains this object, which takes in the fields of
// a derived class. For an object that lies in no such allocation, no range is set here.
RootRegion::RootRegion(GC* owner) : gc(owner) {
    const void* blockStart = nullptr;
    size_t blockSize = 0;
    if (gPageHeap && gPageHeap->fixedMalloc()->findAllocation(this, &blockStart, &blockSize)) {
        start = blockStart;
        // The two low bits of sizeWord are flags, so the size is cut to a multiple of 4: 46
        // becomes 44.
        sizeWord = blockSize & ~size_t(3);
    }
    attach();
}

RootRegion::RootRegion(GC* owner, const void* rangeStart, size_t size) : gc(owner) {
    start = rangeStart;
    sizeWord = size & ~size_t(3);
    attach();
}

// Takes the word as it is, flags included, and does not attach: a derived class may still have a
// size_ to set before the region can be listed.
RootRegion::RootRegion(GC* owner, const void* rangeStart, size_t word, Raw) : gc(owner) {
    start = rangeStart;
    sizeWord = word;
}

void RootRegion::attach() {
    if (!gc || attached_)
        return;
    attached_ = true;
    gc->addRoot(this);
}

RootRegion::~RootRegion() {
    detach();
}

void RootRegion::detach() {
    if (!gc)
        return;
    if (attached_)
        gc->removeRoot(this);
    attached_ = false;
    start = nullptr;
    // The size is dropped and the flag bits stay. With gc null as well, a second detach does
    // nothing.
    sizeWord &= 3;
    gc = nullptr;
}

ExactRootRegion::ExactRootRegion(GC* owner) : RootRegion(owner, this, kExact, Raw{}) {}

ResizableRootRegion::ResizableRootRegion(GC* owner, const void* rangeStart, size_t size, bool exact)
    : RootRegion(owner, rangeStart, kSizedByOperation | (exact ? kExact : 0), Raw{}), size_(size) {
    // An exact region stays off the root list until attach() is called for it.
    if (!exact)
        attach();
}

void ResizableRootRegion::setRange(const void* rangeStart, size_t size) {
    if (gc) {
        gc->rootsLock.lock();
        // Items made from the old range are erased before the range changes, and under the lock,
        // so that none survives to point into memory the caller has replaced.
        gc->eraseRootItems(this);
        start = rangeStart;
        size_ = size;
        gc->rootsLock.unlock();
    } else {
        start = rangeStart;
        size_ = size;
    }
}

StackLikeRoot::StackLikeRoot(GC* owner, const void* rangeStart, size_t size)
    : RootRegion(owner, rangeStart, kSizedByOperation, Raw{}), size_(size) {
    // Attached here and not in the base constructor, so that size_ is set by the time the region
    // is on the list.
    attach();
    if (owner)
        owner->addStackLikeRoot(this);
}

StackLikeRoot::~StackLikeRoot() {
    // Must come before the base destructor, whose detach clears gc and would leave this region on
    // the stack-like list.
    if (gc)
        gc->removeStackLikeRoot(this);
}

// ---------------------------------------------------------------------------
// Observers

void GC::addObserver(GCObserver* observer) {
    observer->previous = nullptr;
    observer->next = observers;
    if (observers)
        observers->previous = observer;
    observers = observer;
}

void GC::removeObserver(GCObserver* observer) {
    if (observer->previous)
        observer->previous->next = observer->next;
    else if (observers == observer)
        observers = observer->next;
    if (observer->next)
        observer->next->previous = observer->previous;
    observer->next = observer->previous = nullptr;
}

GCObserver::GCObserver(GC* owner) : gc(owner) {
    if (gc)
        gc->addObserver(this);
}

GCObserver::~GCObserver() {
    unlink();
}

// May be called repeatedly, and after the collector's end: in both cases gc is already null and
// the list is not touched.
void GCObserver::unlink() {
    if (gc)
        gc->removeObserver(this);
    gc = nullptr;
}

}  // namespace tuvo
