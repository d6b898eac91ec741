/*
 * Turns paint calls into fills and edges queued on one RasterContext, with the top of the clip
 * stack and the current layer stack attached as each is added. Pictures and bitmaps may skip the
 * queue: they go through takesCopies to copyOnto, which settles what is queued before it writes
 * pixels, and fall back to add when refused. Between beginClip and endClip, add collects outlines
 * instead of drawing. Layer pushes and pops must pair, because depth_ and the unopened counters
 * are shared by both.
 */
#include "player/render/raster/RasterPaintDevice.h"

#include "player/base/geom/BlendMode.h"
#include "player/render/PaintSource.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/PaintTargetBase.h"
#include "player/render/raster/PictureBlit.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterTypes.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// A clip fill hangs below the enclosing clip; at the outermost level below
// the empty chain, so that it is never drawn itself.
uintptr_t enclosingChain(uintptr_t clip) { return clip == kNoClipChain ? kEmptyClipChain : clip; }

// Blend modes the software compositor runs; a shader blend without a
// shader isolates its content like a layer.
uint8_t layerModeOf(uint8_t mode) {
    if (mode == kBlendShader)
        return kBlendLayer;
    // Values outside the known range draw as normal instead of reaching the compositor.
    if (mode < kBlendNormal || mode > kBlendShader)
        return kBlendNormal;
    return mode;
}

}  // namespace

// The first level and the first clip entry stay for the device's whole life, so level() and
// clips_.back() need no empty check.
RasterPaintDevice::RasterPaintDevice(RasterContext* context) : context_(context), levels_(1), clips_{kNoClipChain} {}

RasterPaintDevice::~RasterPaintDevice() {
    for (RasterFill* f : built_)
        f->releaseData();
    // Levels above depth_ are kept for reuse; popLayer has already set their counts to 0.
    for (Level& l : levels_)
        freeLayerEntries(&l.layers);
}

int32_t RasterPaintDevice::aaFactor() const { return context_->aaFactor; }
int32_t RasterPaintDevice::qualityFlags() const { return context_->qualityFlags; }

bool RasterPaintDevice::touches(const SRECT& bounds) const {
    return !bounds.isEmpty() && context_->intersectsDirtyRects(bounds);
}

RasterLayerStack* RasterPaintDevice::currentLayers() {
    RasterLayerStack& layers = level().layers;
    return layers.count > 0 ? &layers : nullptr;
}

void RasterPaintDevice::pushLayer(const LayerRequest& request, SCXFORM& transform) {
    Level& parent = level();
    if (parent.layers.count == 0 && request.mode <= kBlendNormal) {
        ++parent.unopened;
        return;
    }
    // The layer numbers stay in step: a node's children must find their
    // enclosing layer's start even when the node added nothing.
    if (parent.layers.count > 0 && !parent.numbered) {
        // Without this number, children of a node that drew nothing could not be told apart from a
        // neighbour's.
        context_->skipLayer(&parent.layers);
        parent.numbered = true;
    }
    // A deque keeps references valid when it grows at the end, so parent can still be read after
    // emplace_back.
    if (++depth_ == levels_.size())
        levels_.emplace_back();
    Level& inner = level();
    freeLayerEntries(&inner.layers);
    inner.layers.count = 0;
    // With no band context the copied entries come from the heap, so each level must be freed with
    // freeLayerEntries.
    copyLayerStack(&inner.layers, &parent.layers, nullptr);
    inner.numbered = false;
    RasterLayerStack& layers = inner.layers;
    uint8_t mode = request.mode;
    // With 24 entries open, the new level is a plain copy of its parent with none added. depth_
    // has still grown, so the matching popLayer works the same way.
    if ((layers.count > 0 || mode > kBlendNormal) && layers.count < RasterLayerStack::kMaxEntries) {
        int32_t i = layers.count;
        // A shader blend runs its program; without one it isolates.
        bool shaded = mode == kBlendShader && request.shader;
        layers.modes[i] = shaded ? uint8_t(kBlendShader) : layerModeOf(mode);
        layers.ids[i] = 0;
        layers.transforms[i] = nullptr;
        layers.shaders[i] = shaded ? request.shader : nullptr;
        layers.count = static_cast<uint8_t>(i + 1);
        // The layer takes over a group's transform and the caller's becomes identity, or the
        // colours would be changed twice. In every other case the caller keeps it for its own
        // fills.
        if (!transform.isIdentity() && mode > kBlendNormal && request.content == LayerContent::Group) {
            setLayerTransform(&layers, i, &transform, nullptr);
            transform.setIdentity();
        }
    }
}

