/*
 * Encrypts and decrypts 16-byte AES blocks, singly or chained as CBC, from S-boxes and round
 * tables worked out at compile time. setKey has to succeed first: it expands the key into
 * schedule_, converts that for the inverse cipher when decrypting, and mirrors the words into
 * scheduleBytes_. The public calls check the keying, its direction and the pointers before they do
 * any work. Single blocks take the table path in encryptOne and decryptOne, while CBC on x86-64
 * switches to the AES instructions when the processor has them. Both CBC paths update the chain
 * the same way, so a long message can be split over several calls.
 */
#include "player/net/rtmfp/RtmfpAes.h"

#include <array>
#include <cstring>

#include "player/net/rtmfp/RtmfpCpuFeatures.h"
#include "player/net/rtmfp/RtmfpSecureZero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tuvo {

namespace {

// Doubles a in GF(2^8). When the shift pushes out a set top bit, 0x1b reduces the result by the
// AES polynomial: 0x40 gives 0x80, but 0x80 gives 0x1b.
constexpr uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication where adding is XOR: a doubles while b gives up its low bits.
// gfMultiply(0x57, 3) combines 0x57 and 0xae into 0xf9.
constexpr uint8_t gfMultiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// The S-box: the multiplicative inverse in GF(2^8) followed by the affine
// map. p walks the powers of the generator 3 and q its inverses in step.
constexpr std::array<uint8_t, 256> makeSbox() {
  std::array<uint8_t, 256> box{};
  uint8_t p = 1, q = 1;
  do {
    p = uint8_t(p ^ xtime(p));
    // These four lines divide q by 3 while p was multiplied by 3, so p * q stays 1. After the
    // first pass p is 3 and q is 0xf6.
    q ^= uint8_t(q << 1);
    q ^= uint8_t(q << 2);
    q ^= uint8_t(q << 4);
    if (q & 0x80) q ^= 0x09;
    box[p] = uint8_t(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  // Zero has no inverse and p never reaches it, so its entry is set by hand to what the affine map
  // makes of 0.
  box[0] = 0x63;
  return box;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();

constexpr std::array<uint8_t, 256> makeInverseSbox() {
  std::array<uint8_t, 256> box{};
  // The S-box is a permutation, so this loop fills every entry of the inverse exactly once.
  for (int i = 0; i < 256; ++i) box[kSbox[i]] = uint8_t(i);
  return box;
}

constexpr std::array<uint8_t, 256> kInverseSbox = makeInverseSbox();

constexpr uint32_t word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

// A shift by 32 bits would be undefined, so n == 0 is handled apart; the table builders do ask for
// it when r is 0.
constexpr uint32_t rotateRight(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

// Round tables: table r is table 0 rotated right by 8r bits, so one table
// serves the four byte positions of a column.
using Table = std::array<std::array<uint32_t, 256>, 4>;

constexpr Table makeEncryptTables() {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t s = kSbox[x];
    // One entry joins the S-box with MixColumns for a byte in the top row: the substituted byte
    // times 2, 1, 1 and 3. For x = 0, s is 0x63 and w is 0xc66363a5.
    uint32_t w = word(gfMultiply(s, 2), s, s, gfMultiply(s, 3));
    for (int r = 0; r < 4; ++r) t[r][x] = rotateRight(w, 8 * r);
  }
  return t;
}

constexpr Table makeDecryptTables() {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t s = kInverseSbox[x];
    // The same construction with the InvMixColumns factors 14, 9, 13 and 11. For x = 0x63 the
    // inverse S-box gives 0, so the whole entry is 0.
    uint32_t w = word(gfMultiply(s, 14), gfMultiply(s, 9), gfMultiply(s, 13), gfMultiply(s, 11));
    for (int r = 0; r < 4; ++r) t[r][x] = rotateRight(w, 8 * r);
  }
  return t;
}

constexpr Table kTe = makeEncryptTables();
constexpr Table kTd = makeDecryptTables();

constexpr uint8_t kKeyRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

// Big-endian, so the first byte of a column sits in the top bits, where the tables and the S-box
// look-ups expect it. Reading byte by byte puts no alignment demand on p.
uint32_t loadWord(const uint8_t* p) { return word(p[0], p[1], p[2], p[3]); }

void storeWord(uint8_t* p, uint32_t w) {
  p[0] = uint8_t(w >> 24);
  p[1] = uint8_t(w >> 16);
  p[2] = uint8_t(w >> 8);
  p[3] = uint8_t(w);
}

uint32_t subWord(uint32_t w) {
  return word(kSbox[w >> 24], kSbox[(w >> 16) & 255], kSbox[(w >> 8) & 255], kSbox[w & 255]);
}

// InvMixColumns of one word: the decryption tables hold InvMixColumns of the
// inverse S-box, so feeding them S-box bytes leaves InvMixColumns alone.
uint32_t inverseMixColumn(uint32_t w) {
  return kTd[0][kSbox[w >> 24]] ^ kTd[1][kSbox[(w >> 16) & 255]] ^ kTd[2][kSbox[(w >> 8) & 255]] ^
         kTd[3][kSbox[w & 255]];
}



#if defined(__x86_64__)
using RoundKeys = const uint8_t (*)[16];

// The aligned load needs rows on 16-byte boundaries, which alignas(16) on scheduleBytes_ and the
// row size of 16 provide. The target attribute permits these instructions here alone, so callers
// must check the processor first.
__attribute__((target("aes,sse4.1"))) inline __m128i roundKey(RoundKeys keys, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(keys[r]));
}

// Blocks run strictly one after another, because each needs the cipher block before it. state is
// both the working block and the chain value, so its final content is what the next call must
// start from.
__attribute__((target("aes,sse4.1"))) void encryptCbcAesni(RoundKeys keys, int rounds, uint8_t chain[16],
                                                          const uint8_t* in, size_t blocks, uint8_t* out) {
  __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    state = _mm_xor_si128(state, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    state = _mm_xor_si128(state, roundKey(keys, 0));
    for (int r = 1; r < rounds; ++r) state = _mm_aesenc_si128(state, roundKey(keys, r));
    // The last AES round leaves out MixColumns, hence the separate instruction after the loop of
    // rounds - 1 full rounds.
    state = _mm_aesenclast_si128(state, roundKey(keys, rounds));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), state);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), state);
}

