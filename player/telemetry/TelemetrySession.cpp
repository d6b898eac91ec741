/*
 * Each send or span call builds a Record on its stack and passes it to writeRecord(), which
 * applies the metric filter, the span threshold and the time delta and serializes it into the
 * output buffer. The buffer leaves through the transport when it fills, on flush(), or from
 * frameStep() once the interval has passed. In the other direction, receive() queues bytes, and
 * runCommands() reads requests from them and calls the registered handlers, whose replies use the
 * same buffer. Nothing is sent before writeHeader() has made the writer, filter and input; stop()
 * releases them and the session cannot start again.
 */
#include "player/telemetry/TelemetrySession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/telemetry/MetricFilter.h"
#include "player/telemetry/TlmArray.h"
#include "player/telemetry/TlmValue.h"

namespace tuvo {

// The session's buffered output: records collect here and leave through
// the transport when the buffer fills or the session flushes. A single
// write larger than the buffer goes straight through, after what is held.
class TelemetryOutputBuffer final : public TlmWriter {
public:
    // The session is kept as a bare pointer; it owns this buffer and outlives it.
    TelemetryOutputBuffer(TelemetrySession* session, TlmCodecContext* context, uint32_t capacity)
        : TlmWriter(context), session_(session), buffer_(capacity) {}

    void write(const uint8_t* bytes, uint32_t n) override {
        // used_ never exceeds the buffer's size, so the subtraction cannot wrap. With a capacity
        // of 1000 and 900 bytes held, a write of 200 sends the 900 and holds the 200; a write of
        // 1500 sends the 900 and then goes out directly, which keeps the bytes in order.
        if (n <= buffer_.size() - used_) {
            std::memcpy(buffer_.data() + used_, bytes, n);
            used_ += n;
            return;
        }
        sendHeld();
        if (n > buffer_.size()) {
            session_->sendRaw(bytes, n);
        } else {
            std::memcpy(buffer_.data(), bytes, n);
            used_ = n;
        }
    }
    // Objects are referenced only inside one top-level value.
    void valueComplete() override {
        if (TlmWriteTables* t = tables())
            t->clearObjects();
    }

    void sendHeld() {
        if (used_ == 0)
            return;
        uint32_t n = used_;
        // Cleared before the send, so a nested call finds nothing held and does not send the same
        // bytes twice.
        used_ = 0;
        session_->sendRaw(buffer_.data(), n);
    }
    void resize(uint32_t length) {
        // The length is kept as asked, before clamping: frameStep() reads a request at or below
        // the minimum as a wish to flush without waiting.
        requestedLength = length;
        uint32_t capacity = std::clamp(length, TelemetrySession::kMinBufferLength, TelemetrySession::kMaxBufferLength);
        if (capacity == buffer_.size())
            return;
        // Shrinking would cut off held bytes beyond the new capacity, so they are sent first.
        // Fewer bytes than that stay where they are, at the front.
        if (capacity < buffer_.size() && used_ >= capacity)
            sendHeld();
        buffer_.resize(capacity);
    }
    uint32_t used() const { return used_; }
    uint32_t capacity() const { return uint32_t(buffer_.size()); }

    uint32_t requestedLength = TelemetrySession::kDefaultBufferLength;

private:
    TelemetrySession* session_;
    std::vector<uint8_t> buffer_;
    uint32_t used_ = 0;
};

namespace {

// A steady clock keeps spans and deltas right when the system's wall clock is changed.
uint64_t steadyMicros() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The member names are in the order Record::writeMembers() writes the values, and the count given
// to each traits object is the length of its list. A change to one needs the same change in the
// other.
constexpr const char* kValueMembers[] = {"name", "value"};
constexpr const char* kSpanMembers[] = {"name", "span", "delta"};
constexpr const char* kTimeMembers[] = {"name", "delta"};
constexpr const char* kSpanValueMembers[] = {"name", "span", "delta", "value"};
const TlmStaticTraits kValueTraits(".value", kValueMembers, 2);
const TlmStaticTraits kSpanTraits(".span", kSpanMembers, 3);
const TlmStaticTraits kTimeTraits(".time", kTimeMembers, 2);
const TlmStaticTraits kSpanValueTraits(".spanValue", kSpanValueMembers, 4);

}  // namespace

// One record on the stack of the operation that sends it.
struct TelemetrySession::Record final : TlmRecord {
    // Tells which union member holds the payload. Whoever fills a Record sets the two together;
    // Bytes, UIntVector and Object all use the object pointer.
    enum class PayloadKind : uint8_t {
        None, Bool, UInt32, Int32, Double, String, UInt64, Int64, Bytes, UIntVector, Object, Variant
    };
    const TlmTraits* descriptor = &kValueTraits;
    const char* name = nullptr;
    uint64_t span = 0;
    uint64_t delta = 0;
    PayloadKind kind = PayloadKind::None;
    union {
        bool b;
        uint32_t u32;
        int32_t i32;
        double d;
        const char* s;
        uint64_t u64;
        int64_t i64;
        TlmValue* object;
        const TlmVariant* variant;
    };
    Record() : u64(0) {}

