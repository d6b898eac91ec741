#pragma once

// How an RTMFP NetConnection names its flows and frames RTMP messages in
// them. A flow's metadata says what it carries: "TC" an RTMP stream (an
// options byte, then the stream id when option 0x04 is set; option 0x01
// asks for delivery as received), "GC", "FC", "FD" a group record's server
// channels, "GR" and a VLU a flow of the group overlay. A message in a flow
// is its RTMP type, a 32-bit big-endian timestamp and the payload; the
// stream id comes from the flow.

#include <cstdint>
#include <optional>
#include <span>

#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

struct RtmfpFlowMetadata {
  enum Kind : int32_t {
    kStream = 1,
    kGroupChannel = 2,   // "GC"
    kGroupFetch = 3,     // "FC"
    kGroupData = 4,      // "FD"
    kGroupFlow = -1,     // "GR"
  };
  int32_t kind = kStream;
  // The stream id of a stream flow, the number of a group flow.
  uint64_t number = 0;
  bool hasStreamId = false;
  // The receive intent: deliver as received rather than in the order sent.
  bool receiveIntent = false;

  // False for a kind this codec does not write.
  bool encode(RtmfpBytes& out) const;
  // Null for metadata that names nothing this codec knows; the group
  // record's channels only when `groupFlowsAccepted`.
  static std::optional<RtmfpFlowMetadata> decode(std::span<const uint8_t> bytes, bool groupFlowsAccepted = true);
};

// The metadata codec of an RTMFP NetConnection: it takes the flows it can
// name and hands those of the group overlay to the group manager.
class RtmfpStreamMetadataCodec : public RtmfpMetadataCodec {
 public:
  bool accepts(std::span<const uint8_t> metadata) override { return RtmfpFlowMetadata::decode(metadata).has_value(); }
  bool isGroupFlow(std::span<const uint8_t> metadata) override {
    auto parsed = RtmfpFlowMetadata::decode(metadata);
    return parsed && parsed->kind == RtmfpFlowMetadata::kGroupFlow;
  }
};

// One RTMP message as a flow carries it.
struct RtmfpFlowMessage {
  uint8_t type = 0;
  uint32_t timestamp = 0;
  std::span<const uint8_t> payload;

  void encode(RtmfpBytes& out) const;
  // Null for fewer than 5 bytes.
  static std::optional<RtmfpFlowMessage> decode(std::span<const uint8_t> bytes);
};

// The two user control events (message type 4) the RTMFP host consumes.
struct RtmfpUserControl {
  static constexpr uint8_t kMessageType = 4;
  static constexpr uint16_t kStreamSync = 0x0022;
  static constexpr uint16_t kSetKeepalive = 0x0029;
  uint16_t event = 0;
  // Set Keepalive: the server's and the peers' periods in ms. Stream Sync:
  // the sync id and the flow count.
  uint32_t first = 0, second = 0;

  static std::optional<RtmfpUserControl> decode(const RtmfpFlowMessage& message);
};

}  // namespace tuvo
