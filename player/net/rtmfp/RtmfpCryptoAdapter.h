#pragma once

// The one object through which the RTMFP library does its cryptography: the
// endpoint's identity (its certificate, peer id and discriminator), the
// parsing and comparison of other endpoints' certificates, and the
// per-session keying state. It is used on the network thread only.
//
// Authentication: this profile signs nothing (a signature is the single
// byte "X") and accepts every certificate, as the peers it talks to do; a
// peer is known by the SHA-256 of its certificate, which carries its
// Diffie-Hellman key, so opening a session with a peer-id discriminator (a
// pinned peer id) is what authenticates the far end. A session opened by
// address or hostname alone is not authenticated.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpSessionCrypto.h"

namespace tuvo {

struct RtmfpIdentityOptions {
  // Without a static key the certificate offers ephemeral groups 2, 5 and
  // 14 and sessions use the strongest both ends support; with one (the
  // default form) the certificate carries a static group-2 key, the 1024-bit
  // group every peer of this protocol supports.
  bool ephemeralOnly = false;
  std::optional<std::string> hostname;
  RtmfpProtectionSettings protection;
  // The fixed key of the startup exchange; both ends must hold the same.
  std::array<uint8_t, 16> startupKey = {'T', 'u', 'v', 'o', ' ', 's', 't', 'a', 'r', 't', 'u', 'p', ' ', 'k', 'e', 'y'};
};

class RtmfpCryptoAdapter {
 public:
  // Null when the random source fails: an endpoint never exists without
  // its secrets.
  static std::unique_ptr<RtmfpCryptoAdapter> create(const RtmfpIdentityOptions& options = {});
  virtual ~RtmfpCryptoAdapter() = default;

  const RtmfpCertificate& ownCertificate() const { return own_; }
  const RtmfpBytes& certificateBytes() const { return own_.bytes(); }
  const RtmfpDigest& ownPeerId() const { return peerId_; }
  std::string ownPeerIdHex() const { return rtmfpHex(peerId_); }
  RtmfpBytes ownPeerIdDiscriminator() const { return rtmfpPeerIdDiscriminator(own_); }

  std::unique_ptr<RtmfpSessionCrypto> makeInitiatorKeying(const RtmfpCertificate& far, RtmfpBytes& component);
  std::unique_ptr<RtmfpSessionCrypto> makeResponderKeying(const RtmfpCertificate& far,
                                                          std::span<const uint8_t> initiatorComponent,
                                                          RtmfpBytes& component);
  bool finishInitiatorKeying(const RtmfpCertificate& far, std::span<const uint8_t> responderComponent,
                             RtmfpSessionCrypto& crypto);

  // The startup exchange's protection (fixed key, checksum).
  RtmfpSessionCrypto& defaultSessionCrypto() { return *startup_; }

  virtual RtmfpBytes sign(std::span<const uint8_t> message);
  virtual bool verifySignature(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                               const RtmfpCertificate& far);
  enum class HandshakeRole : uint8_t { Initiator, Responder };
  virtual bool acceptCertificate(const RtmfpCertificate& far, HandshakeRole role);

  // Byte order of the own certificate against `far`'s: negative, 0 or
  // positive (bytes over the shorter length, then the shorter first).
  int compareOwnCertificate(const RtmfpCertificate& far) const;
  bool matchesOwnCertificate(std::span<const uint8_t> discriminator) const {
    return RtmfpEndpointDiscriminator::matches(discriminator, own_);
  }

 protected:
  RtmfpCryptoAdapter() = default;

 private:
  std::optional<RtmfpBytes> staticPrivateKey_;
  RtmfpCertificate own_;
  RtmfpDigest peerId_{};
  RtmfpProtectionSettings protection_;
  int preferredGroup_ = 2;
  std::unique_ptr<RtmfpSessionCrypto> startup_;
};

}  // namespace tuvo