    const TlmTraits* traits() const override { return descriptor; }
    void writeMembers(TlmWriter& w) const override {
        writeString(w, name);
        // The descriptor is compared by address and decides which times are written. A ".span" or
        // ".time" record keeps the kind None, so that no value follows which its traits do not
        // name.
        if (descriptor == &kSpanTraits || descriptor == &kSpanValueTraits) {
            writeUInt64(w, span);
            writeUInt64(w, delta);
        } else if (descriptor == &kTimeTraits) {
            writeUInt64(w, delta);
        }
        switch (kind) {
        case PayloadKind::None: break;
        case PayloadKind::Bool: writeBool(w, b); break;
        case PayloadKind::UInt32: writeUInt32(w, u32); break;
        case PayloadKind::Int32: writeInt32(w, i32); break;
        case PayloadKind::Double: writeDouble(w, d); break;
        case PayloadKind::String: writeString(w, s); break;
        case PayloadKind::UInt64: writeUInt64(w, u64); break;
        case PayloadKind::Int64: writeInt64(w, i64); break;
        // The cast relies on the kind alone: sendBytes() is what sets Bytes, always with a
        // TlmByteArray behind the pointer.
        case PayloadKind::Bytes: writeByteArray(w, static_cast<TlmByteArray*>(object)); break;
        case PayloadKind::UIntVector: writeUIntVector(w, static_cast<TlmUIntVector*>(object)); break;
        case PayloadKind::Object: writeObject(w, object); break;
        case PayloadKind::Variant: writeVariant(w, variant); break;
        }
    }
};

// A null clock selects the steady one. The transport is optional; without it writeHeader() returns
// early and the session never becomes active.
TelemetrySession::TelemetrySession(TelemetryTransport* transport, MicrosecondClock clock)
    : clock_(clock ? clock : steadyMicros), transport_(transport) {
    if (transport_)
        transport_->setListener(this);
    registerGenericCommands();
}

// The session is its own handler for these names. They are taken before anyone else can register,
// so a later registration under one of them is refused unless it is unregistered first.
void TelemetrySession::registerGenericCommands() {
    for (const char* name : {".metric.enable", ".metric.disable", ".metric.isEnabled", ".bufferLength.get",
                             ".bufferLength.set", ".spanThreshold.set"})
        registerCommandHandler(name, this);
}

TelemetrySession::~TelemetrySession() {
    // The transport is told to forget this listener before stop() closes it, so closing does not
    // report to a session that is being destroyed.
    if (transport_)
        transport_->setListener(nullptr);
    stop();
}

// Microseconds since writeHeader() read the clock. Span starts passed to this class must come from
// the same count.
uint64_t TelemetrySession::now() { return clock_() - startMicros_; }

uint64_t TelemetrySession::wallMillis() const { return uint64_t(platformClock()->wallClockMillis()); }

void TelemetrySession::stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (active_) {
        // flush() does nothing on an inactive session, so it has to run before active_ is cleared.
        flush();
        active_ = false;
        // Final: writeHeader() refuses to start a session that has ended.
        ended_ = true;
        if (transport_)
            transport_->close();
        // The writer points to the codec context and that to the write tables, so they are
        // released from the user down to what it uses.
        writer_.reset();
        codec_.reset();
        writeTables_.reset();
        filter_.reset();
        input_.reset();
    }
}

