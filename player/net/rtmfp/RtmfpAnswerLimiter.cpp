/*
 * Decides whether an answer may go out by taking one token from the bucket of the address and one
 * from that of its prefix. Buckets refill lazily, from the time passed since their last commit.
 */
#include "player/net/rtmfp/RtmfpAnswerLimiter.h"

#include <algorithm>

namespace tuvo {

namespace {

double refill(double tokens, uint64_t since, uint64_t now, RtmfpAnswerLimiter::Rate rate) {
  // A clock reading at or before the last update adds nothing.
  double elapsed = now > since ? double(now - since) / 1000.0 : 0.0;
  return std::min(rate.burst, tokens + elapsed * rate.perSecond);
}

}  // namespace

bool RtmfpAnswerLimiter::take(std::map<Key, Bucket>& table, const Key& key, Rate rate, uint64_t nowMs, Take how) {
  bool commit = how == Take::Commit;
  auto it = table.find(key);
  if (it == table.end()) {
    if (table.size() >= kMaxEntries) {
      // Forget the sources whose buckets have filled up again.
      for (auto e = table.begin(); e != table.end();)
        e = refill(e->second.tokens, e->second.updated, nowMs, rate) >= rate.burst ? table.erase(e) : std::next(e);
      if (table.size() >= kMaxEntries) return false;
    }
    if (!commit) return true;
    // A new source starts full and pays at once: 16 becomes 15.
    table.emplace(key, Bucket{rate.burst - 1, nowMs});
    return true;
  }
  double tokens = refill(it->second.tokens, it->second.updated, nowMs, rate);
  if (tokens < 1) return false;
  if (commit) it->second = Bucket{tokens - 1, nowMs};
  return true;
}

bool RtmfpAnswerLimiter::allow(const RtmfpSocketAddress& to, uint64_t nowMs) {
  const uint8_t* bytes = to.addressBytes();
  Key address(bytes, bytes + to.addressSize());
  Key prefix(bytes, bytes + (to.isV6() ? 6 : 3));
  // The family byte keeps IPv4 and IPv6 keys apart.
  prefix.insert(prefix.begin(), to.isV6() ? 6 : 4);
  address.insert(address.begin(), to.isV6() ? 6 : 4);
  // Both are checked before either is charged, so a refusal costs no token.
  if (!take(addresses_, address, kPerAddress, nowMs, Take::Check) || !take(prefixes_, prefix, kPerPrefix, nowMs, Take::Check)) {
    ++refused_;
    return false;
  }
  take(addresses_, address, kPerAddress, nowMs, Take::Commit);
  take(prefixes_, prefix, kPerPrefix, nowMs, Take::Commit);
  return true;
}

}  // namespace tuvo
