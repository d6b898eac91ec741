// The multi-precision arithmetic under Diffie-Hellman against libcrypto's
// BIGNUM, on random values of many sizes and on the edges where the
// algorithms change course (window sizes, normalisation shifts, one-limb
// divisors, signs, carries across whole limbs).
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpBigInteger.h"

namespace tuvo::rtmfp {
namespace {

struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bnOfHex(const char* hex) {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, hex);
  return Bn(n);
}

std::string hexOf(const BIGNUM* n) {
  char* text = BN_bn2hex(n);
  std::string out = text;
  OPENSSL_free(text);
  return out;
}

// Our value as libcrypto's, through the big-endian bytes and the sign.
Bn toBn(const BigInteger& value) {
  size_t length = 0;
  value.writeBytes(nullptr, length);
  std::vector<uint8_t> bytes(length);
  EXPECT_EQ(value.writeBytes(bytes.data(), length), 0);
  Bn n(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr));
  BN_set_negative(n.get(), value.negative() && !value.isZero());
  return n;
}

int signOf(int comparison) { return (comparison > 0) - (comparison < 0); }

std::string hexOf(const BigInteger& value) { return hexOf(toBn(value).get()); }

void fromBn(BigInteger& out, const BIGNUM* n) {
  std::vector<uint8_t> bytes(size_t(BN_num_bytes(n)));
  BN_bn2bin(n, bytes.data());
  ASSERT_EQ(out.readBytes(bytes.data(), bytes.size()), 0);
  if (BN_is_negative(n)) {
    BigInteger zero;
    ASSERT_EQ(zero.setInt(0), 0);
    ASSERT_EQ(BigInteger::subtract(out, zero, out), 0);
  }
}

class Values {
 public:
  explicit Values(uint32_t seed) : random_(seed) {}
  // A random value of exactly `bits` bits (0 gives zero); runs of all-ones
  // and all-zero limbs make the carries and borrows cross whole limbs.
  Bn make(int bits, bool negative = false) {
    Bn n(BN_new());
    if (bits > 0) {
      std::vector<uint8_t> bytes(size_t(bits + 7) / 8);
      int style = int(random_() % 4);
      for (uint8_t& b : bytes) b = style == 0 ? 0xff : style == 1 ? uint8_t(random_() % 2 ? 0 : 0xff) : uint8_t(random_());
      int extra = int(bytes.size() * 8) - bits;
      bytes[0] = uint8_t(bytes[0] & (0xff >> extra)) | uint8_t(0x80 >> extra);
      BN_bin2bn(bytes.data(), int(bytes.size()), n.get());
    }
    BN_set_negative(n.get(), negative);
    return n;
  }
  Bn makeOdd(int bits) {
    Bn n = make(bits);
    BN_set_bit(n.get(), 0);
    return n;
  }
  int bits(int limit) { return 1 + int(random_() % uint32_t(limit)); }
  bool coin() { return random_() % 2; }

 private:
  std::mt19937 random_;
};

TEST(RtmfpBigInteger, BytesRoundTripAndReportTheNeededLength) {
  BigInteger value;
  const uint8_t bytes[] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(value.readBytes(bytes, sizeof bytes), 0);
  EXPECT_EQ(value.bitLength(), 65u);  // 01 then eight bytes
  size_t length = 0;
  EXPECT_EQ(value.writeBytes(nullptr, length), BigInteger::kBufferTooSmall);
  EXPECT_EQ(length, 9u);
  uint8_t out[12];
  length = sizeof out;
  ASSERT_EQ(value.writeBytes(out, length), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), std::vector<uint8_t>(bytes, bytes + 12));  // right-aligned
  length = 8;
  EXPECT_EQ(value.writeBytes(out, length), BigInteger::kBufferTooSmall);
  EXPECT_EQ(length, 9u);
  // Zero needs no bytes at all.
  BigInteger zero;
  ASSERT_EQ(zero.setInt(0), 0);
  length = 0;
  EXPECT_EQ(zero.writeBytes(nullptr, length), 0);
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(zero.readBytes(bytes, 3), 0);
  EXPECT_TRUE(zero.isZero());
}

