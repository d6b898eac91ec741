#include "player/codecs/yuv/YuvConverter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tuvo {

namespace {

constexpr uint32_t kLaneBias = 0x40100400;      // one unit at bits 10, 20 and 30
constexpr uint32_t kRemoveBiases = 0x7FDFF800;  // -(2 * kLaneBias) modulo 2^32
constexpr uint32_t kOverflowMask = 0x40100400;

// Rounds v to the nearest integer, halves up: the integer part of 256v + 128,
// then divided by 256 rounding down.
int roundScaled(double v)
{
    int t = static_cast<int>(256.0 * v + 128.0);
    return t >> 8;
}

uint32_t packLanes(int red, int green, int blue)
{
    return static_cast<uint32_t>(red * 4) * (1u << 20) + static_cast<uint32_t>(green * 4) * (1u << 10) +
           static_cast<uint32_t>(blue * 4) + kLaneBias;
}

// Saturates each lane: an overflow bit with its sign bit clear means above
// 255 (all ones); with the sign bit set the lane went negative, so its bits
// are cleared and the borrow it took from the lane above is given back.
inline uint32_t saturateLanes(uint32_t s)
{
    for (int shift = 0; shift <= 20; shift += 10) {
        uint32_t overflow = 1u << (shift + 10);
        uint32_t sign = 1u << (shift + 11);
        if (s & overflow) {
            if (s & sign) {
                s &= ~(0x3FFu << shift);
                s += overflow;
            } else {
                s |= 0x3FFu << shift;
            }
        }
    }
    return s;
}

inline uint32_t packedPixel(const YuvConverter* c, int y, uint32_t chroma)
{
    uint32_t s = c->luma[y] + chroma + kRemoveBiases;
    if (s & kOverflowMask) {
        s = saturateLanes(s);
    }
    return s;
}

inline uint32_t argbOf(uint32_t s)
{
    return 0xFF000000u | (((s >> 22) & 0xFF) << 16) | (((s >> 12) & 0xFF) << 8) | ((s >> 2) & 0xFF);
}

inline uint32_t argbWithAlpha(uint32_t s, int a)
{
    if (a == 0) {
        return 0;
    }
    uint32_t r = std::min<uint32_t>((s >> 22) & 0xFF, a);
    uint32_t g = std::min<uint32_t>((s >> 12) & 0xFF, a);
    uint32_t b = std::min<uint32_t>((s >> 2) & 0xFF, a);
    return (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
}

uint32_t* targetRow(const PixelTarget& target, int row)
{
    uint32_t r = target.bottomUp ? target.rows - 1 - static_cast<uint32_t>(row) : static_cast<uint32_t>(row);
    return reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(r) * target.stride);
}

// The row-pair loop shared by the three picture converters. chromaAt(row
// pair, column pair) gives the packed Cr + Cb sum; alphaAt the alpha sample
// or -1 for opaque pictures.
template <typename ChromaAt, typename AlphaAt>
void convertPicture(const YuvConverter* c, const uint8_t* luma, int lumaStride, int width, int rows,
                    const PixelTarget& target, ChromaAt chromaAt, AlphaAt alphaAt)
{
    for (int row = 0; row < rows; row++) {
        const uint8_t* y = luma + static_cast<ptrdiff_t>(row) * lumaStride;
        uint32_t* out = targetRow(target, row);
        int pair = row >> 1;
        for (int x = 0; x < width; x += 2) {
            uint32_t chroma = chromaAt(pair, x >> 1);
            int last = std::min(x + 2, width);
            for (int i = x; i < last; i++) {
                uint32_t s = packedPixel(c, y[i], chroma);
                int a = alphaAt(row, i);
                out[i] = a < 0 ? argbOf(s) : argbWithAlpha(s, a);
            }
        }
    }
}

// The RGB-to-YUV tables: contributions of an 8-bit R, G or B value to Y, Cb
// and Cr, in 1/256 units, rounded with halves away from zero.
struct RgbToYuvTables {
    int32_t yr[256], yg[256], yb[256];
    int32_t cbr[256], cbg[256], cbb[256];
    int32_t crr[256], crg[256], crb[256];
    RgbToYuvTables()
    {
        for (int i = 0; i < 256; i++) {
            yr[i] = static_cast<int32_t>(std::lround(65.738 * i));
            yg[i] = static_cast<int32_t>(std::lround(129.057 * i));
            yb[i] = static_cast<int32_t>(std::lround(25.064 * i));
            cbr[i] = static_cast<int32_t>(std::lround(-37.945 * i));
            cbg[i] = static_cast<int32_t>(std::lround(-74.494 * i));
            cbb[i] = static_cast<int32_t>(std::lround(112.439 * i));
            crr[i] = static_cast<int32_t>(std::lround(112.439 * i));
            crg[i] = static_cast<int32_t>(std::lround(-94.154 * i));
            crb[i] = static_cast<int32_t>(std::lround(-18.285 * i));
        }
    }
};

const RgbToYuvTables& rgbTables()
{
    static const RgbToYuvTables tables;
    return tables;
}

int convertRgbToYuv420(const PixelTarget& source, int bytesPerPixel, int paddedWidth, int paddedHeight,
                       uint8_t* const planes[3])
{
    const RgbToYuvTables& t = rgbTables();
    int width = std::min(source.width, paddedWidth);
    int height = std::min(static_cast<int>(source.rows), paddedHeight);
    if (width <= 0 || height <= 0) {
        return 0;
    }
    uint8_t* lumaPlane = planes[0];
    uint8_t* cbPlane = planes[1];
    uint8_t* crPlane = planes[2];
    int chromaWidth = paddedWidth / 2;
    auto pixel = [&](int x, int y) {
        uint32_t memoryRow = source.bottomUp ? source.rows - 1 - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
        return source.pixels + static_cast<size_t>(memoryRow) * source.stride + static_cast<size_t>(x) * bytesPerPixel;
    };
    for (int y = 0; y < height; y++) {
        uint8_t* out = lumaPlane + static_cast<size_t>(y) * paddedWidth;
        for (int x = 0; x < width; x++) {
            const uint8_t* p = pixel(x, y);
            out[x] = static_cast<uint8_t>(((t.yr[p[2]] + t.yg[p[1]] + t.yb[p[0]]) >> 8) + 16);
        }
        for (int x = width; x < paddedWidth; x++) {
            out[x] = out[width - 1];
        }
    }
    int chromaRows = (height + 1) / 2;
    int chromaColumns = (width + 1) / 2;
    for (int cy = 0; cy < chromaRows; cy++) {
        for (int cx = 0; cx < chromaColumns; cx++) {
            int xs = std::min(2, width - 2 * cx);
            int ys = std::min(2, height - 2 * cy);
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < ys; j++) {
                for (int i = 0; i < xs; i++) {
                    const uint8_t* p = pixel(2 * cx + i, 2 * cy + j);
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                }
            }
            int count = xs * ys;
            int shift = count == 4 ? 2 : count == 2 ? 1 : 0;
            int r = sum[0] >> shift, g = sum[1] >> shift, b = sum[2] >> shift;
            size_t at = static_cast<size_t>(cy) * chromaWidth + cx;
            cbPlane[at] = static_cast<uint8_t>(((t.cbr[r] + t.cbg[g] + t.cbb[b]) >> 8) + 128);
            crPlane[at] = static_cast<uint8_t>(((t.crr[r] + t.crg[g] + t.crb[b]) >> 8) + 128);
        }
        for (int cx = chromaColumns; cx < chromaWidth; cx++) {
            size_t at = static_cast<size_t>(cy) * chromaWidth;
            cbPlane[at + cx] = cbPlane[at + chromaColumns - 1];
            crPlane[at + cx] = crPlane[at + chromaColumns - 1];
        }
    }
    for (int y = height; y < paddedHeight; y++) {
        std::copy_n(lumaPlane + static_cast<size_t>(height - 1) * paddedWidth, paddedWidth,
                    lumaPlane + static_cast<size_t>(y) * paddedWidth);
    }
    for (int cy = chromaRows; cy < paddedHeight / 2; cy++) {
        std::copy_n(cbPlane + static_cast<size_t>(chromaRows - 1) * chromaWidth, chromaWidth,
                    cbPlane + static_cast<size_t>(cy) * chromaWidth);
        std::copy_n(crPlane + static_cast<size_t>(chromaRows - 1) * chromaWidth, chromaWidth,
                    crPlane + static_cast<size_t>(cy) * chromaWidth);
    }
    return 0;
}

}  // namespace

