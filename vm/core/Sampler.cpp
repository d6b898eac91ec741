/*
 * Turns timer ticks, allocations, deaths and type reports into variable-length records appended at
 * one write position. The recording paths first call ensureSpace, then writeSample for header and
 * frames, then append any payload and raise the sample count themselves. ensureSpace may run
 * script, which can clear, free or replace the buffer, so pointers into it must be fetched again
 * afterwards. Two address tables link an object's later type and death to what was recorded at its
 * birth. Pausing keeps the buffer, while stopping discards it. readSample must mirror the write
 * layout exactly, because records carry no length.
 */
#include "vm/core/Sampler.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/port/VMPlatform.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCBlock.h"
#include "vm/gc/RefCountedObject.h"

namespace tuvo {

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kFrameBytes = sizeof(SampleFrame);
static_assert(kFrameBytes == 32, "a sample frame is four words");
constexpr size_t kBufferWithCallback = size_t(16) << 20;
constexpr size_t kBufferWithoutCallback = size_t(256) << 20;
constexpr size_t kSmallestBuffer = size_t(1) << 20;
constexpr uint32_t kInitialNames = 128;
constexpr uint32_t kInitialTableCapacity = 1024;

// At 1,000,000,000 ticks a second, 2,500,000,000 ticks give 2,000,000 + 500,000 µs. Multiplying
// all the ticks first would pass 64 bits after about five hours.
uint64_t monotonicMicros() {
    static const uint64_t rate = ticksPerSecond();
    uint64_t t = monotonicTicks();
    // Whole seconds and the rest apart, so that the product cannot wrap.
    return t / rate * 1000000 + t % rate * 1000000 / rate;
}

// Copying bytes puts no alignment demand on p and keeps the native byte order that the readers
// expect.
inline void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool hasPayloadOfNewObject(uint32_t type) { return type == kSampleNewObject || type == kSampleNewObjectWithType; }

}  // namespace

// The timer: raises the sampler's flag every millisecond, nothing else.
class Sampler::Timer final : public TimerCallback {
public:
    explicit Timer(uint32_t* target) : target_(target) { thread_ = vmStartTimerThread(kTimerIntervalMillis, this); }
    ~Timer() { vmStopTimerThread(thread_); }
    // Relaxed order is enough: the flag publishes no other data, and a tick seen late only delays
    // the sample.
    void tick() override { __atomic_store_n(target_, 1u, __ATOMIC_RELAXED); }
    bool running() const { return thread_ != nullptr; }

private:
    uint32_t* target_;
    PeriodicTimer* thread_ = nullptr;
};

Sampler::Sampler(VMCore* core)
    : RootRegion(core->gc()),
      core_(core),
      pseudoFunctionNames_(core->gc(), kInitialNames),
      objectIds_(kInitialTableCapacity),
      typeSlots_(kInitialTableCapacity),
      clock_(&monotonicMicros) {
    // Under a hook installed before it (the telemetry's allocation
    // tracer) the sampler hears what that hook hands on.
    core->gc()->joinSamplerHook(this);
}

Sampler::~Sampler() {
    stopSampling();
    // A hook installed over this one (the telemetry's allocation tracer)
    // must not hand on to it any more.
    core_->gc()->removeSamplerHook(this, nullptr);
    // Gives back the reference count held on the callback.
    setCallback(kNullObject);
}

void Sampler::setEnabled(bool enabled, bool autoStart) {
    enabled_ = enabled;
    autoStart_ = autoStart;
}

int32_t Sampler::registerPseudoFunction(const char* name) {
    if (!enabled_)
        return -1;
    // Interning gives equal texts the same String, so the search by pointer below finds a name
    // registered earlier and returns its first index.
    String* s = core_->internConstantString(name);
    int32_t at = pseudoFunctionNames_.indexOf(s);
    if (at >= 0)
        return at;
    return int32_t(pseudoFunctionNames_.add(s));
}

