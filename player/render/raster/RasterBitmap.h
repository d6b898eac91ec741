// What the rasterizer reads of a bitmap: its pixel memory in one of the
// source formats (8-bit indices into a palette, 16-bit 5-5-5, 32-bit
// premultiplied, or the current frame of a video), with size, format, row
// bytes and pixel pointer kept beside XOR copies. The bitmap layer derives
// from it to pin and decode pixels for a paint, to offer smaller mip levels
// and to keep drawn bitmaps from eviction; the defaults suit plain pixel
// memory that is always there.
//
// Shader programs and text glyph fills reach the rasterizer through the two
// small interfaces at the end.
#pragma once

#include <cstdint>
#include <mutex>

#include "player/render/gl/GuardedValue.h"
#include "player/render/raster/RasterTypes.h"
#include "player/render/raster/BitmapTextureLink.h"

namespace tuvo {

class RasterArena;

// Source formats. 0 to 2 (1-, 2- and 4-bit indices) have no fetchers.
enum RasterBitmapFormat : int32_t {
    kBitmapIndexed1 = 0,
    kBitmapIndexed2 = 1,
    kBitmapIndexed4 = 2,
    kBitmapIndexed8 = 3,
    kBitmap555 = 4,
    kBitmap8888 = 5,  // bytes blue, green, red, alpha, premultiplied
    kBitmapVideo = 6,
};

// The current frame of a video decoder.
class RasterVideoSource {
public:
    virtual ~RasterVideoSource() = default;
    virtual bool hasFrame() const = 0;
    // A frame that lives in GPU memory cannot be read here.
    virtual bool hasHardwareFrame() const { return false; }
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // count pixels of row y from column x.
    virtual void copyRow555(int32_t x, int32_t y, int32_t count, uint16_t* out) = 0;
    virtual void copyRow8888(int32_t x, int32_t y, int32_t count, uint32_t* out) = 0;
    virtual uint16_t pixel555(int32_t x, int32_t y) = 0;
    virtual uint32_t pixel8888(int32_t x, int32_t y) = 0;
};

class RasterBitmap {
public:
    // Pixel memory the caller keeps alive; null for a bitmap without pixels
    // (a video frame, or pixels still to be decoded).
    RasterBitmap(int32_t format, int32_t width, int32_t height, int32_t rowBytes, uint8_t* pixels);
    virtual ~RasterBitmap() = default;
    RasterBitmap(const RasterBitmap&) = delete;
    RasterBitmap& operator=(const RasterBitmap&) = delete;

    int32_t format() const { return format_.get(); }
    int32_t width() const { return width_.get(); }
    int32_t height() const { return height_.get(); }
    int32_t rowBytes() const { return rowBytes_.get(); }
    uint8_t* pixels() const { return pixels_.get(); }
    void setPixels(uint8_t* pixels, int32_t rowBytes);

    // The 256 colours of an 8-bit indexed bitmap (words with bytes blue,
    // green, red, alpha); entries not given are transparent black.
    void setPalette(const uint32_t* colors, int32_t count);
    const uint32_t* palette() const { return palette_; }

    // The bitmap has transparent pixels (an opaque bitmap fill writes alpha
    // 255).
    bool hasTransparency = true;
    RasterVideoSource* video = nullptr;

    // Hooks of the bitmap layer.
    // Pins the pixels for a paint, decoding them on the first pin.
    virtual void lockBits() {}
    virtual void unlockBits() {}
    // The next smaller mip level, or null.
    virtual RasterBitmap* nextMipLevel() { return nullptr; }
    // The bitmap was drawn (keeps it from eviction).
    virtual void noteUsed() {}
    // Pixels still to come from a deferred source.
    virtual bool hasDeferredSource() const { return false; }
    // The bitmap has pixels to read (or a video source with a frame).
    bool hasPixels() const;
    // Uploads the bitmap, or its level halvings mip levels down where that
    // exists, into texture (which it links); false when the bitmap has no
    // pixels or the texture cannot take them. Bitmaps of the rasterizer
    // alone have no texture link.
    virtual bool uploadForScale(BitmapTextureLink* /*texture*/, int32_t /*halvings*/) { return false; }
    // The texture forgets the bitmap (it goes, or links other pixels).
    virtual void forgetTexture(BitmapTextureLink* /*texture*/) {}

