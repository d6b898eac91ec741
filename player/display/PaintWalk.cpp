#include "player/display/PaintWalk.h"

#include "player/base/geom/BlendMode.h"
#include "player/core/CorePlayer.h"
#include "player/core/TelemetryReporter.h"
#include "player/display/BitmapCache.h"
#include "player/display/BitmapQuad.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Node3D.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodeContent.h"
#include "player/display/NodePaintData.h"
#include "player/display/NodePaintSource.h"
#include "player/display/NodeScale9Mapping.h"
#include "player/display/PaintTarget.h"
#include "player/display/Perspective3D.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/PaintDevice.h"
#include "player/render/PaintSource.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

bool hasShaderFilter(const FilterList* filters) {
    if (filters)
        for (const FilterRecord& f : *filters)
            if (f.kind == FilterKind::Shader)
                return true;
    return false;
}

// The program a node in the "shader" blend mode blends with (null: none,
// or another mode).
RasterShader* blendShaderOf(const DisplayNode* node, uint8_t mode) {
    return mode == kBlendShader ? node->extras().blendShader.get() : nullptr;
}

bool fullyTransparent(const SCXFORM& cx) { return cx.alphaMultiplier == 0 && cx.alphaOffset == 0; }

// A cached node's picture: one bitmap of device pixels at its offset.
class PictureSource final : public PaintSource {
public:
    PictureSource(PaintTarget& picture, const FilterList* filters, std::vector<std::unique_ptr<BitmapQuad>>& quads,
                  const PictureProjection* projection = nullptr)
        : picture_(picture), filters_(filters), quads_(quads), projection_(projection) {}

    RasterShape rasterShape(RasterContext& context) override {
        int32_t aa = context.aaFactor;
        if (projection_) {
            auto quad = std::make_unique<BitmapQuad>();
            if (!quad->setUpProjected(picture_.rasterBitmap(), *projection_, colorTransform, aa))
                return {};
            quads_.push_back(std::move(quad));
            return {quads_.back()->edges(), quads_.back()->fill()};
        }
        SMATRIX raster{};
        raster.setFloats(float(aa) / 20.0f, 0, 0, float(aa) / 20.0f);
        raster.mode = kMatrixFloat;
        raster.tx = picture_.offsetX * aa;
        raster.ty = picture_.offsetY * aa;
        auto quad = std::make_unique<BitmapQuad>();
        if (!quad->setUp(picture_.rasterBitmap(), raster, colorTransform, RasterFill::Smoothing::Off, aa))
            return {};
        quads_.push_back(std::move(quad));
        return {quads_.back()->edges(), quads_.back()->fill()};
    }
    // Pictures are never part of a clip's outlines.
    void addClipOutlines(RasterContext&, ShapeEdgeBuilder&, RasterFill*) override {}
    PaintTargetBase* picture() override { return &picture_; }
    const FilterList* filters() const override { return filters_; }
    const PictureProjection* pictureProjection() const override { return projection_; }

private:
    PaintTarget& picture_;
    const FilterList* filters_;
    std::vector<std::unique_ptr<BitmapQuad>>& quads_;
    const PictureProjection* projection_;
};

}  // namespace

DisplayNode* activeMask(const DisplayNode* node) {
    // A mask's link names the node it masks, not a mask of its own.
    if (node->flags & DisplayNode::kIsMask)
        return nullptr;
    DisplayNode* mask = node->mask();
    if (!mask || !(mask->flags & DisplayNode::kIsMask))
        return mask;
    if (mask->isAncestorOf(node))
        return nullptr;
    for (const DisplayNode* a = mask->parent; a; a = a->parent)
        if (a->flags & DisplayNode::kIsMask)
            return nullptr;
    return mask;
}

bool allowsGlyphImages(const DisplayNode* node) {
    for (const DisplayNode* n = node; n; n = n->parent) {
        if (!n->hasOwnExtras())
            continue;
        if (n->clipDepth() != 0 || activeMask(n))
            return false;
    }
    return true;
}

TelemetryReporter* displayObjectCapture(CorePlayer* player) {
    TelemetryReporter* reporter = player ? player->telemetry().reporter() : nullptr;
    return reporter && player->telemetry().session() && reporter->capturesDisplayObjects() ? reporter : nullptr;
}

