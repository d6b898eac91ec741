// The heap's limits, its memory status, and the two registries it keeps:
// status observers and collectors.
#include <cstdlib>
#include <cstring>
#include <exception>

#include <sched.h>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// RegistryList

namespace {
constexpr uint32_t kRegistryGrowth = 4;
constexpr uint32_t kRegistryMaxCapacity = 1u << 29;
}  // namespace

bool RegistryList::add(void* entry) {
    if (holes && iterating == 0)
        compact();
    if (count == capacity) {
        if (capacity >= kRegistryMaxCapacity)
            abortOnTooLargeAllocation();
        uint32_t grown = capacity + kRegistryGrowth;
        auto** fresh = static_cast<void**>(std::calloc(grown, sizeof(void*)));
        if (!fresh)
            return false;
        if (slots)
            std::memcpy(fresh, slots, capacity * sizeof(void*));
        std::free(slots);
        slots = fresh;
        capacity = grown;
    }
    uint32_t at = count;
    if (holes) {
        // The first empty slot other than slot 0, else slot 0.
        uint32_t found = capacity;
        for (uint32_t i = 1; i < capacity; ++i) {
            if (!slots[i]) {
                found = i;
                break;
            }
        }
        if (found == capacity && !slots[0])
            found = 0;
        if (found != capacity)
            at = found;
    }
    slots[at] = entry;
    count += 1;
    return true;
}

void RegistryList::remove(void* entry) {
    if (holes && iterating == 0)
        compact();
    uint32_t end = usedSlots();
    for (uint32_t i = 0; i < end; ++i) {
        if (slots[i] != entry)
            continue;
        if (i == cursor) {
            uint32_t next = 0;
            for (uint32_t j = i + 1; j < end; ++j) {
                if (slots[j]) {
                    next = j;
                    break;
                }
            }
            cursor = next;
        }
        slots[i] = nullptr;
        count -= 1;
        if (count != i)
            holes = true;
        return;
    }
}

bool RegistryList::contains(void* entry) const {
    uint32_t end = usedSlots();
    for (uint32_t i = 0; i < end; ++i)
        if (slots[i] == entry)
            return true;
    return false;
}

void RegistryList::compact() {
    uint32_t to = 0;
    uint32_t newCursor = 0;
    for (uint32_t from = 0; from < capacity; ++from) {
        if (!slots[from])
            continue;
        if (from == cursor)
            newCursor = to;
        slots[to++] = slots[from];
    }
    for (uint32_t i = to; i < capacity; ++i)
        slots[i] = nullptr;
    cursor = newCursor;
    holes = false;
}

void RegistryList::clear() {
    std::free(slots);
    slots = nullptr;
    count = 0;
    capacity = 0;
    iterating = 0;
    holes = false;
    cursor = 0;
}

RegistryWalk::RegistryWalk(RegistryList& list) : list_(list), start_(list.cursor), position_(list.cursor) {
    list_.iterating += 1;
}

RegistryWalk::~RegistryWalk() {
    list_.iterating -= 1;
    if (list_.iterating == 0 && list_.holes)
        list_.compact();
}

