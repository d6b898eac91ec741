// The frames of the WebSocket protocol (RFC 6455 base framing): the
// encoder of one final frame, and a reader that takes the bytes of a
// connection as they arrive and hands out whole frames, unmasked. A frame
// whose header or payload is cut between two reads waits for the rest;
// nothing is read past what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

enum WebSocketOpcode : uint8_t {
    kWebSocketContinuation = 0,
    kWebSocketText = 1,
    kWebSocketBinary = 2,
    kWebSocketClose = 8,
    kWebSocketPing = 9,
    kWebSocketPong = 10,
};

// The most bytes a received message (all its fragments together) may
// hold: a peer cannot make the player keep more.
constexpr uint64_t kWebSocketMaxMessageBytes = uint64_t(8) << 20;

struct WebSocketFrame {
    bool fin = false;
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
};

// One final frame; maskKey (4 bytes) masks the payload (a client's
// frames), null sends it as it is (a server's).
std::vector<uint8_t> encodeWebSocketFrame(uint8_t opcode, const uint8_t* payload, size_t count,
                                          const uint8_t* maskKey);

class WebSocketFrameReader {
public:
    enum class Step : uint8_t { NeedMore, Frame, TooLarge };

    void append(const uint8_t* bytes, size_t count);
    // The next whole frame; TooLarge for one that announces more than a
    // message may hold (the reader is then of no further use).
    Step next(WebSocketFrame& frame);
    size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // the first byte not yet taken
};

}  // namespace tuvo
