#pragma once

// Finite-field Diffie-Hellman over the three published MODP groups RTMFP
// keys its sessions with: 2 (1024 bits, RFC 2409), 5 (1536 bits) and 14
// (2048 bits, RFC 3526), all with generator 2. Numbers are big-endian; a
// computed key or secret has no leading zero bytes, so it may be shorter
// than the prime. The arithmetic is RtmfpBigInteger's.

#include <cstddef>
#include <cstdint>
#include <span>

#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo::rtmfp {

class DiffieHellman {
 public:
  // Fills a buffer with random bytes; false when the source failed.
  using RandomSource = bool (*)(uint8_t* out, size_t count);

  DiffieHellman() = default;
  ~DiffieHellman();
  DiffieHellman(const DiffieHellman&) = delete;
  DiffieHellman& operator=(const DiffieHellman&) = delete;

  // The group's generator and prime; false for an id outside the table.
  // `privateKeyLength` (may be null) receives the group's private key size.
  bool useGroup(int id, size_t* privateKeyLength);
  // The private key size of a group in the table, 0 for other ids.
  static size_t groupPrivateKeyLength(int id);

  // Each setter discards a computed public key and shared secret.
  bool setGenerator(uint32_t generator);  // accepts generator > 1 only
  bool setPrime(std::span<const uint8_t> prime);
  bool setPrivateKey(std::span<const uint8_t> privateKey);
  bool generatePrivateKey(size_t length, RandomSource source);

  // generator ^ private key mod prime, computed on first use; null until
  // generator, prime and private key are set, or when the arithmetic fails.
  const RtmfpBytes* publicKey();
  // The secret shared with a peer's public key Y. Refused: Y <= 1,
  // Y >= prime - 1, and a Y with too little structure (it must show more
  // than 15 one bits and more than 15 zero bits from its highest set bit on).
  bool computeSharedSecret(std::span<const uint8_t> peerKey);
  // Null unless the last computeSharedSecret succeeded.
  const RtmfpBytes* sharedSecret() const;

  static bool peerKeyHasStructure(std::span<const uint8_t> peerKey);

 private:
  enum : uint8_t {
    kGeneratorSet = 1 << 0,
    kPrimeSet = 1 << 1,
    kPrivateKeySet = 1 << 2,
    kPublicKeyComputed = 1 << 3,
    kSecretComputed = 1 << 4,
  };
  void forgetResults() { state_ &= uint8_t(~(kPublicKeyComputed | kSecretComputed)); }

  uint32_t generator_ = 0;
  RtmfpBytes prime_;
  RtmfpBytes privateKey_;
  RtmfpBytes publicKey_;
  RtmfpBytes sharedSecret_;
  uint8_t state_ = 0;
};

}  // namespace tuvo::rtmfp
