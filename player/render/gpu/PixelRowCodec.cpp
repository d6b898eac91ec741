/*
 * Converts pixels between packed texel layouts and plain R, G, B, A bytes, one run of a row at a
 * time. copyScaledRows() joins two codecs through a small buffer, reading from one and writing to
 * the other, so that formats can be mixed freely except that palette formats cannot be a
 * destination. The codecs do not check rows or columns against their size; the caller keeps them
 * in range.
 */
#include "player/render/gpu/PixelRowCodec.h"

#include <algorithm>
#include <cstring>

#include "player/render/gpu/GpuTexture.h"

namespace tuvo {

namespace {

// Holds each value from 0 to 15 once, just under the step of 16 lost when a byte is cut to four
// bits.
const uint8_t kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// The low byte comes first, whatever the byte order of the machine.
uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// A five- or six-bit field widened as the player's surfaces widen it.
uint8_t widen5(uint32_t v) { return static_cast<uint8_t>(v << 3 | (v & 7)); }
// The field's own low bits fill the gap, not its high ones: 33 becomes 132 + 1 = 133, and 63 still
// reaches 255.
uint8_t widen6(uint32_t v) { return static_cast<uint8_t>(v << 2 | (v & 3)); }

}  // namespace

void PixelRowCodec::read(int32_t y, int32_t x, int32_t count, uint8_t* out) const {
    const uint8_t* row = pixels_ + static_cast<int64_t>(y) * rowBytes_;
    for (int32_t i = 0; i < count; ++i, out += 4) {
        int32_t c = x + i;
        switch (format_) {
        case kTexelPalette1:
        case kTexelPalette2:
        case kTexelPalette4:
        case kTexelPalette8: {
            // The palette format's number is the power of two of its bits per pixel, so formats 0
            // to 3 have 1, 2, 4 and 8 bits.
            int32_t bits = 1 << format_;
            int64_t bit = static_cast<int64_t>(c) * bits;
            // The leftmost pixel sits in the highest bits. With 2 bits a pixel, column 5 starts at
            // bit 10, which is byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
            uint32_t index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
            uint8_t entry[4] = {0, 0, 0, 0};
            // Without a palette each index reads as transparent black.
            if (palette_)
                std::memcpy(entry, &palette_[index], 4);
            out[0] = entry[2], out[1] = entry[1], out[2] = entry[0], out[3] = entry[3];
            break;
        }
        case kTexelRgba4444: {
            uint32_t v = load16(row + 2 * c);
            // Times 17 repeats the four bits in both halves of the byte, so 15 becomes 255 and 10
            // becomes 170.
            out[0] = static_cast<uint8_t>((v >> 12 & 15) * 17);
            out[1] = static_cast<uint8_t>((v >> 8 & 15) * 17);
            out[2] = static_cast<uint8_t>((v >> 4 & 15) * 17);
            out[3] = static_cast<uint8_t>((v & 15) * 17);
            break;
        }
        case kTexel5551:
        case kTexel5551b:
        case kTexel555: {
            uint32_t v = load16(row + 2 * c);
            out[0] = widen5(v >> 10 & 31), out[1] = widen5(v >> 5 & 31), out[2] = widen5(v & 31);
            // Only the 5551 formats use the top bit as alpha; 555 is opaque whatever that bit
            // holds.
            out[3] = (format_ == kTexel555 || (v & 0x8000)) ? 255 : 0;
            break;
        }
        case kTexel565: {
            uint32_t v = load16(row + 2 * c);
            out[0] = widen5(v >> 11 & 31), out[1] = widen6(v >> 5 & 63), out[2] = widen5(v & 31), out[3] = 255;
            break;
        }
        case kTexelRgb24:
            std::memcpy(out, row + 3 * c, 3);
            out[3] = 255;
            break;
        case kTexelBgrx:
        case kTexelBgraPremultiplied:
        case kTexelBgraPremultipliedB: {
            const uint8_t* p = row + 4 * c;
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
            out[3] = format_ == kTexelBgrx ? 255 : p[3];
            break;
        }
        case kTexelRgbx:
            std::memcpy(out, row + 4 * c, 3);
            out[3] = 255;
            break;
        case kTexelAlpha8:
            // The one byte fills all four channels, which is white premultiplied by that alpha.
            out[0] = out[1] = out[2] = out[3] = row[c];
            break;
        default:
            std::memcpy(out, row + 4 * c, 4);
            break;
        }
    }
}

void PixelRowCodec::write(int32_t y, int32_t x, int32_t count, const uint8_t* in) {
    uint8_t* row = pixels_ + static_cast<int64_t>(y) * rowBytes_;
    for (int32_t i = 0; i < count; ++i, in += 4) {
        int32_t c = x + i;
        switch (format_) {
        case kTexelRgba4444: {
            // The noise goes into a copy, as the input belongs to the caller. A byte of 100
            // becomes 6 where the noise is below 12 and 7 at the other four of sixteen places,
            // which averages to 6.25, or 100 / 16.
            uint8_t d[4];
            std::memcpy(d, in, 4);
            addDitherNoise(d, c, y, 1);
            store16(row + 2 * c, (d[0] >> 4) << 12 | (d[1] >> 4) << 8 | (d[2] >> 4) << 4 | d[3] >> 4);
            break;
        }
        case kTexel5551:
        case kTexel5551b:
        case kTexel555: {
            // One bit of alpha is left, so 128 and above count as opaque.
            uint32_t alpha = (format_ != kTexel555 && in[3] >= 128) ? 0x8000 : 0;
            store16(row + 2 * c, alpha | (in[0] >> 3) << 10 | (in[1] >> 3) << 5 | in[2] >> 3);
            break;
        }
        case kTexel565:
            store16(row + 2 * c, (in[0] >> 3) << 11 | (in[1] >> 2) << 5 | in[2] >> 3);
            break;
        case kTexelRgb24:
            std::memcpy(row + 3 * c, in, 3);
            break;
        case kTexelBgrx:
        case kTexelBgraPremultiplied:
        case kTexelBgraPremultipliedB: {
            uint8_t* p = row + 4 * c;
            p[2] = in[0], p[1] = in[1], p[0] = in[2];
            // The unused fourth byte of a BGRX pixel keeps its old value.
            if (format_ != kTexelBgrx)
                p[3] = in[3];
            break;
        }
        case kTexelRgbx:
            std::memcpy(row + 4 * c, in, 3);
            break;
        case kTexelAlpha8:
            row[c] = in[0];
            break;
        case kTexelRgba:
            std::memcpy(row + 4 * c, in, 4);
            break;
        default:
            break;  // palette indices are never written
        }
    }
}

std::unique_ptr<PixelRowCodec> pixelRowCodec(uint32_t format, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                             int32_t height, const uint32_t* palette) {
    if (format > 15)
        return nullptr;
    // Codecs over read-only pixels are only read.
    return std::make_unique<PixelRowCodec>(format, const_cast<uint8_t*>(pixels), rowBytes, width, height, palette);
}

void copyScaledRows(const PixelRowCodec& source, PixelRowCodec& destination) {
    int32_t dh = destination.height(), dw = destination.width();
    if (dh <= 0 || dw <= 0 || source.height() <= 0 || source.width() <= 0)
        return;
    // Steps are in 1/256 of a source pixel and rounded down, so the last position stays inside the
    // source. From 100 rows to 30 the step is 25600 / 30 = 853, and row 29 reads 29 * 853 >> 8 =
    // 96.
    int64_t rowStep = static_cast<int64_t>(source.height()) * 256 / dh;
    int64_t columnStep = static_cast<int64_t>(source.width()) * 256 / dw;
    uint8_t buffer[1024];
    for (int32_t i = 0; i < dh; ++i) {
        int32_t sy = static_cast<int32_t>((i * rowStep) >> 8);
        // Equal widths need no column stepping, so whole runs go through the buffer, which holds
        // 256 pixels of 4 bytes.
        if (source.width() == dw) {
            for (int32_t x = 0; x < dw; x += 256) {
                int32_t n = std::min(256, dw - x);
                source.read(sy, x, n, buffer);
                destination.write(i, x, n, buffer);
            }
        } else {
            for (int32_t j = 0; j < dw; ++j) {
                source.read(sy, static_cast<int32_t>((j * columnStep) >> 8), 1, buffer);
                destination.write(i, j, 1, buffer);
            }
        }
    }
}

void addDitherNoise(uint8_t* rgba, int32_t x, int32_t y, int32_t count) {
    for (int32_t i = 0; i < count; ++i, ++x, rgba += 4) {
        // The pattern repeats every four pixels both ways: x 5, y 2 takes entry 2 * 4 + 1 = 9,
        // which is 11. The caller passes the true position, or neighbouring runs would not join
        // up.
        int d = kDither[(y & 3) * 4 + (x & 3)];
        for (int k = 0; k < 4; ++k)
            rgba[k] = static_cast<uint8_t>(std::min(255, rgba[k] + d));
    }
}

}  // namespace tuvo
