/*
 * Turns the reports of the collector and of the heap's observer into a bounded batch of events,
 * and later writes that batch to the session. Allocations and frees pass through record, which
 * stamps each event with its time and, except for a death, its stack; flushEvents reads the batch
 * back in order. The address tables tie the two halves together: an entry holds the index of a
 * pending event until the flush replaces it with a sent mark, so events_ must not be emptied while
 * such an index is left. inEvent_ keeps both halves from feeding themselves.
 */
#include "player/telemetry/AllocationTracer.h"

#include <cstring>
#include <string>

#include "player/telemetry/TelemetryMemoryRecords.h"
#include "player/telemetry/TelemetrySession.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

AllocationTracer::AllocationTracer(VMCore* core) : TelemetrySampler(core) {
    // Reserved in full so that noting an event inside a collector hook does not grow the vector:
    // record stops at kMaxEvents, and clear keeps the capacity.
    events_.reserve(kMaxEvents);
    live_.preset(1024);
    internal_.preset(1024);
    ownedBuffers_.preset(1024);
    stackIds_.preset(1024);
}

// Without this the collector would keep pointers to a destroyed tracer.
AllocationTracer::~AllocationTracer() { stop(); }

// Both start calls come here, so a repeated one must do nothing: it would read the tracer itself
// back as previous_, and forwarding a report would then never end.
void AllocationTracer::install() {
    if (installed_)
        return;
    GC* gc = core_->gc();
    previous_ = gc->samplerHook();
    gc->installSamplerHook(this);
    previousObserver_ = gc->allocationObserver();
    gc->setAllocationObserver(this);
    thread_ = std::this_thread::get_id();
    core_->requestCallStack();
    installed_ = true;
}

void AllocationTracer::uninstall() {
    if (!installed_)
        return;
    GC* gc = core_->gc();
    gc->removeSamplerHook(this, previous_);
    previous_ = nullptr;
    if (gc->allocationObserver() == this)
        gc->setAllocationObserver(previousObserver_);
    previousObserver_ = nullptr;
    // Pairs with requestCallStack in install; installed_ keeps the two balanced when stop runs
    // again, as it does in the destructor.
    core_->releaseCallStack();
    installed_ = false;
}

bool AllocationTracer::hears() const { return installed_ && std::this_thread::get_id() == thread_; }

// A hook knows just the one below it, so a removed hook is looked for downwards. With A and then B
// below the tracer, removing A makes B previous_, while removing B is passed on to A.
void AllocationTracer::replaceNextHook(SamplerHook* gone, SamplerHook* next) {
    if (previous_ == gone)
        previous_ = next;
    else if (previous_)
        previous_->replaceNextHook(gone, next);
}

// Puts hook at the bottom of the chain. False when it already sits directly below; further down
// the hooks there decide.
bool AllocationTracer::appendHook(SamplerHook* hook) {
    if (previous_)
        return previous_ != hook && previous_->appendHook(hook);
    previous_ = hook;
    return true;
}

void AllocationTracer::startTracing(TelemetrySession* session) {
    if (!session_)
        session_ = session;
    if (tracing_)
        return;
    tracing_ = true;
    install();
}

// The threshold is replaced even when the hooks are already in, so a repeated call changes it from
// the next allocation on.
void AllocationTracer::startAllTracing(TelemetrySession* session, uint32_t threshold) {
    if (!session_)
        session_ = session;
    allTracing_ = true;
    threshold_ = threshold;
    install();
}

void AllocationTracer::stop() {
    TelemetrySampler::stop();
    // The hooks come off before the tables are emptied, so no report can refill them. Stack
    // numbers and stored stacks are kept, and a later start goes on counting from nextStackId_.
    uninstall();
    tracing_ = false;
    allTracing_ = false;
    events_.clear();
    live_.clear();
    internal_.clear();
    ownedBuffers_.clear();
    measured_.clear();
    measuring_ = nullptr;
    lastAllocation_ = nullptr;
}

