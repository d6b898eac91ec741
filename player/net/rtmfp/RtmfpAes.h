#pragma once

// AES (FIPS 197) with 128-, 192- or 256-bit keys, one direction per keying,
// and CBC over whole 16-byte blocks. Table-driven: each round is four table
// look-ups per column; where the processor has AES instructions the same
// schedule runs through them instead (CBC decryption four blocks at a time).
// Nothing allocates; a misuse is a false result with no output written.

#include <cstddef>
#include <cstdint>

namespace tuvo {

class AesCipher {
 public:
  static constexpr size_t kBlockSize = 16;
  enum class KeySize { Bits128 = 0, Bits192 = 1, Bits256 = 2 };

  AesCipher() = default;
  ~AesCipher();
  AesCipher(const AesCipher&) = delete;
  AesCipher& operator=(const AesCipher&) = delete;

  // Expands `key` (16, 24 or 32 bytes by `size`) for one direction; keying
  // again replaces the schedule and may change the direction.
  bool setKey(const uint8_t* key, KeySize size, bool decrypt);
  bool keyed() const { return keyed_; }
  bool isDecryptor() const { return !encrypts_; }

  bool encryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
  bool decryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
  // CBC over `blocks` blocks; `chain` holds the vector on entry and the last
  // cipher block on return. `in` and `out` may be the same buffer.
  bool encryptCbc(uint8_t chain[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) const;
  bool decryptCbc(uint8_t chain[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) const;

 private:
  void encryptOne(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
  void decryptOne(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

  int rounds_ = 0;
  uint32_t schedule_[60] = {};
  // The schedule as bytes in block order, the form the AES instructions take
  // (for decryption already the equivalent inverse cipher's keys).
  alignas(16) uint8_t scheduleBytes_[15][16] = {};
  bool encrypts_ = false;
  bool keyed_ = false;
};

}  // namespace tuvo
