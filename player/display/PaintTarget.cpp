#include "player/display/PaintTarget.h"

#include <algorithm>
#include <cmath>

#include "player/display/BitmapCache.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/FilterPixels.h"
#include "player/display/NodeBounds.h"

namespace tuvo {

void PaintTarget::setFilterSizeFrom3D(DisplayNode* node, const SRECT& r) {
    // The factor the picture is measured at: its list's.
    int32_t aa = std::max(aaFactor, 1);
    if (const DisplayList* list = node ? node->getDisplayList() : nullptr)
        aa = std::max(list->aaFactor, 1);
    int64_t w = r.isEmpty() ? 0 : int64_t(r.xmax) - r.xmin, h = r.isEmpty() ? 0 : int64_t(r.ymax) - r.ymin;
    int32_t fw = int32_t((aa + w - 1) / aa), fh = int32_t((aa + h - 1) / aa);
    // A new size needs no mark of its own: the picture's bounds moved with
    // it, and the pass repaints what the bounds no longer hold (a mark
    // would repaint the picture whole, areas a descendant changed too).
    filterWidth = fw;
    filterHeight = fh;
}

PaintTarget* PaintTarget::forNode(const DisplayNode* node) {
    PaintTarget* cache = node->bitmapCache;
    return cache && cache->cacheReasons() && hasActiveBitmapCache(node) ? cache : nullptr;
}

bool PaintTarget::hitCachedShape(const DisplayNode* node, const SMATRIX& nodeMatrix, SPOINT point, bool skipBounds,
                                 int32_t grow) const {
    if (!skipBounds) {
        const SRECT& b = deviceBounds;
        if (b.isEmpty() || int64_t(point.x) < int64_t(b.xmin) - grow || int64_t(point.x) >= int64_t(b.xmax) + grow ||
            int64_t(point.y) < int64_t(b.ymin) - grow || int64_t(point.y) >= int64_t(b.ymax) + grow)
            return false;
    }
    return insideScrollView(node, nodeMatrix, point);
}

PaintTarget::PaintTarget() = default;
PaintTarget::~PaintTarget() = default;

void PaintTarget::filterScale(const DisplayList* list, double& sx, double& sy) {
    sx = sy = 1;
    if (!list || list->aaFactor <= 0)
        return;
    // The stage matrix maps twips to supersampled device pixels. Its
    // single-precision coefficients give a scale of 1 as 1.00000001 or so:
    // held to 16 fraction bits, an unscaled stage keeps the filters' sizes.
    const SMATRIX& m = list->stageMatrix;
    double unit = 20.0 / list->aaFactor;
    auto held = [](double v) { return std::round(v * 65536) / 65536; };
    double x = held(std::hypot(m.getA(), m.getB()) * unit), y = held(std::hypot(m.getC(), m.getD()) * unit);
    if (std::isfinite(x) && x > 0)
        sx = x;
    if (std::isfinite(y) && y > 0)
        sy = y;
}

SMATRIX PaintTarget::cacheAsBitmapDeviceMatrix(const SMATRIX& matrix, int32_t aa, double sx, double sy) {
    SMATRIX scale{};
    scale.setFloats(float(aa * sx / 20.0), 0, 0, float(aa * sy / 20.0));
    scale.mode = kMatrixFloat;
    return concatenated(matrix, scale);
}

bool PaintTarget::followMatrix(const SMATRIX& matrix, int32_t aa) {
    if (stale || pixels.empty() || aa != aaFactor || aa <= 0)
        return false;
    const SMATRIX& p = paintedMatrix;
    if (matrix.mode != p.mode || matrix.a != p.a || matrix.b != p.b || matrix.c != p.c || matrix.d != p.d)
        return false;
    int64_t dx = int64_t(matrix.tx) - p.tx, dy = int64_t(matrix.ty) - p.ty;
    if (dx % aa != 0 || dy % aa != 0)
        return false;
    // A picture pushed beyond the coordinate range is painted again.
    if (!offsetPlacement(dx / aa, dy / aa))
        return false;
    paintedMatrix.tx = matrix.tx;
    paintedMatrix.ty = matrix.ty;
    return true;
}

bool PaintTarget::isOnScreen(int32_t viewWidth, int32_t viewHeight, int32_t aa) const {
    if (viewWidth <= 0 || viewHeight <= 0 || aa <= 0 || deviceBounds.isEmpty())
        return true;
    return deviceBounds.xmax >= 0 && deviceBounds.ymax >= 0 && deviceBounds.xmin / aa <= viewWidth &&
           deviceBounds.ymin / aa <= viewHeight;
}

bool PaintTarget::offsetPlacement(int64_t dx, int64_t dy) {
    int64_t x = offsetX + dx, y = offsetY + dy;
    constexpr int64_t kLimit = int64_t(1) << 28;
    if (x < -kLimit || x > kLimit || y < -kLimit || y > kLimit)
        return false;
    offsetX = int32_t(x);
    offsetY = int32_t(y);
    return true;
}

void PaintTarget::releaseSurfaces() {
    dropPixels();
    releaseFilterSurface();
    surfaceWidth = surfaceHeight = 0;
    allocWidth = allocHeight = -1;
    filterAllocWidth = filterAllocHeight = -1;
    pixelFormat = kFormatUnknown;
    stale = true;
    countMemory();
}

SRECT PaintTarget::propagateDirty(const SRECT& area, int32_t aa) {
    pendingRepaint.invalidate(area, aa, DirtyExpand::Yes);
    FilterDependency dependency;
    if (filters.empty() || !filterDependency(filters, dependency))
        return area;
    auto grow = [](int32_t v, int64_t by) {
        constexpr int64_t kLimit = int64_t(1) << 29;
        return int32_t(std::clamp<int64_t>(v + by, -kLimit, kLimit));
    };
    int64_t gx = int64_t(dependency.x) * aa, gy = int64_t(dependency.y) * aa;
    return SRECT{grow(area.xmin, -gx), grow(area.xmax, gx), grow(area.ymin, -gy), grow(area.ymax, gy)};
}

void PaintTarget::registerStores(PixelCache* cache) {
    if (!cache || pictureEntry_)
        return;
    pictureEntry_ = std::make_unique<SurfaceCacheEntry>(cache, *this, SurfaceCacheEntry::Store::Picture);
    filterEntry_ = std::make_unique<SurfaceCacheEntry>(cache, *this, SurfaceCacheEntry::Store::Filter);
    countMemory();
}

void PaintTarget::countMemory() {
    if (pictureEntry_)
        pictureEntry_->update();
    if (filterEntry_)
        filterEntry_->update();
}

void PaintTarget::touchStores() {
    if (pictureEntry_)
        pictureEntry_->touch();
    if (filterEntry_)
        filterEntry_->touch();
}

void PaintTarget::purgeStore(SurfaceCacheEntry::Store store) {
    if (store == SurfaceCacheEntry::Store::Filter) {
        releaseFilterSurface();
        return;
    }
    dropPixels();
    surfaceWidth = surfaceHeight = 0;
    pixelFormat = kFormatUnknown;
    stale = true;
}

void PaintTarget::releaseFilterSurface() {
    std::vector<uint32_t>().swap(unfiltered);
    filterSurfaceWidth = filterSurfaceHeight = 0;
}

uint8_t PaintTarget::wantedPixelFormat(uint8_t request, bool rotated, bool gpu, bool parent16) {
    if ((request & kFilters) || !(request & kOpaqueBackground) || rotated || gpu)
        return kFormatTransparent32;
    return parent16 ? kFormat16 : kFormatOpaque32;
}

namespace {

// A store of `sw` x `sh` used for `w` x `h`: less than three quarters of
// it would be used.
bool mostlyUnused(int64_t sw, int64_t sh, int64_t w, int64_t h) { return 3 * sw * sh > 4 * w * h; }

// The questions both stores share, for a store of `sw` x `sh` (0: none)
// with the high-water size (aw, ah) and a need of w x h: true or false when
// they decide, -1 when the store is large enough and what it holds decides.
// A store given up (none, or mostly unused) forgets its high-water size
// when that would be mostly unused too.
int reallocByStore(int32_t sw, int32_t sh, bool held, int32_t& aw, int32_t& ah, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return 0;
    if (sw <= 0 || sh <= 0 || !held) {
        if (mostlyUnused(aw, ah, w, h))
            aw = ah = 0;
        return 1;
    }
    return sw < w || sh < h ? 1 : -1;
}

}  // namespace

bool PaintTarget::cacheSurfaceNeedsRealloc(int32_t w, int32_t h, uint8_t wanted, bool exactSize) {
    int decided = reallocByStore(surfaceWidth, surfaceHeight, pixels.capacity() > 0, allocWidth, allocHeight, w, h);
    if (decided >= 0)
        return decided == 1;
    if (mostlyUnused(surfaceWidth, surfaceHeight, w, h)) {
        allocWidth = allocHeight = 0;
        return true;
    }
    if (exactSize && (surfaceWidth != w || surfaceHeight != h))
        return true;
    return pixelFormat != wanted;
}

bool PaintTarget::filterSurfaceNeedsRealloc(int32_t w, int32_t h) {
    int decided = reallocByStore(filterSurfaceWidth, filterSurfaceHeight, unfiltered.capacity() > 0,
                                 filterAllocWidth, filterAllocHeight, w, h);
    if (decided >= 0)
        return decided == 1;
    // Larger in either direction: made again at the size needed.
    if (filterSurfaceWidth > w || filterSurfaceHeight > h) {
        filterAllocWidth = filterAllocHeight = 0;
        return true;
    }
    return false;
}

bool PaintTarget::ensureSurfaces(int32_t w, int32_t h, uint8_t wanted, bool exactSize, bool wantFilterSurface) {
    if (cacheImpossible(w, h))
        return false;
    // The high-water size grows in each direction apart: a store for a
    // tall picture after a wide one would hold their corners too. Past
    // what a picture may be it is the size needed.
    auto grow = [&](int32_t& aw, int32_t& ah) {
        if (exactSize) {
            aw = w;
            ah = h;
            return;
        }
        aw = std::max(aw, w);
        ah = std::max(ah, h);
        if (int64_t(aw) * ah > kMaxArea) {
            aw = w;
            ah = h;
        }
    };
    if (cacheSurfaceNeedsRealloc(w, h, wanted, exactSize)) {
        grow(allocWidth, allocHeight);
        dropPixels();
        pixels.reserve(size_t(allocWidth) * size_t(allocHeight));
        surfaceWidth = allocWidth;
        surfaceHeight = allocHeight;
        pixelFormat = wanted;
        stale = true;
        ++surfacesMade;
    }
    if (wantFilterSurface && filterSurfaceNeedsRealloc(w, h)) {
        grow(filterAllocWidth, filterAllocHeight);
        releaseFilterSurface();
        unfiltered.reserve(size_t(filterAllocWidth) * size_t(filterAllocHeight));
        filterSurfaceWidth = filterAllocWidth;
        filterSurfaceHeight = filterAllocHeight;
    } else if (!wantFilterSurface && filterSurfaceWidth > 0) {
        releaseFilterSurface();
    }
    return true;
}

bool PaintTarget::dropOutdatedSurfaces(int32_t w, int32_t h, uint8_t wanted, bool exactSize) {
    if (w < 1 || h < 1)
        return false;
    bool dropped = false;
    if (surfaceWidth > 0 && cacheSurfaceNeedsRealloc(w, h, wanted, exactSize)) {
        dropPixels();
        surfaceWidth = surfaceHeight = 0;
        allocWidth = std::max(allocWidth, w);
        allocHeight = std::max(allocHeight, h);
        pixelFormat = wanted;
        stale = true;
        dropped = true;
    }
    if (filterSurfaceWidth > 0 && filterSurfaceNeedsRealloc(w, h)) {
        releaseFilterSurface();
        filterAllocWidth = std::max(filterAllocWidth, w);
        filterAllocHeight = std::max(filterAllocHeight, h);
        dropped = true;
    }
    if (dropped)
        countMemory();
    return dropped;
}

}  // namespace tuvo
