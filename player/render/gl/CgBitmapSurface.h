// Pixel surfaces that the platform's own drawing (device text, vector
// strokes) can paint into as well as the software rasterizer: a bitmap
// context over the surface's pixel memory describes the pixels to that
// drawing. CgBitmapSurface manages the context; CgOwnedBitmapSurface also
// owns the pixel memory and, as the back buffer of the software screen,
// uploads its changed rows into the screen's texture when it is unlocked.
#pragma once

#include <cstdint>

#include "player/render/gl/PixelSurface.h"

namespace tuvo {

// The layout of the pixels, as the platform drawing reads them.
enum BitmapInfo : uint32_t {
    kBitmapInfo555 = 0x1006,   // 16-bit little-endian, no alpha, first bits skipped
    kBitmapInfo8888 = 0x2006,  // 32-bit little-endian, no alpha, first byte skipped
};

// A bitmap context: the pixels a drawing call may paint, and their layout.
struct BitmapContext {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t bitsPerComponent;
    int32_t rowBytes;
    uint32_t bitmapInfo;
};

// The software screen whose texture receives a back buffer's rows.
class ScreenUploadTarget {
public:
    virtual ~ScreenUploadTarget() = default;
    // Makes the screen's context current with its texture bound.
    virtual bool makeUploadCurrent() = 0;
};

class CgBitmapSurface : public PixelSurface {
public:
    CgBitmapSurface(GlStageHost* owner, int32_t width, int32_t height, int32_t format, uint32_t flags)
        : PixelSurface(owner, width, height, format, flags) {}
    ~CgBitmapSurface() override;

    // Describes the pixels and makes the context (and, for owned surfaces,
    // the pixels).
    virtual bool allocate();
    virtual void releaseContext();

    // The context; with external pixels it is made on first use over them,
    // sized by the dirty rectangle. Null without pixels.
    BitmapContext* bitmapContext();
    bool setExternalPixels(uint8_t* pixels);
    void releaseExternalContext();

    int32_t bitsPerComponent() const { return bitsPerComponent_; }
    uint32_t bitmapInfo() const { return bitmapInfo_; }

protected:
    virtual uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) = 0;

    uint8_t* externalPixels_ = nullptr;
    int32_t bitsPerComponent_ = 0;
    uint32_t bitmapInfo_ = 0;
    bool hasColorSpace_ = false;
    BitmapContext* context_ = nullptr;
};

class CgOwnedBitmapSurface final : public CgBitmapSurface {
public:
    CgOwnedBitmapSurface(GlStageHost* owner, int32_t width, int32_t height, int32_t format, uint32_t flags,
                         ScreenUploadTarget* screen = nullptr)
        : CgBitmapSurface(owner, width, height, format, flags), screen_(screen) {}
    ~CgOwnedBitmapSurface() override;

    // Only with kSurfaceCreatable; null when the pixels cannot be made.
    static CgOwnedBitmapSurface* create(GlStageHost* owner, int32_t width, int32_t height, int32_t format,
                                        uint32_t flags, ScreenUploadTarget* screen = nullptr);

protected:
    uint8_t* allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes) override;
    // Sends the dirty rows, full width, into the screen's bound texture.
    void unmap(uint32_t flags) override;

private:
    void* pixelBlock_ = nullptr;
    ScreenUploadTarget* screen_;
};

}  // namespace tuvo