YuvConverter* createYuvConverter(int matrix, int fullRange)
{
    YuvConverter* c = new (std::nothrow) YuvConverter;
    if (!c) {
        return nullptr;
    }
    c->matrix = -1;
    configureYuvConverter(c, matrix, fullRange);
    rgbTables();
    return c;
}

void configureYuvConverter(YuvConverter* c, int matrix, int fullRange)
{
    uint8_t range = fullRange ? 1 : 0;
    if (c->matrix == matrix && c->fullRange == range) {
        return;
    }
    c->matrix = matrix;
    c->fullRange = range;
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == 2) {
        kr = 0.212;
        kb = 0.087;
    } else if (matrix == 3) {
        kr = 0.3;
        kb = 0.11;
    }
    double black = range ? 0 : 16;
    double ys = range ? 1.0 : 255.0 / 219.0;
    double cs = range ? 1.0 : 255.0 / 224.0;
    double crR = (2 - 2 * kr) * cs;
    double cbB = (2 - 2 * kb) * cs;
    double crG = kr * (2 - 2 * kr) * cs / (1 - kr - kb);
    double cbG = kb * (2 - 2 * kb) * cs / (1 - kr - kb);
    for (int i = 0; i < 256; i++) {
        int yc = std::clamp(i, 16, 235);
        int y = roundScaled((yc - black) * ys);
        c->luma[i] = packLanes(y, y, y) - kLaneBias;
        int ch = std::clamp(i - 128, -112, 112);
        c->cr[i] = packLanes(roundScaled(ch * crR), roundScaled(-ch * crG), 0);
        c->cb[i] = packLanes(0, roundScaled(-ch * cbG), roundScaled(ch * cbB));
    }
}

