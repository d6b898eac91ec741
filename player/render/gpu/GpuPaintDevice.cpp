/*
 * Draws a stage frame through the GPU renderer. beginFrame() sets the anti-alias factor, quality
 * and repaint area that the draws read, so it has to succeed before them; endFrame() closes the
 * frame and ages the caches. Shapes go out as GPU geometry, while content without such a form is
 * painted in software into a tile and uploaded to one shared texture. Cached pictures and video
 * frames keep textures of their own, refreshed when their revision changes. Between beginClip()
 * and endClip() the draws go into a mask, so drawShape() swaps in the mask paint.
 */
#include "player/render/gpu/GpuPaintDevice.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "player/render/PaintSource.h"
#include "player/base/geom/BlendMode.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/GpuFilter.h"
#include "player/render/gpu/GpuFilterMaker.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuShapeCache.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/NodeTilePainter.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/RenderCache.h"
#include "player/render/gpu/VideoFrameTexture.h"
#include "player/render/raster/PaintTargetBase.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

namespace {

// Supersampled units to the device pixels they touch.
SRECT toDevicePixels(const SRECT& r, int32_t factor) {
    if (r.isEmpty())
        return r;
    // Both helpers round outwards, since C++ division cuts toward zero: at factor 4, the span -5
    // to 5 becomes -2 to 2. The int64 steps keep negating or padding an extreme int32 from
    // overflowing.
    auto floorDiv = [factor](int32_t v) {
        return static_cast<int32_t>(v >= 0 ? v / factor : -((-static_cast<int64_t>(v) + factor - 1) / factor));
    };
    auto ceilDiv = [factor](int32_t v) {
        return static_cast<int32_t>(v >= 0 ? (static_cast<int64_t>(v) + factor - 1) / factor
                                           : -(-static_cast<int64_t>(v) / factor));
    };
    return {floorDiv(r.xmin), ceilDiv(r.xmax), floorDiv(r.ymin), ceilDiv(r.ymax)};
}

SRECT intersectRects(const SRECT& a, const SRECT& b) {
    if (a.isEmpty() || b.isEmpty())
        return SRECT::empty();
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    // Edges that only touch share no pixel: 0 to 10 and 10 to 20 give the empty rectangle.
    return r.xmin < r.xmax && r.ymin < r.ymax ? r : SRECT::empty();
}

SRECT unite(const SRECT& a, const SRECT& b) {
    // An empty rectangle's coordinates must not enter the min and max, so the other one is
    // returned.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// Pictures not drawn for this many paints give up their GL objects.
constexpr uint64_t kPictureAge = 120;

// A layer that pushLayer did not open.
constexpr int32_t kNoLayer = -1;

}  // namespace

GpuPaintDevice::GpuPaintDevice(GpuRenderer* renderer)
    : renderer_(renderer),
      shapes_(std::make_unique<GpuShapeCache>(renderer)),
      tiles_(std::make_unique<NodeTilePainter>()),
      maskPaint_(std::make_unique<SolidColorPaint>()),
      filterMaker_(std::make_unique<GpuFilterMaker>(renderer)) {}

// The renderer must still exist here, since releaseGl() hands names back through it.
GpuPaintDevice::~GpuPaintDevice() {
    releaseGl();
}

RenderCache& GpuPaintDevice::cache() { return shapes_->cache(); }

BitmapTextures& GpuPaintDevice::bitmapTextures() { return shapes_->bitmaps(); }

void GpuPaintDevice::releaseGl() {
    // A player shutting down takes its context with it: the names are
    // forgotten, not deleted.
    GlNameRelease names = renderer_->player() && renderer_->player()->shuttingDown() ? GlNameRelease::Forget
                                                                                     : GlNameRelease::Delete;
    for (auto& entry : pictures_) {
        releaseSurfaces(entry.second);
        for (GpuTexture* t : {entry.second.texture.get(), entry.second.filtered.get()})
            if (t)
                t->release(renderer_, names);
        // Gives back the reference drawPicture() took when it made the entry.
        entry.first->release();
    }
    pictures_.clear();
    for (auto& entry : videos_)
        entry.second.texture->release(renderer_, names);
    videos_.clear();
    filterMaker_->release();
    shapes_->clear(names);
    if (tileTexture_)
        tileTexture_->release(renderer_, names);
    tileTexture_.reset();
}

// bounds is in supersampled units, frameArea_ in device pixels; the outward rounding makes a
// partly covered pixel count as touched.
bool GpuPaintDevice::touches(const SRECT& bounds) const {
    if (bounds.isEmpty())
        return false;
    return !intersectRects(toDevicePixels(bounds, aaFactor_), frameArea_).isEmpty();
}

// On false the renderer's content smoothing and sampling settings have not been changed, so there
// is nothing for endFrame() to put back.
bool GpuPaintDevice::beginFrame(GpuTarget* target, const SRECT* rects, int32_t count, const StageFrame& frame) {
    if (!target || count <= 0)
        return false;
    counts_ = StagePaintCounts{};
    aaFactor_ = frame.aaFactor;
    qualityFlags_ = frame.qualityFlags;
    linearAveraging_ = frame.linearAveraging;
    targetWidth_ = target->width();
    targetHeight_ = target->height();
    layers_.clear();
    clipContent_ = false;
    // The renderer keeps at most three rectangles; more become their union.
    SRECT kept[3];
    int32_t keptCount = 0;
    frameArea_ = SRECT::empty();
    for (int32_t i = 0; i < count; ++i) {
        // Clipping comes first, so a rectangle off the target takes none of the three places.
        SRECT r = intersectRects(rects[i], SRECT{0, targetWidth_, 0, targetHeight_});
        if (r.isEmpty())
            continue;
        frameArea_ = unite(frameArea_, r);
        if (keptCount < 3)
            kept[keptCount++] = r;
    }
    if (frameArea_.isEmpty())
        return false;
    // The incoming count decides: with four rectangles, two of them off the target, the other two
    // still go out as one union.
    if (count > 3) {
        kept[0] = frameArea_;
        keptCount = 1;
    }
    renderer_->setAntiAliasFactor(aaFactor_);
    if (!renderer_->beginFrame(target, kept, keptCount, frame.clearArgb))
        return false;
    // Until endFrame: content bitmaps are smoothed as the software stage
    // smooths them under this quality.
    renderer_->setContentSmoothing((qualityFlags_ & kQualitySmoothBitmaps) != 0);
    renderer_->setContentAreaSampling((qualityFlags_ & kQualityHigh) != 0);
    if (GlyphAtlasManager* atlases = renderer_->glyphAtlasIfMade())
        atlases->beginFrame();
    return true;
}

void GpuPaintDevice::endFrame() {
    renderer_->endFrame();
    renderer_->setContentSmoothing(true);
    renderer_->setContentAreaSampling(false);
    // Counted before ageing, so a picture drawn in this frame is one paint old when agePictures()
    // looks at it.
    ++paints_;
    agePictures();
}

// The blend mode keeps its default, because blending a subtree is left to the layers of
// pushLayer().
RenderState GpuPaintDevice::stateOf(const PaintSource& source) {
    RenderState state;
    state.matrix = source.matrix;
    state.colorTransform = source.colorTransform;
    return state;
}

// ---- layers and clips ----

void GpuPaintDevice::pushLayer(const LayerRequest& layer, SCXFORM&) {
    // Modes that composite differently from normal draw their subtree into
    // a layer first; normal, layer and the unknown ones draw straight.
    // A blend shader's kernel reads what lies under the subtree: its layer
    // is read back when it closes.
    uint8_t mode = layer.mode;
    bool wanted = (mode >= kBlendMultiply && mode <= kBlendHardlight) || (mode == kBlendShader && layer.shader);
    // When the mode needs no layer, the subtree misses the area or the renderer opens none, the
    // subtree draws straight into the current target.
    bool opened = wanted && layer.reachesArea && renderer_->pushLayer(nullptr);
    // One entry for each call, opened or not, so that popLayer() takes the one that belongs to it.
    // The shader pointer has to stay good until then.
    layers_.push_back({opened ? mode : kNoLayer, opened ? layer.shader : nullptr});
}

void GpuPaintDevice::popLayer() {
    // Needs a matching pushLayer(): back() on an empty list is undefined.
    OpenLayer open = layers_.back();
    layers_.pop_back();
    if (open.mode == kNoLayer)
        return;
    renderer_->popLayer(open.mode, open.shader);
    counts_.layers += 1;
}

void GpuPaintDevice::beginMask(const SRECT& bounds) {
    SRECT area = intersectRects(toDevicePixels(bounds, aaFactor_), SRECT{0, targetWidth_, 0, targetHeight_});
    // An empty result is passed as a plain zero rectangle, so the renderer is not handed the
    // coordinates of SRECT::empty().
    renderer_->beginMask(area.isEmpty() ? SRECT{0, 0, 0, 0} : area);
}

bool GpuPaintDevice::pushRectClip(const SRECT& area, const SMATRIX& matrix) {
    // The mask is bounded by the upright box around the transformed rectangle; the fill below,
    // drawn with the matrix, gives the exact shape.
    beginMask(matrix.transformRect(area));
    RenderState state;
    state.matrix = matrix;
    if (renderer_->beginPaint(state, nullptr, kStrokeFill, maskPaint_.get(), nullptr, kBlendNormal, nullptr))
        renderer_->fillRect(static_cast<float>(area.xmin), static_cast<float>(area.ymin), static_cast<float>(area.xmax),
                            static_cast<float>(area.ymax));
    // Runs even if beginPaint() refuses, so the mask opened above is closed and popClip() still
    // has its partner.
    renderer_->endMaskContent();
    counts_.masks += 1;
    return true;
}

bool GpuPaintDevice::beginClip(const SRECT& bounds) {
    // Nothing was opened on false, so there is no mask to end or pop.
    if (bounds.isEmpty())
        return false;
    beginMask(bounds);
    // A single flag, not a depth: one clip's content has to end before the next beginClip().
    clipContent_ = true;
    return true;
}

bool GpuPaintDevice::endClip() {
    clipContent_ = false;
    // Ends the drawing into the mask; the mask itself stays until popClip().
    renderer_->endMaskContent();
    counts_.masks += 1;
    return true;
}

void GpuPaintDevice::popClip() { renderer_->popMask(); }

// ---- draws ----

void GpuPaintDevice::drawShape(PaintSource& source) {
    if (!source.hasGpuShape()) {
        paintTile(source);
        return;
    }
    GpuShape* shape = source.gpuShape(*shapes_);
    if (!shape)
        return;
    // Masks draw without the grid, as the software clip does.
    Scale9Grid grid;
    const Scale9Grid* gridOrNull = nullptr;
    if (source.scale9 && !clipContent_) {
        // grid is declared outside this block because drawShape() reads it through the pointer.
        grid = Scale9Grid::of(*source.scale9);
        gridOrNull = &grid;
    }
    shape->drawShape(renderer_, stateOf(source), gridOrNull, clipContent_ ? maskPaint_.get() : nullptr,
                     static_cast<float>(source.ratio) / 65535.0f);
    if (shape->kind() == GpuShape::Kind::Drawing)
        counts_.drawings += 1;
    else
        counts_.meshes += 1;
}

void GpuPaintDevice::drawBitmap(PaintSource& source) {
    VideoFrame frame;
    // In a clip the video path is left out, since it draws the picture's colours and not the mask
    // paint. A frame that cannot be painted also falls through to the software tile.
    if (!clipContent_ && source.videoFrame(frame) && paintVideo(frame, stateOf(source)))
        return;
    paintTile(source);
}

void GpuPaintDevice::drawGlyphs(PaintSource& source) {
    // A source that can draw its glyphs into the mask does so with the mask paint; otherwise its
    // tile serves.
    if (clipContent_ && source.drawGpuClip(renderer_, maskPaint_.get()))
        return;
    paintTile(source);
}

bool GpuPaintDevice::paintTile(PaintSource& source) {
    // Only the part inside the repaint area is painted and uploaded.
    SRECT tile = intersectRects(toDevicePixels(source.bounds, aaFactor_), frameArea_);
    if (tile.isEmpty())
        return false;
    // Text the content draws from textures of its own (runs, glyph
    // atlases), over the tile of the rest.
    bool gpuText = source.beginGpuText(aaFactor_, tile);
    // beginGpuText() has to come before this, as the tile is to hold only what the source does not
    // draw as GPU text.
    bool drawn = paintTileQuad(source, tile);
    if (gpuText) {
        source.drawGpuText(renderer_, tile, targetWidth_, targetHeight_);
        // Text counts as drawn even when the tile itself gave nothing.
        drawn = true;
    }
    return drawn;
}

bool GpuPaintDevice::paintTileQuad(PaintSource& source, const SRECT& tile) {
    int32_t aa = aaFactor_;
    bool painted = tiles_->paint(source, aa, qualityFlags_, linearAveraging_, tile, targetWidth_, targetHeight_);
    if (!painted) {
        tiles_->release();
        return false;
    }
    int32_t w = tile.xmax - tile.xmin, h = tile.ymax - tile.ymin;
    if (!tileTexture_)
        tileTexture_.reset(renderer_->createTexture(this));
    bool uploaded = tileTexture_->allocate(renderer_, w, h, kTexelBgraPremultiplied) &&
                    tileTexture_->upload(renderer_, 0, 0, w, h, tiles_->row(0), tiles_->rowBytes(),
                                         kTexelBgraPremultiplied, nullptr);
    // row(0) belongs to the painter, so its release waits until the upload has read the rows.
    tiles_->release();
    if (!uploaded)
        return false;
    uint32_t flags = kSourceTranslucent;
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    // Premultiplied B G R A rows: red and blue exchanged in the program
    // where GL keeps them as R G B A.
    GpuTextureView view(tileTexture_.get(), flags);
    RenderState at;
    // World units are device pixels times aa: a tile at (10, 20) with aa 4 sits at (40, 80), and
    // drawImageRect() is given the same aa.
    at.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, tile.xmin * aa, tile.ymin * aa, kMatrixFixed};
    bool drawn = renderer_->drawImageRect(&view, at, aa, GpuRenderer::Flip::No);
    // The tile texture is painted again for the next node: the quad goes
    // out now, not with a later batch.
    renderer_->flushBatch();
    counts_.tiles += drawn ? 1 : 0;
    return drawn;
}

