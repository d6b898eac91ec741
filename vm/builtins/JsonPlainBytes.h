// The characters a JSON string holds as they are, eight bytes or four
// UTF-16 units at a time: the tests the parser's and the writer's scans of
// string runs share.
#pragma once

#include <cstddef>
#include <cstdint>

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
