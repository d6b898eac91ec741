#pragma once

// The primitives of RTMFP's session keying and packet protection: SHA-256 and
// HMAC-SHA-256 (platform/linux/port/Sha256.h), AES-128-CBC with a zero initialization vector
// and no padding (RtmfpAes.h; the caller pads to whole blocks). The
// Diffie-Hellman key exchange is RtmfpDiffieHellman.h.

#include <array>
#include <cstddef>
#include <cstdint>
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

}  // namespace tuvo
