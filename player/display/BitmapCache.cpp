#include "player/display/BitmapCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/base/geom/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/display/DirtyRegion.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/FilterPixels.h"
#include "player/display/FilterTelemetrySpan.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/Node3D.h"
#include "player/display/NodeBounds.h"
#include "player/display/PaintTarget.h"
#include "player/display/PaintWalk.h"
#include "player/display/Perspective3D.h"
#include "player/display/SurfaceColorTransform.h"
#include "player/display/PixelDraw.h"

namespace tuvo {

namespace {

const FilterList& filtersOf(const DisplayNode* node) {
    static const FilterList none;
    const FilterList* list = node->extras().filters;
    return list ? *list : none;
}

// Floor and ceiling of a raster coordinate in whole device pixels.
int64_t floorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int64_t ceilDiv(int64_t v, int64_t d) { return -floorDiv(-v, d); }

// Changes of the node itself that alter what its picture shows; a change
// of only its placement (matrix, colour transform, blend, visibility)
// does not, nor one inside its subtree.
bool contentChanged(const DisplayNode* node, const PaintTarget& cache, uint32_t changes) {
    constexpr uint32_t kContentBits = DisplayNode::kTextRefreshGate | DisplayNode::kBitmapPixelsChanged;
    if (changes & kContentBits)
        return true;
    // Content that lays itself out changes without telling how.
    if ((changes & DisplayNode::kDirty) && node->content)
        return true;
    const GraphicsRecorder* g = node->graphics();
    return cache.contentKey[0] != node->def || cache.contentKey[1] != g || cache.contentKey[2] != node->content ||
           cache.contentRevision != (g ? g->revision() : 0) || cache.contentRatio != node->ratio();
}

// The translation the node's scroll rectangle adds to its content under
// `matrix` (raster units); 0 without one.
void scrollShiftOf(const DisplayNode* node, const SMATRIX& matrix, int64_t& x, int64_t& y) {
    SMATRIX content = contentMatrix(node, matrix);
    x = int64_t(content.tx) - matrix.tx;
    y = int64_t(content.ty) - matrix.ty;
}

// Whether a change inside the subtree can repaint part of the picture:
// not through a projection, and only with filters that work near each
// pixel.
bool repaintsInPart(uint8_t request, const FilterList& filters) {
    FilterDependency dependency;
    return !(request & PaintTarget::kFilters) || filterDependency(filters, dependency);
}

// Clears the picture's pixels [x0, x1) x [y0, y1) to what lies under the
// subtree: the opaque background over the subtree's own area (the picture
// less the filters' reach), transparent elsewhere.
void paintBackground(PaintTarget& cache, uint32_t* pixels, const FilterReach& reach, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1) {
    const int64_t w = cache.width, h = cache.height;
    for (int64_t y = y0; y < y1; ++y)
        std::fill(pixels + y * w + x0, pixels + y * w + x1, 0u);
    if (!(cache.settings.flags & PaintTarget::kOpaqueBackground))
        return;
    uint32_t colour = cache.settings.backgroundColor;
    int64_t bx0 = std::max<int64_t>(x0, reach.left), bx1 = std::min<int64_t>(x1, w - reach.right);
    int64_t by0 = std::max<int64_t>(y0, reach.top), by1 = std::min<int64_t>(y1, h - reach.bottom);
    for (int64_t y = by0; y < by1 && bx0 < bx1; ++y)
        std::fill(pixels + y * w + bx0, pixels + y * w + bx1, colour);
}

// Whether the pixels [x0, x1) x [y0, y1) of the picture are all opaque
// (read: an opaque background does not make them so when the subtree erases
// holes in it, and a picture without one may be opaque all the same). An
// opaque picture is copied onto the stage, hiding what lies under it.
bool areaIsOpaque(const PaintTarget& cache, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
        const uint32_t* row = cache.pixels.data() + y * cache.width;
        int64_t x = x0;
        uint32_t all = 0xFF000000u;
#if defined(__SSE2__)
        // The words of a row ANDed four at a time.
        __m128i words = _mm_set1_epi32(-1);
        for (; x + 4 <= x1; x += 4)
            words = _mm_and_si128(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), words);
        all &= lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
        for (; x < x1; ++x)
            all &= row[x];
        if ((all & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    return true;
}

// The matrix that paints into the picture: the stage's `matrix` (node to
// raster units) moved so that device pixel (x, y) lands on the picture's
// corner.
SMATRIX cachePaintState(const SMATRIX& matrix, int64_t x, int64_t y, int32_t aa) {
    SMATRIX local = matrix;
    local.tx = int32_t(int64_t(matrix.tx) - x * aa);
    local.ty = int32_t(int64_t(matrix.ty) - y * aa);
    return local;
}

// The format the picture's store is made for (PaintTarget::PixelFormat):
// the software paint's pictures are always 32-bit.
uint8_t wantedFormat(const PaintTarget& cache, const SMATRIX& matrix) {
    bool rotated = matrix.b != 0 || matrix.c != 0;
    return PaintTarget::wantedPixelFormat(cache.cacheReasons(), rotated, false, false);
}

// A 3D node's picture leaves its 3D descendants out: the paint walk draws
// each through its own projection above it.
Nested3D nestedOf(const PaintTarget& cache) {
    return (cache.settings.flags & PaintTarget::kIn3D) ? Nested3D::Leave : Nested3D::Flat;
}

// Paints the node's subtree into `target`, the pixels of the picture from
// device pixel (x, y) on, under `matrix` (node to raster units of the
// target the picture is drawn into) and through `scale9`, clipped by the
// node's view.
void paintPictureArea(DisplayNode* node, const PaintTarget& cache, const PixelDrawTarget& target,
                      const SMATRIX& matrix, int64_t x, int64_t y, int32_t aa, const Scale9Mapping* scale9) {
    SMATRIX local = cachePaintState(matrix, x, y, aa);
    Scale9Mapping moved;
    PictureTop top{scale9ContextForCache(scale9, x * aa, y * aa, moved), &local};
    CaptureOffsetScope at(node, x * aa, y * aa);
    paintSubtreeIntoPixels(node, target, contentMatrix(node, local), aa, cache.qualityFlags, nestedOf(cache), &top);
}

void noteContent(const DisplayNode* node, PaintTarget& cache) {
    const GraphicsRecorder* g = node->graphics();
    cache.contentKey[0] = node->def;
    cache.contentKey[1] = g;
    cache.contentKey[2] = node->content;
    cache.contentRevision = g ? g->revision() : 0;
    cache.contentRatio = node->ratio();
}

// The picture's pixels times the alpha of its mask painted at the same
// place: the mask's subtree is painted into a picture of its own, grown by
// its filters' reach so that what they pull in from outside counts, and
// filtered at the picture's scale. The mask's matrix comes from the stage
// path of both nodes, so a picture painted for a draw into pixels gets the
// mask where it lies relative to the node.
void applyMask(const DisplayNode* node, DisplayNode* mask, PaintTarget& cache, const SMATRIX& matrix,
                     int64_t x0, int64_t y0, int32_t aa) {
    const int64_t w = cache.width, h = cache.height;
    SMATRIX nodeDevice = nodeToDeviceMatrix(node);
    SMATRIX maskMatrix = nodeToDeviceMatrix(mask);
    bool sameMatrix = nodeDevice.mode == matrix.mode && nodeDevice.a == matrix.a && nodeDevice.b == matrix.b &&
                      nodeDevice.c == matrix.c && nodeDevice.d == matrix.d && nodeDevice.tx == matrix.tx &&
                      nodeDevice.ty == matrix.ty;
    if (!sameMatrix) {
        SMATRIX inverse;
        if (!nodeDevice.invert(inverse, nodeDevice.isFloat() ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8)) {
            std::fill(cache.pixels.begin(), cache.pixels.end(), 0u);
            return;
        }
        maskMatrix = concatenated(concatenated(maskMatrix, inverse), matrix);
    }
    const FilterList* own = mask->extras().filters;
    FilterList filters = own ? filtersAtScale(*own, cache.filterScaleX, cache.filterScaleY) : FilterList{};
    FilterReach reach = filterReach(filters);
    const int64_t mw = w + reach.left + reach.right, mh = h + reach.top + reach.bottom;
    std::vector<uint32_t> alpha;
    if (!PaintTarget::cacheImpossible(mw, mh)) {
        alpha.assign(size_t(mw * mh), 0);
        maskMatrix = cachePaintState(maskMatrix, x0 - reach.left, y0 - reach.top, aa);
        PixelDrawTarget target;
        target.pixels = reinterpret_cast<uint8_t*>(alpha.data());
        target.width = int32_t(mw);
        target.height = int32_t(mh);
        target.rowBytes = int32_t(mw * 4);
        CaptureOffsetScope at(node, (int64_t(x0) - reach.left) * aa, (int64_t(y0) - reach.top) * aa);
        paintSubtreeIntoPixels(mask, target, contentMatrix(mask, maskMatrix), aa, cache.qualityFlags, Nested3D::Flat);
        applyFilters(filters, alpha.data(), int32_t(mw), int32_t(mh));
    }
    // A mask too large to paint shows nothing of the node.
    for (int64_t y = 0; y < h; ++y) {
        uint32_t* row = cache.pixels.data() + y * w;
        if (alpha.empty())
            std::fill(row, row + w, 0u);
        else
            multiplyRowByAlpha(row, alpha.data() + (y + reach.top) * mw + reach.left, int32_t(w));
    }
}

}  // namespace

DisplayNode* bitmapMaskOf(const DisplayNode* node, uint8_t request) {
    if (!request || (request & (PaintTarget::kIn3D | PaintTarget::kOpaqueBackground)))
        return nullptr;
    DisplayNode* mask = activeMask(node);
    if (!mask || mask->clipDepth() != 0 || mask->isAncestorOf(node))
        return nullptr;
    const DisplayNodeExtras& extras = mask->extras();
    if ((extras.appearanceFlags & DisplayNodeExtras::kOpaqueBackground) || drawnIn3D(mask))
        return nullptr;
    bool cached = mask->cacheAsBitmap || (extras.filters && !extras.filters->empty());
    return cached ? mask : nullptr;
}

BitmapCacheSettings bitmapCacheSettings(const DisplayNode* node) {
    BitmapCacheSettings settings;
    if (node->clipDepth() != 0 || (node->flags & DisplayNode::kIsMask))
        return settings;
    if (node->cacheAsBitmap)
        settings.flags |= PaintTarget::kCacheAsBitmap;
    // The shared defaults ask for nothing more: most nodes have no record
    // of their own.
    if (!node->hasOwnExtras())
        return settings;
    const DisplayNodeExtras& extras = node->extras();
    if (extras.appearanceFlags & DisplayNodeExtras::kOpaqueBackground) {
        settings.flags |= PaintTarget::kOpaqueBackground;
        settings.backgroundColor = 0xFF000000u | (extras.opaqueBackground & 0xFFFFFF);
    }
    if (extras.filters && !extras.filters->empty())
        settings.flags |= PaintTarget::kFilters;
    if (drawnIn3D(node))
        settings.flags |= PaintTarget::kIn3D;
    if (extras.appearanceFlags & DisplayNodeExtras::kScrollRect) {
        settings.flags |= BitmapCacheSettings::kScrollRect;
        settings.scrollX = extras.scrollRect[0];
        settings.scrollY = extras.scrollRect[1];
        settings.scrollWidth = extras.scrollRect[2];
        settings.scrollHeight = extras.scrollRect[3];
    }
    return settings;
}

uint8_t bitmapCacheRequest(const DisplayNode* node) { return bitmapCacheSettings(node).cacheReasons(); }

const SMATRIX* cacheAsBitmapMatrixOf(const DisplayNode* node, uint8_t request) {
    if (!(request & PaintTarget::kCacheAsBitmap) || (request & PaintTarget::kIn3D))
        return nullptr;
    const DisplayNodeExtras& extras = node->extras();
    return (extras.appearanceFlags & DisplayNodeExtras::kCacheMatrix) ? &extras.cacheMatrix : nullptr;
}

bool placeCachedPicture(const SMATRIX& pictureMatrix, const SMATRIX& nodeMatrix, int32_t offsetX, int32_t offsetY,
                        int32_t width, int32_t height, int32_t aa, ProjectedPicture& out) {
    if (width <= 0 || height <= 0 || aa <= 0)
        return false;
    // P = nodeMatrix after the inverse of pictureMatrix: raster units of the
    // picture to raster units of the target, in doubles.
    double qa = pictureMatrix.getA(), qb = pictureMatrix.getB(), qc = pictureMatrix.getC(),
           qd = pictureMatrix.getD();
    double det = qa * qd - qb * qc;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    double ia = qd / det, ib = -qb / det, ic = -qc / det, id = qa / det;
    double itx = -(ia * pictureMatrix.tx + ic * pictureMatrix.ty), ity = -(ib * pictureMatrix.tx + id * pictureMatrix.ty);
    double ma = nodeMatrix.getA(), mb = nodeMatrix.getB(), mc = nodeMatrix.getC(), md = nodeMatrix.getD();
    double pa = ma * ia + mc * ib, pb = mb * ia + md * ib, pc = ma * ic + mc * id, pd = mb * ic + md * id;
    double ptx = ma * itx + mc * ity + nodeMatrix.tx, pty = mb * itx + md * ity + nodeMatrix.ty;
    // A picture pixel (u, v) from its corner lies at raster aa * (offset +
    // (u, v)) of the picture; P takes it to the target, / aa to its pixels.
    double toDevice[3][3] = {{pa, pc, pa * offsetX + pc * offsetY + ptx / aa},
                             {pb, pd, pb * offsetX + pd * offsetY + pty / aa},
                             {0, 0, 1}};
    double pdet = pa * pd - pb * pc;
    if (!std::isfinite(pdet) || std::fabs(pdet) < 1e-12)
        return false;
    std::memcpy(out.toDevice, toDevice, sizeof toDevice);
    const double corner[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 2; ++k)
            out.corners[i][k] = (toDevice[k][0] * corner[i][0] + toDevice[k][1] * corner[i][1] + toDevice[k][2]) * aa;
        x0 = std::min(x0, out.corners[i][0]), x1 = std::max(x1, out.corners[i][0]);
        y0 = std::min(y0, out.corners[i][1]), y1 = std::max(y1, out.corners[i][1]);
    }
    constexpr double kLimit = double(1 << 29);
    if (!(x0 > -kLimit && y0 > -kLimit && x1 < kLimit && y1 < kLimit))
        return false;
    // The affine inverse: device pixels back to picture pixels, w = 1.
    double ra = pd / pdet, rb = -pb / pdet, rc = -pc / pdet, rd = pa / pdet;
    double rtx = -(ra * toDevice[0][2] + rc * toDevice[1][2]), rty = -(rb * toDevice[0][2] + rd * toDevice[1][2]);
    const double fromDevice[3][3] = {{ra, rc, rtx}, {rb, rd, rty}, {0, 0, 1}};
    std::memcpy(out.fromDevice, fromDevice, sizeof fromDevice);
    // A pixel around the corners: a smoothed picture bleeds into it.
    auto down = [&](double v) { return int32_t(std::floor(v / aa) - 1) * aa; };
    auto up = [&](double v) { return int32_t(std::ceil(v / aa) + 1) * aa; };
    out.bounds = SRECT{down(x0), up(x1), down(y0), up(y1)};
    return true;
}

namespace {

// The device area of a 3D node's picture that covers `picture` (raster
// units of the picture under `pictureMatrix`).
SRECT projectedPictureBounds(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa, const SRECT& picture) {
    if (picture.isEmpty() || aa <= 0)
        return SRECT::empty();
    ProjectedPicture projected;
    if (!projectPicture(node, pictureMatrix, picture.xmin / aa, picture.ymin / aa, (picture.xmax - picture.xmin) / aa,
                        (picture.ymax - picture.ymin) / aa, aa, projected))
        return SRECT::empty();
    return projected.bounds;
}

// Sets a 3D node's picture up for the pass: its pure scale, and the way
// from the node's flat device matrix (under which the pass measures its
// descendants) into the picture.
void prepare3DPicture(const DisplayNode* node, PaintTarget& cache, const SMATRIX& parentMatrix,
                      const FilterList& filters) {
    cache.pictureMatrix3D = picture3DMatrix(node, parentMatrix);
    cache.repaintsIn3D = false;
    SMATRIX inverse;
    if (!filters.empty() || !concatenated(node->matrix, parentMatrix).invert(inverse, PlayerRules::Swf8))
        return;
    SMATRIX toPicture = concatenated(inverse, cache.pictureMatrix3D);
    // A turn that leaves the node nearly edge-on stretches areas past any
    // use: its picture repaints whole.
    double largest = std::max({std::fabs(toPicture.getA()), std::fabs(toPicture.getB()), std::fabs(toPicture.getC()),
                               std::fabs(toPicture.getD())});
    if (!(largest <= 256))
        return;
    cache.flatToPicture = toPicture;
    cache.repaintsIn3D = true;
}

// An area a descendant of a 3D node changed (raster units under the node's
// flat matrix): repainted in the picture, and invalidated on the stage where
// the projection shows those picture pixels and the neighbours its sampling
// blends in.
void invalidatePictureArea3D(const DisplayNode* node, PaintTarget& cache, const SRECT& area, DisplayList* list) {
    const int32_t aa = list->aaFactor;
    // The flat bounds are whole raster units; the way back may stretch the
    // last one: a picture pixel more on every side.
    SRECT inPicture = roundedOutImage(cache.flatToPicture, area.xmin, area.xmax, area.ymin, area.ymax).inflate(aa);
    cache.pendingRepaint.invalidate(inPicture, aa, DirtyExpand::Yes);
    const SRECT& picture = cache.pendingRepaint.area;
    if (picture.isEmpty())
        return;
    // As the pending area grows it (two raster pixels), and one pixel more.
    int64_t grow = 2 * int64_t(aa) + aa;
    int64_t x0 = std::max(floorDiv(inPicture.xmin - grow, aa), floorDiv(picture.xmin, aa));
    int64_t x1 = std::min(ceilDiv(inPicture.xmax + grow, aa), ceilDiv(picture.xmax, aa));
    int64_t y0 = std::max(floorDiv(inPicture.ymin - grow, aa), floorDiv(picture.ymin, aa));
    int64_t y1 = std::min(ceilDiv(inPicture.ymax + grow, aa), ceilDiv(picture.ymax, aa));
    if (x0 >= x1 || y0 >= y1)
        return;
    ProjectedPicture projected;
    bool shown = projectPicture(node, cache.pictureMatrix3D, int32_t(x0), int32_t(y0), int32_t(x1 - x0),
                                int32_t(y1 - y0), aa, projected);
    list->dirty.invalidate(shown ? projected.bounds : cache.deviceBounds, aa, DirtyExpand::Yes);
}

}  // namespace

bool hadActiveBitmapCache(const DisplayNode* node) {
    const PaintTarget* cache = node->bitmapCache;
    return cache && cache->cacheReasons() != 0 && node->clipDepth() == 0;
}

SRECT calculateBounds3D(DisplayNode* node, PaintTarget& cache, int32_t aa, const FilterList& filters, SRECT& picture) {
    picture = computeCacheBounds(node, cache.pictureMatrix3D, aa, filters);
    cache.setFilterSizeFrom3D(node, picture);
    return projectedPictureBounds(node, cache.pictureMatrix3D, aa, picture);
}

SRECT computeProjectedBounds(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa,
                             const FilterList& filters) {
    return projectedPictureBounds(node, pictureMatrix, aa, computeCacheBounds(node, pictureMatrix, aa, filters));
}

SRECT computeCacheBounds(const DisplayNode* node, const SMATRIX& matrix, int32_t aa, const FilterList& filters) {
    SRECT b = drawnSubtreeBoundsUnder(node, matrix, aa);
    if (b.isEmpty() || aa <= 0)
        return SRECT::empty();
    // Whole device pixels: the picture's origin is a pixel corner.
    b.snapOut(aa);
    FilterReach reach = filterReach(filters);
    int64_t x0 = b.xmin / aa - reach.left, x1 = b.xmax / aa + reach.right;
    int64_t y0 = b.ymin / aa - reach.top, y1 = b.ymax / aa + reach.bottom;
    // Held inside the raster coordinate range.
    constexpr int64_t kLimit = int64_t(1) << 29;
    auto clampPixel = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, -kLimit / aa, kLimit / aa) * aa); };
    return SRECT{clampPixel(x0), clampPixel(x1), clampPixel(y0), clampPixel(y1)};
}