// Gives the number of the current script stack, 0 for none; as numbers start at 1, the 0 that find
// falls back to can only mean a new stack. A first stack of methods 5 and 3 is the words 2, 5, 3
// and gets 1; the same words later find 1 again.
uint32_t AllocationTracer::captureStack() {
    if (walkStack(scratch_) == 0)
        return 0;
    if (int32_t found = stackIds_.find(scratch_.data(), 0))
        return uint32_t(found);
    uint32_t id = nextStackId_++;
    // The map keys point into the stored copies, which stay where they are.
    storedStacks_.push_back(scratch_);
    stackIds_.set(storedStacks_.back().data(), int32_t(id));
    // The words carry no number of their own, so they must be queued in the order the numbers are
    // given out.
    unsentStacks_.insert(unsentStacks_.end(), scratch_.begin(), scratch_.end());
    return id;
}

// Returns null when the event is not kept, so callers must test the result; otherwise the pointer
// holds until the batch is cleared.
AllocationTracer::Event* AllocationTracer::record(EventKind kind, const void* address, uint32_t size) {
    if (!tracing_ || inEvent_ || takingSample_ || flushingSamples_)
        return nullptr;
    FlagScope guard(inEvent_);
    if (events_.size() >= kMaxEvents)
        return nullptr;  // the frame's flush empties the batch; what does not fit is dropped
    Event e{kind, address, size, 0, session_ ? session_->now() : 0, false, {}};
    if (kind != EventKind::Death)
        e.stackId = captureStack();
    // size() is the index the event is about to get, so this has to come before push_back.
    if (kind == EventKind::NewScriptObject || kind == EventKind::TypedObject)
        live_.set(address, uintptr_t(events_.size()));
    else if (kind == EventKind::Internal)
        internal_.set(address, uintptr_t(events_.size()));
    events_.push_back(e);
    return &events_.back();
}

void AllocationTracer::recordAllocation(const void* item, size_t bytes) {
    if (previous_)
        previous_->recordAllocation(item, bytes);
    internalAllocated(item, bytes);
}

void AllocationTracer::recordObjectType(const void* object, uintptr_t type) {
    if (previous_)
        previous_->recordObjectType(object, type);
    // The low three bits of type carry the kind; the rest is masked off before comparing.
    if ((type & 7) == kSampleKindScriptObject)
        newScriptObject(object);
}

void AllocationTracer::recordDeallocation(const void* item, size_t bytes) {
    if (previous_)
        previous_->recordDeallocation(item, bytes);
    freed(item, bytes);
}

void AllocationTracer::internalAllocated(const void* item, size_t bytes) {
    // Noted ahead of every test, so that newScriptObject can find the size of a block that is
    // below the threshold or was counted by a measure.
    lastAllocation_ = item;
    lastAllocationBytes_ = bytes;
    if (measuring_ && !inEvent_) {
        // The measure's caller gets it; it is not traced on its own.
        *measuring_ += bytes;
        measured_.set(item, bytes);
        return;
    }
    if (allTracing_ && bytes >= threshold_)
        record(EventKind::Internal, item, uint32_t(bytes));
}

void AllocationTracer::newTypedObject(const void* object, const char* type, size_t bytes) {
    if (Event* e = record(EventKind::TypedObject, object, uint32_t(bytes))) {
        // A 40-byte name is cut to 31 bytes and its terminator lands in type[31], the last of the
        // 32. The copy lets the flush read the name after the caller's string has gone.
        size_t n = strnlen(type, kMaxTypeName);
        std::memcpy(e->type, type, n);
        e->type[n] = 0;
    }
}

