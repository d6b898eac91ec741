#include "player/image/TextureBlockDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

struct Colour {
    int32_t b, g, r, a;
};

Colour expand565(uint32_t c) {
    int32_t r = int32_t(c >> 11) & 31, g = int32_t(c >> 5) & 63, b = int32_t(c) & 31;
    return {(b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2), 255};
}

// The four colours of a colour block.
void palette(const uint8_t* block, Colour out[4]) {
    uint32_t c0 = uint32_t(block[0] | block[1] << 8), c1 = uint32_t(block[2] | block[3] << 8);
    out[0] = expand565(c0);
    out[1] = expand565(c1);
    const Colour& p = out[0];
    const Colour& q = out[1];
    if (c0 > c1) {
        out[2] = {(2 * p.b + q.b + 1) / 3, (2 * p.g + q.g + 1) / 3, (2 * p.r + q.r + 1) / 3, 255};
        out[3] = {(p.b + 2 * q.b + 1) / 3, (p.g + 2 * q.g + 1) / 3, (p.r + 2 * q.r + 1) / 3, 255};
    } else {
        out[2] = {(p.b + q.b) / 2, (p.g + q.g) / 2, (p.r + q.r) / 2, 255};
        out[3] = {0, 0, 0, 255};
    }
}

// Writes one block of 4 x 4 pixels at block (bx, by), skipping what lies
// outside the image; alpha (16 values) replaces the colours' when given.
void writeBlock(const uint8_t* colourBlock, const int32_t* alpha, uint8_t* out, int32_t width, int32_t height,
                int32_t bx, int32_t by) {
    Colour colours[4];
    palette(colourBlock, colours);
    uint32_t indices = uint32_t(colourBlock[4]) | uint32_t(colourBlock[5]) << 8 | uint32_t(colourBlock[6]) << 16 |
                       uint32_t(colourBlock[7]) << 24;
    for (int32_t y = 0; y < 4; ++y) {
        int32_t py = by * 4 + y;
        if (py >= height)
            break;
        for (int32_t x = 0; x < 4; ++x) {
            int32_t px = bx * 4 + x;
            if (px >= width)
                break;
            const Colour& c = colours[(indices >> (8 * y + 2 * x)) & 3];
            uint8_t* p = out + (size_t(py) * size_t(width) + size_t(px)) * 4;
            p[0] = uint8_t(c.b);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.r);
            p[3] = uint8_t(alpha ? alpha[4 * y + x] : c.a);
        }
    }
}

template <class Block>
void forEachBlock(int32_t width, int32_t height, Block&& block) {
    if (width <= 0 || height <= 0)
        return;
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int32_t by = 0; by < blocksHigh; ++by)
        for (int32_t bx = 0; bx < blocksWide; ++bx)
            block(size_t(by) * size_t(blocksWide) + size_t(bx), bx, by);
}

}  // namespace

void decodeDxt1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height) {
    forEachBlock(width, height, [&](size_t i, int32_t bx, int32_t by) {
        writeBlock(blocks + 8 * i, nullptr, out, width, height, bx, by);
    });
}

void decodeDxt5Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height) {
    forEachBlock(width, height, [&](size_t i, int32_t bx, int32_t by) {
        const uint8_t* block = blocks + 16 * i;
        int32_t a0 = block[0], a1 = block[1];
        int32_t values[8] = {a0, a1};
        if (a0 > a1) {
            for (int32_t k = 1; k <= 6; ++k)
                values[1 + k] = ((7 - k) * a0 + k * a1 + 3) / 7;
        } else {
            for (int32_t k = 1; k <= 4; ++k)
                values[1 + k] = ((5 - k) * a0 + k * a1 + 2) / 5;
            values[6] = 0;
            values[7] = 255;
        }
        uint64_t bits = 0;
        for (int b = 0; b < 6; ++b)
            bits |= uint64_t(block[2 + b]) << (8 * b);
        int32_t alpha[16];
        for (int k = 0; k < 16; ++k)
            alpha[k] = values[(bits >> (3 * k)) & 7];
        writeBlock(block + 8, alpha, out, width, height, bx, by);
    });
}

void convertYCoCgToRgb(const uint8_t* pixels, uint8_t* out, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        int32_t y = p[3], co = int32_t(p[2]) - 128, cg = int32_t(p[1]) - 128, alpha = p[0];
        uint8_t* o = out + 4 * i;
        o[0] = uint8_t(std::clamp(y - co - cg, 0, 255));
        o[1] = uint8_t(std::clamp(y + cg, 0, 255));
        o[2] = uint8_t(std::clamp(y + co - cg, 0, 255));
        o[3] = uint8_t(alpha);
    }
}

}  // namespace tuvo