void invalidateLocalRect(DisplayNode* node, const SRECT& area, DisplayList* list, int32_t skipLevels) {
    if (!list || area.isEmpty())
        return;
    // A cached ancestor's filters carry the change as far as their pixels
    // read: what it shows changes over the area grown by that, and so does
    // what lies above it.
    SRECT reached = area;
    const int32_t aa = list->aaFactor;
    int32_t level = 0;
    for (DisplayNode* p = node->parent; p; p = p->parent) {
        if (++level <= skipLevels)
            continue;
        PaintTarget* cache = PaintTarget::forNode(p);
        if (!cache || cache->stale)
            continue;
        // A picture under its cacheAsBitmapMatrix has no place for a stage
        // area: it is painted whole and drawn again where it lies.
        if (cache->placedByCacheMatrix) {
            cache->stale = true;
            list->dirty.invalidate(cache->deviceBounds, aa, DirtyExpand::Yes);
            continue;
        }
        // A picture drawn in 3D takes the area into its own space; what the
        // ancestors paint of the node flat still lies in `reached`.
        if (cache->settings.flags & PaintTarget::kIn3D) {
            if (cache->repaintsIn3D) {
                invalidatePictureArea3D(p, *cache, reached, list);
            } else {
                cache->stale = true;
                list->dirty.invalidate(cache->deviceBounds, aa, DirtyExpand::Yes);
            }
            continue;
        }
        reached = cache->propagateDirty(reached, aa);
    }
    list->dirty.invalidate(reached, aa, DirtyExpand::Yes);
}

