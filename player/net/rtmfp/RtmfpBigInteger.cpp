/*
 * Signed integers of any size, held as 64-bit limbs from the lowest up plus a sign, with the
 * arithmetic that modular exponentiation needs. Operations report failure by return code, and
 * sums, differences and remainders are built in a temporary first, so the output may also be an
 * input. expMod sits on top: it uses remainder to reach Montgomery form, multiplies through
 * montgomeryMultiply, and leaves that form with a last product. count_ is the allocated size,
 * which may exceed the value; usedLimbs gives the real length. Limb buffers are zeroed before they
 * are freed.
 */
#include "player/net/rtmfp/RtmfpBigInteger.h"

#include <algorithm>
#include <new>

#include "player/net/rtmfp/RtmfpSecureZero.h"

namespace tuvo::rtmfp {

namespace {

using Wide = unsigned __int128;

// The trailing parentheses zero the limbs, so memory gained by growing already reads as leading
// zeros. Failure gives null, which grow turns into kNoMemory.
uint64_t* allocateLimbs(uint32_t count) { return new (std::nothrow) uint64_t[count](); }

void releaseLimbs(uint64_t* limbs, uint32_t count) {
  if (!limbs) return;
  rtmfpSecureZero(limbs, size_t(count) * sizeof(uint64_t));
  delete[] limbs;
}

// Magnitudes given by their used limb counts.
int compareLimbs(const uint64_t* a, uint32_t aCount, const uint64_t* b, uint32_t bCount) {
  if (aCount != bCount) return aCount < bCount ? -1 : 1;
  for (uint32_t i = aCount; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Adds `carry` into t[from .. to), always walking the whole range so that
// the cost does not depend on where the carry stops.
void propagateCarry(uint64_t* t, uint32_t from, uint32_t to, uint64_t carry) {
  for (uint32_t k = from; k < to; ++k) {
    uint64_t sum = t[k] + carry;
    // The sum is below the carry only when it wrapped: all ones plus 1 gives 0, and 0 < 1 passes a
    // carry on.
    carry = sum < carry;
    t[k] = sum;
  }
}

#define TUVO_RETURN_IF_FAILED(expression)          \
  do {                                             \
    if (int failed_ = (expression); failed_ != 0) \
      return failed_;                              \
  } while (0)

}  // namespace

void BigInteger::release() {
  releaseLimbs(limbs_, count_);
  limbs_ = nullptr;
  count_ = 0;
  sign_ = 0;
}

void BigInteger::swap(BigInteger& other) {
  std::swap(sign_, other.sign_);
  std::swap(count_, other.count_);
  std::swap(limbs_, other.limbs_);
}

// Finds the length without leading zero limbs; a result of 0 means the value is zero, whether or
// not anything is allocated.
uint32_t BigInteger::usedLimbs() const {
  uint32_t used = count_;
  while (used > 0 && limbs_[used - 1] == 0) --used;
  return used;
}

void BigInteger::setZero() {
  if (count_) std::fill_n(limbs_, count_, 0);
  sign_ = 1;
}

// Keeps the value and never shrinks. The old limbs are wiped on release, and on failure the number
// is left as it was. A number without a sign yet becomes positive.
int BigInteger::grow(uint32_t limbs) {
  if (count_ < limbs) {
    uint64_t* fresh = allocateLimbs(limbs);
    if (!fresh) return kNoMemory;
    if (count_) std::copy_n(limbs_, count_, fresh);
    releaseLimbs(limbs_, count_);
    limbs_ = fresh;
    count_ = limbs;
  }
  if (sign_ == 0) sign_ = 1;
  return kOk;
}

int BigInteger::setInt(int32_t value) {
  TUVO_RETURN_IF_FAILED(grow(1));
  setZero();
  // Widened first, because the magnitude of the smallest int32_t does not fit in 32 bits.
  int64_t wide = value;
  limbs_[0] = uint64_t(wide < 0 ? -wide : wide);
  sign_ = value < 0 ? -1 : 1;
  return kOk;
}

// Reads big-endian bytes. Leading zeros are skipped so they cost no limbs: 9 significant bytes
// need (9 + 7) / 8 = 2 limbs. Empty or all-zero input gives zero.
int BigInteger::readBytes(const uint8_t* bytes, size_t length) {
  size_t start = 0;
  while (start < length && bytes[start] == 0) ++start;
  size_t remaining = length - start;
  if (remaining > size_t(UINT32_MAX) * 8) return kNoMemory;
  TUVO_RETURN_IF_FAILED(grow(uint32_t((remaining + 7) / 8)));
  setZero();
  for (size_t i = 0; i < remaining; ++i) limbs_[i / 8] |= uint64_t(bytes[length - 1 - i]) << (8 * (i % 8));
  return kOk;
}

int BigInteger::writeBytes(uint8_t* buffer, size_t& length) const {
  size_t needed = (size_t(bitLength()) + 7) / 8;
  // When the buffer is too small, length comes back as the size needed and the buffer is not
  // touched.
  if (needed > length) {
    length = needed;
    return kBufferTooSmall;
  }
  std::fill_n(buffer, length, 0);
  // Right-aligned and big-endian, without the sign: 0x1234 in a 4-byte buffer becomes 00 00 12 34.
  for (size_t i = 0; i < needed; ++i) buffer[length - 1 - i] = uint8_t(limbs_[i / 8] >> (8 * (i % 8)));
  return kOk;
}

uint32_t BigInteger::bitLength() const {
  uint32_t used = usedLimbs();
  if (used == 0) return 0;
  // The top used limb is nonzero, which __builtin_clzll requires. Limbs {5, 1} give 64 + (64 - 63)
  // = 65 bits.
  return (used - 1) * 64 + uint32_t(64 - __builtin_clzll(limbs_[used - 1]));
}

int BigInteger::copy(BigInteger& x, const BigInteger& a) {
  if (&x == &a) return kOk;
  uint32_t used = a.usedLimbs();
  TUVO_RETURN_IF_FAILED(x.grow(used));
  x.setZero();
  if (used) std::copy_n(a.limbs_, used, x.limbs_);
  x.sign_ = a.sign_ < 0 ? -1 : 1;
  return kOk;
}

int BigInteger::compareMagnitude(const BigInteger& a, const BigInteger& b) {
  return compareLimbs(a.limbs_, a.usedLimbs(), b.limbs_, b.usedLimbs());
}

int BigInteger::compare(const BigInteger& a, const BigInteger& b) {
  // A zero counts as positive whatever its sign field says, so two zeros always compare equal.
  int signA = a.negative() && !a.isZero() ? -1 : 1;
  int signB = b.negative() && !b.isZero() ? -1 : 1;
  if (signA != signB) return signA < signB ? -1 : 1;
  int magnitude = compareMagnitude(a, b);
  // For two negatives the larger magnitude is the smaller number, hence the flipped result.
  return signA > 0 ? magnitude : -magnitude;
}

int BigInteger::addMagnitude(BigInteger& x, const BigInteger& a, const BigInteger& b) {
  uint32_t aUsed = a.usedLimbs(), bUsed = b.usedLimbs();
  // One limb more than the longer operand leaves room for the final carry.
  uint32_t count = std::max(aUsed, bUsed) + 1;
  BigInteger sum;
  TUVO_RETURN_IF_FAILED(sum.grow(std::max(count, x.count_)));
  uint64_t carry = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Wide s = Wide(i < aUsed ? a.limbs_[i] : 0) + (i < bUsed ? b.limbs_[i] : 0) + carry;
    sum.limbs_[i] = uint64_t(s);
    carry = uint64_t(s >> 64);
  }
  sum.sign_ = 1;
  // Swapped in only when complete, so x may be a or b, and a failed allocation leaves x unchanged.
  x.swap(sum);
  return kOk;
}

// Needs |a| >= |b| and reports kNegativeResult otherwise; signs are ignored and the result is
// positive.
int BigInteger::subtractMagnitude(BigInteger& x, const BigInteger& a, const BigInteger& b) {
  if (compareMagnitude(a, b) < 0) return kNegativeResult;
  uint32_t aUsed = a.usedLimbs(), bUsed = b.usedLimbs();
  BigInteger difference;
  TUVO_RETURN_IF_FAILED(difference.grow(std::max(aUsed, x.count_)));
  uint64_t borrow = 0;
  for (uint32_t i = 0; i < aUsed; ++i) {
    uint64_t left = a.limbs_[i], right = i < bUsed ? b.limbs_[i] : 0;
    uint64_t d = left - right - borrow;
    // A borrow arises from the limbs themselves or from the incoming one: 0 - 0 with a borrow of 1
    // gives all ones and borrows again.
    borrow = (left < right) || (left - right < borrow);
    difference.limbs_[i] = d;
  }
  difference.sign_ = 1;
  x.swap(difference);
  return kOk;
}

int BigInteger::add(BigInteger& x, const BigInteger& a, const BigInteger& b) {
  return addSigned(x, a, b, b.negative() ? -1 : 1);
}

// Subtracting is adding b with its sign flipped; b itself is not changed.
int BigInteger::subtract(BigInteger& x, const BigInteger& a, const BigInteger& b) {
  return addSigned(x, a, b, b.negative() ? 1 : -1);
}

int BigInteger::addSigned(BigInteger& x, const BigInteger& a, const BigInteger& b, int signB) {
  // Read before x is written, because x may be the same object as a.
  int signA = a.negative() ? -1 : 1;
  if (signA == signB) {
    TUVO_RETURN_IF_FAILED(addMagnitude(x, a, b));
    x.sign_ = x.isZero() ? 1 : signA;
    return kOk;
  }
  int sign;
  // With unlike signs the smaller magnitude is taken from the larger, whose sign wins: 3 + (-5)
  // computes 5 - 3 and becomes -2. A zero result is made positive.
  if (compareMagnitude(a, b) >= 0) {
    sign = signA;
    TUVO_RETURN_IF_FAILED(subtractMagnitude(x, a, b));
  } else {
    sign = signB;
    TUVO_RETURN_IF_FAILED(subtractMagnitude(x, b, a));
  }
  x.sign_ = x.isZero() ? 1 : sign;
  return kOk;
}

int BigInteger::shiftLeft(uint32_t bits) {
  uint32_t used = usedLimbs();
  if (used == 0) return grow(0);
  uint32_t limbShift = bits / 64, bitShift = bits % 64;
  if (uint64_t(used) + limbShift + 1 > UINT32_MAX) return kNoMemory;
  // The extra limb catches the bits pushed out of the old top limb.
  TUVO_RETURN_IF_FAILED(grow(used + limbShift + 1));
  auto source = [&](int64_t i) -> uint64_t { return i >= 0 && i < int64_t(used) ? limbs_[i] : 0; };
  // From the top down: each destination limb is at or above the source
  // limbs it reads, and those are read before anything below is written.
  for (int64_t j = int64_t(used) + limbShift; j >= int64_t(limbShift); --j) {
    int64_t i = j - limbShift;
    // Whole-limb shifts take the other branch, because shifting a limb by 64 bits would be
    // undefined.
    limbs_[j] = bitShift ? (source(i) << bitShift) | (source(i - 1) >> (64 - bitShift)) : source(i);
  }
  std::fill_n(limbs_, limbShift, 0);
  return kOk;
}

int BigInteger::shiftRight(uint32_t bits) {
  uint32_t used = usedLimbs();
  uint32_t limbShift = bits / 64, bitShift = bits % 64;
  // Works upwards, the reverse of shiftLeft, since each limb is built from limbs at or above it.
  // Bits shifted out are lost, and limbs past the end read as zero.
  for (uint32_t j = 0; j < used; ++j) {
    uint64_t i = uint64_t(j) + limbShift;
    uint64_t low = i < used ? limbs_[i] >> bitShift : 0;
    uint64_t high = bitShift && i + 1 < used ? limbs_[i + 1] << (64 - bitShift) : 0;
    limbs_[j] = low | high;
  }
  return kOk;
}

// Adds s * b to d in place and returns the carry for the caller to place. The sum cannot overflow
// 128 bits: the largest product plus two full limbs is exactly 2^128 - 1. The blocks of 16 and 8
// give the same result as the single steps.
uint64_t BigInteger::multiplyByLimb(uint64_t* d, const uint64_t* s, size_t count, uint64_t b) {
  uint64_t carry = 0;
  auto step = [&](size_t k) {
    Wide p = Wide(s[k]) * b + d[k] + carry;
    d[k] = uint64_t(p);
    carry = uint64_t(p >> 64);
  };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    for (size_t k = 0; k < 16; ++k) step(i + k);
  }
  for (; i + 8 <= count; i += 8) {
    for (size_t k = 0; k < 8; ++k) step(i + k);
  }
  for (; i < count; ++i) step(i);
  return carry;
}

int BigInteger::remainder(BigInteger& r, const BigInteger& a, const BigInteger& b) {
  uint32_t bUsed = b.usedLimbs();
  if (bUsed == 0) return kDivisionByZero;
  uint32_t aUsed = a.usedLimbs();
  bool aNegative = a.negative() && aUsed > 0;
  BigInteger rest;
  if (compareLimbs(a.limbs_, aUsed, b.limbs_, bUsed) < 0) {
    TUVO_RETURN_IF_FAILED(copy(rest, a));
  } else if (bUsed == 1) {
    uint64_t divisor = b.limbs_[0];
    Wide acc = 0;
    // acc stays below the divisor, so it fits in one limb and can be shifted up by 64 bits without
    // loss.
    for (uint32_t i = aUsed; i-- > 0;) acc = ((acc << 64) | a.limbs_[i]) % divisor;
    TUVO_RETURN_IF_FAILED(rest.grow(1));
    rest.setZero();
    rest.limbs_[0] = uint64_t(acc);
  } else {
    // Long division (Knuth's algorithm D): normalize so that the divisor's
    // top limb has its highest bit set, estimate each quotient limb from
    // the remainder's top two limbs, correct it with the next limbs, then
    // subtract and add back once when the estimate was still one too big.
    int shift = __builtin_clzll(b.limbs_[bUsed - 1]);
    // Scaling both numbers by the same shift scales the remainder too, which is undone at the end.
    // u has an extra limb for the bits shifted out of the dividend's top.
    BigInteger u, v;
    TUVO_RETURN_IF_FAILED(u.grow(aUsed + 1));
    TUVO_RETURN_IF_FAILED(v.grow(bUsed));
    for (uint32_t i = 0; i < bUsed; ++i)
      v.limbs_[i] = (b.limbs_[i] << shift) | (shift && i ? b.limbs_[i - 1] >> (64 - shift) : 0);
    for (uint32_t i = 0; i <= aUsed; ++i) {
      uint64_t here = i < aUsed ? a.limbs_[i] : 0;
      u.limbs_[i] = (here << shift) | (shift && i ? a.limbs_[i - 1] >> (64 - shift) : 0);
    }
    uint64_t* un = u.limbs_;
    const uint64_t* vn = v.limbs_;
    uint64_t top = vn[bUsed - 1], next = vn[bUsed - 2];
    // Each pass removes one quotient limb's worth of the divisor from the running remainder; the
    // quotient itself is not kept.
    for (int64_t j = int64_t(aUsed) - bUsed; j >= 0; --j) {
      Wide numerator = (Wide(un[j + bUsed]) << 64) | un[j + bUsed - 1];
      Wide estimate = numerator / top, rest64 = numerator % top;
      // The first test also guards the second: once the estimate fits in 64 bits, its product with
      // next fits in 128. The loop ends when rest64 outgrows one limb, since the estimate then
      // needs no further correction.
      while ((estimate >> 64) || estimate * next > ((rest64 << 64) | un[j + bUsed - 2])) {
        --estimate;
        rest64 += top;
        if (rest64 >> 64) break;
      }
      uint64_t q = uint64_t(estimate);
      uint64_t borrow = 0, carry = 0;
      for (uint32_t i = 0; i < bUsed; ++i) {
        Wide product = Wide(q) * vn[i] + carry;
        carry = uint64_t(product >> 64);
        uint64_t low = uint64_t(product), left = un[i + j];
        un[i + j] = left - low - borrow;
        borrow = (left < low) || (left - low < borrow);
      }
      uint64_t left = un[j + bUsed];
      un[j + bUsed] = left - carry - borrow;
      bool negative = (left < carry) || (left - carry < borrow);
      if (negative) {
        uint64_t c = 0;
        for (uint32_t i = 0; i < bUsed; ++i) {
          Wide sum = Wide(un[i + j]) + vn[i] + c;
          un[i + j] = uint64_t(sum);
          c = uint64_t(sum >> 64);
        }
        // The carry cancels the borrow that made the top limb wrap.
        un[j + bUsed] += c;
      }
    }
    TUVO_RETURN_IF_FAILED(rest.grow(bUsed));
    rest.setZero();
    for (uint32_t i = 0; i < bUsed; ++i)
      rest.limbs_[i] = (un[i] >> shift) | (shift ? un[i + 1] << (64 - shift) : 0);
  }
  rest.sign_ = 1;
  // The magnitude's remainder of a negative dividend is brought into 0 .. |b| - 1.
  if (aNegative && !rest.isZero()) TUVO_RETURN_IF_FAILED(subtractMagnitude(rest, b, rest));
  TUVO_RETURN_IF_FAILED(r.grow(rest.usedLimbs()));
  return copy(r, rest);
}

uint64_t BigInteger::montgomeryInverse(uint64_t n0) {
  // n0 * n0 = 1 mod 8 for odd n0; the adjustment makes x right mod 16, and
  // each Newton step x = x(2 - n0 x) doubles the correct low bits.
  uint64_t x = n0;
  // For n0 = 3 this makes x = 11, and 3 * 11 = 33 is 1 mod 16. The four steps below then extend 4
  // correct bits to 8, 16, 32 and 64.
  if ((n0 + 2) & 4) x += 8;
  for (int i = 0; i < 4; ++i) x *= 2 - n0 * x;
  // Returns the negated inverse, so that multiplying by it yields the factor that cancels a low
  // limb.
  return 0 - x;
}

// Sets a to a * b / R mod n with R = 2^(64 * limbs). n must be odd, mPrime must come from
// montgomeryInverse of its lowest limb, and a and b must already be reduced below n. b may be a
// itself, as a is written only at the end; t is scratch space and must be a separate object.
int BigInteger::montgomeryMultiply(BigInteger& a, const BigInteger& b, const BigInteger& n, uint64_t mPrime,
                                   BigInteger& t) {
  uint32_t limbs = n.usedLimbs();
  if (limbs == 0) return kBadModulus;
  TUVO_RETURN_IF_FAILED(a.grow(limbs));
  // t holds the running sum (limbs + 2) and the trial subtraction (limbs + 1).
  TUVO_RETURN_IF_FAILED(t.grow(2 * limbs + 3));
  uint64_t* sum = t.limbs_;
  uint64_t* trial = t.limbs_ + limbs + 2;
  std::fill_n(sum, limbs + 2, 0);
  const uint64_t* nl = n.limbs_;
  // Goes by the allocated size rather than the used one, so the work does not depend on leading
  // zero limbs of b.
  uint32_t bLimbs = std::min(b.count_, limbs);
  uint64_t b0 = bLimbs ? b.limbs_[0] : 0;
  for (uint32_t i = 0; i < limbs; ++i) {
    uint64_t ai = a.limbs_[i];
    // u is chosen so that adding u * n clears the lowest limb of the sum.
    uint64_t u = (sum[0] + ai * b0) * mPrime;
    propagateCarry(sum, bLimbs, limbs + 2, multiplyByLimb(sum, b.limbs_, bLimbs, ai));
    propagateCarry(sum, limbs, limbs + 2, multiplyByLimb(sum, nl, limbs, u));
    // sum[0] is zero now: divide by 2^64.
    std::copy(sum + 1, sum + limbs + 2, sum);
    sum[limbs + 1] = 0;
  }
  // sum < 2n: subtract n once when sum >= n. Both outcomes cost the same:
  // the subtraction always runs and the result is chosen by a mask.
  uint64_t borrow = 0;
  for (uint32_t i = 0; i <= limbs; ++i) {
    uint64_t left = sum[i], right = i < limbs ? nl[i] : 0;
    trial[i] = left - right - borrow;
    borrow = (left < right) || (left - right < borrow);
  }
  // A borrow means sum < n, which makes the mask all ones and keeps sum; without one the mask is 0
  // and trial is taken.
  uint64_t keepSum = 0 - borrow;
  for (uint32_t i = 0; i < limbs; ++i) a.limbs_[i] = (sum[i] & keepSum) | (trial[i] & ~keepSum);
  std::fill(a.limbs_ + limbs, a.limbs_ + a.count_, 0);
  a.sign_ = 1;
  return kOk;
}

int BigInteger::windowSize(uint32_t bits) {
  if (bits >= 672) return 6;
  if (bits >= 240) return 5;
  if (bits >= 80) return 4;
  if (bits >= 24) return 3;
  return 1;
}

int BigInteger::expMod(BigInteger& x, const BigInteger& a, const BigInteger& e, const BigInteger& n) {
  // Montgomery reduction needs a modulus that is invertible mod 2^64, so it must be odd.
  if (n.negative() || n.isZero() || !(n.limbs_[0] & 1)) return kBadModulus;
  uint32_t limbs = n.usedLimbs();
  uint32_t exponentBits = e.bitLength();
  int window = windowSize(exponentBits);
  uint64_t mPrime = montgomeryInverse(n.limbs_[0]);

  // Every temporary zeroes its limbs when it goes out of scope.
  BigInteger rr, one, scratch, result;
  // The widest window is 6 bits, so the highest index is 63.
  BigInteger table[64];
  auto multiply = [&](BigInteger& target, const BigInteger& by) {
    return montgomeryMultiply(target, by, n, mPrime, scratch);
  };

  // RR = R^2 mod n with R = 2^(64 limbs).
  TUVO_RETURN_IF_FAILED(rr.setInt(1));
  TUVO_RETURN_IF_FAILED(rr.shiftLeft(128 * limbs));
  TUVO_RETURN_IF_FAILED(remainder(rr, rr, n));
  TUVO_RETURN_IF_FAILED(one.setInt(1));

  // table[1] = a R mod n; result = R mod n (one in Montgomery form).
  if (a.negative() || compareMagnitude(a, n) >= 0)
    TUVO_RETURN_IF_FAILED(remainder(table[1], a, n));
  else
    TUVO_RETURN_IF_FAILED(copy(table[1], a));
  TUVO_RETURN_IF_FAILED(multiply(table[1], rr));
  TUVO_RETURN_IF_FAILED(copy(result, rr));
  // Multiplying R^2 by plain 1 divides by R once and leaves R mod n. For a zero exponent nothing
  // else is multiplied in, and the result is 1 mod n.
  TUVO_RETURN_IF_FAILED(multiply(result, one));

  // The odd powers' window table: entries 2^(w-1) .. 2^w - 1, the only
  // ones a window of w bits with its top bit set can name.
  if (window > 1) {
    uint32_t half = 1u << (window - 1);
    TUVO_RETURN_IF_FAILED(copy(table[half], table[1]));
    // Repeated squaring reaches the first entry: with a window of 4, three squarings turn a into
    // a^8, and the next loop fills a^9 to a^15.
    for (int k = 0; k < window - 1; ++k) TUVO_RETURN_IF_FAILED(multiply(table[half], table[half]));
    for (uint32_t i = half + 1; i < (1u << window); ++i) {
      TUVO_RETURN_IF_FAILED(copy(table[i], table[i - 1]));
      TUVO_RETURN_IF_FAILED(multiply(table[i], table[1]));
    }
  }

  // Scan from the highest set bit down. A zero bit outside a window
  // squares; a one bit opens a window of `window` bits.
  int collected = 0;
  uint32_t bits = 0;
  for (int64_t bit = int64_t(exponentBits) - 1; bit >= 0; --bit) {
    uint32_t value = uint32_t(e.limbs_[bit / 64] >> (bit % 64)) & 1;
    if (collected == 0 && !value) {
      TUVO_RETURN_IF_FAILED(multiply(result, result));
      continue;
    }
    bits = (bits << 1) | value;
    if (++collected == window) {
      // Makes room for the window's bits in the exponent built so far: with a window of 3, bits
      // 101 mean three squarings and one multiplication by table[5].
      for (int k = 0; k < window; ++k) TUVO_RETURN_IF_FAILED(multiply(result, result));
      TUVO_RETURN_IF_FAILED(multiply(result, table[bits]));
      collected = 0;
      bits = 0;
    }
  }
  // Bits left in an unfinished window are handled singly, from the top: 10 squares, multiplies by
  // table[1], then squares again.
  for (int k = collected - 1; k >= 0; --k) {
    TUVO_RETURN_IF_FAILED(multiply(result, result));
    if ((bits >> k) & 1) TUVO_RETURN_IF_FAILED(multiply(result, table[1]));
  }
  // Multiplying by plain 1 removes the factor R and leaves the ordinary residue.
  TUVO_RETURN_IF_FAILED(multiply(result, one));
  return copy(x, result);
}

#undef TUVO_RETURN_IF_FAILED

}  // namespace tuvo::rtmfp
