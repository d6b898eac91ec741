#pragma once

// The keying and protection state of one session. The two ends exchange
// keying components (option lists: ephemeral key 0x0d, group select 0x1d,
// extra randomness 0x0e, HMAC negotiation 0x1a, sequence negotiation 0x1e);
// from the Diffie-Hellman secret and both components come the AES-128 keys
// of each direction, the HMAC keys and the two nonces. A packet body is
// AES-128-CBC (zero vector) over [sequence VLU][checksum][plain][0xff pad],
// followed by a truncated HMAC-SHA-256 of the ciphertext when one was
// negotiated (then the checksum is left out).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpDiffieHellman.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "platform/linux/port/Sha256.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpCertificate;

// Send modes: 0 send when the peer requests it, 1 always, 2 never.
// Receive modes: 0 do not request, 1 request, 2 require.
struct RtmfpProtectionSettings {
  int hmacSendMode = 0;
  uint32_t hmacLength = 10;
  // Both ends request an HMAC and session sequence numbers by default, so
  // that every session between two such ends has integrity beyond the 16-bit
  // checksum and refuses replayed packets; a peer that offers neither still
  // interoperates (it is not required).
  int hmacReceiveMode = 1;
  int sequenceSendMode = 0;
  int sequenceReceiveMode = 1;
};

class RtmfpSessionCrypto {
 public:
  explicit RtmfpSessionCrypto(const RtmfpProtectionSettings& settings);
  // Both directions keyed with one fixed key, checksum only, no sequence
  // numbers: the startup exchange's protection.
  static std::unique_ptr<RtmfpSessionCrypto> withFixedKey(const uint8_t key[16]);

  // The initiator's component for `far`'s certificate: with a static
  // private key (group 2) 0x1d + 0x0e, else 0x0d with a fresh key of the
  // shared group; then 0x1a and 0x1e.
  bool makeInitiatorComponent(const RtmfpCertificate& own, const RtmfpCertificate& far,
                              const RtmfpBytes* staticPrivateKey, int preferredGroup, RtmfpBytes& component);
  // The responder's answer to the initiator's component; derives the keys.
  bool makeResponderComponent(const RtmfpCertificate& own, const RtmfpCertificate& far,
                              std::span<const uint8_t> initiatorComponent, const RtmfpBytes* staticPrivateKey,
                              RtmfpBytes& component);
  // The initiator takes the responder's component and derives the keys.
  bool finishInitiator(const RtmfpCertificate& far, std::span<const uint8_t> responderComponent);

  bool keyed() const { return encrypt_ != nullptr; }
  const RtmfpDigest& nearNonce() const { return nearNonce_; }
  const RtmfpDigest& farNonce() const { return farNonce_; }
  uint32_t hmacSendLength() const { return hmacSendLength_; }
  uint32_t hmacReceiveLength() const { return hmacReceiveLength_; }
  bool sendsSequence() const { return sequenceSendMode_ == 1; }
  bool receivesSequence() const { return receivedSequence_.has_value(); }

  // Protects `plain` into `out` from byte `at` on (what comes before
  // stays; `out` is resized to end with it). False only when not keyed.
  bool encrypt(std::span<const uint8_t> plain, RtmfpBytes& out, size_t at = 0);
  // Checks and opens a protected body: false for a wrong length, HMAC or
  // checksum, or a replayed or unreadable sequence number. `out` holds the
  // plain bytes followed by the 0xff padding.
  bool decrypt(std::span<const uint8_t> body, RtmfpBytes& out);

  // Keys the ciphers directly (tests; the fixed startup key).
  void setKeys(const uint8_t encryptKey[16], const uint8_t decryptKey[16]);

 private:
  struct Offer {
    uint8_t hmacFlags = 0;
    uint64_t hmacLength = 0;
    uint8_t sequenceFlags = 0;
    int group = -1;
    std::span<const uint8_t> publicKey;
  };
  static bool parseComponent(std::span<const uint8_t> component, Offer& offer);
  void appendNegotiation(RtmfpBytes& component) const;
  bool applyInitiatorHmacOffer(uint8_t flags, uint64_t length);
  bool applyResponderHmacAnswer(uint8_t flags, uint64_t length);
  bool applyInitiatorSequenceOffer(uint8_t flags);
  bool applyResponderSequenceAnswer(uint8_t flags);
  bool deriveKeys(std::span<const uint8_t> farPublicKey);
  // Puts dh_ on `group` with the given (static) private key or a fresh one
  // of the group's length, and computes its public key.
  bool usePrivateKey(int group, std::span<const uint8_t> privateKey);
  bool generateKey(int group);

  std::unique_ptr<RtmfpAesCbc> encrypt_;
  std::unique_ptr<RtmfpAesCbc> decrypt_;
  std::unique_ptr<rtmfp::DiffieHellman> dh_;
  int group_ = -1;
  bool sendHmac_ = false, receiveHmac_ = false;
  // Keyed once at key derivation; each packet restarts from the keyed state.
  HmacSha256 sendMac_, receiveMac_;
  int hmacSendMode_, hmacReceiveMode_;
  uint32_t hmacSendLength_, hmacReceiveLength_ = 0;
  int sequenceSendMode_, sequenceReceiveMode_;
  uint64_t nextSequence_ = 0;
  std::optional<RtmfpRangeSet> receivedSequence_;
  RtmfpBytes ownComponent_, farComponent_;
  RtmfpDigest nearNonce_{}, farNonce_{};
};

}  // namespace tuvo
