// A player's channel to a profiler. Code all over the player reports named
// metrics (a value now), spans (how long a piece of work took) and time
// marks through it; the session filters them by name, encodes each as one
// AMF3 typed object (".value", ".span", ".time", ".spanValue") into a
// buffered stream and hands the bytes to its transport. The first three
// records of every session are ".tlm.version" "3,2", ".tlm.meta" 0 and
// ".tlm.date" (ms since 1970).
//
// Every encoding, flush, resize and filter change happens under one
// recursive mutex, so records never interleave whatever thread sends
// them; a metric produced while a record is being encoded or the bytes
// are being sent is dropped (the writing flag), never nested. Session
// time is microseconds since the session started.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/telemetry/TelemetryCommands.h"
#include "player/telemetry/TelemetryInputBuffer.h"
#include "player/telemetry/TelemetryTransport.h"
#include "player/telemetry/TlmWriter.h"
#include "vm/core/VMCore.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class MetricFilter;
class TlmValue;
class TlmVariant;
class TelemetryOutputBuffer;

// Whether a metric's name is looked up through the filter's cache (a
// literal that lives as long as the session) or walked each time (a name
// built at run time).
enum class MetricLookup : uint8_t { Cached, Uncached };
// Whether a span shorter than the threshold is sent all the same.
enum class SpanForce : uint8_t { IfLongEnough, Always };

class TelemetrySession final : public TelemetrySink,
                               public CoreTelemetry,
                               private TelemetryTransportListener,
                               private TelemetryCommandHandler {
public:
    // The profiler's bytes waiting to be read at most: a request that does
    // not fit breaks the input for the rest of the session (the output
    // goes on).
    static constexpr size_t kMaxPendingInput = TelemetryInputBuffer::kMaxPendingInput;
    static constexpr uint32_t kDefaultSpanThreshold = 5;  // µs
    static constexpr uint32_t kFlushIntervalMillis = 1000;
    static constexpr uint32_t kDefaultBufferLength = 1024;
    static constexpr uint32_t kMinBufferLength = 256;
    static constexpr uint32_t kMaxBufferLength = 1 << 20;

    // The session's clock (µs, any origin); tests install their own.
    using MicrosecondClock = uint64_t (*)();

    explicit TelemetrySession(TelemetryTransport* transport, MicrosecondClock clock = nullptr);
    ~TelemetrySession() override;
    TelemetrySession(const TelemetrySession&) = delete;
    TelemetrySession& operator=(const TelemetrySession&) = delete;

    // Ends a session under way, then makes the streams, tables and filter,
    // connects and writes the header (not after stop, nor without a
    // transport).
    void writeHeader();
    // Flushes, closes the transport and ends the session for good.
    void stop();

    // ---- TelemetrySink / CoreTelemetry ----
    bool isActive() const override { return active_; }
    uint64_t now() override;
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport report) override;
    void recordValueSpan(const char* label, uint64_t start, uint64_t end, int32_t value) override;
    void recordTextSpan(const char* label, uint64_t start, uint64_t end, const char* text) override;
    void recordMetric(const char* label, const char* text) override { sendString(label, text); }
    void recordNumber(const char* label, uint32_t value) override { sendUInt32(label, value); }
    void recordTime(const char* label) override { sendTime(label); }
    void reportText(const char* metric, const char* utf8) override { sendString(metric, utf8); }

    // ---- ".value" records (names looked up through the cache) ----
    void sendBool(const char* name, bool value);
    void sendUInt32(const char* name, uint32_t value);
    void sendInt32(const char* name, int32_t value);
    void sendDouble(const char* name, double value);
    void sendString(const char* name, const char* value);
    void sendUInt64(const char* name, uint64_t value);
    void sendInt64(const char* name, int64_t value);
    void sendBytes(const char* name, const uint8_t* bytes, uint32_t length);
    void sendUIntVector(const char* name, const uint32_t* elements, uint32_t count);
    void writeMetric(const char* name, TlmValue* value, MetricLookup lookup = MetricLookup::Cached);
    void sendVariant(const char* name, const TlmVariant& value, MetricLookup lookup = MetricLookup::Cached);

    // ---- timed records ----
    // A ".span" for work begun at start (session time) and ending now.
    void endSpan(const char* name, uint64_t start, SpanForce force = SpanForce::IfLongEnough,
                 MetricLookup lookup = MetricLookup::Cached);
    void sendTime(const char* name);
    // ".spanValue" records: a span that carries a value.
    void spanValue(const char* name, uint64_t start, int32_t value, SpanForce force = SpanForce::IfLongEnough,
                   MetricLookup lookup = MetricLookup::Cached);
    void spanValue(const char* name, uint64_t start, uint32_t value, SpanForce force = SpanForce::IfLongEnough,
                   MetricLookup lookup = MetricLookup::Cached);
    void spanValue(const char* name, uint64_t start, const char* value, SpanForce force = SpanForce::IfLongEnough,
                   MetricLookup lookup = MetricLookup::Cached);
    void spanValue(const char* name, uint64_t start, TlmValue* value, SpanForce force = SpanForce::IfLongEnough,
                   MetricLookup lookup = MetricLookup::Cached);
    void spanValue(const char* name, uint64_t start, const TlmVariant& value,
                   SpanForce force = SpanForce::IfLongEnough, MetricLookup lookup = MetricLookup::Cached);

    // ---- the frame's work ----
    // Runs the command step and flushes: at once when the profiler asked
    // for a buffer of 256 bytes or less, else at most once a second.
    void frameStep();
    void flush();
    void sendTransmitTime();

    // ---- what the profiler's commands change ----
    uint32_t bufferCapacity() const;
    void setBufferCapacity(uint32_t length);
    void setMetricEnabled(const char* pattern, bool enabled);
    bool isMetricEnabled(const char* name, MetricLookup lookup);
    uint32_t spanThreshold = kDefaultSpanThreshold;

    // ---- the profiler's requests ----
    // Registers a handler under an exact method name; false (the first
    // handler stays) when the name is taken.
    bool registerCommandHandler(const std::string& method, TelemetryCommandHandler* handler);
    bool unregisterCommandHandler(const std::string& method);
    // Reads and dispatches every complete request that arrived.
    void runCommands();
    // Bytes from the profiler.
    void receive(const uint8_t* bytes, uint32_t length);
    // Replies (sent only when the request has an id).
    void replyBool(const TelemetryRequest& request, bool result);
    void replyUInt32(const TelemetryRequest& request, uint32_t result);
    void replyVariant(const TelemetryRequest& request, const TlmVariant& result);
    void replyError(const TelemetryRequest& request, int32_t code, const char* message);
    // The error reply -3 "Invalid parameters" (when the request has an id).
    void replyInvalidParameters(const TelemetryRequest& request);
    // The requests read and dispatched so far.
    uint64_t requestsRead() const { return requestsRead_; }
    // True once malformed input stopped the reading of requests.
    bool inputBroken() const { return input_ && input_->broken(); }

    // The session's memory estimate (bytes), the transport's through out.
    uint64_t memoryUsed(uint64_t* transportBytes);
    TelemetryTransport* transport() const { return transport_; }