bool GpuPaintDevice::drawPicture(PaintSource& source) {
    PaintTargetBase* cache = source.picture();
    if (!cache)
        return false;
    int32_t aa = aaFactor_;
    auto found = pictures_.find(cache);
    if (found == pictures_.end()) {
        // The map is keyed by address; holding a reference keeps another cache from turning up at
        // the same address while the entry lives.
        cache->retain();
        found = pictures_.emplace(cache, Picture{}).first;
    }
    Picture& picture = found->second;
    // Stamped before the upload, so an entry whose upload fails ages out too.
    picture.lastUsed = paints_;
    // Filters run only together with an upload, so a changed filter list shows once the cache's
    // revision moves on.
    if (!picture.valid || picture.revision != cache->revision) {
        if (!uploadPicture(*cache, source.filters(), picture))
            return false;
        counts_.uploads += 1;
    }
    RenderState at;
    at.colorTransform = source.colorTransform;
    int32_t x = cache->offsetX, y = cache->offsetY;
    GpuTexture* shown = picture.texture.get();
    uint32_t flags = kSourceTranslucent;
    // The filtered copy is RGBA drawn by the GPU and needs no channel swap. Its corner can differ
    // from the picture's, hence the shift by filteredAt.
    if (picture.hasFiltered) {
        shown = picture.filtered.get();
        x += picture.filteredAt[0], y += picture.filteredAt[1];
    } else if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied)) {
        flags |= kSourceRedBlueSwapped;
    }
    GpuTextureView view(shown, flags);
    bool drawn;
    if (const PictureProjection* projection = source.pictureProjection()) {
        // The projection places the picture itself, so only the filter's shift is passed, not the
        // cache's offset.
        drawn = drawProjectedPicture(view, at, *projection, x - cache->offsetX, y - cache->offsetY);
    } else {
        at.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, x * aa, y * aa, kMatrixFixed};
        drawn = renderer_->drawImageRect(&view, at, aa, GpuRenderer::Flip::No);
    }
    // view ends with this call, so the quad must not wait in a batch.
    renderer_->flushBatch();
    counts_.pictures += drawn ? 1 : 0;
    return true;
}

