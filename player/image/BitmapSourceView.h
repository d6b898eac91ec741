// What a pixel copy reads: the pixels of a surface, or of a pixel buffer in
// any of its formats (palette indices, 5-5-5, 32-bit), as rows of 32-bit
// premultiplied words. A buffer is locked for the view's life, so a
// bitmap that still shares a library bitmap's decoded pixels is read in
// place, without a copy of its own.
#pragma once

#include <cstdint>

#include "player/image/PixelBuffer.h"

namespace tuvo {

class PixelSurface;

class BitmapSourceView {
public:
    // The view's formats, those of pixel surfaces.
    enum Format : int32_t { k555 = 0, kOpaque = 1, kPremultiplied = 2 };

    BitmapSourceView() = default;
    // A surface's pixels, which must stay mapped while the view is used.
    static BitmapSourceView fromSurface(PixelSurface* surface);
    // A buffer's pixels, locked (decoded when missing) until release.
    static BitmapSourceView fromPixelBuffer(PixelBuffer* buffer, PixelAccess access);
    ~BitmapSourceView() { release(); }
    BitmapSourceView(BitmapSourceView&& other) noexcept { *this = static_cast<BitmapSourceView&&>(other); }
    BitmapSourceView& operator=(BitmapSourceView&& other) noexcept;
    BitmapSourceView(const BitmapSourceView&) = delete;
    BitmapSourceView& operator=(const BitmapSourceView&) = delete;

    void release();
    // A surface with pixels, or a buffer with pixels (or still decoding).
    bool isValid() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t format() const { return format_; }
    // What the view reads: a surface (locked by the copies for their
    // rectangle) or a buffer.
    PixelSurface* surface() const { return surface_; }
    PixelBuffer* buffer() const { return buffer_; }

    // count pixels of row y from column x (inside the view) as 32-bit
    // premultiplied words, alpha 255 in an opaque view: in place where they
    // are stored so, else converted into scratch (count words).
    const uint32_t* row32(int32_t y, int32_t x, int32_t count, uint32_t* scratch) const;

private:
    PixelSurface* surface_ = nullptr;
    PixelBuffer* buffer_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    int32_t format_ = kPremultiplied;
};

}  // namespace tuvo
