#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tuvo {

// Raw bits of the first header bytes, most significant first. Bytes at or
// past the end read as zero and are never touched.
struct Vp6BitReader {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t cache = 0;
    int32_t validBits = 0;
    uint32_t next = 0;  // byte position of the next refill
};

void vp6StartBitReader(Vp6BitReader& reader, const uint8_t* data, uint32_t length);
uint32_t vp6ReadRawBits(Vp6BitReader& reader, int n);  // 1 <= n <= 16

// The arithmetic decoder of single booleans. `value` holds the undecoded
// bits, most significant first: the top eight are the ones compared, and
// `bitCount` more below them are the stream's next bits, refilled a byte at a
// time (bytes past the end read as zero) whenever fewer than eight remain, so
// a decision never waits on a byte.
struct Vp6BoolDecoder {
    uint32_t range = 255;
    uint64_t value = 0;
    int32_t bitCount = 0;
    uint32_t position = 0;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

void vp6StartBoolDecoder(Vp6BoolDecoder& d, const uint8_t* start, const uint8_t* end);

inline void vp6RefillValue(Vp6BoolDecoder& d)
{
    size_t length = d.end > d.start ? static_cast<size_t>(d.end - d.start) : 0;
    if (static_cast<size_t>(d.position) + 8 <= length) {
        // Away from the end, the whole bytes that fit below the valid bits
        // (six to eight, as many as the byte loop would take) in one load.
        uint64_t word;
        std::memcpy(&word, d.start + d.position, 8);
        word = __builtin_bswap64(word);
        int bytes = (56 - d.bitCount) >> 3;
        d.position += static_cast<uint32_t>(bytes);
        d.bitCount += 8 * bytes;
        d.value |= (word >> (64 - 8 * bytes)) << (56 - d.bitCount);
        return;
    }
    while (d.bitCount <= 48) {
        uint64_t byte = d.position < length ? d.start[d.position] : 0;
        d.position++;
        d.value |= byte << (48 - d.bitCount);
        d.bitCount += 8;
    }
}

inline int vp6ReadBool(Vp6BoolDecoder& d, int probability)
{
    // Both outcomes are renormalised before the decision is known, so the
    // chain from one decision to the next is the split, one compare and the
    // conditional moves that pick an outcome. Neither part of the range is
    // zero: split is at most range - 1 for a range of 128 or more.
    uint32_t split = 1 + (((d.range - 1) * static_cast<uint32_t>(probability)) >> 8);
    uint32_t rest = d.range - split;
    uint64_t bigSplit = static_cast<uint64_t>(split) << 56;
    int zeroShifts = __builtin_clz(split) - 24;
    int oneShifts = __builtin_clz(rest) - 24;
    uint32_t zeroRange = split << zeroShifts;
    uint32_t oneRange = rest << oneShifts;
    uint64_t zeroValue = d.value << zeroShifts;
    uint64_t oneValue = (d.value - bigSplit) << oneShifts;
    int bit = (d.value >> 56) >= split;
    d.range = bit ? oneRange : zeroRange;
    d.value = bit ? oneValue : zeroValue;
    d.bitCount -= bit ? oneShifts : zeroShifts;
    if (d.bitCount < 8) {
        vp6RefillValue(d);
    }
    return bit;
}

inline int vp6ReadEquiprobableBit(Vp6BoolDecoder& d)
{
    uint32_t split = (d.range + 1) >> 1;
    uint64_t bigSplit = static_cast<uint64_t>(split) << 56;
    // Signs are read this way, and are as likely one as the other: masks
    // rather than a branch that would be mispredicted half the time.
    uint32_t bit = (d.value >> 56) >= split;
    uint32_t mask = 0u - bit;
    d.range = 2 * (split + ((d.range - 2 * split) & mask));
    d.value = (d.value - (bigSplit & (0 - static_cast<uint64_t>(bit)))) << 1;
    if (--d.bitCount < 8) {
        vp6RefillValue(d);
    }
    return static_cast<int>(bit);
}

inline uint32_t vp6ReadLiteral(Vp6BoolDecoder& d, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        v = (v << 1) | static_cast<uint32_t>(vp6ReadEquiprobableBit(d));
    }
    return v;
}

}  // namespace tuvo
