#pragma once

// Limits the answers an endpoint sends to sources it has not verified
// (responder hellos with their cookie and certificate, cookie changes):
// a small request would otherwise make it reflect a larger answer at any
// address a forger names. Token buckets per source address and per network
// prefix (/24 for IPv4, /48 for IPv6), on the library's clock; the tables
// are bounded.

#include <cstdint>
#include <map>
#include <vector>

#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

class RtmfpAnswerLimiter {
 public:
  struct Rate {
    double burst;
    double perSecond;
  };
  static constexpr Rate kPerAddress = {16, 8};
  static constexpr Rate kPerPrefix = {64, 32};
  static constexpr size_t kMaxEntries = 4096;

  // Whether an answer to `to` may go now (and counts it).
  bool allow(const RtmfpSocketAddress& to, uint64_t nowMs);
  uint64_t refused() const { return refused_; }

 private:
  struct Bucket {
    double tokens;
    uint64_t updated;
  };
  using Key = std::vector<uint8_t>;
  // Check asks whether a token is there; Commit also takes it.
  enum class Take : uint8_t { Check, Commit };
  static bool take(std::map<Key, Bucket>& table, const Key& key, Rate rate, uint64_t nowMs, Take how);

  std::map<Key, Bucket> addresses_;
  std::map<Key, Bucket> prefixes_;
  uint64_t refused_ = 0;
};

}  // namespace tuvo
