#include "player/telemetry/AllocationTracer.h"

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
    events_.reserve(kMaxEvents);
    live_.preset(1024);
    internal_.preset(1024);
    stackIds_.preset(1024);
}

AllocationTracer::~AllocationTracer() { stop(); }

void AllocationTracer::install() {
    if (installed_)
        return;
    GC* gc = core_->gc();
    previous_ = gc->samplerHook();
    gc->installSamplerHook(this);
    core_->requestCallStack(true);
    installed_ = true;
}

void AllocationTracer::uninstall() {
    if (!installed_)
        return;
    core_->gc()->removeSamplerHook(this, previous_);
    previous_ = nullptr;
    core_->requestCallStack(false);
    installed_ = false;
}

void AllocationTracer::replaceNextHook(SamplerHook* gone, SamplerHook* next) {
    if (previous_ == gone)
        previous_ = next;
    else if (previous_)
        previous_->replaceNextHook(gone, next);
}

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

void AllocationTracer::startAllTracing(TelemetrySession* session, uint32_t threshold) {
    if (!session_)
        session_ = session;
    allTracing_ = true;
    threshold_ = threshold;
    install();
}

void AllocationTracer::stop() {
    TelemetrySampler::stop();
    uninstall();
    tracing_ = false;
    allTracing_ = false;
    events_.clear();
    live_.clear();
    internal_.clear();
    lastAllocation_ = nullptr;
}

uint32_t AllocationTracer::captureStack() {
    if (walkStack(scratch_) == 0)
        return 0;
    if (int32_t found = stackIds_.find(scratch_.data(), 0))
        return uint32_t(found);
    uint32_t id = nextStackId_++;
    // The map keys point into the stored copies, which stay where they are.
    storedStacks_.push_back(scratch_);
    stackIds_.set(storedStacks_.back().data(), int32_t(id));
    unsentStacks_.insert(unsentStacks_.end(), scratch_.begin(), scratch_.end());
    return id;
}

void AllocationTracer::record(EventKind kind, const void* address, uint32_t size) {
    if (!tracing_ || inEvent_ || takingSample_ || flushingSamples_)
        return;
    FlagScope guard(inEvent_);
    if (events_.size() >= kMaxEvents)
        return;  // the frame's flush empties the batch; what does not fit is dropped
    Event e{kind, address, size, 0, session_ ? session_->now() : 0, false};
    if (kind != EventKind::Death)
        e.stackId = captureStack();
    if (kind == EventKind::NewScriptObject)
        live_.set(address, uintptr_t(events_.size()));
    else if (kind == EventKind::Internal)
        internal_.set(address, uintptr_t(events_.size()));
    events_.push_back(e);
}

void AllocationTracer::recordAllocation(const void* item, size_t bytes) {
    if (previous_)
        previous_->recordAllocation(item, bytes);
    internalAllocated(item, bytes);
}

void AllocationTracer::recordObjectType(const void* object, uintptr_t type) {
    if (previous_)
        previous_->recordObjectType(object, type);
    if ((type & 7) == kSampleKindScriptObject)
        newScriptObject(object);
}

void AllocationTracer::recordDeallocation(const void* item, size_t bytes) {
    if (previous_)
        previous_->recordDeallocation(item, bytes);
    freed(item, bytes);
}

void AllocationTracer::internalAllocated(const void* item, size_t bytes) {
    lastAllocation_ = item;
    lastAllocationBytes_ = bytes;
    if (allTracing_ && bytes >= threshold_)
        record(EventKind::Internal, item, uint32_t(bytes));
}

void AllocationTracer::newScriptObject(const void* object) {
    if (inEvent_)
        return;
    uint32_t size = object == lastAllocation_ ? uint32_t(lastAllocationBytes_) : 0;
    // An internal record of the same block gives way to the typed one.
    uintptr_t internal = internal_.find(object, kSent);
    if (internal != kSent) {
        events_[size_t(internal)].address = nullptr;  // skipped by the flush
        internal_.remove(object, true);
    }
    record(EventKind::NewScriptObject, object, size);
}

void AllocationTracer::freed(const void* item, size_t bytes) {
    if (lastAllocation_ == item)
        lastAllocation_ = nullptr;
    TlmPointerMap* table = &live_;
    if (!live_.contains(item)) {
        table = &internal_;
        if (!internal_.contains(item))
            return;
    }
    uintptr_t index = table->find(item, kSent);
    if (index != kSent) {
        Event& pending = events_[size_t(index)];
        pending.died = true;
        if (pending.size == 0)
            pending.size = uint32_t(bytes);
    }
    table->remove(item, true);
    record(EventKind::Death, item, uint32_t(bytes));
}

void AllocationTracer::flushEvents() {
    if (inEvent_ || (events_.empty() && !hasUnnamedMethods() && unsentStacks_.empty()))
        return;
    FlagScope guard(inEvent_);
    bool active = session_ && session_->isActive();
    for (const Event& e : events_) {
        if (!e.address || !active)
            continue;
        if (e.kind == EventKind::Death) {
            TlmMemoryRecord r(TlmMemoryRecord::Kind::Deallocation);
            r.time = e.time;
            r.id = double(reinterpret_cast<uintptr_t>(e.address));
            session_->writeMetric(".memory.deleteObject", &r);
            continue;
        }
        std::string type = "[Internal Object]";
        if (e.kind == EventKind::NewScriptObject) {
            type = "[Unknown]";
            if (!e.died) {
                Traits* t = static_cast<const ScriptObject*>(e.address)->traits();
                if (t && t->name())
                    type = "[object " + utf8Of(t->name()) + "]";
            }
        }
        TlmMemoryRecord r(TlmMemoryRecord::Kind::Allocation);
        r.time = e.time;
        r.id = double(reinterpret_cast<uintptr_t>(e.address));
        r.size = e.size;
        r.stackId = e.stackId;
        r.type = type.c_str();
        session_->writeMetric(".memory.newObject", &r);
    }
    // Sent: the objects that still live are marked so.
    live_.forEach([](uint64_t, uintptr_t& index) { index = kSent; });
    internal_.forEach([](uint64_t, uintptr_t& index) { index = kSent; });
    events_.clear();
    if (!active || flushingSamples_)
        return;
    sendMethodNames();
    if (!unsentStacks_.empty()) {
        session_->sendUIntVector(".memory.stackIdMap", unsentStacks_.data(), uint32_t(unsentStacks_.size()));
        unsentStacks_.clear();
    }
}

}  // namespace tuvo