void destroyYuvConverter(YuvConverter* converter)
{
    delete converter;
}

void yuvToRgb(const YuvConverter* c, int y, int u, int v, int& r, int& g, int& b)
{
    uint32_t s = packedPixel(c, y, c->cr[v] + c->cb[u]);
    r = static_cast<int>((s >> 22) & 0xFF);
    g = static_cast<int>((s >> 12) & 0xFF);
    b = static_cast<int>((s >> 2) & 0xFF);
}

uint32_t yuvToArgb(const YuvConverter* c, int y, int u, int v)
{
    return argbOf(packedPixel(c, y, c->cr[v] + c->cb[u]));
}

uint16_t rgbTo16(int r, int g, int b, int format)
{
    if (format == kPixel565) {
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
    }
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

void convertYuv420ToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                         int lumaStride, int chromaStride, int width, int rows, const PixelTarget& target)
{
    convertPicture(
        c, luma, lumaStride, width, rows, target,
        [&](int pair, int column) {
            size_t at = static_cast<size_t>(pair) * chromaStride + column;
            return c->cr[cr[at]] + c->cb[cb[at]];
        },
        [](int, int) { return -1; });
}

void convertYuva420ToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                          const uint8_t* alpha, int lumaStride, int chromaStride, int alphaStride, int width,
                          int rows, const PixelTarget& target)
{
    convertPicture(
        c, luma, lumaStride, width, rows, target,
        [&](int pair, int column) {
            size_t at = static_cast<size_t>(pair) * chromaStride + column;
            return c->cr[cr[at]] + c->cb[cb[at]];
        },
        [&](int row, int x) { return static_cast<int>(alpha[static_cast<size_t>(row) * alphaStride + x]); });
}

void convertYuvInterleavedToArgb(const YuvConverter* c, const uint8_t* luma, const uint8_t* cr, int lumaStride,
                                 int chromaStride, int width, int rows, const PixelTarget& target)
{
    convertPicture(
        c, luma, lumaStride, width, rows, target,
        [&](int pair, int column) {
            size_t at = static_cast<size_t>(pair) * chromaStride + 2 * static_cast<size_t>(column);
            return c->cr[cr[at]] + c->cb[cr[at + 1]];
        },
        [](int, int) { return -1; });
}

int convertBgr24ToYuv420(const YuvConverter*, const PixelTarget& source, int paddedWidth, int paddedHeight,
                         uint8_t* const planesOut[3])
{
    if (source.format != PixelTarget::kFormat24) {
        return 6;
    }
    return convertRgbToYuv420(source, 3, paddedWidth, paddedHeight, planesOut);
}

int convertBgra32ToYuv420(const YuvConverter*, const PixelTarget& source, int paddedWidth, int paddedHeight,
                          uint8_t* const planesOut[3])
{
    if (source.format != PixelTarget::kFormat32) {
        return 6;
    }
    return convertRgbToYuv420(source, 4, paddedWidth, paddedHeight, planesOut);
}

}  // namespace tuvo
