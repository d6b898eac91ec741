/*
 * Unpacks the record's zlib stream whole, then converts it row by row into the core's 32-bit
 * premultiplied pixels. Layout, format and unpacked size are all checked before core.construct, so
 * a record rejected by them never touches the core. The format picks the row size first and the
 * pixel conversion later, and both switches must agree on it.
 */
#include "player/api/bitmap/LosslessBitmap.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "player/api/bitmap/BitmapDataCore.h"
#include "player/api/bitmap/PixelConversions.h"
#include "player/movie/swf/BitmapRecordLayout.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {

namespace {

// Stored pixel of a straight (palette) colour.
uint32_t storedOf(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return premultiplyPixel(0xFF000000u | r << 16 | g << 8 | b, a);
}

}  // namespace

bool decodeLosslessBitmap(const uint8_t* record, int32_t length, BitmapDataCore& core) {
    BitmapRecordLayout layout;
    if (!record || !readBitmapRecordLayout(record, length, layout))
        return false;
    if (layout.code != kTagDefineBitsLossless && layout.code != kTagDefineBitsLossless2)
        return false;
    bool withAlpha = layout.code == kTagDefineBitsLossless2;
    int32_t width = layout.width, height = layout.height;
    if (width == 0 || height == 0)
        return false;
    // Bytes of the unpacked stream, in 64 bits: a palette then padded index
    // rows, padded 15-bit rows, or 32-bit pixels.
    size_t paletteEntries = 0, rowBytes = 0;
    switch (layout.format) {
        case 3:
            paletteEntries = size_t(layout.paletteSize);  // the layout counts the entries
            // Rows are rounded up to four bytes: a width of 5 takes (5 + 3) & ~3 = 8.
            rowBytes = (size_t(width) + 3) & ~size_t(3);
            break;
        case 4:
            if (withAlpha)
                return false;
            rowBytes = (size_t(width) * 2 + 3) & ~size_t(3);
            break;
        case 5:
            rowBytes = size_t(width) * 4;
            break;
        default:
            return false;
    }
    size_t paletteBytes = paletteEntries * (withAlpha ? 4 : 3);
    // A 5 by 2 palette image with 16 opaque entries needs 48 + 8 * 2 = 64 bytes.
    size_t expected = paletteBytes + rowBytes * size_t(height);
    std::vector<uint8_t> unpacked(expected);
    uLongf produced = uLongf(expected);
    int result = uncompress(unpacked.data(), &produced, record + layout.zlibStart, uLong(layout.zlibLength));
    // A stream longer than expected fills the buffer and ends in Z_BUF_ERROR, which is accepted;
    // one that falls short is rejected, so the loops below find every row filled.
    if ((result != Z_OK && result != Z_BUF_ERROR) || produced < expected)
        return false;
    if (!core.construct(width, height, withAlpha, 0))
        return false;
    uint32_t palette[256] = {};
    for (size_t i = 0; i < paletteEntries; ++i) {
        const uint8_t* e = &unpacked[i * (withAlpha ? 4 : 3)];
        palette[i] = withAlpha ? storedOf(e[3], e[0], e[1], e[2]) : storedOf(255, e[0], e[1], e[2]);
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = &unpacked[paletteBytes + size_t(y) * rowBytes];
        uint32_t* out = core.row(y);
        for (int32_t x = 0; x < width; ++x) {
            switch (layout.format) {
                case 3:
                    // An index past the palette's end gives a zero pixel.
                    out[x] = in[x] < paletteEntries ? palette[in[x]] : 0;
                    break;
                case 4: {
                    // High byte first: 0x7C 0x00 reads as 0x7C00, red 31 with green and blue 0.
                    uint32_t v = uint32_t(in[2 * x]) << 8 | in[2 * x + 1];
                    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                    // The top bits are repeated below so that 31 becomes 255 rather than 248; 16
                    // becomes 132.
                    out[x] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
                    break;
                }
                default: {
                    // Bytes come as alpha, red, green, blue; without alpha the first is ignored.
                    const uint8_t* p = in + 4 * size_t(x);
                    // DefineBitsLossless2 stores premultiplied alpha; a
                    // colour above its alpha is clamped to it.
                    uint32_t a = withAlpha ? p[0] : 255;
                    uint32_t r = std::min<uint32_t>(p[1], a), g = std::min<uint32_t>(p[2], a),
                             b = std::min<uint32_t>(p[3], a);
                    out[x] = a << 24 | r << 16 | g << 8 | b;
                }
            }
        }
    }
    return true;
}

}  // namespace tuvo
