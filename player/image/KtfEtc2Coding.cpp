// The blocks of a coded ETC2 sub-block. An ETC2 colour block (8 bytes, big
// end first) keeps its colours in bytes 0-2, its codewords, flags and
// distance bits in byte 3 and its pixel indices in bytes 4-7 (the planar
// mode's second and third colours too); which of the five modes it is
// follows from byte 3's differential bit and from whether the red, green
// or blue base-plus-delta of bytes 0-2 leaves 0-31 (red: T, green: H,
// blue: planar). An EAC alpha block before it has its base alpha in byte
// 0, its multiplier and table in byte 1 and its indices in bytes 2-7.
//
// The parts, each in its own plane: byte 3 of every block and bytes 4-7
// (LZMA planes), and the colour image (JPEG XR, 24bppBGR, bw x 2bh), one
// pixel a block in the upper half and one in the lower.
//
// Exact coding (codes 2, 4 and 10): a block's upper pixel is its bytes 0-2
// as they stand (red sample byte 0, green byte 1, blue byte 2); the lower
// pixel is not read (a writer may put the block's second colour there).
//
// Lossy coding (codes 12 and 13): a further plane gives each block's mode
// in two bits, four blocks a byte from the low bits up: 0 the ETC1 modes
// (individual or differential, by byte 3), 1 T, 2 H, 3 planar. The upper
// pixel is the block's first colour and the lower its second, each channel
// eight bits as an ETC2 decoder expands it (individual, T and H: 4 bits;
// differential: 5 bits, the second colour the base plus its delta; planar:
// the origin and the horizontal colour, 6, 7 and 6 bits), and bytes 0-2 are
// made again from them: each field takes the nearest value of its width
// (which gives back any expanded value exactly), a differential delta is
// held to -4..3, and the bits a mode leaves free are set so that the
// block's sums make it that mode. What byte 3 holds (the T mode's second
// blue, the H mode's second green's low bit and second blue, the planar
// origin's lowest blue bit and horizontal red) is taken from byte 3, and
// the index plane is written over bytes 4-7 after the colours. An H block's
// third distance bit follows from the order of its two colours, so it is
// whatever the colours as read give.
#include <algorithm>
#include <vector>

#include "player/image/KtfCodedParts.h"