void invalidateLocalAreas(DisplayNode* node, const std::vector<SRECT>& areas, DisplayList* list, int32_t skipLevels) {
    if (!list || areas.empty())
        return;
    // Under a cached ancestor the areas go through its picture as one.
    for (DisplayNode* p = node->parent; p; p = p->parent) {
        if (PaintTarget::forNode(p)) {
            SRECT all = SRECT::empty();
            for (const SRECT& r : areas)
                all = all.isEmpty() ? r : uniteBounds(all, r);
            invalidateLocalRect(node, all, list, skipLevels);
            return;
        }
    }
    for (const SRECT& r : areas)
        list->dirty.invalidateBand(r, list->aaFactor, DirtyExpand::Yes);
}

namespace {

// Invalidates an area a cached node's picture covers (raster units): in
// the pictures of its cached ancestors too, since the node's own bounds
// leave out what its filters add around it. A 3D node's area lies where
// its projection shows it, on the stage alone.
void invalidatePictureArea(DisplayNode* node, const PaintTarget& cache, const SRECT& area, DisplayList* list,
                           int32_t skipLevels) {
    if (!list || area.isEmpty())
        return;
    if (cache.settings.flags & PaintTarget::kIn3D)
        list->dirty.invalidate(area, list->aaFactor, DirtyExpand::Yes);
    else
        invalidateLocalRect(node, area, list, skipLevels);
}

}  // namespace

