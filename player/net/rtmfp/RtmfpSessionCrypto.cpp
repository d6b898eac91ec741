/*
 * Negotiates protection between two session ends, derives their keys from a Diffie-Hellman
 * exchange, then seals and opens packet bodies. The initiator calls makeInitiatorComponent and
 * later finishInitiator; the responder does its whole part in makeResponderComponent. Both paths
 * settle the HMAC and sequence modes first and end in deriveKeys, which sets up the ciphers and
 * discards the key exchange state. From then on encrypt and decrypt depend only on the settled
 * modes, lengths and keys, so the two ends must have reached matching settings. withFixedKey skips
 * the exchange and loads its key directly.
 */
#include "player/net/rtmfp/RtmfpSessionCrypto.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpDiffieHellman.h"
#include "player/net/rtmfp/RtmfpSecureZero.h"

namespace tuvo {

namespace {

enum : uint8_t {
  kNegotiateRequests = 0x01,  // the sender wants the other side to send
  kNegotiateOnRequest = 0x02,
  kNegotiateAlways = 0x04,
};

enum : uint64_t {
  kComponentEphemeralKey = 0x0d,
  kComponentGroupSelect = 0x1d,
  kComponentRandomness = 0x0e,
  kComponentHmac = 0x1a,
  kComponentSequence = 0x1e,
};

// Turns a pair of modes into the bits sent to the peer. Send mode 2 adds no bit, which the peer
// reads as no offer. With the default modes, send 0 and receive 1, the result is 0x02 | 0x01 =
// 0x03.
uint8_t negotiationFlags(int sendMode, int receiveMode) {
  uint8_t flags = 0;
  if (receiveMode == 1 || receiveMode == 2) flags |= kNegotiateRequests;
  if (sendMode == 0) flags |= kNegotiateOnRequest;
  if (sendMode == 1) flags |= kNegotiateAlways;
  return flags;
}

// Used where the private key is static: the shared secret may then repeat between sessions, and
// these fresh bytes still make the component, and so the derived keys, differ.
bool appendRandomness(RtmfpBytes& component) {
  uint8_t random[64];
  if (!rtmfpRandomBytes(random, sizeof random)) return false;
  appendRtmfpOption(component, kComponentRandomness, random);
  return true;
}

// Writes the group number followed by the raw key, the layout parseComponent reads back. An empty
// key leaves just the group, as the group select option needs.
void appendGroupKey(RtmfpBytes& component, uint64_t type, int group, std::span<const uint8_t> key) {
  RtmfpBytes value;
  appendRtmfpVlu(value, uint64_t(group));
  value.insert(value.end(), key.begin(), key.end());
  appendRtmfpOption(component, type, value);
}

}  // namespace

// A configured length of 0 means 10 bytes, except in send mode 2, where the length is forced to 0
// so that the negotiation offers no HMAC.
RtmfpSessionCrypto::RtmfpSessionCrypto(const RtmfpProtectionSettings& settings)
    : hmacSendMode_(settings.hmacSendMode),
      hmacReceiveMode_(settings.hmacReceiveMode),
      hmacSendLength_(settings.hmacSendMode == 2 ? 0 : settings.hmacLength == 0 ? 10 : settings.hmacLength),
      sequenceSendMode_(settings.sequenceSendMode),
      sequenceReceiveMode_(settings.sequenceReceiveMode) {}

// One key serves both directions, so each holder of it can open what the other seals. No
// negotiation runs, so the HMAC flags stay false and packets carry the checksum.
std::unique_ptr<RtmfpSessionCrypto> RtmfpSessionCrypto::withFixedKey(const uint8_t key[16]) {
  RtmfpProtectionSettings none;
  none.hmacSendMode = 2;
  none.hmacReceiveMode = 0;
  none.sequenceSendMode = 2;
  none.sequenceReceiveMode = 0;
  auto crypto = std::make_unique<RtmfpSessionCrypto>(none);
  crypto->setKeys(key, key);
  return crypto;
}

// Reports no failure itself; a cipher that could not be set up shows in ok(), which deriveKeys,
// encrypt and decrypt test.
void RtmfpSessionCrypto::setKeys(const uint8_t encryptKey[16], const uint8_t decryptKey[16]) {
  encrypt_ = std::make_unique<RtmfpAesCbc>(encryptKey, RtmfpAesCbc::Direction::Encrypt);
  decrypt_ = std::make_unique<RtmfpAesCbc>(decryptKey, RtmfpAesCbc::Direction::Decrypt);
}

void RtmfpSessionCrypto::appendNegotiation(RtmfpBytes& component) const {
  uint8_t hmac[2] = {negotiationFlags(hmacSendMode_, hmacReceiveMode_), uint8_t(hmacSendLength_)};
  appendRtmfpOption(component, kComponentHmac, hmac);
  uint8_t sequence[1] = {negotiationFlags(sequenceSendMode_, sequenceReceiveMode_)};
  appendRtmfpOption(component, kComponentSequence, sequence);
}

// Fills offer from the option list and skips option types it does not know. offer.publicKey is a
// view into component, so those bytes must stay in place while the offer is used.
bool RtmfpSessionCrypto::parseComponent(std::span<const uint8_t> component, Offer& offer) {
  offer = Offer{};
  RtmfpOptionReader reader(component);
  RtmfpOptionReader::Option option;
  while (reader.next(option)) {
    if (option.empty) continue;
    const uint8_t* at = option.value.data();
    const uint8_t* end = at + option.value.size();
    if (option.type == kComponentEphemeralKey || option.type == kComponentGroupSelect) {
      // One group choice per component: a second key or group option is refused instead of
      // replacing the first.
      if (offer.group >= 0) return false;
      uint64_t group = 0;
      size_t n = decodeRtmfpVlu(at, end, &group);
      if (n == 0 || !(group == 2 || group == 5 || group == 14)) return false;
      offer.group = int(group);
      if (option.type == kComponentEphemeralKey) offer.publicKey = {at + n, end};
    } else if (option.type == kComponentHmac) {
      if (option.value.empty()) return false;
      offer.hmacFlags = at[0];
      uint64_t length = 0;
      if (decodeRtmfpVlu(at + 1, end, &length) == 0) return false;
      bool offersSending = offer.hmacFlags & (kNegotiateOnRequest | kNegotiateAlways);
      // An end that offers to send must name 4 to 32 bytes, and one that does not must say 0. The
      // upper limit is the full SHA-256 digest, so decrypt never compares more bytes than its
      // computed HMAC holds.
      if (offersSending ? (length < 4 || length > 32) : length != 0) return false;
      offer.hmacLength = length;
    } else if (option.type == kComponentSequence) {
      if (option.value.empty()) return false;
      offer.sequenceFlags = at[0];
    }
  }
  return !reader.failed();
}

// Starts a new exchange and keeps it in dh_ until finishInitiator. On false the component may be
// partly filled and must not be sent.
bool RtmfpSessionCrypto::makeInitiatorComponent(const RtmfpCertificate& own, const RtmfpCertificate& far,
                                                const RtmfpBytes* staticPrivateKey, int preferredGroup,
                                                RtmfpBytes& component) {
  component.clear();
  dh_ = std::make_unique<rtmfp::DiffieHellman>();
  if (staticPrivateKey) {
    if (!far.supportsGroup(2)) return false;
    group_ = 2;
    appendGroupKey(component, kComponentGroupSelect, 2, {});
    if (!appendRandomness(component) || !usePrivateKey(2, *staticPrivateKey)) return false;
  } else {
    group_ = RtmfpCertificate::chooseGroup(own, far, preferredGroup);
    if (group_ < 0 || !generateKey(group_)) return false;
    appendGroupKey(component, kComponentEphemeralKey, group_, *dh_->publicKey());
  }
  appendNegotiation(component);
  // Key derivation hashes this copy, so the bytes sent to the peer must be exactly these.
  ownComponent_ = component;
  return true;
}

// Works in a fixed order: check the offer, settle the modes, build the answer, derive the keys.
// The group must be supported by both certificates.
bool RtmfpSessionCrypto::makeResponderComponent(const RtmfpCertificate& own, const RtmfpCertificate& far,
                                                std::span<const uint8_t> initiatorComponent,
                                                const RtmfpBytes* staticPrivateKey, RtmfpBytes& component) {
  component.clear();
  farComponent_.assign(initiatorComponent.begin(), initiatorComponent.end());
  Offer offer;
  if (!parseComponent(farComponent_, offer) || offer.group < 0) return false;
  if (!own.supportsGroup(offer.group) || !far.supportsGroup(offer.group)) return false;
  bool farStatic = far.flags() & RtmfpCertificate::kStaticKeys;
  if (offer.publicKey.empty() && !farStatic) return false;
  if (!applyInitiatorHmacOffer(offer.hmacFlags, offer.hmacLength)) return false;
  if (!applyInitiatorSequenceOffer(offer.sequenceFlags)) return false;
  // Must follow the two apply calls: they change the modes and the HMAC length, and the answer has
  // to state the settled values, not the configured ones.
  appendNegotiation(component);
  std::span<const uint8_t> farKey = farStatic ? far.staticKeyFor(offer.group) : offer.publicKey;
  if (farKey.empty()) return false;
  // offer.publicKey points into farComponent_, which deriveKeys clears, so the key gets storage of
  // its own.
  RtmfpBytes farKeyCopy(farKey.begin(), farKey.end());
  group_ = offer.group;
  dh_ = std::make_unique<rtmfp::DiffieHellman>();
  if (staticPrivateKey) {
    if (!usePrivateKey(group_, *staticPrivateKey) || !appendRandomness(component)) return false;
  } else {
    if (!generateKey(group_)) return false;
    appendGroupKey(component, kComponentEphemeralKey, group_, *dh_->publicKey());
  }
  ownComponent_ = component;
  return deriveKeys(farKeyCopy);
}

// Needs the dh_ left by makeInitiatorComponent. A successful run drops it, so a second call
// returns false and cannot replace the keys.
bool RtmfpSessionCrypto::finishInitiator(const RtmfpCertificate& far, std::span<const uint8_t> responderComponent) {
  if (!dh_) return false;
  RtmfpBytes received(responderComponent.begin(), responderComponent.end());
  Offer offer;
  if (!parseComponent(received, offer)) return false;
  if (!applyResponderHmacAnswer(offer.hmacFlags, offer.hmacLength)) return false;
  if (!applyResponderSequenceAnswer(offer.sequenceFlags)) return false;
  bool farStatic = far.flags() & RtmfpCertificate::kStaticKeys;
  std::span<const uint8_t> farKey = farStatic ? far.staticKeyFor(group_) : offer.publicKey;
  if (farKey.empty()) return false;
  RtmfpBytes farKeyCopy(farKey.begin(), farKey.end());
  farComponent_ = std::move(received);
  return deriveKeys(farKeyCopy);
}

// Responder's side. With default settings at both ends the offer is flags 0x03 and length 10: this
// end receives 10 bytes, switches to always sending, and answers with flags 0x05 and length 10.
bool RtmfpSessionCrypto::applyInitiatorHmacOffer(uint8_t flags, uint64_t length) {
  bool offersSending = flags & (kNegotiateOnRequest | kNegotiateAlways);
  bool skipToSend = false;
  if (length == 0 || !offersSending) {
    if (hmacReceiveMode_ == 2) return false;
    if (length == 0) {
      hmacReceiveLength_ = 0;
      skipToSend = true;
    }
  }
  if (!skipToSend) {
    // The initiator would send an HMAC only if asked, and this end does not ask, so none is to be
    // expected.
    if (!(flags & kNegotiateAlways) && hmacReceiveMode_ == 0) length = 0;
    hmacReceiveLength_ = uint32_t(length);
  }
  if (hmacSendLength_ != 0) {
    if ((flags & kNegotiateRequests) || hmacSendMode_ == 1) {
      hmacSendMode_ = 1;
      sendHmac_ = true;
    } else {
      // The initiator did not ask and this end need not insist, so the answer offers nothing and
      // encrypt uses the checksum.
      hmacSendLength_ = 0;
      hmacSendMode_ = 2;
    }
  }
  if (hmacSendLength_ == 0) hmacSendMode_ = 2;
  if (hmacReceiveLength_ != 0) {
    // Mode 2 makes the answer carry the request bit, which an initiator in send mode 0 waits for
    // before it adds an HMAC.
    hmacReceiveMode_ = 2;
    receiveHmac_ = true;
  }
  return true;
}

// Initiator's side: the answer is final, so its length is taken as it stands, and 0 is refused
// only if this end requires an HMAC.
bool RtmfpSessionCrypto::applyResponderHmacAnswer(uint8_t flags, uint64_t length) {
  if (length == 0 && hmacReceiveMode_ == 2) return false;
  if (hmacSendLength_ != 0) {
    if ((flags & kNegotiateRequests) || hmacSendMode_ == 1) {
      hmacSendMode_ = 1;
      sendHmac_ = true;
    } else {
      hmacSendLength_ = 0;
    }
  }
  hmacReceiveLength_ = uint32_t(length);
  if (hmacReceiveLength_ != 0) {
    hmacReceiveMode_ = 2;
    receiveHmac_ = true;
  }
  return true;
}

// Fails only if this end requires sequence numbers and the initiator offers none. Creating
// receivedSequence_ is what makes decrypt expect a number in each packet.
bool RtmfpSessionCrypto::applyInitiatorSequenceOffer(uint8_t flags) {
  bool offers = flags & (kNegotiateOnRequest | kNegotiateAlways);
  if (!offers && sequenceReceiveMode_ == 2) return false;
  if ((flags & kNegotiateAlways) || ((flags & kNegotiateOnRequest) && sequenceReceiveMode_ >= 1)) {
    receivedSequence_.emplace();
    sequenceReceiveMode_ = 2;
  } else {
    // Withdraws the request, because an initiator that never sends numbers refuses an answer
    // asking for them.
    sequenceReceiveMode_ = 0;
  }
  if (sequenceSendMode_ == 0) sequenceSendMode_ = (flags & kNegotiateRequests) ? 1 : 2;
  return true;
}

// Fails if the two ends cannot agree: the responder asks for numbers this end never sends, or does
// not send those this end requires.
bool RtmfpSessionCrypto::applyResponderSequenceAnswer(uint8_t flags) {
  if (flags & kNegotiateAlways) {
    if ((flags & kNegotiateRequests) && sequenceSendMode_ == 2) return false;
    receivedSequence_.emplace();
    sequenceReceiveMode_ = 2;
  } else if (sequenceReceiveMode_ == 2 || ((flags & kNegotiateRequests) && sequenceSendMode_ == 2)) {
    return false;
  }
  sequenceSendMode_ = ((flags & kNegotiateRequests) || sequenceSendMode_ == 1) ? 1 : 2;
  return true;
}

// The chain order matters: the group is chosen before the key is set, and the public key is
// computed last.
bool RtmfpSessionCrypto::usePrivateKey(int group, std::span<const uint8_t> privateKey) {
  return dh_->useGroup(group, nullptr) && dh_->setPrivateKey(privateKey) && dh_->publicKey();
}

// useGroup supplies the private key length that generatePrivateKey then uses.
bool RtmfpSessionCrypto::generateKey(int group) {
  size_t length = 0;
  return dh_->useGroup(group, &length) && dh_->generatePrivateKey(length, rtmfpRandomBytes) && dh_->publicKey();
}

// Runs once per exchange and needs both components. On success the secret, the local key copies
// and the exchange state are wiped or dropped.
bool RtmfpSessionCrypto::deriveKeys(std::span<const uint8_t> farPublicKey) {
  if (!dh_ || ownComponent_.empty() || farComponent_.empty()) return false;
  if (!dh_->computeSharedSecret(farPublicKey)) return false;
  RtmfpBytes secret = *dh_->sharedSecret();
  // The peer holds the same two components the other way round, so its b equals this a. That makes
  // this end's encrypt key the peer's decrypt key; the HMAC keys and nonces pair up likewise.
  RtmfpDigest a = rtmfpHmacSha256(farComponent_, ownComponent_);
  RtmfpDigest b = rtmfpHmacSha256(ownComponent_, farComponent_);
  RtmfpDigest encryptKey = rtmfpHmacSha256(secret, a);
  RtmfpDigest decryptKey = rtmfpHmacSha256(secret, b);
  setKeys(encryptKey.data(), decryptKey.data());
  if (!encrypt_->ok() || !decrypt_->ok()) return false;
  if (sendHmac_) {
    RtmfpDigest key = rtmfpHmacSha256(secret, encryptKey);
    sendMac_.init(key.data(), key.size());
    rtmfpSecureZero(key.data(), key.size());
  }
  if (receiveHmac_) {
    RtmfpDigest key = rtmfpHmacSha256(secret, decryptKey);
    receiveMac_.init(key.data(), key.size());
    rtmfpSecureZero(key.data(), key.size());
  }
  nearNonce_ = rtmfpHmacSha256(secret, ownComponent_);
  farNonce_ = rtmfpHmacSha256(secret, farComponent_);
  rtmfpSecureZero(secret.data(), secret.size());
  rtmfpSecureZero(encryptKey.data(), encryptKey.size());
  rtmfpSecureZero(decryptKey.data(), decryptKey.size());
  dh_.reset();
  ownComponent_.clear();
  farComponent_.clear();
  return true;
}

// plain must not point into out, because the resize may move that buffer.
bool RtmfpSessionCrypto::encrypt(std::span<const uint8_t> plain, RtmfpBytes& out, size_t at) {
  if (!encrypt_ || !encrypt_->ok()) return false;
  uint8_t head[kRtmfpVluMaxBytes + 2];
  size_t h = 0;
  // The number is used up even if a later step fails, so a number is not repeated under the same
  // keys.
  if (sequenceSendMode_ == 1) h = encodeRtmfpVlu(nextSequence_++, head);
  bool mac = sendHmac_ && hmacSendLength_ != 0;
  bool checksum = !mac;
  size_t headSize = h + (checksum ? 2 : 0);
  // Rounds up to whole 16-byte blocks. A 1-byte sequence number, the 2-byte checksum and 20 plain
  // bytes make 23, so total is 32 with 9 bytes of padding.
  size_t total = (headSize + plain.size() + 15) / 16 * 16;
  out.resize(at + total + (mac ? hmacSendLength_ : 0));
  uint8_t* sealed = out.data() + at;
  std::memcpy(sealed, head, h);
  uint8_t* body = sealed + headSize;
  if (!plain.empty()) std::memcpy(body, plain.data(), plain.size());
  std::memset(body + plain.size(), 0xff, total - headSize - plain.size());
  if (checksum) {
    // Covers the plain bytes and the padding but not the sequence number before them.
    uint16_t sum = rtmfpChecksum(body, total - headSize);
    sealed[h] = uint8_t(sum >> 8);
    sealed[h + 1] = uint8_t(sum);
  }
  if (!encrypt_->run(sealed, sealed, total)) return false;
  if (mac) {
    RtmfpDigest tag;
    sendMac_.reset();
    if (!sendMac_.update(sealed, total) || !sendMac_.final(tag.data())) return false;
    std::memcpy(sealed + total, tag.data(), hmacSendLength_);
  }
  return true;
}

// The caller must ignore out when this returns false, as it may already hold decrypted bytes that
// failed a later check.
bool RtmfpSessionCrypto::decrypt(std::span<const uint8_t> body, RtmfpBytes& out) {
  if (!decrypt_ || !decrypt_->ok()) return false;
  size_t r = receiveHmac_ ? hmacReceiveLength_ : 0;
  // Needs at least one cipher block besides the HMAC. With a 10-byte HMAC, 42 bytes pass as 32 +
  // 10 and 43 are refused.
  if (body.size() < r + 16 || (body.size() - r) % 16 != 0) return false;
  size_t cipherSize = body.size() - r;
  if (r != 0) {
    RtmfpDigest mac;
    receiveMac_.reset();
    if (!receiveMac_.update(body.data(), cipherSize) || !receiveMac_.final(mac.data())) return false;
    // Compares in constant time, and before decryption, so a body with a wrong HMAC never reaches
    // the cipher.
    if (!rtmfpConstantTimeEqual(mac.data(), body.data() + cipherSize, r)) return false;
  }
  out.resize(cipherSize);
  if (!decrypt_->run(body.data(), out.data(), cipherSize)) return false;
  size_t skip = 0;
  uint64_t sequence = 0;
  if (receivedSequence_) {
    // Stopping at byte 14 leaves two bytes of the first block for the checksum, so the reads below
    // stay inside even the smallest body.
    skip = decodeRtmfpVlu(out.data(), out.data() + 14, &sequence);
    if (skip == 0 || receivedSequence_->contains(sequence)) return false;
  }
  if (r == 0) {
    uint16_t stored = uint16_t(out[skip] << 8 | out[skip + 1]);
    skip += 2;
    if (rtmfpChecksum(out.data() + skip, cipherSize - skip) != stored) return false;
  }
  if (receivedSequence_) {
    // Recorded only after the checks have passed, so a damaged packet cannot use up the number of
    // a good one.
    receivedSequence_->add(sequence);
    // Once there are gaps, old numbers are filled in to keep the set small. After number 100 the
    // call is addRange(0, 68), so a packet that late is refused as already seen.
    if (receivedSequence_->rangeCount() >= 2 && sequence >= 33) receivedSequence_->addRange(0, sequence - 32);
  }
  out.erase(out.begin(), out.begin() + ptrdiff_t(skip));
  return true;
}

}  // namespace tuvo