void TelemetrySession::writeHeader() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An active session is ended by this call and then stopped by the ended_ test below, so a
    // second writeHeader() never restarts a stream halfway.
    stop();
    if (ended_ || !transport_)
        return;
    writeTables_ = std::make_unique<TlmWriteTables>();
    codec_ = std::make_unique<TlmCodecContext>();
    codec_->writeTables = writeTables_.get();
    writer_ = std::make_unique<TelemetryOutputBuffer>(this, codec_.get(), kDefaultBufferLength);
    filter_ = std::make_unique<MetricFilter>();
    input_ = std::make_unique<TelemetryInputBuffer>();
    startMicros_ = clock_();
    lastRecordTime_ = 0;
    spanThreshold = kDefaultSpanThreshold;
    lastFlushMillis_ = int64_t(wallMillis());
    writing_ = false;
    // Set before connecting because stop() only cleans up an active session; a failed connect() is
    // undone through it.
    active_ = true;
    if (!transport_->connect()) {
        stop();
        return;
    }
    // The session may have been stopped while connect() ran, so its state is looked at again.
    if (active_) {
        sendString(".tlm.version", "3,2");
        sendDouble(".tlm.meta", 0);
        sendDouble(".tlm.date", platformClock()->wallClockMillis());
    }
}

void TelemetrySession::writeRecord(Record& record, MetricLookup lookup, Timing timing, uint64_t start, uint64_t end,
                                   SpanForce force) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The mutex is recursive and would let the same thread in again in the middle of a record.
    // writing_ drops such a nested record, so every return after it is set must clear it.
    if (!active_ || writing_)
        return;
    writing_ = true;
    // While the generation is 0 the filter is not asked and every metric passes; isMetricEnabled()
    // follows the same rule.
    if (filter_->generation() != 0) {
        bool enabled = lookup == MetricLookup::Uncached ? filter_->lookup(record.name) : filter_->lookupCached(record.name);
        if (!enabled) {
            writing_ = false;
            return;
        }
    }
    if (timing == Timing::Span) {
        uint64_t d = end - start;
        // With a threshold of 100, a span from 500 to 560 has length 60 and is dropped, unless the
        // caller forces it. Dropping it leaves lastRecordTime_ alone, so the next timed record's
        // delta covers this time too.
        if (force == SpanForce::IfLongEnough && d < spanThreshold) {
            writing_ = false;
            return;
        }
        record.span = d;
    }
    if (timing != Timing::None) {
        // Timed records form a chain, each giving the distance to the previous one's end: ends at
        // 1000 and 1600 give deltas 1000 and 600. Plain values neither carry a delta nor move the
        // chain.
        record.delta = end - lastRecordTime_;
        lastRecordTime_ = end;
    }
    writeObject(*writer_, &record);
    writing_ = false;
}

void TelemetrySession::sendRaw(const uint8_t* bytes, uint32_t length) {
    if (transport_)
        transport_->send(bytes, length);
}

// The look at active_ only saves building a record for nothing; writeRecord() looks again under
// the mutex, and that test is the one that counts.
#define TUVO_SEND_VALUE(method, type, field, payload)                                      \
    void TelemetrySession::method(const char* name, type value) {                          \
        if (!active_)                                                                      \
            return;                                                                        \
        Record r;                                                                          \
        r.name = name;                                                                     \
        r.kind = Record::PayloadKind::payload;                                                     \
        r.field = value;                                                                   \
        writeRecord(r, MetricLookup::Cached, Timing::None, 0, 0, SpanForce::IfLongEnough); \
    }
// On each line the union field and the payload kind must belong together, since writeMembers()
// picks the field by the kind.
TUVO_SEND_VALUE(sendBool, bool, b, Bool)
TUVO_SEND_VALUE(sendUInt32, uint32_t, u32, UInt32)
TUVO_SEND_VALUE(sendInt32, int32_t, i32, Int32)
TUVO_SEND_VALUE(sendDouble, double, d, Double)
TUVO_SEND_VALUE(sendString, const char*, s, String)
TUVO_SEND_VALUE(sendUInt64, uint64_t, u64, UInt64)
TUVO_SEND_VALUE(sendInt64, int64_t, i64, Int64)
#undef TUVO_SEND_VALUE

