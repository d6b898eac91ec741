// Our AES against the FIPS 197 examples and against libcrypto's AES-CBC for
// the same keys and texts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpAes.h"
#include "player/net/rtmfp/tests/RtmfpCryptoPath.h"

namespace tuvo {
namespace {

// Takes two digits at a time; an odd last digit is dropped, and std::stoi throws on a pair that
// does not start with a hex digit.
std::vector<uint8_t> aesHexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One row of the table: the name becomes the test's suffix, and key and cipher are hex text. The
// key's length has to match the size, because setKey is given only a pointer and the size.
struct Fips197Example {
  const char* name;
  AesCipher::KeySize size;
  const char* key;
  const char* cipher;
};

// Appendix C: plain text 00112233...ff under the keys 000102...
const Fips197Example kExamples[] = {
    {"Aes128", AesCipher::KeySize::Bits128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Aes192", AesCipher::KeySize::Bits192, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"Aes256", AesCipher::KeySize::Bits256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089"},
};

class RtmfpAesExample : public testing::TestWithParam<Fips197Example> {};

// Decryption is fed the block just encrypted, not the expected text, so the second half also shows
// that the two directions undo each other.
TEST_P(RtmfpAesExample, BothDirectionsMatchTheExample) {
  const auto& example = GetParam();
  auto key = aesHexBytes(example.key);
  auto plain = aesHexBytes("00112233445566778899aabbccddeeff");
  auto expected = aesHexBytes(example.cipher);
  // A cipher object holds a key for one direction, chosen by setKey's last argument (true for
  // decryption), hence two objects.
  AesCipher encrypt, decrypt;
  ASSERT_TRUE(encrypt.setKey(key.data(), example.size, false));
  ASSERT_TRUE(decrypt.setKey(key.data(), example.size, true));
  uint8_t out[16], back[16];
  ASSERT_TRUE(encrypt.encryptBlock(plain.data(), out));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), expected);
  ASSERT_TRUE(decrypt.decryptBlock(out, back));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain);
}

// Naming the cases after the table's rows makes a failure read as Aes192 instead of an index.
// GoogleTest accepts only unique alphanumeric names here.
INSTANTIATE_TEST_SUITE_P(Fips197, RtmfpAesExample, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Fips197Example>& info) { return std::string(info.param.name); });

// The reference result: CBC from a zero initialisation vector. The plain text must be whole
// 16-byte blocks, as the output has no room for more. The checks are EXPECT because ASSERT would
// need a function returning void.
std::vector<uint8_t> opensslCbc(AesCipher::KeySize size, const std::vector<uint8_t>& key,
                                const std::vector<uint8_t>& plain) {
  const EVP_CIPHER* cipher = size == AesCipher::KeySize::Bits128   ? EVP_aes_128_cbc()
                             : size == AesCipher::KeySize::Bits192 ? EVP_aes_192_cbc()
                                                                   : EVP_aes_256_cbc();
  static const uint8_t zero[16] = {};
  std::vector<uint8_t> out(plain.size());
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, key.data(), zero), 1);
  // With whole blocks and no padding, the single update call yields the complete cipher text, so
  // no final call follows; the check on written confirms it.
  EVP_CIPHER_CTX_set_padding(context, 0);
  EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &written, plain.data(), int(plain.size())), 1);
  EVP_CIPHER_CTX_free(context);
  EXPECT_EQ(size_t(written), plain.size());
  return out;
}

using RtmfpAesPath = rtmfptest::CryptoPathTest;

TEST_P(RtmfpAesPath, CbcAgreesWithLibcryptoOverATableOfInputs) {
  // The fixed seed gives the same keys and texts on every run, so a failure can be repeated.
  std::mt19937 random(20261228);
  const AesCipher::KeySize sizes[] = {AesCipher::KeySize::Bits128, AesCipher::KeySize::Bits192,
                                      AesCipher::KeySize::Bits256};
  const size_t keyBytes[] = {16, 24, 32};
  for (int s = 0; s < 3; ++s) {
    // Block counts from 1 to 40 (16 to 640 bytes) for three key sizes make 120 cases, taking in
    // odd and even counts and lengths on both sides of each power of two up to 32 blocks.
    for (size_t blocks = 1; blocks <= 40; ++blocks) {
      std::vector<uint8_t> key(keyBytes[s]), plain(blocks * 16);
      for (auto& b : key) b = uint8_t(random());
      for (auto& b : plain) b = uint8_t(random());
      AesCipher encrypt, decrypt;
      ASSERT_TRUE(encrypt.setKey(key.data(), sizes[s], false));
      ASSERT_TRUE(decrypt.setKey(key.data(), sizes[s], true));
      // Starts at zero to match the vector used in opensslCbc.
      uint8_t chain[16] = {};
      std::vector<uint8_t> cipher(plain.size());
      ASSERT_TRUE(encrypt.encryptCbc(chain, plain.data(), blocks, cipher.data()));
      ASSERT_EQ(cipher, opensslCbc(sizes[s], key, plain)) << "key " << keyBytes[s] << " blocks " << blocks;
      // encryptCbc must leave the last cipher block in chain, so that a later call could continue
      // the same text.
      EXPECT_EQ(0, std::memcmp(chain, cipher.data() + cipher.size() - 16, 16));
      // Decrypt in place: the buffer is both input and output.
      std::memset(chain, 0, 16);
      // The chain was cleared first because encryption had changed it, and decryption has to start
      // from the same vector. In place, each cipher block is still needed to decrypt the one after
      // it, which an implementation that overwrites too early would get wrong.
      ASSERT_TRUE(decrypt.decryptCbc(chain, cipher.data(), blocks, cipher.data()));
      ASSERT_EQ(cipher, plain) << "key " << keyBytes[s] << " blocks " << blocks;
    }
  }
}

TUVO_CRYPTO_PATHS(RtmfpAesPath);

// Covers the refusals: no key set, a key for the other direction, a null key and a size value of
// 3.
TEST(RtmfpAes, WrongDirectionAndMissingKeysFailWithoutOutput) {
  const uint8_t key[16] = {1, 2, 3};
  uint8_t in[16] = {}, out[16], chain[16] = {};
  AesCipher unkeyed;
  // The fill pattern serves as a marker: the loop further down finds it unchanged only if none of
  // the refused calls wrote to out.
  std::memset(out, 0xee, 16);
  EXPECT_FALSE(unkeyed.encryptBlock(in, out));
  EXPECT_FALSE(unkeyed.decryptCbc(chain, in, 1, out));
  AesCipher decrypt;
  ASSERT_TRUE(decrypt.setKey(key, AesCipher::KeySize::Bits128, true));
  EXPECT_TRUE(decrypt.isDecryptor());
  EXPECT_FALSE(decrypt.encryptBlock(in, out));
  EXPECT_FALSE(decrypt.encryptCbc(chain, in, 1, out));
  EXPECT_FALSE(decrypt.setKey(nullptr, AesCipher::KeySize::Bits128, true));
  EXPECT_FALSE(decrypt.setKey(key, AesCipher::KeySize(3), true));
  for (uint8_t b : out) EXPECT_EQ(b, 0xee);
  // Keying again may change the direction.
  ASSERT_TRUE(decrypt.setKey(key, AesCipher::KeySize::Bits128, false));
  EXPECT_FALSE(decrypt.isDecryptor());
  EXPECT_TRUE(decrypt.encryptBlock(in, out));
  // Zero blocks is a valid request that succeeds, unlike the refusals above.
  EXPECT_TRUE(decrypt.encryptCbc(chain, in, 0, out));
}

}  // namespace
}  // namespace tuvo
