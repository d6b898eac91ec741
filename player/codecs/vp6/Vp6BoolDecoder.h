#pragma once

#include <cstddef>
#include <cstdint>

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
    while (d.bitCount <= 48) {
        uint64_t byte = d.position < length ? d.start[d.position] : 0;
        d.position++;
        d.value |= byte << (48 - d.bitCount);
        d.bitCount += 8;
    }
}

inline int vp6ReadBool(Vp6BoolDecoder& d, int probability)
{
    uint32_t split = 1 + (((d.range - 1) * static_cast<uint32_t>(probability)) >> 8);
    uint64_t bigSplit = static_cast<uint64_t>(split) << 56;
    int bit;
    if (d.value < bigSplit) {
        bit = 0;
        d.range = split;
    } else {
        bit = 1;
        d.range -= split;
        d.value -= bigSplit;
    }
    if (d.range < 128) {
        int shifts = __builtin_clz(d.range) - 24;
        d.range <<= shifts;
        d.value <<= shifts;
        d.bitCount -= shifts;
        if (d.bitCount < 8) {
            vp6RefillValue(d);
        }
    }
    return bit;
}

inline int vp6ReadEquiprobableBit(Vp6BoolDecoder& d)
{
    uint32_t split = (d.range + 1) >> 1;
    uint64_t bigSplit = static_cast<uint64_t>(split) << 56;
    int bit;
    if (d.value < bigSplit) {
        bit = 0;
        d.range = 2 * split;
    } else {
        bit = 1;
        d.value -= bigSplit;
        d.range = 2 * (d.range - split);
    }
    d.value <<= 1;
    if (--d.bitCount < 8) {
        vp6RefillValue(d);
    }
    return bit;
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
