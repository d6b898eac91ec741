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
// bits, most significant first; a new byte enters every eighth shift.
struct Vp6BoolDecoder {
    uint32_t range = 255;
    uint32_t value = 0;
    int32_t bitCount = 8;
    uint32_t position = 0;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

void vp6StartBoolDecoder(Vp6BoolDecoder& d, const uint8_t* start, const uint8_t* end);

inline void vp6ShiftValue(Vp6BoolDecoder& d)
{
    d.value <<= 1;
    if (d.bitCount == 1) {
        if (d.start + d.position < d.end) {
            d.value |= d.start[d.position];
            d.position++;
        }
        d.bitCount = 8;
    } else {
        d.bitCount--;
    }
}

inline int vp6ReadBool(Vp6BoolDecoder& d, int probability)
{
    uint32_t split = 1 + (((d.range - 1) * static_cast<uint32_t>(probability)) >> 8);
    int bit;
    if (d.value < (split << 24)) {
        bit = 0;
        d.range = split;
    } else {
        bit = 1;
        d.range -= split;
        d.value -= split << 24;
    }
    if (d.range < 128) {
        // All the shifts at once: at most seven, so at most one new byte
        // enters, at the bit where the one-by-one shifting would put it.
        int shifts = __builtin_clz(d.range) - 24;
        d.range <<= shifts;
        d.value <<= shifts;
        d.bitCount -= shifts;
        if (d.bitCount <= 0) {
            if (d.start + d.position < d.end) {
                d.value |= static_cast<uint32_t>(d.start[d.position]) << -d.bitCount;
                d.position++;
            }
            d.bitCount += 8;
        }
    }
    return bit;
}

inline int vp6ReadEquiprobableBit(Vp6BoolDecoder& d)
{
    uint32_t split = (d.range + 1) >> 1;
    int bit;
    if (d.value < (split << 24)) {
        bit = 0;
        d.range = 2 * split;
    } else {
        bit = 1;
        d.value -= split << 24;
        d.range = 2 * (d.range - split);
    }
    vp6ShiftValue(d);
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
