#include "player/net/rtmfp/RtmfpPacket.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpSessionCrypto.h"

namespace tuvo {

namespace {

uint32_t wordAt(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i)
    if (offset + i < bytes.size()) word |= uint32_t(bytes[offset + i]) << (8 * i);
  return word;
}

}  // namespace

uint32_t rtmfpSessionIdOf(std::span<const uint8_t> datagram) {
  return wordAt(datagram, 0) ^ wordAt(datagram, 4) ^ wordAt(datagram, 8);
}

void rtmfpScrambleSessionId(std::span<uint8_t> datagram, uint32_t sessionId) {
  uint32_t word = sessionId ^ wordAt(datagram, 4) ^ wordAt(datagram, 8);
  for (size_t i = 0; i < 4 && i < datagram.size(); ++i) datagram[i] = uint8_t(word >> (8 * i));
}

void RtmfpPacketWriter::begin(size_t limit, PacketStage stage) {
  bool startup = stage == PacketStage::Startup;
  flags = startup ? uint8_t(kPacketTimestamp | kPacketModeStartup) : uint8_t(kPacketTimestamp);
  timestampEcho = 0;
  length_ = 0;
  mark_ = 0;
  open_ = true;
  limit_ = startup ? kRtmfpStartupPacketLimit : limit;
  if (limit_ > kRtmfpPlaintextArea - kHeadRoom) limit_ = kRtmfpPlaintextArea - kHeadRoom;
}

bool RtmfpPacketWriter::beginChunk(uint8_t type) {
  if (!open_ || length_ + 3 > limit_) return false;
  mark_ = length_;
  uint8_t header[3] = {type, 0, 0};
  std::memcpy(area_ + kHeadRoom + length_, header, 3);
  length_ += 3;
  return true;
}

bool RtmfpPacketWriter::appendChunkData(std::span<const uint8_t> bytes) {
  if (!appendRaw(bytes)) return false;
  size_t payload = chunkPayloadLength();
  area_[kHeadRoom + mark_ + 1] = uint8_t(payload >> 8);
  area_[kHeadRoom + mark_ + 2] = uint8_t(payload);
  return true;
}

bool RtmfpPacketWriter::appendChunkVlu(uint64_t value) {
  uint8_t encoded[kRtmfpVluMaxBytes];
  return appendChunkData({encoded, encodeRtmfpVlu(value, encoded)});
}

bool RtmfpPacketWriter::appendRaw(std::span<const uint8_t> bytes) {
  if (!open_ || length_ + bytes.size() > limit_) return false;
  if (!bytes.empty()) std::memcpy(area_ + kHeadRoom + length_, bytes.data(), bytes.size());
  length_ += bytes.size();
  return true;
}

bool RtmfpPacketWriter::abandonChunk() {
  if (!open_) return false;
  length_ = mark_;
  return true;
}

bool RtmfpPacketWriter::finish(uint64_t nowMs, RtmfpSessionCrypto& crypto, uint32_t receiverSessionId,
                               RtmfpBytes& datagram) {
  if (!open_) return false;
  open_ = false;
  size_t start = kHeadRoom;
  if (flags & kPacketTimestampEcho) {
    area_[--start] = uint8_t(timestampEcho);
    area_[--start] = uint8_t(timestampEcho >> 8);
  }
  if (flags & kPacketTimestamp) {
    uint16_t timestamp = uint16_t(nowMs / 4);
    area_[--start] = uint8_t(timestamp);
    area_[--start] = uint8_t(timestamp >> 8);
  }
  area_[--start] = flags;
  // The scrambled session id, then the sealed packet, written in place.
  datagram.assign(4, 0);
  if (!crypto.encrypt({area_ + start, kHeadRoom - start + length_}, datagram, 4)) return false;
  rtmfpScrambleSessionId(datagram, receiverSessionId);
  return true;
}

bool RtmfpPacketHeader::parse(std::span<const uint8_t> plain) {
  if (plain.empty()) return false;
  flags = plain[0];
  size_t at = 1;
  if (flags & kPacketTimestamp) {
    if (plain.size() < at + 2) return false;
    timestamp = uint16_t(plain[at] << 8 | plain[at + 1]);
    at += 2;
  }
  if (flags & kPacketTimestampEcho) {
    if (plain.size() < at + 2) return false;
    timestampEcho = uint16_t(plain[at] << 8 | plain[at + 1]);
    at += 2;
  }
  chunks = at;
  return true;
}

bool RtmfpChunkReader::next(uint8_t& type, std::span<const uint8_t>& payload) {
  if (end_ - at_ < 3) {
    lastType_ = 0;
    return false;
  }
  type = at_[0];
  lastType_ = type;
  size_t length = size_t(at_[1]) << 8 | at_[2];
  if (length > size_t(end_ - at_ - 3)) {
    at_ = end_;
    return false;
  }
  payload = {at_ + 3, length};
  at_ += 3 + length;
  return true;
}

}  // namespace tuvo
