/*
 * Parses and decodes in two stages that share the read cursor position_. readHeader checks the
 * signature and IHDR and remembers where the next chunk starts; decode walks from there, inflating
 * image data into one block and collecting palette, gamma and colour key, and only then turns rows
 * into pixels. readChunk leaves the cursor at a chunk's data, and its caller must step over the
 * data and the 4 CRC bytes. pass_ has to be set before passGeometry, whose results decodePass then
 * uses, while putPixel maps pass coordinates to the image and stores the pixel.
 */
#include "player/image/PngDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/image/BitmapSizeRule.h"

namespace tuvo {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Packs the letters high byte first, the order pngU32 reads them in, so a chunk type compares as
// one number: "IHDR" is 0x49484452. The array reference accepts only literals of four characters
// plus the terminator.
constexpr uint32_t pngChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}
constexpr uint32_t kChunkIHDR = pngChunkType("IHDR");
constexpr uint32_t kChunkIDAT = pngChunkType("IDAT");
constexpr uint32_t kChunkIEND = pngChunkType("IEND");
constexpr uint32_t kChunkPLTE = pngChunkType("PLTE");
constexpr uint32_t kChunkGAMA = pngChunkType("gAMA");
constexpr uint32_t kChunkTRNS = pngChunkType("tRNS");