namespace tuvo {

namespace {

// The nearest value of `bits` bits to an 8-bit sample.
uint32_t nearest(int32_t sample, int bits) {
    int32_t v = std::clamp(sample, 0, 255);
    return uint32_t((v * ((1 << bits) - 1) + 127) / 255);
}

// A 3-bit delta as the decoder reads it.
int32_t signed3(uint32_t bits) { return bits & 4 ? int32_t(bits) - 8 : int32_t(bits); }

// The free bits above a 5-bit base's low two bits (`low`) and the sign of
// its 3-bit delta (whose low two bits are `deltaLow`), chosen so that the
// base plus the delta leaves 0-31: the base, then the delta.
void overflowingSum(uint32_t low, uint32_t deltaLow, uint32_t& base, uint32_t& delta) {
    if (low + deltaLow < 4)
        base = low, delta = 4 | deltaLow;  // low + deltaLow - 4: below 0
    else
        base = 28 | low, delta = deltaLow;  // 28 + at least 4: above 31
}

// The free top bit of a 5-bit base (`low` its other four bits) chosen so
// that the base plus `delta` stays within 0-31.
uint32_t containedBase(uint32_t low, uint32_t delta) {
    return int32_t(low) + signed3(delta) < 0 ? 16 | low : low;
}

void placeLossyColours(uint8_t* b, uint32_t mode, const int32_t first[3], const int32_t second[3]) {
    if (mode == 0 && !(b[3] & 2)) {
        for (int c = 0; c < 3; ++c)
            b[c] = uint8_t(nearest(first[c], 4) << 4 | nearest(second[c], 4));
        return;
    }
    if (mode == 0) {
        for (int c = 0; c < 3; ++c) {
            int32_t base = int32_t(nearest(first[c], 5)), other = int32_t(nearest(second[c], 5));
            b[c] = uint8_t(base << 3 | (std::clamp(other - base, -4, 3) & 7));
        }
        return;
    }
    // T, H and planar are differential blocks whose sums leave 0-31.
    b[3] |= 2;
    uint32_t base, delta;
    if (mode == 1) {
        uint32_t r1 = nearest(first[0], 4), g1 = nearest(first[1], 4), b1 = nearest(first[2], 4);
        uint32_t r2 = nearest(second[0], 4), g2 = nearest(second[1], 4);
        overflowingSum(r1 >> 2, r1 & 3, base, delta);
        b[0] = uint8_t(base << 3 | delta);
        b[1] = uint8_t(g1 << 4 | b1);
        b[2] = uint8_t(r2 << 4 | g2);
        return;
    }
    if (mode == 2) {
        uint32_t r1 = nearest(first[0], 4), g1 = nearest(first[1], 4), b1 = nearest(first[2], 4);
        uint32_t r2 = nearest(second[0], 4), g2 = nearest(second[1], 4);
        // Red stays within 0-31 (its delta is green's top three bits),
        // green leaves it.
        b[0] = uint8_t(containedBase(r1, g1 >> 1) << 3 | g1 >> 1);
        overflowingSum((g1 & 1) << 1 | b1 >> 3, (b1 >> 1) & 3, base, delta);
        b[1] = uint8_t(base << 3 | delta);
        b[2] = uint8_t((b1 & 1) << 7 | r2 << 3 | g2 >> 1);
        return;
    }
    uint32_t ro = nearest(first[0], 6), go = nearest(first[1], 7), bo = nearest(first[2], 6);
    uint32_t redDelta = (ro & 3) << 1 | go >> 6, greenDelta = (go & 3) << 1 | bo >> 5;
    b[0] = uint8_t(containedBase(ro >> 2, redDelta) << 3 | redDelta);
    b[1] = uint8_t(containedBase((go & 63) >> 2, greenDelta) << 3 | greenDelta);
    overflowingSum((bo >> 3) & 3, (bo >> 1) & 3, base, delta);
    b[2] = uint8_t(base << 3 | delta);
}

}  // namespace

bool assembleCodedEtc2(const KtfPart* parts, size_t bw, size_t bh, bool alpha, bool lossy, uint8_t* blocks,
                       size_t size, BackgroundThreadPool* pool) {
    size_t count = bw * bh;
    size_t blockBytes = alpha ? 16 : 8, colourAt = alpha ? 8 : 0;
    if (count == 0 || count > size / blockBytes)
        return false;
    if (alpha) {
        if (!unpackKtfLzmaField(parts[0], count, 1, blocks, size, 16, 1) ||
            !unpackKtfLzmaField(parts[1], count, 6, blocks, size, 16, 2))
            return false;
        KtfJxrSamples bases;
        if (!decodeKtfJxrPlane(parts[2], kKtfJxrGray8, int32_t(bw), int32_t(bh), bases, pool))
            return false;
        for (size_t i = 0; i < count; ++i)
            blocks[i * 16] = uint8_t(std::clamp(bases.at(int32_t(i % bw), int32_t(i / bw), 0), 0, 255));
        parts += 3;
    }
    if (!unpackKtfLzmaField(parts[0], count, 1, blocks, size, blockBytes, colourAt + 3))
        return false;
    std::vector<uint8_t> modes;
    if (lossy) {
        modes.assign((count + 3) / 4, 0);
        if (!unpackKtfLzmaField(parts[1], modes.size(), 1, modes.data(), modes.size(), 1, 0))
            return false;
        ++parts;
    }
    std::vector<uint8_t> indices(count * 4);
    if (!unpackKtfLzmaField(parts[1], count, 4, indices.data(), indices.size(), 4, 0))
        return false;
    KtfJxrSamples colours;
    if (!decodeKtfJxrPlane(parts[2], kKtfJxrBgr24, int32_t(bw), int32_t(2 * bh), colours, pool))
        return false;
    for (size_t i = 0; i < count; ++i) {
        int32_t x = int32_t(i % bw), y = int32_t(i / bw);
        uint8_t* b = blocks + i * blockBytes + colourAt;
        int32_t first[3], second[3];
        for (int c = 0; c < 3; ++c) {
            first[c] = colours.at(x, y, c);
            second[c] = colours.at(x, y + int32_t(bh), c);
        }
        if (lossy) {
            placeLossyColours(b, (modes[i / 4] >> (2 * (i % 4))) & 3, first, second);
        } else {
            for (int c = 0; c < 3; ++c)
                b[c] = uint8_t(std::clamp(first[c], 0, 255));
        }
        std::copy(indices.begin() + ptrdiff_t(4 * i), indices.begin() + ptrdiff_t(4 * i + 4), b + 4);
    }
    return true;
}

}  // namespace tuvo
