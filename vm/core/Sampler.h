// The VM's profiler back end. While sampling is on it records into one
// large buffer: a stack sample every millisecond (the VM's call stack of
// CallStackEntry records), a sample for every new object it is told about,
// one when such an object dies, and the object's type once known. A timer
// thread raises a flag every millisecond; the VM turns the flag into
// samples at its own safe points (method entry and exit, allocation,
// collection phases), so sampling allocates nothing and the timer touches
// nothing else. When the buffer runs short, an optional script callback may
// drain it.
//
// The sampler is a root (its fields are scanned in its FixedMalloc block)
// and the collector's allocation hook. The script profiler and telemetry
// read the buffer with readSample.
//
// Buffer records (native byte order, each 8-aligned): time (64-bit µs),
// type (32-bit), depth (32-bit; 4 bytes of padding for a deleted-object
// record), then depth frames of 32 bytes, innermost first ({method,
// line (32-bit), padding, pseudo-function name, source file}), then the
// payload: {id, address, type word, size} for new objects, {id, size} for
// deleted ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/AddressTable.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"
#include "vm/lists/CountedPointerList.h"

namespace tuvo {

class MethodInfo;
class String;
class VMCore;
struct PeriodicTimer;

// Record types of the sample buffer.
enum SampleType : uint32_t {
    kSampleStack = 0x55555555u,
    kSampleNewObject = 0xEEEEEEEEu,
    kSampleNewObjectWithType = 0xAAAAAAAAu,
    kSampleDeletedObject = 0xDDDDDDDDu,
};

// The low bits of a record's type word: the kind of value recorded. A
// counted object says 1 unless it is a script object (4); 3 marks an
// allocation not yet typed. Only a script object's address may be read as
// an object by those who show samples to script.
constexpr uint64_t kSampleKindCounted = 1;
constexpr uint64_t kSampleKindUntyped = 3;
constexpr uint64_t kSampleKindScriptObject = 4;

// One frame of a sample, as the buffer holds it.
struct SampleFrame {
    MethodInfo* method;  // null for a pseudo-function
    int32_t line;
    int32_t padding;
    String* pseudoName;
    String* sourceFile;
};

// A record read back (readSample).
struct SampleRecord {
    uint64_t time;
    uint32_t type;
    uint32_t depth;
    const SampleFrame* frames;
    uint64_t id;
    uint64_t address;  // 0 when the object may be gone (see readSample)
    uint64_t typeWord;
    uint64_t size;
};

class Sampler : public RootRegion, public SamplerHook {
public:
    static constexpr uint32_t kTimerIntervalMillis = 1;
    // Record room needed beyond the frames: header, payload and slack.
    static constexpr size_t kRecordRoom = 80;

    // Installs itself as the allocation hook of the core's collector.
    explicit Sampler(VMCore* core);
    ~Sampler() override;

    VMCore* core() const { return core_; }
    // The player passes two of its settings; a disabled sampler records
    // nothing and starts nothing.
    void setEnabled(bool enabled, bool autoStart);
    bool enabled() const { return enabled_; }
    bool autoStart() const { return autoStart_; }
    void setSampleInternalAllocs(bool on) { sampleInternalAllocs_ = on; }
    bool sampling() const { return sampling_; }

    // The name's index in the list of pseudo-functions (interned once as a
    // constant string); -1 when the sampler is disabled.
    int32_t registerPseudoFunction(const char* name);
    uint32_t pseudoFunctionCount() const { return pseudoFunctionNames_.length(); }
    String* pseudoFunctionName(uint32_t i) const;
    // The already interned string with that text (null when there is none),
    // named by a pseudo-function call-stack entry; takes due samples when
    // it exists.
    String* fakeFunctionName(const char* text);

    void startSampling();
    void stopSampling();
    void clearSamples();
    void pauseSampling();
    // A script function called when the buffer runs short (null: none).
    void setCallback(ScriptValue function);
    ScriptValue callback() const { return callback_; }

    // Turns a raised flag into stack samples (at the VM's safe points).
    void takeDueSamples();
    // Whether the script callback may run to drain the buffer (never while
    // the collector or a reap runs, which calls in with Forbidden).
    enum class Callback { Allowed, Forbidden };
    // Room for the next record (depth × 32 + 80 bytes); may give the
    // callback its chance to drain the buffer first.
    bool ensureSpace(Callback callback);
    // Writes a record header and the call stack at the write position
    // (time 0: now) and moves past them; the caller appends the payload.
    void writeSample(uint32_t type, uint64_t time);
    // Reads the record at *cursor and moves the cursor to the next one.
    void readSample(const uint8_t** cursor, SampleRecord* out) const;
    const uint8_t* getSamples(uint32_t* count) const;
    const uint8_t* samplesEnd() const { return writePosition_; }
    uint32_t sampleCount() const { return sampleCount_; }
    uint64_t resetCounter() const { return resetCounter_; }
    size_t bufferSize() const { return bufferSize_; }

    // Which new objects are recorded: every one (Always), or only while
    // internal allocations are sampled.
    enum class Recording { IfInternalAllocations, Always };
    // Records a new object (only while sampling); its id, or 0 when nothing
    // was recorded.
    uint64_t recordNewObject(const void* address, size_t size, Callback callback, Recording recording);

    // SamplerHook (called by the collector and the counted objects).
    void recordAllocation(const void* item, size_t bytes) override;
    void recordDeallocation(const void* item, size_t bytes) override;
    void recordObjectType(const void* object, uintptr_t type) override;

    // Before the sweep: the types named by samples are kept alive.
    void presweep();

    // The clock samples are stamped with (µs): the monotonic tick clock,
    // unless a test installs its own; then no timer thread runs either and
    // the test raises the flag itself (markSampleDue).
    using MicrosecondClock = uint64_t (*)();
    void setClock(MicrosecondClock clock) {
        clock_ = clock;
        timerWanted_ = false;
    }
    // What the timer thread sets.
    void markSampleDue() { __atomic_store_n(&sampleDue_, 1u, __ATOMIC_RELAXED); }

private:
    class Timer;
    uint64_t now() const { return clock_(); }
    uint32_t currentDepth() const;
    size_t roomNeeded() const;
    void freeBuffer();

    VMCore* core_;
    CountedPointerList pseudoFunctionNames_;
    uint64_t nextObjectId_ = 1;
    uint64_t resetCounter_ = 0;
    uint8_t* bufferStart_ = nullptr;
    uint8_t* writePosition_ = nullptr;
    uint8_t* lastAllocationSample_ = nullptr;
    uint64_t lastSampleTime_ = 0;
    ScriptValue callback_ = kNullObject;  // counted by hand (the root does not count)
    Timer* timer_ = nullptr;
    AddressTable objectIds_;
    AddressTable typeSlots_;
    uint32_t sampleDue_ = 0;  // set by the timer thread
    uint32_t sampleCount_ = 0;
    size_t bufferSize_ = 0;
    MicrosecondClock clock_;
    bool sampling_ = false;
    bool sampleInternalAllocs_ = false;
    bool inCallback_ = false;
    bool autoStart_ = false;
    bool enabled_ = true;
    bool timerWanted_ = true;
};

}  // namespace tuvo