String* Sampler::pseudoFunctionName(uint32_t i) const {
    return static_cast<String*>(pseudoFunctionNames_.get(i));
}

String* Sampler::fakeFunctionName(const char* text) {
    // Only looks the text up: a name nobody interned gives null, and then no samples are taken.
    String* s = core_->findInternedUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
    if (s && sampling_)
        takeDueSamples();
    return s;
}

void Sampler::setCallback(ScriptValue function) {
    // The root's scan keeps the function alive; its count keeps the zero
    // count table from freeing it.
    if (isObjectValue(callback_))
        static_cast<RefCountedObject*>(valuePointer(callback_))->decrementRef();
    // Anything but an object is stored as kNullObject, so one isObjectValue test tells whether
    // there is a callback.
    callback_ = isObjectValue(function) ? function : kNullObject;
    if (isObjectValue(callback_))
        static_cast<RefCountedObject*>(valuePointer(callback_))->incrementRef();
}

// ---------------------------------------------------------------------------
// Starting and stopping

void Sampler::startSampling() {
    if (!enabled_ || sampling_)
        return;
    // After a pause the buffer is still there, and recording goes on behind the old samples. The
    // callback chooses the size only when a buffer is allocated; setting one later does not resize
    // it.
    if (!bufferStart_) {
        size_t size = isObjectValue(callback_) ? kBufferWithCallback : kBufferWithoutCallback;
        void* buffer = nullptr;
        // Halves the request until one succeeds: with a callback 16, 8, 4, 2 and then 1 MiB are
        // tried.
        for (; size >= kSmallestBuffer; size /= 2)
            if ((buffer = std::malloc(size)))
                break;
        if (!buffer) {
            // No buffer can be had: sampling is off for good.
            enabled_ = false;
            autoStart_ = false;
            return;
        }
        bufferStart_ = static_cast<uint8_t*>(buffer);
        writePosition_ = bufferStart_;
        bufferSize_ = size;
    }
    sampling_ = true;
    core_->gc()->setSampling(true);
    core_->samplingChanged();
    // Restarts the reckoning here, so that the time spent paused or stopped is not filled with
    // stack samples.
    lastSampleTime_ = now();
    // The timer outlives a pause, so a restart finds it running.
    if (!timer_ && timerWanted_)
        timer_ = new Timer(&sampleDue_);
}

void Sampler::freeBuffer() {
    std::free(bufferStart_);
    bufferStart_ = nullptr;
    writePosition_ = nullptr;
    lastAllocationSample_ = nullptr;
    bufferSize_ = 0;
}

void Sampler::stopSampling() {
    if (!enabled_)
        return;
    freeBuffer();
    delete timer_;
    timer_ = nullptr;
    sampling_ = false;
    core_->gc()->setSampling(false);
    core_->samplingChanged();
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    // Goes up here and in clearSamples, the two places that drop recorded samples, so a reader can
    // notice that its position in the buffer is out of date.
    resetCounter_ += 1;
}

void Sampler::clearSamples() {
    writePosition_ = bufferStart_;
    lastAllocationSample_ = nullptr;
    // The slots are offsets into records that will now be overwritten; a later death would
    // otherwise zero eight bytes inside a new record. objectIds_ stays, so objects recorded before
    // the clear still report their death by id.
    typeSlots_.clear();
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    resetCounter_ += 1;
}

void Sampler::pauseSampling() {
    if (enabled_ && sampling_) {
        sampling_ = false;
        core_->gc()->setSampling(false);
        core_->samplingChanged();
    }
}

// ---------------------------------------------------------------------------
// Writing samples

uint32_t Sampler::currentDepth() const {
    CallStackEntry* e = core_->callStack();
    return e ? uint32_t(e->depth()) : 0;
}

// At depth 10 this is 10 × 32 + 80 = 400 bytes, while the largest such record takes 16 + 320 + 32
// = 368.
size_t Sampler::roomNeeded() const { return size_t(currentDepth()) * kFrameBytes + kRecordRoom; }