// The picture's quad through its projection: the texture is sampled
// projectively (u w, v w, w per position, divided per fragment), which
// keeps it straight along the plane. The texture shown may start
// (shiftX, shiftY) pixels off the picture's corner (a filtered one).
bool GpuPaintDevice::drawProjectedPicture(GpuTextureView& view, const RenderState& at,
                                          const PictureProjection& projection, int32_t shiftX, int32_t shiftY) {
    int32_t aa = aaFactor_;
    float width = float(view.width()), height = float(view.height());
    if (width <= 0 || height <= 0 || aa <= 0)
        return false;
    const double (*f)[3] = projection.fromDevice;
    double centreW = projection.wAtCentre(aa);
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(centreW > 0))
        return false;
    // Rows of the texture matrix on world positions (x, y, 0, 1), world
    // units being device pixels times the anti-alias factor.
    double rows[3][3];
    for (int j = 0; j < 3; ++j) {
        // With the picture position X / W, u is (X / W - shiftX) / width; multiplied by W this
        // stays linear in the device position. For X / W = 30, shiftX = -10 and width 50, u is
        // 0.8.
        rows[0][j] = (f[0][j] - shiftX * f[2][j]) / width;
        rows[1][j] = (f[1][j] - shiftY * f[2][j]) / height;
        rows[2][j] = f[2][j];
    }
    float m4[16] = {};
    // The index is 4 * column + row. The x and y columns are divided by aa to take world units
    // back to pixels, the constant column is not. Dividing everything by centreW brings w to 1 at
    // the centre and cancels out in u w / w.
    for (int k = 0; k < 3; ++k) {
        m4[0 * 4 + k] = float(rows[k][0] / aa / centreW);
        m4[1 * 4 + k] = float(rows[k][1] / aa / centreW);
        m4[3 * 4 + k] = float(rows[k][2] / centreW);
    }
    m4[3 * 4 + 3] = 1;
    float points[8];
    // The corners go in as they are; at holds only the colour transform here.
    for (int i = 0; i < 4; ++i) {
        points[2 * i] = float(projection.corners[i][0]);
        points[2 * i + 1] = float(projection.corners[i][1]);
    }
    return renderer_->fillPolygon(&view, at, 4, points, m4);
}

