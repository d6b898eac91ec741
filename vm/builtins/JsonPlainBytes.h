// The bytes a JSON string holds as they are, eight at a time: the test the
// parser's and the writer's scans of string runs share.
#pragma once

#include <cstdint>

namespace tuvo {

// Whether one of the eight bytes of v is a quote, a backslash or below 0x20.
// The zero-byte test on v XOR the quote, v XOR the backslash and v less 0x20
// in each byte: exact as a yes or no (a borrow only runs past a byte that
// matched); bytes at or above 0x80 never match.
inline bool hasJsonSpecialByte(uint64_t v) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTops = 0x8080808080808080ull;
    uint64_t quote = v ^ (kOnes * '"');
    uint64_t backslash = v ^ (kOnes * '\\');
    return (((quote - kOnes) | (backslash - kOnes) | (v - kOnes * 0x20)) & ~v & kTops) != 0;
}

}  // namespace tuvo
