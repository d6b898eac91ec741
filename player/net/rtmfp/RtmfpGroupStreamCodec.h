#pragma once

// The messages of a multicast stream in a peer group: how the publisher
// cuts an application message into numbered fragments of at most 1024
// bytes, the fragment message of the fragment flows, the announcement that
// opens every stream link flow (the stream key and the stream's timing),
// and the have-map a peer tells a neighbor which fragments it holds with.
// Pure encoding; the stream objects that use them keep the state.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

// A fragment's flags as they travel.
enum RtmfpStreamFragmentFlag : uint8_t {
  kStreamEndOfStream = 0x01,
  kStreamFiller = 0x02,  // not delivered (a heartbeat)
  kStreamHasFollowing = 0x10,
  kStreamFirstOfMessage = 0x20,
};

// The first byte of each message on a stream link flow.
enum RtmfpStreamLinkMessage : uint8_t {
  kStreamAnnouncement = 0x21,
  kStreamHaveMap = 0x22,
  kStreamPushMask = 0x23,
  kStreamWindowStart = 0x2a,
  kStreamFragmentRequest = 0x2b,
};

inline constexpr size_t kStreamFragmentLimit = 1024;
// Numbers a have-map covers below its highest.
inline constexpr uint64_t kStreamHaveMapBits = 8192;

// One fragment of a message: its place in the message's bytes, its flags
// and how many fragments of the message follow it.
struct RtmfpStreamPiece {
  uint8_t flags = 0;
  uint64_t following = 0;
  size_t offset = 0, size = 0;
};

// The fragments of a message of `length` bytes (one empty fragment for an
// empty message), sizes differing by at most one byte.
std::vector<RtmfpStreamPiece> rtmfpSplitStreamMessage(size_t length);

struct RtmfpStreamFragmentMessage {
  uint8_t flags = 0;
  uint64_t number = 0, following = 0;
  std::span<const uint8_t> data;
};

// Flags byte (kStreamHasFollowing set exactly when `following` is not 0),
// VLU number, VLU following count when set, the data.
void encodeRtmfpStreamFragment(RtmfpBytes& out, uint8_t flags, uint64_t number, uint64_t following,
                               std::span<const uint8_t> data);
std::optional<RtmfpStreamFragmentMessage> decodeRtmfpStreamFragment(std::span<const uint8_t> message);

// What an announcement says of a stream. Values read are clamped: a window
// of at least 40 ms, an idle time-out of at most 450 s.
struct RtmfpStreamAnnouncement {
  std::optional<RtmfpBytes> metadata;  // the publishing stream's flow metadata
  RtmfpBytes key;                      // the stream key
  bool push = false;                   // pushing enabled
  bool haveMapsToAll = false;
  uint64_t windowDuration = 8000, idleTimeout = 120000, availabilityPeriod = 100, fetchPeriod = 2500;

  static constexpr uint64_t kMinimumWindow = 40, kMaximumIdleTimeout = 450000;

  RtmfpBytes encode() const;
  // Nothing for a message that is not an announcement, cannot be read, has
  // no stream key or two of them.
  static std::optional<RtmfpStreamAnnouncement> parse(std::span<const uint8_t> message);
};

// A have-map (type byte first) of the numbers in `have` from `windowStart`
// (the lowest the peer still wants) up, at most kStreamHaveMapBits below
// the highest; false (nothing written) when no number is left.
bool encodeRtmfpHaveMap(RtmfpBytes& out, const RtmfpRangeSet& have, uint64_t windowStart);
// The numbers a have-map names (the body after the type byte); nothing
// when it cannot be read. A highest number of 0 names none.
std::optional<RtmfpRangeSet> decodeRtmfpHaveMap(std::span<const uint8_t> body);

}  // namespace tuvo
