// The bytes a JSON string holds as they are, eight at a time: the test the
// parser's and the writer's scans of string runs share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight bytes are loaded as one little-endian word");

// The top bit of each of the eight bytes of v (loaded little-endian) that
// is a quote, a backslash or below 0x20, for the zero-byte test on v XOR
// the quote, v XOR the backslash and v less 0x20 in each byte. Exact up to
// and including the first such byte (a borrow only runs past a byte that
// matched, into the higher ones), so that zero means none and the lowest
// bit set marks the first; bytes at or above 0x80 never match.
inline uint64_t jsonSpecialBytes(uint64_t v) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTops = 0x8080808080808080ull;
    uint64_t quote = v ^ (kOnes * '"');
    uint64_t backslash = v ^ (kOnes * '\\');
    return ((quote - kOnes) | (backslash - kOnes) | (v - kOnes * 0x20)) & ~v & kTops;
}

inline bool hasJsonSpecialByte(uint64_t v) { return jsonSpecialBytes(v) != 0; }

// How many of the eight bytes of v come before the first special one
// (jsonSpecialBytes(v) is not zero).
inline size_t plainBytesBefore(uint64_t special) { return size_t(__builtin_ctzll(special)) / 8; }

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
