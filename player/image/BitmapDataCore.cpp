/*
 * Keeps a bitmap's pixels in one of two states: borrowed from a pinned PixelBuffer through
 * shared_, or owned in a locked PixelSurface that raster_ wraps for drawing. Loading, allocating
 * and disposing go through freePixels(), and ensureOwnPixels() moves from the borrowed state to
 * the owned one by copying. Colors are converted to the stored form on writing and back on
 * reading. Whoever changes pixels reports the area to invalidateRect(), which passes it on to the
 * scaled copy, the textures and the users. Changes in held memory end in updateMemoryAccounting(),
 * which informs the heap and the observer.
 */
#include "player/image/BitmapDataCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/base/PixelCache.h"
#include "player/image/BitmapSourceView.h"
#include "player/image/PixelBuffer.h"
#include "player/image/PixelConversions.h"
#include "player/image/SharedPixelsRef.h"
#include "player/render/raster/RasterBitmap.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/GC.h"

namespace tuvo {

BitmapDataCore::BitmapDataCore(BitmapMemory* memory)
    : memory_(memory), width_(0), height_(0), firstRow_(nullptr), rowStride_(0) {}

BitmapDataCore* BitmapDataCore::constructEmpty(BitmapMemory* memory) {
    auto* core = new BitmapDataCore(memory);
    // Nobody holds the new core yet, so the first holder has to count itself; release() at zero
    // would delete it at once.
    core->references_ = 0;
    return core;
}

// accounted_ has to be still set when freePixels() runs, because its closing accounting step gives
// the reported bytes back through that heap. The observer hears of the end only after the last
// change of size.
BitmapDataCore::~BitmapDataCore() {
    accountingHolders_ = 0;
    freePixels();
    if (AllocationObserver* observer = currentAllocationObserver())
        observer->gone(this);
}

// A heap adds one holder and null takes one away. However many holders there are, the bytes are
// reported once: with two holders of a 100 by 100 bitmap the heap sees 40000 bytes, and they are
// released when the second one leaves. The pointer is cleared last because the release still goes
// through it.
void BitmapDataCore::setAccounted(GC* heap) {
    if (heap) {
        accounted_ = heap;
        accountingHolders_ += 1;
    } else if (accountingHolders_ > 0) {
        accountingHolders_ -= 1;
    }
    updateMemoryAccounting();
    if (accountingHolders_ == 0)
        accounted_ = nullptr;
}

size_t BitmapDataCore::heldBytes() const {
    size_t bytes = byteSize_;
    if (scaledCopy_)
        bytes += scaledCopy_->byteSize();
    return bytes;
}

// Brings both listeners up to date with the current size, and does nothing when the size is
// unchanged, so it can be called after every step.
void BitmapDataCore::updateMemoryAccounting() {
    size_t held = heldBytes();
    size_t bytes = accountingHolders_ > 0 ? held : 0;
    if (bytes != accountedBytes_ && accounted_) {
        // The old amount is taken back whole and the new one reported whole; accountedBytes_
        // remembers what the heap was last told.
        if (accountedBytes_)
            accounted_->noteExternalRelease(accountedBytes_, GC::kExternalBitmapBuffers);
        if (bytes)
            accounted_->noteExternalAllocation(bytes, GC::kExternalBitmapBuffers);
        accountedBytes_ = bytes;
    }
    // The observer has its own remembered size, because it hears of changes even when no heap
    // accounts for the core.
    if (held != observedBytes_) {
        observedBytes_ = held;
        if (AllocationObserver* observer = currentAllocationObserver())
            observer->sizeChanged(this);
    }
}

// Borrows the buffer's pixels without copying them. firstRow_ stays null and rowStride_ 0, as
// freePixels() left them, until ensureOwnPixels() makes a copy. With no buffer to borrow the core
// simply ends up empty.
void BitmapDataCore::initFromCharacter(SharedPixelsRef* pixels) {
    freePixels();
    if (!pixels || !pixels->buffer())
        return;
    PixelBuffer* buffer = pixels->buffer();
    shared_ = SharedPixelsRef::acquire(buffer);
    // Balanced by the unpin() in dropSharedPixels(), which looks at the pin count to tell whether
    // others still need the pixels.
    buffer->pin();
    width_.set(buffer->width());
    height_.set(buffer->height());
    format_ = buffer->hasAlpha() ? kBitmapFormatTransparent : kBitmapFormatOpaque;
    byteSize_ = byteSizeOf(buffer->width(), buffer->height());
    updateMemoryAccounting();
}

void BitmapDataCore::dropSharedPixels(SharedDrop drop) const {
    SharedPixelsRef* shared = shared_;
    if (!shared)
        return;
    shared_ = nullptr;
    if (PixelBuffer* buffer = shared->buffer()) {
        buffer->unpin();
        PixelSource* source = buffer->source();
        // The pixels go only if they have a source and no one else locks or pins them. Keep leaves
        // them, and Forced releases them at once. Otherwise the age decides: with a limit of 100
        // ticks and a last release at 50, they go at tick 200 (150 passed) but stay at tick 120
        // (70 passed). A negative limit counts as 0.
        if (drop != SharedDrop::Keep && source && buffer->lockCount() == 0 && buffer->pinCount() == 0) {
            bool release = drop == SharedDrop::Forced;
            if (PixelCache* cache = source->cache()) {
                uint32_t now = cache->currentTick();
                release |= now - buffer->lastReleaseTick > uint32_t(std::max(cache->ageLimit, 0));
                buffer->lastReleaseTick = now;
            }
            if (release)
                buffer->releasePixels();
        }
    }
    // Comes last because the buffer reached through this reference is used up to here.
    SharedPixelsRef::release(shared);
}

RasterBitmap* BitmapDataCore::rasterBitmap() const {
    if (shared_)
        return shared_->buffer();
    return raster_.get();
}

void BitmapDataCore::ensureOwnPixels() const {
    if (!shared_)
        return;
    // The copy is the core's own from here on: the pixels it shared and the
    // copy show the same picture.
    auto* self = const_cast<BitmapDataCore*>(this);
    SharedPixelsRef* shared = shared_;
    // allocatePixels() begins by freeing, which would drop the very buffer about to be copied, so
    // the reference is hidden meanwhile. It is put back afterwards only for dropSharedPixels() to
    // unpin and release it. If the allocation fails, the core is left with no pixels and a size of
    // 0.
    shared_ = nullptr;
    PixelBuffer* buffer = shared->buffer();
    if (self->allocatePixels(buffer->width(), buffer->height(), format_, kPixelCacheBitmapData))
        self->copyPixelsFrom(*buffer);
    shared_ = shared;
    dropSharedPixels(SharedDrop::Idle);
}

bool BitmapDataCore::copyPixelsFrom(PixelBuffer& pixels) {
    int32_t width = pixels.width(), height = pixels.height();
    if (!isValid() || this->width() != width || this->height() != height)
        return false;
    BitmapSourceView view = BitmapSourceView::fromPixelBuffer(&pixels, PixelAccess::Read);
    if (!pixels.published())
        return false;
    // An opaque bitmap's stored alpha is 255 whatever its data held.
    uint32_t opaque = transparent() ? 0 : 0xFF000000u;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = row(y);
        const uint32_t* in = view.row32(y, 0, width, out);
        for (int32_t x = 0; x < width; ++x)
            out[x] = in[x] | opaque;
    }
    return true;
}