// Each block's decryption is independent of the others, so four run
// interleaved; the inputs are read before any output is written, which keeps
// decrypting in place right.
__attribute__((target("aes,sse4.1"))) void decryptCbcAesni(RoundKeys keys, int rounds, uint8_t chain[16],
                                                          const uint8_t* in, size_t blocks, uint8_t* out) {
  __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) {
    __m128i c0 = load(in), c1 = load(in + 16), c2 = load(in + 32), c3 = load(in + 48);
    __m128i k = roundKey(keys, 0);
    __m128i s0 = _mm_xor_si128(c0, k), s1 = _mm_xor_si128(c1, k), s2 = _mm_xor_si128(c2, k),
            s3 = _mm_xor_si128(c3, k);
    for (int r = 1; r < rounds; ++r) {
      k = roundKey(keys, r);
      s0 = _mm_aesdec_si128(s0, k);
      s1 = _mm_aesdec_si128(s1, k);
      s2 = _mm_aesdec_si128(s2, k);
      s3 = _mm_aesdec_si128(s3, k);
    }
    k = roundKey(keys, rounds);
    // CBC undoes the chaining with the preceding cipher block: the first of the group takes the
    // one left from the previous group, or the caller's vector, and the others take c0 to c2.
    s0 = _mm_xor_si128(_mm_aesdeclast_si128(s0, k), previous);
    s1 = _mm_xor_si128(_mm_aesdeclast_si128(s1, k), c0);
    s2 = _mm_xor_si128(_mm_aesdeclast_si128(s2, k), c1);
    s3 = _mm_xor_si128(_mm_aesdeclast_si128(s3, k), c2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), s1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), s2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), s3);
    previous = c3;
  }
  // Takes the blocks left over from the groups: 7 blocks make one group of four and three passes
  // here.
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    __m128i cipher = load(in);
    __m128i s = _mm_xor_si128(cipher, roundKey(keys, 0));
    for (int r = 1; r < rounds; ++r) s = _mm_aesdec_si128(s, roundKey(keys, r));
    s = _mm_xor_si128(_mm_aesdeclast_si128(s, roundKey(keys, rounds)), previous);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
    previous = cipher;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}
