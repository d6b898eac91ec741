// The entries the debugger's socket thread hands to the player's thread:
// one received message (its type and payload), the connection's end, or
// the result of a connect. A FIFO under a mutex; taking never blocks, but
// a thread may wait for the next entry.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tuvo {

struct DebugInMessage {
    enum Kind : uint8_t { kData = 0, kClosed = 1, kConnectResult = 2 };
    Kind kind = kData;
    // kData: the u32 type followed by the payload.
    std::vector<uint8_t> bytes;
    // kConnectResult: 0 connected, else failed.
    uint32_t result = 0;
};

class DebugInQueue {
public:
    void append(std::unique_ptr<DebugInMessage> entry);
    // The oldest entry, or null.
    std::unique_ptr<DebugInMessage> take();
    // Waits at most for that long for an entry to arrive; whether one is
    // there.
    bool blockingWait(std::chrono::milliseconds limit);
    bool empty();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::unique_ptr<DebugInMessage>> entries_;
};

}  // namespace tuvo
