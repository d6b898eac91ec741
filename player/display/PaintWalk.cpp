#include "player/display/PaintWalk.h"

#include "player/core/CorePlayer.h"
#include "player/display/BitmapCache.h"
#include "player/display/BitmapQuad.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodeContent.h"
#include "player/display/NodePaintData.h"
#include "player/display/PaintTarget.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterTypes.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

uintptr_t chainOf(const RasterFill* clipFill) { return reinterpret_cast<uintptr_t>(clipFill); }

// A clip fill hangs below the enclosing clip; at the outermost level below
// the empty chain, so that it is never drawn itself.
uintptr_t enclosingChain(uintptr_t clip) { return clip == kNoClipChain ? kEmptyClipChain : clip; }

bool fullyTransparent(const SCXFORM& cx) { return cx.alphaMultiplier == 0 && cx.alphaOffset == 0; }

// Blend modes the software compositor runs; a shader blend without a
// shader isolates its content like a layer.
uint8_t layerModeOf(uint8_t mode) {
    if (mode == kBlendShader)
        return kBlendLayer;
    if (mode < kBlendNormal || mode > kBlendShader)
        return kBlendNormal;
    return mode;
}

}  // namespace

void PaintState::copyFrom(const PaintState& source) {
    matrix = source.matrix;
    colorTransform = source.colorTransform;
    freeLayerEntries(&layers);
    layers.count = 0;
    copyLayerStack(&layers, &source.layers, nullptr);
}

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

PaintPass::PaintPass(DisplayList* list, RasterContext* context) : list_(list), context_(context) {}

PaintPass::~PaintPass() {
    for (RasterFill* f : built_)
        f->releaseData();
}

PaintState& PaintPass::stateAt(int32_t level) {
    while (static_cast<int32_t>(states_.size()) <= level)
        states_.emplace_back();
    return states_[static_cast<size_t>(level)];
}

bool PaintPass::touchesDirtyArea(const DisplayNode* node) const {
    return wholeTree_ || (!node->bounds.isEmpty() && context_->intersectsDirtyRects(node->bounds));
}

bool PaintPass::contentFailed() const { return list_ && list_->player && list_->player->contentError(); }

void PaintPass::paintTree() {
    if (!list_ || !list_->root)
        return;
    PaintState& stage = stateAt(0);
    stage.matrix = list_->stageMatrix;
    stage.colorTransform.setIdentity();
    stage.layers.count = 0;
    paintChild(list_->root, 0, kNoClipChain);
}

// A mask's node space to raster units: through the stage, or, for a
// subtree painted on its own, through the subtree's top (a mask outside the
// subtree has no place in its picture and clips nothing).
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
    return false;
}

void PaintPass::paintSubtree(DisplayNode* top, const SMATRIX& matrix, const SCXFORM& colorTransform,
                             uint8_t blendMode) {
    wholeTree_ = true;
    top_ = top;
    topMatrix_ = matrix;
    PaintState& state = stateAt(1);
    state.matrix = matrix;
    state.colorTransform = colorTransform;
    state.scale9 = nullptr;
    freeLayerEntries(&state.layers);
    state.layers.count = 0;
    pushLayer(state, blendMode, LayerContent::Group);
    paintNode(top, 1, kNoClipChain);
}

// Opens a layer for a node that blends (or lies inside a layer) unless 24
// are open; a blended group takes the colour transform as a whole.
void PaintPass::pushLayer(PaintState& state, uint8_t mode, LayerContent content) {
    RasterLayerStack& layers = state.layers;
    if ((layers.count > 0 || mode > kBlendNormal) && layers.count < RasterLayerStack::kMaxEntries) {
        int32_t i = layers.count;
        layers.modes[i] = layerModeOf(mode);
        layers.ids[i] = 0;
        layers.transforms[i] = nullptr;
        layers.shaders[i] = nullptr;
        layers.count = static_cast<uint8_t>(i + 1);
        if (!state.colorTransform.isIdentity() && mode > kBlendNormal && content == LayerContent::Group) {
            setLayerTransform(&layers, i, &state.colorTransform, nullptr);
            state.colorTransform.setIdentity();
        }
    }
}

void PaintPass::paintChildren(DisplayNode* parent, int32_t level, uintptr_t clip) {
    for (DisplayNode* c = parent->firstChild; c && !contentFailed();) {
        if (c->clipDepth() != 0) {
            c = paintClipBracket(c, level, clip);
            continue;
        }
        paintChild(c, level, clip);
        c = c->nextSibling;
    }
}

