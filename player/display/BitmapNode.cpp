/*
 * Links a bitmap's pixel store to the nodes that show it, and turns such a node into a single
 * bitmap-filled rectangle for the rasterizer. A pixel change reaches BitmapDataRef, which gathers
 * the changed rectangle and marks the node; changedBitmapArea tells where such a rectangle falls
 * in raster units, and buildBitmapPaintData keeps or renews what the node draws. Drawing, changed
 * areas and the whole-pixel test all place the bitmap through snappedBitmapMatrix, so they agree
 * on where a pixel lands.
 */
#include "player/display/BitmapNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "player/base/geom/FillSamplingMatrix.h"
#include "player/base/geom/SCURVE.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"

namespace tuvo {

BitmapDataRef::BitmapDataRef(BitmapDataCore* bitmap, DisplayNode* user, const CharacterDef* character)
    : bitmap(bitmap), user(user), character(character) {
    // Registered at once, user or not: a bitmap with users may be given
    // mip levels, and a timeline's wrapper learns its node later.
    if (bitmap) {
        bitmap->retain();
        bitmap->addUser(this);
    }
}

BitmapDataRef::~BitmapDataRef() {
    if (bitmap) {
        // Leaves the user list first, since release may give up the last reference to the store.
        bitmap->removeUser(this);
        bitmap->release();
    }
}

// The constructor has already registered this reference, so addUser is called here for a user the
// bitmap already has.
void BitmapDataRef::setUser(DisplayNode* key) {
    user = key;
    if (bitmap)
        bitmap->addUser(this);
}

void BitmapDataRef::bitmapChanged(const SRECT& rect) {
    if (!user)
        return;
    // Comes before either outcome below, as any pixel change puts a cached rendering out of date.
    user->freeRenderCache();
    if (!character || character->kind != kCharBitmapWrapper || rect.isEmpty()) {
        user->markDirty(DisplayNode::kDirty | DisplayNode::kBitmapPixelsChanged);
        return;
    }
    // Smoothing reads a pixel's neighbours: what shows of a changed pixel
    // reaches one pixel beyond it.
    SRECT grown{rect.xmin - 1, rect.xmax + 1, rect.ymin - 1, rect.ymax + 1};
    // Changes add up until takeDirtyRect clears them: a change of x 10..12, y 5..6 joins as x
    // 9..13, y 4..7.
    dirtyRect = dirtyRect.isEmpty() ? grown : uniteBounds(dirtyRect, grown);
    user->markDirty(DisplayNode::kBitmapPixelsChanged);
}

SRECT BitmapDataRef::takeDirtyRect() {
    SRECT r = dirtyRect;
    dirtyRect = SRECT::empty();
    return r;
}

CharacterDef* makeBitmapWrapper(SwfMovie* movie, BitmapDataRef* source) {
    CharacterDef* def = CharacterDef::create();
    def->init(movie, kIdBitmapWrapper, kCharBitmapWrapper, 255);
    def->flags |= CharacterDef::kPrivateCopy;
    def->payload.wrapper.bitmapRef = source;
    if (source)
        source->character = def;
    // Must follow the payload assignment, as the bitmap is found through bitmapSourceOf.
    updateBitmapWrapperBounds(def);
    return def;
}

void destroyBitmapWrapper(CharacterDef* def) {
    if (!def)
        return;
    // The source's destructor unregisters it and drops its reference on the store. A wrapper made
    // without a source deletes null, which does nothing.
    delete bitmapSourceOf(def);
    def->payload.wrapper.bitmapRef = nullptr;
    CharacterDef::destroy(def);
}

void destroyPrivateDefinition(CharacterDef* def) {
    if (def && def->kind == kCharBitmapWrapper)
        destroyBitmapWrapper(def);
    else
        CharacterDef::destroy(def);
}

BitmapDataRef* bitmapSourceOf(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmapWrapper)
        return nullptr;
    return static_cast<BitmapDataRef*>(def->payload.wrapper.bitmapRef);
}

