#pragma once

// A position on the group overlay's ring of 2^256 places: an unsigned
// 256-bit number with arithmetic modulo 2^256, the shorter distance around
// the ring and the clockwise order of two positions. Its byte form is 32
// bytes, most significant first, as a digest's.

#include <array>
#include <cstdint>
#include <span>

namespace tuvo {

class RtmfpUInt256 {
 public:
  RtmfpUInt256() = default;
  static RtmfpUInt256 fromBytes(std::span<const uint8_t, 32> bytes);
  static RtmfpUInt256 one();
  static RtmfpUInt256 half();  // 2^255
  static RtmfpUInt256 max();   // 2^256 - 1
  // x * 2^256: 0 for x <= 0, the largest value for x >= 1.
  static RtmfpUInt256 fromFraction(double x);

  std::array<uint8_t, 32> toBytes() const;
  // This / 2^256, in [0, 1).
  double toFraction() const;

  RtmfpUInt256 operator+(const RtmfpUInt256& other) const;
  RtmfpUInt256 operator-(const RtmfpUInt256& other) const;
  RtmfpUInt256 negated() const;
  RtmfpUInt256 halved() const;
  bool operator<(const RtmfpUInt256& other) const { return words_ < other.words_; }
  bool operator<=(const RtmfpUInt256& other) const { return words_ <= other.words_; }
  bool operator==(const RtmfpUInt256& other) const = default;
  bool isZero() const;

  // The shorter way around the ring between a and b (at most 2^255).
  static RtmfpUInt256 ringDistance(const RtmfpUInt256& a, const RtmfpUInt256& b);
  // Going up the ring from `from`, b comes no later than a (ties: true).
  static bool noFartherClockwise(const RtmfpUInt256& from, const RtmfpUInt256& a, const RtmfpUInt256& b);

 private:
  // Most significant word first, so the array order is the numeric order.
  std::array<uint32_t, 8> words_{};
};

// The minimal standard pseudo-random generator (multiplier 16807, modulus
// 2^31 - 1) for randomised choices that need no secrecy.
class ParkMillerGenerator {
 public:
  static constexpr uint32_t kMax = 0x7fffffff;
  explicit ParkMillerGenerator(uint64_t seed = 1) : state_(seed) {}
  void setSeed(uint64_t seed) { state_ = seed; }
  uint64_t next();
  // In [0, 1].
  double nextFraction() { return double(next()) / kMax; }

 private:
  uint64_t state_;
};

}  // namespace tuvo
