#include "vm/gc/HeapInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCClient.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

SpinLock instanceLock;
bool instanceLockInitialised = false;

// The page heap lives in static storage: it must outlive every frame that
// could still refer to it, and it is rebuilt in place after a teardown.
alignas(PageHeap) unsigned char heapStorage[sizeof(PageHeap)];

// FixedMalloc bytes still allocated at the teardowns of this process.
uint64_t leakedTotal = 0;

[[noreturn]] void abortWithoutHeap() {
    heapLog("error: out of memory\n");
    std::fflush(stdout);
    std::abort();
}

}  // namespace

AbortUnwindObject::~AbortUnwindObject() noexcept(false) {
    if (frame)
        frame->removeUnwindObject(this);
}

SpinLock& heapInstanceLock() { return instanceLock; }

void initHeapInstanceLock() {
    if (instanceLockInitialised)
        return;
    instanceLockInitialised = true;
    instanceLock.reset();
}

int resetHeapInstanceLock(int value) {
    instanceLock.reset();
    instanceLockInitialised = false;
    return value;
}

EnterFrame* EnterFrame::current() {
    PageHeap* heap = gPageHeap;
    if (!heap || !heap->frameKeyCreated)
        return nullptr;
    return static_cast<EnterFrame*>(getThreadValue(heap->frameKey));
}

void EnterFrame::raisePendingAbort() {
    EnterFrame* frame = current();
    if (frame && frame->abortPending) {
        frame->abortPending = false;
        throw HeapAbort{frame};
    }
}

EnterFrame::EnterFrame() {
    previous = current();
    if (previous)
        return;  // nested: the thread's outer frame stays in charge
    PageHeap* h = gPageHeap;
    if (!h)
        return;
    heap = h;
    // Atomic: a frame is made with or without the instance lock (enterHeap
    // holds it, a thread that builds its frame directly does not), while the
    // count is decremented under that lock and decides whether an aborted
    // heap is destroyed.
    __atomic_add_fetch(&h->enterCount, 1, __ATOMIC_ACQ_REL);
    setThreadValue(h->frameKey, this);
}

EnterFrame::~EnterFrame() {
    if (!heap)
        return;
    PageHeap* h = heap;
    heap = nullptr;
    // Objects still registered are detached: their own destructors must not
    // reach back into a frame that is gone.
    for (AbortUnwindObject* o = unwindList; o;) {
        AbortUnwindObject* next = o->next;
        o->next = o->previous = nullptr;
        o->frame = nullptr;
        o = next;
    }
    unwindList = nullptr;
    h->leaveEnterFrame();
}

void EnterFrame::addUnwindObject(AbortUnwindObject* object) {
    if (!object || object->frame)
        return;
    object->previous = nullptr;
    object->next = unwindList;
    if (unwindList)
        unwindList->previous = object;
    unwindList = object;
    object->frame = this;
}

void EnterFrame::removeUnwindObject(AbortUnwindObject* object) {
    if (!object || object->frame != this)
        return;
    if (object->previous)
        object->previous->next = object->next;
    else
        unwindList = object->next;
    if (object->next)
        object->next->previous = object->previous;
    object->next = object->previous = nullptr;
    object->frame = nullptr;
}

void EnterFrame::runUnwindList() {
    while (AbortUnwindObject* head = unwindList) {
        head->unwind();
        // An unwind that removed its own object has moved the head already;
        // otherwise detach the object here so that its destructor, run later
        // by the C++ unwind, finds it unregistered.
        if (unwindList == head)
            removeUnwindObject(head);
    }
}

void PageHeap::leaveEnterFrame() {
    lock.lock();
    if (status == MemoryAbort && !abortNotified) {
        abortNotified = 1;
        setStatus(MemoryAbort);
    }
    lock.unlock();

    instanceLock.lock();
    auto* frame = static_cast<EnterFrame*>(getThreadValue(frameKey));
    setThreadValue(frameKey, frame ? frame->previous : nullptr);
    uint32_t inside = __atomic_sub_fetch(&enterCount, 1, __ATOMIC_ACQ_REL);
    if (status == MemoryAbort && inside == 0 && abortNotified && clientCount == 0)
        destroy();
    instanceLock.unlock();
}

bool heapExists() { return gPageHeap != nullptr; }

bool heapEntryBlocked() {
    PageHeap* heap = gPageHeap;
    if (!heap)
        return true;
    return heap->status == MemoryAbort && EnterFrame::current() == nullptr;
}

