// The characters a JSON string holds as they are, sixteen units at a time
// (eight bytes or four UTF-16 units at the end of a text): the tests the
// parser's and the writer's scans of string runs share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tuvo {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word of lanes is loaded little-endian");

// The top bit of each lane of v (eight bytes, or four UTF-16 units, loaded
// little-endian) that is a quote, a backslash or below 0x20, for the
// zero-lane test on v XOR the quote, v XOR the backslash and v less 0x20 in
// each lane. Exact up to and including the first such lane (a borrow only
// runs past a lane that matched, into the higher ones), so that zero means
// none and the lowest bit set marks the first; lanes with their top bit set
// (bytes at or above 0x80, units at or above 0x8000) never match.
template <typename Lane>
inline uint64_t jsonSpecialLanes(uint64_t v) {
    constexpr uint64_t kOnes = ~uint64_t(0) / ((uint64_t(1) << (8 * sizeof(Lane))) - 1);
    constexpr uint64_t kTops = kOnes << (8 * sizeof(Lane) - 1);
    uint64_t quote = v ^ (kOnes * '"');
    uint64_t backslash = v ^ (kOnes * '\\');
    return ((quote - kOnes) | (backslash - kOnes) | (v - kOnes * 0x20)) & ~v & kTops;
}

// The top bit of each UTF-16 lane of v that is half of a surrogate pair
// (0xD800 to 0xDFFF), exact up to and including the first such lane as
// jsonSpecialLanes is: the writer looks at those units one by one, to keep
// a pair and to replace an unpaired half.
inline uint64_t surrogateLanes(uint64_t v) {
    constexpr uint64_t kOnes = 0x0001000100010001ull;
    constexpr uint64_t kTops = kOnes << 15;
    uint64_t x = (v & (kOnes * 0xF800)) ^ (kOnes * 0xD800);
    return (x - kOnes) & ~x & kTops;
}

// How many lanes of v come before the first special one (special, the
// test's result, is not zero).
template <typename Lane>
inline size_t plainLanesBefore(uint64_t special) {
    return size_t(__builtin_ctzll(special)) / (8 * sizeof(Lane));
}

// Sixteen units at a time (sixteen bytes, or sixteen UTF-16 units in two
// loads of eight): a block of 32 bytes whose lanes are tested at once.
// mask: one bit per byte of the block (two per 16-bit unit), set for the
// bytes of each unit that is a quote, a backslash or below 0x20 (and with
// Surrogates::Special, half of a surrogate pair), exact up to and including
// the first such unit.
enum class Surrogates { Plain, Special };

struct JsonUnitBlock {
#if defined(__SSE2__)
    __m128i low, high;  // the block's bytes: the first sixteen, then (16-bit) the next
#else
    uint64_t words[4];
#endif
    uint32_t mask;
};

template <typename Unit, Surrogates surrogates = Surrogates::Plain>
inline void loadJsonUnitBlock(const Unit* p, JsonUnitBlock& b) {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2, "units are bytes or UTF-16 units");
#if defined(__SSE2__)
    auto special = [](__m128i v) {
        if constexpr (sizeof(Unit) == 1) {
            __m128i q = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
            __m128i s = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
            // v <= 0x1F unsigned: the lane is its own minimum with 0x1F.
            __m128i c = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
            return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(q, s), c)));
        } else {
            __m128i q = _mm_cmpeq_epi16(v, _mm_set1_epi16('"'));
            __m128i s = _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'));
            __m128i c = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFFE0))), _mm_setzero_si128());
            __m128i any = _mm_or_si128(_mm_or_si128(q, s), c);
            if constexpr (surrogates == Surrogates::Special)
                any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xF800))),
                                                        _mm_set1_epi16(int16_t(0xD800))));
            return uint32_t(_mm_movemask_epi8(any));
        }
    };
    b.low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    b.mask = special(b.low);
    if constexpr (sizeof(Unit) == 2) {
        b.high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        b.mask |= special(b.high) << 16;
    } else {
        b.high = _mm_setzero_si128();
    }