void PaintPass::paintChild(DisplayNode* child, int32_t parentLevel, uintptr_t clip) {
    if (!(child->flags & DisplayNode::kVisible) || (child->flags & DisplayNode::kIsMask) || contentFailed())
        return;
    if (parentLevel + 1 >= kMaxDepth)
        return;
    SMATRIX maskMatrix;
    if (DisplayNode* mask = activeMask(child); mask && maskToDevice(mask, maskMatrix)) {
        // A mask whose outlines are empty leaves its content unclipped.
        if (RasterFill* maskClip = subtreeClip(mask, maskMatrix, enclosingChain(clip)))
            clip = chainOf(maskClip);
    }
    const PaintState& parent = stateAt(parentLevel);
    PaintState& state = stateAt(parentLevel + 1);
    state.copyFrom(parent);
    state.matrix = concatenated(child->matrix, parent.matrix);
    SMATRIX nodeMatrix = state.matrix;
    state.scale9 = childScale9Mapping(child, parent.matrix, parent.scale9, state.ownScale9);
    SRECT view;
    if (scrollArea(child, view)) {
        // The scroll rectangle's view clips the node; an empty one hides it.
        RasterFill* viewClip = view.isEmpty() ? nullptr : rectangleClip(view, state.matrix, enclosingChain(clip));
        if (!viewClip)
            return;
        clip = chainOf(viewClip);
        state.matrix = contentMatrix(child, state.matrix);
    }
    SCXFORM::concat(state.colorTransform, parent.colorTransform, child->colorTransform());
    if (uint8_t request = bitmapCacheRequest(child); request && paintFromCache(child, request, nodeMatrix, state, clip))
        return;
    // Inside a layer every child opens one of its own (normal ones compose
    // like plain drawing), so that the fills of one subtree share the
    // layer's number; a 25th layer is never opened and deeper nodes draw
    // in the 24th with their own mode ignored.
    pushLayer(state, child->blendMode(), child->firstChild ? LayerContent::Group : LayerContent::Single);
    paintNode(child, parentLevel + 1, clip);
}

void PaintPass::paintNode(DisplayNode* node, int32_t level, uintptr_t clip) {
    PaintState& state = stateAt(level);
    RasterLayerStack* layers = state.layers.count > 0 ? &state.layers : nullptr;
    bool added = false;
    // A fully transparent node is not built; its children may still show.
    if (touchesDirtyArea(node) && !fullyTransparent(state.colorTransform)) {
        NodePaintData* data = buildPaintData(node, state.matrix, state.colorTransform, context_, state.scale9);
        if (contentFailed())
            return;
        if (data && data->firstFill && data->firstEdge) {
            for (RasterFill* f = data->firstFill; f; f = f->nextFill) {
                f->build(context_);
                built_.push_back(f);
            }
            added = context_->addFills(data->firstEdge, data->firstFill, clip, layers);
        }
    }
    // The layer numbers stay in step: the children's fills must find
    // their enclosing layer's start even when the node added nothing.
    if (!added && layers && node->firstChild)
        context_->skipLayer(layers);
    paintChildren(node, level, clip);
}

// A cached node is drawn as its picture, which is painted first when it is
// stale or was painted under another matrix. A draw into pixels paints a
// picture of its own: the node's cache belongs to the stage.
bool PaintPass::paintFromCache(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state,
                               uintptr_t clip) {
    PaintTarget* cache = node->bitmapCache;
    int32_t aa = context_->aaFactor;
    if (wholeTree_ || !cache) {
        auto own = std::make_unique<PaintTarget>();
        own->requestedFlags = request;
        own->backgroundColor = node->extras().opaqueBackground & 0xFFFFFF;
        cache = own.get();
        pictures_.push_back(std::move(own));
    } else if (cache->deviceBounds.isEmpty() || !context_->intersectsDirtyRects(cache->deviceBounds)) {
        return true;
    }
    if (!refreshBitmapCache(node, *cache, nodeMatrix, aa))
        return false;
    if (contentFailed() || fullyTransparent(state.colorTransform))
        return true;
    node->flags |= DisplayNode::kDrawn;
    // The picture is one bitmap: its blend mode takes it whole.
    pushLayer(state, node->blendMode(), LayerContent::Single);
    SMATRIX raster{};
    raster.setFloats(float(aa) / 20.0f, 0, 0, float(aa) / 20.0f);
    raster.mode = kMatrixFloat;
    raster.tx = cache->offsetX * aa;
    raster.ty = cache->offsetY * aa;
    auto quad = std::make_unique<BitmapQuad>();
    if (!quad->build(cache->rasterBitmap(), raster, state.colorTransform, RasterFill::Smoothing::Off, context_))
        return true;
    context_->addFills(quad->edges(), quad->fill(), clip, state.layers.count > 0 ? &state.layers : nullptr);
    quads_.push_back(std::move(quad));
    return true;
}