void TelemetrySession::sendBytes(const char* name, const uint8_t* bytes, uint32_t length) {
    if (!active_)
        return;
    // A wrapper over the caller's bytes: nothing is copied.
    TlmByteArray wrapper(bytes, length);
    Record r;
    r.name = name;
    r.kind = Record::PayloadKind::Bytes;
    // The wrapper and the caller's bytes need to last only for this call, as writeRecord() has
    // serialized them, or dropped the record, when it returns.
    r.object = &wrapper;
    writeRecord(r, MetricLookup::Cached, Timing::None, 0, 0, SpanForce::IfLongEnough);
}

void TelemetrySession::sendUIntVector(const char* name, const uint32_t* elements, uint32_t count) {
    if (!active_)
        return;
    // Lives on the stack until writeRecord() returns, which is as long as the record's pointer to
    // it is used.
    TlmUIntVector copy(elements, count, true);
    Record r;
    r.name = name;
    r.kind = Record::PayloadKind::UIntVector;
    r.object = &copy;
    writeRecord(r, MetricLookup::Cached, Timing::None, 0, 0, SpanForce::IfLongEnough);
}

void TelemetrySession::writeMetric(const char* name, TlmValue* value, MetricLookup lookup) {
    if (!active_)
        return;
    Record r;
    r.name = name;
    r.kind = Record::PayloadKind::Object;
    // The value is borrowed and written before the return. If the filter refuses the name, its
    // members are not written at all.
    r.object = value;
    writeRecord(r, lookup, Timing::None, 0, 0, SpanForce::IfLongEnough);
}

void TelemetrySession::sendVariant(const char* name, const TlmVariant& value, MetricLookup lookup) {
    if (!active_)
        return;
    Record r;
    r.name = name;
    r.kind = Record::PayloadKind::Variant;
    r.variant = &value;
    writeRecord(r, lookup, Timing::None, 0, 0, SpanForce::IfLongEnough);
}

void TelemetrySession::endSpan(const char* name, uint64_t start, SpanForce force, MetricLookup lookup) {
    if (!active_)
        return;
    Record r;
    r.descriptor = &kSpanTraits;
    r.name = name;
    // now() is evaluated before writeRecord() takes the mutex, so time spent waiting for another
    // thread is not added to the span.
    writeRecord(r, lookup, Timing::Span, start, now(), force);
}

void TelemetrySession::recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport report) {
    if (!active_)
        return;
    Record r;
    r.descriptor = &kSpanTraits;
    r.name = label;
    // Both ends come from the caller, for work measured earlier. Without SpanReport::Always a span
    // shorter than the threshold is dropped.
    writeRecord(r, MetricLookup::Cached, Timing::Span, start, end,
                report == SpanReport::Always ? SpanForce::Always : SpanForce::IfLongEnough);
}

void TelemetrySession::recordValueSpan(const char* label, uint64_t start, uint64_t end, int32_t value) {
    if (!active_)
        return;
    Record r;
    r.kind = Record::PayloadKind::Int32;
    r.i32 = value;
    writeValueSpan(r, label, start, end);
}

// The caller has already set the kind and its payload; this adds the descriptor with a value
// member and the name. The span is forced, so the threshold never hides a value or text recorded
// this way.
void TelemetrySession::writeValueSpan(Record& r, const char* label, uint64_t start, uint64_t end) {
    r.descriptor = &kSpanValueTraits;
    r.name = label;
    writeRecord(r, MetricLookup::Cached, Timing::Span, start, end, SpanForce::Always);
}

void TelemetrySession::recordTextSpan(const char* label, uint64_t start, uint64_t end, const char* text) {
    if (!active_)
        return;
    Record r;
    r.kind = Record::PayloadKind::String;
    // Only the pointer is kept, so the text must stay valid until the record is written during
    // this call.
    r.s = text;
    writeValueSpan(r, label, start, end);
}

void TelemetrySession::sendTime(const char* name) {
    if (!active_)
        return;
    Record r;
    r.descriptor = &kTimeTraits;
    r.name = name;
    // A mark has no length: the start of 0 and the force are not looked at, and only the delta
    // since the last timed record is sent.
    writeRecord(r, MetricLookup::Cached, Timing::Mark, 0, now(), SpanForce::Always);
}