PixelBuffer* BitmapDataCore::sharedBuffer() const { return shared_ ? shared_->buffer() : nullptr; }

// Four bytes per pixel, so 100 by 50 gives 20000. An empty size gives 0 and an overflowing one
// SIZE_MAX; allocatePixels() refuses both.
size_t BitmapDataCore::byteSizeOf(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return 0;
    size_t bytes = 0;
    if (__builtin_mul_overflow(size_t(width), size_t(height), &bytes) || __builtin_mul_overflow(bytes, size_t(4), &bytes))
        return SIZE_MAX;
    return bytes;
}

std::unique_ptr<PixelSurface> BitmapDataCore::makeSurface(int32_t width, int32_t height, int32_t format) const {
    std::unique_ptr<PixelSurface> surface;
    if (factory_)
        surface.reset(factory_->createPixelSurface(width, height, format, kSurfaceCreatable));
    else
        surface = SoftwarePixelSurface::construct(memory_, width, height, format, kSurfaceCreatable);
    // Locked for the core's life: pixel operations address the rows
    // directly. A surface the display cannot make usable goes at once.
    if (!surface || surface->width() != width || surface->height() != height || surface->format() != format ||
        !surface->isValid() || !surface->lock(nullptr, 0))
        return nullptr;
    int32_t stride = 0;
    // Rows are addressed in whole 32-bit pixels, so the stride must divide by 4 and cover a row in
    // either direction. For a width of 3, strides of 12 and -16 pass and 14 does not. The surface
    // is already locked here, hence the unlock before giving up.
    if (!surface->pixelAddress(0, 0, &stride) || stride % 4 != 0 || std::abs(int64_t(stride)) < int64_t(width) * 4) {
        surface->unlock(kUnlockNoUpload);
        return nullptr;
    }
    return surface;
}

