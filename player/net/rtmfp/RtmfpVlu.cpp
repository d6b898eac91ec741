/*
 * Encoders append to a byte vector, and decoders walk a borrowed range without copying, so the
 * spans they hand out live only as long as the caller's buffer. Both readers build on
 * decodeRtmfpVlu, whose result of 0 means truncated input. Each latches its first failure, which
 * lets a caller make several reads and check once at the end.
 */
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

// Groups are collected from the low end and written in reverse. 300 splits into 0x2c and 0x02 and
// is written as 0x82 0x2c. Zero still takes one byte because the loop body runs first.
size_t encodeRtmfpVlu(uint64_t value, uint8_t* out) {
  uint8_t groups[kRtmfpVluMaxBytes];
  size_t count = 0;
  do {
    groups[count++] = uint8_t(value & 0x7f);
    value >>= 7;
  } while (value != 0);
  if (out) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t group = groups[count - 1 - i];
      out[i] = i + 1 < count ? uint8_t(group | 0x80) : group;
    }
  }
  return count;
}

void appendRtmfpVlu(RtmfpBytes& buffer, uint64_t value) {
  uint8_t encoded[kRtmfpVluMaxBytes];
  size_t count = encodeRtmfpVlu(value, encoded);
  buffer.insert(buffer.end(), encoded, encoded + count);
}

size_t decodeRtmfpVlu(const uint8_t* bytes, const uint8_t* end, uint64_t* value) {
  if (!bytes || bytes >= end) return 0;
  uint64_t v = 0;
  bool overflow = false;
  const uint8_t* at = bytes;
  for (;;) {
    if (at >= end) return 0;
    uint8_t byte = *at++;
    // Checked before the shift: a value of 2^57 or more would lose its top bits when moved up by
    // seven. Reading goes on to the last byte, so the count returned stays right.
    if (v > (uint64_t(1) << 57) - 1) overflow = true;
    v = (v << 7) + (byte & 0x7f);
    if (!(byte & 0x80)) break;
  }
  if (value) *value = overflow ? ~uint64_t(0) : v;
  return size_t(at - bytes);
}

void appendRtmfpOption(RtmfpBytes& buffer, uint64_t type, std::span<const uint8_t> value) {
  // The null output only measures the type. Type 10 with three value bytes gives length 4, so the
  // option starts 0x04 0x0a.
  appendRtmfpVlu(buffer, encodeRtmfpVlu(type, nullptr) + value.size());
  appendRtmfpVlu(buffer, type);
  buffer.insert(buffer.end(), value.begin(), value.end());
}

bool RtmfpOptionReader::next(Option& option) {
  if (failed_ || at_ >= end_) return false;
  uint64_t length = 0;
  size_t n = decodeRtmfpVlu(at_, end_, &length);
  // The length is compared with the bytes left, not added to the pointer, so a huge length cannot
  // wrap past the check.
  if (n == 0 || length > uint64_t(end_ - at_ - n)) {
    failed_ = true;
    return false;
  }
  at_ += n;
  option = Option{};
  if (length == 0) {
    option.empty = true;
    return true;
  }
  const uint8_t* valueEnd = at_ + length;
  // Bounded by this option's end, so a type VLU cannot run on into the next option.
  size_t t = decodeRtmfpVlu(at_, valueEnd, &option.type);
  if (t == 0) {
    failed_ = true;
    return false;
  }
  option.value = {at_ + t, valueEnd};
  at_ = valueEnd;
  return true;
}

bool RtmfpByteReader::vlu(uint64_t& value) {
  if (!ok_) return false;
  size_t n = decodeRtmfpVlu(at_, end_, &value);
  if (n == 0) return ok_ = false;
  at_ += n;
  return true;
}

bool RtmfpByteReader::byte(uint8_t& value) {
  if (!ok_ || at_ >= end_) return ok_ = false;
  value = *at_++;
  return true;
}

bool RtmfpByteReader::u32le(uint32_t& value) {
  std::span<const uint8_t> b;
  if (!bytes(4, b)) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool RtmfpByteReader::u16be(uint16_t& value) {
  std::span<const uint8_t> b;
  if (!bytes(2, b)) return false;
  value = uint16_t(b[0] << 8 | b[1]);
  return true;
}

bool RtmfpByteReader::bytes(size_t count, std::span<const uint8_t>& value) {
  if (!ok_ || count > size_t(end_ - at_)) return ok_ = false;
  value = {at_, count};
  at_ += count;
  return true;
}

bool RtmfpByteReader::lengthPrefixed(std::span<const uint8_t>& value) {
  uint64_t length = 0;
  if (!vlu(length)) return false;
  // Compared at 64 bits before the cast below could narrow the length.
  if (length > uint64_t(end_ - at_)) return ok_ = false;
  return bytes(size_t(length), value);
}

std::span<const uint8_t> RtmfpByteReader::rest() {
  if (!ok_) return {};
  std::span<const uint8_t> all{at_, size_t(end_ - at_)};
  at_ = end_;
  return all;
}

uint16_t rtmfpChecksum(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < count; i += 2) sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
  if (i < count) sum += bytes[i];
  // Two folds bring the carries back into 16 bits: 0x1ffff becomes 0x10000, then 0x10001, whose
  // low half is inverted to 0xfffe. The bytes 01 02 03 sum to 0x0105 and give 0xfefa.
  sum = (sum & 0xffff) + (sum >> 16);
  sum += sum >> 16;
  return uint16_t(~sum);
}

}  // namespace tuvo