void Sampler::takeDueSamples() {
    if (!sampling_)
        return;
    uint64_t t = now();
    if (__atomic_load_n(&sampleDue_, __ATOMIC_RELAXED) && core_->callStack()) {
        // A clock that went backwards would wrap the unsigned difference into a huge count, so
        // that case takes one sample.
        uint64_t n = lastSampleTime_ == 0 || t < lastSampleTime_ ? 1 : (t - lastSampleTime_) / 1000;
        if (n == 0)
            n = 1;
        // Each missed millisecond gets its sample, stamped back from now.
        for (uint64_t k = n; k-- > 0;) {
            if (!ensureSpace(Callback::Allowed))
                break;
            writeSample(kSampleStack, t - k * 1000);
            sampleCount_ += 1;
        }
    }
    __atomic_store_n(&sampleDue_, 0u, __ATOMIC_RELAXED);
    // Keeps the part of a millisecond not yet sampled. With the last time 10,000 and now 13,400,
    // three samples are stamped 11,400, 12,400 and 13,400, and the new last time is 13,000, so the
    // 400 µs count towards the next one.
    lastSampleTime_ = t < lastSampleTime_ ? t : t - (t - lastSampleTime_) % 1000;
}

bool Sampler::ensureSpace(Callback callback) {
    if (!bufferStart_)
        return false;
    size_t need = roomNeeded();
    size_t left = bufferSize_ - size_t(writePosition_ - bufferStart_);
    GC* gc = core_->gc();
    // Asks early, when less than about a third of the buffer is left, so later records that may
    // not call script still find room. inCallback_ stops the callback from being entered again by
    // what it does itself.
    if (isObjectValue(callback_) && callback == Callback::Allowed && !inCallback_ && left < need + bufferSize_ / 3 &&
        !gc->isCollecting() && !gc->zct().reaping) {
        // The callback may drain the buffer (clearSamples); a throw or a
        // false answer ends sampling.
        inCallback_ = true;
        // The callback's own calls and allocations must not be recorded into the buffer it is
        // reading.
        pauseSampling();
        bool goOn = false;
        CatchFrame frame(core_);
        try {
            ScriptValue argv[1] = {kNullObject};
            // Only the value true continues; any other result counts as a refusal.
            goOn = core_->callScriptFunction(callback_, 0, argv) == kTrueValue;
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            goOn = false;
        }
        if (goOn)
            startSampling();
        else
            stopSampling();
        inCallback_ = false;
        if (!bufferStart_)
            return false;
        // The callback may have cleared the buffer, so the earlier figure no longer holds. If it
        // answered true without draining, recording goes on while the record still fits.
        left = bufferSize_ - size_t(writePosition_ - bufferStart_);
    }
    if (left >= need)
        return true;
    // A full buffer ends sampling and frees it with all its samples; callers must write nothing
    // after false.
    stopSampling();
    return false;
}

// The caller must have had true from ensureSpace: nothing here checks the bounds.
void Sampler::writeSample(uint32_t type, uint64_t time) {
    uint8_t* p = writePosition_;
    put64(p, time ? time : now());
    put32(p + 8, type);
    if (type == kSampleDeletedObject) {
        put32(p + 12, 0);
        writePosition_ = p + kHeaderBytes;
        return;
    }
    uint32_t depth = currentDepth();
    put32(p + 12, depth);
    uint8_t* f = p + kHeaderBytes;
    // The header already states the depth and readers skip depth × 32 bytes, so the chain of
    // callers must supply that many entries.
    for (CallStackEntry* e = core_->callStack(); e && depth > 0; e = e->caller(), --depth) {
        SampleFrame frame{e->method(), e->line(), 0, e->pseudoName(), e->sourceFile()};
        std::memcpy(f, &frame, kFrameBytes);
        f += kFrameBytes;
    }
    writePosition_ = f;
}