TEST(RtmfpBigInteger, SignedSumsDifferencesAndShiftsMatchLibcrypto) {
  Values values(1);
  Bn expected(BN_new());
  for (int round = 0; round < 400; ++round) {
    Bn a = values.make(values.bits(700) - 1, values.coin());
    Bn b = values.make(values.coin() ? BN_num_bits(a.get()) : values.bits(700) - 1, values.coin());
    BigInteger x, y, out;
    fromBn(x, a.get());
    fromBn(y, b.get());
    SCOPED_TRACE(hexOf(a.get()) + " " + hexOf(b.get()));
    ASSERT_EQ(BigInteger::add(out, x, y), 0);
    BN_add(expected.get(), a.get(), b.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get()));
    ASSERT_EQ(BigInteger::subtract(out, x, y), 0);
    BN_sub(expected.get(), a.get(), b.get());
    EXPECT_EQ(hexOf(out), hexOf(expected.get()));
    EXPECT_EQ(BigInteger::compare(x, y), signOf(BN_cmp(a.get(), b.get())));
    EXPECT_EQ(BigInteger::compareMagnitude(x, y), signOf(BN_ucmp(a.get(), b.get())));
    // In place: x = x - y.
    ASSERT_EQ(BigInteger::subtract(x, x, y), 0);
    EXPECT_EQ(hexOf(x), hexOf(expected.get()));

    int shift = int(values.bits(300)) - 1;
    fromBn(x, a.get());
    ASSERT_EQ(x.shiftLeft(uint32_t(shift)), 0);
    BN_lshift(expected.get(), a.get(), shift);
    EXPECT_EQ(hexOf(x), hexOf(expected.get()));
    fromBn(x, a.get());
    ASSERT_EQ(x.shiftRight(uint32_t(shift)), 0);
    BN_rshift(expected.get(), a.get(), shift);
    if (BN_is_zero(expected.get())) BN_set_negative(expected.get(), 0);
    EXPECT_EQ(hexOf(x), hexOf(expected.get()));
  }
}

TEST(RtmfpBigInteger, MagnitudeSubtractionOfALargerValueIsRefused) {
  BigInteger small, large, out;
  ASSERT_EQ(small.setInt(5), 0);
  ASSERT_EQ(large.setInt(-6), 0);
  EXPECT_EQ(BigInteger::subtractMagnitude(out, small, large), BigInteger::kNegativeResult);
  ASSERT_EQ(BigInteger::subtractMagnitude(out, large, small), 0);
  EXPECT_EQ(hexOf(out), "01");
  ASSERT_EQ(BigInteger::addMagnitude(out, large, small), 0);
  EXPECT_EQ(hexOf(out), "0B");
}

