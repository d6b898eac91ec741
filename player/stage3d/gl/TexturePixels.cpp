/*
 * Turns source pixels into the bytes a texture stores and halves stored levels for the next mip
 * level. storedTextureTexels is the entry for uploads: it copies rows through copyPixelRows when
 * the layouts agree or differ just in the order of red and blue, and otherwise goes through
 * convertTexturePixels. The two downsample functions share halveTexels, which picks the four
 * source texels and leaves the averaging to a callback. The functions keep no state, and the ones
 * that return pixels answer an empty vector for input they cannot handle.
 */
#include "player/stage3d/gl/TexturePixels.h"

#include <algorithm>
#include <cstring>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/TextureFormatInfo.h"

namespace tuvo {

namespace {

constexpr float kByteToFloat = 0.003921569f;

void putFloat(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

// Writes the low byte first whatever the machine's byte order, as the downsampling of half floats
// reads it back.
void putHalf(uint8_t* at, float v) {
    uint16_t h = textureHalfFloat(v);
    at[0] = uint8_t(h);
    at[1] = uint8_t(h >> 8);
}

}  // namespace

// Rebuilds the 32-bit pattern by moving the exponent from bias 15 to bias 127, hence the 112, and
// the 10 mantissa bits to the top of the 23.
float halfFloatValue(uint16_t half) {
    uint32_t sign = uint32_t(half & 0x8000) << 16, exponent = (half >> 10) & 0x1f, mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        // The mantissa is carried along, so a NaN stays a NaN and a zero mantissa gives infinity.
        bits = sign | 0x7f800000u | mantissa << 13;
    } else if (exponent) {
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    } else if (!mantissa) {
        bits = sign;
    } else {
        // A subnormal half is a normal float: shift the mantissa up to its
        // leading one.
        int32_t shift = 0;
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            ++shift;
        }
        // The smallest half, mantissa 1, shifts 10 times to reach 0x400 and gets exponent 103,
        // which is 2^-24. The mask drops the leading one, which a normal float leaves implied.
        bits = sign | uint32_t(113 - shift) << 23 | (mantissa & 0x3ff) << 13;
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint16_t roundedHalfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint32_t sign = (bits >> 16) & 0x8000, exponent = (bits >> 23) & 0xff, mantissa = bits & 0x7fffff;
    if (exponent == 0xff)
        return uint16_t(sign | 0x7c00 | (mantissa ? 0x200 | mantissa >> 13 : 0));
    // The exponent in the half's bias: 1 to 30 are normal halves, 0 and below become subnormal or
    // zero, and 31 up is infinity.
    int32_t e = int32_t(exponent) - 112;
    if (e >= 0x1f)
        return uint16_t(sign | 0x7c00);
    // The mantissa with its leading one, and how far it moves down to the
    // half's 10 bits (more for a subnormal half).
    uint32_t m = mantissa | (exponent ? 0x800000u : 0);
    int32_t drop = e > 0 ? 13 : 14 - e;
    // Past a shift of 24 the value is under 2^-25, less than half the smallest half float, so just
    // the sign remains. This also takes in zero and the subnormal floats.
    if (drop > 24)
        return uint16_t(sign);
    uint32_t kept = m >> drop, rest = m & ((1u << drop) - 1), half = 1u << (drop - 1);
    // 65520 lies midway between 65504 and 65536: kept is 0x7ff with rest equal to half, and being
    // odd it goes up to 0x800. The sum below then gives 30 << 10 plus 0x400, which is 0x7c00,
    // infinity.
    if (rest > half || (rest == half && (kept & 1)))
        ++kept;
    // A carry out of the mantissa steps the exponent up (to infinity at
    // the top), which the sum below does by itself.
    return uint16_t(sign | (e > 0 ? (uint32_t(e) << 10) + (kept - 0x400) : kept));
}

uint16_t textureHalfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Without this case zero would come out as 0x4000, which is the half float 2.0.
    if (bits == 0)
        return 0;
    // Adding 0x4000 and keeping 16 bits equals taking 112 off the exponent: 1.0 is 0x3f800000,
    // shifted 0x1fc00, plus 0x4000 is 0x23c00, cut to 0x3c00. It holds for non-negative values
    // that are normal halves; the smallest non-zero byte, 1 / 255, has float exponent 119 and so
    // lands at 7.
    return uint16_t((bits >> 13) + 0x4000);
}

