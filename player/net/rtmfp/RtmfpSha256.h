#pragma once

// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104, 64-byte blocks), the
// library's only digest and message authentication code. Neither allocates;
// every operation returns false for a misuse instead of a wrong answer.

#include <cstddef>
#include <cstdint>

namespace tuvo {

class Sha256Context {
 public:
  static constexpr size_t kDigestSize = 32;
  static constexpr size_t kBlockSize = 64;

  Sha256Context() { init(); }
  ~Sha256Context();

  void init();
  // Null bytes with a nonzero length fail. A finished context refuses more
  // input and stays refusing until `init`.
  bool update(const uint8_t* bytes, size_t length);
  // Pads and finishes on the first call; later calls write the same digest.
  bool final(uint8_t out[kDigestSize]);

 private:
  void compress();

  uint32_t hash_[8];
  uint64_t bitLength_ = 0;
  uint32_t blockIndex_ = 0;
  uint8_t block_[kBlockSize];
  bool computed_ = false;
  bool unusable_ = false;
};

// A keyed HMAC-SHA-256 that serves any number of messages through `reset`,
// `update` and `final`.
class HmacSha256 {
 public:
  // Keys longer than a block are replaced by their digest.
  bool init(const uint8_t* key, size_t length);
  // A new message under the same key.
  void reset() { working_ = inner_; }
  bool update(const uint8_t* bytes, size_t length) { return working_.update(bytes, length); }
  // The tag of the current message; the object stays keyed.
  bool final(uint8_t out[Sha256Context::kDigestSize]);

 private:
  Sha256Context inner_;
  Sha256Context outer_;
  Sha256Context working_;
};

bool computeSha256(const uint8_t* bytes, size_t length, uint8_t out[Sha256Context::kDigestSize]);
bool computeHmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                       uint8_t out[Sha256Context::kDigestSize]);

}  // namespace tuvo
