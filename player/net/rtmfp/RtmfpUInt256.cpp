/*
 * Numbers are eight 32-bit words with the most significant first, and arithmetic runs word by word
 * with 64-bit sums or shifted carries. Subtraction, ring distance and clockwise order rest on
 * addition and two's complement negation, so they inherit its wraparound. The Park-Miller
 * generator below shares nothing with the 256-bit type.
 */
#include "player/net/rtmfp/RtmfpUInt256.h"

#include <cmath>

namespace tuvo {

RtmfpUInt256 RtmfpUInt256::fromBytes(std::span<const uint8_t, 32> bytes) {
  RtmfpUInt256 out;
  for (size_t i = 0; i < 8; ++i)
    out.words_[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
                    bytes[4 * i + 3];
  return out;
}

std::array<uint8_t, 32> RtmfpUInt256::toBytes() const {
  std::array<uint8_t, 32> out{};
  for (size_t i = 0; i < 8; ++i)
    for (size_t k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(words_[i] >> (24 - 8 * k));
  return out;
}

RtmfpUInt256 RtmfpUInt256::one() {
  RtmfpUInt256 out;
  out.words_[7] = 1;
  return out;
}

RtmfpUInt256 RtmfpUInt256::half() {
  RtmfpUInt256 out;
  out.words_[0] = 0x80000000u;
  return out;
}

RtmfpUInt256 RtmfpUInt256::max() {
  RtmfpUInt256 out;
  out.words_.fill(0xffffffffu);
  return out;
}

bool RtmfpUInt256::isZero() const {
  for (uint32_t w : words_)
    if (w) return false;
  return true;
}

// The carry out of word 0 is dropped, which makes the sum modulo 2^256: max() + one() is zero.
RtmfpUInt256 RtmfpUInt256::operator+(const RtmfpUInt256& other) const {
  RtmfpUInt256 out;
  uint64_t carry = 0;
  for (int i = 7; i >= 0; --i) {
    uint64_t sum = uint64_t(words_[size_t(i)]) + other.words_[size_t(i)] + carry;
    out.words_[size_t(i)] = uint32_t(sum);
    carry = sum >> 32;
  }
  return out;
}

RtmfpUInt256 RtmfpUInt256::negated() const {
  RtmfpUInt256 inverted;
  for (size_t i = 0; i < 8; ++i) inverted.words_[i] = ~words_[i];
  return inverted + one();
}

RtmfpUInt256 RtmfpUInt256::operator-(const RtmfpUInt256& other) const { return *this + other.negated(); }

// Each word's lowest bit becomes the next word's top bit; the last one is lost, so 3 halves to 1.
RtmfpUInt256 RtmfpUInt256::halved() const {
  RtmfpUInt256 out;
  uint32_t carry = 0;
  for (size_t i = 0; i < 8; ++i) {
    out.words_[i] = (words_[i] >> 1) | carry;
    carry = words_[i] << 31;
  }
  return out;
}

// A set top bit means a - b is at least 2^255, so the other way round is no longer. For a = 1 and
// b = 3 the difference is 2^256 - 2, negated to 2.
RtmfpUInt256 RtmfpUInt256::ringDistance(const RtmfpUInt256& a, const RtmfpUInt256& b) {
  RtmfpUInt256 d = a - b;
  return (d.words_[0] & 0x80000000u) ? d.negated() : d;
}

bool RtmfpUInt256::noFartherClockwise(const RtmfpUInt256& from, const RtmfpUInt256& a, const RtmfpUInt256& b) {
  return (b - from) <= (a - from);
}

double RtmfpUInt256::toFraction() const {
  double f = 0;
  for (int i = 7; i >= 0; --i) f = (f + words_[size_t(i)]) * 0x1p-32;
  return f;
}

RtmfpUInt256 RtmfpUInt256::fromFraction(double x) {
  // Written as a negation so that NaN also gives zero.
  if (!(x > 0)) return RtmfpUInt256();
  if (x >= 1) return max();
  RtmfpUInt256 out;
  for (size_t i = 0; i < 8; ++i) {
    double scaled = x * 0x1p32;
    double word = std::floor(scaled);
    out.words_[i] = uint32_t(word);
    x = scaled - word;
  }
  return out;
}

uint64_t ParkMillerGenerator::next() {
  uint64_t lo = state_ & 0xffff;
  uint64_t hi = state_ >> 16;
  uint64_t t = hi * 16807;
  // Since 2^31 is 1 modulo 2^31 - 1, the product's bits from 31 up are added back at the bottom.
  // For states below 2^31 the sum stays under 2^32, so one subtraction suffices. A state of 0
  // stays 0.
  uint64_t x = lo * 16807 + ((t & 0x7fff) << 16) + (t >> 15);
  if (x >= 0x80000000ull) x -= 0x7fffffff;
  state_ = x;
  return x;
}

}  // namespace tuvo