#endif

}  // namespace

// Both arrays hold the expanded key, so both have to be wiped.
AesCipher::~AesCipher() {
  rtmfpSecureZero(schedule_, sizeof schedule_);
  rtmfpSecureZero(scheduleBytes_, sizeof scheduleBytes_);
}

bool AesCipher::setKey(const uint8_t* key, KeySize size, bool decrypt) {
  int keyWords = 0;
  switch (size) {
    case KeySize::Bits128: keyWords = 4; break;
    case KeySize::Bits192: keyWords = 6; break;
    case KeySize::Bits256: keyWords = 8; break;
  }
  // Rejected input returns before any member changes, so an earlier key stays in force.
  if (key == nullptr || keyWords == 0) return false;
  // The object counts as unkeyed while the schedule is being rewritten.
  keyed_ = false;
  encrypts_ = !decrypt;
  // 4, 6 or 8 key words give 10, 12 or 14 rounds and 44, 52 or 60 schedule words; the last case
  // fills schedule_ exactly.
  rounds_ = keyWords + 6;
  const int total = 4 * (rounds_ + 1);
  uint32_t* w = schedule_;
  for (int i = 0; i < keyWords; ++i) w[i] = loadWord(key + 4 * i);
  for (int i = keyWords; i < total; ++i) {
    uint32_t temp = w[i - 1];
    // At every keyWords-th word the previous word is rotated left by one byte (right by 24 bits),
    // substituted and mixed with a round constant. A 128-bit key gets there last at i = 40, which
    // reads constant 9, the final one. 256-bit keys substitute once more halfway between.
    if (i % keyWords == 0)
      temp = subWord(rotateRight(temp, 24)) ^ (uint32_t(kKeyRoundConstants[i / keyWords - 1]) << 24);
    else if (keyWords > 6 && i % keyWords == 4)
      temp = subWord(temp);
    w[i] = w[i - keyWords] ^ temp;
  }
  if (decrypt) {
    // The equivalent inverse cipher: round keys in reverse order, the inner
    // ones through InvMixColumns.
    for (int i = 0, j = total - 4; i < j; i += 4, j -= 4)
      for (int k = 0; k < 4; ++k) std::swap(w[i + k], w[j + k]);
    // The decryption rounds apply InvMixColumns before they add the key, so the inner keys must
    // have gone through it too. The first and last keys are added outside that step and stay as
    // they are.
    for (int i = 4; i < total - 4; ++i) w[i] = inverseMixColumn(w[i]);
  }
  // Copied only after the conversion for decryption, so that the byte form and the word form hold
  // the same round keys.
  for (int i = 0; i < total; ++i) storeWord(&scheduleBytes_[i / 4][4 * (i % 4)], w[i]);
  keyed_ = true;
  return true;
}

