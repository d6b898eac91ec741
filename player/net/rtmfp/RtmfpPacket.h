#pragma once

// The datagram layout: a 4-byte scrambled session id, then the protected
// body. The plaintext is a flags byte (0x80 time critical, 0x40 time
// critical reverse, 0x08 timestamp, 0x04 timestamp echo, 0x03 mode: 1 from
// the initiator, 2 from the responder, 3 startup), the 16-bit big-endian
// timestamp and echo in 4 ms units, then chunks: type, 16-bit big-endian
// length, payload. What follows the last chunk is 0xff padding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpSessionCrypto;

enum RtmfpChunkType : uint8_t {
  kChunkPing = 0x01,
  kChunkCloseRequest = 0x0c,
  kChunkForwardedHello = 0x0f,
  kChunkUserData = 0x10,
  kChunkNextUserData = 0x11,
  kChunkBufferProbe = 0x18,
  kChunkIHello = 0x30,
  kChunkIIKeying = 0x38,
  kChunkPingReply = 0x41,
  kChunkCloseAck = 0x4c,
  kChunkBitmapAck = 0x50,
  kChunkRangeAck = 0x51,
  kChunkFlowException = 0x5e,
  kChunkRHello = 0x70,
  kChunkRedirect = 0x71,
  kChunkRIKeying = 0x78,
  kChunkCookieChange = 0x79,
};

enum RtmfpPacketFlags : uint8_t {
  kPacketTimeCritical = 0x80,
  kPacketTimeCriticalReverse = 0x40,
  kPacketTimestamp = 0x08,
  kPacketTimestampEcho = 0x04,
  kPacketModeMask = 0x03,
  kPacketModeInitiator = 1,
  kPacketModeResponder = 2,
  kPacketModeStartup = 3,
};

inline constexpr size_t kRtmfpPlaintextArea = 8192;
inline constexpr size_t kRtmfpStartupPacketLimit = 5000;
// The chunk area of a session packet.
inline constexpr size_t kRtmfpSessionPacketLimit = 1195;

// The receiver's session id from the first three little-endian words
// (missing bytes zero).
uint32_t rtmfpSessionIdOf(std::span<const uint8_t> datagram);
// Writes the scrambled id into the first four bytes of a datagram.
void rtmfpScrambleSessionId(std::span<uint8_t> datagram, uint32_t sessionId);

// Which packets a chunk travels in: a handshake's (startup mode bit, the
// default key, the startup size limit) or a session's.
enum class PacketStage : uint8_t { Session, Startup };

// Composes one packet's chunks, then its header, protection and id.
class RtmfpPacketWriter {
 public:
  void begin(size_t limit, PacketStage stage);
  bool beginChunk(uint8_t type);
  bool appendChunkData(std::span<const uint8_t> bytes);
  bool appendChunkVlu(uint64_t value);
  bool appendChunkByte(uint8_t value) { return appendChunkData({&value, 1}); }
  // Appends without touching a chunk length.
  bool appendRaw(std::span<const uint8_t> bytes);
  size_t chunkPayloadLength() const { return length_ - mark_ - 3; }
  // Drops the chunk being written.
  bool abandonChunk();
  bool isOpen() const { return open_; }
  bool empty() const { return length_ == 0; }
  size_t length() const { return length_; }
  size_t room() const { return limit_ > length_ ? limit_ - length_ : 0; }

  uint8_t flags = 0;
  uint16_t timestampEcho = 0;

  // Prepends echo, timestamp (`nowMs` / 4) and flags, protects the
  // plaintext and writes the datagram.
  bool finish(uint64_t nowMs, RtmfpSessionCrypto& crypto, uint32_t receiverSessionId, RtmfpBytes& datagram);

 private:
  static constexpr size_t kHeadRoom = 8;
  uint8_t area_[kRtmfpPlaintextArea];
  size_t length_ = 0, mark_ = 0, limit_ = 0;
  bool open_ = false;
};

// A received packet's plaintext header.
struct RtmfpPacketHeader {
  uint8_t flags = 0;
  uint16_t timestamp = 0;
  uint16_t timestampEcho = 0;
  // Offset of the first chunk.
  size_t chunks = 0;
  int mode() const { return flags & kPacketModeMask; }
  bool hasTimestamp() const { return flags & kPacketTimestamp; }
  bool hasEcho() const { return flags & kPacketTimestampEcho; }
  // False for an empty plaintext or a header that runs past it.
  bool parse(std::span<const uint8_t> plain);
};

// Reads chunks in order. `next` gives false at the end: `endedCleanly` then
// tells whether the packet ended in padding or exactly (type 0 or 0xff)
// rather than in a chunk whose length runs past the end.
class RtmfpChunkReader {
 public:
  explicit RtmfpChunkReader(std::span<const uint8_t> chunks) : at_(chunks.data()), end_(chunks.data() + chunks.size()) {}
  bool next(uint8_t& type, std::span<const uint8_t>& payload);
  bool endedCleanly() const { return lastType_ == 0 || lastType_ == 0xff; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  uint8_t lastType_ = 0;
};

}  // namespace tuvo
