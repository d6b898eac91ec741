// A node's bitmap cache: the node and its subtree painted once into a
// picture of device pixels and drawn from there while only the node's
// placement changes. A node is cached when script asks for it
// (cacheAsBitmap), when it has an opaque background, or when it has filters,
// which work on the painted picture, and when it is drawn in 3D. Clip layers
// and masks are never cached.
//
// The picture is kept for one node-to-device matrix: its linear part and the
// sub-pixel part of its translation. A move by whole device pixels only moves
// the picture; any other change of the matrix, of the node's own content, its
// background or its filters makes it stale and the next paint repaints it. A
// change inside the subtree repaints only the areas the changed descendants
// covered before and after (`pendingRepaint`; in 3D through
// `flatToPicture`); with filters that work near each pixel, the picture
// keeps its unfiltered pixels too (`unfiltered`) and the filters run again
// only around those areas.
//
// Every paint device reads the picture (PaintTargetBase): the software one
// draws it as a bitmap; the GPU one uploads it as a texture and re-uploads
// when `revision` moves. Painting the picture is the software rasterizer's
// job in both cases (`updateCacheSurface`, BitmapCache.h).
//
// Units: `deviceBounds` and `paintedMatrix` in raster units (device pixels
// times the anti-alias factor of the paint); the picture and its offset in
// device pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"
#include "player/base/FilterRecord.h"
#include "player/base/PixelCache.h"
#include "player/display/DirtyRegion.h"
#include "player/display/SurfaceCacheEntry.h"
#include "player/render/raster/PaintTargetBase.h"

namespace tuvo {

class DisplayList;
class DisplayNode;

// What a node's settings ask of its cache: the reasons it is cached
// (PaintTarget::CacheFlags), its scroll rectangle (which alone does not
// cache a node: a scrolled node without a cache is drawn under a clip) and
// its opaque background colour (0xFFRRGGBB; 0xffffffff after init, which
// no background shows).
struct BitmapCacheSettings {
    static constexpr uint32_t kScrollRect = 0x8;
    uint32_t flags = 0;
    // The scroll rectangle in twips.
    int32_t scrollX = 0, scrollY = 0, scrollWidth = 0, scrollHeight = 0;
    uint32_t backgroundColor = 0xffffffffu;

    void init() { *this = BitmapCacheSettings{}; }
    // The reasons to cache, without the scroll rectangle.
    uint8_t cacheReasons() const { return uint8_t(flags & ~kScrollRect); }
    // Settings that make a picture made under the other ones wrong: the
    // reasons, the presence and size of a scroll rectangle (a move of its
    // view shifts the picture instead) and the background colour.
    bool repaintsAgainst(const BitmapCacheSettings& o) const {
        return flags != o.flags || backgroundColor != o.backgroundColor || scrollWidth != o.scrollWidth ||
               scrollHeight != o.scrollHeight;
    }
};

class PaintTarget final : public PaintTargetBase {
public:
    // Why a node is cached; a node with none of them has no cache.
    enum CacheFlags : uint8_t {
        kCacheAsBitmap = 0x2,
        kOpaqueBackground = 0x4,
        kFilters = 0x10,
        // The node has a 3D transform: its picture is painted at a pure
        // scale and drawn through its projection (Perspective3D.h).
        kIn3D = 0x20,
    };
    // The largest picture kept, in device pixels: a side and the area. A
    // node whose picture would be larger is painted directly.
    static constexpr int32_t kMaxSide = 8191;
    static constexpr int64_t kMaxArea = 16777215;
    // Whether a picture of width x height device pixels cannot be kept:
    // empty, or larger than a picture may be.
    static bool cacheImpossible(int64_t width, int64_t height) {
        return width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxArea;
    }

    PaintTarget();
    ~PaintTarget() override;

    // Counted (PaintTargetBase): the node holds one reference, a renderer
    // that keeps the record beyond a paint another.

