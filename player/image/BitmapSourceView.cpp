/*
 * Wraps either a surface or a locked pixel buffer and hands out its rows as 32-bit words. The
 * factories record size and format once; row32 then chooses between the stored words, a row
 * converter and single pixel reads. Moving a view passes the buffer's lock along, so each lockBits
 * is matched by one unlockBits.
 */
#include "player/image/BitmapSourceView.h"

#include <cstring>

#include "player/image/PixelCopy.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {

namespace {

uint32_t wordOf(const ExpandedPixel& p) {
    return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
}

}  // namespace

BitmapSourceView BitmapSourceView::fromSurface(PixelSurface* surface) {
    BitmapSourceView view;
    if (!surface)
        return view;
    view.surface_ = surface;
    view.width_ = surface->width();
    view.height_ = surface->height();
    view.format_ = surface->format();
    return view;
}

BitmapSourceView BitmapSourceView::fromPixelBuffer(PixelBuffer* buffer, PixelAccess access) {
    BitmapSourceView view;
    if (!buffer)
        return view;
    buffer->lockBits(access);
    view.buffer_ = buffer;
    view.width_ = buffer->width();
    view.height_ = buffer->height();
    if (buffer->format() == PixelFormat::Rgb555)
        view.format_ = k555;
    else
        view.format_ = buffer->hasAlpha() ? kPremultiplied : kOpaque;
    return view;
}

BitmapSourceView& BitmapSourceView::operator=(BitmapSourceView&& other) noexcept {
    // Without this test a self-move would release the view's own buffer and leave it empty.
    if (this != &other) {
        release();
        surface_ = other.surface_;
        buffer_ = other.buffer_;
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        // Emptied so that other's destructor does not unlock the buffer a second time.
        other.surface_ = nullptr;
        other.buffer_ = nullptr;
    }
    return *this;
}

void BitmapSourceView::release() {
    if (buffer_)
        buffer_->unlockBits();
    buffer_ = nullptr;
    surface_ = nullptr;
}

bool BitmapSourceView::isValid() const {
    if (surface_)
        return surface_->isValid();
    // A video frame counts as valid even while bits() is null.
    return buffer_ && (buffer_->bits() != nullptr || buffer_->format() == PixelFormat::VideoFrame);
}

const uint32_t* BitmapSourceView::row32(int32_t y, int32_t x, int32_t count, uint32_t* scratch) const {
    int32_t stride = 0;
    const uint8_t* row =
        surface_ ? surface_->pixelAddress(x, y, &stride) : bitmapBitsAddress(*buffer_, x, y, &stride);
    if (row) {
        // Here scratch stays unwritten, so callers must read through the returned pointer.
        if (format_ == kPremultiplied)
            return reinterpret_cast<const uint32_t*>(row);
        expansionRowProcedure(format_)({scratch, row, count, y, x});
        return scratch;
    }
    // Palette indices and video frames through the buffer's own read
    // procedure.
    uint32_t opaque = format_ == kPremultiplied ? 0 : 0xFF000000u;
    // Outside premultiplied views alpha is forced: 0x00102030 becomes 0xFF102030.
    for (int32_t i = 0; i < count; ++i)
        scratch[i] = wordOf(buffer_->readPixel(x + i, y)) | opaque;
    return scratch;
}

}  // namespace tuvo