uint64_t Sampler::recordNewObject(const void* address, size_t size, Callback callback, Recording recording) {
    if (!sampling_ || !(recording == Recording::Always || sampleInternalAllocs_) || !ensureSpace(callback))
        return 0;
    // Set only after ensureSpace, whose callback may have cleared or replaced the buffer. The type
    // report looks for its record here.
    lastAllocationSample_ = writePosition_;
    writeSample(kSampleNewObject, 0);
    // Ids start at 1, which leaves 0 free to mean that nothing was recorded.
    uint64_t id = nextObjectId_++;
    objectIds_.insert(reinterpret_cast<uintptr_t>(address), id);
    uint8_t* p = writePosition_;
    put64(p, id);
    put64(p + 8, reinterpret_cast<uintptr_t>(address));
    put64(p + 16, kSampleKindUntyped);
    put64(p + 24, size);
    writePosition_ = p + 32;
    sampleCount_ += 1;
    return id;
}

void Sampler::recordAllocation(const void* item, size_t bytes) {
    if (enabled_)
        recordNewObject(item, bytes, Callback::Allowed, Recording::IfInternalAllocations);
}

void Sampler::recordObjectType(const void* object, uintptr_t type) {
    if (!enabled_ || !sampling_)
        return;
    auto address = reinterpret_cast<uintptr_t>(object);
    uint64_t id = 0;
    // The object's own new-object record: the newest one, made at its
    // allocation when internal allocations are sampled, else now.
    const uint8_t* last = lastAllocationSample_;
    // The address is the second payload word: for two frames it lies at 16 + 2 × 32 + 8 = 88 bytes
    // into the record.
    if (!sampleInternalAllocs_ || !last || get64(last + kHeaderBytes + size_t(get32(last + 12)) * kFrameBytes + 8) !=
                                               address) {
        // An object first heard of here gets its record now, with size 0 because the size is not
        // known.
        if (!recordNewObject(object, 0, Callback::Allowed, Recording::Always))
            return;
    }
    uint8_t* at = lastAllocationSample_;
    uint32_t oldDepth = get32(at + 12);
    uint8_t* oldPayload = at + kHeaderBytes + size_t(oldDepth) * kFrameBytes;
    // Id and size are read before any rewriting, since a record rewritten with more frames runs
    // over its old payload.
    id = get64(oldPayload);
    uint64_t size = get64(oldPayload + 24);
    // A type whose low bits say "counted object" or "script object" is
    // told apart per domain: the Toplevel of the running code goes into its
    // high bits.
    uint64_t word = type;
    if ((type & 7) == kSampleKindCounted || (type & 7) == kSampleKindScriptObject)
        word = reinterpret_cast<uintptr_t>(core_->currentToplevel()) | (type & 7);
    uint8_t* saved = writePosition_;
    // True when nothing was written behind this record, so its length may change without damaging
    // a neighbour.
    bool newest = oldPayload + 32 == saved;
    uint8_t* payload;
    if (newest || currentDepth() == oldDepth) {
        // Rewritten in place with the current time and stack (the newest
        // record may grow; any other keeps its size).
        writePosition_ = at;
        // Room is measured from the record's own start, as its old bytes are reused. The callback
        // is forbidden because draining would remove the record being rewritten.
        if (newest && !ensureSpace(Callback::Forbidden)) {
            writePosition_ = saved;
            return;
        }
        writeSample(kSampleNewObjectWithType, 0);
        payload = writePosition_;
    } else {
        // An older record of another depth keeps its frames.
        put64(at, now());
        put32(at + 8, kSampleNewObjectWithType);
        payload = oldPayload;
    }
    put64(payload, id);
    put64(payload + 8, address);
    put64(payload + 16, word);
    put64(payload + 24, size);
    // Remembers where the address word lies, as an offset from the buffer's start, for
    // recordDeallocation to zero. The sample count stays as it is: the record was counted when it
    // was new.
    typeSlots_.insert(address, uint64_t(payload + 8 - bufferStart_));
    writePosition_ = newest ? payload + 32 : saved;
}