CaptureOffsetScope::CaptureOffsetScope(const DisplayNode* node, int64_t x, int64_t y)
    : capture_(node && node->getDisplayList() ? displayObjectCapture(node->getDisplayList()->player) : nullptr) {
    if (capture_)
        capture_->pushOffset(int32_t(x), int32_t(y));
}

CaptureOffsetScope::~CaptureOffsetScope() {
    if (capture_)
        capture_->popOffset();
}

PaintPass::PaintPass(DisplayList* list) : list_(list), capture_(list ? displayObjectCapture(list->player) : nullptr) {
    if (capture_)
        captureClock_ = list->player->telemetry().session();
}

uint64_t PaintPass::captureStart() const { return capture_ ? captureClock_->now() : 0; }

void PaintPass::reportUpdate(const char* label, DisplayNode* node, const SRECT& bounds, uint64_t start) {
    if (capture_)
        capture_->recordUpdate(label, node, bounds, device_->aaFactor(), start);
}

PaintPass::~PaintPass() {
    quads_.clear();
    for (PaintTarget* picture : pictures_)
        picture->release();
    for (PaintTarget* cache : drawing_) {
        cache->painting = false;
        cache->release();
    }
}

void PaintState::applyNode(const PaintState& parent, const DisplayNode* node) {
    matrix = concatenated(node->matrix, parent.matrix);
    SCXFORM::concat(colorTransform, parent.colorTransform, node->colorTransform());
}

PaintState& PaintPass::addStatesTo(int32_t level) {
    while (static_cast<int32_t>(states_.size()) <= level)
        stateIndex_.push_back(&states_.emplace_back());
    return states_[static_cast<size_t>(level)];
}

bool PaintPass::touchesArea(const DisplayNode* node) const { return wholeTree_ || device_->touches(node->bounds); }