bool BitmapDataCore::allocatePixels(int32_t width, int32_t height, int32_t format, int32_t kind) {
    // The old pixels go before anything is checked, so a failed call leaves the core empty, not
    // unchanged.
    freePixels();
    size_t bytes = byteSizeOf(width, height);
    // The rasterizer keeps row bytes in 32 bits; the size rules keep rows
    // far below that.
    if (bytes == 0 || bytes == SIZE_MAX || size_t(width) * 4 > size_t(INT32_MAX))
        return false;
    std::unique_ptr<PixelSurface> surface = makeSurface(width, height, format);
    if (!surface)
        return false;
    // The top row, and the step to the next: negative when the surface
    // stores its rows bottom-up.
    int32_t stride = 0;
    uint8_t* top = surface->pixelAddress(0, 0, &stride);
    surface_ = std::move(surface);
    surfaceKind_ = kind;
    registerSurfaceInCache(liveCache(), surface_.get(), kind);
    width_.set(width);
    height_.set(height);
    firstRow_.set(top);
    // Kept in pixels, not bytes: a stride of -400 becomes -100. makeSurface() has made sure that
    // the division is exact.
    rowStride_.set(stride / 4);
    byteSize_ = bytes;
    format_ = format;
    raster_ = std::make_unique<PixelBuffer>();
    raster_->attachSurface(surface_.get(), width, height);
    // Mip levels are kept up only for users, so a bitmap nobody watches does without them.
    raster_->noMipLevels = users_.empty();
    updateMemoryAccounting();
    return true;
}

void BitmapDataCore::freePixels(SharedDrop drop) {
    dropSharedPixels(drop);
    scaledCopy_.reset();
    scaledCopyValid_ = false;
    // The raster bitmap was attached to the surface by a plain pointer and so must go before it.
    // The unlock then pairs with the lock taken in makeSurface().
    raster_.reset();
    if (surface_) {
        surface_->unlock(kUnlockNoUpload);
        surface_.reset();
    }
    firstRow_.set(nullptr);
    rowStride_.set(0);
    surfaceKind_ = 0;
    width_.set(0);
    height_.set(0);
    byteSize_ = 0;
    updateMemoryAccounting();
}

bool BitmapDataCore::construct(int32_t width, int32_t height, bool transparent, uint32_t color) {
    int32_t format = transparent ? kBitmapFormatTransparent : kBitmapFormatOpaque;
    if (!allocatePixels(width, height, format, kPixelCacheBitmapData))
        return false;
    // Must follow the allocation, because storedColor() depends on the format_ set there. An
    // opaque bitmap stores 0x00FF0000 as 0xFFFF0000.
    uint32_t stored = storedColor(color);
    for (int32_t y = 0; y < height; ++y)
        std::fill_n(row(y), width, stored);
    return true;
}