void invalidateBitmapCacheArea(DisplayNode* node, DisplayList* list, int32_t skipLevels) {
    PaintTarget* cache = node->bitmapCache;
    if (!cache || cache->drawnBounds.isEmpty())
        return;
    invalidatePictureArea(node, *cache, cache->drawnBounds, list, skipLevels);
    cache->drawnBounds = SRECT::empty();
}

PaintTarget* ensurePaintTarget(DisplayNode* node, DisplayList* list) {
    if (node->bitmapCache)
        return node->bitmapCache;
    PaintTarget* cache = new PaintTarget();
    if (list && list->player)
        cache->registerStores(&list->player->caches().pixelCache());
    node->setBitmapCache(cache);
    cache->release();  // the node holds the one reference
    return cache;
}

void prepareCache(DisplayNode* node, const SMATRIX& parentMatrix, uint32_t changes, bool visible,
                  DisplayList* list, int32_t skipLevels) {
    BitmapCacheSettings settings = bitmapCacheSettings(node);
    uint8_t request = settings.cacheReasons();
    PaintTarget* cache = node->bitmapCache;
    if (!request) {
        if (cache) {
            invalidateBitmapCacheArea(node, list);
            node->setBitmapCache(nullptr);
        }
        return;
    }
    if (!cache)
        cache = ensurePaintTarget(node, list);
    // A change inside the subtree repaints the areas it touched (recorded
    // in pendingRepaint as the descendants invalidate them), unless filters
    // work on the whole picture or the picture goes through a projection.
    // The filters as the stage's scale shows them: a new scale is a new
    // list to the picture.
    PaintTarget::filterScale(list, cache->filterScaleX, cache->filterScaleY);
    FilterList filters = filtersAtScale(filtersOf(node), cache->filterScaleX, cache->filterScaleY);
    int32_t aa = list ? list->aaFactor : 1;
    bool in3D = request & PaintTarget::kIn3D;
    if (in3D)
        prepare3DPicture(node, *cache, parentMatrix, filters);
    const SMATRIX nodeMatrix = concatenated(node->matrix, parentMatrix);
    // The matrix the picture is painted under: the node's on the stage, or
    // its cacheAsBitmapMatrix's at the stage's scale.
    const SMATRIX* cacheMatrix = cacheAsBitmapMatrixOf(node, request);
    cache->placedByCacheMatrix = cacheMatrix != nullptr;
    const SMATRIX paintMatrix =
        cacheMatrix ? PaintTarget::cacheAsBitmapDeviceMatrix(*cacheMatrix, aa, cache->filterScaleX, cache->filterScaleY)
                    : nodeMatrix;
    bool childChanged = changes & DisplayNode::kChildChanged;
    bool partial = in3D ? cache->repaintsIn3D : !cacheMatrix && repaintsInPart(request, filters);
    if (contentChanged(node, *cache, changes) || settings.repaintsAgainst(cache->settings) ||
        !sameFilters(cache->filters, filters) || (childChanged && !partial)) {
        cache->stale = true;
    }
    cache->settings = settings;
    // A 3D picture's pending areas lie in the picture, its bounds on the
    // device where the projection shows it.
    SRECT picture = SRECT::empty();
    SRECT bounds;
    if (in3D) {
        bounds = calculateBounds3D(node, *cache, aa, filters, picture);
    } else {
        // Under its cacheAsBitmapMatrix the picture covers its area placed
        // on the stage.
        picture = computeCacheBounds(node, paintMatrix, aa, filters);
        bounds = picture;
        ProjectedPicture placed;
        if (cacheMatrix) {
            bool drawn = !picture.isEmpty() &&
                         placeCachedPicture(paintMatrix, nodeMatrix, picture.xmin / aa, picture.ymin / aa,
                                            int32_t((int64_t(picture.xmax) - picture.xmin) / aa),
                                            int32_t((int64_t(picture.ymax) - picture.ymin) / aa), aa, placed);
            bounds = drawn ? placed.bounds : SRECT::empty();
        }
    }
    // A turn in 3D may keep the box of what it covers.
    bool moved = !(bounds == cache->deviceBounds) || (in3D && (changes & DisplayNode::kDirty));
    // Areas recorded at another place or size do not fit the picture: it
    // is painted whole. So is a picture whose subtree changed out of sight,
    // or changed while its content scrolls.
    int64_t scrollX = 0, scrollY = 0;
    scrollShiftOf(node, paintMatrix, scrollX, scrollY);
    bool scrolls = scrollX != cache->scrollShiftX || scrollY != cache->scrollShiftY;
    if ((moved || !visible || scrolls) && (childChanged || cache->pendingRepaint.count > 0))
        cache->stale = true;
    if (cache->stale) {
        cache->pendingRepaint.clear();
        // A store the repaint could not reuse goes now, before the new one
        // is made. The size is the picture's in 2D.
        if (!in3D && !picture.isEmpty() && aa > 0)
            cache->dropOutdatedSurfaces(int32_t((int64_t(picture.xmax) - picture.xmin) / aa),
                                        int32_t((int64_t(picture.ymax) - picture.ymin) / aa),
                                        wantedFormat(*cache, paintMatrix), false);
    }
    cache->deviceBounds = bounds;
    cache->pendingRepaint.area = picture;
    if (list && !cache->pixels.empty() && !cache->isOnScreen(list->surfaceWidth, list->surfaceHeight, aa))
        cache->releaseSurfaces();
    if (!visible) {
        invalidateBitmapCacheArea(node, list, skipLevels);
        return;
    }
    // A change of the node's own placement (or an ancestor's) that keeps
    // its place, such as a colour transform or a blend, redraws the whole
    // picture: the node's bounds leave out what its filters add around it.
    if (cache->stale || moved || cache->drawnBounds.isEmpty() || (changes & DisplayNode::kDirty)) {
        invalidateBitmapCacheArea(node, list, skipLevels);
        invalidatePictureArea(node, *cache, bounds, list, skipLevels);
        cache->drawnBounds = bounds;
    }
}

