#include "player/render/gl/PixelSurface.h"

#include <algorithm>
#include <atomic>

namespace tuvo {

namespace {
std::atomic<uint32_t> nextSurfaceId{1};
}

int32_t bitsPerPixelOfFormat(int32_t format) { return format == kPixels555 ? 16 : 32; }

int32_t pixelFormatBytes(int32_t format) {
    if (format < 0 || format > 2)
        return 0;
    return format == kPixels555 ? 2 : 4;
}

PixelSurface::PixelSurface(GlStageHost* owner, int32_t width, int32_t height, int32_t format, uint32_t flags)
    : owner_(owner),
      width_(width),
      height_(height),
      format_(format),
      flags_(flags),
      id_(nextSurfaceId.fetch_add(1)),
      pixels_(nullptr),
      rowBytes_(0),
      pixelEnd_(nullptr) {}

void PixelSurface::setPixelMemory(uint8_t* pixels, int32_t rowBytes) {
    pixels_.set(pixels);
    rowBytes_.set(rowBytes);
    pixelEnd_.set(pixels ? pixels + static_cast<int64_t>(rowBytes) * height() : nullptr);
}

uint8_t* PixelSurface::pixelAddress(int32_t x, int32_t y, int32_t* rowStride) const {
    uint8_t* base = pixels();
    int32_t bytes = pixelFormatBytes(format());
    if (!base || bytes == 0 || x < 0 || y < 0 || x >= width() || y >= height())
        return nullptr;
    int64_t row = isBottomUp() ? int64_t(height()) - 1 - y : y;
    int64_t offset = row * rowBytes() + int64_t(x) * bytes;
    if (offset > INT32_MAX)
        return nullptr;
    *rowStride = isBottomUp() ? -rowBytes() : rowBytes();
    return base + offset;
}

bool PixelSurface::lock(const SRECT* rect, uint32_t flags) {
    std::lock_guard<std::mutex> guard(lock_);
    if (lockCount_++ > 0)
        return true;
    SRECT whole{0, width(), 0, height()};
    locked_ = rect ? SRECT::intersect(*rect, whole) : whole;
    if (!map(locked_)) {
        lockCount_ = 0;
        return false;
    }
    return true;
}

void PixelSurface::unlock(uint32_t flags) {
    std::lock_guard<std::mutex> guard(lock_);
    if (lockCount_ == 0 || --lockCount_ > 0)
        return;
    unmap(flags);
    dirty = SRECT::empty();
}

void PixelSurface::markDirty(const SRECT& rect) {
    SRECT r = SRECT::intersect(rect, {0, width(), 0, height()});
    if (r.isEmpty())
        return;
    if (dirty.isEmpty()) {
        dirty = r;
        return;
    }
    dirty = {std::min(dirty.xmin, r.xmin), std::max(dirty.xmax, r.xmax), std::min(dirty.ymin, r.ymin),
             std::max(dirty.ymax, r.ymax)};
}

}  // namespace tuvo
