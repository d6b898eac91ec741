#pragma once

// Multi-precision integers for RTMFP's Diffie-Hellman: a sign and a
// magnitude in 64-bit limbs, least significant first. The only heavy
// operation is sliding-window Montgomery exponentiation (expMod). A value
// never shrinks its allocation, and every limb array is zeroed before it is
// released: these numbers hold private keys and shared secrets.
//
// Operations return 0 or one of the Result codes; an operation that fails
// leaves its output as it was or in a valid (if meaningless) state. Outputs
// may be the same object as inputs.

#include <cstddef>
#include <cstdint>

namespace tuvo::rtmfp {

class BigInteger {
 public:
  enum Result : int {
    kOk = 0,
    kNoMemory = 1,
    kBadModulus = 4,      // expMod: modulus negative or even
    kBufferTooSmall = 6,  // writeBytes: the needed length is reported
    kNegativeResult = 8,  // subtractMagnitude of a larger magnitude
    kDivisionByZero = 10,
  };

  BigInteger() = default;
  ~BigInteger() { release(); }
  BigInteger(const BigInteger&) = delete;
  BigInteger& operator=(const BigInteger&) = delete;

  // Several values at once: init makes each an empty value (zero), free
  // zeroes and releases each one's limbs.
  template <class... Values>
  static void init(Values&... values) {
    (values.release(), ...);
  }
  template <class... Values>
  static void free(Values&... values) {
    (values.release(), ...);
  }

  // At least `limbs` limbs, the new ones zero.
  int grow(uint32_t limbs);
  int setInt(int32_t value);
  // Big-endian bytes, leading zeros skipped; the value is non-negative.
  int readBytes(const uint8_t* bytes, size_t length);
  // Right-aligned big-endian into `length` bytes. When the magnitude needs
  // more, `length` becomes the needed count and the result is
  // kBufferTooSmall: ask with 0 first to learn the exact size.
  int writeBytes(uint8_t* buffer, size_t& length) const;
  uint32_t bitLength() const;

  static int copy(BigInteger& x, const BigInteger& a);
  // -1, 0 or 1.
  static int compare(const BigInteger& a, const BigInteger& b);
  static int compareMagnitude(const BigInteger& a, const BigInteger& b);
  // Signed x = a + b and x = a - b.
  static int add(BigInteger& x, const BigInteger& a, const BigInteger& b);
  static int subtract(BigInteger& x, const BigInteger& a, const BigInteger& b);
  // x = |a| + |b|; x = |a| - |b|, kNegativeResult when |b| > |a|.
  static int addMagnitude(BigInteger& x, const BigInteger& a, const BigInteger& b);
  static int subtractMagnitude(BigInteger& x, const BigInteger& a, const BigInteger& b);
  int shiftLeft(uint32_t bits);
  int shiftRight(uint32_t bits);
  // The multiply-accumulate inner loop: d[0..count) += s[0..count) * b,
  // returning the carry out of the top limb.
  static uint64_t multiplyByLimb(uint64_t* d, const uint64_t* s, size_t count, uint64_t b);
  // r = a mod b in 0 .. |b| - 1.
  static int remainder(BigInteger& r, const BigInteger& a, const BigInteger& b);
  // a = a * b * R^-1 mod n, with R = 2^(64 * limbs of n) and mPrime =
  // -n^-1 mod 2^64; a and b below n; t is scratch.
  static int montgomeryMultiply(BigInteger& a, const BigInteger& b, const BigInteger& n, uint64_t mPrime,
                                BigInteger& t);
  // -n^-1 mod 2^64 for an odd n.
  static uint64_t montgomeryInverse(uint64_t n0);
  // x = a ^ e mod n for an odd positive n.
  static int expMod(BigInteger& x, const BigInteger& a, const BigInteger& e, const BigInteger& n);
  // The window size expMod uses for an exponent of `bits` bits.
  static int windowSize(uint32_t bits);

  bool negative() const { return sign_ < 0; }
  bool isZero() const { return usedLimbs() == 0; }
  uint32_t limbCount() const { return count_; }
  const uint64_t* limbs() const { return limbs_; }

 private:
  void release();
  void swap(BigInteger& other);
  // Limbs up to the highest non-zero one.
  uint32_t usedLimbs() const;
  void setZero();
  // x = a + b with b taken as having the sign signB (+1 or -1).
  static int addSigned(BigInteger& x, const BigInteger& a, const BigInteger& b, int signB);

  int32_t sign_ = 0;  // +1 or -1; 0 only in a value never grown (counts as +1)
  uint32_t count_ = 0;
  uint64_t* limbs_ = nullptr;
};

}  // namespace tuvo::rtmfp