// The strides must cover a row, with the padding included for the destination, and the two buffers
// must not overlap. The swap applies to 4-byte pixels; with another size the flag has no effect
// and rows are copied as they are.
void copyPixelRows(const uint8_t* source, int32_t bytesPerPixel, int32_t sourceStride, int32_t destStride,
                   int32_t width, int32_t height, int32_t padPixels, int32_t padRows, uint8_t* destination,
                   bool swapRedBlue) {
    size_t row = size_t(width) * size_t(bytesPerPixel), pad = size_t(padPixels) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + size_t(y) * size_t(sourceStride);
        uint8_t* d = destination + size_t(y) * size_t(destStride);
        if (swapRedBlue && bytesPerPixel == 4) {
            for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        } else {
            std::memcpy(d, s, row);
            d += row;
        }
        // Both branches leave d just past the row's last pixel, where the padding starts.
        if (pad)
            std::memset(d, 0, pad);
    }
    for (int32_t y = 0; y < padRows; ++y)
        std::memset(destination + size_t(height + y) * size_t(destStride), 0, row + pad);
}

int32_t textureBytesPerPixel(int32_t format) {
    const TextureFormatInfo& info = textureFormatInfo(format);
    // The empty rows of the table have block size 0 and so answer 4 as well.
    return info.blockSize == 1 ? info.bytesPerBlock : 4;
}

std::vector<uint8_t> convertTexturePixels(int32_t sourceFormat, const uint8_t* source, int32_t sourceStride,
                                          int32_t width, int32_t height, int32_t targetFormat) {
    // sRGB formats are swapped for their plain ones, so their bytes are converted without any
    // change of curve.
    int32_t from = textureFormatInfo(sourceFormat).baseFormat, to = textureFormatInfo(targetFormat).baseFormat;
    if (!source || width <= 0 || height <= 0)
        return {};
    std::vector<uint8_t> out;
    if (from == kFormatBgra) {
        int32_t bytes = textureBytesPerPixel(to);
        // Equal layouts are refused here, since storedTextureTexels copies them itself. The block
        // size test turns away compressed targets and unknown formats.
        if (to == kFormatBgra || textureFormatInfo(to).blockSize != 1)
            return {};
        out.resize(size_t(width) * size_t(height) * size_t(bytes));
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = source + size_t(y) * size_t(sourceStride);
            uint8_t* d = out.data() + size_t(y) * size_t(width) * size_t(bytes);
            for (int32_t x = 0; x < width; ++x, s += 4, d += bytes) {
                float r = s[2] * kByteToFloat, g = s[1] * kByteToFloat, b = s[0] * kByteToFloat,
                      a = s[3] * kByteToFloat;
                switch (to) {
                case kFormatRgbaFloat: putFloat(d, r), putFloat(d + 4, g), putFloat(d + 8, b), putFloat(d + 12, a); break;
                case kFormatRgFloat: putFloat(d, r), putFloat(d + 4, g); break;
                case kFormatRFloat: putFloat(d, r); break;
                case kFormatRgbaHalfFloat: putHalf(d, r), putHalf(d + 2, g), putHalf(d + 4, b), putHalf(d + 6, a); break;
                case kFormatRgHalfFloat: putHalf(d, r), putHalf(d + 2, g); break;
                case kFormatBgrPacked565: {
                    // Red 255, green 128, blue 0 give 31 << 11 | 32 << 5 | 0, which is 0xfc00,
                    // stored as the bytes 00 fc.
                    uint32_t v = uint32_t(s[2] >> 3) << 11 | uint32_t(s[1] >> 2) << 5 | uint32_t(s[0] >> 3);
                    d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
                    break;
                }
                case kFormatBgraPacked4444: {
                    uint32_t v = uint32_t(s[3] >> 4) << 12 | uint32_t(s[2] >> 4) << 8 | uint32_t(s[1] >> 4) << 4 |
                                 uint32_t(s[0] >> 4);
                    d[0] = uint8_t(v), d[1] = uint8_t(v >> 8);
                    break;
                }
                default: return {};
                }
            }
        }
        return out;
    }
    if ((from != kFormatBgrPacked565 && from != kFormatBgraPacked4444) || to != kFormatBgra)
        return {};
    // 16-bit rows start on even bytes.
    size_t stride = size_t(sourceStride) & ~size_t(1);
    out.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + size_t(y) * stride;
        uint8_t* d = out.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, s += 2, d += 4) {
            uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
            if (from == kFormatBgrPacked565) {
                uint32_t b = v & 0x1f, g = (v >> 5) & 0x3f, r = v >> 11;
                // Repeating the top bits makes the full range reachable: 31 becomes 248 | 7 = 255,
                // and 16 becomes 128 | 4 = 132.
                d[0] = uint8_t(b << 3 | b >> 2);
                d[1] = uint8_t(g << 2 | g >> 4);
                d[2] = uint8_t(r << 3 | r >> 2);
                d[3] = 255;
            } else {
                // 0xf84c gives blue 0xc0, green 0x40, red 0x80 and alpha 0xf0; the highest value a
                // channel reaches is 240.
                d[0] = uint8_t((v & 0xf) << 4);
                d[1] = uint8_t(v & 0xf0);
                d[2] = uint8_t((v >> 4) & 0xf0);
                d[3] = uint8_t((v >> 8) & 0xf0);
            }
        }
    }
    return out;
}

}  // namespace tuvo