TEST(RtmfpBigInteger, RemainderMatchesLibcrypto) {
  Values values(2);
  Bn expected(BN_new());
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
  // a mod b into another value and in place, against libcrypto's.
  auto check = [&](const Bn& a, const Bn& b) {
    SCOPED_TRACE(hexOf(a.get()) + " mod " + hexOf(b.get()));
    BigInteger x, y, r;
    fromBn(x, a.get());
    fromBn(y, b.get());
    ASSERT_EQ(BigInteger::remainder(r, x, y), 0);
    BN_nnmod(expected.get(), a.get(), b.get(), context.get());
    EXPECT_EQ(hexOf(r), hexOf(expected.get()));
    EXPECT_FALSE(r.negative());
    ASSERT_EQ(BigInteger::remainder(x, x, y), 0);
    EXPECT_EQ(hexOf(x), hexOf(expected.get()));
  };
  for (int round = 0; round < 600; ++round) {
    // Divisors of one limb, of top limbs with every normalisation shift,
    // and dividends shorter than, as long as and far longer than them.
    int divisorBits = round % 3 == 0 ? values.bits(64) : values.bits(1100);
    int dividendBits = round % 5 == 0 ? values.bits(divisorBits) : divisorBits + values.bits(1200) - 1;
    check(values.make(dividendBits, values.coin()), values.make(divisorBits));
  }
  // A quotient limb whose estimate survives the two-limb correction and is
  // still one too big: the division must add the divisor back.
  check(bnOfHex("FFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFE00000000000000027FFFFFFFFFFFFFFF"),
        bnOfHex("FFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFE7FFFFFFFFFFFFFFF"));
  BigInteger seven, zero, r;
  ASSERT_EQ(seven.setInt(7), 0);
  ASSERT_EQ(zero.setInt(0), 0);
  EXPECT_EQ(BigInteger::remainder(r, seven, zero), BigInteger::kDivisionByZero);
}

TEST(RtmfpBigInteger, MontgomeryInverseOfOddLimbs) {
  std::mt19937_64 random(3);
  std::vector<uint64_t> limbs = {1, 3, 5, 7, 11, 0xffffffffffffffffull, 0x8000000000000001ull};
  for (int i = 0; i < 200; ++i) limbs.push_back(random() | 1);
  for (uint64_t n0 : limbs) EXPECT_EQ(n0 * BigInteger::montgomeryInverse(n0), ~uint64_t(0)) << n0;
}

TEST(RtmfpBigInteger, ExpModMatchesLibcryptoAcrossWindowSizes) {
  Values values(4);
  Bn expected(BN_new());
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
  // Exponent lengths on both sides of every window-size change, and the
  // lengths RTMFP's keys have.
  const int exponentBits[] = {0, 1, 2, 23, 24, 79, 80, 239, 240, 671, 672, 128, 256, 384, 1024, 2048};
  const int modulusBits[] = {1, 63, 64, 65, 127, 500, 1024, 1536, 2048};
  for (int eb : exponentBits) {
    for (int nb : modulusBits) {
      SCOPED_TRACE(std::to_string(eb) + "-bit exponent, " + std::to_string(nb) + "-bit modulus");
      Bn n = values.makeOdd(nb);
      // Bases below, equal to and above the modulus, and negative ones.
      int baseBits = values.coin() ? values.bits(nb) : nb + values.bits(200);
      Bn a = values.make(baseBits, values.coin());
      Bn e = values.make(eb);
      BigInteger x, base, exponent, modulus;
      fromBn(base, a.get());
      fromBn(exponent, e.get());
      fromBn(modulus, n.get());
      ASSERT_EQ(BigInteger::expMod(x, base, exponent, modulus), 0);
      Bn positive(BN_new());
      BN_nnmod(positive.get(), a.get(), n.get(), context.get());
      BN_mod_exp(expected.get(), positive.get(), e.get(), n.get(), context.get());
      EXPECT_EQ(hexOf(x), hexOf(expected.get())) << hexOf(a.get()) << " ^ " << hexOf(e.get()) << " mod " << hexOf(n.get());
    }
  }
  EXPECT_EQ(BigInteger::windowSize(23), 1);
  EXPECT_EQ(BigInteger::windowSize(24), 3);
}

TEST(RtmfpBigInteger, ExpModRefusesEvenAndNegativeModuli) {
  BigInteger x, a, e, n;
  ASSERT_EQ(a.setInt(3), 0);
  ASSERT_EQ(e.setInt(5), 0);
  for (int32_t modulus : {0, 10, -7}) {
    ASSERT_EQ(n.setInt(modulus), 0);
    EXPECT_EQ(BigInteger::expMod(x, a, e, n), BigInteger::kBadModulus) << modulus;
  }
}

}  // namespace
}  // namespace tuvo::rtmfp