    // The settings of the last calculation pass: what the picture is made
    // for.
    BitmapCacheSettings settings;
    uint8_t cacheReasons() const { return settings.cacheReasons(); }
    // The filters the picture was made with (at filterScaleX/Y), and
    // whether its pixels hold their result (a renderer that runs them
    // itself takes the picture without).
    FilterList filters;
    // The filters' scale (filterScaleX/Y, PaintTargetBase): the stage's
    // scale of `list` in x and y (1 and 1 without a list).
    static void filterScale(const DisplayList* list, double& sx, double& sy);
    bool filtersApplied = false;
    // The node's twips to raster units of a picture painted under the
    // node's cacheAsBitmapMatrix `matrix` (twips to twips): the matrix, then
    // AA / 20 times the filter scale (sx, sy) in each direction, so that a
    // zoomed stage paints the picture with as many more pixels.
    static SMATRIX cacheAsBitmapDeviceMatrix(const SMATRIX& matrix, int32_t aa, double sx, double sy);
    // The picture is painted under the node's cacheAsBitmapMatrix and
    // drawn through its placement (BitmapCache.h, placeCachedPicture): a
    // change inside the subtree repaints it whole, since its areas on the
    // stage are not areas of the picture.
    bool placedByCacheMatrix = false;
    // The colour transform the picture's pixels carry (identity for none):
    // a filtered picture under a transform that is more than a fade (or
    // over an opaque background) takes it after its filters, so the picture
    // is drawn as it is; any other picture is drawn under its transform.
    SCXFORM cacheCxform;
    // The picture before its filters, kept when they can run again over
    // part of it (filterDependency); empty otherwise.
    std::vector<uint32_t> unfiltered;

    // The area the cached node covers on the stage (raster units): its
    // subtree, grown by what its filters add; from the last calculation
    // pass. `drawnBounds` is what the stage shows of it (empty when hidden
    // or not yet drawn): what must be repainted when it moves or goes.
    SRECT deviceBounds = SRECT::empty();
    SRECT drawnBounds = SRECT::empty();
    int32_t aaFactor = 0;
    // The rasterizer's quality flags the picture is painted with: those of
    // the paint it is drawn into (a cached bitmap is smoothed as it would
    // be drawn straight onto that paint).
    int32_t qualityFlags = 0;
    // Takes the sampling of the paint the picture is drawn into; a change
    // makes the picture stale.
    void sampleAs(int32_t flags) {
        if (flags != qualityFlags) {
            qualityFlags = flags;
            stale = true;
        }
    }

