/*
 * Lays the decoded levels of a KTF texture out in one 32-bit bitmap. The constructor already
 * parses the file in the general decoded mode; readHeader() turns that result into bitmap
 * dimensions, and decode() allocates the buffer and copies the levels in. For block formats
 * decode() parses again for each of three codecs, and every such parse replaces the levels of the
 * one before.
 */
#include "player/image/KtfImageDecoder.h"

#include <algorithm>

namespace tuvo {

namespace {

// Where each cube face lies in the 4 x 3 cross of a level (column, row):
// -x, +z, +x, -z across the middle, +y above +z, -y below it.
constexpr int32_t kFaceCell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};

// Codes 6 to 9 parse to two bytes a pixel, which the four-byte steps of copyLevels() would
// misread.
bool viewable(uint32_t code) { return code <= 5; }

}  // namespace

// parser_ must stay declared before headerParsed_, whose initialiser runs it.
KtfImageDecoder::KtfImageDecoder(PixelBuffer* buffer, const uint8_t* data, int32_t length, int32_t swfVersion)
    : buffer_(buffer),
      parser_(data, size_t(std::max(length, 0)), swfVersion, true),
      headerParsed_(parser_.parse(kKtfDecoded)) {}

bool KtfImageDecoder::readHeader() {
    if (!headerParsed_)
        return false;
    uint32_t code = parser_.formatCode();
    int32_t w = parser_.width(), h = parser_.height();
    bool cube = parser_.faceCount() == 6;
    // A 64 x 32 cube in a viewable block format gives 64 * 4 * 3 = 768.
    width_ = w * (cube ? 4 : 1) * (KtfParser::isBlockFormat(code) && viewable(code) ? 3 : 1);
    // Level 0, and below it the smaller levels in a row half its height.
    height_ = cube ? 3 * h + (3 * h) / 2 : h + h / 2;
    height_ = std::max(height_, 1);
    hasAlpha_ = code == 1 || code == 4 || code == 5;
    return true;
}

void KtfImageDecoder::copyLevels(int32_t left) {
    bool cube = parser_.faceCount() == 6;
    int32_t columns = cube ? 4 : 1, rows = cube ? 3 : 1;
    int32_t x0 = left, y0 = 0;
    for (int32_t level = 0; level < parser_.levelCount(); ++level) {
        int32_t w = std::max(1, parser_.width() >> level), h = std::max(1, parser_.height() >> level);
        if (level == 1) {
            x0 = left;
            y0 = rows * parser_.height();
        }
        // An empty level is not drawn but still moves x0 on, so later levels keep their places.
        if (!parser_.levelEmpty(level)) {
            for (int32_t face = 0; face < parser_.faceCount(); ++face) {
                const uint8_t* pixels = parser_.levelData(level, face);
                int32_t fx = x0 + (cube ? kFaceCell[face][0] * w : 0);
                int32_t fy = y0 + (cube ? kFaceCell[face][1] * h : 0);
                // The bounds cut levels that do not fit: the third level of a 1 x 8 texture starts
                // at column 1 of a bitmap one pixel wide.
                for (int32_t y = 0; y < h && fy + y < buffer_->height(); ++y) {
                    uint8_t* row = buffer_->rowAt(fy + y);
                    for (int32_t x = 0; x < w && fx + x < buffer_->width(); ++x) {
                        const uint8_t* s = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
                        uint8_t* d = row + size_t(fx + x) * 4;
                        // Stored premultiplied.
                        uint32_t a = hasAlpha_ ? s[3] : 255;
                        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100,
                        // and alpha 255 changes nothing.
                        for (int c = 0; c < 3; ++c)
                            d[c] = uint8_t((s[c] * a + 127) / 255);
                        d[3] = uint8_t(a);
                    }
                }
            }
        }
        x0 += level == 0 ? 0 : columns * w;
    }
}

bool KtfImageDecoder::decode() {
    if (buffer_->bits())
        return true;
    if (!readHeader())
        return false;
    if (!buffer_->allocate(PixelFormat::Argb32, width_, height_))
        return false;
    buffer_->setHasAlpha(hasAlpha_);
    PixelLock lock(*buffer_, PixelAccess::Write);
    uint32_t code = parser_.formatCode();
    if (!viewable(code))
        return true;
    if (!KtfParser::isBlockFormat(code)) {
        copyLevels(0);
        return true;
    }
    int32_t variantWidth = width_ / 3;
    for (uint32_t variant = 0; variant < 3; ++variant) {
        // Each parse discards the previous variant's levels, so they are copied out before the
        // next.
        if (!parser_.parse(kKtfDecodedDxt + variant)) {
            buffer_->releasePixels();
            return false;
        }
        copyLevels(int32_t(variant) * variantWidth);
    }
    return true;
}

}  // namespace tuvo
