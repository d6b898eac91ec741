/*
 * Parses certificates and endpoint discriminators, picks the key-exchange group two endpoints
 * share and decides whether a certificate is the one a handshake names. A certificate keeps its
 * own copy of the bytes, and the canonical length and key slots found by its parse index into that
 * copy. Group and peer id queries read this state, so they come after a successful parse. Matching
 * turns the certificate into a discriminator of its own and compares that with the parsed one.
 */
#include "player/net/rtmfp/RtmfpCertificate.h"

#include <algorithm>

namespace tuvo {

int RtmfpCertificate::slotOf(int group) {
  switch (group) {
    case 2: return 0;
    case 5: return 1;
    case 14: return 2;
    default: return -1;
  }
}

bool RtmfpCertificate::parse(std::span<const uint8_t> bytes) {
  *this = RtmfpCertificate();
  bytes_.assign(bytes.begin(), bytes.end());
  RtmfpOptionReader reader(bytes_.data(), bytes_.size());
  RtmfpOptionReader::Option option;
  bool canonicalEnded = false;
  const uint8_t* before = bytes_.data();
  while (reader.next(option)) {
    // Options after the first empty one are still walked, so a malformed tail fails the parse, but
    // they set no field.
    if (canonicalEnded) continue;
    if (option.empty) {
      // The end of the last non-empty option, so the empty one is left out: options of 4 and 6
      // bytes before it give 10.
      canonicalLength_ = size_t(before - bytes_.data());
      canonicalEnded = true;
      continue;
    }
    before = reader.position();
    uint64_t group = 0;
    size_t n = 0;
    switch (option.type) {
      case 0x00:
        hostname_ = std::string(option.value.begin(), option.value.end());
        break;
      case 0x0a:
        flags_ |= kAcceptsAncillary;
        break;
      case 0x15:
        n = decodeRtmfpVlu(option.value.data(), option.value.data() + option.value.size(), &group);
        if (n == 0) return false;
        if (group == 2) flags_ |= kGroup2;
        if (group == 5) flags_ |= kGroup5;
        if (group == 14) flags_ |= kGroup14;
        break;
      case 0x1d: {
        n = decodeRtmfpVlu(option.value.data(), option.value.data() + option.value.size(), &group);
        if (n == 0) return false;
        flags_ |= kStaticKeys;
        // The range check comes before the narrowing cast, which could otherwise turn a group such
        // as 2^32 + 2 into 2.
        int slot = group <= 14 ? slotOf(int(group)) : -1;
        if (slot >= 0) {
          flags_ |= uint8_t(kGroup2 << slot);
          // The key is what follows the group number. An offset, unlike a pointer, stays valid
          // when the certificate is copied.
          slots_[slot] = {size_t(option.value.data() + n - bytes_.data()), option.value.size() - n};
        }
        break;
      }
      default:
        break;
    }
  }
  if (reader.failed()) return false;
  if (!canonicalEnded) canonicalLength_ = bytes_.size();
  return true;
}

bool RtmfpCertificate::supportsGroup(int group) const {
  int slot = slotOf(group);
  if (slot < 0) return false;
  // Once any static key option was seen, groups from option 0x15 no longer count: a group needs a
  // non-empty key.
  if (flags_ & kStaticKeys) return slots_[slot].length != 0;
  return flags_ & (kGroup2 << slot);
}

std::span<const uint8_t> RtmfpCertificate::staticKeyFor(int group) const {
  int slot = slotOf(group);
  if (slot < 0 || !(flags_ & kStaticKeys) || slots_[slot].length == 0) return {};
  return {bytes_.data() + slots_[slot].offset, slots_[slot].length};
}

int RtmfpCertificate::chooseGroup(const RtmfpCertificate& own, const RtmfpCertificate& far, int preferred) {
  if (own.supportsGroup(preferred) && far.supportsGroup(preferred)) return preferred;
  // With 14 and 2 here, 5 and 2 there and 14 preferred, the result is 2.
  for (int group : {14, 5, 2})
    if (own.supportsGroup(group) && far.supportsGroup(group)) return group;
  return -1;
}

bool RtmfpEndpointDiscriminator::parse(std::span<const uint8_t> bytes) {
  *this = RtmfpEndpointDiscriminator();
  RtmfpOptionReader reader(bytes);
  RtmfpOptionReader::Option option;
  while (reader.next(option)) {
    if (option.empty) continue;
    if (option.type == 0x0f) {
      if (option.value.size() != kRtmfpDigestSize) return false;
      RtmfpDigest id{};
      std::copy(option.value.begin(), option.value.end(), id.begin());
      peerId = id;
    } else if (option.type == 0x00) {
      requiredHostname = std::string(option.value.begin(), option.value.end());
    } else if (option.type == 0x0a) {
      ancillaryData = RtmfpBytes(option.value.begin(), option.value.end());
    }
  }
  return !reader.failed();
}

RtmfpBytes RtmfpEndpointDiscriminator::encode() const {
  RtmfpBytes out;
  if (peerId) appendRtmfpOption(out, 0x0f, *peerId);
  if (requiredHostname)
    appendRtmfpOption(out, 0x00, {reinterpret_cast<const uint8_t*>(requiredHostname->data()), requiredHostname->size()});
  if (ancillaryData) appendRtmfpOption(out, 0x0a, *ancillaryData);
  return out;
}

RtmfpEndpointDiscriminator RtmfpEndpointDiscriminator::fromCertificate(const RtmfpCertificate& certificate) {
  RtmfpEndpointDiscriminator out;
  out.peerId = certificate.peerId();
  // Present but empty: matches only tests whether the field is there.
  if (certificate.flags() & RtmfpCertificate::kAcceptsAncillary) out.ancillaryData = RtmfpBytes();
  if (certificate.hostname()) out.requiredHostname = certificate.hostname();
  return out;
}

bool RtmfpEndpointDiscriminator::setPeerIdFromHex(const std::string& text) {
  if (text.size() != 2 * kRtmfpDigestSize) return false;
  RtmfpDigest id{};
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return false;
    // The high digit comes first: "4f" makes the byte 0x04, then 0x4f.
    id[i / 2] = uint8_t(id[i / 2] << 4 | v);
  }
  // Assigned only after all digits passed, so bad text leaves the earlier id in place.
  peerId = id;
  return true;
}

bool RtmfpEndpointDiscriminator::matches(std::span<const uint8_t> discriminator, const RtmfpCertificate& certificate) {
  RtmfpEndpointDiscriminator wanted;
  if (!wanted.parse(discriminator)) return false;
  RtmfpEndpointDiscriminator actual = fromCertificate(certificate);
  // A peer id settles the match alone, and fromCertificate always fills in the other side.
  if (wanted.peerId) return *wanted.peerId == *actual.peerId;
  if (wanted.requiredHostname && (!actual.requiredHostname || *actual.requiredHostname != *wanted.requiredHostname))
    return false;
  // A discriminator that names nothing matches no certificate. When ancillary data is wanted too,
  // a matching hostname is not enough: the certificate must also accept ancillary data.
  bool result = wanted.requiredHostname.has_value();
  if (wanted.ancillaryData) result = actual.ancillaryData.has_value();
  return result;
}

RtmfpBytes rtmfpPeerIdDiscriminator(const RtmfpCertificate& certificate) {
  RtmfpBytes out;
  appendRtmfpOption(out, 0x0f, certificate.peerId());
  return out;
}

std::string rtmfpHex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace tuvo
