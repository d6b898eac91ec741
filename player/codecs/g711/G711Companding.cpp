#include "player/codecs/g711/G711Companding.h"

namespace tuvo {

namespace {

// Largest magnitude of each of the eight segments.
constexpr int kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kUlawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

int segmentOf(const int (&ends)[8], int value)
{
    for (int i = 0; i < 8; i++) {
        if (value <= ends[i]) {
            return i;
        }
    }
    return 8;
}

}  // namespace

uint8_t linearToAlaw(int16_t sample)
{
    int x = sample;
    // Arithmetic shifts: a negative sample gives its ones' complement magnitude.
    int v = (x >> 3) ^ (x >> 15);
    int mask = x >= 0 ? 0xD5 : 0x55;
    int segment = segmentOf(kAlawSegmentEnd, v);
    if (segment >= 8) {
        return static_cast<uint8_t>(0x7F ^ mask);
    }
    int mantissa = (segment < 2 ? v >> 1 : v >> segment) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

int16_t alawToLinear(uint8_t code)
{
    int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a >> 4) & 7;
    if (segment == 0) {
        t += 8;
    } else if (segment == 1) {
        t += 0x108;
    } else {
        t = (t + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

uint8_t linearToUlaw(int16_t sample)
{
    int x = sample;
    int v = x >> 2;
    int mask = 0xFF;
    if (x < 0) {
        v = -v;
        mask = 0x7F;
    }
    if (v > 8159) {
        v = 8159;
    }
    v += 33;
    int segment = segmentOf(kUlawSegmentEnd, v);
    if (segment >= 8) {
        return static_cast<uint8_t>(0x7F ^ mask);
    }
    return static_cast<uint8_t>(((segment << 4) | ((v >> (segment + 1)) & 0x0F)) ^ mask);
}

int16_t ulawToLinear(uint8_t code)
{
    int u = static_cast<uint8_t>(~code);
    int t = (((u & 0x0F) << 3) + 132) << ((u >> 4) & 7);
    return static_cast<int16_t>((u & 0x80) ? 132 - t : t - 132);
}

}  // namespace tuvo
