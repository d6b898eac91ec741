// The entries the debugger's socket thread hands to the player's thread:
// one received message (its type and payload), the connection's end, or
// the result of a connect. A FIFO under a mutex; taking never blocks, but
// a thread may wait for the next entry. The framer cuts the received byte
// stream into those messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "player/debugger/DebugMessageBuffer.h"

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

// Cuts the debugger's byte stream into messages, whatever the pieces it
// arrives in: each frame is {u32 payload length, u32 type, payload},
// little-endian. A frame that declares more than `limit` bytes of payload
// breaks the stream (the peer is broken or hostile): nothing more is read
// from it, instead of buffering without bound.
class DebugMessageFramer {
public:
    explicit DebugMessageFramer(uint32_t limit) : limit_(limit) {}
    // Takes the bytes and hands each whole message (its type followed by
    // the payload) to `deliver`, in order; false once the stream is broken.
    bool take(const uint8_t* bytes, size_t n, const std::function<void(std::unique_ptr<DebugInMessage>)>& deliver);
    void clear() {
        reassembly_.clear();
        broken_ = false;
    }

private:
    uint32_t limit_;
    DebugMessageBuffer reassembly_;
    bool broken_ = false;
};

}  // namespace tuvo
