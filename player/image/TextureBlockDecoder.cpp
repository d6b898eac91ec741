/*
 * Unpacks compressed texture blocks into tightly packed blue, green, red, alpha bytes. The two
 * S3TC decoders share one path: forEachBlock walks the grid, palette derives four colours from a
 * block's endpoints, and writeBlock picks one per pixel and clips at the image's edges; DXT5 puts
 * its own alpha values on top. A PVRTC pixel blends the colours of four neighbouring blocks, so
 * that decoder has its own loops and finds its blocks through pvrtcBlockNumber. The S3TC decoders
 * take no input size: the caller must supply every block of the rounded-up grid.
 */
#include "player/image/TextureBlockDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

// Plain ints in output byte order, so palette can form sums such as 2 * p + q beyond 255 before
// dividing.
struct Colour {
    int32_t b, g, r, a;
};

// The top bits are repeated at the bottom so that full scale stays full scale: 31 becomes 248 | 7
// = 255, where a bare shift would stop at 248.
Colour expand565(uint32_t c) {
    int32_t r = int32_t(c >> 11) & 31, g = int32_t(c >> 5) & 63, b = int32_t(c) & 31;
    return {(b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2), 255};
}

// The four colours of a colour block. DXT1 blocks whose first colour is not
// above the second have three colours and black; the colour blocks of DXT5
// always have four (the published format: they never mean transparency).
void palette(const uint8_t* block, Colour out[4], bool fourColours) {
    uint32_t c0 = uint32_t(block[0] | block[1] << 8), c1 = uint32_t(block[2] | block[3] << 8);
    out[0] = expand565(c0);
    out[1] = expand565(c1);
    const Colour& p = out[0];
    const Colour& q = out[1];
    // Entries 2 and 3 lie one and two thirds of the way from the first colour to the second; the +
    // 1 rounds to nearest. Blue 0 and 255 give 85 and 170.
    if (c0 > c1 || fourColours) {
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
    // A non-null alpha also marks the block as DXT5, whose colour half has four colours whatever
    // the order of its endpoints.
    palette(colourBlock, colours, alpha != nullptr);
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
            // Two bits a pixel, the top left one lowest: pixel x = 1, y = 2 reads bits 18 and 19.
            const Colour& c = colours[(indices >> (8 * y + 2 * x)) & 3];
            uint8_t* p = out + (size_t(py) * size_t(width) + size_t(px)) * 4;
            p[0] = uint8_t(c.b);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.r);
            p[3] = uint8_t(alpha ? alpha[4 * y + x] : c.a);
        }
    }
}

// Calls block with its row-major number and its grid position; an empty image makes no call.
template <class Block>
void forEachBlock(int32_t width, int32_t height, Block&& block) {
    if (width <= 0 || height <= 0)
        return;
    // Rounded up, so a partly covered edge block is visited too: a width of 5 gives 2 blocks.
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int32_t by = 0; by < blocksHigh; ++by)
        for (int32_t bx = 0; bx < blocksWide; ++bx)
            block(size_t(by) * size_t(blocksWide) + size_t(bx), bx, by);
}

// Colours A and B of a PVRTC block: red, green, blue in 5 bits, alpha in
// 4 bits.
struct PvrtcColours {
    // Indexed red, green, blue, alpha, the reverse colour order of the output bytes.
    int32_t a[4], b[4];
};

