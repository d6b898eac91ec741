#pragma once

// The primitives of RTMFP's session keying and packet protection: SHA-256 and
// HMAC-SHA-256 (RtmfpSha256.h), AES-128-CBC with a zero initialization vector
// and no padding (RtmfpAes.h; the caller pads to whole blocks), and over
// libcrypto finite-field Diffie-Hellman over the MODP groups 2 (1024 bits, RFC 2409), 5 (1536) and
// 14 (2048, RFC 3526) with generator 2.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "player/net/rtmfp/RtmfpAes.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

inline constexpr size_t kRtmfpDigestSize = 32;
using RtmfpDigest = std::array<uint8_t, kRtmfpDigestSize>;

RtmfpDigest rtmfpSha256(std::span<const uint8_t> data);
RtmfpDigest rtmfpHmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);
// Equality in time independent of where the bytes first differ.
bool rtmfpConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t count);

// Fills `out` from the kernel's random source (getrandom); false when it is
// unavailable. Keys, nonces and cookie secrets come only from here: there is
// no weaker fallback.
bool rtmfpRandomBytes(uint8_t* out, size_t count);

// One direction of AES-128-CBC. Each call starts a new chain from a zero
// vector over whole 16-byte blocks.
class RtmfpAesCbc {
 public:
  enum class Direction { Encrypt, Decrypt };
  RtmfpAesCbc(const uint8_t key[16], Direction direction);
  RtmfpAesCbc(const RtmfpAesCbc&) = delete;
  RtmfpAesCbc& operator=(const RtmfpAesCbc&) = delete;

  bool ok() const { return cipher_.keyed(); }
  // `count` a multiple of 16; `in` and `out` may be the same.
  bool run(const uint8_t* in, uint8_t* out, size_t count);

 private:
  AesCipher cipher_;
  Direction direction_;
};

// A Diffie-Hellman key pair of one group, and the secret it shares with a
// peer's public key. Numbers are big-endian at their minimal length.
class RtmfpDiffieHellman {
 public:
  // Groups 2, 5 and 14; 0 for other ids.
  static size_t privateKeyLength(int group);
  static bool supportedGroup(int group) { return privateKeyLength(group) != 0; }

  // A key pair of `group` from `privateKey` (any length; leading zeros do
  // not matter). False for an unknown group.
  bool setPrivateKey(int group, std::span<const uint8_t> privateKey);
  // A fresh private key of the group's length (twice it when `doubled`).
  bool generate(int group, bool doubled);

  const RtmfpBytes& publicKey() const { return publicKey_; }
  int group() const { return group_; }

  // The shared secret with the peer's key; false for a refused key:
  // Y <= 1, Y >= p - 1, or a key with too little structure (fewer than 16
  // one bits or 16 zero bits from its highest set bit on).
  bool computeSharedSecret(std::span<const uint8_t> peerKey, RtmfpBytes& secret) const;
  static bool peerKeyAcceptable(int group, std::span<const uint8_t> peerKey);

 private:
  int group_ = -1;
  RtmfpBytes privateKey_;
  RtmfpBytes publicKey_;
};

}  // namespace tuvo
