// The link between a bitmap's pixels and the one GPU texture made of them
// (a renderer's texture source): the bitmap uploads itself into the
// texture when the texture asks (uploadForScale) and tells it when its
// pixels change or go. One texture at a time: a bitmap asked by another
// texture detaches the one it had. Main thread only.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class RasterBitmap;

// Texture format codes of bitmap formats: 0-3 palette indices of 1, 2, 4
// and 8 bits, 7 16-bit 5-5-5, 11 32-bit premultiplied.
enum BitmapTextureFormat : int32_t {
    kTextureIndexed1 = 0,
    kTextureIndexed2 = 1,
    kTextureIndexed4 = 2,
    kTextureIndexed8 = 3,
    kTexture555 = 7,
    kTextureArgb32 = 11,
};

class BitmapTextureLink {
public:
    virtual ~BitmapTextureLink() = default;

    // The bitmap linked itself (a texture holds one bitmap at a time); the
    // texture's contents are not the bitmap's until the next upload.
    virtual void linkBitmap(RasterBitmap* bitmap) = 0;
    // The bitmap went, or linked another texture: the texture forgets it.
    virtual void bitmapGone(RasterBitmap* bitmap) = 0;
    // Whether the texture holds the linked bitmap's pixels as they are.
    virtual bool textureValid() const = 0;
    // Storage for width x height texels.
    virtual bool allocateTexture(int32_t width, int32_t height) = 0;
    // The whole image: rows rowBytes apart in the format of textureFormat
    // (palette: the colours of palette formats, else null).
    virtual bool uploadTexture(int32_t width, int32_t height, const uint8_t* pixels, int32_t rowBytes,
                               int32_t textureFormat, const uint32_t* palette) = 0;
    // Pixels of rect (pixels, maxima exclusive) changed: whether a partial
    // update of that rectangle will do, then the notice of one; otherwise
    // the whole contents changed.
    virtual bool acceptsPartialUpdate(const SRECT& rect) = 0;
    virtual void partialUpdate(const SRECT& rect) = 0;
    virtual void contentsChanged() = 0;
};

}  // namespace tuvo
