/*
 * Turns payloads into single WebSocket frames, and received bytes back into frames and then
 * messages. Bytes enter through append; the frame reader cuts one whole frame off at start_ and
 * unmasks it, and the message reader checks that frame against the protocol, joins fragments in
 * message_ and validates text and close payloads. The first fault goes through fail, after which
 * the message reader takes no more bytes. The encoder shares no state with the readers.
 */
#include "player/net/socket/WebSocketFrames.h"

#include "vm/core/UtfConversions.h"

namespace tuvo {

std::vector<uint8_t> encodeWebSocketFrame(uint8_t opcode, const uint8_t* payload, size_t count,
                                          const uint8_t* maskKey) {
    std::vector<uint8_t> out;
    // 14 is the largest header: 2 bytes, 8 of extended length and 4 of mask key, so the vector
    // does not grow while it is filled.
    out.reserve(count + 14);
    out.push_back(uint8_t(0x80 | (opcode & 0x0f)));
    uint8_t maskBit = maskKey ? 0x80 : 0;
    // The shortest length form is chosen: 125 fits the second byte itself, 300 is written as 126,
    // 1, 44, and 65536 takes 127 and eight bytes, high byte first.
    if (count < 126) {
        out.push_back(uint8_t(maskBit | count));
    } else if (count < 65536) {
        out.push_back(uint8_t(maskBit | 126));
        out.push_back(uint8_t(count >> 8));
        out.push_back(uint8_t(count));
    } else {
        out.push_back(uint8_t(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(uint8_t(uint64_t(count) >> shift));
    }
    if (!maskKey) {
        out.insert(out.end(), payload, payload + count);
        return out;
    }
    out.insert(out.end(), maskKey, maskKey + 4);
    for (size_t i = 0; i < count; ++i)
        out.push_back(uint8_t(payload[i] ^ maskKey[i & 3]));
    return out;
}

void WebSocketFrameReader::append(const uint8_t* bytes, size_t count) {
    // What was taken goes before the buffer grows.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // Waiting until the taken bytes make up half the buffer keeps the part that moves no
        // larger than the part dropped, so small frames do not each cause a move.
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

WebSocketFrameReader::Step WebSocketFrameReader::next(WebSocketFrame& frame) {
    size_t have = buffer_.size() - start_;
    const uint8_t* p = buffer_.data() + start_;
    if (have < 2)
        return Step::NeedMore;
    bool masked = (p[1] & 0x80) != 0;
    uint64_t length = p[1] & 0x7f;
    size_t header = 2;
    if (length == 126) {
        if (have < 4)
            return Step::NeedMore;
        length = uint64_t(p[2]) << 8 | p[3];
        header = 4;
    } else if (length == 127) {
        if (have < 10)
            return Step::NeedMore;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = length << 8 | p[2 + i];
        header = 10;
    }
    // Judged on the announced length, before the payload arrives. It also keeps header + length
    // from wrapping below.
    if (length > kWebSocketMaxMessageBytes)
        return Step::TooLarge;
    size_t keyAt = header;
    if (masked)
        header += 4;
    // start_ has not moved yet, so the next call parses this header again from its first byte.
    if (have < header + length)
        return Step::NeedMore;
    frame.fin = (p[0] & 0x80) != 0;
    frame.reserved = (p[0] >> 4) & 0x07;
    frame.opcode = p[0] & 0x0f;
    frame.masked = masked;
    frame.payload.assign(p + header, p + header + length);
    if (masked)
        for (size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] ^= p[keyAt + (i & 3)];
    start_ += header + size_t(length);
    return Step::Frame;
}

bool webSocketFrameBreaksProtocol(const WebSocketFrame& frame, WebSocketSender sender, bool messageOpen) {
    if (frame.reserved != 0 || frame.masked != (sender == WebSocketSender::Client))
        return true;
    switch (frame.opcode) {
    case kWebSocketContinuation:
        return !messageOpen;
    case kWebSocketText:
    case kWebSocketBinary:
        return messageOpen;
    case kWebSocketClose:
    case kWebSocketPing:
    case kWebSocketPong:
        return !frame.fin || frame.payload.size() > 125;
    default:
        return true;
    }
}

uint16_t webSocketCloseFault(const std::vector<uint8_t>& payload) {
    if (payload.empty())
        return 0;
    if (payload.size() == 1)
        return kWebSocketCloseProtocolError;
    // The codes an end may send: those the protocol defines for it
    // (1004 to 1006 and 1015 are reserved for reports, never sent), the
    // ones registered since (1012 to 1014), and the ranges for libraries
    // and applications.
    uint32_t code = uint32_t(payload[0]) << 8 | payload[1];
    bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
    if (!sendable)
        return kWebSocketCloseProtocolError;
    // The reason starts after the two code bytes: 03 e8 6f 6b is code 1000 with the reason "ok"
    // and gives 0.
    return isWebSocketText(payload.data() + 2, payload.size() - 2) ? 0 : kWebSocketCloseInvalidData;
}

bool isWebSocketText(const uint8_t* bytes, size_t count) {
    Utf8Scan scan;
    return scanUtf8(bytes, count, TextDecoding::Strict, &scan);
}

WebSocketMessageReader::Step WebSocketMessageReader::fail(uint16_t code, uint16_t* failCode) {
    failed_ = true;
    messageOpcode_ = 0;
    message_.clear();
    *failCode = code;
    return Step::Fail;
}

WebSocketMessageReader::Step WebSocketMessageReader::next(uint8_t& opcode, std::vector<uint8_t>& payload,
                                                          uint16_t* failCode) {
    while (!failed_) {
        WebSocketFrameReader::Step step = frames_.next(frame_);
        if (step == WebSocketFrameReader::Step::NeedMore)
            return Step::NeedMore;
        // On TooLarge frame_ was not filled, so that test comes first. The joined size is tested
        // before the continuation is appended, so message_ never passes the limit.
        if (step == WebSocketFrameReader::Step::TooLarge ||
            (frame_.opcode == kWebSocketContinuation && messageOpcode_ != 0 &&
             message_.size() + frame_.payload.size() > kWebSocketMaxMessageBytes))
            return fail(kWebSocketCloseMessageTooBig, failCode);
        if (webSocketFrameBreaksProtocol(frame_, sender_, messageOpcode_ != 0))
            return fail(kWebSocketCloseProtocolError, failCode);
        if (frame_.opcode == kWebSocketContinuation) {
            message_.insert(message_.end(), frame_.payload.begin(), frame_.payload.end());
            if (!frame_.fin)
                continue;
            opcode = messageOpcode_;
            messageOpcode_ = 0;
            payload.swap(message_);
            // The swap left the caller's old bytes here; the next message must start empty.
            message_.clear();
        } else if (frame_.opcode < kWebSocketClose && !frame_.fin) {
            messageOpcode_ = frame_.opcode;
            message_.swap(frame_.payload);
            continue;
        } else {
            opcode = frame_.opcode;
            payload.swap(frame_.payload);
        }
        // Text is checked once joined, since a character may be split between two fragments.
        if (opcode == kWebSocketText && !isWebSocketText(payload.data(), payload.size()))
            return fail(kWebSocketCloseInvalidData, failCode);
        if (opcode == kWebSocketClose)
            if (uint16_t fault = webSocketCloseFault(payload))
                return fail(fault, failCode);
        return Step::Message;
    }
    // Fail is returned once; later calls end here, and failed() tells them from a real wait for
    // bytes.
    return Step::NeedMore;
}

}  // namespace tuvo