bool BitmapDataCore::initClone(const BitmapDataCore& source) {
    if (!source.isValid())
        return false;
    // A copy of shared pixels shares them too.
    if (source.shared_) {
        initFromCharacter(source.shared_);
        return true;
    }
    // Taken over before allocating, since makeSurface() asks the factory for the surface.
    factory_ = source.factory_;
    if (!allocatePixels(source.width(), source.height(), source.format(), kPixelCacheClonedBitmapData))
        return false;
    // Either may store its rows bottom-up.
    for (int32_t y = 0; y < height(); ++y)
        std::memcpy(row(y), source.row(y), size_t(width()) * 4);
    return true;
}

// Keeps a single copy for the last size asked for. Another size discards it, an unchanged one is
// returned as it is, and a stale one of the same size is refilled in place.
PixelSurface* BitmapDataCore::buildScaledCopy(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    if (scaledCopy_ && (scaledCopy_->width() != width || scaledCopy_->height() != height)) {
        scaledCopy_.reset();
        scaledCopyValid_ = false;
        updateMemoryAccounting();
    }
    if (scaledCopy_ && scaledCopyValid_)
        return scaledCopy_.get();
    if (!pixels())
        return nullptr;
    if (!scaledCopy_) {
        auto copy = SoftwarePixelSurface::construct(memory_, width, height, format_, kSurfaceCreatable);
        if (!copy->isValid() || !copy->lock(nullptr, 0))
            return nullptr;
        scaledCopy_ = std::move(copy);
        registerSurfaceInCache(liveCache(), scaledCopy_.get(), kPixelCacheScaledBitmapData);
        updateMemoryAccounting();
    }
    // Destination pixel x lies under source column (x + 1/2) / scale, with
    // scale = (width + 1) / this width: ((2x + 1) * this width) / (2 *
    // (width + 1)), in 64 bits (the sizes reach 2^27). The scale keeps every
    // index inside the bitmap.
    const int32_t sourceWidth = this->width(), sourceHeight = this->height();
    // Worked out once per column and reused for every row. Shrinking width 4 to 2 gives 4 / 6 = 0
    // and 12 / 6 = 2, so columns 0 and 2 are taken.
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = int32_t((int64_t(2 * int64_t(x) + 1) * sourceWidth) / (2 * (int64_t(width) + 1)));
    uint8_t* out = scaledCopy_->pixels();
    const size_t outRowBytes = size_t(scaledCopy_->rowBytes());
    for (int32_t y = 0; y < height; ++y) {
        int32_t sourceRow = int32_t((int64_t(2 * int64_t(y) + 1) * sourceHeight) / (2 * (int64_t(height) + 1)));
        const uint32_t* in = row(sourceRow);
        auto* dst = reinterpret_cast<uint32_t*>(out + size_t(y) * outRowBytes);
        for (int32_t x = 0; x < width; ++x)
            dst[x] = in[columns[size_t(x)]];
    }
    scaledCopyValid_ = true;
    return scaledCopy_.get();
}

// On failure rowBytes is left untouched. The pointer belongs to the core's scaled copy and ends
// with it, for instance when another size is requested.
const uint8_t* BitmapDataCore::scaledPixels(int32_t width, int32_t height, size_t& rowBytes) {
    PixelSurface* copy = buildScaledCopy(width, height);
    if (!copy)
        return nullptr;
    rowBytes = size_t(copy->rowBytes());
    return copy->pixels();
}

// Forced skips the age test, so borrowed pixels are let go even when recently used, unless someone
// else still locks or pins them.
void BitmapDataCore::dispose() { freePixels(SharedDrop::Forced); }

TopDownPixels::TopDownPixels(const BitmapDataCore& core, Access access) : core_(core) {
    pixels_ = topDownRows(core, copy_, rowBytes_);
    // Writing back is needed only when the rows had to be copied; otherwise the caller has been
    // writing to the core's own rows.
    writeBack_ = access == Access::WriteBack && pixels_ && pixels_ == copy_.get();
}

