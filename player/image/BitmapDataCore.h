// The pixel store behind BitmapData, Bitmap nodes and bitmap fills: a
// rectangle of 32-bit pixels (bytes blue, green, red, alpha; premultiplied in
// transparent bitmaps, alpha 255 in opaque ones). Row y starts at the top row
// plus y times the row stride, which is negative when the surface stores its
// rows bottom-up: readers step from row to row by the stride (or row(y)).
//
// Every byte count and byte offset is a size_t: the largest bitmap the size
// rules allow holds 536,870,911 pixels, 2,147,483,644 bytes, three below
// INT32_MAX, so any 32-bit sum over such sizes (an offset plus a row, an
// allocation plus its slack) would wrap. Width, height and the pixel pointer
// are guarded values (a mismatch with their XOR copy stops the process).
//
// The software rasterizer reads the pixels through rasterBitmap(), a
// RasterBitmap over the same memory, so bitmap fills and Bitmap nodes draw a
// BitmapData without copying it.
//
// A core is counted: the script object, each display node and each fill
// that shows it hold one reference (the layers below this one hold it as
// the PixelStore of player/base); users are told of changed rectangles
// unless the bitmap is locked. dispose() frees the pixels at once while the
// core itself stays with its holders.
//
// The pixels are a surface of the player's surface factory when it has one
// (setSurfaceFactory), else a SoftwarePixelSurface, locked for the core's life. Once
// the core is counted in a player's pixel cache (accountIn), every surface
// it holds is counted there under its kind: 3 its own pixels, 7 those of a
// clone, 6 its scaled copy. They are never purged: only dispose and the last release free them.
//
// A core made for a library bitmap shares that bitmap's decoded pixels
// (SharedPixelsRef, counted; the core pins the buffer while it shares) and the rasterizer reads them in place; the first
// use of pixels() or row() copies them into pixels of the core's own, so
// that nothing writes into the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/PixelStore.h"
#include "player/base/geom/SRECT.h"
#include "player/image/SoftwarePixelSurface.h"
#include "player/render/gl/GuardedValue.h"

namespace tuvo {

class GC;
class PixelBuffer;
class PixelCache;
class RasterBitmap;
class SharedPixelsRef;
struct SCXFORM;

// Pixel formats of a core (those of PixelSurface).
enum BitmapFormat : int32_t {
    kBitmapFormatNone = 0,
    kBitmapFormatOpaque = 1,
    kBitmapFormatTransparent = 2,
};

class BitmapDataCore final : public PixelStore {
public:
    // A core without pixels; construct() gives it some.
    explicit BitmapDataCore(BitmapMemory* memory = systemBitmapMemory());
    // A core without pixels that nobody holds yet (no references): what a
    // Bitmap without a BitmapData shows, so that its link always has a
    // bitmap. The first holder's retain counts it; its release frees it.
    static BitmapDataCore* constructEmpty(BitmapMemory* memory = systemBitmapMemory());
    ~BitmapDataCore();
    BitmapDataCore(const BitmapDataCore&) = delete;
    BitmapDataCore& operator=(const BitmapDataCore&) = delete;

    // Where the core's surfaces come from (null: ordinary memory); asked at
    // each construct and at the first write of shared pixels, so it must
    // outlive the core. A clone's come from its source's.
    void setSurfaceFactory(PixelSurfaceFactory* factory) { factory_ = factory; }
    PixelSurfaceFactory* surfaceFactory() const { return factory_; }

    // Bytes of a width x height bitmap (0 for an empty size), in 64 bits.
    static size_t byteSizeOf(int32_t width, int32_t height);

