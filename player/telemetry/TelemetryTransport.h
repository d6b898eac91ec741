// The connection of a telemetry session to its profiler, as the session
// sees it: it connects out, carries the encoded records one way and the
// profiler's requests the other, reports the connection's end and measures
// how long sending takes (".tlm.txtime"). There is no reconnection: once
// ended, a transport stays ended.
#pragma once

#include <cstdint>

namespace tuvo {

// The session's side of the transport's events.
class TelemetryTransportListener {
public:
    virtual void connected() = 0;
    virtual void onConnectionClosed() = 0;
    virtual void dataReceived(const uint8_t* bytes, uint32_t length) = 0;

protected:
    ~TelemetryTransportListener() = default;
};

class TelemetryTransport {
public:
    virtual ~TelemetryTransport() = default;
    virtual void setListener(TelemetryTransportListener* listener) = 0;
    // Starts connecting; false when it could not even start (the transport
    // is then closed).
    virtual bool connect() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    // Queues the bytes for sending (dropped unless connecting or
    // connected) and sends what the connection takes now.
    virtual void send(const uint8_t* bytes, uint32_t length) = 0;
    virtual void flush() = 0;
    virtual uint64_t memoryUsed() const = 0;
    // The microseconds spent sending since the last call.
    virtual uint64_t takeTransmitTime() = 0;
    // Polls the connection (delivering what arrived) and runs the
    // per-frame work of the session attached to it.
    virtual void tick() = 0;
};

}  // namespace tuvo