    // Guards reads of edge pixels through readPixelClamped.
    std::mutex& edgeLock() { return edgeLock_; }

    // One pixel as span lanes at a position clamped to the bitmap.
    SpanPixel readPixelClamped(int32_t x, int32_t y) const;
    // One bilinear sample at a 16.16 position with the four texels clamped
    // to the bitmap; an empty bitmap gives opaque black.
    SpanPixel sampleBilinearClamped(int32_t x, int32_t y) const;

protected:
    // For a bitmap layer that learns its format and size after construction
    // (a decoded image).
    void setShape(int32_t format, int32_t width, int32_t height, int32_t rowBytes);

private:
    Guarded<int32_t> format_;
    Guarded<int32_t> width_;
    Guarded<int32_t> height_;
    Guarded<int32_t> rowBytes_;
    Guarded<uint8_t*> pixels_;
    uint32_t palette_[256] = {};
    std::mutex edgeLock_;
};

// Holds a bitmap's edge lock for a scope.
class BitmapLockGuard {
public:
    explicit BitmapLockGuard(RasterBitmap* bitmap) : bitmap_(bitmap) {}
    ~BitmapLockGuard() { release(); }
    BitmapLockGuard(const BitmapLockGuard&) = delete;
    BitmapLockGuard& operator=(const BitmapLockGuard&) = delete;
    void hold() {
        if (!held_) {
            bitmap_->edgeLock().lock();
            held_ = true;
        }
    }
    void release() {
        if (held_) {
            bitmap_->edgeLock().unlock();
            held_ = false;
        }
    }

private:
    RasterBitmap* bitmap_;
    bool held_ = false;
};

// The 5-bit to 8-bit expansion of 5-5-5 pixels.
extern const uint32_t kExpand5To8[32];

// One running copy of a shader program: the span code sets its registers,
// then runs it over a block of pixels.
class RasterShaderInstance {
public:
    virtual ~RasterShaderInstance() = default;
    // Runs over pixelCount output pixels in blocks of blockSize, the
    // coordinates stepping by (stepX, stepY) per pixel.
    virtual void run(int32_t pixelCount, int32_t blockSize) = 0;

    float stepX = 0, stepY = 0;
    float coordX[4] = {}, coordY[4] = {};
    float constant[2] = {0.0f, 1.0f};
    float centre[2] = {-0.5f, -0.5f};
    SpanPixel* output = nullptr;
    const SpanPixel* source = nullptr;       // blend mode 15: the layer
    const SpanPixel* destination = nullptr;  // blend mode 15: what lies under it
};

// A shader program of a shader fill or a shader blend.
class RasterShader {
public:
    virtual ~RasterShader() = default;
    // Index 0 is the shader's own instance, 1 to 15 the painting threads';
    // null above 15.
    virtual RasterShaderInstance* threadInstance(int32_t index) = 0;
    // Forgets the inputs bound by a previous fill.
    virtual void resetInputs() {}
};

// The glyphs of a text fill (kinds 3 and 4), built by the text renderer.
class RasterGlyphSource {
public:
    virtual ~RasterGlyphSource() = default;
    // Composites the glyphs crossing the fill's context's pixel row over
    // columns [x0, x1) of the span.
    virtual void composite(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) = 0;
    // Sorts the glyph list for a paint (called once by the context that adds
    // the fill).
    virtual void beginPaint() = 0;
    // A copy for a band's thread, in the band's arena; shares the glyphs.
    virtual RasterGlyphSource* makeThreadClone(RasterArena& arena, RasterContext* band) = 0;
    // Releases the glyph images held for the paint.
    virtual void release() = 0;
    uint8_t sorted = 0;
};

}  // namespace tuvo