void AllocationTracer::newScriptObject(const void* object) {
    // record would refuse the new event now, so the internal one must not be struck out for it.
    if (inEvent_)
        return;
    uint32_t size = object == lastAllocation_ ? uint32_t(lastAllocationBytes_) : 0;
    // An internal record of the same block gives way to the typed one.
    uintptr_t internal = internal_.find(object, kSent);
    if (internal != kSent) {
        // Blanked rather than erased, since erasing would shift the indices held in the tables. An
        // internal event 4 of 96 bytes loses its address, and the object becomes a new event with
        // size 96.
        events_[size_t(internal)].address = nullptr;  // skipped by the flush
        internal_.removeAndShrink(object);
    }
    record(EventKind::NewScriptObject, object, size);
}

// Records a death only for an address in live_ or internal_; other blocks just leave the side
// tables.
void AllocationTracer::freed(const void* item, size_t bytes) {
    // A later object at the same address must not take on this block's size.
    if (lastAllocation_ == item)
        lastAllocation_ = nullptr;
    TlmPointerMap* table = &live_;
    if (!live_.contains(item)) {
        table = &internal_;
        if (!internal_.contains(item)) {
            // Counted by a measure: taken off while it runs.
            if (measured_.contains(item)) {
                if (measuring_)
                    *measuring_ -= measured_.find(item, 0);
                measured_.removeAndShrink(item);
            }
            ownedBuffers_.removeAndShrink(item);
            return;
        }
    }
    uintptr_t index = table->find(item, kSent);
    if (index != kSent && index != kSentTyped) {
        Event& pending = events_[size_t(index)];
        // Tells the flush not to touch the object. If event 7 dies before the flush, it still goes
        // out as an allocation, followed by its own death event.
        pending.died = true;
        if (pending.size == 0)
            pending.size = uint32_t(bytes);
    }
    table->removeAndShrink(item);
    record(EventKind::Death, item, uint32_t(bytes));
}

// ---------------------------------------------------------------------------
// The heap's allocation observer

void AllocationTracer::allocated(const void* owner, const char* label, size_t bytes) {
    if (previousObserver_)
        previousObserver_->allocated(owner, label, bytes);
    if (!hears())
        return;
    if (measuring_) {
        *measuring_ += bytes;
        // One owner may report several times: 100 and then 50 bytes leave 150 here, and its
        // release takes off all 150.
        measured_.set(owner, measured_.find(owner, 0) + bytes);
        return;
    }
    newTypedObject(owner, label && *label ? label : "[Unknown]", bytes);
}

void AllocationTracer::released(const void* owner, size_t bytes) {
    if (previousObserver_)
        previousObserver_->released(owner, bytes);
    if (hears())
        freed(owner, bytes);
}

void AllocationTracer::gone(const void* owner) {
    if (previousObserver_)
        previousObserver_->gone(owner);
    if (hears())
        freed(owner, 0);
}

void AllocationTracer::bufferOwnedBy(const void* owner, const void* buffer) {
    if (previousObserver_)
        previousObserver_->bufferOwnedBy(owner, buffer);
    if (!hears())
        return;
    // A null owner ends the buffer's ownership. Otherwise the owner must already be marked kSent,
    // which is why the flush sets the marks before it calls observeAllocations.
    if (!owner)
        ownedBuffers_.removeAndShrink(buffer);
    else if (live_.find(owner, 0) == kSent)
        ownedBuffers_.set(buffer, reinterpret_cast<uintptr_t>(owner));
}

void AllocationTracer::sizeChanged(const void* owner) {
    if (previousObserver_)
        previousObserver_->sizeChanged(owner);
    if (!hears() || !tracing_ || inEvent_ || takingSample_ || flushingSamples_)
        return;
    // A buffer's change is its owner's.
    const void* traced = reinterpret_cast<const void*>(ownedBuffers_.find(owner, 0));
    if (!traced)
        traced = owner;
    // The cast below rests on this test: a typed object is marked kSentTyped and is no
    // ScriptObject. A script object still pending needs no event, as the flush asks for its size
    // anyway.
    if (live_.find(traced, 0) != kSent)
        return;
    auto* object = static_cast<ScriptObject*>(const_cast<void*>(traced));
    if (record(EventKind::SizeChange, traced, uint32_t(object->bytesUsed())))
        flushEvents();
}