bool PaintPass::subtreeTouchesArea(const DisplayNode* node) const {
    // A container's own bounds are empty: its descendants' count. The walk
    // keeps its own stack (trees can be very deep).
    std::vector<const DisplayNode*> pending{node};
    while (!pending.empty()) {
        const DisplayNode* n = pending.back();
        pending.pop_back();
        if (touchesArea(n))
            return true;
        for (const DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
    }
    return false;
}

bool PaintPass::subtreeDrawsIntoArea(const DisplayNode* node, const SMATRIX& nodeMatrix) {
    const int32_t aa = device_->aaFactor();
    std::vector<CullItem>& pending = cullStack_;
    pending.clear();
    pending.push_back({node, nodeMatrix});
    // Past this many nodes the subtree counts as meeting the area: a deep
    // tree is measured at every level of the walk, and visiting a node that
    // draws nothing here costs no more than it did before the test.
    int32_t budget = kCullBudget;
    while (!pending.empty()) {
        if (--budget < 0)
            return true;
        CullItem item = pending.back();
        pending.pop_back();
        const DisplayNode* n = item.node;
        // Masks and clip layers only take away from what they clip.
        if (n != node && (!(n->flags & DisplayNode::kVisible) || (n->flags & DisplayNode::kIsMask) ||
                          n->clipDepth() != 0))
            continue;
        // A scale-9 grid moves its pieces off the matrix's image of them:
        // such a node counts as meeting the area.
        if (!n->scale9Grid().isEmpty() || (n->parent && !n->parent->scale9Grid().isEmpty() && takesParentScale9(n)))
            return true;
        // A node with a picture of its own draws it whole: the subtree
        // rounded out to whole pixels and grown by its filters' reach, and
        // the opaque background over all of it.
        if (bitmapCacheRequest(n)) {
            const FilterList* filters = n->extras().filters;
            if (device_->touches(computeCacheBounds(n, item.matrix, aa, filters ? *filters : FilterList{})))
                return true;
            continue;
        }
        SRECT view;
        if (scrollArea(n, view)) {
            if (!view.isEmpty() && device_->touches(item.matrix.transformRect(view)))
                return true;
            continue;
        }
        if (device_->touches(drawnBounds(n, item.matrix, aa)))
            return true;
        for (const DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back({c, concatenated(c->matrix, item.matrix)});
    }
    return false;
}

bool PaintPass::contentFailed() const { return list_ && list_->player && list_->player->contentError().isRaised(); }

void PaintPass::paintTree(PaintDevice& device) {
    if (!list_ || !list_->root)
        return;
    device_ = &device;
    PaintState& stage = stateAt(0);
    stage.matrix = list_->stageMatrix;
    stage.colorTransform.setIdentity();
    paintChild(list_->root, 0);
}

// A mask's node space to raster units: through the stage, or, for a
// subtree painted on its own, through the subtree's top. A mask outside the
// subtree has no place in a draw into pixels and clips nothing; in a bitmap
// cache's picture it lies where the stage puts it relative to the top.
bool PaintPass::maskToDevice(const DisplayNode* mask, SMATRIX& out) const {
    if (!wholeTree_) {
        out = nodeToDeviceMatrix(mask);
        return true;
    }
    SMATRIX m = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    for (const DisplayNode* n = mask; n; n = n->parent) {
        if (n == top_) {
            out = concatenated(m, topMatrix_);
            return true;
        }
        m = concatenated(m, n->matrix);
    }
    if (!stagePicture_)
        return false;
    // The stage's matrix of the top's content, undone, then the picture's.
    SMATRIX topOnStage = contentMatrix(top_, nodeToDeviceMatrix(top_)), fromStage;
    if (!topOnStage.invert(fromStage, topOnStage.isFloat() ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8))
        return false;
    out = concatenated(concatenated(nodeToDeviceMatrix(mask), fromStage), topMatrix_);
    return true;
}

void PaintPass::paintSubtree(PaintDevice& device, DisplayNode* top, const SMATRIX& matrix,
                             const SCXFORM& colorTransform, uint8_t blendMode, Nested3D nested, const View3D* view,
                             const PictureTop* pictureTop) {
    device_ = &device;
    wholeTree_ = true;
    stagePicture_ = pictureTop != nullptr;
    view3D_ = view;
    leaveNested3D_ = nested == Nested3D::Leave;
    top_ = top;
    topMatrix_ = matrix;
    PaintState& state = stateAt(1);
    state.matrix = matrix;
    state.colorTransform = colorTransform;
    state.scale9 = pictureTop ? pictureTop->scale9 : nullptr;
    bool clipped = false;
    if (pictureTop && pictureTop->viewMatrix && !addScrollClip(top, *pictureTop->viewMatrix, clipped))
        return;
    device.pushLayer({blendMode, LayerContent::Group, true}, state.colorTransform);
    paintNode(top, 1);
    device.popLayer();
    if (clipped)
        device.popClip();
}

bool PaintPass::addScrollClip(const DisplayNode* node, const SMATRIX& nodeMatrix, bool& clipped) {
    clipped = false;
    SRECT view;
    if (!scrollArea(node, view))
        return true;
    clipped = !view.isEmpty() && device_->pushRectClip(view, nodeMatrix);
    return clipped;
}

void PaintPass::paintChildren(DisplayNode* parent, int32_t level) {
    for (DisplayNode* c = parent->firstChild; c && !contentFailed();) {
        if (c->clipDepth() != 0) {
            c = paintClipBracket(c, level);
            continue;
        }
        paintChild(c, level);
        c = c->nextSibling;
    }
}

void PaintPass::paintChild(DisplayNode* child, int32_t parentLevel) {
    if (!(child->flags & DisplayNode::kVisible) || (child->flags & DisplayNode::kIsMask) || contentFailed())
        return;
    if (leaveNested3D_ && drawnIn3D(child))
        return;
    if (parentLevel + 1 >= kMaxDepth)
        return;
    // A draw into pixels walks a subtree whose nodes carry no bounds of the
    // pass: a child whose drawing (strokes, its picture's filter reach)
    // lies wholly outside the device's area is left out with its subtree,
    // so a picture's repaint of a few areas builds only what meets them.
    uint8_t request = bitmapCacheRequest(child);
    // A subtree painted flat (a picture's content) has no plane to project
    // onto: its 3D nodes are painted flat.
    if (!projects3D())
        request &= uint8_t(~PaintTarget::kIn3D);
    // A projected node is not where its flat matrix puts it.
    if (wholeTree_ && !(request & PaintTarget::kIn3D) &&
        !subtreeDrawsIntoArea(child, concatenated(child->matrix, stateAt(parentLevel).matrix)))
        return;
    int32_t clips = 0;
    SMATRIX maskMatrix;
    // A node without children that meets nothing of the area draws nothing,
    // whatever clips, layers and transforms it would be painted under (a
    // cached one draws its picture, which its bounds need not hold): a
    // frame that repaints a few areas of many objects passes most here.
    if (!request && !child->firstChild && !touchesArea(child))
        return;
    // A cached node under a cached mask carries the mask in its picture's
    // alpha; any other mask clips with its outlines. One whose outlines are
    // empty leaves its content unclipped.
    DisplayNode* mask = activeMask(child);
    bool maskInPicture = mask && bitmapMaskOf(child, request) == mask;
    auto clipByMask = [&] {
        if (mask && maskToDevice(mask, maskMatrix) && pushSubtreeClip(mask, maskMatrix))
            ++clips;
    };
    if (!maskInPicture)
        clipByMask();
    const PaintState& parent = stateAt(parentLevel);
    PaintState& state = stateAt(parentLevel + 1);
    state.applyNode(parent, child);
    SMATRIX nodeMatrix = state.matrix;
    state.scale9 = computeScale9Mapping(child, parent.matrix, parent.scale9, state.ownScale9);
    // The scroll rectangle's view clips the node; an empty one hides it. A
    // picture holds the node clipped by its view, and its filters reach
    // past the view: only a node drawn without its picture is clipped here.
    SRECT view;
    bool scrolls = scrollArea(child, view);
    if (!scrolls || !view.isEmpty()) {
        if (scrolls)
            state.matrix = contentMatrix(child, nodeMatrix);
        SMATRIX pictureMatrix = (request & PaintTarget::kIn3D) ? picture3DMatrix(child, parent.matrix) : nodeMatrix;
        if (!request || !paintFromCache(child, request, pictureMatrix, state)) {
            // Painted without its picture, the node is clipped by its
            // mask's outlines after all.
            if (maskInPicture)
                clipByMask();
            bool clipped = false;
            bool shown = addScrollClip(child, nodeMatrix, clipped);
            clips += clipped ? 1 : 0;
            if (shown)
                drawWithoutCache(child, parentLevel + 1, state);
        }
    }
    while (clips-- > 0)
        device_->popClip();
}

void PaintPass::drawWithoutCache(DisplayNode* node, int32_t level, PaintState& state) {
    // A blended subtree that meets nothing of the area needs no layer;
    // inside a layer every child opens one of its own.
    uint8_t mode = node->blendMode();
    LayerRequest layer{mode, node->firstChild ? LayerContent::Group : LayerContent::Single,
                       mode <= kBlendNormal || subtreeTouchesArea(node), blendShaderOf(node, mode)};
    device_->pushLayer(layer, state.colorTransform);
    paintNode(node, level);
    device_->popLayer();
}

void PaintPass::drawContent(DisplayNode* node, PaintSource& source) {
    const CharacterDef* def = node->def;
    if (def && def->kind == kCharAlias)
        def = def->aliasTarget();
    if (node->content)
        device_->drawGlyphs(source);
    else if (def && (def->kind == kCharBitmapWrapper || def->kind == kCharVideo))
        device_->drawBitmap(source);
    else if (node->graphics())
        device_->drawShape(source);
    else if (def && def->kind == kCharStaticText)
        device_->drawGlyphs(source);
    else
        device_->drawShape(source);
}

void PaintPass::paintNode(DisplayNode* node, int32_t level) {
    PaintState& state = stateAt(level);
    // A fully transparent node is not drawn; its children may still show.
    if (touchesArea(node) && !fullyTransparent(state.colorTransform)) {
        uint64_t start = captureStart();
        NodePaintSource source(*this, node);
        source.matrix = state.matrix;
        source.colorTransform = state.colorTransform;
        source.scale9 = state.scale9;
        source.bounds = node->bounds;
        source.ratio = node->ratio();
        drawContent(node, source);
        if (contentFailed())
            return;
        if (capture_) {
            // A stage pass draws at the node's stage bounds; a draw into
            // pixels (a cache, a bitmap) where its matrix puts it.
            const char* label = node->content    ? ".rend.update.object.text"
                                : state.scale9 ? ".rend.update.object.scale9"
                                               : ".rend.update.object";
            reportUpdate(label, node, wholeTree_ ? drawnBounds(node, state.matrix, device_->aaFactor()) : node->bounds,
                         start);
        }
    }
    paintChildren(node, level);
}

// A cached node is drawn as its picture, which is painted first when it is
// stale or was painted under another matrix. A draw into pixels paints a
// picture of its own: the node's cache belongs to the stage.
bool PaintPass::paintFromCache(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state) {
    // Copied first: a layer the picture opens may take the transform.
    SMATRIX content = state.matrix;
    SCXFORM colorTransform = state.colorTransform;
    if (!drawCachedSurface(node, request, nodeMatrix, state))
        return false;
    if ((request & PaintTarget::kIn3D) && projects3D())
        paintNested3D(node, content, colorTransform, 0);
    return true;
}

// The nodes between take no part: their clips, masks and blend modes do not
// apply to a 3D descendant, which lies on a plane of its own.
void PaintPass::paintNested3D(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              int32_t depth) {
    if (depth >= kMaxDepth)
        return;
    for (DisplayNode* c = node->firstChild; c && !contentFailed(); c = c->nextSibling) {
        if (!(c->flags & DisplayNode::kVisible) || (c->flags & DisplayNode::kIsMask) || c->clipDepth() != 0)
            continue;
        PaintState s;
        PaintState outer;
        outer.matrix = matrix;
        outer.colorTransform = colorTransform;
        s.applyNode(outer, c);
        uint8_t request = bitmapCacheRequest(c);
        if (request & PaintTarget::kIn3D) {
            SMATRIX inside = contentMatrix(c, s.matrix);
            s.matrix = inside;
            paintFromCache(c, request, picture3DMatrix(c, matrix), s);
            continue;
        }
        paintNested3D(c, contentMatrix(c, s.matrix), s.colorTransform, depth + 1);
    }
}

bool PaintPass::drawCachedSurface(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state) {
    PaintTarget* cache = node->bitmapCache;
    int32_t aa = device_->aaFactor();
    uint64_t start = captureStart();
    if (wholeTree_ || !cache) {
        cache = new PaintTarget();
        // A draw into pixels keeps the filters' sizes; a stage picture
        // shows them at the stage's scale.
        if (!wholeTree_)
            PaintTarget::filterScale(list_, cache->filterScaleX, cache->filterScaleY);
        cache->settings = bitmapCacheSettings(node);
        pictures_.push_back(cache);
    } else if (!device_->touches(cache->deviceBounds)) {
        return true;
    } else if (!cache->painting) {
        // Held until the device has read the picture.
        cache->painting = true;
        cache->retain();
        drawing_.push_back(cache);
    }
    // A device that runs the filters itself is given the picture without
    // them, unless one of them is a shader filter: kernels run only here,
    // so the chain runs here and the device draws its result.
    const FilterList* filters = node->extras().filters;
    bool deviceFilters = device_->runsFilters() && !hasShaderFilter(filters);
    uint32_t revision = cache->revision;
    CacheFilters run = deviceFilters ? CacheFilters::Leave : CacheFilters::Apply;
    // A picture under its cacheAsBitmapMatrix is painted under that matrix
    // and placed where the node lies; any other under the node's matrix.
    cache->sampleAs(device_->qualityFlags());
    ProjectedPicture projected;
    const SMATRIX* cacheMatrix = cacheAsBitmapMatrixOf(node, request);
    if (cacheMatrix) {
        SMATRIX pictureMatrix =
            PaintTarget::cacheAsBitmapDeviceMatrix(*cacheMatrix, aa, cache->filterScaleX, cache->filterScaleY);
        if (!renderToBitmapCache(node, *cache, pictureMatrix, nodeMatrix, aa, run, state.colorTransform, projected))
            return false;
    } else {
        // A picture drawn in 3D is painted under a pure scale, not the
        // matrix the stage's mapping was made for: its grid is stretched
        // for the scales its projection adds.
        Scale9Mapping mapping3D;
        const Scale9Mapping* scale9 = (request & PaintTarget::kIn3D) ? scale9MappingFor3D(node, nodeMatrix, mapping3D)
                                                                     : state.scale9;
        if (!updateCacheSurface(node, *cache, nodeMatrix, aa, run, state.colorTransform, scale9))
            return false;
    }
    cache->touchStores();
    // A picture painted anew is a redraw of the surface; one shown as it
    // was, a composite of the cached surface.
    if (capture_) {
        int64_t x = int64_t(cache->offsetX) * aa, y = int64_t(cache->offsetY) * aa;
        SRECT area = cacheMatrix ? projected.bounds
                                 : SRECT{int32_t(x), int32_t(x + int64_t(cache->width) * aa), int32_t(y),
                                         int32_t(y + int64_t(cache->height) * aa)};
        reportUpdate(cache->revision != revision ? ".rend.update.surface" : ".rend.update.cached.surface", node, area,
                     start);
    }
    if (contentFailed() || fullyTransparent(state.colorTransform))
        return true;
    node->flags |= DisplayNode::kDrawn;
    // The picture is one bitmap: its blend mode takes it whole.
    uint8_t mode = node->blendMode();
    // A picture that carries its colour transform is drawn without it.
    SCXFORM none;
    SCXFORM& placeCxform = cache->cacheCxform.isIdentity() ? state.colorTransform : none;
    device_->pushLayer({mode, LayerContent::Single, mode <= kBlendNormal || subtreeTouchesArea(node),
                        blendShaderOf(node, mode)},
                       placeCxform);
    // A 3D node's picture goes through its projection; where it cannot
    // (a corner behind the eye) nothing of it shows. A placed picture goes
    // through its placement, which is a projection that keeps lines
    // parallel.
    bool in3D = request & PaintTarget::kIn3D;
    if (in3D && !projectPicture(node, cache->paintedMatrix, cache->offsetX, cache->offsetY, cache->width,
                                cache->height, aa, projected, view3D_)) {
        device_->popLayer();
        return true;
    }
    bool projects = in3D || cacheMatrix;
    PictureSource picture(*cache, device_->runsFilters() && !deviceFilters ? nullptr : filters, quads_,
                          projects ? &projected : nullptr);
    picture.colorTransform = placeCxform;
    // A picture of a draw into pixels has no bounds of a pass.
    picture.bounds = projects && wholeTree_ ? projected.bounds : cache->deviceBounds;
    bool drawn = device_->drawPicture(picture);
    device_->popLayer();
    return drawn;
}

DisplayNode* PaintPass::paintClipBracket(DisplayNode* layer, int32_t parentLevel) {
    uint64_t start = captureStart();
    int32_t last = layer->clipDepth();
    DisplayNode* after = layer->nextSibling;
    while (after && after->depth <= last)
        after = after->nextSibling;
    // A clip layer that encloses nothing shows nothing of what it clips;
    // one outside the area leaves the bracket as it was.
    if (!layer->firstChild && (layer->bounds.isEmpty() || !touchesArea(layer)))
        return after;
    // A clip layer with children clips with its whole subtree. No outline
    // to clip with: nothing of the bracket shows.
    if (!pushSubtreeClip(layer, concatenated(layer->matrix, stateAt(parentLevel).matrix)))
        return after;
    for (DisplayNode* s = layer->nextSibling; s != after && !contentFailed();) {
        if (s->clipDepth() != 0) {
            s = paintClipBracket(s, parentLevel);
            continue;
        }
        paintChild(s, parentLevel);
        s = s->nextSibling;
    }
    device_->popClip();
    reportUpdate(".rend.update.object.clipbracket", layer,
                 wholeTree_ ? drawnBounds(layer, concatenated(layer->matrix, stateAt(parentLevel).matrix),
                                          device_->aaFactor())
                            : layer->bounds,
                 start);
    return after;
}

bool PaintPass::pushSubtreeClip(DisplayNode* top, const SMATRIX& topMatrix) {
    if (!device_->beginClip(top->bounds))
        return false;
    // The outlines of every node of the subtree, each under its own
    // matrix; an explicit stack, bounded like the paint.
    struct Item {
        DisplayNode* node;
        SMATRIX matrix;
        int32_t depth;
    };
    std::vector<Item> pending{{top, topMatrix, 0}};
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        NodePaintSource source(*this, item.node);
        source.matrix = item.matrix;
        source.bounds = item.node->bounds;
        source.ratio = item.node->ratio();
        drawContent(item.node, source);
        if (item.depth + 1 >= kMaxDepth)
            continue;
        for (DisplayNode* c = item.node->firstChild; c; c = c->nextSibling)
            pending.push_back({c, concatenated(c->matrix, contentMatrix(item.node, item.matrix)), item.depth + 1});
    }
    return device_->endClip();
}

}  // namespace tuvo