void updateBitmapWrapperBounds(CharacterDef* def) {
    BitmapDataRef* source = bitmapSourceOf(def);
    BitmapDataCore* core = source ? source->bitmap : nullptr;
    // No source or no store gives an all-zero rectangle; 100 by 50 pixels give 2000 by 1000 twips.
    // The products are 64-bit so that they cannot wrap before they are limited.
    int64_t w = core ? core->width() : 0, h = core ? core->height() : 0;
    // Sizes beyond the twips range are held at its end.
    int32_t right = int32_t(std::min<int64_t>(w * 20, INT32_MAX));
    int32_t bottom = int32_t(std::min<int64_t>(h * 20, INT32_MAX));
    def->bounds = {0, right, 0, bottom};
    def->edgeBounds = def->bounds;
}

namespace {

// The matrix as 16.16 scale factors.
double scaleOf(const SMATRIX& m, int32_t v) {
    // In float mode the integer field carries a float's bits, so they are copied out rather than
    // converted.
    if (m.mode == kMatrixFloat) {
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    return v / 65536.0;
}

// One twip per pixel at anti-alias factor u means scales of u / 20; the
// translation then snaps to whole pixels (multiples of u).
bool drawsOnePixelPerPixel(const SMATRIX& m, int32_t u) {
    // At u = 4 the target is 0.2, which is 13107.2 in 16.16 steps, and the tolerance is ten such
    // steps: 13098 to 13117 pass. A mirrored bitmap has a negative scale and fails.
    double target = u / 20.0, tolerance = 5.0 / 32768.0;
    return m.b == 0 && m.c == 0 && std::abs(scaleOf(m, m.a) - target) <= tolerance &&
           std::abs(scaleOf(m, m.d) - target) <= tolerance;
}

// Paint data whose fill could not be made has no fills and answers null. That never equals a live
// raster bitmap, so buildBitmapPaintData tries again on its next call.
RasterBitmap* drawnBitmapOf(const NodePaintData* p) {
    if (!p || p->fills.empty() || !p->fills[0]->bitmapData())
        return nullptr;
    return p->fills[0]->bitmapData()->bitmap;
}

}  // namespace

NodePaintData* buildBitmapPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                                    RasterContext* context) {
    BitmapDataRef* source = bitmapSourceOf(node->def);
    RasterBitmap* raster = source && source->bitmap ? source->bitmap->rasterBitmap() : nullptr;
    if (!raster) {
        delete node->paintData;
        node->paintData = nullptr;
        return nullptr;
    }
    if (NodePaintData* p = node->paintData) {
        // A disposed and remade store has a new raster bitmap: the old
        // fill must not read it.
        if (sameMatrixBits(p->matrix, matrix) && p->colorTransform == colorTransform && p->aaFactor == context->aaFactor &&
            drawnBitmapOf(p) == raster)
            return p;
    }
    // Renewed with the matrix as given, not the snapped one, because the test above compares with
    // the caller's matrix.
    NodePaintData* p = renewPaintData(node, matrix, colorTransform, context->aaFactor);

    SMATRIX drawn = snappedBitmapMatrix(*source, matrix, context->aaFactor);
    // Bitmap pixels to twips: 20 twips a pixel.
    const SMATRIX pixelsToTwips{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed};
    addPixelRect(*p, node, raster, drawn, pixelsToTwips, node->def->bounds,
                 source->flag ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
    return p;
}

SMATRIX snappedBitmapMatrix(const BitmapDataRef& source, const SMATRIX& matrix, int32_t u) {
    SMATRIX drawn = matrix;
    bool snap = u > 1 && (source.state == kSnapAlways ||
                          (source.state == kSnapAuto && drawsOnePixelPerPixel(matrix, u)));
    if (snap) {
        // Rounds to the nearest multiple of u, halves upward; the mask needs u to be a power of
        // two. At u = 4, 9 becomes 8, 10 becomes 12 and -5 becomes -4.
        drawn.tx = (drawn.tx + u / 2) & -u;
        drawn.ty = (drawn.ty + u / 2) & -u;
    }
    return drawn;
}

SRECT changedBitmapArea(const BitmapDataRef& source, const SRECT& pixels, const SMATRIX& matrix, int32_t u) {
    if (pixels.isEmpty() || u < 1)
        return SRECT::empty();
    // Twips, 20 a pixel, held in the coordinate range (sides reach 2^27
    // pixels).
    auto twips = [](int32_t v) { return int32_t(std::clamp<int64_t>(int64_t(v) * 20, INT32_MIN / 2, INT32_MAX / 2)); };
    // At u = 4 and a scale of 0.2, pixels 10..12 are twips 200..240 and raster units 40..48, which
    // the last step widens to 36..52.
    SRECT area = snappedBitmapMatrix(source, matrix, u)
                     .transformRect({twips(pixels.xmin), twips(pixels.xmax), twips(pixels.ymin), twips(pixels.ymax)});
    // An empty area has to stay empty: growing it would make a repaint area out of nothing.
    if (area.isEmpty())
        return area;
    auto grown = [](int32_t v, int32_t by) { return int32_t(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN / 2, INT32_MAX / 2)); };
    return {grown(area.xmin, -u), grown(area.xmax, u), grown(area.ymin, -u), grown(area.ymax, u)};
}

