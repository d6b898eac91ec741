/*
 * Supplies the digests, byte comparison, random bytes and AES-CBC runs that RTMFP keying builds
 * on. The hash functions return their result by value, while random bytes and cipher output go to
 * the caller's buffer, with a bool telling whether the call succeeded.
 */
#include "player/net/rtmfp/RtmfpCipher.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/linux/port/Sha256.h"

namespace tuvo {


RtmfpDigest rtmfpSha256(std::span<const uint8_t> data) {
  RtmfpDigest out{};
  computeSha256(data.data(), data.size(), out.data());
  return out;
}

RtmfpDigest rtmfpHmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  RtmfpDigest out{};
  computeHmacSha256(key.data(), key.size(), data.data(), data.size(), out.data());
  return out;
}

bool rtmfpConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t count) {
  // Every byte is looked at; the optimiser cannot stop early through the volatile sum.
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < count; ++i) difference = uint8_t(difference | (a[i] ^ b[i]));
  return difference == 0;
}

bool rtmfpRandomBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    ssize_t n = getrandom(out, count, 0);
    if (n < 0) {
      // A signal interrupted the call before any bytes arrived, so the same request is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    // getrandom may deliver fewer bytes than asked, so the loop continues with the rest.
    out += n;
    count -= size_t(n);
  }
  return true;
}

RtmfpAesCbc::RtmfpAesCbc(const uint8_t key[16], Direction direction) : direction_(direction) {
  cipher_.setKey(key, AesCipher::KeySize::Bits128, direction == Direction::Decrypt);
}

bool RtmfpAesCbc::run(const uint8_t* in, uint8_t* out, size_t count) {
  // Nothing is padded or cut: a count of 20 is refused before any output is written.
  if (!ok() || count % 16 != 0) return false;
  // Every call is a new chain from the zero vector.
  uint8_t chain[16] = {};
  return direction_ == Direction::Encrypt ? cipher_.encryptCbc(chain, in, count / 16, out)
                                          : cipher_.decryptCbc(chain, in, count / 16, out);
}

}  // namespace tuvo
