/*
 * Sets up and feeds two readers of compressed data: a plain reader that takes bits from the top of
 * a 32-bit cache, and a bool decoder over a start and end pointer. The bit reader sees zeros past
 * the end of its data, so short input gives zero bits, not an error.
 */
#include "player/codecs/vp6/Vp6BoolDecoder.h"

namespace tuvo {

namespace {

uint32_t loadBigEndian(const uint8_t* data, uint32_t length, uint32_t at)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++) {
        v = (v << 8) | (at + i < length ? data[at + i] : 0);
    }
    return v;
}

}  // namespace

void vp6StartBitReader(Vp6BitReader& r, const uint8_t* data, uint32_t length)
{
    r.data = data;
    r.length = length;
    r.cache = loadBigEndian(data, length, 0);
    r.validBits = 32;
    r.next = 4;
}

uint32_t vp6ReadRawBits(Vp6BitReader& r, int n)
{
    if (r.validBits >= n) {
        uint32_t v = r.cache >> (32 - n);
        // Shifting a 32-bit value by 32 is undefined, so a full read clears the cache directly.
        r.cache = n == 32 ? 0 : r.cache << n;
        r.validBits -= n;
        return v;
    }
    // The value straddles two words. With 3 bits left and n = 10, those 3 become the high bits, 7
    // come from the next word, and 25 stay valid.
    int have = r.validBits;
    uint32_t high = have > 0 ? r.cache >> (32 - have) : 0;
    r.cache = loadBigEndian(r.data, r.length, r.next);
    r.next += 4;
    r.validBits = 32;
    int rest = n - have;
    uint32_t low = r.cache >> (32 - rest);
    r.cache <<= rest;
    r.validBits -= rest;
    return (high << rest) | low;
}

void vp6StartBoolDecoder(Vp6BoolDecoder& d, const uint8_t* start, const uint8_t* end)
{
    d.range = 255;
    d.start = start;
    d.end = end;
    d.value = 0;
    d.position = 0;
    d.bitCount = -8;
    // Comes last because the refill works from the fields set above.
    vp6RefillValue(d);
}

}  // namespace tuvo