RasterBitmap* bitmapAtWholePixels(const DisplayNode* node, const SMATRIX& matrix, int32_t u, int32_t& x, int32_t& y) {
    BitmapDataRef* source = node ? bitmapSourceOf(node->def) : nullptr;
    RasterBitmap* raster = source && source->bitmap ? source->bitmap->rasterBitmap() : nullptr;
    if (!raster || u < 1)
        return nullptr;
    SMATRIX drawn = snappedBitmapMatrix(*source, matrix, u);
    // A source that never snaps can still sit between pixels, so the remainders are tested; this
    // also makes the divisions below exact for negative places. x and y are written only on
    // success.
    if (!drawsOnePixelPerPixel(drawn, u) || drawn.tx % u != 0 || drawn.ty % u != 0)
        return nullptr;
    x = drawn.tx / u;
    y = drawn.ty / u;
    return raster;
}

bool pixelRectTexels(const DisplayNode* node, const SMATRIX& drawn, const SMATRIX& pixelsToTwips, int32_t aaFactor,
                     SMATRIX& texels) {
    int32_t version = node->rules() == PlayerRules::Swf8 ? 10 : 7;
    FillMatrixSetup setup = fillSetupFor(drawn, version, aaFactor).matrices;
    return computeBitmapSamplingMatrix(pixelsToTwips, setup, texels);
}

bool texelsStepPixelForPixel(const SMATRIX& texels) {
    // A float matrix is refused first, as its fields are not 16.16 numbers. A translation of
    // 0x30000 is texel 3 and passes; 0x38000 is 3.5 and fails.
    return !texels.isFloat() && texels.a == 0x10000 && texels.d == 0x10000 && texels.b == 0 && texels.c == 0 &&
           (texels.tx & 0xffff) == 0 && (texels.ty & 0xffff) == 0;
}

void addPixelRect(NodePaintData& p, const DisplayNode* node, RasterBitmap* raster, const SMATRIX& drawn,
                  const SMATRIX& pixelsToTwips, const SRECT& bounds, RasterFill::Smoothing smoothing) {
    SMATRIX texels;
    // Returns before anything is added, so p is left without a fill or edges.
    if (!pixelRectTexels(node, drawn, pixelsToTwips, p.aaFactor, texels))
        return;
    auto fill = std::make_unique<RasterFill>();
    // The fill keeps the pointer to p's own colour transform, so p must stay in place as long as
    // the fill is used.
    fill->setBitmap(&p.colorTransform, raster, pixelsToTwips, kBitmapClamp, smoothing);
    fill->setTexelMatrix(texels);
    // Taken before the move empties the unique_ptr; the fill itself stays at this address.
    RasterFill* f = fill.get();
    p.fills.push_back(std::move(fill));

    // Set before the edges are added, as they take the builder's fill.
    p.edges.setFill(f, nullptr, kRuleEvenOdd);
    addRectEdges(p.edges, drawn, bounds);
    joinStrokeEdges(p);
    // Index 0 is the fill just added only if p came in with no fills.
    linkFillsInOrder(p, {0});
}

}  // namespace tuvo
