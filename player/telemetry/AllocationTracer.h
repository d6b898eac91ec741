// The allocation traces of a telemetry session: while on, every new script
// object (and, with the all-allocations switch, every collector allocation
// of at least the threshold's size, named "[Internal Object]") is recorded
// with its size, its type and the script call stack at that moment, and
// every death of a traced object. Each frame the batch goes out as
// ".memory.newObject" (".memory.objectAllocation" records) and
// ".memory.deleteObject" (".memory.deallocation"), in the order they
// happened, followed by the tables that name what the records refer to:
// ".sampler.methodNameMap" (the names of newly numbered methods, each
// UTF-8 and a NUL, in number order from 1) and ".memory.stackIdMap" (the
// new stacks as uint32 words: a count, then that many method numbers,
// innermost first; the profiler numbers the stacks 1, 2, 3 ... as they
// come). A method and a stack are sent once; a stack deeper than 128
// frames keeps 128 entries, the last 0xFFFFFFFF.
//
// The method numbering and the stack walk are the sampler's, from which
// the tracer derives: the two share method numbers and their names.
//
// The tracer is the collector's allocation hook while it traces (it hands
// every call on to the hook that was installed before it), and the heap's
// allocation observer (vm/gc/AllocationObserver.h; the one it replaced
// hears everything too): memory held outside the heap comes as objects of
// the type its holder names (a pixel cache entry as ".mem.bitmap.image"),
// their release as their death; a traced script object, once its record
// is sent, names the buffers it holds (ScriptObject::observeAllocations),
// whose size changes go out as ".memory.updateObject" records
// (".memory.reallocation") of the object with its new size. A measure
// (beginMeasure, endMeasure) counts what is allocated meanwhile for its
// caller instead of tracing it. The hooks run inside allocation and
// sweeping: they only note events in memory of their own, never touch
// collected objects or the session; naming and sending wait for the
// frame's flush (a size change flushes at once). Events met while the
// tracer itself records or flushes are dropped, so it never traces its own
// work; the observer's reports of other threads are left out.
#pragma once

#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "player/telemetry/TelemetrySampler.h"
#include "player/telemetry/TlmHashMaps.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class TelemetrySession;
class VMCore;

class AllocationTracer final : public TelemetrySampler, public SamplerHook, public AllocationObserver {
public:
    static constexpr size_t kMaxEvents = 1000;
    // A type name holds at most this many bytes; a longer one is cut.
    static constexpr size_t kMaxTypeName = 31;

    explicit AllocationTracer(VMCore* core);
    ~AllocationTracer() override;
    AllocationTracer(const AllocationTracer&) = delete;
    AllocationTracer& operator=(const AllocationTracer&) = delete;

    // Script object traces on.
    void startTracing(TelemetrySession* session);
    // Collector allocations of at least threshold bytes are traced too
    // (while script object traces are on).
    void startAllTracing(TelemetrySession* session, uint32_t threshold);
    // Everything off (the traces and the sampling); what is pending is
    // dropped.
    void stop() override;
    // Sends the pending events and the new names and stacks.
    void flushEvents();
    bool tracing() const { return tracing_; }
    bool allTracing() const { return allTracing_; }

    // ---- SamplerHook ----
    void recordAllocation(const void* item, size_t bytes) override;
    void recordDeallocation(const void* item, size_t bytes) override;
    void recordObjectType(const void* object, uintptr_t type) override;
    void replaceNextHook(SamplerHook* gone, SamplerHook* next) override;
    bool appendHook(SamplerHook* hook) override;

    // ---- AllocationObserver ----
    void allocated(const void* owner, const char* label, size_t bytes) override;
    void released(const void* owner, size_t bytes) override;
    void sizeChanged(const void* owner) override;
    void gone(const void* owner) override;
    void bufferOwnedBy(const void* owner, const void* buffer) override;
    void beginMeasure(size_t* counter) override;
    void endMeasure() override;

private:
    // NewScriptObject, SizeChange and TypedObject are what the hooks
    // newScriptObject, sizeChanged and newTypedObject record.
    enum class EventKind : uint8_t { NewScriptObject, Internal, Death, TypedObject, SizeChange };
    struct Event {
        EventKind kind;
        const void* address;
        uint32_t size;
        uint32_t stackId;
        uint64_t time;
        bool died;                    // a new object that died before the flush
        char type[kMaxTypeName + 1];  // a typed object's name
    };
    // What the collector's hooks tell, after the hook installed before
    // the tracer heard it: a block allocated, a block that is a new script
    // object, a block freed.
    void internalAllocated(const void* item, size_t bytes);
    void newScriptObject(const void* object);
    void newTypedObject(const void* object, const char* type, size_t bytes);
    void freed(const void* item, size_t bytes);
    void install();
    void uninstall();
    // Whether a report of the heap's observer is the tracer's to hear: on
    // the thread that installed it.
    bool hears() const;
    Event* record(EventKind kind, const void* address, uint32_t size);
    uint32_t captureStack();

    SamplerHook* previous_ = nullptr;
    AllocationObserver* previousObserver_ = nullptr;
    std::thread::id thread_;
    bool installed_ = false;
    bool tracing_ = false;
    bool allTracing_ = false;
    uint32_t threshold_ = 0;
    bool inEvent_ = false;
    std::vector<Event> events_;
    // Traced objects by address: the index of their pending event, or
    // kSent (a script object) or kSentTyped (a typed object) once their
    // record was sent.
    static constexpr uintptr_t kSent = UINTPTR_MAX;
    static constexpr uintptr_t kSentTyped = UINTPTR_MAX - 1;
    TlmPointerMap live_;
    TlmPointerMap internal_;
    // The buffers of sent script objects, by address: their owner.
    TlmPointerMap ownedBuffers_;
    // While measuring: the counter, and what was counted by address.
    size_t* measuring_ = nullptr;
    TlmPointerMap measured_;
    // The allocation the next typed object is (the collector announces
    // the block first, then the object's type).
    const void* lastAllocation_ = nullptr;
    size_t lastAllocationBytes_ = 0;
    // Every stack numbered so far ({count, entries...}) and its id.
    std::deque<std::vector<uint32_t>> storedStacks_;
    TlmStackMap stackIds_;
    std::vector<uint32_t> unsentStacks_;
    uint32_t nextStackId_ = 1;
    std::vector<uint32_t> scratch_;
};

}  // namespace tuvo
