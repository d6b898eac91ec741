#pragma once

// Endpoint identity: a certificate is an option list (hostname 0x00,
// accepts ancillary data 0x0a, extra randomness 0x0e, supported ephemeral
// group 0x15, static public key 0x1d). Only the options before the first
// empty option count; those bytes are the canonical part, whose SHA-256 is
// the peer id. An endpoint discriminator names the endpoint a handshake
// wants: by peer id (0x0f), required hostname (0x00) or ancillary data (0x0a).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpCertificate {
 public:
  enum : uint8_t {
    kAcceptsAncillary = 0x01,
    kStaticKeys = 0x02,
    kGroup2 = 0x04,
    kGroup5 = 0x08,
    kGroup14 = 0x10,
  };

  // False when an option runs past the end or a group VLU is unreadable.
  bool parse(std::span<const uint8_t> bytes);

  const RtmfpBytes& bytes() const { return bytes_; }
  std::span<const uint8_t> canonical() const { return {bytes_.data(), canonicalLength_}; }
  const std::optional<std::string>& hostname() const { return hostname_; }
  uint8_t flags() const { return flags_; }

  bool supportsGroup(int group) const;
  // The static public key of `group` when the certificate carries static
  // keys; empty otherwise.
  std::span<const uint8_t> staticKeyFor(int group) const;
  RtmfpDigest peerId() const { return rtmfpSha256(canonical()); }

  // The preferred group when both support it, else the first of 14, 5, 2
  // both support, else -1.
  static int chooseGroup(const RtmfpCertificate& own, const RtmfpCertificate& far, int preferred);

 private:
  static int slotOf(int group);

  RtmfpBytes bytes_;
  size_t canonicalLength_ = 0;
  std::optional<std::string> hostname_;
  struct Slot {
    size_t offset = 0, length = 0;
  } slots_[3];
  uint8_t flags_ = 0;
};

class RtmfpEndpointDiscriminator {
 public:
  std::optional<RtmfpDigest> peerId;
  std::optional<std::string> requiredHostname;
  std::optional<RtmfpBytes> ancillaryData;

  bool parse(std::span<const uint8_t> bytes);
  RtmfpBytes encode() const;
  static RtmfpEndpointDiscriminator fromCertificate(const RtmfpCertificate& certificate);
  // 64 hexadecimal digits (either case); false for any other text.
  bool setPeerIdFromHex(const std::string& text);

  // Whether `certificate` is the endpoint these bytes name (peer id exactly;
  // else the hostname and ancillary rules).
  static bool matches(std::span<const uint8_t> discriminator, const RtmfpCertificate& certificate);
};

// The single option 0x0f carrying a peer id: 0x21 0x0f and the 32 bytes.
RtmfpBytes rtmfpPeerIdDiscriminator(const RtmfpCertificate& certificate);
std::string rtmfpHex(std::span<const uint8_t> bytes);

}  // namespace tuvo