DisplayNode* PaintPass::paintClipBracket(DisplayNode* layer, int32_t parentLevel, uintptr_t clip) {
    int32_t last = layer->clipDepth();
    DisplayNode* after = layer->nextSibling;
    while (after && after->depth <= last)
        after = after->nextSibling;
    SMATRIX matrix = concatenated(layer->matrix, stateAt(parentLevel).matrix);
    RasterFill* clipFill = nullptr;
    if (layer->firstChild) {
        // A clip layer with children clips with its whole subtree.
        clipFill = subtreeClip(layer, matrix, enclosingChain(clip));
    } else {
        // A clip layer that encloses nothing shows nothing of what it
        // clips; one outside the dirty area leaves the bracket as it was.
        if (layer->bounds.isEmpty() || !touchesDirtyArea(layer))
            return after;
        clipFill = subtreeClip(layer, matrix, enclosingChain(clip));
    }
    // No outline to clip with: nothing of the bracket shows.
    if (!clipFill)
        return after;
    for (DisplayNode* s = layer->nextSibling; s != after && !contentFailed();) {
        if (s->clipDepth() != 0) {
            s = paintClipBracket(s, parentLevel, chainOf(clipFill));
            continue;
        }
        paintChild(s, parentLevel, chainOf(clipFill));
        s = s->nextSibling;
    }
    return after;
}

RasterFill* PaintPass::subtreeClip(DisplayNode* top, const SMATRIX& topMatrix, uintptr_t enclosing) {
    auto builder = std::make_unique<ShapeEdgeBuilder>();
    auto fill = std::make_unique<RasterFill>();
    fill->setKind(kFillClip);
    // The outlines of every shape of the subtree, each under its own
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
        if (item.node->content) {
            // A text field clips with what it draws (background, border,
            // glyphs).
            if (NodePaintData* drawn = item.node->content->paintData(item.matrix, SCXFORM(), context_)) {
                builder->setFill(fill.get(), nullptr, kRuleNonZero);
                addFillEdges(*drawn, *builder);
            }
        } else {
            addFilledOutlines(item.node, item.matrix, context_->aaFactor, *builder, fill.get());
        }
        if (item.depth + 1 >= kMaxDepth)
            continue;
        for (DisplayNode* c = item.node->firstChild; c; c = c->nextSibling)
            pending.push_back({c, concatenated(c->matrix, contentMatrix(item.node, item.matrix)), item.depth + 1});
    }
    return addClip(std::move(builder), std::move(fill), enclosing);
}

RasterFill* PaintPass::rectangleClip(const SRECT& area, const SMATRIX& matrix, uintptr_t enclosing) {
    auto builder = std::make_unique<ShapeEdgeBuilder>();
    auto fill = std::make_unique<RasterFill>();
    fill->setKind(kFillClip);
    builder->setFill(fill.get(), nullptr, kRuleNonZero);
    builder->moveTo(matrix.transformPoint(SPOINT{area.xmin, area.ymin}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmax, area.ymin}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmax, area.ymax}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmin, area.ymax}));
    builder->lineTo(matrix.transformPoint(SPOINT{area.xmin, area.ymin}));
    return addClip(std::move(builder), std::move(fill), enclosing);
}

RasterFill* PaintPass::addClip(std::unique_ptr<ShapeEdgeBuilder> builder, std::unique_ptr<RasterFill> fill,
                               uintptr_t enclosing) {
    if (!builder->edges())
        return nullptr;
    fill->build(context_);
    RasterFill* clipFill = fill.get();
    fill->nextFill = nullptr;
    if (!context_->addFills(builder->edges(), clipFill, enclosing, nullptr))
        return nullptr;
    clipEdges_.push_back(std::move(builder));
    clipFills_.push_back(std::move(fill));
    return clipFill;
}

}  // namespace tuvo