namespace {

TelemetrySink* telemetryOf(const DisplayNode* node) {
    const DisplayList* list = node->getDisplayList();
    return list && list->player ? list->player->telemetry().session() : nullptr;
}

// The picture's filters run over the whole of it, each in a telemetry span
// of its own.
void applyFiltersWhole(const DisplayNode* node, const FilterList& filters, uint32_t* pixels, int32_t width,
                       int32_t height) {
    TelemetrySink* sink = telemetryOf(node);
    for (const FilterRecord& f : filters) {
        FilterTelemetrySpan span(sink, f.kind);
        filterPicture(f, pixels, width, height, PictureAlpha::Transparent);
    }
}

// An area of a picture in its pixels, [x0, x1) x [y0, y1).
struct PictureArea {
    int32_t x0, y0, x1, y1;
};

bool sameCxform(const SCXFORM& a, const SCXFORM& b) {
    return a.alphaMultiplier == b.alphaMultiplier && a.alphaOffset == b.alphaOffset &&
           a.redMultiplier == b.redMultiplier && a.redOffset == b.redOffset &&
           a.greenMultiplier == b.greenMultiplier && a.greenOffset == b.greenOffset &&
           a.blueMultiplier == b.blueMultiplier && a.blueOffset == b.blueOffset;
}

// The colour transform a filtered picture carries over [x0, x1) x [y0, y1)
// of its pixels (nothing for the identity).
void applyCacheCxform(PaintTarget& cache, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (cache.cacheCxform.isIdentity())
        return;
    FilterSurface surface{cache.pixels.data(), cache.width, cache.height, PictureAlpha::Transparent};
    applyColorTransformToSurface(&surface, SRECT{x0, x1, y0, y1}, cache.cacheCxform);
}

// The filters run again from the unfiltered pixels over the repainted
// areas alone (each grown by what the filters read around it), after all
// of them are painted; one telemetry span covers the call.
void applyFiltersIncremental(const DisplayNode* node, PaintTarget& cache, const FilterDependency& dependency,
                             const PictureArea* areas, int32_t count) {
    if (count <= 0 || cache.filters.empty())
        return;
    FilterTelemetrySpan span(telemetryOf(node), cache.filters.front().kind);
    for (int32_t i = 0; i < count; ++i) {
        int32_t written[4];
        refilterArea(cache.filters, dependency, cache.unfiltered.data(), cache.pixels.data(), cache.width,
                     cache.height, areas[i].x0, areas[i].y0, areas[i].x1, areas[i].y1, written);
        // Refiltered pixels come out without the transform: once over what
        // was written (the areas may overlap, but each write is fresh).
        applyCacheCxform(cache, written[0], written[2], written[1], written[3]);
    }
}

// Repaints the pending areas of a fresh picture: each is cleared to what
// lies under the subtree (transparent or the background) and the subtree is
// painted into it alone, its pixels as a whole repaint paints them. False
// when the picture's filters cannot run over part of it.
bool repaintPending(DisplayNode* node, PaintTarget& cache, const SMATRIX& matrix, int32_t aa,
                    const Scale9Mapping* scale9) {
    DirtyRegion& pending = cache.pendingRepaint;
    // With filters run here the areas are painted into the unfiltered
    // picture and filtered again into the picture.
    FilterDependency dependency;
    bool refilter = cache.filtersApplied && !cache.filters.empty();
    if (refilter && (!filterDependency(cache.filters, dependency) || cache.unfiltered.size() != cache.pixels.size()))
        return false;
    uint32_t* into = refilter ? cache.unfiltered.data() : cache.pixels.data();
    FilterReach reach = filterReach(cache.filters);
    int64_t painted = 0;
    PictureArea areas[DirtyRegion::kMaxRects];
    int32_t areaCount = 0;
    for (int32_t i = 0; i < pending.count; ++i) {
        const SRECT& r = pending.rects[i];
        int64_t x0 = std::max<int64_t>(floorDiv(r.xmin, aa) - cache.offsetX, 0);
        int64_t y0 = std::max<int64_t>(floorDiv(r.ymin, aa) - cache.offsetY, 0);
        int64_t x1 = std::min<int64_t>(ceilDiv(r.xmax, aa) - cache.offsetX, cache.width);
        int64_t y1 = std::min<int64_t>(ceilDiv(r.ymax, aa) - cache.offsetY, cache.height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        paintBackground(cache, into, reach, x0, y0, x1, y1);
        // The area as a picture of its own: its corner at 0.
        PixelDrawTarget target;
        target.pixels = reinterpret_cast<uint8_t*>(into + y0 * cache.width + x0);
        target.width = int32_t(x1 - x0);
        target.height = int32_t(y1 - y0);
        target.rowBytes = cache.width * 4;
        paintPictureArea(node, cache, target, matrix, int64_t(cache.offsetX) + x0, int64_t(cache.offsetY) + y0, aa,
                         scale9);
        painted += (x1 - x0) * (y1 - y0);
        // Filters run again over more than the area: the picture is taken
        // as translucent until its next whole repaint.
        cache.opaque = cache.opaque && !refilter && areaIsOpaque(cache, x0, y0, x1, y1);
        if (refilter && areaCount < int32_t(std::size(areas)))
            areas[areaCount++] = PictureArea{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    }
    if (refilter)
        applyFiltersIncremental(node, cache, dependency, areas, areaCount);
    pending.clear();
    cache.lastRepaintArea = painted;
    ++cache.revision;
    return true;
}

// Moves the picture's pixels by (dx, dy) device pixels and records the
// strips it uncovers as pending areas. False when nothing of the picture
// would stay.
bool applyPendingScroll(PaintTarget& cache, int64_t dx, int64_t dy, int32_t aa) {
    const int64_t w = cache.width, h = cache.height;
    if (dx <= -w || dx >= w || dy <= -h || dy >= h)
        return false;
    std::vector<uint32_t>& px = cache.pixels;
    const int64_t keep = w - std::abs(dx);
    auto moveRow = [&](int64_t to, int64_t from) {
        uint32_t* t = px.data() + to * w;
        const uint32_t* f = px.data() + from * w;
        if (dx >= 0)
            std::memmove(t + dx, f, size_t(keep) * 4);
        else
            std::memmove(t, f - dx, size_t(keep) * 4);
    };
    if (dy > 0) {
        for (int64_t y = h - 1; y >= dy; --y)
            moveRow(y, y - dy);
    } else {
        for (int64_t y = 0; y < h + dy; ++y)
            moveRow(y, y - dy);
    }
    // The uncovered strips, in raster units of the device.
    auto strip = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        if (x0 < x1 && y0 < y1)
            cache.pendingRepaint.invalidate(SRECT{int32_t((cache.offsetX + x0) * aa), int32_t((cache.offsetX + x1) * aa),
                                                  int32_t((cache.offsetY + y0) * aa), int32_t((cache.offsetY + y1) * aa)},
                                            aa, DirtyExpand::No);
    };
    if (dx > 0)
        strip(0, 0, dx, h);
    else if (dx < 0)
        strip(w + dx, 0, w, h);
    if (dy > 0)
        strip(0, 0, w, dy);
    else if (dy < 0)
        strip(0, h + dy, w, h);
    return true;
}

}  // namespace

const Scale9Mapping* scale9ContextForCache(const Scale9Mapping* mapping, int64_t x, int64_t y, Scale9Mapping& out) {
    if (!mapping)
        return nullptr;
    out = *mapping;
    out.outer.tx = int32_t(int64_t(out.outer.tx) - x);
    out.outer.ty = int32_t(int64_t(out.outer.ty) - y);
    return &out;
}

bool updateCacheSurface(DisplayNode* node, PaintTarget& cache, const SMATRIX& matrix, int32_t aa, CacheFilters run,
                        const SCXFORM& colorTransform, const Scale9Mapping* scale9) {
    if (aa <= 0)
        return false;
    const FilterList filters = filtersAtScale(filtersOf(node), cache.filterScaleX, cache.filterScaleY);
    bool apply = !filters.empty() && run == CacheFilters::Apply;
    // A fade of a picture without background is drawn as the fade; any
    // other transform of a filtered picture goes into its pixels after the
    // filters, and a change of it paints the picture again.
    SCXFORM wantedCxform;
    if (apply && !(cache.settings.flags & PaintTarget::kIn3D) && !colorTransform.isIdentity() &&
        (!colorTransform.isAlphaOnly() || (cache.settings.flags & PaintTarget::kOpaqueBackground)))
        wantedCxform = colorTransform;
    if (!sameCxform(wantedCxform, cache.cacheCxform))
        cache.stale = true;
    // Pixels filtered for another renderer are painted again. A picture
    // that carries its mask's alpha is painted whole each time it shows:
    // the mask moves and changes without the picture hearing of it.
    DisplayNode* mask = bitmapMaskOf(node, cache.cacheReasons());
    if (apply != cache.filtersApplied || mask)
        cache.stale = true;
    if (cache.followMatrix(matrix, aa)) {
        int64_t scrollX = 0, scrollY = 0;
        scrollShiftOf(node, matrix, scrollX, scrollY);
        int64_t dx = scrollX - cache.scrollShiftX, dy = scrollY - cache.scrollShiftY;
        // Filtered pixels do not shift: the filters see the view's edges
        // at new places of the content.
        bool shifted = (dx == 0 && dy == 0) || (filters.empty() && dx % aa == 0 && dy % aa == 0 &&
                                                 applyPendingScroll(cache, dx / aa, dy / aa, aa));
        if (shifted) {
            cache.scrollShiftX = scrollX;
            cache.scrollShiftY = scrollY;
            if (cache.pendingRepaint.count == 0 || repaintPending(node, cache, matrix, aa, scale9))
                return true;
        }
        cache.stale = true;
    }
    SRECT bounds = computeCacheBounds(node, matrix, aa, filters);
    if (bounds.isEmpty() || bounds.xmin >= bounds.xmax || bounds.ymin >= bounds.ymax) {
        cache.releaseSurfaces();
        return false;
    }
    int64_t w = (int64_t(bounds.xmax) - bounds.xmin) / aa, h = (int64_t(bounds.ymax) - bounds.ymin) / aa;
    if (PaintTarget::cacheImpossible(w, h)) {
        cache.releaseSurfaces();
        return false;
    }
    int32_t x0 = bounds.xmin / aa, y0 = bounds.ymin / aa;
    FilterDependency dependency;
    bool keepUnfiltered = apply && filterDependency(filters, dependency);
    if (!cache.ensureSurfaces(int32_t(w), int32_t(h), wantedFormat(cache, matrix), false, keepUnfiltered)) {
        cache.releaseSurfaces();
        return false;
    }
    cache.width = int32_t(w);
    cache.height = int32_t(h);
    // Within the store's capacity: no allocation.
    cache.pixels.assign(size_t(w * h), 0);
    // The background fills the subtree's own area, not the filters' reach.
    paintBackground(cache, cache.pixels.data(), filterReach(filters), 0, 0, w, h);
    // The picture's space: raster units of the picture, its corner at 0.
    PixelDrawTarget target;
    target.pixels = reinterpret_cast<uint8_t*>(cache.pixels.data());
    target.width = cache.width;
    target.height = cache.height;
    target.rowBytes = cache.width * 4;
    paintPictureArea(node, cache, target, matrix, x0, y0, aa, scale9);
    if (mask)
        applyMask(node, mask, cache, matrix, x0, y0, aa);
    if (keepUnfiltered)
        cache.unfiltered.assign(cache.pixels.begin(), cache.pixels.end());
    if (apply)
        applyFiltersWhole(node, filters, cache.pixels.data(), cache.width, cache.height);
    cache.cacheCxform = wantedCxform;
    applyCacheCxform(cache, 0, 0, cache.width, cache.height);
    cache.filters = filters;
    cache.filtersApplied = apply;
    cache.opaque = areaIsOpaque(cache, 0, 0, w, h);
    cache.offsetX = x0;
    cache.offsetY = y0;
    cache.paintedMatrix = matrix;
    cache.aaFactor = aa;
    cache.stale = false;
    cache.pendingRepaint.clear();
    cache.lastRepaintArea = w * h;
    scrollShiftOf(node, matrix, cache.scrollShiftX, cache.scrollShiftY);
    ++cache.revision;
    noteContent(node, cache);
    cache.countMemory();
    return true;
}

bool renderToBitmapCache(DisplayNode* node, PaintTarget& cache, const SMATRIX& pictureMatrix,
                         const SMATRIX& nodeMatrix, int32_t aa, CacheFilters filters, const SCXFORM& colorTransform,
                         ProjectedPicture& placed) {
    // The stage's scale-9 mapping belongs to the node's matrix on the
    // stage, not to the picture's.
    return updateCacheSurface(node, cache, pictureMatrix, aa, filters, colorTransform) &&
           placeCachedPicture(pictureMatrix, nodeMatrix, cache.offsetX, cache.offsetY, cache.width, cache.height, aa,
                              placed);
}

}  // namespace tuvo
