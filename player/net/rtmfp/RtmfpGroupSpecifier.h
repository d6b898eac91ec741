#pragma once

// How the library reads a group specifier: "G:" and the hexadecimal digits
// of an option list. The digits before the first empty option, exactly as
// written (letter case included), are the canonical text that names the
// group: its SHA-256 (hashed once more from version 2 on) is the group id.
// The options after it (authorizations, addresses, bootstrap peers) do not
// change the group.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

struct RtmfpMulticastAddress {
  RtmfpSocketAddress address;
  std::optional<RtmfpSocketAddress> source;
};

struct RtmfpGroupSpecifier {
  std::string canonicalText;
  bool routing = false, multicast = false, objectReplication = false, posting = false;
  bool serverChannel = false, peerToPeerDisabled = false, memberUpdates = false;
  std::optional<RtmfpBytes> publishSalt, publishDigest, postingSalt, postingDigest;
  std::optional<RtmfpBytes> publishAuthorization, postingAuthorization;
  uint64_t version = 1;
  std::vector<RtmfpMulticastAddress> multicastAddresses;
  std::vector<RtmfpBytes> bootstrapPeers;
  std::vector<RtmfpBytes> extras;

  // Null for text that is not a specifier or has a malformed option.
  static std::optional<RtmfpGroupSpecifier> parseGroupSpecifier(const std::string& text);

  RtmfpDigest firstDigest() const;
  RtmfpDigest groupId() const;
  // The group id as 64 lower-case hexadecimal digits.
  std::string groupKey() const;
  // The keys of sealed IP multicast announcements.
  std::array<uint8_t, 16> multicastCipherKey() const;
  const std::string& multicastHmacKey() const { return canonicalText; }

  bool mayPublish() const { return checkGroupAuthorization(multicast, publishSalt, publishDigest, publishAuthorization); }
  bool mayPost() const { return checkGroupAuthorization(posting, postingSalt, postingDigest, postingAuthorization); }
  static bool checkGroupAuthorization(bool enabled, const std::optional<RtmfpBytes>& salt,
                                 const std::optional<RtmfpBytes>& digest, const std::optional<RtmfpBytes>& authorization);
};

// 0 for text that is not a usable specifier, 2 when its canonical part
// disables peer-to-peer connections, else 1.
int rtmfpGroupIdFromSpecifier(const std::string& text);

// The value of option 0x0a: 6, 10, 18 or 34 bytes; ports below 1024 fail.
bool rtmfpParseMulticastAddress(std::span<const uint8_t> value, RtmfpMulticastAddress& out);

}  // namespace tuvo
