/*
 * Holds one picture at a time in one of two layouts and converts it to RGBA when asked. Each
 * delivery checks its arguments first, then under the lock copies the rows, empties the other
 * layout's storage and sets yuv_, which convert() later reads to choose its path. A refused
 * delivery therefore leaves the previous picture and its revision in place. A revision of 0 stands
 * for no picture yet.
 */
#include "player/stage3d/gl/VideoTextureFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvo {

namespace {

uint8_t clampByte(float v) {
    // Rounded to nearest, as the conversion programs' normalized output is.
    float r = std::nearbyint(v);
    // The clamp has to come before the cast, since converting a float outside the range of uint8_t
    // is undefined; 300 becomes 255 and -4 becomes 0.
    return uint8_t(std::clamp(r, 0.0f, 255.0f));
}

// Drops the stride's padding, so the stored rows are exactly width bytes apart and convert() can
// index them without a stride.
void copyPlane(std::vector<uint8_t>& out, const uint8_t* source, int32_t stride, int32_t width, int32_t height) {
    out.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(y) * size_t(width), source + int64_t(y) * stride, size_t(width));
}

}  // namespace

bool VideoTextureFrame::deliverYuv(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t lumaStride,
                                   int32_t chromaStride, int32_t width, int32_t height) {
    if (!luma || !cb || !cr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    // Rounding up gives an odd last column or row its own chroma sample: width 5 gives cw 3, and
    // pixel 4 reads sample 2.
    int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    if (lumaStride < width || chromaStride < cw)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    copyPlane(luma_, luma, lumaStride, width, height);
    copyPlane(cb_, cb, chromaStride, cw, ch);
    copyPlane(cr_, cr, chromaStride, cw, ch);
    argb_.clear();
    yuv_ = true;
    width_ = width, height_ = height;
    revision_ += 1;
    return true;
}

// rowWords counts 32-bit words, not bytes; only the copy length is multiplied by 4.
bool VideoTextureFrame::deliverArgb(const uint32_t* pixels, int32_t rowWords, int32_t width, int32_t height) {
    if (!pixels || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || rowWords < width)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    argb_.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(argb_.data() + size_t(y) * size_t(width), pixels + int64_t(y) * rowWords, size_t(width) * 4);
    luma_.clear(), cb_.clear(), cr_.clear();
    yuv_ = false;
    width_ = width, height_ = height;
    revision_ += 1;
    return true;
}

bool VideoTextureFrame::hasFrame() const {
    std::lock_guard<std::mutex> guard(lock_);
    return revision_ != 0;
}

// Locks for this one read, so a delivery can fall between a call to width() and one to height().
int32_t VideoTextureFrame::width() const {
    std::lock_guard<std::mutex> guard(lock_);
    return width_;
}

int32_t VideoTextureFrame::height() const {
    std::lock_guard<std::mutex> guard(lock_);
    return height_;
}

uint32_t VideoTextureFrame::revision() const {
    std::lock_guard<std::mutex> guard(lock_);
    return revision_;
}

bool VideoTextureFrame::convert(const float matrix[9], float lumaOffset, std::vector<uint8_t>& rgba) const {
    // Held for the whole conversion, so a delivery on another thread waits until the last row is
    // written.
    std::lock_guard<std::mutex> guard(lock_);
    if (revision_ == 0)
        return false;
    rgba.resize(size_t(width_) * size_t(height_) * 4);
    uint8_t* out = rgba.data();
    if (!yuv_) {
        // The shifts take channels by value, whatever the byte order, and the source alpha is
        // dropped: 0x80112233 becomes 11 22 33 FF.
        for (uint32_t p : argb_) {
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
            *out++ = 255;
        }
        return true;
    }
    // Must match the cw that deliverYuv() packed the chroma rows with.
    int32_t cw = (width_ + 1) / 2;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* ly = luma_.data() + size_t(y) * size_t(width_);
        const uint8_t* u = cb_.data() + size_t(y / 2) * size_t(cw);
        const uint8_t* v = cr_.data() + size_t(y / 2) * size_t(cw);
        for (int32_t x = 0; x < width_; ++x) {
            // Chroma is replicated over its 2 x 2 pixels, as the codecs'
            // own converter does.
            float l = float(ly[x]) - lumaOffset, b = float(u[x / 2]) - 128.0f, r = float(v[x / 2]) - 128.0f;
            *out++ = clampByte(matrix[0] * l + matrix[1] * b + matrix[2] * r);
            *out++ = clampByte(matrix[3] * l + matrix[4] * b + matrix[5] * r);
            *out++ = clampByte(matrix[6] * l + matrix[7] * b + matrix[8] * r);
            *out++ = 255;
        }
    }
    return true;
}

}  // namespace tuvo