    // Pixels of width x height (both positive) filled with color: alpha
    // forced to 255 when opaque, premultiplied when transparent. False, and
    // no pixels, when the memory cannot be had.
    bool construct(int32_t width, int32_t height, bool transparent, uint32_t color);
    // A clone: a full copy of source's size, format and pixels (counted as
    // a clone's, kind 7), or a second sharer of the library bitmap source
    // still shares; false without pixels.
    bool initClone(const BitmapDataCore& source);
    // Shares the decoded pixels of a library bitmap (its definition's
    // holder, of which it takes a reference) until own pixels are needed.
    void initFromCharacter(SharedPixelsRef* characterPixels);
    // Copies decoded pixels (any format) into the core, which has their
    // size: stored words as they are, alpha 255 in an opaque core. False
    // when the sizes differ or either has no pixels.
    bool copyPixelsFrom(PixelBuffer& pixels);
    bool sharesPixels() const override { return shared_ != nullptr; }
    // The decoded pixels shared (any format), or null.
    PixelBuffer* sharedBuffer() const;
    // Frees pixels at once; the core stays, without pixels and of size 0.
    void dispose();
    // Counts the core's surfaces (now and later) in cache; a cache that goes
    // before the core stops counting them.
    void accountIn(PixelCache* cache);
    // ---- the heap's count of the pixels ----
    // While script BitmapData objects hold the core (each says so with the
    // heap it lives in, and says null when it lets the core go), the core's
    // bytes are reported to that heap as outside memory once, recounted
    // whenever the pixels are made or freed; when the last lets go they are
    // reported released.
    void setAccounted(GC* heap);
    bool accounted() const { return accountingHolders_ > 0; }
    // Compares the bytes the core holds (none while not accounted) with
    // those reported and reports the difference. The allocation observer of
    // the calling thread's heap (AllocationObserver.h) hears of every change
    // of what the core holds, accounted or not, and of its destruction.
    void updateMemoryAccounting();
    // The bytes of every surface the core holds (its pixels, or the shared
    // pixels it shows, and the scaled copy).
    size_t heldBytes() const;
    size_t accountedBytes() const { return accountedBytes_; }

    // The surface that holds the pixels (null without own pixels).
    PixelSurface* surface() const { return surface_.get(); }
    // Whether that surface stores its rows bottom-up (a negative stride).
    bool bottomUp() const { return rowStride_.get() < 0; }

    // ---- the bitmap at another size, for filters that read it so ----
    // The bitmap drawn into width x height pixels of its own format,
    // unsmoothed, at the scale (width + 1) / this width across and
    // (height + 1) / this height down: each pixel is the one under its
    // centre. It is kept (counted with the core's pixels, and in the pixel
    // cache as kind 6) until the pixels change, which redraws it at the next
    // call, or another size is asked for. Null without pixels or memory.
    PixelSurface* buildScaledCopy(int32_t width, int32_t height);
    const uint8_t* scaledPixels(int32_t width, int32_t height, size_t& rowBytes) override;
    // The copy while it shows the present pixels, else null.
    PixelSurface* scaledCopy() const { return scaledCopyValid_ ? scaledCopy_.get() : nullptr; }

    bool isValid() const override { return firstRow_.get() != nullptr || shared_ != nullptr; }
    int32_t width() const override { return width_.get(); }
    int32_t height() const override { return height_.get(); }
    int32_t format() const { return format_; }
    bool transparent() const override { return format_ == kBitmapFormatTransparent; }
    // Bytes from a row to the one below it (negative for rows stored
    // bottom-up), and of the whole bitmap.
    ptrdiff_t rowStride() const override { return ptrdiff_t(rowStride_.get()) * 4; }
    size_t byteSize() const { return byteSize_; }
    // Row y (own pixels: see pixels()).
    uint32_t* row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(pixels()) + ptrdiff_t(y) * ptrdiff_t(rowStride_.get());
    }
    // The top row of the own pixels, copied from shared ones on first use
    // (null when that copy cannot be made or there are none).
    uint8_t* pixels() const override {
        if (shared_)
            ensureOwnPixels();
        return firstRow_.get();
    }
    void ensureOwnPixels() const;
    // What the rasterizer reads (the shared pixels in place); null without
    // pixels.
    RasterBitmap* rasterBitmap() const override;
    SRECT bounds() const { return {0, width(), 0, height()}; }

    // ---- per pixel (script colours: straight alpha) ----
    // 0 outside the bitmap.
    uint32_t getPixel32(int32_t x, int32_t y) const;
    // Ignored outside the bitmap; true when stored.
    bool setPixel32(int32_t x, int32_t y, uint32_t color);
    // Keeps the stored alpha, takes the colour.
    bool setPixel(int32_t x, int32_t y, uint32_t color);
    // A script colour as this bitmap stores it.
    uint32_t storedColor(uint32_t color) const;
    // A stored pixel as scripts see it.
    uint32_t scriptColor(uint32_t stored) const;

