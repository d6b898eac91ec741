// The numbers of the RTMP wire protocol shared by the chunk reader, the
// chunk writer and the connection: message types, user control events,
// the handshake's sizes, and big-endian helpers.
#pragma once

#include <cstdint>

namespace tuvo {

enum RtmpMessageType : uint8_t {
    kRtmpSetChunkSize = 1,
    kRtmpAbort = 2,
    kRtmpAcknowledgement = 3,
    kRtmpUserControl = 4,
    kRtmpWindowSize = 5,
    kRtmpPeerBandwidth = 6,
    kRtmpAudio = 8,
    kRtmpVideo = 9,
    kRtmpDataAmf3 = 15,
    kRtmpSharedObjectAmf3 = 16,
    kRtmpCommandAmf3 = 17,
    kRtmpDataAmf0 = 18,
    kRtmpSharedObjectAmf0 = 19,
    kRtmpCommandAmf0 = 20,
    kRtmpAggregate = 22,
};

enum RtmpUserControlEvent : uint16_t {
    kRtmpStreamBegin = 0,
    kRtmpStreamEnd = 1,
    kRtmpStreamDry = 2,
    kRtmpSetBufferLength = 3,
    kRtmpStreamIsRecorded = 4,
    kRtmpPingRequest = 6,
    kRtmpPingResponse = 7,
    // The server stops and resumes sending a stream (a transport pause:
    // what comes between counts in no rate of the stream).
    kRtmpSendingPaused = 31,
    kRtmpSendingResumed = 32,
};

struct RtmpLimits {
    // The protocol version this client speaks (the first handshake byte).
    static constexpr uint8_t kVersion = 3;
    static constexpr uint32_t kHandshakeBlock = 1536;
    // Chunk sizes at the start of a connection, both ways.
    static constexpr uint32_t kInitialChunkSize = 128;
    // The largest chunk size a peer may announce: a message's length field
    // holds 24 bits, so a longer chunk never carries more.
    static constexpr uint32_t kMaxChunkSize = 0xffffff;
    // The longest message the reader assembles.
    static constexpr uint32_t kMaxMessageLength = 0xa00000;
    // Acknowledgement window and peer bandwidth until the peer sets them.
    static constexpr uint32_t kInitialWindow = 250000;
    // A timestamp field of this value says the extended field holds it.
    static constexpr uint32_t kTimestampEscape = 0xffffff;
    // The chunk stream of protocol control messages.
    static constexpr uint32_t kControlChunkStream = 2;
};

inline uint32_t readBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint32_t readBigEndian24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline void writeBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void writeBigEndian24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

}  // namespace tuvo
