/*
 * Computes SHA-256 digests and HMACs over data that may arrive in pieces. Sha256Context gathers
 * input into 64-byte blocks and passes them to compressBlocks, which picks the processor's SHA
 * instructions or portable code; both update the same eight hash words. HmacSha256 builds on it by
 * keeping two contexts that have already absorbed the padded key, so each message starts from a
 * copy. A finished context takes no more data until init, and buffers that held key or message
 * bytes are wiped after use.
 */
#include "player/net/rtmfp/RtmfpSha256.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpCpuFeatures.h"
#include "player/net/rtmfp/RtmfpSecureZero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tuvo {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31, since n = 0 would shift by 32, which is undefined; the calls here use 2 to
// 25.
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }


// Handles blocks * 64 bytes from data and updates hash in place. The additions rely on uint32_t
// wrapping modulo 2^32.
void compressPortable(uint32_t hash[8], const uint8_t* data, size_t blocks) {
  uint32_t w[64];
  for (; blocks > 0; --blocks, data += Sha256Context::kBlockSize) {
    for (int t = 0; t < 16; ++t)
      w[t] = uint32_t(data[4 * t]) << 24 | uint32_t(data[4 * t + 1]) << 16 | uint32_t(data[4 * t + 2]) << 8 |
             uint32_t(data[4 * t + 3]);
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int t = 0; t < 64; ++t) {
      uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the hash from before it, so each block depends on those that
    // came earlier.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
  }
  // The schedule is made from the input, which for an HMAC includes the padded key, so it is wiped
  // before returning.
  rtmfpSecureZero(w, sizeof w);
}

#if defined(__x86_64__)
// The SHA extensions keep the state as two vectors, ABEF and CDGH (lane 3
// first), and run two rounds per instruction; the message schedule's sixteen
// words live in four vectors, each group of four made from the four before.
__attribute__((target("sha,sse4.1,ssse3"))) void compressSha(uint32_t hash[8], const uint8_t* data,
                                                             size_t blocks) {
  // Reverses the bytes inside each 32-bit lane, because the message words are big-endian and x86
  // loads are little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // Vector names list the highest lane first. The next steps regroup a to h from memory order into
  // the two layouts the round instruction takes.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hash + 4));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  for (; blocks > 0; --blocks, data += Sha256Context::kBlockSize) {
    const __m128i abefStart = abef, cdghStart = cdgh;
    __m128i w[4];
    for (int group = 0; group < 16; ++group) {
      // Four vectors suffice because each is overwritten sixteen words later. At group 4, w[0]
      // still holds words 0 to 3 and becomes words 16 to 19.
      __m128i& words = w[group & 3];
      if (group < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        // w[t] = w[t-16] + s0(w[t-15]) + w[t-7] + s1(w[t-2]): msg1 adds s0,
        // the shifted pair brings w[t-7], msg2 adds s1 in two steps.
        __m128i previous = w[(group - 1) & 3];
        // At group 4 this joins words 9 to 12 from two vectors, the ones seven places before words
        // 16 to 19.
        __m128i sevenBack = _mm_alignr_epi8(previous, w[(group - 2) & 3], 4);
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group - 3) & 3]), sevenBack), previous);
      }
      __m128i message = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      // Each call returns the new ABEF, and the old ABEF becomes the new CDGH. The names are
      // therefore swapped after the first call and right again after the second, which uses the
      // upper two message words.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0e));
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
  }
  // Undoes the regrouping, so that hash is stored in plain a to h order, as the portable version
  // leaves it.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

void compressBlocks(uint32_t hash[8], const uint8_t* data, size_t blocks) {
#if defined(__x86_64__)
  // The test must come first: compressSha contains instructions that fault on a processor without
  // the SHA extensions.
  if (rtmfpCpuInUse().sha) return compressSha(hash, data, blocks);
#endif
  compressPortable(hash, data, blocks);
}

}  // namespace

Sha256Context::~Sha256Context() {
  rtmfpSecureZero(block_, sizeof block_);
  rtmfpSecureZero(hash_, sizeof hash_);
}

void Sha256Context::init() {
  std::memcpy(hash_, kInitialHash, sizeof hash_);
  bitLength_ = 0;
  blockIndex_ = 0;
  std::memset(block_, 0, sizeof block_);
  computed_ = false;
  unusable_ = false;
}

void Sha256Context::compress() { compressBlocks(hash_, block_, 1); }

