#include "player/image/EtcBlockDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

// The intensity modifiers of the eight codewords: index 0 gives +a, 1 +b,
// 2 -a, 3 -b.
constexpr int32_t kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
constexpr int32_t kDeltas[8] = {0, 1, 2, 3, -4, -3, -2, -1};
// The distances of the T and H modes.
constexpr int32_t kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The EAC modifier rows, negative half; the positive half of each row is
// the bitwise complement of its negative half.
constexpr int32_t kEacNegative[16][4] = {
    {-3, -6, -9, -15}, {-3, -7, -10, -13}, {-2, -5, -8, -13}, {-2, -4, -6, -13}, {-3, -6, -8, -12}, {-3, -7, -9, -11},
    {-4, -7, -8, -11}, {-3, -5, -8, -11},  {-2, -6, -8, -10}, {-2, -5, -8, -10}, {-2, -4, -8, -10}, {-2, -5, -7, -10},
    {-3, -4, -7, -10}, {-1, -2, -3, -10},  {-4, -6, -8, -9},  {-3, -5, -7, -9}};

int32_t expand4(int32_t x) { return x * 17; }
int32_t expand5(int32_t x) { return (x << 3) | (x >> 2); }
int32_t expand6(int32_t x) { return (x << 2) | (x >> 4); }
int32_t expand7(int32_t x) { return (x << 1) | (x >> 6); }
int32_t clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// The 16 pixels of a colour block as red, green, blue, numbered down the
// columns (pixel p at column p / 4, row p % 4).
using BlockPixels = int32_t[16][3];

// The 2-bit index of pixel p: its high bit in bytes 4-5, its low bit in
// bytes 6-7.
int32_t indexOf(uint32_t bits, int32_t p) {
    return int32_t((bits >> p) & 1) | int32_t((bits >> (16 + p)) & 1) << 1;
}

// Individual or differential block (the ETC1 modes); colour 2's channels
// wrap modulo 32 in differential mode.
void decodeEtc1Modes(const uint8_t* b, BlockPixels& pixels) {
    int32_t base[2][3];
    bool diff = b[3] & 2, flip = b[3] & 1;
    for (int c = 0; c < 3; ++c) {
        if (diff) {
            int32_t first = b[c] >> 3;
            base[0][c] = expand5(first);
            base[1][c] = expand5((first + kDeltas[b[c] & 7]) & 31);
        } else {
            base[0][c] = expand4(b[c] >> 4);
            base[1][c] = expand4(b[c] & 15);
        }
    }
    int32_t codeword[2] = {b[3] >> 5, (b[3] >> 2) & 7};
    uint32_t bits = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | uint32_t(b[7]);
    for (int32_t p = 0; p < 16; ++p) {
        int32_t x = p / 4, y = p % 4;
        int32_t index = indexOf(bits, p);
        int32_t half = flip ? (y >= 2) : (x >= 2);
        int32_t a = kModifiers[codeword[half]][index & 1];
        int32_t modifier = index & 2 ? -a : a;
        for (int c = 0; c < 3; ++c)
            pixels[p][c] = clamp255(base[half][c] + modifier);
    }
}

// T and H blocks: four paint colours chosen by each pixel's index.
void paint(const uint8_t* b, const int32_t colours[4][3], BlockPixels& pixels) {
    uint32_t bits = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | uint32_t(b[7]);
    for (int32_t p = 0; p < 16; ++p) {
        const int32_t* c = colours[indexOf(bits, p)];
        for (int k = 0; k < 3; ++k)
            pixels[p][k] = clamp255(c[k]);
    }
}

void decodeTMode(const uint8_t* b, BlockPixels& pixels) {
    int32_t c1[3] = {expand4(((b[0] >> 1) & 0xC) | (b[0] & 3)), expand4(b[1] >> 4), expand4(b[1] & 15)};
    int32_t c2[3] = {expand4(b[2] >> 4), expand4(b[2] & 15), expand4(b[3] >> 4)};
    int32_t d = kDistances[((b[3] >> 1) & 6) | (b[3] & 1)];
    int32_t colours[4][3];
    for (int k = 0; k < 3; ++k) {
        colours[0][k] = c1[k];
        colours[1][k] = c2[k] + d;
        colours[2][k] = c2[k];
        colours[3][k] = c2[k] - d;
    }
    paint(b, colours, pixels);
}

void decodeHMode(const uint8_t* b, BlockPixels& pixels) {
    int32_t r1 = (b[0] >> 3) & 15, g1 = ((b[0] & 7) << 1) | ((b[1] >> 4) & 1);
    int32_t b1 = (b[1] & 8) | ((b[1] & 3) << 1) | (b[2] >> 7);
    int32_t r2 = (b[2] >> 3) & 15, g2 = ((b[2] & 7) << 1) | (b[3] >> 7), b2 = (b[3] >> 3) & 15;
    // The distance index's lowest bit is whether colour 1 is at least
    // colour 2, as 12-bit numbers.
    bool firstLarger = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2);
    int32_t d = kDistances[(b[3] & 4) | ((b[3] & 1) << 1) | (firstLarger ? 1 : 0)];
    int32_t c1[3] = {expand4(r1), expand4(g1), expand4(b1)};
    int32_t c2[3] = {expand4(r2), expand4(g2), expand4(b2)};
    int32_t colours[4][3];
    for (int k = 0; k < 3; ++k) {
        colours[0][k] = c1[k] + d;
        colours[1][k] = c1[k] - d;
        colours[2][k] = c2[k] + d;
        colours[3][k] = c2[k] - d;
    }
    paint(b, colours, pixels);
}

