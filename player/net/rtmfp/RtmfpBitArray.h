#pragma once

// A growable array of bits in the order the group overlay's bitmaps have on
// the wire: bit i is bit (i mod 8), least significant first, of byte i / 8.
// Bits beyond the length in the last byte are always 0, so shrinking clears
// what falls off and growing again shows it as 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tuvo {

class RtmfpBitArray {
 public:
  RtmfpBitArray() = default;
  explicit RtmfpBitArray(uint64_t bits) { resize(bits); }
  explicit RtmfpBitArray(std::span<const uint8_t> bytes) { assignBytes(bytes); }

  void resize(uint64_t bits);
  void assignBytes(std::span<const uint8_t> bytes);
  // False (and no change) for an index at or beyond the length.
  bool set(bool value, uint64_t index);
  bool get(uint64_t index) const { return index < bits_ && (bytes_[index / 8] >> (index % 8)) & 1; }
  uint64_t bitLength() const { return bits_; }
  size_t byteLength() const { return bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

}  // namespace tuvo