// There is one counter, so measures do not nest: a second begin replaces the first. The counter
// must outlive the measure.
void AllocationTracer::beginMeasure(size_t* counter) {
    if (hears())
        measuring_ = counter;
}

void AllocationTracer::endMeasure() {
    if (hears())
        measuring_ = nullptr;
}

void AllocationTracer::flushEvents() {
    if (inEvent_ || (events_.empty() && !hasUnnamedMethods() && unsentStacks_.empty()))
        return;
    FlagScope guard(inEvent_);
    // With an inactive session the batch is still marked and cleared, only not written.
    bool active = session_ && session_->isActive();
    // The objects of the batch that still live are marked sent; a script
    // object then names the buffers it holds.
    std::vector<ScriptObject*> observed;
    for (size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (!e.address)
            continue;
        // False when the object died or its address was taken by a newer event, so an old event
        // never marks the new occupant as sent.
        bool pending = live_.find(e.address, kSent) == uintptr_t(i);
        if (e.kind == EventKind::NewScriptObject && pending) {
            live_.set(e.address, kSent);
            observed.push_back(static_cast<ScriptObject*>(const_cast<void*>(e.address)));
        } else if (e.kind == EventKind::TypedObject && pending) {
            live_.set(e.address, kSentTyped);
        }
        if (!active)
            continue;
        if (e.kind == EventKind::Death) {
            TlmMemoryRecord r(TlmMemoryRecord::Kind::Deallocation);
            r.time = e.time;
            r.id = double(reinterpret_cast<uintptr_t>(e.address));
            session_->writeMetric(".memory.deleteObject", &r);
            continue;
        }
        if (e.kind == EventKind::SizeChange) {
            TlmMemoryRecord r(TlmMemoryRecord::Kind::Reallocation);
            r.time = e.time;
            r.id = double(reinterpret_cast<uintptr_t>(e.address));
            r.size = e.size;
            r.stackId = e.stackId;
            session_->writeMetric(".memory.updateObject", &r);
            continue;
        }
        std::string type = "[Internal Object]";
        uint32_t size = e.size;
        if (e.kind == EventKind::TypedObject) {
            type = e.type;
        } else if (e.kind == EventKind::NewScriptObject) {
            type = "[Unknown]";
            if (!e.died) {
                // A live object says its size now (what it holds beyond its
                // block counts: a bitmap's pixels); a dead one had its
                // block's.
                auto* object = static_cast<ScriptObject*>(const_cast<void*>(e.address));
                Traits* t = object->traits();
                if (t && t->name())
                    type = "[object " + utf8Of(t->name()) + "]";
                if (uint32_t now = uint32_t(object->bytesUsed()))
                    size = now;
            }
        }
        TlmMemoryRecord r(TlmMemoryRecord::Kind::Allocation);
        r.time = e.time;
        r.id = double(reinterpret_cast<uintptr_t>(e.address));
        r.size = size;
        r.stackId = e.stackId;
        // The record gets a pointer into type, which must stay alive until writeMetric returns.
        r.type = type.c_str();
        session_->writeMetric(".memory.newObject", &r);
    }
    // Indices into the batch about to be cleared would otherwise point at unrelated events of the
    // next one.
    internal_.forEach([](uint64_t, uintptr_t& index) { index = kSent; });
    events_.clear();
    // Runs with inEvent_ still set: bufferOwnedBy does not test it and gets through, while
    // allocations made here are not recorded.
    for (ScriptObject* object : observed)
        object->observeAllocations(this);
    // Names and stacks not sent now stay queued for a later flush.
    if (!active || flushingSamples_)
        return;
    sendMethodNames();
    if (!unsentStacks_.empty()) {
        session_->sendUIntVector(".memory.stackIdMap", unsentStacks_.data(), uint32_t(unsentStacks_.size()));
        unsentStacks_.clear();
    }
}

}  // namespace tuvo