void RasterPaintDevice::popLayer() {
    Level& inner = level();
    // Pops undo pushes in reverse. After a normal push and then a blended one at depth 0, the
    // first pop returns from depth 1 and the second lowers unopened from 1 to 0. A level is left
    // only when its counter is 0, so reuse needs no reset.
    if (inner.unopened > 0) {
        --inner.unopened;
        return;
    }
    freeLayerEntries(&inner.layers);
    inner.layers.count = 0;
    --depth_;
}

void RasterPaintDevice::add(PaintSource& source) {
    if (clipEdges_) {
        source.addClipOutlines(*context_, *clipEdges_, clipFill_.get());
        return;
    }
    RasterShape shape = source.rasterShape(*context_);
    if (!shape.edges || !shape.fills)
        return;
    // Fills are recorded before addFills answers, so the destructor also releases those of a shape
    // that was not added.
    for (RasterFill* f = shape.fills; f; f = f->nextFill) {
        f->build(context_);
        built_.push_back(f);
    }
    RasterLayerStack* layers = currentLayers();
    // If nothing was added the layer stays unnumbered, and the next nested push skips a number for
    // it.
    if (context_->addFills(shape.edges, shape.fills, clips_.back(), layers) && layers)
        level().numbered = true;
}

bool RasterPaintDevice::drawPicture(PaintSource& source) {
    if (canBlit(source) && blitToTarget(*source.picture()))
        return true;
    drawAsBitmapFill(source);
    return true;
}

bool RasterPaintDevice::takesCopies() const {
    const RasterContext& c = *context_;
    // A copy bypasses fills, so an open clip or layer would have no effect on it. Unopened normal
    // layers leave the count at 0 and do not prevent copying.
    if (!c.allowBlits || clipEdges_ || clips_.size() != 1 || depth_ >= levels_.size() ||
        levels_[depth_].layers.count != 0)
        return false;
    return c.pixels && c.surface && !c.surface->gpuTarget() &&
           (c.pixelFormat == kRaster32 || c.pixelFormat == kRaster32Alpha);
}

bool RasterPaintDevice::canBlit(PaintSource& source) const {
    if (!takesCopies())
        return false;
    const PaintTargetBase* picture = source.picture();
    if (!picture || source.pictureProjection() || !source.colorTransform.isIdentity())
        return false;
    // The product is taken in size_t so that large sizes do not overflow 32 bits.
    return picture->width > 0 && picture->height > 0 &&
           picture->pixels.size() >= size_t(picture->width) * size_t(picture->height);
}

bool RasterPaintDevice::blitToTarget(const PaintTargetBase& picture) {
    return copyOnto(picture.pixels.data(), picture.width, picture.offsetX, picture.offsetY, picture.width,
                    picture.height, picture.opaque);
}

bool RasterPaintDevice::drawBitmapDirect(PaintSource& source) {
    if (!takesCopies() || !source.colorTransform.isIdentity() || source.scale9)
        return false;
    int32_t x = 0, y = 0;
    RasterBitmap* bitmap = source.bitmapAtWholePixels(context_->aaFactor, x, y);
    if (!bitmap || bitmap->video || bitmap->format() != kBitmap8888)
        return false;
    // Pinned for the copy: a deferred bitmap decodes on its first pin.
    bitmap->lockBits();
    const uint8_t* pixels = bitmap->pixels();
    int32_t rowBytes = bitmap->rowBytes(), width = bitmap->width(), height = bitmap->height();
    // copyOnto steps in 32-bit words, so a row must hold whole words and the full width: for width
    // 10, 40 bytes pass, while 36 or 42 are refused.
    bool drawn = pixels && width > 0 && height > 0 && rowBytes >= width * 4 && rowBytes % 4 == 0 &&
                 copyOnto(reinterpret_cast<const uint32_t*>(pixels), rowBytes / 4, x, y, width, height,
                          !bitmap->hasTransparency);
    if (drawn)
        bitmap->noteUsed();
    bitmap->unlockBits();
    return drawn;
}

