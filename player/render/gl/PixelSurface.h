// Lockable pixel memory: the target of the software rasterizer, the back
// buffers of the displays and the pixels of cached bitmaps. Sizes, format,
// pixel pointer, row bytes and end of the pixels are guarded values.
// Locking maps the pixels (nested locks only count); the last unlock unmaps
// them, which for some surfaces uploads the changed rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/base/PixelCache.h"
#include "player/base/geom/SRECT.h"
#include "player/render/gl/GuardedValue.h"

namespace tuvo {

class GlStageHost;
class TexturePixelSurface;

// Pixel formats.
enum PixelSurfaceFormat : int32_t {
    kPixels555 = 0,       // 16-bit 5-5-5
    kPixels32 = 1,        // 32-bit, alpha ignored
    kPixels32Alpha = 2,   // 32-bit premultiplied, alpha kept
};

// Surface flags.
enum PixelSurfaceFlags : uint32_t {
    kSurfaceExternalPixels = 0x40,
    kSurfaceCreatable = 0x100,
    kSurfaceUploadOnUnmap = 0x800,
};

// Unlock flags.
enum PixelSurfaceUnlockFlags : uint32_t {
    kUnlockNoUpload = 1,
};

// Bits per pixel of a format (16, 32, 32).
int32_t bitsPerPixelOfFormat(int32_t format);
// Bytes per pixel of formats 0, 1 and 2 (2, 4, 4); 0 for any other.
int32_t pixelFormatBytes(int32_t format);

// Where the pixels of a surface drawn through the GPU go: the software
// rasterizer hands it each painted rectangle (pixels) with its owner's
// present record.
class SurfaceGpuTarget {
public:
    virtual ~SurfaceGpuTarget() = default;
    virtual void update(const SRECT& rect, void* presentValue) = 0;
};

class PixelSurface {
public:
    PixelSurface(GlStageHost* owner, int32_t width, int32_t height, int32_t format, uint32_t flags);
    // The attached cache entry goes with the surface (which detaches it).
    virtual ~PixelSurface() = default;
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;

    // Locks a rectangle (the whole surface when null); the first lock clamps
    // it to the surface and maps the pixels.
    bool lock(const SRECT* rect, uint32_t flags);
    void unlock(uint32_t flags);

    // The pixel pointer (null while unlocked), bytes per row and the end of
    // the pixels.
    uint8_t* pixels() const { return lockCount_ > 0 ? pixels_.get() : nullptr; }
    int32_t rowBytes() const { return rowBytes_.get(); }
    uint8_t* pixelEnd() const { return pixelEnd_.get(); }

    // The address of pixel (x, y) of the mapped pixels and the step from a
    // row to the next in bytes (negative for rows stored bottom-up); null
    // while unmapped, for a point outside the surface, a format without
    // whole pixels or an offset beyond 32 bits.
    uint8_t* pixelAddress(int32_t x, int32_t y, int32_t* rowStride) const;

    int32_t width() const { return width_.get(); }
    int32_t height() const { return height_.get(); }
    int32_t format() const { return format_.get(); }
    uint32_t flags() const { return flags_; }
    uint32_t id() const { return id_; }
    GlStageHost* owner() const { return owner_; }

    // The rows changed since the last unmap (xmin, xmax, ymin, ymax).
    SRECT dirty = SRECT::empty();
    void markDirty(const SRECT& rect);
    SRECT lockedRect() const { return locked_; }

    // Bytes of the pixel memory: height x row bytes.
    virtual size_t byteSize() const { return size_t(height()) * size_t(rowBytes()); }
    // Whether the surface has usable pixel memory; users of one that is not
    // fall back or skip.
    virtual bool isValid() const { return hasPixels(); }
    // The pixel cache's record of the surface's memory (registerSurfaceInCache),
    // owned by the surface; null while the surface is counted nowhere.
    void setCacheEntry(std::unique_ptr<PixelCacheEntry> entry) { cacheEntry_ = std::move(entry); }
    PixelCacheEntry* cacheEntry() const { return cacheEntry_.get(); }

    virtual int32_t columnOffset() const { return 0; }
    virtual bool isBottomUp() const { return false; }
    virtual bool hasPixels() const { return pixels_.get() != nullptr; }
    // Non-null for a surface drawn through the GPU: its pixels exist only
    // while it is locked for a paint.
    virtual SurfaceGpuTarget* gpuTarget() const { return nullptr; }
    // The columns of a row that a GPU-backed surface clears before painting.
    virtual void gpuColumnRange(int32_t* first, int32_t* end) const {
        *first = 0;
        *end = width();
    }
    // Called once at the start of every paint.
    virtual void beginPaint() {}
    // The surface as a GPU texture that carries its pixels, or null for
    // surfaces that have none.
    virtual TexturePixelSurface* textureSurface() { return nullptr; }

protected:
    // Called by the first lock with the locked rectangle: a surface whose
    // pixels exist only while locked makes them here; false fails the lock.
    virtual bool map(const SRECT& /*rect*/) { return true; }
    // Called by the last unlock with its flags.
    virtual void unmap(uint32_t flags) {}
    // A surface whose storage went away (its GL context was lost) has no
    // size until it is made again.
    void setSize(int32_t width, int32_t height) {
        width_.set(width);
        height_.set(height);
    }
    void setPixelMemory(uint8_t* pixels, int32_t rowBytes);
    void setFormat(int32_t format) { format_.set(format); }

private:
    GlStageHost* owner_;
    Guarded<int32_t> width_;
    Guarded<int32_t> height_;
    Guarded<int32_t> format_;
    uint32_t flags_;
    uint32_t id_;
    Guarded<uint8_t*> pixels_;
    Guarded<int32_t> rowBytes_;
    Guarded<uint8_t*> pixelEnd_;
    SRECT locked_ = SRECT::empty();
    int32_t lockCount_ = 0;
    std::mutex lock_;
    std::unique_ptr<PixelCacheEntry> cacheEntry_;
};

// Makes pixel surfaces for a display that keeps them its own way (its own
// memory, rows bottom-up, a GPU texture): the displays are the factories of
// the surfaces drawn through them, and a player's factory (when it has one)
// makes the pixels of its BitmapData, their clones and their texture copies;
// without one those are ordinary memory (SoftwarePixelSurface).
class PixelSurfaceFactory {
public:
    virtual ~PixelSurfaceFactory() = default;
    // A new width x height surface of format (PixelSurfaceFormat) for the
    // creation flags (kSurfaceCreatable: pixels in memory), owned by the
    // caller; null, or a surface that is not valid, when the factory cannot
    // make it.
    virtual PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
};

}  // namespace tuvo
