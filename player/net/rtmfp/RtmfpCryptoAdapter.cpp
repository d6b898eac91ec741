/*
 * Builds an endpoint's certificate and secrets, then lends them to the keying of each session.
 * Creation takes one of two forms, random bytes with a list of ephemeral groups or a static
 * group-2 key, and everything derived from the certificate follows once it parses. An initiator
 * makes its component first and later finishes the same session crypto with the responder's
 * component; a responder does its part in one call.
 */
#include "player/net/rtmfp/RtmfpCryptoAdapter.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

std::unique_ptr<RtmfpCryptoAdapter> RtmfpCryptoAdapter::create(const RtmfpIdentityOptions& options) {
  std::unique_ptr<RtmfpCryptoAdapter> adapter(new RtmfpCryptoAdapter());
  adapter->protection_ = options.protection;
  RtmfpBytes certificate;
  if (options.ephemeralOnly) {
    appendRtmfpOption(certificate, 0x0a, {});
    uint8_t random[64];
    // With no key in this form, the random bytes are what make one endpoint's certificate, and so
    // its peer id, differ from another's.
    if (!rtmfpRandomBytes(random, sizeof random)) return nullptr;
    appendRtmfpOption(certificate, 0x0e, random);
    for (uint8_t group : {2, 5, 14}) appendRtmfpOption(certificate, 0x15, std::span<const uint8_t>(&group, 1));
    // Ephemeral keys: the strongest group both ends offer.
    adapter->preferredGroup_ = 14;
  } else {
    RtmfpBytes key(rtmfp::DiffieHellman::groupPrivateKeyLength(2));
    if (!rtmfpRandomBytes(key.data(), key.size())) return nullptr;
    rtmfp::DiffieHellman dh;
    // Any failed step gives null. The pointer refers to a member of dh, so the key is copied into
    // the certificate while dh is alive.
    const RtmfpBytes* publicKey = dh.useGroup(2, nullptr) && dh.setPrivateKey(key) ? dh.publicKey() : nullptr;
    if (!publicKey) return nullptr;
    RtmfpBytes value;
    appendRtmfpVlu(value, 2);
    value.insert(value.end(), publicKey->begin(), publicKey->end());
    appendRtmfpOption(certificate, 0x1d, value);
    adapter->staticPrivateKey_ = std::move(key);
  }
  if (options.hostname) {
    const std::string& name = *options.hostname;
    appendRtmfpOption(certificate, 0x00, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
  }
  if (!adapter->own_.parse(certificate)) return nullptr;
  // The peer id is derived from the parsed certificate, so parsing has to come first.
  adapter->peerId_ = adapter->own_.peerId();
  adapter->startup_ = RtmfpSessionCrypto::withFixedKey(options.startupKey.data());
  return adapter;
}

// The returned crypto must be kept until finishInitiatorKeying, which completes it; null means no
// component could be made. A null key tells it that this endpoint has only ephemeral keys.
std::unique_ptr<RtmfpSessionCrypto> RtmfpCryptoAdapter::makeInitiatorKeying(const RtmfpCertificate& far,
                                                                            RtmfpBytes& component) {
  auto crypto = std::make_unique<RtmfpSessionCrypto>(protection_);
  const RtmfpBytes* key = staticPrivateKey_ ? &*staticPrivateKey_ : nullptr;
  if (!crypto->makeInitiatorComponent(own_, far, key, preferredGroup_, component)) return nullptr;
  return crypto;
}

std::unique_ptr<RtmfpSessionCrypto> RtmfpCryptoAdapter::makeResponderKeying(const RtmfpCertificate& far,
                                                                            std::span<const uint8_t> initiatorComponent,
                                                                            RtmfpBytes& component) {
  auto crypto = std::make_unique<RtmfpSessionCrypto>(protection_);
  const RtmfpBytes* key = staticPrivateKey_ ? &*staticPrivateKey_ : nullptr;
  if (!crypto->makeResponderComponent(own_, far, initiatorComponent, key, component)) return nullptr;
  return crypto;
}

bool RtmfpCryptoAdapter::finishInitiatorKeying(const RtmfpCertificate& far, std::span<const uint8_t> responderComponent,
                                               RtmfpSessionCrypto& crypto) {
  return crypto.finishInitiator(far, responderComponent);
}

RtmfpBytes RtmfpCryptoAdapter::sign(std::span<const uint8_t>) { return RtmfpBytes{'X'}; }

bool RtmfpCryptoAdapter::verifySignature(std::span<const uint8_t>, std::span<const uint8_t>, const RtmfpCertificate&) {
  return true;
}

bool RtmfpCryptoAdapter::acceptCertificate(const RtmfpCertificate&, HandshakeRole) { return true; }

int RtmfpCryptoAdapter::compareOwnCertificate(const RtmfpCertificate& far) const {
  const RtmfpBytes& a = own_.bytes();
  const RtmfpBytes& b = far.bytes();
  size_t n = std::min(a.size(), b.size());
  // Keeps memcmp from being given the null pointer an empty vector may hold.
  if (n > 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // Reached when one certificate is a prefix of the other: {1, 2} against {1, 2, 0} gives -1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace tuvo
