#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo {

namespace {

enum : uint8_t { kOptionAsReceived = 0x01, kOptionStreamId = 0x04 };

uint32_t u32be(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

}  // namespace

bool RtmfpFlowMetadata::encode(RtmfpBytes& out) const {
  out.clear();
  switch (kind) {
    case kStream:
      out = {'T', 'C', uint8_t((hasStreamId ? kOptionStreamId : 0) | (receiveIntent ? kOptionAsReceived : 0))};
      if (hasStreamId) appendRtmfpVlu(out, number);
      return true;
    case kGroupChannel: out = {'G', 'C'}; return true;
    case kGroupFetch: out = {'F', 'C'}; return true;
    case kGroupData: out = {'F', 'D'}; return true;
    case kGroupFlow:
      out = {'G', 'R'};
      appendRtmfpVlu(out, number);
      return true;
    default: return false;
  }
}

std::optional<RtmfpFlowMetadata> RtmfpFlowMetadata::decode(std::span<const uint8_t> bytes, bool groupFlowsAccepted) {
  if (bytes.size() < 2) return std::nullopt;
  RtmfpFlowMetadata out;
  uint8_t a = bytes[0], b = bytes[1];
  if (groupFlowsAccepted && ((a == 'F' && b == 'D') || (a == 'F' && b == 'C') || (a == 'G' && b == 'C'))) {
    out.kind = a == 'G' ? kGroupChannel : b == 'C' ? kGroupFetch : kGroupData;
    return out;
  }
  const uint8_t* end = bytes.data() + bytes.size();
  if (a == 'G' && b == 'R') {
    if (bytes.size() < 3 || decodeRtmfpVlu(bytes.data() + 2, end, &out.number) == 0) return std::nullopt;
    out.kind = kGroupFlow;
    return out;
  }
  if (a == 'T' && b == 'C') {
    if (bytes.size() < 3) return std::nullopt;
    uint8_t options = bytes[2];
    out.kind = kStream;
    out.receiveIntent = options & kOptionAsReceived;
    if (options & kOptionStreamId) {
      if (decodeRtmfpVlu(bytes.data() + 3, end, &out.number) == 0) return std::nullopt;
      out.hasStreamId = true;
    }
    return out;
  }
  return std::nullopt;
}

void RtmfpFlowMessage::encode(RtmfpBytes& out) const {
  out.clear();
  out.reserve(5 + payload.size());
  out.push_back(type);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(timestamp >> shift));
  out.insert(out.end(), payload.begin(), payload.end());
}

std::optional<RtmfpFlowMessage> RtmfpFlowMessage::decode(std::span<const uint8_t> bytes) {
  if (bytes.size() < 5) return std::nullopt;
  return RtmfpFlowMessage{bytes[0], u32be(bytes.data() + 1), bytes.subspan(5)};
}

std::optional<RtmfpUserControl> RtmfpUserControl::decode(const RtmfpFlowMessage& message) {
  if (message.type != kMessageType || message.payload.size() < 10 || message.payload[0] != 0) return std::nullopt;
  RtmfpUserControl out;
  out.event = message.payload[1];
  if (out.event != kStreamSync && out.event != kSetKeepalive) return std::nullopt;
  out.first = u32be(message.payload.data() + 2);
  out.second = u32be(message.payload.data() + 6);
  return out;
}

}  // namespace tuvo
