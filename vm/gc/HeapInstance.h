// The process-wide heap instance, the per-thread entry frames that
// out-of-memory aborts unwind to, the abort paths, and systemMalloc.
//
// An abort is carried by a C++ exception (HeapAbort) that names the thread's
// outermost active EnterFrame. Only the entry point that owns that frame
// catches it (enterHeap below, or the same pattern by hand); every frame on
// the way unwinds normally. Before the throw the frame's AbortUnwindObjects
// run, in the order they were registered last-first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "vm/gc/SpinLock.h"

namespace tuvo {

class PageHeap;
class GC;
struct HeapConfig;
class EnterFrame;

// Something to undo when an abort unwinds past it (a held lock, a collector
// entry, a code-context scope). Registered with the thread's EnterFrame.
class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    // May throw: a guard's destructor can run collector work (a reap, with
    // its finalizers) that ends in an abort, which must reach its frame.
    virtual ~AbortUnwindObject() noexcept(false);
    virtual void unwind() = 0;

    AbortUnwindObject* next = nullptr;
    AbortUnwindObject* previous = nullptr;
    EnterFrame* frame = nullptr;
};

// The exception that carries an out-of-memory abort to its frame.
struct HeapAbort {
    EnterFrame* frame;
};

class EnterFrame {
public:
    EnterFrame();
    ~EnterFrame();
    EnterFrame(const EnterFrame&) = delete;
    EnterFrame& operator=(const EnterFrame&) = delete;

    void addUnwindObject(AbortUnwindObject* object);
    void removeUnwindObject(AbortUnwindObject* object);
    void runUnwindList();

    // True when this frame entered the heap (the thread's outermost frame).
    bool active() const { return heap != nullptr; }

    // The thread's current frame (its outermost active one), or null.
    static EnterFrame* current();
    // Throws the abort kept pending on the thread's frame (see
    // runUnwindSafe), if any; called where an unwinding that hid it is caught.
    static void raisePendingAbort();

    PageHeap* heap = nullptr;        // null for an inactive (nested) frame
    GC* gc = nullptr;                // the thread's current collector
    AbortUnwindObject* unwindList = nullptr;
    EnterFrame* previous = nullptr;
    // An abort that happened while another exception unwound: it could not
    // travel on from the destructor it happened in (runUnwindSafe).
    bool abortPending = false;
};

// Heap work done by a destructor (a reap on leaving a collector, a
// collector's teardown). While another exception unwinds (a script error, an
// earlier abort), an abort out of `work` cannot leave a destructor without
// ending the process; its frame keeps it as pending instead, and it reaches
// the frame through raisePendingAbort or enterHeap. Otherwise the abort
// travels on as usual.
template <class Work>
void runUnwindSafe(Work&& work) {
    if (std::uncaught_exceptions() == 0) {
        std::forward<Work>(work)();
        return;
    }
    try {
        std::forward<Work>(work)();
    } catch (const HeapAbort& abort) {
        if (abort.frame)
            abort.frame->abortPending = true;
    }
}

// A client of the heap (PageHeap::clientCount) while it holds one: after
// an abort the heap destroys itself once the last frame is left and no
// client is left, so that an owner of players and collectors deletes them
// (and what their objects own outside the heap) first. release() lets go
// early; the destructor lets go otherwise.
class HeapClient {
public:
    HeapClient();
    ~HeapClient() { release(); }
    HeapClient(const HeapClient&) = delete;
    HeapClient& operator=(const HeapClient&) = delete;
    void release();

private:
    PageHeap* heap_ = nullptr;
};

// Makes the process's heap; there must be none in place (a second one
// aborts: it would be built over the first).
PageHeap* createPageHeap(const HeapConfig& config);
// Tears the heap down; returns the bytes still allocated in FixedMalloc.
uint64_t destroyPageHeap();

void initHeapInstanceLock();
int resetHeapInstanceLock(int value);
SpinLock& heapInstanceLock();

// True when no heap exists, or the heap has aborted and the calling thread
// has no current EnterFrame.
bool heapEntryBlocked();
// True while a heap exists (aborted or not); under the instance lock.
bool heapExists();

[[noreturn]] void abortOnTooLargeAllocation();
// The same for a size that script code chose (a string's length, a text
// being built): the collector's client (GCClient::sizeLimitExceeded) raises
// a script error when it can; only otherwise the heap aborts.
class GC;
[[noreturn]] void abortOnTooLargeAllocation(GC* gc);
[[noreturn]] void abortOnInconsistentHeap(const char* text);

enum SystemMallocFlags : uint32_t {
    SystemZero = 1,
    SystemMayFail = 2,
};
void* systemMalloc(size_t bytes, uint32_t flags = 0);
void systemFree(void* p);

// Multiplies two sizes; an overflow is a too-large allocation.
inline size_t checkedSizeMultiply(size_t n, size_t m) {
    size_t r;
    if (__builtin_mul_overflow(n, m, &r))
        abortOnTooLargeAllocation();
    return r;
}

// Runs the process-ending path: flushes standard output and ends the process
// without running static destructors (other threads may still be running).
[[noreturn]] void exitProcessNow(int status);

// Whether an entry after an abort is refused (every entry that runs code of
// the heap's users) or made while the heap still exists: the deletion of
// what lives in an aborted heap (a player, a host's collector), so that
// what its objects own outside the heap goes too before the heap goes with
// its last frame (see HeapClient).
enum class AbortedHeap { Refuse, Enter };

// The entry pattern of the heap, steps 1 to 3 and 8: takes the instance lock,
// returns false when entry is blocked, constructs an EnterFrame, and runs
// `work`. An abort that reaches this frame ends the work; enterHeap then
// returns false. Nested entries on a thread that already has a frame run the
// work inside the outer frame (an abort passes through to it).
template <class Work>
bool enterHeap(Work&& work, AbortedHeap aborted = AbortedHeap::Refuse) {
    heapInstanceLock().lock();
    if (aborted == AbortedHeap::Refuse ? heapEntryBlocked() : !heapExists()) {
        heapInstanceLock().unlock();
        return false;
    }
    EnterFrame frame;
    heapInstanceLock().unlock();
    if (!frame.active()) {
        std::forward<Work>(work)();
        return true;
    }
    try {
        std::forward<Work>(work)();
    } catch (const HeapAbort& abort) {
        if (abort.frame != &frame)
            throw;
        return false;
    }
    return !frame.abortPending;
}

}  // namespace tuvo