// The top bit of each half selects its layout: set means opaque with wider colour fields, clear
// means 3 bits of alpha with narrower ones. Either way the result is brought to the same 5-bit and
// 4-bit ranges, so that blocks of both kinds can be interpolated together.
PvrtcColours pvrtcColours(uint32_t word) {
    PvrtcColours c;
    uint32_t b = word >> 16, a = word & 0xFFFF;
    if (b & 0x8000) {
        c.b[0] = int32_t(b >> 10) & 31, c.b[1] = int32_t(b >> 5) & 31, c.b[2] = int32_t(b) & 31, c.b[3] = 15;
    } else {
        int32_t r = int32_t(b >> 8) & 15, g = int32_t(b >> 4) & 15, bl = int32_t(b) & 15;
        c.b[0] = (r << 1) | (r >> 3), c.b[1] = (g << 1) | (g >> 3), c.b[2] = (bl << 1) | (bl >> 3);
        // Three bits doubled reach only 14, so this layout never equals the opaque layout's 15.
        c.b[3] = int32_t((b >> 12) & 7) << 1;
    }
    if (a & 0x8000) {
        // Colour A has one bit less of blue than colour B, because bit 0 of the word is the
        // punch-through flag.
        int32_t bl = int32_t(a >> 1) & 15;
        c.a[0] = int32_t(a >> 10) & 31, c.a[1] = int32_t(a >> 5) & 31, c.a[2] = (bl << 1) | (bl >> 3), c.a[3] = 15;
    } else {
        int32_t r = int32_t(a >> 8) & 15, g = int32_t(a >> 4) & 15, bl = int32_t(a >> 1) & 7;
        c.a[0] = (r << 1) | (r >> 3), c.a[1] = (g << 1) | (g >> 3), c.a[2] = (bl << 2) | (bl >> 1);
        c.a[3] = int32_t((a >> 12) & 7) << 1;
    }
    return c;
}

uint32_t wordAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Both grid sides are expected to be powers of two; the loop runs once for each bit of the smaller
// side. In a grid 8 wide and 4 high, block (5, 1) interleaves its low two bits to 3, then adds the
// remaining x bit, 5 >> 2 = 1, at bit 4: number 19.
uint32_t pvrtcBlockNumber(uint32_t gridWide, uint32_t gridHigh, uint32_t x, uint32_t y) {
    uint32_t smaller = std::min(gridWide, gridHigh);
    // In a square grid this picks y, whose bits are used up by the loop, so nothing is added above
    // them.
    uint32_t rest = gridHigh < gridWide ? x : y;
    uint32_t out = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift) {
        if (y & bit)
            out |= 1u << (2 * shift);
        if (x & bit)
            out |= 2u << (2 * shift);
    }
    return out | (rest >> shift) << (2 * shift);
}