#else
    // Word by word: each word's test is exact up to its first special lane,
    // which is all a scan reads of the mask.
    b.mask = 0;
    b.words[2] = b.words[3] = 0;
    for (int w = 0; w < 2 * int(sizeof(Unit)); ++w) {
        std::memcpy(&b.words[w], reinterpret_cast<const uint8_t*>(p) + 8 * w, 8);
        if (b.mask)
            continue;
        uint64_t lanes = jsonSpecialLanes<Unit>(b.words[w]);
        if constexpr (sizeof(Unit) == 2 && surrogates == Surrogates::Special)
            lanes |= surrogateLanes(b.words[w]);
        if (lanes)
            b.mask = ((1u << sizeof(Unit)) - 1) << (8 * w + int(sizeof(Unit) * plainLanesBefore<Unit>(lanes)));
    }
#endif
}

// The units of a block before the first special one (mask not zero).
template <typename Unit>
inline size_t plainUnitsOfBlock(uint32_t mask) {
    return size_t(__builtin_ctz(mask)) / sizeof(Unit);
}

// Or's the first `units` units of the block into seen (a running or of the
// block's lanes; foldSeen reads it).
template <typename Unit>
inline void orUnits(const JsonUnitBlock& b, size_t units, JsonUnitBlock& seen) {
    size_t bytes = units * sizeof(Unit);
#if defined(__SSE2__)
    // 32 bytes of ones, then 32 of zeros: a load at 32 - k keeps k bytes.
    alignas(16) static constexpr uint8_t kKeep[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t* keep = kKeep + 32 - bytes;
    seen.low = _mm_or_si128(seen.low, _mm_and_si128(b.low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep))));
    seen.high =
        _mm_or_si128(seen.high, _mm_and_si128(b.high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16))));
#else
    for (int w = 0; w < 4; ++w) {
        size_t from = 8 * size_t(w);
        if (bytes <= from)
            break;
        size_t k = bytes - from;
        seen.words[w] |= k >= 8 ? b.words[w] : b.words[w] & ((uint64_t(1) << (8 * k)) - 1);
    }
#endif
}

// Or's the whole block into seen.
inline void orBlock(const JsonUnitBlock& b, JsonUnitBlock& seen) {
#if defined(__SSE2__)
    seen.low = _mm_or_si128(seen.low, b.low);
    seen.high = _mm_or_si128(seen.high, b.high);
#else
    for (int w = 0; w < 4; ++w)
        seen.words[w] |= b.words[w];
#endif
}

inline void clearSeen(JsonUnitBlock& seen) {
#if defined(__SSE2__)
    seen.low = seen.high = _mm_setzero_si128();
#else
    seen.words[0] = seen.words[1] = seen.words[2] = seen.words[3] = 0;
#endif
}

// The or of every unit or'ed into seen: for bytes, 0x80 when one is at or
// above 0x80 (else 0); for UTF-16 units, their or.
template <typename Unit>
inline uint32_t foldSeen(const JsonUnitBlock& seen) {
#if defined(__SSE2__)
    __m128i v = _mm_or_si128(seen.low, seen.high);
    if constexpr (sizeof(Unit) == 1)
        return _mm_movemask_epi8(v) ? 0x80 : 0;
    v = _mm_or_si128(v, _mm_srli_si128(v, 8));
    v = _mm_or_si128(v, _mm_srli_si128(v, 4));
    v = _mm_or_si128(v, _mm_srli_si128(v, 2));
    return uint32_t(_mm_cvtsi128_si32(v)) & 0xFFFF;
#else
    uint64_t v = seen.words[0] | seen.words[1] | seen.words[2] | seen.words[3];
    if constexpr (sizeof(Unit) == 1)
        return (v & 0x8080808080808080ull) ? 0x80 : 0;
    v |= v >> 32;
    v |= v >> 16;
    return uint32_t(v & 0xFFFF);
#endif
}

inline uint64_t jsonSpecialBytes(uint64_t v) { return jsonSpecialLanes<uint8_t>(v); }
inline bool hasJsonSpecialByte(uint64_t v) { return jsonSpecialBytes(v) != 0; }
inline size_t plainBytesBefore(uint64_t special) { return plainLanesBefore<uint8_t>(special); }

// Whether a byte is written and read as it stands in a JSON string, one
// byte at a time (as jsonSpecialBytes says for eight).
struct JsonPlainByteTable {
    bool plain[256];
    constexpr JsonPlainByteTable() : plain() {
        for (int c = 0; c < 256; ++c)
            plain[c] = c >= 0x20 && c != '"' && c != '\\';
    }
};
inline constexpr JsonPlainByteTable kJsonPlainBytes{};

}  // namespace tuvo