void Sampler::recordDeallocation(const void* item, size_t bytes) {
    auto address = reinterpret_cast<uintptr_t>(item);
    uint64_t id;
    // Only objects that were given an id report their death. sampling_ is not asked, so deaths
    // during a pause are recorded too while the buffer exists.
    if (objectIds_.find(address, &id) && ensureSpace(Callback::Forbidden)) {
        writeSample(kSampleDeletedObject, 0);
        put64(writePosition_, id);
        put64(writePosition_ + 8, bytes);
        writePosition_ += 16;
        sampleCount_ += 1;
    }
    uint64_t slot;
    // Tested again because ensureSpace above may have stopped sampling and freed the buffer.
    if (bufferStart_ && typeSlots_.find(address, &slot)) {
        // The dead object's address is forgotten in its type record.
        put64(bufferStart_ + slot, 0);
        typeSlots_.remove(address, AddressTable::Shrink::Keep);
    }
    // The address may be used again, and a new object there must not inherit this id.
    objectIds_.remove(address, AddressTable::Shrink::MayShrink);
}

// ---------------------------------------------------------------------------
// Reading samples

void Sampler::readSample(const uint8_t** cursor, SampleRecord* out) const {
    // The cursor must stand at the start of a record before samplesEnd(); no check is made here.
    const uint8_t* p = *cursor;
    *out = SampleRecord{};
    out->time = get64(p);
    out->type = get32(p + 8);
    p += kHeaderBytes;
    if (out->type != kSampleDeletedObject) {
        out->depth = get32(p - 4);
        // Points into the buffer itself, so the frames last only until the samples are cleared or
        // the buffer is freed.
        out->frames = reinterpret_cast<const SampleFrame*>(p);
        p += size_t(out->depth) * kFrameBytes;
    }
    if (hasPayloadOfNewObject(out->type)) {
        out->id = get64(p);
        out->address = get64(p + 8);
        out->typeWord = get64(p + 16);
        out->size = get64(p + 24);
        // Only what the finalizing sweep reports (counted and finalized
        // objects, strings) is sure to be forgotten when it dies; other
        // addresses may already name something else.
        auto* object = reinterpret_cast<const void*>(out->address);
        GC* gc = core_->gc();
        // Changes only the copy handed out. An untyped record keeps its address, which therefore
        // must not be taken for a live object.
        if ((out->typeWord & 7) != kSampleKindUntyped && object && (!gc->isLiveObject(object) || !(gcBitsOf(object) & GCBitFinalize)))
            out->address = 0;
        p += 32;
    } else if (out->type == kSampleDeletedObject) {
        out->id = get64(p);
        out->size = get64(p + 8);
        p += 16;
    }
    *cursor = p;
}

const uint8_t* Sampler::getSamples(uint32_t* count) const {
    *count = sampleCount_;
    return bufferStart_;
}

void Sampler::presweep() {
    if (!bufferStart_)
        return;
    GC* gc = core_->gc();
    for (const uint8_t* cursor = bufferStart_; cursor < writePosition_;) {
        SampleRecord r;
        const uint8_t* at = cursor;
        readSample(&cursor, &r);
        if (r.type != kSampleNewObjectWithType)
            continue;
        uint64_t word = get64(at + kHeaderBytes + size_t(r.depth) * kFrameBytes + 16);
        // Nothing but the kind bits is set, so there is no pointer to mark.
        if (word <= 7)
            continue;
        // Removes the kind from the low three bits: 0x7f04 gives the address 0x7f00.
        void* type = reinterpret_cast<void*>(word & ~uint64_t(7));
        if (!(gcBitsOf(type) & GCBitMarked))
            gc->markObject(type);
    }
    // With marking cut short, some types may be swept, so the records that name them are dropped
    // along with the buffer.
    if (gc->markStackOverflowed())
        stopSampling();
}

}  // namespace tuvo