    // ---- the lock flag and change reports ----
    bool locked() const { return locked_; }
    void setLocked(bool on) { locked_ = on; }
    // Clips rect to the bitmap and, unless locked, rebuilds that part of the
    // mip levels and tells every user. The scaled copy is stale at once,
    // locked or not.
    void invalidateRect(const SRECT& rect);
    // A bitmap that somebody shows may be drawn reduced: while it has users
    // the rasterizer may make mip levels of its pixels, which go with the
    // last user.
    void addUser(BitmapUser* user) override;
    void removeUser(BitmapUser* user) override;
    size_t userCount() const { return users_.size(); }

    // ---- counting ----
    void retain() override { ++references_; }
    // Drops one reference, deleting the core at zero.
    void release() override;
    int32_t references() const { return references_; }

private:
    // kind: the cache kind of the new surface.
    bool allocatePixels(int32_t width, int32_t height, int32_t format, int32_t kind);
    // How a core that stops sharing treats the decoded pixels it leaves:
    // Keep them; Idle (it copied them) lets them go when no other holder
    // works on them and the last such release lies more than the cache's
    // age limit back; Forced (dispose) whenever none does. Pixels go only
    // where they can be decoded again.
    enum class SharedDrop : uint8_t { Keep, Idle, Forced };
    void freePixels(SharedDrop drop = SharedDrop::Keep);
    void dropSharedPixels(SharedDrop drop) const;
    // The cache to count surfaces in, while it lives.
    PixelCache* liveCache() const { return cacheAlive_.expired() ? nullptr : cache_; }

    // A locked surface of width x height for the core's pixels (through the
    // factory, else in ordinary memory), or null.
    std::unique_ptr<PixelSurface> makeSurface(int32_t width, int32_t height, int32_t format) const;

    BitmapMemory* memory_;
    PixelSurfaceFactory* factory_ = nullptr;
    Guarded<int32_t> width_;
    Guarded<int32_t> height_;
    std::unique_ptr<PixelSurface> surface_;
    // The surface's top row while it is locked (for the core's life), and
    // the pixels from a row to the next (negative for rows stored
    // bottom-up).
    Guarded<uint8_t*> firstRow_;
    Guarded<int32_t> rowStride_;
    int32_t surfaceKind_ = 0;
    std::unique_ptr<SoftwarePixelSurface> scaledCopy_;
    bool scaledCopyValid_ = false;
    // The copy (or the answer that there is none) shows the present pixels;
    // the device it is for.
    // What the allocation observer last heard the core holds.
    size_t observedBytes_ = 0;
    PixelCache* cache_ = nullptr;
    std::weak_ptr<void> cacheAlive_;
    size_t byteSize_ = 0;
    GC* accounted_ = nullptr;
    int32_t accountingHolders_ = 0;
    size_t accountedBytes_ = 0;
    int32_t format_ = kBitmapFormatNone;
    bool locked_ = false;
    int32_t references_ = 1;
    // Describes pixels_ (it owns neither them nor their locks) and holds
    // the mip levels.
    std::unique_ptr<PixelBuffer> raster_;
    std::vector<BitmapUser*> users_;
    // The pixels shared until the first use of own ones (copying them is
    // logically const: the picture stays the same).
    mutable SharedPixelsRef* shared_ = nullptr;
};

// A core's pixels as rows that run top-down, rowBytes apart, for consumers
// that take rows only in that order (GPU uploads, readbacks into memory): the
// core's own rows when they run so, else a copy, which is written back into
// the core at the end of the scope when asked for writing. Null pixels when
// the core has none or the copy cannot be made.
class TopDownPixels {
public:
    // Whether a copy goes back into the core when the scope ends.
    enum class Access { ReadOnly, WriteBack };
    TopDownPixels(const BitmapDataCore& core, Access access);
    ~TopDownPixels();
    TopDownPixels(const TopDownPixels&) = delete;
    TopDownPixels& operator=(const TopDownPixels&) = delete;
    uint8_t* pixels() const { return pixels_; }
    size_t rowBytes() const { return rowBytes_; }

private:
    const BitmapDataCore& core_;
    bool writeBack_ = false;
    uint8_t* pixels_ = nullptr;
    size_t rowBytes_ = 0;
    std::unique_ptr<uint8_t[]> copy_;
};

}  // namespace tuvo
