// A telemetry transport for tests that keeps every byte a session sends
// (always connected; requests never arrive), for a reader to decode.
#pragma once

#include <cstdint>
#include <vector>

#include "player/telemetry/TelemetryTransport.h"

namespace tuvo::testing {

class KeptTelemetryTransport final : public TelemetryTransport {
public:
    void setListener(TelemetryTransportListener*) override {}
    bool connect() override { return true; }
    void close() override {}
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, uint32_t length) override { out.insert(out.end(), bytes, bytes + length); }
    void flush() override {}
    uint64_t memoryUsed() const override { return 0; }
    uint64_t takeTransmitTime() override { return 0; }
    void tick() override {}
    std::vector<uint8_t> out;
};

}  // namespace tuvo::testing