bool RasterPaintDevice::copyOnto(const uint32_t* pixels, int32_t stride, int32_t x, int32_t y, int32_t width,
                                 int32_t height, bool opaque) {
    RasterContext& c = *context_;
    const SRECT& clip = c.pixelClip;
    // The far edges are 64-bit so that a large offset plus a size cannot wrap. They are exclusive:
    // x = -10 with width 10 ends at 0 and misses a clip starting at 0.
    int64_t x1 = int64_t(x) + width, y1 = int64_t(y) + height;
    // Nothing would be visible, so this counts as done and the caller adds no fill.
    if (clip.isEmpty() || x1 <= clip.xmin || x >= clip.xmax || y1 <= clip.ymin || y >= clip.ymax)
        return true;
    // Opaque pixels over the whole paint hide what lies under them: that is
    // dropped, not painted.
    bool covers = opaque && x <= clip.xmin && x1 >= clip.xmax && y <= clip.ymin && y1 >= clip.ymax;
    if (covers) {
        c.reset();
        // Later fills must blend over the copied pixels; without this, paint() would start their
        // spans from white.
        c.composeOverTarget = 1;
    } else {
        c.paintPending();
    }
    if (!copyPixelsToSurface(c, pixels, stride, x, y, width, height, opaque ? CopyBlend::Replace : CopyBlend::Over))
        return false;
    ++c.pictureBlits;
    return true;
}

bool RasterPaintDevice::pushClipFill(std::unique_ptr<ShapeEdgeBuilder> builder, std::unique_ptr<RasterFill> fill) {
    if (!builder->edges())
        return false;
    fill->build(context_);
    RasterFill* clipFill = fill.get();
    // addFills takes a linked list, and this clip is a list of one.
    fill->nextFill = nullptr;
    if (!context_->addFills(builder->edges(), clipFill, enclosingChain(clips_.back()), nullptr))
        return false;
    // The context refers to these edges and this fill until it paints, so they outlive popClip.
    // Moving the unique_ptr leaves the fill's address, used as the chain value, unchanged.
    clipGeometry_.push_back(std::move(builder));
    clipFills_.push_back(std::move(fill));
    clips_.push_back(reinterpret_cast<uintptr_t>(clipFill));
    return true;
}

bool RasterPaintDevice::pushRectClip(const SRECT& area, const SMATRIX& matrix) {
    auto builder = std::make_unique<ShapeEdgeBuilder>();
    auto fill = std::make_unique<RasterFill>();
    fill->setKind(kFillClip);
    builder->setFill(fill.get(), nullptr, kRuleNonZero);
    // Each corner is transformed on its own, so a rotated or skewed matrix gives a true four-sided
    // clip, not its bounding box. The last lineTo closes the outline.
    builder->moveTo(matrix.transformPoint(SPOINT{area.xmin, area.ymin}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmax, area.ymin}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmax, area.ymax}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmin, area.ymax}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmin, area.ymin}));
    return pushClipFill(std::move(builder), std::move(fill));
}

bool RasterPaintDevice::beginClip(const SRECT&) {
    clipEdges_ = std::make_unique<ShapeEdgeBuilder>();
    clipFill_ = std::make_unique<RasterFill>();
    clipFill_->setKind(kFillClip);
    return true;
}

bool RasterPaintDevice::endClip() {
    // Moving the members out ends collecting, so later draws reach the context again. On false no
    // clip was pushed, and a popClip would remove the enclosing one.
    std::unique_ptr<ShapeEdgeBuilder> builder = std::move(clipEdges_);
    std::unique_ptr<RasterFill> fill = std::move(clipFill_);
    return pushClipFill(std::move(builder), std::move(fill));
}

void RasterPaintDevice::popClip() {
    if (clips_.size() > 1)
        clips_.pop_back();
}

}  // namespace tuvo