bool GpuPaintDevice::uploadPicture(const PaintTargetBase& cache, const FilterList* filters, Picture& picture) {
    // Marked stale first, so a failed upload leaves the entry to be tried again at the next draw.
    releaseSurfaces(picture);
    int32_t w = cache.width, h = cache.height;
    // Widened before multiplying, so the product of a large picture cannot overflow int32 and slip
    // past the size check.
    if (w <= 0 || h <= 0 || cache.pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    if (!picture.texture)
        picture.texture.reset(renderer_->createTexture(this));
    if (!picture.texture->allocate(renderer_, w, h, kTexelBgraPremultiplied) ||
        !picture.texture->upload(renderer_, 0, 0, w, h, reinterpret_cast<const uint8_t*>(cache.pixels.data()), w * 4,
                                 kTexelBgraPremultiplied, nullptr))
        return false;
    picture.revision = cache.revision;
    // From here on the plain picture can be shown, so a filter that fails below still ends in
    // true.
    picture.valid = true;
    if (!filters || filters->empty())
        return true;
    // The filters in list order, each over the last one's result. Their
    // sizes follow the picture's filter scale (the stage's, not the node's
    // own); their pictures
    // are rows top-down whatever the display's orientation.
    uint32_t flags = kSourceTranslucent;
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    GpuTextureView uploaded(picture.texture.get(), flags);
    GpuTextureSource* source = &uploaded;
    float scaleX = static_cast<float>(cache.filterScaleX), scaleY = static_cast<float>(cache.filterScaleY);
    // Integer rectangles go xmin, xmax, ymin, ymax, the float one x0, y0, x1, y1. Each filter gets
    // its predecessor's full size from 0, while position carries the placement along the chain.
    int32_t input[4] = {0, w, 0, h};
    float position[4] = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    OffscreenTarget* result = nullptr;
    // What is batched was placed for the stage's view: it goes out before
    // the view changes for the filters' own targets.
    renderer_->flushBatch();
    bool flipped = renderer_->isFlipped();
    renderer_->setFlipped(false);
    for (const FilterRecord& record : *filters) {
        std::unique_ptr<GpuFilter> filter = filterMaker_->make(record);
        if (!filter)
            continue;
        // Leaves the loop and not the method: the flip has to be restored, and the last good
        // result is still used.
        if (!filter->apply(source, GpuFilter::Final::IntoScratch, input, position, nullptr, scaleX, scaleY))
            break;
        OffscreenTarget* out = filter->result();
        if (!out)
            continue;
        // The earlier target was this filter's source, so it may go back only now.
        if (result)
            renderer_->returnOffscreenTarget(kOffscreenCopy, result);
        result = out;
        source = out;
        input[1] = out->width();
        input[3] = out->height();
    }
    renderer_->setFlipped(flipped);
    // The filters have run and are gone, so their displacement maps can go as well.
    filterMaker_->release();
    // No filter gave a result: hasFiltered is still false and the plain picture is shown.
    if (!result)
        return true;
    // The result is copied out of the renderer's target (whose texture may
    // be larger than what was drawn into it) into a texture of its own.
    int32_t rw = result->width(), rh = result->height();
    if (!picture.filtered)
        picture.filtered.reset(renderer_->createTexture(this));
    // Pushing the result makes it the framebuffer that glCopyTexSubImage2D reads from; the pop
    // below runs only if the push succeeded.
    bool copied = picture.filtered->allocate(renderer_, rw, rh, kTexelRgba) && renderer_->pushTarget(result);
    if (copied) {
        copied = picture.filtered->bind(renderer_, 0, kFilterNearest);
        if (copied)
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, rw, rh);
        picture.filtered->unbind(renderer_, 0);
        renderer_->popTarget();
    }
    // Given back whether or not the copy worked, since this method holds the last result.
    renderer_->returnOffscreenTarget(kOffscreenCopy, result);
    picture.hasFiltered = copied;
    // Rounded to whole pixels, halves away from zero: -7.5 becomes -8.
    picture.filteredAt[0] = static_cast<int32_t>(std::lround(position[0]));
    picture.filteredAt[1] = static_cast<int32_t>(std::lround(position[1]));
    return true;
}

