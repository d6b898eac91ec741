/*
 * Keeps one 4:2:0 picture, whose planes_ point either into block_, filled by copyFrom, or into a
 * codec's frame kept alive by held_, set by hold. The two storages exclude each other: hold gives
 * up the block, and copyFrom lets the held picture go before it writes. Display code then reads
 * planes() directly or calls convertTo32, which uses a converter cached for the current colour
 * space.
 */
#include "player/net/netstream/decoder/YuvFrameImage.h"

#include <cstring>
#include <new>

#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/VideoDecoder.h"

namespace tuvo {

YuvFrameImage::~YuvFrameImage() {
    if (converter_)
        destroyYuvConverter(converter_);
}

// Reads height_, so copyFrom sets it first. For strides 16 and 8, no alpha and height 5, there are
// 3 chroma rows and 3 + 80 + 2 * 24 = 131 bytes; cb starts 80 bytes after luma and cr 104.
bool YuvFrameImage::allocatePlanes(int32_t lumaStride, int32_t chromaStride, int32_t alphaStride) {
    held_.reset();
    size_t chromaRows = size_t(height_ + 1) / 2;
    size_t bytes = size_t(kAlignment - 1) + size_t(height_) * size_t(lumaStride + alphaStride) +
                   2 * size_t(chromaStride) * chromaRows;
    planes_ = FramePlanes{};
    try {
        block_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        block_.clear();
        return false;
    }
    uint8_t* at = block_.data();
    // The outer remainder makes an aligned address move by 0 instead of 4; an address with
    // remainder 1 moves by 3, the most the spare bytes allow.
    at += (kAlignment - reinterpret_cast<uintptr_t>(at) % kAlignment) % kAlignment;
    planes_.luma = at;
    at += size_t(height_) * size_t(lumaStride);
    planes_.cb = at;
    at += size_t(chromaStride) * chromaRows;
    planes_.cr = at;
    at += size_t(chromaStride) * chromaRows;
    planes_.alpha = alphaStride > 0 ? at : nullptr;
    lumaStride_ = lumaStride;
    chromaStride_ = chromaStride;
    alphaStride_ = alphaStride;
    return true;
}

bool YuvFrameImage::copyFrom(const FramePlanes& planes, int32_t lumaStride, int32_t chromaStride,
                             int32_t alphaStride, int32_t width, int32_t height) {
    if (!planes.luma || !planes.cb || !planes.cr || width <= 0 || height <= 0)
        return false;
    if (!planes.alpha)
        alphaStride = 0;
    held_.reset();
    // Width is not compared because strides and height alone size the planes. After hold the block
    // is empty, so the layout never matches and the codec's memory is not written over.
    bool sameLayout = !block_.empty() && lumaStride == lumaStride_ && chromaStride == chromaStride_ &&
                      alphaStride == alphaStride_ && height == height_;
    width_ = width;
    height_ = height;
    if (!sameLayout && !allocatePlanes(lumaStride, chromaStride, alphaStride)) {
        width_ = height_ = 0;
        return false;
    }
    size_t chromaRows = size_t(height + 1) / 2;
    std::memcpy(planes_.luma, planes.luma, size_t(height) * size_t(lumaStride));
    std::memcpy(planes_.cb, planes.cb, chromaRows * size_t(chromaStride));
    std::memcpy(planes_.cr, planes.cr, chromaRows * size_t(chromaStride));
    if (alphaStride > 0)
        std::memcpy(planes_.alpha, planes.alpha, size_t(height) * size_t(alphaStride));
    return true;
}

bool YuvFrameImage::hold(std::unique_ptr<HeldPicture> picture, int32_t width, int32_t height) {
    held_.reset();
    planes_ = FramePlanes{};
    // The block's layout is forgotten with it: a later copy makes it again.
    std::vector<uint8_t>().swap(block_);
    width_ = height_ = 0;
    lumaStride_ = chromaStride_ = alphaStride_ = 0;
    if (!picture)
        return false;
    const FramePlanes& from = picture->planes;
    // Chroma is half as wide, rounded up: width 13 needs a chroma stride of at least 7. On refusal
    // the picture is destroyed with the parameter, which ends the reference.
    if (!from.luma || !from.cb || !from.cr || width <= 0 || height <= 0 || picture->lumaStride < width ||
        picture->chromaStride < (width + 1) / 2)
        return false;
    planes_ = from;
    planes_.alpha = nullptr;
    lumaStride_ = picture->lumaStride;
    chromaStride_ = picture->chromaStride;
    width_ = width;
    height_ = height;
    held_ = std::move(picture);
    return true;
}

const HeldPicture::Changes* YuvFrameImage::changes() const {
    return held_ && held_->changes.lastChange ? &held_->changes : nullptr;
}

void YuvFrameImage::releaseHeld() {
    // Returning early leaves a copied picture's block and layout in place, so a pooled image can
    // take the next picture of that layout without allocating.
    if (!held_)
        return;
    held_.reset();
    planes_ = FramePlanes{};
    width_ = height_ = 0;
    lumaStride_ = chromaStride_ = alphaStride_ = 0;
}

void YuvFrameImage::setColourSpace(int32_t matrixIndex, bool fullRange) {
    // Mapped before the comparison, so that -1 after 0 counts as no change and the converter
    // survives.
    if (matrixIndex == -1)
        matrixIndex = 0;
    if (matrixIndex == matrix_ && fullRange == fullRange_)
        return;
    matrix_ = matrixIndex;
    fullRange_ = fullRange;
    if (converter_) {
        destroyYuvConverter(converter_);
        converter_ = nullptr;
    }
}

const FramePlanes& YuvFrameImage::planes() {
    ++useCount_;
    return planes_;
}

YuvConverter* YuvFrameImage::converter() {
    if (!converter_)
        converter_ = createYuvConverter(matrix_, fullRange_ ? 1 : 0);
    return converter_;
}

void YuvFrameImage::convertTo32(uint8_t* dest, int64_t rowBytes) {
    // An empty image leaves dest untouched. Otherwise all rows from 0 to height_ are converted,
    // and planes_ is read directly, so useCount_ does not rise.
    if (empty())
        return;
    VideoCodecHandle handle;
    handle.converter = converter();
    handle.width = width_;
    handle.height = height_;
    handle.planes = &planes_;
    handle.lumaStride = lumaStride_;
    handle.chromaStride = chromaStride_;
    handle.alphaStride = alphaStride_;
    videoHandleConvertRowRange(&handle, dest, rowBytes, width_, 0, height_);
}

}  // namespace tuvo