void* RegistryWalk::next() {
    if (done_)
        return nullptr;
    if (!wrapped_) {
        // First pass: from the start to the end of the used slots.
        uint32_t end = list_.usedSlots();
        while (position_ < end) {
            void* entry = list_.slots[position_++];
            if (entry)
                return entry;
        }
        if (start_ == 0) {
            done_ = true;
            return nullptr;
        }
        position_ = 0;
        wrapped_ = true;
    }
    // Second pass: the slots before the start.
    while (position_ < start_) {
        void* entry = list_.slots[position_++];
        if (entry)
            return entry;
    }
    done_ = true;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Registration

void PageHeap::addCollector(GC* gc) {
    lock.lock();
    if (!collectors.add(gc))
        abortOutOfMemory();  // releases the lock
    lock.unlock();
}

void PageHeap::removeCollector(GC* gc) {
    lock.lock();
    collectors.remove(gc);
    lock.unlock();
    if (EnterFrame* frame = EnterFrame::current(); frame && frame->gc == gc)
        frame->gc = nullptr;
}

void PageHeap::addStatusObserver(MemoryStatusObserver* observer) {
    lock.lock();
    if (!statusObservers.add(observer))
        abortOutOfMemory();  // releases the lock
    lock.unlock();
}

void PageHeap::removeStatusObserver(MemoryStatusObserver* observer) {
    lock.lock();
    statusObservers.remove(observer);
    // Off the list now; wait for a call already made to it on another
    // thread, which runs with the lock released.
    for (;;) {
        bool running = false;
        for (ObserverCall* c = observerCalls; c; c = c->next)
            running |= c->observer == observer && !pthread_equal(c->thread, pthread_self());
        if (!running)
            break;
        __atomic_add_fetch(&observerCallWaits, 1, __ATOMIC_RELEASE);
        lock.unlock();
        sched_yield();
        lock.lock();
    }
    lock.unlock();
}

namespace {
// Links a call into the heap's list of running calls and releases the heap
// lock for it; takes the lock back and unlinks at the end. An abort out of
// the observer leaves the lock released, as the abort expects.
class ObserverCallScope {
public:
    ObserverCallScope(PageHeap* heap, MemoryStatusObserver* observer)
        : heap_(heap), call_{observer, pthread_self(), heap->observerCalls},
          unwinding_(std::uncaught_exceptions()) {
        heap_->observerCalls = &call_;
        heap_->lock.unlock();
    }
    ~ObserverCallScope() {
        heap_->lock.lock();
        PageHeap::ObserverCall** link = &heap_->observerCalls;
        while (*link != &call_)
            link = &(*link)->next;
        *link = call_.next;
        if (std::uncaught_exceptions() > unwinding_)
            heap_->lock.unlock();
    }
    ObserverCallScope(const ObserverCallScope&) = delete;
    ObserverCallScope& operator=(const ObserverCallScope&) = delete;

private:
    PageHeap* heap_;
    PageHeap::ObserverCall call_;
    int unwinding_;
};
}  // namespace

void PageHeap::notifyObserver(MemoryStatusObserver* observer, uint32_t oldStatus, uint32_t newStatus) {
    ObserverCallScope call(this, observer);
    observer->memoryStatusChange(oldStatus, newStatus);
}

// ---------------------------------------------------------------------------
// Status and limits (heap lock held)

void PageHeap::setStatus(uint32_t newStatus) {
    if ((inCallback && status == newStatus) || !callbacksAllowed)
        return;
    // A notification may run inside a free-memory request; that request's
    // mark is kept so that requests still do not nest.
    const uint8_t outer = inCallback;
    inCallback = 1;
    const uint32_t old = status;
    status = newStatus;
    RegistryWalk walk(statusObservers);
    while (void* entry = walk.next())
        notifyObserver(static_cast<MemoryStatusObserver*>(entry), old, newStatus);
    inCallback = outer;
    maybeReturnToNormal();
}

void PageHeap::checkLimits() { checkLimits(LimitAction::MayAbort); }

uint64_t PageHeap::limitExcess(uint64_t total, uint64_t soft, uint64_t hard) {
    if (soft != 0 && total > soft)
        return total - soft;
    if (total > hard)
        return total - hard + hard / 10;
    return 0;
}

void PageHeap::checkLimits(LimitAction action) {
    if (status == MemoryAbort || inCallback)
        return;
    const uint64_t soft = config.heapSoftLimit;
    const uint64_t hard = config.heapLimit;
    const uint64_t excess = limitExcess(committedTotal(), soft, hard);
    if (excess == 0)
        return;
    requestMemoryRelease(excess);
    const uint64_t total = committedTotal();
    if (total > hard) {
        if (action == LimitAction::MayAbort)
            abortOutOfMemory();  // releases the lock
        return;
    }
    if (soft != 0 && status == MemoryNormal && !inCallback && total > soft)
        setStatus(MemorySoftLimit);
}

void PageHeap::maybeReturnToNormal() {
    if (inCallback || status == MemoryNormal || status == MemoryAbort)
        return;
    const uint64_t total = committedTotal();
    if (status == MemorySoftLimit && config.heapSoftLimit != 0) {
        if (total <= config.heapSoftLimit)
            setStatus(MemoryNormal);
        return;
    }
    // Without a soft limit: back to normal once the heap is a tenth below
    // its peak.
    const unsigned __int128 lhs = static_cast<unsigned __int128>(total) * 10;
    const unsigned __int128 rhs = static_cast<unsigned __int128>(externalBytes / 4096 + peakBytes / 4096) * 9;
    if (lhs < rhs)
        setStatus(MemoryNormal);
}

void PageHeap::requestMemoryRelease(uint64_t pages) {
    if (inCallback || status != MemoryNormal || !callbacksAllowed)
        return;
    inCallback = 1;
    const uint64_t start = committedWithoutExternal();
    RegistryWalk walk(statusObservers);
    while (void* entry = walk.next()) {
        notifyObserver(static_cast<MemoryStatusObserver*>(entry), 0, 0);
        lock.unlock();
        decommitFreeMemory();
        lock.lock();
        // Observers may also have allocated: the heap can have grown.
        const uint64_t now = committedWithoutExternal();
        if (now < start && start - now > pages)
            break;
    }
    // The next request starts with the observer after the last one asked.
    RegistryList& list = statusObservers;
    uint32_t next = 0;
    for (uint32_t i = walk.position(); i < list.usedSlots(); ++i) {
        if (list.slots[i]) {
            next = i;
            break;
        }
    }
    list.cursor = next;
    inCallback = 0;
}

// ---------------------------------------------------------------------------
// External memory and memory warnings

void PageHeap::noteExternalAllocation(size_t bytes) {
    lock.lock();
    externalBytes = (externalBytes > UINT64_MAX - bytes) ? UINT64_MAX : externalBytes + bytes;
    checkLimits(LimitAction::MayAbort);
    lock.unlock();
}

void PageHeap::noteExternalRelease(size_t bytes) {
    lock.lock();
    // Releasing more than was noted cannot make the count wrap.
    externalBytes -= bytes < externalBytes ? bytes : externalBytes;
    maybeReturnToNormal();
    lock.unlock();
}

void PageHeap::releaseMemory(uint64_t bytes) {
    lock.lock();
    requestMemoryRelease(bytes == 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes / 4096);
    lock.unlock();
}

}  // namespace tuvo