void GpuPaintDevice::releaseSurfaces(Picture& picture) {
    // Only marks the contents stale. The textures stay for the next upload to fill; their names go
    // in agePictures() or releaseGl().
    picture.hasFiltered = false;
    picture.valid = false;
}

bool GpuPaintDevice::paintVideo(const VideoFrame& frame, const RenderState& state) {
    int32_t w = frame.width, h = frame.height;
    const SRECT& bounds = frame.bounds;
    if (w <= 0 || h <= 0 || bounds.isEmpty())
        return false;
    VideoPicture& picture = videos_[frame.serial];
    picture.lastUsed = paints_;
    if (!picture.texture)
        picture.texture = std::make_unique<VideoFrameTexture>();
    VideoFrameTexture& texture = *picture.texture;
    const FramePlanes& planes = frame.planes;
    if (!picture.valid || picture.revision != frame.revision) {
        bool alpha = planes.alpha != nullptr;
        // The decoder's colour space and range (the codecs' pictures are
        // BT.601 in video range).
        static constexpr VideoFrameTexture::ColorMatrix kMatrices[4] = {
            VideoFrameTexture::ColorMatrix::Bt601, VideoFrameTexture::ColorMatrix::Bt709,
            VideoFrameTexture::ColorMatrix::Smpte240, VideoFrameTexture::ColorMatrix::Fcc};
        // A colour space outside 0 to 3 falls back to entry 0, BT.601.
        texture.setColorMatrix(kMatrices[frame.colorSpace >= 0 && frame.colorSpace <= 3 ? frame.colorSpace : 0],
                               frame.fullRange ? VideoFrameTexture::Range::Full : VideoFrameTexture::Range::Video);
        // Gaining or losing alpha changes the plane layout, so it forces a new resize() even at
        // the same size.
        bool sized = texture.frameWidth() == w && texture.frameHeight() == h && picture.alpha == alpha;
        if (!sized) {
            texture.release(renderer_, GlNameRelease::Delete);
            sized = texture.resize(w, h, alpha ? VideoFrameTexture::Layout::YuvAlpha : VideoFrameTexture::Layout::Yuv);
            picture.alpha = alpha;
        }
        if (!sized || !texture.uploadYuvRows(planes.luma, planes.cb, planes.cr, planes.alpha, 0, h, frame.lumaStride,
                                             frame.chromaStride, frame.alphaStride)) {
            // Marked invalid so that the next draw uploads again, even at the same revision;
            // meanwhile drawBitmap() paints a tile.
            picture.valid = false;
            return false;
        }
        picture.revision = frame.revision;
        picture.valid = true;
    }
    // Picture pixels onto the picture's bounds (twips), read nearest as
    // the software path reads them.
    BitmapPaint paint;
    paint.image = &texture;
    paint.smooth = 0;
    paint.translucent = planes.alpha ? 1 : 0;
    // Scales picture pixels to twips: 320 pixels across bounds 6400 wide give a = 20.
    paint.setFloatMatrix({static_cast<float>(bounds.xmax - bounds.xmin) / static_cast<float>(w), 0, 0,
                          static_cast<float>(bounds.ymax - bounds.ymin) / static_cast<float>(h),
                          static_cast<float>(bounds.xmin), static_cast<float>(bounds.ymin)});
    // Still true, since false would make drawBitmap() paint a tile.
    if (!renderer_->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, state.blendMode, nullptr))
        return true;
    renderer_->fillRect(static_cast<float>(bounds.xmin), static_cast<float>(bounds.ymin),
                        static_cast<float>(bounds.xmax), static_cast<float>(bounds.ymax));
    counts_.videos += 1;
    return true;
}

void GpuPaintDevice::agePictures() {
    for (auto i = pictures_.begin(); i != pictures_.end();) {
        // An entry last used at paint 10 is kept while paints_ is at most 10 + 120 = 130 and goes
        // at 131.
        if (i->second.lastUsed + kPictureAge >= paints_) {
            ++i;
            continue;
        }
        releaseSurfaces(i->second);
        for (GpuTexture* t : {i->second.texture.get(), i->second.filtered.get()})
            if (t)
                t->release(renderer_, GlNameRelease::Delete);
        // The cache may be gone after this, so the key is not used again and the entry is erased
        // through its iterator.
        i->first->release();
        i = pictures_.erase(i);
    }
    for (auto i = videos_.begin(); i != videos_.end();) {
        if (i->second.lastUsed + kPictureAge >= paints_) {
            ++i;
            continue;
        }
        i->second.texture->release(renderer_, GlNameRelease::Delete);
        i = videos_.erase(i);
    }
}

}  // namespace tuvo
