#pragma once

// The number and option encodings every RTMFP message uses: variable-length
// unsigned integers (seven bits a byte, most significant group first, bit 7
// set on every byte but the last), options (a length VLU, then a type VLU and
// the value: the length counts the type's bytes and the value's), and the
// 16-bit checksum of the default packet protection.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tuvo {

using RtmfpBytes = std::vector<uint8_t>;

// The longest VLU written: ten bytes carry 64 bits.
inline constexpr size_t kRtmfpVluMaxBytes = 10;

// Writes the minimal encoding of `value` to `out` (room for ten bytes) when
// it is given; returns the count of bytes (1 to 10).
size_t encodeRtmfpVlu(uint64_t value, uint8_t* out);
void appendRtmfpVlu(RtmfpBytes& buffer, uint64_t value);

// Reads one VLU from [bytes, end): the count of bytes consumed, 0 when the
// bytes end before a byte with bit 7 clear. A value needing more than 64 bits
// still counts as read and saturates to all ones.
size_t decodeRtmfpVlu(const uint8_t* bytes, const uint8_t* end, uint64_t* value);

// Appends one option: VLU (size of the type VLU + value size), VLU type,
// value.
void appendRtmfpOption(RtmfpBytes& buffer, uint64_t type, std::span<const uint8_t> value);

// A reader over an option list. `next` gives each option in turn; an empty
// option (length 0) is reported with `empty` set and no type. Returns false at
// the end, and also sets `failed` when a length or VLU runs past the end.
class RtmfpOptionReader {
 public:
  struct Option {
    bool empty = false;
    uint64_t type = 0;
    std::span<const uint8_t> value;
  };

  RtmfpOptionReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}
  explicit RtmfpOptionReader(std::span<const uint8_t> bytes) : RtmfpOptionReader(bytes.data(), bytes.size()) {}

  bool next(Option& option);
  bool failed() const { return failed_; }
  // The bytes before the current position (after the last option read).
  const uint8_t* position() const { return at_; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  bool failed_ = false;
};

// The sequential reader messages are parsed with: every read fails once the
// bytes run out, and stays failed.
class RtmfpByteReader {
 public:
  RtmfpByteReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}
  explicit RtmfpByteReader(std::span<const uint8_t> bytes) : RtmfpByteReader(bytes.data(), bytes.size()) {}

  bool vlu(uint64_t& value);
  bool byte(uint8_t& value);
  bool u32le(uint32_t& value);
  bool u16be(uint16_t& value);
  // A VLU length and that many bytes.
  bool lengthPrefixed(std::span<const uint8_t>& value);
  bool bytes(size_t count, std::span<const uint8_t>& value);
  std::span<const uint8_t> rest();

  size_t remaining() const { return ok_ ? size_t(end_ - at_) : 0; }
  const uint8_t* position() const { return at_; }
  bool ok() const { return ok_; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  bool ok_ = true;
};

// The 16-bit ones' complement sum of the default packet protection: 16-bit
// big-endian words; an odd last byte is added as the low byte of a last word
// (not as its high byte, as the internet checksum pads it), which is how
// every peer of this protocol computes it.
uint16_t rtmfpChecksum(const uint8_t* bytes, size_t count);

}  // namespace tuvo