namespace tuvo {

std::vector<uint8_t> storedTextureTexels(int32_t format, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                         int32_t height, int32_t sourceFormat) {
    if (!pixels || width <= 0 || height <= 0)
        return {};
    int32_t stored = storedTextureFormat(format);
    int32_t source = textureFormatInfo(sourceFormat).baseFormat;
    std::vector<uint8_t> data;
    if (stored == kFormatBgra) {
        // Declared outside the branch because pixels may point into it until the copy below is
        // done.
        std::vector<uint8_t> widened;
        if (source != kFormatBgra) {
            widened = convertTexturePixels(source, pixels, rowBytes, width, height, kFormatBgra);
            if (widened.empty())
                return {};
            pixels = widened.data();
            // The converted rows are packed, so the caller's stride no longer applies.
            rowBytes = width * 4;
        }
        data.resize(size_t(width) * size_t(height) * 4);
        copyPixelRows(pixels, 4, rowBytes, width * 4, width, height, 0, 0, data.data(), true);
    } else if (source == stored) {
        int32_t bpp = textureBytesPerPixel(stored);
        data.resize(size_t(width) * size_t(bpp) * size_t(height));
        copyPixelRows(pixels, bpp, rowBytes, width * bpp, width, height, 0, 0, data.data(), false);
    } else {
        // What is left is "bgra" into a float layout; other pairs have no conversion and come back
        // empty.
        data = convertTexturePixels(source, pixels, rowBytes, width, height, stored);
    }
    return data;
}

namespace {

// One halving of packed rows of `bpp`-byte texels made of `channel`-byte
// channels; `average` folds a channel of the four texels of a block.
template <class Average>
std::vector<uint8_t> halveTexels(const uint8_t* pixels, int32_t width, int32_t height, int32_t bpp, int32_t channel,
                                 Average average) {
    if (!pixels || width <= 0 || height <= 0 || bpp <= 0)
        return {};
    // A side of 1 stays 1, so a 4 x 1 level goes to 2 x 1 and then 1 x 1.
    int32_t w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(bpp));
    size_t stride = size_t(width) * size_t(bpp);
    for (int32_t y = 0; y < h; ++y) {
        // Clamping keeps the second row inside the image: with a height of 1 both are row 0, which
        // then counts twice. The columns below work the same way.
        size_t y0 = size_t(std::min(2 * y, height - 1)), y1 = size_t(std::min(2 * y + 1, height - 1));
        for (int32_t x = 0; x < w; ++x) {
            size_t x0 = size_t(std::min(2 * x, width - 1)) * size_t(bpp);
            size_t x1 = size_t(std::min(2 * x + 1, width - 1)) * size_t(bpp);
            // Block order is top left, top right, bottom left, bottom right; firstTexel relies on
            // the first, and float sums are added up in this order.
            const uint8_t* q[4] = {pixels + y0 * stride + x0, pixels + y0 * stride + x1, pixels + y1 * stride + x0,
                                   pixels + y1 * stride + x1};
            uint8_t* d = out.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(bpp);
            for (int32_t c = 0; c < bpp; c += channel)
                average(q, c, d + c);
        }
    }
    return out;
}

// Its channel is the whole texel, so the offset it is given is 0 and can be ignored.
void firstTexel(const uint8_t* const* q, int32_t, uint8_t* d, int32_t bpp) { std::memcpy(d, q[0], size_t(bpp)); }

}  // namespace