// Copies the rows back on destruction, so the core must outlive this object and keep its size
// until then.
TopDownPixels::~TopDownPixels() {
    if (!writeBack_)
        return;
    for (int32_t y = 0; y < core_.height(); ++y)
        std::memcpy(core_.row(y), &copy_[size_t(y) * rowBytes_], rowBytes_);
}

void BitmapDataCore::accountIn(PixelCache* cache) {
    cache_ = cache;
    // The weak token lets the core notice that the cache is gone without keeping it alive.
    cacheAlive_ = cache ? cache->lifeToken() : std::weak_ptr<void>();
    // Pixels allocated before a cache was known are entered now; a surface that already has an
    // entry is not entered twice.
    if (surface_ && !surface_->cacheEntry())
        registerSurfaceInCache(cache, surface_.get(), surfaceKind_);
}

// Transparent bitmaps store premultiplied colors, so half-transparent red 0x80FF0000 is kept as
// 0x80800000. Opaque ones ignore the given alpha and store 255.
uint32_t BitmapDataCore::storedColor(uint32_t color) const {
    return format_ == kBitmapFormatTransparent ? premultiplyColor(color) : (color | 0xFF000000u);
}

uint32_t BitmapDataCore::scriptColor(uint32_t stored) const {
    return format_ == kBitmapFormatTransparent ? unpremultiplyPixel(stored) : stored;
}

uint32_t BitmapDataCore::getPixel32(int32_t x, int32_t y) const {
    // Outside the bitmap, or without pixels, reading gives 0 and the setters below return false
    // without writing.
    if (!isValid() || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    return scriptColor(row(y)[x]);
}

bool BitmapDataCore::setPixel32(int32_t x, int32_t y, uint32_t color) {
    if (!isValid() || x < 0 || y < 0 || x >= width() || y >= height())
        return false;
    row(y)[x] = storedColor(color);
    return true;
}

bool BitmapDataCore::setPixel(int32_t x, int32_t y, uint32_t color) {
    if (!isValid() || x < 0 || y < 0 || x >= width() || y >= height())
        return false;
    // Only the color changes: a transparent pixel keeps the alpha it has, and the new color is
    // premultiplied by that. The alpha byte of the argument is ignored.
    uint32_t& pixel = row(y)[x];
    if (format_ == kBitmapFormatTransparent)
        pixel = premultiplyPixel(color | 0xFF000000u, pixel >> 24);
    else
        pixel = color | 0xFF000000u;
    return true;
}

void BitmapDataCore::invalidateRect(const SRECT& rect) {
    if (rect.isEmpty())
        return;
    SRECT r = SRECT::intersect(rect, bounds());
    if (r.isEmpty())
        return;
    // Only marks the copy as stale; buildScaledCopy() refills it when it is next asked for, so
    // many small changes cost one rescale.
    scaledCopyValid_ = false;
    // The texture made of the pixels hears of every change, locked or not.
    if (raster_)
        raster_->invalidateTextures(r);
    // While locked, neither the mip levels nor the users hear of the change.
    if (locked_ || users_.empty())
        return;
    // Levels exist only while there are users.
    if (raster_)
        raster_->updateMipLevels(r);
    // A user may remove itself while told.
    std::vector<BitmapUser*> users = users_;
    for (BitmapUser* user : users)
        user->bitmapChanged(r);
}

// Adding a user twice has no effect, so a single removeUser() is enough to take it out.
void BitmapDataCore::addUser(BitmapUser* user) {
    if (std::find(users_.begin(), users_.end(), user) == users_.end())
        users_.push_back(user);
    if (raster_)
        raster_->noMipLevels = false;
}

void BitmapDataCore::removeUser(BitmapUser* user) {
    users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
    // Nobody is told of changes any more, so levels would go stale.
    if (users_.empty() && raster_) {
        // The existing levels are deleted as well as switched off, so a later user cannot meet
        // ones that missed changes.
        raster_->deleteMipLevels();
        raster_->noMipLevels = true;
    }
}

// May delete the core, so the caller must not touch it after giving up its reference.
void BitmapDataCore::release() {
    if (--references_ <= 0)
        delete this;
}

}  // namespace tuvo
