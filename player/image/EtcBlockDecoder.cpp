#include "player/image/EtcBlockDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

// The intensity modifiers of the eight codewords: index 0 gives +a, 1 +b,
// 2 -a, 3 -b.
constexpr int32_t kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
constexpr int32_t kDeltas[8] = {0, 1, 2, 3, -4, -3, -2, -1};

int32_t expand5(int32_t x) { return (x << 3) | (x >> 2); }

}  // namespace

void decodeEtc1Image(const uint8_t* blocks, uint8_t* out, int32_t width, int32_t height, bool intoAlpha) {
    if (width <= 0 || height <= 0)
        return;
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int32_t by = 0; by < blocksHigh; ++by) {
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* b = blocks + 8 * (size_t(by) * size_t(blocksWide) + size_t(bx));
            // Base colours (red, green, blue) of the two sub-blocks.
            int32_t base[2][3];
            bool diff = b[3] & 2, flip = b[3] & 1;
            for (int c = 0; c < 3; ++c) {
                if (diff) {
                    int32_t first = b[c] >> 3;
                    base[0][c] = expand5(first);
                    base[1][c] = expand5((first + kDeltas[b[c] & 7]) & 31);
                } else {
                    base[0][c] = (b[c] >> 4) * 17;
                    base[1][c] = (b[c] & 15) * 17;
                }
            }
            int32_t codeword[2] = {b[3] >> 5, (b[3] >> 2) & 7};
            uint32_t bits = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | uint32_t(b[7]);
            for (int32_t x = 0; x < 4; ++x) {
                int32_t px = bx * 4 + x;
                if (px >= width)
                    break;
                for (int32_t y = 0; y < 4; ++y) {
                    int32_t py = by * 4 + y;
                    if (py >= height)
                        break;
                    // Pixels are numbered down the columns.
                    int32_t p = x * 4 + y;
                    int32_t index = int32_t((bits >> p) & 1) | int32_t((bits >> (16 + p)) & 1) << 1;
                    int32_t half = flip ? (y >= 2) : (x >= 2);
                    int32_t a = kModifiers[codeword[half]][index & 1];
                    int32_t modifier = index & 2 ? -a : a;
                    uint8_t* o = out + (size_t(py) * size_t(width) + size_t(px)) * 4;
                    int32_t red = std::clamp(base[half][0] + modifier, 0, 255);
                    int32_t green = std::clamp(base[half][1] + modifier, 0, 255);
                    int32_t blue = std::clamp(base[half][2] + modifier, 0, 255);
                    if (intoAlpha) {
                        o[3] = uint8_t(green);
                    } else {
                        o[0] = uint8_t(blue);
                        o[1] = uint8_t(green);
                        o[2] = uint8_t(red);
                        o[3] = 255;
                    }
                }
            }
        }
    }
}

}  // namespace tuvo