std::vector<uint8_t> downsampleBitmap2x2(const uint8_t* pixels, int32_t width, int32_t height) {
    // Adding 2 before dividing rounds half up: a sum of 6 gives 8 / 4 = 2, a sum of 5 gives 7 / 4
    // = 1.
    return halveTexels(pixels, width, height, 4, 1, [](const uint8_t* const* q, int32_t c, uint8_t* d) {
        *d = uint8_t((q[0][c] + q[1][c] + q[2][c] + q[3][c] + 2) / 4);
    });
}

std::vector<uint8_t> downsampleTexels2x2(int32_t format, const uint8_t* pixels, int32_t width, int32_t height) {
    int32_t bpp = textureBytesPerPixel(format);
    switch (textureFormatInfo(format).baseFormat) {
    case kFormatRgbaFloat:
    case kFormatRgFloat:
    case kFormatRFloat:
        return halveTexels(pixels, width, height, bpp, 4, [](const uint8_t* const* q, int32_t c, uint8_t* d) {
            float sum = 0;
            for (int i = 0; i < 4; ++i) {
                float v;
                std::memcpy(&v, q[i] + c, 4);
                sum += v;
            }
            sum /= 4;
            std::memcpy(d, &sum, 4);
        });
    case kFormatRgbaHalfFloat:
    case kFormatRgHalfFloat:
        return halveTexels(pixels, width, height, bpp, 2, [](const uint8_t* const* q, int32_t c, uint8_t* d) {
            float sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += halfFloatValue(uint16_t(q[i][c] | q[i][c + 1] << 8));
            // Averages may be negative or too small for a normal half, which textureHalfFloat does
            // not handle, so the full rounding conversion is used.
            uint16_t h = roundedHalfFloat(sum / 4);
            d[0] = uint8_t(h);
            d[1] = uint8_t(h >> 8);
        });
    default:
        // Block formats count as 4 bytes here and are averaged as 32-bit pixels. The packed 16-bit
        // formats have channels that share bytes, so averaging their bytes would mix colours; they
        // keep one texel instead.
        if (bpp == 4)
            return downsampleBitmap2x2(pixels, width, height);
        return halveTexels(pixels, width, height, bpp, bpp,
                           [bpp](const uint8_t* const* q, int32_t c, uint8_t* d) { firstTexel(q, c, d, bpp); });
    }
}

}  // namespace tuvo