uint32_t pngU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t pngU16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Adam7: pass 0 is a non-interlaced image.
constexpr int32_t kAdam7StartX[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kAdam7StartY[8] = {0, 0, 0, 4, 0, 2, 0, 1};
// Together with the starts, pass 2 holds columns 4, 12, 20 and so on of rows 0, 8, 16 and so on.
constexpr int32_t kAdam7StepX[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kAdam7StepY[8] = {1, 8, 8, 8, 4, 4, 2, 2};

// Later code relies on this check: decodePass divides 8 by the depth, and palette images stay at 8
// bits or fewer so that an index fits the 256 entries.
bool pngDepthAccepted(int32_t colorType, int32_t depth) {
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

int32_t pngChannels(int32_t colorType) {
    switch (colorType) {
    case 6: return 4;
    case 4: return 2;
    case 2: return 3;
    default: return 1;
    }
}

// A grey sample of depth bits (below 8) as 8 bits.
uint32_t expandGreySample(uint32_t v, int32_t depth) {
    switch (depth) {
    case 1: return v ? 255 : 0;
    case 2: return v << 6 | v << 4 | v << 2 | v;
    case 4: return v << 4 | v;
    default: return v;
    }
}

// The distances of a + b - c from a, b and c, with the common terms cancelled. Ties go to a, then
// b. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is the prediction.
int32_t paethPredictor(int32_t a, int32_t b, int32_t c) {
    int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

}  // namespace

// A negative length is kept as 0, which makes readHeader fail. The CRC table is built here because
// each readChunk call may need it.
PngDecoder::PngDecoder(const uint8_t* data, int32_t length, PixelBuffer* buffer, int32_t swfVersion)
    : buffer_(buffer), swfVersion_(swfVersion), dataLength_(length > 0 ? length : 0), data_(data) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable_[n] = c;
    }
}

// The register starts with all bits set and is complemented at the end, as PNG's CRC-32 requires.
uint32_t PngDecoder::crc32Of(const uint8_t* bytes, size_t length) const {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = crcTable_[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

int32_t PngDecoder::readChunk(uint32_t& type) {
    int64_t at = position_;
    // Sums are made in 64 bits, so a large length in the file cannot wrap round and pass the
    // bounds tests.
    if (!data_ || at + 8 > dataLength_)
        return -1;
    const uint8_t* p = data_ + at;
    uint32_t length = pngU32(p);
    type = pngU32(p + 4);
    position_ = uint32_t(at + 8);
    // The extra 4 are the CRC after the data. This test must come before the CRC is computed,
    // which reads all of those bytes.
    if (length > uint32_t(INT32_MAX) || at + 8 + int64_t(length) + 4 > dataLength_)
        return -1;
    // The CRC covers the type and the data but not the length field, hence the start at p + 4 and
    // the 4 added bytes.
    if (crc32Of(p + 4, size_t(length) + 4) != pngU32(p + 8 + length))
        return -1;
    // The end chunk gives the same answer as a damaged one, so callers stop on any negative
    // length.
    if (type == kChunkIEND)
        return -1;
    return int32_t(length);
}

bool PngDecoder::readHeader() {
    headerRead_ = false;
    hasAlpha_ = false;
    position_ = 0;
    if (!data_ || dataLength_ < 8 || std::memcmp(data_, kPngSignature, 8) != 0)
        return false;
    position_ = 8;
    uint32_t type = 0;
    // Demanding exactly 13 bytes is what makes the reads up to ihdr_[12] below stay inside the
    // data.
    if (readChunk(type) != 13 || type != kChunkIHDR)
        return false;
    ihdr_ = data_ + position_;
    uint32_t w = pngU32(ihdr_), h = pngU32(ihdr_ + 4);
    if (w < 1 || h < 1 || w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX))
        return false;
    width_ = int32_t(w);
    height_ = int32_t(h);
    if (!isBitmapSizeAllowed(swfVersion_, width_, height_))
        return false;
    bitDepth_ = ihdr_[8];
    colorType_ = ihdr_[9];
    if (!pngDepthAccepted(colorType_, bitDepth_))
        return false;
    hasAlpha_ = colorType_ == 4 || colorType_ == 6;
    if (ihdr_[10] != 0 || ihdr_[11] != 0 || ihdr_[12] >= 2)
        return false;
    interlaced_ = ihdr_[12] == 1;
    // Steps over the IHDR data and its CRC, so afterIhdr_ is 8 + 8 + 13 + 4 = 33.
    position_ += 13 + 4;
    afterIhdr_ = position_;
    // The walk ends at the first bad chunk or IEND, so a tRNS chunk behind a damaged one is not
    // noticed. The cursor is put back afterwards.
    for (int32_t length; (length = readChunk(type)) >= 0;) {
        if (type == kChunkTRNS)
            hasAlpha_ = true;
        position_ += uint32_t(length) + 4;
    }
    position_ = afterIhdr_;
    headerRead_ = true;
    return true;
}

// Counts are rounded up after taking off the pass's start. In pass 2 an image 10 wide has (10 + 8
// - 1 - 4) / 8 = 1 column, and one 3 wide has none.
uint32_t PngDecoder::passGeometry() {
    const int64_t sampleBytes = (bitDepth_ + 7) >> 3;
    const int64_t channels = pngChannels(colorType_);
    bytesPerPixel_ = int32_t(sampleBytes * channels);
    const int64_t passWidth = (int64_t(width_) + kAdam7StepX[pass_] - 1 - kAdam7StartX[pass_]) / kAdam7StepX[pass_];
    rows_ = (int64_t(height_) + kAdam7StepY[pass_] - 1 - kAdam7StartY[pass_]) / kAdam7StepY[pass_];
    // One bit per pixel and 10 pixels need 2 bytes, plus the filter byte: 3. Rounding before
    // multiplying by the channels loses nothing, because depths below 8 occur only with one
    // channel.
    rowBytes_ = ((bitDepth_ * passWidth + 7) >> 3) * channels + 1;
    if (passWidth <= 0 || rows_ <= 0)
        return 0;
    int64_t bytes = rowBytes_ * rows_;
    return bytes > int64_t(UINT32_MAX) ? 0 : uint32_t(bytes);
}

void PngDecoder::putPixel(uint32_t argb, int64_t x, int64_t y) {
    x = kAdam7StartX[pass_] + x * kAdam7StepX[pass_];
    y = kAdam7StartY[pass_] + y * kAdam7StepY[pass_];
    // Drops the padding at the end of rows with several pixels per byte: a 1-bit row of 10 pixels
    // unpacks to 16, and the last 6 end here.
    if (x >= width_ || y >= height_)
        return;
    uint32_t stored;
    // The key is compared before gamma because it was read as an uncorrected colour. Alpha is
    // masked out, as the key carries 0xFF there.
    if (keyColor_ && ((argb ^ keyColor_) & 0xFFFFFF) == 0) {
        stored = 0;
    } else {
        // Gamma works on straight colour, so it must come before the multiplication by alpha.
        if (gammaTable_[255]) {
            argb = (argb & 0xFF000000u) | uint32_t(gammaTable_[(argb >> 16) & 0xFF]) << 16 |
                   uint32_t(gammaTable_[(argb >> 8) & 0xFF]) << 8 | gammaTable_[argb & 0xFF];
        }
        uint32_t a = argb >> 24;
        // Full alpha is stored as it is, since 255 * 255 >> 8 would darken white to 254.
        if (a == 255) {
            stored = argb;
        } else if (a == 0) {
            stored = 0;
        } else {
            // With alpha 128 a channel of 200 becomes 200 * 128 >> 8 = 100.
            stored = a << 24 | (((argb >> 16) & 0xFF) * a >> 8) << 16 | (((argb >> 8) & 0xFF) * a >> 8) << 8 |
                     ((argb & 0xFF) * a >> 8);
        }
    }
    std::memcpy(pixels_ + size_t(y) * pixelStride_ + 4 * size_t(x), &stored, 4);
}

// Works in place and from the top down: each row is predicted from the row above after that one
// has been unfiltered. passGeometry must have run for the same pass.
void PngDecoder::decodePass(uint8_t* block, uint64_t begin, uint64_t validEnd) {
    const int64_t bpp = bytesPerPixel_;
    const int64_t rowBytes = rowBytes_;
    const int32_t sampleBytes = bitDepth_ == 16 ? 2 : 1;
    for (int64_t i = 0; i < rows_; ++i) {
        const uint64_t rowStart = begin + uint64_t(i * rowBytes);
        if (rowStart >= validEnd)
            return;
        uint8_t* row = block + rowStart;
        // The first row of every pass has no row above, so its predictions from above are 0.
        const uint8_t* above = i > 0 ? row - rowBytes : nullptr;
        const uint8_t filter = row[0];
        if (filter >= 1 && filter <= 4) {
            // The whole row is unfiltered even when data ends inside it, which is possible because
            // the block was sized for full rows and zeroed. Byte 0 is the filter type, so a left
            // neighbour exists only once j exceeds bpp.
            for (int64_t j = 1; j < rowBytes; ++j) {
                int32_t a = j > bpp ? row[j - bpp] : 0;
                int32_t b = above ? above[j] : 0;
                int32_t c = above && j > bpp ? above[j - bpp] : 0;
                // The average is taken in int, so 200 and 100 give 150 without wrapping at 8 bits.
                int32_t add = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) >> 1 : paethPredictor(a, b, c);
                row[j] = uint8_t(row[j] + add);
            }
        }
        // Only bytes the image data reached make pixels; the rest stay
        // transparent.
        const int64_t usable = int64_t(std::min<uint64_t>(validEnd - rowStart, uint64_t(rowBytes)));
        const uint8_t* p = row + 1;
        if (bitDepth_ < 8) {
            const int32_t perByte = 8 / bitDepth_;
            const uint32_t mask = (1u << bitDepth_) - 1;
            int64_t x = 0;
            for (int64_t j = 1; j < usable; ++j) {
                const uint32_t byte = row[j];
                for (int32_t s = 0; s < perByte; ++s, ++x) {
                    // The leftmost pixel sits in the highest bits: at depth 2 the byte 0x1B gives
                    // 0, 1, 2, 3.
                    uint32_t v = (byte >> (8 - bitDepth_ * (s + 1))) & mask;
                    uint32_t argb = colorType_ == 3 ? palette_[v]
                                                    : 0xFF000000u | expandGreySample(v, bitDepth_) * 0x010101u;
                    putPixel(argb, x, i);
                }
            }
            continue;
        }
        // Only pixels with all their bytes present are made. With 8 usable bytes and 3 per pixel,
        // two pixels pass and the third would need 10.
        for (int64_t x = 0; 1 + (x + 1) * bpp <= usable; ++x, p += bpp) {
            uint32_t argb;
            switch (colorType_) {
            case 0: argb = 0xFF000000u | uint32_t(p[0]) * 0x010101u; break;
            case 3: argb = palette_[p[0]]; break;
            // Samples of 16 bits are stored high byte first, so stepping by sampleBytes lands on
            // each sample's high byte.
            case 4: argb = uint32_t(p[sampleBytes]) << 24 | uint32_t(p[0]) * 0x010101u; break;
            case 2:
                argb = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[sampleBytes]) << 8 | p[2 * sampleBytes];
                break;
            default:
                argb = uint32_t(p[3 * sampleBytes]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[sampleBytes]) << 8 |
                       p[2 * sampleBytes];
                break;
            }
            putPixel(argb, x, i);
        }
    }
}

