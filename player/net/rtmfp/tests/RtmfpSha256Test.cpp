// The SHA-256 the library digests with (the port's, over libcrypto's digest
// routine) and our HMAC-SHA-256 over it, against the published vectors and
// against libcrypto's provider interface for the same inputs.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/port/Sha256.h"
#include "player/net/rtmfp/tests/RtmfpCryptoPath.h"

namespace tuvo {
namespace {

// Writes two lower-case digits a byte, high half first, so 0x0a gives "0a". The published vectors
// are spelled the same way, which lets the tests compare plain strings.
std::string digestHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The check is EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns a string. A failed call is recorded and the caller's comparison still
// runs.
std::string ourSha(const std::vector<uint8_t>& data) {
  uint8_t out[32];
  EXPECT_TRUE(computeSha256(data.data(), data.size(), out));
  return digestHex(out, 32);
}

std::string ourHmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  uint8_t out[32];
  EXPECT_TRUE(computeHmacSha256(key.data(), key.size(), data.data(), data.size(), out));
  return digestHex(out, 32);
}

// The reference digest for ourSha. The hex covers the length libcrypto reports, not a fixed 32.
std::string opensslSha(const std::vector<uint8_t>& data) {
  uint8_t out[32];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr);
  return digestHex(out, length);
}

std::string opensslHmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  uint8_t out[32];
  unsigned int length = 0;
  // An empty vector's data() may be null, and libcrypto's HMAC interface can take a null key to
  // mean something other than an empty one. Empty inputs therefore point at this byte; their
  // length stays 0, so it is not read.
  static const uint8_t none = 0;
  HMAC(EVP_sha256(), key.empty() ? &none : key.data(), int(key.size()), data.empty() ? &none : data.data(),
       data.size(), out, &length);
  return digestHex(out, length);
}

std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(RtmfpSha256, MatchesPublishedVectors) {
  // FIPS 180-4 examples: one block, two blocks, a million bytes.
  EXPECT_EQ(ourSha(textBytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes of text plus the 0x80 byte and the 8-byte length make 65, one more than a 64-byte
  // block holds.
  EXPECT_EQ(ourSha(textBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(ourSha(std::vector<uint8_t>(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(ourSha({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The empty message again, this time with a pointer that is certainly null.
  uint8_t out[32];
  EXPECT_TRUE(computeSha256(nullptr, 0, out));
  EXPECT_EQ(digestHex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RtmfpSha256, HmacMatchesRfc4231) {
  // Test cases 3, 6 and 7: a short key, keys longer than a block.
  EXPECT_EQ(ourHmac(std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd)),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe");
  // A 131-byte key is over the 64-byte block, so HMAC uses its SHA-256 digest as the key.
  EXPECT_EQ(ourHmac(std::vector<uint8_t>(131, 0xaa), textBytes("Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(ourHmac(std::vector<uint8_t>(131, 0xaa),
                 textBytes("This is a test using a larger than block-size key and a larger than block-size data. "
                         "The key needs to be hashed before being used by the HMAC algorithm.")),
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
}

using RtmfpSha256Path = rtmfptest::CryptoPathTest;

TEST_P(RtmfpSha256Path, AgreesWithLibcryptoOverATableOfInputs) {
  // Every message length across the padding boundaries (55/56 and 119/120
  // bytes), with keys below, at and above the block size.
  std::mt19937 random(20261228);
  const size_t keyLengths[] = {0, 1, 20, 32, 63, 64, 65, 100, 131, 200};
  // The key length follows from the message length modulo 10: message length 55 goes with a
  // 64-byte key, 56 with a 65-byte one, 120 with an empty one. The fixed seed makes a failure
  // repeatable.
  for (size_t length = 0; length <= 300; ++length) {
    std::vector<uint8_t> data(length);
    for (auto& b : data) b = uint8_t(random());
    std::vector<uint8_t> key(keyLengths[length % std::size(keyLengths)]);
    for (auto& b : key) b = uint8_t(random());
    ASSERT_EQ(ourSha(data), opensslSha(data)) << "length " << length;
    ASSERT_EQ(ourHmac(key, data), opensslHmac(key, data)) << "length " << length << " key " << key.size();
  }
}

TEST_P(RtmfpSha256Path, PiecewiseUpdatesGiveTheOneShotDigest) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(1000);
  for (auto& b : data) b = uint8_t(random());
  for (int round = 0; round < 20; ++round) {
    Sha256Context context;
    size_t at = 0;
    while (at < data.size()) {
      // A step may be 0, so empty updates are covered too, and one of up to 129 bytes can span two
      // block boundaries. The minimum keeps the last piece inside the data.
      size_t step = std::min<size_t>(data.size() - at, random() % 130);
      ASSERT_TRUE(context.update(data.data() + at, step));
      at += step;
    }
    uint8_t out[32];
    ASSERT_TRUE(context.final(out));
    EXPECT_EQ(digestHex(out, 32), opensslSha(data));
  }
}

TEST(RtmfpSha256, MisuseFailsAndFinishedContextsStayFinished) {
  Sha256Context context;
  uint8_t first[32], second[32];
  // A null pointer with a non-zero length is refused, yet the context still takes the input that
  // follows.
  EXPECT_FALSE(context.update(nullptr, 3));
  ASSERT_TRUE(context.update(reinterpret_cast<const uint8_t*>("abc"), 3));
  ASSERT_TRUE(context.final(first));
  // Asking again without new input must repeat the digest.
  ASSERT_TRUE(context.final(second));
  EXPECT_EQ(digestHex(first, 32), digestHex(second, 32));
  EXPECT_FALSE(context.final(nullptr));
  // More input after the digest is refused, and the context stays unusable.
  EXPECT_FALSE(context.update(reinterpret_cast<const uint8_t*>("d"), 1));
  EXPECT_FALSE(context.final(second));
  // Only init() is used to bring the context back; the digest of "abc" then has to equal the first
  // one, so nothing of the earlier input may remain.
  context.init();
  ASSERT_TRUE(context.update(reinterpret_cast<const uint8_t*>("abc"), 3));
  ASSERT_TRUE(context.final(second));
  EXPECT_EQ(digestHex(second, 32), digestHex(first, 32));

  HmacSha256 keyed;
  EXPECT_FALSE(keyed.init(nullptr, 4));
}

// The key is given once, and reset() has to return to the keyed state without it. At 65 bytes it
// is just over a block, so the hashed form of the key must survive as well. Bytes left from one
// message would change the next digest.
TEST_P(RtmfpSha256Path, ResetServesTheNextMessageUnderTheSameKey) {
  const std::vector<uint8_t> key(65, 0x42);
  HmacSha256 keyed;
  ASSERT_TRUE(keyed.init(key.data(), key.size()));
  const std::vector<uint8_t> messages[] = {textBytes("first message"), textBytes(""), std::vector<uint8_t>(200, 9)};
  for (const auto& message : messages) {
    // Also called before the first message, so a reset straight after init() must do no harm.
    keyed.reset();
    ASSERT_TRUE(keyed.update(message.data(), message.size()));
    uint8_t out[32];
    ASSERT_TRUE(keyed.final(out));
    EXPECT_EQ(digestHex(out, 32), opensslHmac(key, message));
  }
}

// gtest runs TEST_P bodies only for the parameters their suite is instantiated with; the plain
// TEST cases above do not depend on this line.
TUVO_CRYPTO_PATHS(RtmfpSha256Path);

}  // namespace
}  // namespace tuvo
