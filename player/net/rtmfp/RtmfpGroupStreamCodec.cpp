/*
 * Converts the messages of a group stream between structures and bytes: fragments of a split
 * message, the stream announcement and the have-map of fragment numbers. A sender splits a message
 * into pieces and encodes each with its flags, number and count of following fragments. Decoders
 * return null on malformed input, and the announcement parser also brings some durations within
 * limits.
 */
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"

#include <algorithm>

namespace tuvo {

namespace {
// Announcement options.
constexpr uint64_t kOptionMetadata = 0, kOptionKey = 1, kOptionPush = 2, kOptionWindow = 3, kOptionIdle = 4,
                   kOptionAvailability = 5, kOptionToAll = 6, kOptionFetch = 7;

void appendVluOption(RtmfpBytes& out, uint64_t type, uint64_t value) {
  RtmfpBytes vlu;
  appendRtmfpVlu(vlu, value);
  appendRtmfpOption(out, type, vlu);
}
}  // namespace

// The count is the length divided by the limit, rounded up, but at least 1, so an empty message
// still yields one empty piece.
std::vector<RtmfpStreamPiece> rtmfpSplitStreamMessage(size_t length) {
  size_t count = std::max<size_t>(1, (length + kStreamFragmentLimit - 1) / kStreamFragmentLimit);
  size_t base = length / count, remainder = length % count, accumulator = 0;
  std::vector<RtmfpStreamPiece> pieces;
  pieces.reserve(count);
  size_t offset = 0;
  for (size_t left = count; left >= 1; --left) {
    size_t remaining = length - offset;
    size_t size = remaining;
    // The remainder is spread one byte at a time over the fragments; the
    // last one takes whatever is left (never more than the limit).
    if (left > 1 && remaining > kStreamFragmentLimit) {
      // With a limit of 100, 251 bytes make 3 pieces with base 83 and remainder 2. The accumulator
      // goes to 2, giving 83, then to 4, which exceeds 3 and gives 84; the last piece takes the
      // other 84.
      size = base;
      accumulator += remainder;
      while (accumulator > count) {
        accumulator -= count;
        ++size;
      }
    }
    RtmfpStreamPiece piece;
    piece.flags = uint8_t((left == count ? kStreamFirstOfMessage : 0) | (left > 1 ? kStreamHasFollowing : 0));
    piece.following = left - 1;
    piece.offset = offset;
    piece.size = size;
    pieces.push_back(piece);
    offset += size;
  }
  return pieces;
}

void encodeRtmfpStreamFragment(RtmfpBytes& out, uint8_t flags, uint64_t number, uint64_t following,
                               std::span<const uint8_t> data) {
  // The flag is forced to agree with the count, because the decoder reads a count field only when
  // the flag is set.
  flags = uint8_t(following ? flags | kStreamHasFollowing : flags & ~kStreamHasFollowing);
  out.push_back(flags);
  appendRtmfpVlu(out, number);
  if (following) appendRtmfpVlu(out, following);
  out.insert(out.end(), data.begin(), data.end());
}

std::optional<RtmfpStreamFragmentMessage> decodeRtmfpStreamFragment(std::span<const uint8_t> message) {
  RtmfpByteReader reader(message);
  RtmfpStreamFragmentMessage fragment;
  if (!reader.byte(fragment.flags) || !reader.vlu(fragment.number)) return std::nullopt;
  if ((fragment.flags & kStreamHasFollowing) && !reader.vlu(fragment.following)) return std::nullopt;
  // Fragment numbers start at 1; 0 is refused.
  if (fragment.number == 0) return std::nullopt;
  fragment.data = reader.rest();
  return fragment;
}

RtmfpBytes RtmfpStreamAnnouncement::encode() const {
  RtmfpBytes out{kStreamAnnouncement};
  if (metadata) appendRtmfpOption(out, kOptionMetadata, *metadata);
  appendRtmfpOption(out, kOptionKey, key);
  // Push and to-all have no value: their presence is the message.
  if (push) appendRtmfpOption(out, kOptionPush, {});
  if (haveMapsToAll) appendRtmfpOption(out, kOptionToAll, {});
  appendVluOption(out, kOptionWindow, windowDuration);
  appendVluOption(out, kOptionIdle, idleTimeout);
  appendVluOption(out, kOptionAvailability, availabilityPeriod);
  appendVluOption(out, kOptionFetch, fetchPeriod);
  return out;
}

std::optional<RtmfpStreamAnnouncement> RtmfpStreamAnnouncement::parse(std::span<const uint8_t> message) {
  if (message.empty() || message[0] != kStreamAnnouncement) return std::nullopt;
  RtmfpStreamAnnouncement out;
  bool keyed = false;
  RtmfpOptionReader options(message.subspan(1));
  RtmfpOptionReader::Option option;
  // An empty option ends the announcement, and what follows it is not read.
  while (options.next(option) && !option.empty) {
    uint64_t value = 0;
    bool numeric = option.type == kOptionWindow || option.type == kOptionIdle || option.type == kOptionAvailability ||
                   option.type == kOptionFetch;
    if (numeric) {
      RtmfpByteReader reader(option.value);
      // One unreadable number discards the announcement instead of leaving a default in place.
      if (!reader.vlu(value)) return std::nullopt;
    }
    switch (option.type) {
      case kOptionMetadata:
        out.metadata = RtmfpBytes(option.value.begin(), option.value.end());
        break;
      case kOptionKey:
        // Exactly one key is required: a second one fails here, a missing one after the loop.
        if (keyed) return std::nullopt;
        keyed = true;
        out.key.assign(option.value.begin(), option.value.end());
        break;
      case kOptionPush:
        out.push = true;
        break;
      case kOptionToAll:
        out.haveMapsToAll = true;
        break;
      case kOptionWindow:
        // A window that is too short is raised and an idle timeout that is too long is cut, rather
        // than refused.
        out.windowDuration = std::max(value, kMinimumWindow);
        break;
      case kOptionIdle:
        out.idleTimeout = std::min(value, kMaximumIdleTimeout);
        break;
      case kOptionAvailability:
        out.availabilityPeriod = value;
        break;
      case kOptionFetch:
        out.fetchPeriod = value;
        break;
      default:
        break;
    }
  }
  if (options.failed() || !keyed) return std::nullopt;
  return out;
}

// Sends the highest number held, then a bitmap of the ones below it. Returns false and leaves the
// output untouched when nothing is held from the window start on.
bool encodeRtmfpHaveMap(RtmfpBytes& out, const RtmfpRangeSet& have, uint64_t windowStart) {
  RtmfpRangeSet held = have;
  if (windowStart > 0) held.removeUpTo(windowStart - 1);
  if (held.empty()) return false;
  uint64_t highest = held.highest().last;
  // The highest number is sent on its own, so the bitmap covers only what lies below it.
  held.removeRange(highest, highest);
  if (highest - 1 > kStreamHaveMapBits) held.removeUpTo(highest - kStreamHaveMapBits - 1);
  out.push_back(kStreamHaveMap);
  appendRtmfpVlu(out, highest);
  if (held.empty()) return true;
  // Bit i (least significant first in each byte) names highest - 1 - i.
  uint64_t bits = highest - 1 - held.lowest().first + 1;
  size_t start = out.size();
  out.resize(start + size_t((bits + 7) / 8), 0);
  // For 5, 7, 8 and 10 the highest is 10 and five bits are needed: 8 sets bit 1, 7 bit 2 and 5 bit
  // 4, which makes the byte 0x16.
  held.forEach([&](RtmfpRangeSet::Range r) {
    for (uint64_t n = r.first; n <= r.last; ++n) {
      uint64_t i = highest - 1 - n;
      out[start + size_t(i / 8)] |= uint8_t(1u << (i % 8));
    }
  });
  return true;
}

// Expects the body without the leading type byte that encodeRtmfpHaveMap writes. A highest number
// of 0 stands for an empty map.
std::optional<RtmfpRangeSet> decodeRtmfpHaveMap(std::span<const uint8_t> body) {
  RtmfpByteReader reader(body);
  uint64_t highest = 0;
  if (!reader.vlu(highest)) return std::nullopt;
  RtmfpRangeSet set;
  if (highest == 0) return set;
  set.add(highest);
  std::span<const uint8_t> bitmap = reader.rest();
  // A map covers at most kStreamHaveMapBits numbers; bits naming 0 or
  // below are ignored.
  uint64_t bits = std::min<uint64_t>({uint64_t(bitmap.size()) * 8, kStreamHaveMapBits, highest - 1});
  uint64_t runStart = 0, runLength = 0;  // consecutive numbers, descending
  for (uint64_t i = 0; i < bits; ++i) {
    if (bitmap[size_t(i / 8)] & (1u << (i % 8))) {
      uint64_t n = highest - 1 - i;
      if (runLength == 0) runStart = n;
      ++runLength;
      continue;
    }
    // Runs are gathered downwards and added as one range: a run starting at 8 with length 2
    // becomes 7-8.
    if (runLength) set.addRange(runStart - runLength + 1, runStart);
    runLength = 0;
  }
  // A run that reaches the last bit has no clear bit after it to end it, so it is added here.
  if (runLength) set.addRange(runStart - runLength + 1, runStart);
  return set;
}

}  // namespace tuvo