// Keeps the block as four column words. The whole input is loaded before any output is stored, so
// in and out may be the same block.
void AesCipher::encryptOne(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  const uint32_t* rk = schedule_;
  uint32_t s0 = loadWord(in) ^ rk[0], s1 = loadWord(in + 4) ^ rk[1], s2 = loadWord(in + 8) ^ rk[2], s3 = loadWord(in + 12) ^ rk[3];
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    // Taking the bytes from s0, s1, s2 and s3 in turn performs ShiftRows within the look-ups. The
    // results go to t0 to t3 because each new column needs all four old ones.
    uint32_t t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 255] ^ kTe[2][(s2 >> 8) & 255] ^ kTe[3][s3 & 255] ^ rk[0];
    uint32_t t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 255] ^ kTe[2][(s3 >> 8) & 255] ^ kTe[3][s0 & 255] ^ rk[1];
    uint32_t t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 255] ^ kTe[2][(s0 >> 8) & 255] ^ kTe[3][s1 & 255] ^ rk[2];
    uint32_t t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 255] ^ kTe[2][(s1 >> 8) & 255] ^ kTe[3][s2 & 255] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, so it uses the plain S-box instead of the tables.
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return word(kSbox[a >> 24], kSbox[(b >> 16) & 255], kSbox[(c >> 8) & 255], kSbox[d & 255]);
  };
  storeWord(out, last(s0, s1, s2, s3) ^ rk[0]);
  storeWord(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
  storeWord(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
  storeWord(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

// Mirrors encryptOne, but picks bytes from the columns in the opposite order (s0, s3, s2, s1) for
// InvShiftRows. It walks the schedule forwards, which is right because setKey has already reversed
// it.
void AesCipher::decryptOne(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  const uint32_t* rk = schedule_;
  uint32_t s0 = loadWord(in) ^ rk[0], s1 = loadWord(in + 4) ^ rk[1], s2 = loadWord(in + 8) ^ rk[2], s3 = loadWord(in + 12) ^ rk[3];
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    uint32_t t0 = kTd[0][s0 >> 24] ^ kTd[1][(s3 >> 16) & 255] ^ kTd[2][(s2 >> 8) & 255] ^ kTd[3][s1 & 255] ^ rk[0];
    uint32_t t1 = kTd[0][s1 >> 24] ^ kTd[1][(s0 >> 16) & 255] ^ kTd[2][(s3 >> 8) & 255] ^ kTd[3][s2 & 255] ^ rk[1];
    uint32_t t2 = kTd[0][s2 >> 24] ^ kTd[1][(s1 >> 16) & 255] ^ kTd[2][(s0 >> 8) & 255] ^ kTd[3][s3 & 255] ^ rk[2];
    uint32_t t3 = kTd[0][s3 >> 24] ^ kTd[1][(s2 >> 16) & 255] ^ kTd[2][(s1 >> 8) & 255] ^ kTd[3][s0 & 255] ^ rk[3];
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return word(kInverseSbox[a >> 24], kInverseSbox[(b >> 16) & 255], kInverseSbox[(c >> 8) & 255],
                kInverseSbox[d & 255]);
  };
  storeWord(out, last(s0, s3, s2, s1) ^ rk[0]);
  storeWord(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
  storeWord(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
  storeWord(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

// Refuses a cipher keyed for decryption, since the schedule holds the round keys of one direction
// only.
bool AesCipher::encryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  if (!keyed_ || !encrypts_ || in == nullptr || out == nullptr) return false;
  encryptOne(in, out);
  return true;
}

bool AesCipher::decryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  if (!keyed_ || encrypts_ || in == nullptr || out == nullptr) return false;
  decryptOne(in, out);
  return true;
}

bool AesCipher::encryptCbc(uint8_t chain[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) const {
  if (!keyed_ || !encrypts_ || chain == nullptr) return false;
  // Tested before the buffers, so an empty run succeeds even with null in and out and leaves the
  // chain alone.
  if (blocks == 0) return true;
  if (in == nullptr || out == nullptr) return false;
#if defined(__x86_64__)
  if (rtmfpCpuInUse().aes) {
    encryptCbcAesni(scheduleBytes_, rounds_, chain, in, blocks, out);
    return true;
  }
#endif
  for (size_t b = 0; b < blocks; ++b, in += kBlockSize, out += kBlockSize) {
    uint8_t mixed[kBlockSize];
    // The XOR goes into a local block, so the input is untouched unless the caller passed the same
    // buffer as out.
    for (size_t i = 0; i < kBlockSize; ++i) mixed[i] = in[i] ^ chain[i];
    encryptOne(mixed, out);
    std::memcpy(chain, out, kBlockSize);
  }
  return true;
}

bool AesCipher::decryptCbc(uint8_t chain[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) const {
  if (!keyed_ || encrypts_ || chain == nullptr) return false;
  if (blocks == 0) return true;
  if (in == nullptr || out == nullptr) return false;
#if defined(__x86_64__)
  if (rtmfpCpuInUse().aes) {
    decryptCbcAesni(scheduleBytes_, rounds_, chain, in, blocks, out);
    return true;
  }
#endif
  for (size_t b = 0; b < blocks; ++b, in += kBlockSize, out += kBlockSize) {
    // The input block is kept before the output is written, so decrypting
    // in place works.
    uint8_t cipherBlock[kBlockSize];
    std::memcpy(cipherBlock, in, kBlockSize);
    decryptOne(cipherBlock, out);
    // Must use the old chain value, which the next line replaces with this block's ciphertext.
    for (size_t i = 0; i < kBlockSize; ++i) out[i] ^= chain[i];
    std::memcpy(chain, cipherBlock, kBlockSize);
  }
  return true;
}

}  // namespace tuvo