// As with the plain values, but the end is now() and the caller chooses the force and the lookup.
// The value member comes last, after name, span and delta.
#define TUVO_SPAN_VALUE(type, field, payload)                                                                \
    void TelemetrySession::spanValue(const char* name, uint64_t start, type value, SpanForce force,           \
                                     MetricLookup lookup) {                                                   \
        if (!active_)                                                                                         \
            return;                                                                                           \
        Record r;                                                                                             \
        r.descriptor = &kSpanValueTraits;                                                                     \
        r.name = name;                                                                                        \
        r.kind = Record::PayloadKind::payload;                                                                        \
        r.field = value;                                                                                      \
        writeRecord(r, lookup, Timing::Span, start, now(), force);                                            \
    }
TUVO_SPAN_VALUE(int32_t, i32, Int32)
TUVO_SPAN_VALUE(uint32_t, u32, UInt32)
TUVO_SPAN_VALUE(const char*, s, String)
TUVO_SPAN_VALUE(TlmValue*, object, Object)
#undef TUVO_SPAN_VALUE

void TelemetrySession::spanValue(const char* name, uint64_t start, const TlmVariant& value, SpanForce force,
                                 MetricLookup lookup) {
    if (!active_)
        return;
    Record r;
    r.descriptor = &kSpanValueTraits;
    r.name = name;
    r.kind = Record::PayloadKind::Variant;
    // The variant is referenced, not taken over; it is read inside writeRecord() and not after.
    r.variant = &value;
    writeRecord(r, lookup, Timing::Span, start, now(), force);
}

void TelemetrySession::frameStep() {
    if (!active_)
        return;
    // Commands run before the mutex is taken and before the flush, so their replies can leave in
    // the same step.
    runCommands();
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // A handler may have ended the session, and writer_ would then be null.
        if (!active_)
            return;
        // A requested length at or below the minimum asks for little delay: anything held is sent
        // at each step instead of after the interval.
        bool immediate = writer_->used() > 0 && writer_->requestedLength <= kMinBufferLength;
        // A wall clock set back makes the difference negative, and the cast turns that into a huge
        // number. With the last flush at 5000 and the clock at 4000 the flush happens at once
        // instead of waiting for the clock to catch up.
        if (!immediate && uint64_t(int64_t(wallMillis()) - lastFlushMillis_) < kFlushIntervalMillis)
            return;
    }
    // Recorded ahead of the flush, so it travels with the bytes sent now.
    sendTransmitTime();
    flush();
}

void TelemetrySession::flush() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!active_)
        return;
    if (writer_->used() > 0) {
        // Records produced while the bytes are being sent are dropped.
        bool saved = writing_;
        // The former value is put back rather than false, since flush() can be reached while a
        // record is being written, and that record must stay guarded.
        writing_ = true;
        writer_->sendHeld();
        writing_ = saved;
    }
    // The transport is flushed even when nothing was held here, because it may still have bytes
    // from earlier full buffers.
    if (transport_)
        transport_->flush();
    lastFlushMillis_ = int64_t(wallMillis());
}

void TelemetrySession::sendTransmitTime() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!active_ || !transport_)
        return;
    // The filter is asked before the transport, so a disabled metric does not take the transmit
    // time for nothing. A time of 0 sends no record.
    if (filter_->generation() != 0 && !filter_->lookupCached(".tlm.txtime"))
        return;
    if (uint64_t t = transport_->takeTransmitTime())
        sendUInt64(".tlm.txtime", t);
}

uint32_t TelemetrySession::bufferCapacity() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The clamped size in use, which can differ from the length last asked for; 0 when the session
    // is not active.
    return active_ ? writer_->capacity() : 0;
}

void TelemetrySession::setBufferCapacity(uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Making the buffer smaller can send what it holds from within this call.
    if (active_)
        writer_->resize(length);
}

void TelemetrySession::setMetricEnabled(const char* pattern, bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The filter exists only while the session is active, so a setting made before writeHeader()
    // has no effect.
    if (active_)
        filter_->setEnabled(pattern, enabled);
}

bool TelemetrySession::isMetricEnabled(const char* name, MetricLookup lookup) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An inactive session answers false, so callers can skip preparing a metric that would not be
    // sent.
    if (!active_)
        return false;
    if (filter_->generation() == 0)
        return true;
    return lookup == MetricLookup::Cached ? filter_->lookupCached(name) : filter_->lookup(name);
}

