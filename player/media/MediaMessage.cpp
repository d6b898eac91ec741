/*
 * Converts between the big-endian 11-byte tag header and message fields, and holds the payload to
 * what a 24-bit length can state.
 */
#include "player/media/MediaMessage.h"

namespace tuvo {

std::unique_ptr<MediaMessage> MediaMessage::fromTagHeader(const uint8_t header[kHeaderBytes]) {
    uint32_t length = uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    // The header's length only reserves room; length() stays 0 until payload bytes are added.
    auto message = std::make_unique<MediaMessage>(header[0], length);
    // The extension byte comes last but holds the top bits: 02 03 04 01 reads as 0x01020304.
    message->setTimestamp(uint32_t(header[7]) << 24 | uint32_t(header[4]) << 16 | uint32_t(header[5]) << 8 | header[6]);
    message->setStreamId(uint32_t(header[8]) << 16 | uint32_t(header[9]) << 8 | header[10]);
    return message;
}

bool MediaMessage::setLength(uint32_t length) {
    if (length > kMaxPayload)
        return false;
    payload_.resize(length);
    return true;
}

bool MediaMessage::append(const uint8_t* bytes, size_t count) {
    // The payload never exceeds kMaxPayload, so this subtraction cannot wrap, while adding count
    // to the size could.
    if (count > kMaxPayload - payload_.size())
        return false;
    payload_.insert(payload_.end(), bytes, bytes + count);
    return true;
}

void MediaMessage::tagHeader(uint8_t out[kHeaderBytes]) const {
    uint32_t n = length();
    out[0] = type_;
    out[1] = uint8_t(n >> 16);
    out[2] = uint8_t(n >> 8);
    out[3] = uint8_t(n);
    out[4] = uint8_t(timestamp_ >> 16);
    out[5] = uint8_t(timestamp_ >> 8);
    out[6] = uint8_t(timestamp_);
    out[7] = uint8_t(timestamp_ >> 24);
    out[8] = uint8_t(streamId_ >> 16);
    out[9] = uint8_t(streamId_ >> 8);
    out[10] = uint8_t(streamId_);
}

}  // namespace tuvo