private:
    struct Record;
    enum class Timing : uint8_t { None, Span, Mark };
    void writeRecord(Record& record, MetricLookup lookup, Timing timing, uint64_t start, uint64_t end, SpanForce force);
    // A ".spanValue" record of `record`'s payload, reported whatever its length.
    void writeValueSpan(Record& record, const char* label, uint64_t start, uint64_t end);
    void sendRaw(const uint8_t* bytes, uint32_t length);
    uint64_t wallMillis() const;

    // TelemetryTransportListener
    void connected() override {}
    void onConnectionClosed() override { stop(); }
    void dataReceived(const uint8_t* bytes, uint32_t length) override { receive(bytes, length); }
    // The input holds more than it can take: the complete requests are
    // read first.
    void bytesWaiting() { runCommands(); }
    // The generic commands: the session's own names in the command table,
    // and what they do (false for a name that is none of them).
    void registerGenericCommands();
    bool handleCommand(TelemetrySession& session, const TelemetryRequest& request) override;
    bool handleGenericCommand(const TelemetryRequest& request);
    void dispatchCommand(const TelemetryRequest& request);
    struct Response;
    void sendResponse(Response& response);

    friend class TelemetryOutputBuffer;

    bool active_ = false;
    bool ended_ = false;
    bool writing_ = false;
    mutable std::recursive_mutex mutex_;
    MicrosecondClock clock_;
    uint64_t startMicros_ = 0;
    uint64_t lastRecordTime_ = 0;
    int64_t lastFlushMillis_ = 0;
    TelemetryTransport* transport_;
    std::unique_ptr<TlmWriteTables> writeTables_;
    std::unique_ptr<TlmCodecContext> codec_;
    std::unique_ptr<TelemetryOutputBuffer> writer_;
    std::unique_ptr<MetricFilter> filter_;
    std::map<std::string, TelemetryCommandHandler*> commands_;
    std::unique_ptr<TelemetryInputBuffer> input_;
    bool inCommands_ = false;
    uint64_t requestsRead_ = 0;
};

}  // namespace tuvo
