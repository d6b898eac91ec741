/*
 * Resizes, loads and edits a packed bit array, keeping the byte count at the bit length rounded
 * up.
 */
#include "player/net/rtmfp/RtmfpBitArray.h"

namespace tuvo {

void RtmfpBitArray::resize(uint64_t bits) {
  if (bits == bits_) return;
  bytes_.resize(size_t((bits + 7) / 8), 0);
  // Shrinking from 16 to 11 bits keeps 2 bytes and masks the last with 0x07, clearing bits 11 to
  // 15.
  if (bits < bits_ && !bytes_.empty() && bits % 8 != 0) bytes_.back() &= uint8_t((1u << (bits % 8)) - 1);
  bits_ = bits;
}

void RtmfpBitArray::assignBytes(std::span<const uint8_t> bytes) {
  bytes_.assign(bytes.begin(), bytes.end());
  bits_ = uint64_t(bytes.size()) * 8;
}

bool RtmfpBitArray::set(bool value, uint64_t index) {
  if (index >= bits_) return false;
  uint8_t mask = uint8_t(1u << (index % 8));
  if (value) bytes_[index / 8] |= mask;
  else bytes_[index / 8] &= uint8_t(~mask);
  return true;
}

}  // namespace tuvo