uint64_t TelemetrySession::memoryUsed(uint64_t* transportBytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uint64_t t = transport_ ? transport_->memoryUsed() : 0;
    // Optional for the caller. The transport's share is also part of the returned total, so the
    // two must not be added.
    if (transportBytes)
        *transportBytes = t;
    uint64_t bytes = sizeof(*this) + t;
    if (active_) {
        bytes += filter_->memoryUsed() + writer_->capacity() + sizeof(TelemetryOutputBuffer) +
                 writeTables_->memoryUsed();
    }
    return bytes;
}

void TelemetrySession::receive(const uint8_t* bytes, uint32_t length) {
    if (!active_ || !input_ || input_->broken() || input_->append(bytes, length))
        return;
    // Complete requests leave room first.
    bytesWaiting();
    if (active_ && input_ && !input_->append(bytes, length))
        input_->breakInput();
}

void TelemetrySession::runCommands() {
    // inCommands_ stops a handler that steps the session from reading the next request while its
    // own is still running.
    if (!active_ || !input_ || inCommands_ || !input_->bytesWaiting())
        return;
    inCommands_ = true;
    uint64_t start = now();
    depth += 1;
    std::shared_ptr<TlmReadValue> value;
    // A handler may end the session (and its input) while it runs.
    while (active_ && input_ && input_->readRequest(&value)) {
        TelemetryRequest request;
        // A complete value that is not a ".request" object is skipped; it has been consumed and
        // does not hold up those after it.
        if (TelemetryRequest::fromValue(*value, &request)) {
            requestsRead_ += 1;
            dispatchCommand(request);
        }
    }
    // The test keeps depth from going below 0 should it have been lowered while the handlers ran.
    if (depth > 0)
        depth -= 1;
    // One span covers the whole batch of requests. If a handler ended the session, this does
    // nothing.
    endSpan(".tlm.commandtime", start);
    inCommands_ = false;
}

bool TelemetrySession::registerCommandHandler(const std::string& method, TelemetryCommandHandler* handler) {
    // An existing handler is not replaced: a null handler or a name already taken gives false. The
    // handler is not owned, so it must stay alive until it is unregistered.
    return handler && commands_.emplace(method, handler).second;
}

bool TelemetrySession::unregisterCommandHandler(const std::string& method) { return commands_.erase(method) > 0; }

void TelemetrySession::dispatchCommand(const TelemetryRequest& request) {
    auto found = commands_.find(request.method);
    // A handler that returns false is answered like an unknown method, so one that has replied
    // must return true. The iterator is not used after the call, which lets a handler unregister
    // itself.
    if (found != commands_.end() && found->second->handleCommand(*this, request))
        return;
    replyError(request, kTelemetryInvalidMethod, "Invalid method");
}

bool TelemetrySession::handleCommand(TelemetrySession& session, const TelemetryRequest& request) {
    (void)session;
    return handleGenericCommand(request);
}

void TelemetrySession::replyInvalidParameters(const TelemetryRequest& request) {
    replyError(request, kTelemetryInvalidParameters, "Invalid parameters");
}

bool TelemetrySession::handleGenericCommand(const TelemetryRequest& request) {
    using Kind = TlmReadValue::Kind;
    const std::string& m = request.method;
    const TlmReadValue* arg = request.param(0);
    bool stringArg = arg && arg->kind == Kind::String;
    // The integer commands take an AMF3 integer only: a double is refused.
    bool integerArg = arg && arg->kind == Kind::Integer;
    if (m == ".metric.enable" || m == ".metric.disable") {
        // Here and below, the result is true although the arguments were wrong: the error has been
        // sent, and false would make dispatchCommand() send a second one.
        if (!stringArg)
            return replyInvalidParameters(request), true;
        setMetricEnabled(arg->text.c_str(), m == ".metric.enable");
        replyBool(request, true);
    } else if (m == ".metric.isEnabled") {
        if (!stringArg)
            return replyInvalidParameters(request), true;
        replyBool(request, isMetricEnabled(arg->text.c_str(), MetricLookup::Uncached));
    } else if (m == ".bufferLength.get") {
        // Reports the capacity after clamping, so it shows what an earlier ".bufferLength.set"
        // really led to, while the set itself just answers true.
        replyUInt32(request, bufferCapacity());
    } else if (m == ".bufferLength.set" || m == ".spanThreshold.set") {
        if (!integerArg)
            return replyInvalidParameters(request), true;
        uint32_t v = readUInt32(*arg);
        if (m == ".bufferLength.set")
            setBufferCapacity(v);
        else
            spanThreshold = v;
        replyBool(request, true);
    } else {
        // Leaves the reply to dispatchCommand(), which sends "Invalid method".
        return false;
    }
    return true;
}

