// The frames of the WebSocket protocol (RFC 6455 base framing): the
// encoder of one final frame, a reader that takes the bytes of a
// connection as they arrive and hands out whole frames, unmasked, and the
// reader of the messages those frames make. A frame whose header or
// payload is cut between two reads waits for the rest; nothing is read
// past what arrived.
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

// Close codes of the protocol that the player sends when it fails a
// connection.
enum WebSocketCloseCode : uint16_t {
    kWebSocketCloseProtocolError = 1002,
    kWebSocketCloseInvalidData = 1007,
    kWebSocketCloseMessageTooBig = 1009,
};

struct WebSocketFrame {
    bool fin = false;
    bool masked = false;
    uint8_t reserved = 0;  // the RSV1 to RSV3 bits, low three bits
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;  // unmasked
};

// Which end sent the frames a reader takes.
enum class WebSocketSender : uint8_t { Client, Server };

// Whether a frame breaks the protocol for an end that negotiated no
// extension: reserved bits set, a mask where the sender must not mask
// (a server) or none where it must (a client), an opcode the protocol
// does not define, a control frame that is fragmented or holds more than
// 125 bytes, a continuation without a message to continue, or a new data
// frame while a fragmented message is open. The connection is then failed
// with kWebSocketCloseProtocolError.
bool webSocketFrameBreaksProtocol(const WebSocketFrame& frame, WebSocketSender sender, bool messageOpen);

// The close code a close frame's payload makes the receiver fail the
// connection with: kWebSocketCloseProtocolError for a payload of one byte or
// a code that may not be sent in a close frame, kWebSocketCloseInvalidData
// for a reason that is not UTF-8; 0 when the frame is sound (an empty
// payload is: it has no code).
uint16_t webSocketCloseFault(const std::vector<uint8_t>& payload);

// Whether bytes are UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isWebSocketText(const uint8_t* bytes, size_t count);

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

// The messages of one connection's received bytes: whole frames from a
// frame reader, a fragmented message joined, each control frame handed out
// where it comes (also between fragments). A peer that breaks the
// protocol, sends a text or a close reason that is not UTF-8 or more than a
// message may hold ends the reader with the close code the connection is
// failed with; nothing is read after that.
class WebSocketMessageReader {
public:
    enum class Step : uint8_t { NeedMore, Message, Fail };

    // `sender`: the end whose frames these are.
    explicit WebSocketMessageReader(WebSocketSender sender) : sender_(sender) {}

    void append(const uint8_t* bytes, size_t count) {
        if (!failed_)
            frames_.append(bytes, count);
    }
    // The next message: a data message (opcode 1 or 2, all its fragments'
    // bytes) or a control frame (8, 9 or 10); Fail with the code in
    // *failCode.
    Step next(uint8_t& opcode, std::vector<uint8_t>& payload, uint16_t* failCode);
    bool failed() const { return failed_; }

private:
    Step fail(uint16_t code, uint16_t* failCode);

    WebSocketSender sender_;
    WebSocketFrameReader frames_;
    WebSocketFrame frame_;
    bool failed_ = false;
    // The message being joined: its opcode (0: none) and its bytes.
    uint8_t messageOpcode_ = 0;
    std::vector<uint8_t> message_;
};

}  // namespace tuvo