void decodePlanarMode(const uint8_t* b, BlockPixels& pixels) {
    int32_t o[3] = {expand6((b[0] >> 1) & 63), expand7(((b[0] & 1) << 6) | ((b[1] >> 1) & 63)),
                    expand6(((b[1] & 1) << 5) | (((b[2] >> 3) & 3) << 3) | ((b[2] & 3) << 1) | (b[3] >> 7))};
    int32_t h[3] = {expand6((((b[3] >> 2) & 31) << 1) | (b[3] & 1)), expand7(b[4] >> 1),
                    expand6(((b[4] & 1) << 5) | (b[5] >> 3))};
    int32_t v[3] = {expand6(((b[5] & 7) << 3) | (b[6] >> 5)), expand7(((b[6] & 31) << 2) | (b[7] >> 6)),
                    expand6(b[7] & 63)};
    for (int32_t p = 0; p < 16; ++p) {
        int32_t x = p / 4, y = p % 4;
        for (int k = 0; k < 3; ++k)
            pixels[p][k] = clamp255((4 * o[k] + x * (h[k] - o[k]) + y * (v[k] - o[k]) + 2) >> 2);
    }
}

void decodeEtc2ColourBlock(const uint8_t* b, BlockPixels& pixels) {
    if (b[3] & 2) {
        // Differential: a sum that leaves 0-31 selects another mode, red
        // first, then green, then blue.
        auto overflows = [&](int c) {
            int32_t sum = (b[c] >> 3) + kDeltas[b[c] & 7];
            return sum < 0 || sum > 31;
        };
        if (overflows(0))
            return decodeTMode(b, pixels);
        if (overflows(1))
            return decodeHMode(b, pixels);
        if (overflows(2))
            return decodePlanarMode(b, pixels);
    }
    decodeEtc1Modes(b, pixels);
}

// The 16 alphas of an EAC block, numbered down the columns.
void decodeEacBlock(const uint8_t* b, int32_t alpha[16]) {
    int32_t base = b[0], multiplier = b[1] >> 4, table = b[1] & 15;
    uint64_t bits = 0;
    for (int k = 2; k < 8; ++k)
        bits = bits << 8 | b[k];
    for (int32_t p = 0; p < 16; ++p) {
        int32_t index = int32_t((bits >> (45 - 3 * p)) & 7);
        int32_t modifier = index < 4 ? kEacNegative[table][index] : ~kEacNegative[table][index - 4];
        alpha[p] = clamp255(base + multiplier * modifier);
    }
}

// Calls block(block bytes, bx, by) for each block of the image.
template <class Block>
void forEachBlock(const uint8_t* blocks, size_t blockBytes, int32_t width, int32_t height, Block&& block) {
    if (width <= 0 || height <= 0)
        return;
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int32_t by = 0; by < blocksHigh; ++by)
        for (int32_t bx = 0; bx < blocksWide; ++bx)
            block(blocks + blockBytes * (size_t(by) * size_t(blocksWide) + size_t(bx)), bx, by);
}

// Calls pixel(output pixel, p) for the pixels of block (bx, by) inside the
// image.
template <class Pixel>
void forEachPixelOf(uint8_t* out, int32_t width, int32_t height, int32_t bx, int32_t by, Pixel&& pixel) {
    for (int32_t p = 0; p < 16; ++p) {
        int32_t px = bx * 4 + p / 4, py = by * 4 + p % 4;
        if (px < width && py < height)
            pixel(out + (size_t(py) * size_t(width) + size_t(px)) * 4, p);
    }
}

}  // namespace

void decodeEtc1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, Etc1Target target) {
    const bool intoAlpha = target == Etc1Target::AlphaOnly;
    forEachBlock(blocks, 8, width, height, [&](const uint8_t* b, int32_t bx, int32_t by) {
        BlockPixels pixels;
        decodeEtc1Modes(b, pixels);
        forEachPixelOf(out, width, height, bx, by, [&](uint8_t* o, int32_t p) {
            if (intoAlpha) {
                o[3] = uint8_t(pixels[p][1]);
            } else {
                o[0] = uint8_t(pixels[p][2]);
                o[1] = uint8_t(pixels[p][1]);
                o[2] = uint8_t(pixels[p][0]);
                o[3] = 255;
            }
        });
    });
}

void decodeEtc2Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, bool withAlpha) {
    forEachBlock(blocks, withAlpha ? 16 : 8, width, height, [&](const uint8_t* b, int32_t bx, int32_t by) {
        int32_t alpha[16];
        if (withAlpha) {
            decodeEacBlock(b, alpha);
            b += 8;
        } else {
            std::fill(alpha, alpha + 16, 255);
        }
        BlockPixels pixels;
        decodeEtc2ColourBlock(b, pixels);
        forEachPixelOf(out, width, height, bx, by, [&](uint8_t* o, int32_t p) {
            o[0] = uint8_t(pixels[p][2]);
            o[1] = uint8_t(pixels[p][1]);
            o[2] = uint8_t(pixels[p][0]);
            o[3] = uint8_t(alpha[p]);
        });
    });
}

}  // namespace tuvo