// Returns false for null input with a nonzero length. Data after final also marks the context
// unusable, so later calls to final fail until init.
bool Sha256Context::update(const uint8_t* bytes, size_t length) {
  if (length == 0) return true;
  if (bytes == nullptr || unusable_) return false;
  if (computed_) {
    unusable_ = true;
    return false;
  }
  while (length > 0) {
    // Only with an empty buffer, since otherwise bytes waiting in block_ would be hashed out of
    // order. From empty, 150 bytes hash 128 directly and leave 22 buffered.
    if (blockIndex_ == 0 && length >= kBlockSize) {
      // Whole blocks straight from the input, without the copy.
      size_t blocks = length / kBlockSize;
      compressBlocks(hash_, bytes, blocks);
      bitLength_ += uint64_t(blocks) * kBlockSize * 8;
      bytes += blocks * kBlockSize;
      length -= blocks * kBlockSize;
      continue;
    }
    // Whole runs into the block at once; same result as byte by byte.
    size_t take = kBlockSize - blockIndex_;
    if (take > length) take = length;
    std::memcpy(block_ + blockIndex_, bytes, take);
    blockIndex_ += uint32_t(take);
    bitLength_ += uint64_t(take) * 8;
    bytes += take;
    length -= take;
    // A full block is compressed at once, so blockIndex_ is below 64 whenever update returns;
    // final relies on this.
    if (blockIndex_ == kBlockSize) {
      compress();
      blockIndex_ = 0;
    }
  }
  return true;
}

// The first call pads and finishes the hash; later calls write the same digest again from hash_.
bool Sha256Context::final(uint8_t out[kDigestSize]) {
  if (out == nullptr || unusable_) return false;
  if (!computed_) {
    block_[blockIndex_++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes buffered the marker brings the index to 56
    // and one block is enough; with 56 it becomes 57 and an extra block is needed.
    if (blockIndex_ > 56) {
      std::memset(block_ + blockIndex_, 0, kBlockSize - blockIndex_);
      compress();
      blockIndex_ = 0;
    }
    std::memset(block_ + blockIndex_, 0, 56 - blockIndex_);
    for (int i = 0; i < 8; ++i) block_[56 + i] = uint8_t(bitLength_ >> (56 - 8 * i));
    compress();
    rtmfpSecureZero(block_, sizeof block_);
    bitLength_ = 0;
    blockIndex_ = 0;
    computed_ = true;
  }
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = uint8_t(hash_[i] >> 24);
    out[4 * i + 1] = uint8_t(hash_[i] >> 16);
    out[4 * i + 2] = uint8_t(hash_[i] >> 8);
    out[4 * i + 3] = uint8_t(hash_[i]);
  }
  return true;
}

// A key over 64 bytes is replaced by its digest, and a shorter one is filled up with zeros. A null
// key is accepted only with length 0.
bool HmacSha256::init(const uint8_t* key, size_t length) {
  if (key == nullptr && length > 0) return false;
  uint8_t block[Sha256Context::kBlockSize] = {};
  if (length > Sha256Context::kBlockSize) {
    if (!computeSha256(key, length, block)) return false;
  } else if (length > 0) {
    std::memcpy(block, key, length);
  }
  uint8_t pad[Sha256Context::kBlockSize];
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  inner_.init();
  inner_.update(pad, sizeof pad);
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
  outer_.init();
  outer_.update(pad, sizeof pad);
  rtmfpSecureZero(block, sizeof block);
  rtmfpSecureZero(pad, sizeof pad);
  // inner_ and outer_ stay as they are after the key blocks, so further messages need no new key
  // setup.
  working_ = inner_;
  return true;
}

bool HmacSha256::final(uint8_t out[Sha256Context::kDigestSize]) {
  if (out == nullptr) return false;
  uint8_t innerDigest[Sha256Context::kDigestSize];
  if (!working_.final(innerDigest)) return false;
  // Works on a copy, so outer_ remains ready for the next message. working_ is finished by now and
  // must be reset before it takes new data.
  Sha256Context outer = outer_;
  bool ok = outer.update(innerDigest, sizeof innerDigest) && outer.final(out);
  rtmfpSecureZero(innerDigest, sizeof innerDigest);
  return ok;
}

// Relies on a new context being ready without init. Empty input is accepted, even with a null
// pointer.
bool computeSha256(const uint8_t* bytes, size_t length, uint8_t out[Sha256Context::kDigestSize]) {
  Sha256Context context;
  return context.update(bytes, length) && context.final(out);
}

// Stops at the first step that fails, so out is written only if keying and hashing both succeed.
bool computeHmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                       uint8_t out[Sha256Context::kDigestSize]) {
  HmacSha256 hmac;
  return hmac.init(key, keyLength) && hmac.update(data, dataLength) && hmac.final(out);
}

}  // namespace tuvo