void decodePvrtc4Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, bool intoAlpha,
                       size_t blocksSize) {
    if (width <= 0 || height <= 0)
        return;
    int32_t gridWide = std::max(2, width / 4), gridHigh = std::max(2, height / 4);
    auto blockAt = [&](int32_t x, int32_t y) -> const uint8_t* {
        // The second modulo brings negatives into range: x = -1 in a grid 4 wide becomes 3, the
        // block at the opposite edge.
        x = ((x % gridWide) + gridWide) % gridWide;
        y = ((y % gridHigh) + gridHigh) % gridHigh;
        size_t at = size_t(pvrtcBlockNumber(uint32_t(gridWide), uint32_t(gridHigh), uint32_t(x), uint32_t(y))) * 8;
        return at + 8 <= blocksSize ? blocks + at : nullptr;
    };
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int32_t by = 0; by < blocksHigh; ++by) {
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            // The pixels of block (bx, by) interpolate between it and the
            // blocks on either side of it.
            const uint8_t* near[3][3];
            // All nine blocks are fetched before any pixel of this one is written, so a short
            // input leaves whole blocks undone, not half-done ones.
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    if (!(near[j][i] = blockAt(bx - 1 + i, by - 1 + j)))
                        return;
            PvrtcColours colours[3][3];
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    colours[j][i] = pvrtcColours(wordAt(near[j][i] + 4));
            // Modulation bits and the punch-through flag come from the middle block alone; only
            // the colours are shared with neighbours.
            uint32_t modulation = wordAt(near[1][1]);
            bool punchThrough = near[1][1][4] & 1;
            for (int32_t y = 0; y < 4; ++y) {
                int32_t py = by * 4 + y;
                if (py >= height)
                    break;
                // The upper block row of the four and the lower one's
                // weight in quarters.
                int32_t row = y < 2 ? 0 : 1, wy = (y + 2) & 3;
                for (int32_t x = 0; x < 4; ++x) {
                    int32_t px = bx * 4 + x;
                    if (px >= width)
                        break;
                    // A block's own colours apply exactly at its pixel (2, 2). Pixels 0 and 1 lie
                    // between the previous block and this one with weights 2 and 3 quarters
                    // towards this one, pixels 2 and 3 between this one and the next with 0 and 1.
                    int32_t column = x < 2 ? 0 : 1, wx = (x + 2) & 3;
                    const PvrtcColours& p = colours[row][column];
                    const PvrtcColours& q = colours[row][column + 1];
                    const PvrtcColours& r = colours[row + 1][column];
                    const PvrtcColours& s = colours[row + 1][column + 1];
                    int32_t mixed[2][4];
                    for (int32_t k = 0; k < 4; ++k) {
                        // The four weights add up to 16: pixel (0, 0) takes 4 from each block,
                        // pixel (2, 2) takes all 16 from the middle one.
                        int32_t wa = (4 - wx) * (4 - wy), wb = wx * (4 - wy), wc = (4 - wx) * wy, wd = wx * wy;
                        int32_t a16 = wa * p.a[k] + wb * q.a[k] + wc * r.a[k] + wd * s.a[k];
                        int32_t b16 = wa * p.b[k] + wb * q.b[k] + wc * r.b[k] + wd * s.b[k];
                        // Sixteenths of 5-bit (alpha 4-bit) units to 8 bits.
                        int32_t full = k == 3 ? 15 * 16 : 31 * 16;
                        // Adding half of the divisor rounds to nearest, and the full sum, 31 * 16
                        // = 496, gives exactly 255.
                        mixed[0][k] = (a16 * 255 + full / 2) / full;
                        mixed[1][k] = (b16 * 255 + full / 2) / full;
                    }
                    int32_t value = int32_t(modulation >> (8 * y + 2 * x)) & 3;
                    // Eighths of colour B in the mix. In punch-through blocks the values 1 and 2
                    // both mean an even mix, and 2 also clears the alpha below.
                    static constexpr int32_t kStandard[4] = {0, 3, 5, 8}, kPunchThrough[4] = {0, 4, 4, 8};
                    int32_t weight = punchThrough ? kPunchThrough[value] : kStandard[value];
                    int32_t c[4];
                    for (int32_t k = 0; k < 4; ++k)
                        c[k] = (mixed[0][k] * (8 - weight) + mixed[1][k] * weight + 4) / 8;
                    if (punchThrough && value == 2)
                        c[3] = 0;
                    uint8_t* o = out + (size_t(py) * size_t(width) + size_t(px)) * 4;
                    // Leaves the three colour bytes alone, so an image decoded earlier into the
                    // same buffer gains its alpha from a second one.
                    if (intoAlpha) {
                        o[3] = uint8_t(c[1]);
                    } else {
                        o[0] = uint8_t(c[2]);
                        o[1] = uint8_t(c[1]);
                        o[2] = uint8_t(c[0]);
                        o[3] = uint8_t(c[3]);
                    }
                }
            }
        }
    }
}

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
        // The endpoints' order selects the mode: a0 above a1 gives six steps between them,
        // otherwise four steps plus the fixed values 0 and 255. With 255 and 0, values[2] is (6 *
        // 255 + 3) / 7 = 219.
        if (a0 > a1) {
            for (int32_t k = 1; k <= 6; ++k)
                values[1 + k] = ((7 - k) * a0 + k * a1 + 3) / 7;
        } else {
            for (int32_t k = 1; k <= 4; ++k)
                values[1 + k] = ((5 - k) * a0 + k * a1 + 2) / 5;
            values[6] = 0;
            values[7] = 255;
        }
        // Sixteen 3-bit indices fill 48 bits and straddle byte borders, so the six bytes are
        // joined before any is read.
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
        // All four bytes are read before the first write, which is what lets out be the same
        // buffer as pixels. With Y = 200, Co = 100 and Cg = 0, red is 300, clamped to 255, and
        // blue is 100.
        int32_t y = p[3], co = int32_t(p[2]) - 128, cg = int32_t(p[1]) - 128, alpha = p[0];
        uint8_t* o = out + 4 * i;
        o[0] = uint8_t(std::clamp(y - co - cg, 0, 255));
        o[1] = uint8_t(std::clamp(y + cg, 0, 255));
        o[2] = uint8_t(std::clamp(y + co - cg, 0, 255));
        o[3] = uint8_t(alpha);
    }
}

}  // namespace tuvo