bool PngDecoder::decode() {
    if (!headerRead_ && !readHeader())
        return false;
    // Starts again behind IHDR with key, palette and gamma cleared, so nothing from an earlier
    // call carries over.
    position_ = afterIhdr_;
    keyColor_ = 0;
    std::memset(palette_, 0, sizeof palette_);
    std::memset(gammaTable_, 0, sizeof gammaTable_);

    uint64_t total = 0;
    if (!interlaced_) {
        pass_ = 0;
        total = passGeometry();
    } else {
        // The seven passes lie one after another in the inflated data, so their sizes add up to
        // the size of the block.
        for (pass_ = 1; pass_ <= 7; ++pass_)
            total += passGeometry();
        pass_ = 1;
    }
    // zlib counts its output in 32 bits.
    if (total == 0 || total > UINT32_MAX)
        return false;
    auto* block = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
    if (!block)
        return false;

    z_stream z{};
    bool inflating = false, sawImageData = false, sawPalette = false, ok = true;
    z.next_out = block;
    z.avail_out = uInt(total);
    uint32_t type = 0;
    for (int32_t length; ok && (length = readChunk(type)) >= 0; position_ += uint32_t(length) + 4) {
        const uint8_t* d = data_ + position_;
        if (type == kChunkIDAT) {
            // zlib is started at the first image chunk only, and the flag decides whether
            // inflateEnd is due at the end.
            if (!inflating) {
                if (inflateInit(&z) != Z_OK) {
                    ok = false;
                    break;
                }
                inflating = true;
            }
            sawImageData = true;
            z.next_in = const_cast<Bytef*>(d);
            z.avail_in = uInt(length);
            // All image chunks form one zlib stream. z keeps its state and output position between
            // them, so each chunk continues where the last one stopped.
            int result = inflate(&z, Z_SYNC_FLUSH);
            // Input left over with the stream unfinished means the block is
            // full: more image data than the header's size.
            ok = result == Z_STREAM_END || (result == Z_OK && z.avail_in == 0);
        } else if (type == kChunkPLTE) {
            if (length > 768 || length % 3 != 0) {
                ok = false;
                break;
            }
            // Entries beyond a short palette stay 0, so a pixel that uses such an index comes out
            // transparent.
            std::memset(palette_, 0, sizeof palette_);
            for (int32_t i = 0; i < length / 3; ++i)
                palette_[i] = 0xFF000000u | uint32_t(d[3 * i]) << 16 | uint32_t(d[3 * i + 1]) << 8 | d[3 * i + 2];
            sawPalette = true;
        } else if (type == kChunkGAMA) {
            if (length != 4) {
                ok = false;
                break;
            }
            // A gamma of 0 means nothing (and would divide by zero).
            if (uint32_t g = pngU32(d)) {
                // The chunk stores gamma times 100000. A value of 45455 gives 1 / (0.45455 * 2.2),
                // about 1; 100000 gives about 0.45, which brightens the middle tones.
                double power = 1.0 / (double(g) / 100000.0 * 2.2);
                // The two scales differ even at power 1: dividing by 256 takes 255 to 254,
                // dividing by 255 keeps it at 255.
                if (swfVersion_ < 13) {
                    for (int i = 0; i < 256; ++i)
                        gammaTable_[i] = uint8_t(std::trunc(std::pow(i / 256.0, power) * 255.0));
                } else {
                    // A power close to 1, such as 1.03, is treated as no correction.
                    if (std::fabs(power - 1.0) < 0.05)
                        power = 1.0;
                    for (int i = 0; i < 256; ++i)
                        gammaTable_[i] = uint8_t(std::trunc(std::pow(i / 255.0, power) * 255.0));
                }
            }
        } else if (type == kChunkTRNS) {
            hasAlpha_ = true;
            if (colorType_ == 0) {
                if (length != 2) {
                    ok = false;
                    break;
                }
                uint32_t v = pngU16(d);
                // The key is brought to the 8 bits that pixels are compared in: a 4-bit 5 becomes
                // 0x55, and a 16-bit value keeps its high byte.
                uint32_t k = bitDepth_ == 16 ? v >> 8 : bitDepth_ == 8 ? v : expandGreySample(v, bitDepth_);
                // The 0xFF on top keeps a black key from being 0, which means no key.
                keyColor_ = 0xFF000000u | (k & 0xFF) * 0x010101u;
            } else if (colorType_ == 2) {
                if (length != 6) {
                    ok = false;
                    break;
                }
                // Picks the byte of each 2-byte sample that matters: the first at 16 bits, the
                // second at 8 bits.
                const int hi = bitDepth_ == 16 ? 0 : 1;
                keyColor_ = 0xFF000000u | uint32_t(d[hi]) << 16 | uint32_t(d[2 + hi]) << 8 | d[4 + hi];
            } else if (colorType_ == 3) {
                if (length > 256) {
                    ok = false;
                    break;
                }
                // Entries past the end of the chunk keep the full alpha that PLTE gave them.
                for (int32_t i = 0; i < length; ++i)
                    palette_[i] = (palette_[i] & 0xFFFFFFu) | uint32_t(d[i]) << 24;
            }
        }
    }

    bool answer = ok;
    if (ok && sawImageData && colorType_ == 3 && !sawPalette)
        answer = false;
    else if (ok && sawImageData && !buffer_->bits()) {
        // Allocation waits until the chunk walk has succeeded, so a failure there leaves the
        // buffer untouched, and hasAlpha_ already reflects any tRNS chunk.
        buffer_->allocate(PixelFormat::Argb32, width_, height_);
        buffer_->setHasAlpha(hasAlpha_);
        if (!buffer_->bits()) {
            answer = false;  // no memory for the pixels
        } else {
            // pixels_ and pixelStride_ are taken under the lock and used only within its scope;
            // pixels_ is cleared before it ends.
            PixelLock lock(*buffer_, PixelAccess::Write);
            pixels_ = buffer_->published();
            pixelStride_ = size_t(buffer_->rowBytes());
            // total_out is how far the inflated data really reaches, which may be short of the
            // block's size.
            const uint64_t validEnd = z.total_out;
            uint64_t begin = 0;
            if (!interlaced_) {
                pass_ = 0;
                passGeometry();
                decodePass(block, 0, validEnd);
            } else {
                for (pass_ = 1; pass_ <= 7; ++pass_) {
                    // The geometry is computed again because decodePass needs this pass's values,
                    // and the earlier sum left those of pass 7.
                    uint32_t bytes = passGeometry();
                    if (!bytes)
                        continue;
                    decodePass(block, begin, validEnd);
                    begin += bytes;
                }
            }
            pixels_ = nullptr;
        }
    }
    if (inflating)
        inflateEnd(&z);
    std::free(block);
    return answer;
}

}  // namespace tuvo
