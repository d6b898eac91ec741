// A counted store of bitmap pixels that others draw from, as the layers
// below the pixel store behind BitmapData (BitmapDataCore, player/image/)
// see it: the GPU's textures of bitmaps, drawing-API bitmap fills and the
// maps of displacement filters hold one. Its holders take references; its
// users are told of changed rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class RasterBitmap;

// Told of changed rectangles (pixels) of a bitmap it shows.
class BitmapUser {
public:
    virtual ~BitmapUser() = default;
    virtual void bitmapChanged(const SRECT& rect) = 0;
};

class PixelStore {
public:
    virtual void retain() = 0;
    // Drops one reference, deleting the store at zero.
    virtual void release() = 0;
    virtual void addUser(BitmapUser* user) = 0;
    virtual void removeUser(BitmapUser* user) = 0;

    // Whether it has pixels (a disposed store keeps its holders, not them).
    virtual bool isValid() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Premultiplied pixels with alpha; an opaque store's alpha is 255.
    virtual bool transparent() const = 0;
    // The top row of premultiplied B G R A rows, each `rowStride` bytes
    // after the one above it (negative when the rows are stored bottom-up,
    // so that row y is at pixels() + y * rowStride() either way); shared
    // pixels are copied into the store's own on first use (null when that
    // cannot be made or there are none).
    virtual uint8_t* pixels() const = 0;
    virtual ptrdiff_t rowStride() const = 0;
    // Whether it still reads decoded pixels it shares (then rasterBitmap
    // gives them in their own format, in place).
    virtual bool sharesPixels() const = 0;
    // What the rasterizer reads; null without pixels.
    virtual RasterBitmap* rasterBitmap() const = 0;
    // The pixels drawn unsmoothed at width x height (each the pixel under
    // its centre), for filters that read the bitmap at another size: kept
    // until the pixels change or another size is asked for, so that once
    // made they are only read. Rows `rowBytes` apart; null without pixels
    // or memory.
    virtual const uint8_t* scaledPixels(int32_t width, int32_t height, size_t& rowBytes) = 0;

protected:
    ~PixelStore() = default;
};

// The store's pixels as rows that run top-down, for readers that take rows
// only in that order (texture uploads): its own rows when they run so, else
// a copy of them made in scratch. rowBytes is set to the step between the
// rows answered; null without pixels, or when the copy cannot be had.
inline uint8_t* topDownRows(const PixelStore& store, std::unique_ptr<uint8_t[]>& scratch, size_t& rowBytes) {
    uint8_t* top = store.pixels();
    if (!top)
        return nullptr;
    if (store.rowStride() > 0) {
        rowBytes = size_t(store.rowStride());
        return top;
    }
    const size_t bytes = size_t(store.width()) * 4;
    scratch.reset(new (std::nothrow) uint8_t[bytes * size_t(store.height())]);
    if (!scratch)
        return nullptr;
    for (int32_t y = 0; y < store.height(); ++y)
        std::memcpy(&scratch[size_t(y) * bytes], top + ptrdiff_t(y) * store.rowStride(), bytes);
    rowBytes = bytes;
    return scratch.get();
}

}  // namespace tuvo