void PageHeap::abortOutOfMemory() {
    status = MemoryAbort;
    EnterFrame* frame = frameKeyCreated ? static_cast<EnterFrame*>(getThreadValue(frameKey)) : nullptr;
    callbacksAllowed = 1;
    inCallback = 0;
    heapLog("error: out of memory\n");
    lock.unlockIfHeld();
    if (config.oomExitStatus != 0)
        exitProcessNow(config.oomExitStatus);
    if (!frame || !frame->heap) {
        std::fflush(stdout);
        std::abort();
    }
    frame->runUnwindList();
    throw HeapAbort{frame};
}

void PageHeap::releaseMemoryOrAbort(size_t bytes, int retry) {
    lock.lock();
    if (retry || inCallback)
        abortOutOfMemory();  // releases the lock
    requestMemoryRelease((bytes >> 12) + 1);
    lock.unlock();
}

void abortOnTooLargeAllocation() {
    heapLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    if (PageHeap* heap = gPageHeap)
        heap->abortOutOfMemory();
    abortWithoutHeap();
}

void abortOnTooLargeAllocation(GC* gc) {
    if (gc && gc->client())
        gc->client()->sizeLimitExceeded();
    abortOnTooLargeAllocation();
}

void abortOnInconsistentHeap(const char* text) {
    heapLog("Inconsistent heap state: %s\n", text);
    if (PageHeap* heap = gPageHeap)
        heap->abortOutOfMemory();
    abortWithoutHeap();
}

void exitProcessNow(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit runs no static destructors and no atexit handlers: other threads
    // may still be using the objects they would tear down.
    _exit(status);
}

void* systemMalloc(size_t bytes, uint32_t flags) {
    // malloc(0) may legitimately return null; a zero-byte request is no
    // shortage of memory, so ask for one byte instead.
    size_t n = bytes ? bytes : 1;
    void* p = (flags & SystemZero) ? std::calloc(1, n) : std::malloc(n);
    if (p || (flags & SystemMayFail))
        return p;
    for (int attempt = 0; !p; ++attempt) {
        PageHeap* heap = gPageHeap;
        if (!heap)
            abortWithoutHeap();
        heap->releaseMemoryOrAbort(n, attempt);
        p = (flags & SystemZero) ? std::calloc(1, n) : std::malloc(n);
    }
    return p;
}

void systemFree(void* p) { std::free(p); }

HeapClient::HeapClient() {
    instanceLock.lock();
    if ((heap_ = gPageHeap) != nullptr)
        heap_->clientCount += 1;
    instanceLock.unlock();
}

void HeapClient::release() {
    instanceLock.lock();
    // The heap counted is the one still in place (a test may have made
    // another since).
    if (heap_ && heap_ == gPageHeap && heap_->clientCount > 0)
        heap_->clientCount -= 1;
    heap_ = nullptr;
    instanceLock.unlock();
}

PageHeap* createPageHeap(const HeapConfig& config) {
    // The heap and its FixedMalloc are rebuilt at the same addresses: built
    // over one still in place, every thread cache attached to the old one
    // would pass as attached to the new one and hand out the old heap's
    // items and pages.
    if (gPageHeap)
        abortOnInconsistentHeap("a page heap is made while another is in place");
    auto* heap = new (heapStorage) PageHeap(config);
    new (heap->fixedMallocStorage) FixedMalloc(heap, 0);
    gPageHeap = heap;
    return heap;
}

uint64_t PageHeap::destroy() {
    collectors.clear();
    statusObservers.clear();

    uint64_t leaked = fixedMalloc()->bytesInUse();
    if (config.verbose)
        heapLog("Leaked %d bytes in FixedMalloc slice %d\n", static_cast<int>(leaked), 0);
    leakedTotal += leaked;
    fixedMalloc()->~FixedMalloc();

    reportUnfreedRuns(0);
    releaseAllRegions(0);

    EnterFrame* frame = frameKeyCreated ? static_cast<EnterFrame*>(getThreadValue(frameKey)) : nullptr;
    gPageHeap = nullptr;
    lock.lock();
    lock.unlock();
    lock.reset();
    if (frame)
        frame->heap = nullptr;
    if (frameKeyCreated) {
        setThreadValue(frameKey, nullptr);
        deleteThreadKey(frameKey);
        frameKeyCreated = false;
    }
    return leakedTotal;
}

uint64_t destroyPageHeap() {
    instanceLock.lock();
    uint64_t leaked = leakedTotal;
    if (PageHeap* heap = gPageHeap)
        leaked = heap->destroy();
    instanceLock.unlock();
    return leaked;
}

}  // namespace tuvo