    // The picture must be repainted before it is drawn again.
    bool stale = true;
    // Areas of a fresh picture (raster units, within `deviceBounds`) that
    // descendants changed: the next paint repaints them alone.
    DirtyRegion pendingRepaint;
    // Records an area a descendant changed (raster units at factor `aa`)
    // for repaint and answers what the change reaches of the target the
    // picture is drawn into: the area grown by what the filters read around
    // each pixel (filters that read the whole picture make it stale at the
    // next pass, so the area stays).
    SRECT propagateDirty(const SRECT& area, int32_t aa);
    // Device pixels the last repaint painted: the whole picture or the
    // pending areas.
    int64_t lastRepaintArea = 0;
    // A picture drawn in 3D is painted under a pure scale
    // (`pictureMatrix3D`, node twips to raster units of the picture) while
    // the calculation pass measures the node's descendants under its flat
    // 2D matrix: `flatToPicture` carries their areas (raster units) into
    // the picture, where they are repainted alone, and the projection
    // carries them on to the stage. Unset (`repaintsIn3D` false) when the
    // flat matrix has no usable inverse or filters run over the picture:
    // a change inside then repaints the picture whole.
    SMATRIX pictureMatrix3D{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SMATRIX flatToPicture{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    bool repaintsIn3D = false;
    // A 3D picture's size in device pixels (its area `r` in raster units at
    // the factor of the node's list, rounded up), from the last pass.
    int32_t filterWidth = 0, filterHeight = 0;
    void setFilterSizeFrom3D(DisplayNode* node, const SRECT& r);
    // What the node's scroll rectangle adds to the translation of its
    // content (raster units) in the picture: a scroll by whole device pixels
    // shifts the picture and repaints the strips it uncovers.
    int64_t scrollShiftX = 0, scrollShiftY = 0;
    // The node-to-raster matrix the picture was painted under.
    SMATRIX paintedMatrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    // What of the node's own content the picture shows (a change of these
    // makes it stale): its definition, morph ratio, drawing and revision.
    const void* contentKey[3] = {};
    uint32_t contentRevision = 0;
    uint16_t contentRatio = 0;

    // The picture's store and the one kept for filters (`unfiltered`) are
    // allocated at a high-water size and reused while at least three
    // quarters of the store is needed, so that small changes of the node's
    // bounds do not reallocate; on a device that takes the picture as a
    // texture sizes are exact. The pixel format a store was made for: 0
    // 16-bit, 1 opaque 32-bit, 2 transparent 32-bit, 3 none yet.
    enum PixelFormat : uint8_t { kFormat16 = 0, kFormatOpaque32 = 1, kFormatTransparent32 = 2, kFormatUnknown = 3 };
    // The format a picture wants: transparent with filters, without an
    // opaque background, when rotated or skewed in its parent or on a GPU
    // device; otherwise opaque, or 16-bit over a 16-bit parent.
    static uint8_t wantedPixelFormat(uint8_t request, bool rotated, bool gpu, bool parent16);
    // Whether the picture's store must be made again for a width x height
    // picture of format `wanted` (exactSize: the store must match it). A
    // store less than three quarters used is given up and the high-water
    // size forgotten.
    bool cacheSurfaceNeedsRealloc(int32_t width, int32_t height, uint8_t wanted, bool exactSize);
    // Whether the filters' store must be made again: it must match the size.
    bool filterSurfaceNeedsRealloc(int32_t width, int32_t height);
    // Makes the stores fit a width x height picture (the filters' store
    // only when `wantFilterSurface`); false when a store would be larger
    // than a picture may be.
    bool ensureSurfaces(int32_t width, int32_t height, uint8_t wanted, bool exactSize, bool wantFilterSurface);
    // Frees the stores a picture of the new size could not reuse (before
    // its repaint, so that old and new are not held at once); whether one
    // was freed.
    bool dropOutdatedSurfaces(int32_t width, int32_t height, uint8_t wanted, bool exactSize);
    // High-water sizes (-1 before the first store, 0 after a reset) and the
    // sizes the stores hold (0: none).
    int32_t allocWidth = -1, allocHeight = -1;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    uint8_t pixelFormat = kFormatUnknown;
    int32_t filterAllocWidth = -1, filterAllocHeight = -1;
    int32_t filterSurfaceWidth = 0, filterSurfaceHeight = 0;
    // The picture's stores made so far.
    uint32_t surfacesMade = 0;

    // Whether the picture can be drawn under `matrix` (node to raster units
    // at anti-alias factor `aa`): it is fresh, painted at that factor under
    // the same linear part and a translation that differs by whole device
    // pixels. When it can, the offset follows the translation.
    bool followMatrix(const SMATRIX& matrix, int32_t aa);
    // Whether the cache's device bounds meet a view of width x height
    // device pixels at anti-alias factor `aa` (a view of no size, or empty
    // bounds, count as meeting it). A picture wholly off the view is given
    // up and painted again when it comes back.
    bool isOnScreen(int32_t viewWidth, int32_t viewHeight, int32_t aa) const;
    // The cache the node is drawn through: its record when the node's
    // settings ask for one (no clip layer or mask, which are never cached)
    // and the last calculation pass prepared it; null when the node is
    // drawn directly into the target its parent is painted into.
    static PaintTarget* forNode(const DisplayNode* node);
    // Whether a point (raster units of the stage) can hit the cached node
    // drawn under `nodeMatrix` (its space to raster units): not outside the
    // area the picture covers (grown by `grow`, unless `skipBounds`: the
    // last pass's area is not known to hold), and only inside the node's
    // scroll rectangle's view, turned or not.
    bool hitCachedShape(const DisplayNode* node, const SMATRIX& nodeMatrix, SPOINT point, bool skipBounds,
                        int32_t grow = 0) const;
    // Moves the picture by (dx, dy) device pixels; false (and unmoved) when
    // it would leave the coordinate range.
    bool offsetPlacement(int64_t dx, int64_t dy);
    // Gives up the picture's pixels and both stores with their high-water
    // sizes; the record stays and is stale.
    void releaseSurfaces();
    // Gives up the filters' store alone.
    void releaseFilterSurface();

    // The picture's store and its unfiltered copy in the player's pixel
    // cache (SurfaceCacheEntry.h), given once the cache is known; brought
    // up to date after every repaint and drop. None for a picture painted
    // for one pass alone.
    void registerStores(PixelCache* cache);
    void countMemory();
    // Marks a use of the stores (a repaint or a draw of the picture).
    void touchStores();
    // Gives up one store for the pixel cache: the picture (which becomes
    // stale; its high-water size stays, so that it comes back at the same
    // size) or the unfiltered copy (the next change repaints whole).
    void purgeStore(SurfaceCacheEntry::Store store);
    const SurfaceCacheEntry* pictureEntry() const { return pictureEntry_.get(); }
    const SurfaceCacheEntry* filterEntry() const { return filterEntry_.get(); }
    // Set while the picture is repainted or drawn, until the paint that
    // draws it has read it: its stores are not given up meanwhile.
    bool painting = false;

private:
    std::unique_ptr<SurfaceCacheEntry> pictureEntry_;
    std::unique_ptr<SurfaceCacheEntry> filterEntry_;
};

}  // namespace tuvo
