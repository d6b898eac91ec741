/*
 * Turns the hexadecimal text of a group specifier into its options and derives the group's
 * identity and rights from them. Parsing walks the option list once and remembers where the first
 * empty option stood; the text before that point feeds the digests, from which the group id and
 * the multicast cipher key come. Options that define the group count only before that point, while
 * addresses, peers and authorizations are taken on either side. The authorization check then
 * compares a stored digest with a hash of salt and authorization.
 */
#include "player/net/rtmfp/RtmfpGroupSpecifier.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpCertificate.h"

namespace tuvo {

namespace {

// Accepts both letter cases and fails on an odd number of digits. The start must not lie past the
// end of the text, or the size subtraction wraps.
bool decodeHex(const std::string& text, size_t from, RtmfpBytes& out) {
  if ((text.size() - from) % 2 != 0) return false;
  out.clear();
  for (size_t i = from; i < text.size(); i += 2) {
    int v[2];
    for (int k = 0; k < 2; ++k) {
      char c = text[i + size_t(k)];
      v[k] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (v[k] < 0) return false;
    }
    out.push_back(uint8_t(v[0] << 4 | v[1]));
  }
  return true;
}

bool decodeSpecifier(const std::string& text, RtmfpBytes& bytes) {
  return text.size() >= 2 && text[0] == 'G' && text[1] == ':' && decodeHex(text, 2, bytes);
}

// Builds the wire form and lets the address class decode it: a flag byte with 0x80 for 16-byte
// addresses, the address, then the port high byte first.
RtmfpSocketAddress addressOf(const uint8_t* bytes, size_t size, uint16_t port) {
  uint8_t wire[RtmfpSocketAddress::kMaxWireSize] = {uint8_t(size == 16 ? 0x80 : 0)};
  std::memcpy(wire + 1, bytes, size);
  wire[1 + size] = uint8_t(port >> 8);
  wire[2 + size] = uint8_t(port);
  RtmfpSocketAddress out;
  out.decode(wire, wire + size + 3);
  return out;
}

}  // namespace

bool rtmfpParseMulticastAddress(std::span<const uint8_t> value, RtmfpMulticastAddress& out) {
  // The length alone tells the form: address and port (4 + 2 or 16 + 2), optionally followed by a
  // source address of the same family (10 or 34).
  size_t family = value.size() == 6 || value.size() == 10 ? 4 : value.size() == 18 || value.size() == 34 ? 16 : 0;
  if (family == 0) return false;
  uint16_t port = uint16_t(value[family] << 8 | value[family + 1]);
  if (port < 1024) return false;
  out.address = addressOf(value.data(), family, port);
  if (value.size() == family + 2 + family) out.source = addressOf(value.data() + family + 2, family, 0);
  else out.source.reset();
  return true;
}

int rtmfpGroupIdFromSpecifier(const std::string& text) {
  RtmfpBytes bytes;
  if (!decodeSpecifier(text, bytes)) return 0;
  RtmfpOptionReader reader(bytes);
  RtmfpOptionReader::Option option;
  int result = 1;
  while (reader.next(option)) {
    // The answer is settled at the first empty option, so damage after it goes unnoticed here,
    // whereas parseGroupSpecifier rejects it.
    if (option.empty) return result;
    if (option.type == 0x0d) result = 2;
  }
  return reader.failed() ? 0 : result;
}

std::optional<RtmfpGroupSpecifier> RtmfpGroupSpecifier::parseGroupSpecifier(const std::string& text) {
  RtmfpBytes bytes;
  if (!decodeSpecifier(text, bytes)) return std::nullopt;
  RtmfpGroupSpecifier out;
  RtmfpOptionReader reader(bytes);
  RtmfpOptionReader::Option option;
  bool canonical = true;
  size_t canonicalBytes = bytes.size();
  const uint8_t* before = bytes.data();
  while (reader.next(option)) {
    if (option.empty) {
      // The position still points just behind the last non-empty option, so the empty one is left
      // out. After 5 option bytes the canonical text is 2 + 2 * 5 = 12 characters long.
      if (canonical) canonicalBytes = size_t(before - bytes.data());
      canonical = false;
      continue;
    }
    before = reader.position();
    RtmfpBytes value(option.value.begin(), option.value.end());
    switch (option.type) {
      // Or-ing in the canonical state means a flag after the first empty option has no effect and
      // cannot clear an earlier one.
      case 0x00: out.routing |= canonical; break;
      case 0x01: out.multicast |= canonical; break;
      case 0x02: out.objectReplication |= canonical; break;
      case 0x03: out.posting |= canonical; break;
      case 0x0c: out.serverChannel |= canonical; break;
      case 0x0d: out.peerToPeerDisabled |= canonical; break;
      case 0x1b: out.memberUpdates |= canonical; break;
      case 0x05:
      case 0x07: {
        // The digest is the tail of the value and whatever precedes it is the salt. A short value
        // fails the whole specifier, even in the part where it would be ignored.
        if (value.size() < kRtmfpDigestSize) return std::nullopt;
        if (!canonical) break;
        RtmfpBytes salt(value.begin(), value.end() - kRtmfpDigestSize);
        RtmfpBytes digest(value.end() - kRtmfpDigestSize, value.end());
        (option.type == 0x05 ? out.publishSalt : out.postingSalt) = salt;
        (option.type == 0x05 ? out.publishDigest : out.postingDigest) = digest;
        break;
      }
      case 0x0a: {
        RtmfpMulticastAddress item;
        if (!rtmfpParseMulticastAddress(value, item)) return std::nullopt;
        out.multicastAddresses.push_back(item);
        break;
      }
      case 0x0b: out.bootstrapPeers.push_back(value); break;
      case 0x15: out.publishAuthorization = value; break;
      case 0x17: out.postingAuthorization = value; break;
      case 0x21:
        if (canonical) out.extras.push_back(value);
        break;
      case 0x7f: {
        uint64_t version = 0;
        // A missing number or a version above 2 is rejected on either side of the empty option,
        // though only a canonical one is stored.
        if (decodeRtmfpVlu(value.data(), value.data() + value.size(), &version) == 0 || version > 2) return std::nullopt;
        if (canonical) out.version = version;
        break;
      }
      default: break;
    }
  }
  if (reader.failed()) return std::nullopt;
  out.canonicalText = text.substr(0, 2 + 2 * canonicalBytes);
  return out;
}

RtmfpDigest RtmfpGroupSpecifier::firstDigest() const {
  return rtmfpSha256({reinterpret_cast<const uint8_t*>(canonicalText.data()), canonicalText.size()});
}

RtmfpDigest RtmfpGroupSpecifier::groupId() const {
  RtmfpDigest first = firstDigest();
  return version < 2 ? first : rtmfpSha256(first);
}

std::string RtmfpGroupSpecifier::groupKey() const { return rtmfpHex(groupId()); }

// Taken from the first digest in every version, so from version 2 on it is not a prefix of the
// group id.
std::array<uint8_t, 16> RtmfpGroupSpecifier::multicastCipherKey() const {
  RtmfpDigest first = firstDigest();
  std::array<uint8_t, 16> key{};
  std::memcpy(key.data(), first.data(), 16);
  return key;
}

bool RtmfpGroupSpecifier::checkGroupAuthorization(bool enabled, const std::optional<RtmfpBytes>& salt,
                                             const std::optional<RtmfpBytes>& digest,
                                             const std::optional<RtmfpBytes>& authorization) {
  if (!enabled) return false;
  // Without a digest the enabled feature needs no authorization.
  if (!digest) return true;
  if (!salt || !authorization) return false;
  // The order matters: the digest covers the salt followed by the authorization.
  RtmfpBytes input = *salt;
  input.insert(input.end(), authorization->begin(), authorization->end());
  RtmfpDigest computed = rtmfpSha256(input);
  // The size is tested first because the comparison reads a full digest from both sides.
  return digest->size() == kRtmfpDigestSize && rtmfpConstantTimeEqual(computed.data(), digest->data(), kRtmfpDigestSize);
}

}  // namespace tuvo