namespace {

// As with the metric records, these lists fix the order in which the two classes below write their
// members.
const char* const kResponseMembers[] = {"result", "error", "id"};
const char* const kErrorMembers[] = {"code", "message", "data"};
const TlmStaticTraits kResponseTraits(".response", kResponseMembers, 3);
const TlmStaticTraits kErrorTraits(".error", kErrorMembers, 3);

class ErrorRecord final : public TlmRecord {
public:
    ErrorRecord(int32_t code, const char* message) : code_(code), message_(message) {}
    const TlmTraits* traits() const override { return &kErrorTraits; }
    void writeMembers(TlmWriter& w) const override {
        writeInt32(w, code_);
        writeString(w, message_);
        // The data member has no content here, but it must be written because the traits announce
        // three members.
        writeString(w, nullptr);
    }

private:
    int32_t code_;
    const char* message_;
};

}  // namespace

// A reply: a boolean or unsigned result, or an error.
struct TelemetrySession::Response final : TlmRecord {
    // Selects the result to write. Bool is the default, which is why replyBool() sets only the
    // value and the id.
    enum class Kind : uint8_t { Bool, UInt32, Variant, Error } kind = Kind::Bool;
    const TlmVariant* variant = nullptr;
    bool b = false;
    uint32_t u = 0;
    int32_t code = 0;
    const char* message = nullptr;
    int32_t id = -1;
    const TlmTraits* traits() const override { return &kResponseTraits; }
    // All three members are written for each reply. True for id 7 becomes true, null, 7; an
    // unknown method with id 7 becomes null, the error object with -2 and "Invalid method", 7.
    void writeMembers(TlmWriter& w) const override {
        if (kind == Kind::Bool)
            writeBool(w, b);
        else if (kind == Kind::UInt32)
            writeUInt32(w, u);
        else if (kind == Kind::Variant)
            writeVariant(w, variant);
        else
            writeObject(w, nullptr);
        if (kind == Kind::Error) {
            ErrorRecord error(code, message);
            writeObject(w, &error);
        } else {
            writeObject(w, nullptr);
        }
        writeInt32(w, id);
    }
};

void TelemetrySession::sendResponse(Response& response) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Replies skip the filter and the time chain, so they go out even when metrics are disabled.
    // They do share writing_, and a reply made in the middle of a record is dropped.
    if (!active_ || writing_)
        return;
    writing_ = true;
    writeObject(*writer_, &response);
    writing_ = false;
}

void TelemetrySession::replyBool(const TelemetryRequest& request, bool result) {
    // Without an id the profiler could not match an answer to its request, so each reply function
    // returns here before building one.
    if (!request.hasId)
        return;
    Response r;
    r.b = result;
    r.id = request.id;
    sendResponse(r);
}

void TelemetrySession::replyUInt32(const TelemetryRequest& request, uint32_t result) {
    if (!request.hasId)
        return;
    Response r;
    r.kind = Response::Kind::UInt32;
    r.u = result;
    r.id = request.id;
    sendResponse(r);
}

void TelemetrySession::replyVariant(const TelemetryRequest& request, const TlmVariant& result) {
    if (!request.hasId)
        return;
    Response r;
    r.kind = Response::Kind::Variant;
    // Borrowed like the payload of a Record: the result has been written, or the reply dropped,
    // when sendResponse() returns.
    r.variant = &result;
    r.id = request.id;
    sendResponse(r);
}

void TelemetrySession::replyError(const TelemetryRequest& request, int32_t code, const char* message) {
    if (!request.hasId)
        return;
    Response r;
    r.kind = Response::Kind::Error;
    r.code = code;
    // The message is kept as a pointer and must last through this call; the string literals used
    // in this class do.
    r.message = message;
    r.id = request.id;
    sendResponse(r);
}

}  // namespace tuvo
