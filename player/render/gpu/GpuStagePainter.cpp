/*
 * Walks a display list and draws its nodes through the GPU renderer: as vector meshes, recorded
 * drawings, video frames, cached pictures, or software-painted tiles for the rest. paint opens the
 * frame, then paintChild and paintChildren recurse with a matrix and colour transform, while
 * paintClipBracket and beginMaskOf turn subtrees into masks. Node bounds are in supersampled units
 * and are divided by the anti-alias factor before they meet frameArea_, which is in target pixels.
 * Meshes, textures and pictures outlive a frame and are checked against a data pointer or revision
 * before reuse.
 */
#include "player/render/gpu/GpuStagePainter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/BitmapCache.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/EmbeddedVideo.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodeContent.h"
#include "player/display/PaintTarget.h"
#include "player/display/PaintWalk.h"
#include "player/display/Scale9Mapping.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/CharacterPixels.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/render/gl/GlHeaders.h"
#include "player/display/GpuDrawingReplay.h"
#include "player/display/GraphicsRecorder.h"
#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/DrawingShape.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/GpuFilter.h"
#include "player/render/gpu/GpuFilterMaker.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/MorphShape.h"
#include "player/render/gpu/NodeTilePainter.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/RenderCache.h"
#include "player/render/gpu/ShapeMeshReader.h"
#include "player/render/gpu/VideoFrameTexture.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The offset counts as well: with a multiplier of 0 and an offset of 128 the content still shows,
// so both must be zero before drawing can be skipped.
bool fullyTransparent(const SCXFORM& cx) { return cx.alphaMultiplier == 0 && cx.alphaOffset == 0; }

// Supersampled units to the device pixels they touch.
SRECT toDevicePixels(const SRECT& r, int32_t factor) {
    if (r.isEmpty())
        return r;
    // Integer division rounds toward zero, so negative values are negated first to round outward.
    // With a factor of 4, the span -5 to 5 becomes -2 to 2 and covers every pixel it touches. The
    // 64-bit sums keep extreme values from overflowing.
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
    // Rectangles are half-open: two that only share an edge, such as 0 to 10 and 10 to 20, give
    // xmin equal to xmax and count as empty.
    return r.xmin < r.xmax && r.ymin < r.ymax ? r : SRECT::empty();
}

// An empty operand is passed over, not merged, since its coordinates would stretch the result.
// paint relies on this when it grows frameArea_ from empty.
SRECT unite(const SRECT& a, const SRECT& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// Pictures not drawn for this many paints give up their GL objects.
constexpr uint64_t kPictureAge = 120;

}  // namespace

// The renderer is borrowed and has to outlive the painter, because the destructor still calls it
// through releaseGl.
GpuStagePainter::GpuStagePainter(GpuRenderer* renderer)
    : renderer_(renderer),
      cache_(std::make_unique<RenderCache>()),
      builder_(std::make_unique<MeshBuilder>()),
      drawingBuilder_(std::make_unique<MeshBuilder>()),
      bitmaps_(std::make_unique<BitmapTextures>(renderer)),
      tiles_(std::make_unique<NodeTilePainter>()),
      maskPaint_(std::make_unique<SolidColorPaint>()),
      filterMaker_(std::make_unique<GpuFilterMaker>(renderer)) {
    cache_->setCostLimit(RenderCache::kRendererBudget);
    // Drawings are in twips of any size.
    drawingBuilder_->setLargeCoordinates(true);
}

GpuStagePainter::~GpuStagePainter() {
    releaseGl();
}

void GpuStagePainter::releaseGl() {
    // A player shutting down takes its context with it: the names are
    // forgotten, not deleted.
    GlNameRelease names = renderer_->player() && renderer_->player()->shuttingDown() ? GlNameRelease::Forget
                                                                                     : GlNameRelease::Delete;
    for (auto& entry : pictures_) {
        dropPicture(entry.second);
        for (GpuTexture* t : {entry.second.texture.get(), entry.second.filtered.get()})
            if (t)
                t->release(renderer_, names);
        // Gives back the reference paintPicture took on the key when it made the entry.
        entry.first->release();
    }
    pictures_.clear();
    for (auto& entry : videos_)
        entry.second.texture->release(renderer_, names);
    videos_.clear();
    filterMaker_->release();
    bitmaps_->releaseGl(names);
    // The indexes are emptied before the cache, so eviction callbacks run by cache_->clear() find
    // nothing to erase.
    meshes_.clear();
    libraryBitmaps_.clear();
    drawings_.clear();
    cache_->clear();
    if (tileTexture_)
        tileTexture_->release(renderer_, names);
    tileTexture_.reset();
}

bool GpuStagePainter::contentFailed() const { return list_->player && list_->player->contentError(); }

// Tests only the node's own box, and empty bounds never touch; subtreeTouchesFrame is the one to
// ask when descendants matter.
bool GpuStagePainter::touchesFrame(const DisplayNode* node) const {
    if (node->bounds.isEmpty())
        return false;
    SRECT device = toDevicePixels(node->bounds, list_->aaFactor);
    return !intersectRects(device, frameArea_).isEmpty();
}

bool GpuStagePainter::subtreeTouchesFrame(const DisplayNode* node) const {
    // A container's own bounds are empty: its descendants' count. The walk
    // keeps its own stack (trees can be very deep).
    std::vector<const DisplayNode*> pending{node};
    while (!pending.empty()) {
        const DisplayNode* n = pending.back();
        pending.pop_back();
        if (touchesFrame(n))
            return true;
        // Only children are pushed, so siblings of the starting node are not tested. The order of
        // visits does not matter, as one hit settles the answer.
        for (const DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
    }
    return false;
}

bool GpuStagePainter::paint(DisplayList* list, GpuTarget* target, const SRECT* rects, int32_t count) {
    if (!list || !target || count <= 0)
        return false;
    list_ = list;
    counts_ = StagePaintCounts{};
    targetWidth_ = target->width();
    targetHeight_ = target->height();
    // The renderer keeps at most three rectangles; more become their union.
    SRECT kept[3];
    int32_t keptCount = 0;
    frameArea_ = SRECT::empty();
    for (int32_t i = 0; i < count; ++i) {
        // Clipping to the target comes first, so an off-screen rectangle neither widens frameArea_
        // nor takes one of the three slots.
        SRECT r = intersectRects(rects[i], SRECT{0, targetWidth_, 0, targetHeight_});
        if (r.isEmpty())
            continue;
        frameArea_ = unite(frameArea_, r);
        if (keptCount < 3)
            kept[keptCount++] = r;
    }
    if (frameArea_.isEmpty())
        return false;
    // The count is of the rectangles passed in, not of those kept: four with two off the target
    // also become the one union.
    if (count > 3) {
        kept[0] = frameArea_;
        keptCount = 1;
    }
    // An opaque stage forces the alpha byte, so 0x00336699 clears to 0xff336699; a transparent one
    // clears to zero.
    uint32_t clear = list->transparentBackground ? 0u : (list->backgroundColor | 0xff000000u);
    renderer_->setAntiAliasFactor(list->aaFactor);
    if (!renderer_->beginFrame(target, kept, keptCount, clear))
        return false;
    if (GlyphAtlasManager* atlases = renderer_->glyphAtlasIfMade())
        atlases->beginFrame();
    // A content error skips the walk or cuts it short, but the frame begun above is still ended
    // and counted.
    if (list->root && !contentFailed()) {
        RenderState stage;
        stage.matrix = list->stageMatrix;
        stage.colorTransform.setIdentity();
        paintChild(list->root, stage, 0, MaskPass::No);
    }
    renderer_->endFrame();
    // Pictures drawn in this frame were stamped with the count before this step, so they are one
    // paint old when agePictures compares them.
    ++paints_;
    agePictures();
    list_ = nullptr;
    return true;
}

// A clip layer takes its clipped siblings with it: paintClipBracket paints them and returns the
// first sibling past the bracket, and the walk goes on from there.
void GpuStagePainter::paintChildren(DisplayNode* parent, const RenderState& state, int32_t depth, MaskPass mask) {
    for (DisplayNode* c = parent->firstChild; c && !contentFailed();) {
        if (c->clipDepth() != 0) {
            c = paintClipBracket(c, state, depth, mask);
            continue;
        }
        paintChild(c, state, depth, mask);
        c = c->nextSibling;
    }
}

DisplayNode* GpuStagePainter::paintClipBracket(DisplayNode* layer, const RenderState& parent, int32_t depth,
                                               MaskPass mask) {
    // Siblings are taken to be in ascending depth, as the scan ends at the first one past the clip
    // depth. A layer with clip depth 5 followed by siblings at 3, 5 and 6 covers 3 and 5 and
    // returns the one at 6.
    int32_t last = layer->clipDepth();
    DisplayNode* after = layer->nextSibling;
    while (after && after->depth <= last)
        after = after->nextSibling;
    // A clip layer that encloses nothing shows nothing of what it clips.
    if (!layer->firstChild && layer->bounds.isEmpty())
        return after;
    // Inside a mask the clip layer's siblings add to the mask unclipped:
    // stencil levels do not nest within the writing of one.
    bool clipped = false;
    if (mask == MaskPass::No) {
        RenderState state;
        state.copyFrom(parent);
        state.matrix = concatenated(layer->matrix, parent.matrix);
        clipped = beginMaskOf(layer, state, depth + 1);
        if (!clipped)
            return after;
    }
    for (DisplayNode* s = layer->nextSibling; s != after && !contentFailed();) {
        if (s->clipDepth() != 0) {
            s = paintClipBracket(s, parent, depth, mask);
            continue;
        }
        paintChild(s, parent, depth, mask);
        s = s->nextSibling;
    }
    // Pairs with a beginMaskOf that returned true. While an outer mask is being written none was
    // begun here, so nothing may be popped.
    if (clipped)
        renderer_->popMask();
    return after;
}

// A true return leaves one mask level in force, which the caller must end with popMask after
// drawing the masked content. A false return leaves nothing to pop.
bool GpuStagePainter::beginMaskOf(DisplayNode* top, const RenderState& state, int32_t depth) {
    if (top->bounds.isEmpty())
        return false;
    SRECT bounds = intersectRects(toDevicePixels(top->bounds, list_->aaFactor), SRECT{0, targetWidth_, 0, targetHeight_});
    // A mask wholly off the target is still begun, with a zero rectangle, so the masked content
    // stays under a mask and the caller's popMask stays paired.
    renderer_->beginMask(bounds.isEmpty() ? SRECT{0, 0, 0, 0} : bounds);
    // Every shape of the subtree adds to the mask, visible or not.
    paintContent(top, state, MaskPass::Yes);
    paintChildren(top, state, depth + 1, MaskPass::Yes);
    renderer_->endMaskContent();
    counts_.masks += 1;
    return true;
}

// The depth limit bounds this recursion by leaving out whatever lies deeper. Masks pass their
// depth on too, so a mask subtree counts from where it is used.
void GpuStagePainter::paintChild(DisplayNode* child, const RenderState& parent, int32_t depth, MaskPass mask) {
    if (contentFailed() || depth + 1 >= kMaxDepth)
        return;
    // Invisible nodes and nodes that serve as masks are left out of normal painting only; while a
    // mask is being written they still add their shapes.
    if (mask == MaskPass::No && (!(child->flags & DisplayNode::kVisible) || (child->flags & DisplayNode::kIsMask)))
        return;
    RenderState state;
    state.copyFrom(parent);
    state.matrix = concatenated(child->matrix, parent.matrix);
    // The child's mapping holds while its subtree is drawn; the parent's
    // comes back with the return.
    struct Scale9Scope {
        const Scale9Mapping*& current;
        const Scale9Mapping* saved;
        ~Scale9Scope() { current = saved; }
    } scope{scale9_, scale9_};
    // Made only where a grid applies: the walk recurses as deep as the
    // tree, and most nodes have none.
    std::unique_ptr<Scale9Mapping> ownScale9;
    if (!child->scale9Grid().isEmpty() || (scope.saved && takesParentScale9(child))) {
        ownScale9 = std::make_unique<Scale9Mapping>();
        scale9_ = childScale9Mapping(child, parent.matrix, scope.saved, *ownScale9);
    } else {
        // A node that neither has a grid nor takes its parent's clears the mapping, so an
        // ancestor's grid does not reach the descendants below it.
        scale9_ = nullptr;
    }
    // The mask pass ends here: only the geometry matters to a mask, so the colour transform, blend
    // mode, bitmap cache and the child's own mask are not looked at.
    if (mask == MaskPass::Yes) {
        paintContent(child, state, mask);
        paintChildren(child, state, depth + 1, mask);
        return;
    }
    SCXFORM::concat(state.colorTransform, parent.colorTransform, child->colorTransform());
    bool masked = false;
    // The mask node may sit elsewhere in the tree, so its matrix comes from its own place and not
    // from this parent. The mask is begun before the layer and popped after it, so the layer is
    // composited while the mask still holds.
    if (DisplayNode* m = activeMask(child)) {
        RenderState maskState;
        maskState.matrix = nodeToDeviceMatrix(m);
        masked = beginMaskOf(m, maskState, depth);
    }
    // Modes that composite differently from normal draw the subtree into a
    // layer first; normal, layer and the unknown ones draw straight.
    uint8_t mode = child->blendMode();
    // The order of the tests means pushLayer is called only when the mode needs it and something
    // in the subtree meets the frame. If it fails, the subtree is drawn straight and no popLayer
    // follows.
    bool layered = mode >= kBlendMultiply && mode <= kBlendHardlight && subtreeTouchesFrame(child) &&
                   renderer_->pushLayer(nullptr);
    if (child->bitmapCache && bitmapCacheRequest(child)) {
        // The picture holds the whole subtree; a node without one (too
        // large, empty) is drawn as any other.
        SRECT area = toDevicePixels(child->bitmapCache->deviceBounds, list_->aaFactor);
        // An off-frame or fully transparent picture counts as handled, which spares its refresh
        // and upload. Only a false from paintPicture falls through to ordinary drawing, still
        // inside the mask and layer opened above.
        if (intersectRects(area, frameArea_).isEmpty() || fullyTransparent(state.colorTransform) ||
            paintPicture(child, state)) {
            if (layered) {
                renderer_->popLayer(mode);
                counts_.layers += 1;
            }
            if (masked)
                renderer_->popMask();
            return;
        }
    }
    if (!fullyTransparent(state.colorTransform) || child->firstChild) {
        // The box test limits the node's own content only; the children are walked regardless and
        // test themselves.
        if (touchesFrame(child) && !fullyTransparent(state.colorTransform))
            paintContent(child, state, mask);
        paintChildren(child, state, depth + 1, mask);
    }
    if (layered) {
        renderer_->popLayer(mode);
        counts_.layers += 1;
    }
    if (masked)
        renderer_->popMask();
}

namespace {

// The textures of the bitmaps a shape's fills name, found in the shape's
// movie; the meshes' entry keeps those it handed out.
class LibraryBitmapLookup final : public ShapeBitmapLookup {
public:
    using Find = std::function<std::shared_ptr<BitmapTexture>(uint16_t)>;
    explicit LibraryBitmapLookup(Find find) : find_(std::move(find)) {}
    GpuTextureSource* bitmapFor(uint16_t id, bool& translucent) override {
        std::shared_ptr<BitmapTexture> texture = find_(id);
        if (!texture)
            return nullptr;
        translucent = texture->core()->transparent();
        // The fill gets a raw pointer, so the texture is also held here. meshesOf moves this list
        // into the kept meshes, which keeps the textures alive for as long as the meshes stay
        // indexed.
        used.push_back(texture);
        return texture.get();
    }
    std::vector<std::shared_ptr<BitmapTexture>> used;

private:
    Find find_;
};

}  // namespace

std::shared_ptr<BitmapTexture> GpuStagePainter::libraryBitmap(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmap)
        return nullptr;
    auto found = libraryBitmaps_.find(def);
    // A kept texture is good only while the definition has the same data pointer. Otherwise a new
    // core is made and the slot is overwritten, or erased when there is no core.
    if (found != libraryBitmaps_.end() && found->second.data == def->data)
        return found->second.texture;
    BitmapDataCore* core = coreFromLibraryBitmap(def);
    if (!core) {
        libraryBitmaps_.erase(def);
        return nullptr;
    }
    // The texture holds its own reference on the core.
    std::shared_ptr<BitmapTexture> texture = bitmaps_->sourceFor(core);
    core->release();
    libraryBitmaps_[def] = LibraryBitmap{def->data, texture};
    return texture;
}

// Called between meshesOf and the draw each time a shape is painted, because the meshes are kept
// from one paint to the next and are not rebuilt for their bitmaps. A definition without kept
// meshes has nothing to refresh.
void GpuStagePainter::refreshMeshBitmaps(const CharacterDef* def) {
    auto found = meshes_.find(def);
    if (found == meshes_.end())
        return;
    for (const std::shared_ptr<BitmapTexture>& bitmap : found->second.bitmaps)
        bitmap->refresh();
}

RenderCacheEntry* GpuStagePainter::meshesOf(const CharacterDef* def) {
    auto found = meshes_.find(def);
    if (found != meshes_.end()) {
        // A definition freed and another made at its address is told apart
        // by its data.
        if (found->second.data == def->data && found->second.entry)
            return found->second.entry;
        if (found->second.entry)
            delete found->second.entry;
        meshes_.erase(found);
    }
    // The reader needs a real length to know where the records end, so a definition without one
    // yields no meshes.
    if (!def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return nullptr;
    SwfReader reader;
    reader.init(def->data, 0, def->dataLength);
    ShapeParseContext context;
    context.reader = &reader;
    // A definition without an owner is read as version 51, and with no movie to search, its bitmap
    // fills find no texture.
    context.swfVersion = def->owner ? def->owner->swfVersion() : 51;
    SwfMovie* movie = def->owner;
    LibraryBitmapLookup bitmaps(
        [this, movie](uint16_t id) { return libraryBitmap(movie ? movie->findCharacter(id) : nullptr); });
    context.bitmaps = &bitmaps;
    LineStyleKind lines = LineStyleKind::Basic;
    CoordinateRange range = CoordinateRange::Small;
    SRECT b = def->bounds;
    // The small range holds only while every edge lies within -32767 to 32767: an xmax of 32767
    // stays small, 32768 makes the whole shape large.
    if (!b.isEmpty() && (b.xmin < -32767 || b.ymin < -32767 || b.xmax > 32767 || b.ymax > 32767))
        range = CoordinateRange::Large;
    MeshBuilder& builder = *builder_;
    ShapeMeshReader shapes;
    RenderCacheEntry* entry = nullptr;
    if (def->kind == kCharShape) {
        bool rgba = def->tagCode == kTagDefineShape3 || def->tagCode == kTagDefineShape4;
        context.colors = rgba ? Alpha::With : Alpha::Without;
        context.evenOdd = true;
        if (def->tagCode == kTagDefineShape4) {
            lines = LineStyleKind::Extended;
            // The shape's flag turns even-odd filling off only from version 10 on; a version 9
            // movie with the flag set is still filled even-odd.
            context.evenOdd = !((def->payload.shape.shapeFlags & 0x04) && context.swfVersion >= 10);
        }
        entry = shapes.readShape(builder, context, lines, range);
    } else if (def->kind == kCharMorphShape) {
        context.colors = Alpha::With;
        if (def->tagCode == kTagDefineMorphShape2)
            lines = LineStyleKind::Extended;
        MorphRecorder recorder(&builder);
        entry = shapes.readMorphShape(recorder, context, lines, range);
    }
    if (!entry)
        return nullptr;
    // Reached only after a successful read, which has filled the list of used bitmaps. A failed
    // read keeps nothing, so the next paint tries again.
    meshes_[def] = CachedMeshes{entry, def->data, std::move(bitmaps.used)};
    entry->setEvictionCallback(
        [](void* argument, RenderCacheEntry* evicted) {
            auto* index = static_cast<std::unordered_map<const CharacterDef*, CachedMeshes>*>(argument);
            // The callback is given the entry but not its definition, so the index is searched by
            // value. Erasing the slot also drops its references on the bitmaps.
            for (auto i = index->begin(); i != index->end(); ++i)
                if (i->second.entry == evicted) {
                    index->erase(i);
                    return;
                }
        },
        &meshes_);
    cache_->insert(entry);
    return entry;
}

DrawingShape* GpuStagePainter::drawingOf(DisplayNode* node) {
    const GraphicsRecorder* recorder = node->graphics();
    // Drawings are indexed by the address of their recorder, and one is reused only while its
    // revision equals the recorder's. A recording that has moved on is built anew.
    auto found = drawings_.find(recorder);
    if (found != drawings_.end()) {
        if (found->second->revision == recorder->revision())
            return found->second;
        delete found->second;
        drawings_.erase(found);
    }
    std::unique_ptr<DrawingShape> built =
        buildDrawingShape(*recorder, *drawingBuilder_, *bitmaps_, GraphicsRecorder::contentVersion(node));
    DrawingShape* shape = built.release();
    drawings_[recorder] = shape;
    shape->setEvictionCallback(
        [](void* argument, RenderCacheEntry* evicted) {
            auto* index = static_cast<std::unordered_map<const void*, DrawingShape*>*>(argument);
            auto i = index->find(static_cast<DrawingShape*>(evicted)->recorder);
            // Another shape may have taken the recorder's slot, so only the evicted one is
            // removed.
            if (i != index->end() && i->second == evicted)
                index->erase(i);
        },
        &drawings_);
    cache_->insert(shape);
    return shape;
}

// Tries the ways to draw in a fixed order: video, recorded drawing, shape meshes, then a software
// tile for what remains. A node with a content object goes to the tile, since each of the earlier
// ways asks for its absence.
void GpuStagePainter::paintContent(DisplayNode* node, const RenderState& state, MaskPass mask) {
    const CharacterDef* def = node->def;
    if (def && def->kind == kCharAlias)
        def = def->aliasTarget();
    if (def && def->kind == kCharVideo && !node->content && mask == MaskPass::No && paintVideo(node, state))
        return;
    Scale9Grid grid;
    const Scale9Grid* gridOrNull = nullptr;
    // The grid is left out while a mask is written, so gridOrNull stays null for it.
    if (scale9_ && mask == MaskPass::No) {
        grid = Scale9Grid::of(*scale9_);
        gridOrNull = &grid;
    }
    if (!node->content && node->graphics() && !(def && def->kind == kCharBitmapWrapper)) {
        DrawingShape* drawing = drawingOf(node);
        drawing->draw(renderer_, state, gridOrNull, mask == MaskPass::Yes ? maskPaint_.get() : nullptr);
        counts_.drawings += 1;
        return;
    }
    bool drawsShape = !node->content && !node->graphics() && def &&
                      (def->kind == kCharShape || def->kind == kCharMorphShape) && hasShapeRecords(def);
    if (drawsShape) {
        RenderCacheEntry* entry = meshesOf(def);
        // Without meshes the shape is not drawn at all; it does not fall back to a tile.
        if (!entry)
            return;
        refreshMeshBitmaps(def);
        if (def->kind == kCharShape) {
            auto* shape = static_cast<ShapeCacheEntry*>(entry);
            if (mask == MaskPass::Yes) {
                for (VectorMesh* m = shape->first(); m; m = m->next)
                    m->draw(renderer_, state, nullptr, maskPaint_.get());
                // The loop draws the meshes one by one and not through the entry's own draw, so
                // the entry is touched by hand.
                shape->touch();
            } else {
                shape->draw(renderer_, state, gridOrNull);
            }
        } else {
            auto* morph = static_cast<MorphCacheEntry*>(entry);
            // The ratio is scaled to a fraction of the morph: 0 gives 0.0, 65535 gives 1.0 and
            // 32768 lands close to one half.
            morph->draw(renderer_, state, gridOrNull, static_cast<float>(node->ratio()) / 65535.0f);
        }
        counts_.meshes += 1;
        return;
    }
    paintTile(node, state);
}

bool GpuStagePainter::paintTile(DisplayNode* node, const RenderState& state) {
    int32_t aa = list_->aaFactor;
    // Only the part inside the frame is painted and uploaded, so a large node costs no more than
    // the area being redrawn.
    SRECT tile = intersectRects(toDevicePixels(node->bounds, aa), frameArea_);
    if (tile.isEmpty())
        return false;
    // Text the content draws from textures of its own (runs, glyph
    // atlases), over the tile of the rest.
    NodeContent* content = node->content;
    // Asked before the tile is painted, while the text itself is drawn after it and so lands on
    // top. Text alone counts as drawn even when the tile fails.
    bool gpuText = content && content->beginGpuText(state.matrix, state.colorTransform, aa, tile);
    bool drawn = paintTileQuad(node, state, tile);
    if (gpuText && !contentFailed()) {
        content->drawGpuText(renderer_, tile, targetWidth_, targetHeight_);
        drawn = true;
    }
    return drawn;
}

bool GpuStagePainter::paintTileQuad(DisplayNode* node, const RenderState& state, const SRECT& tile) {
    int32_t aa = list_->aaFactor;
    // The colour transform is handed to the tile painter along with the matrix, so the quad's own
    // state below is given only a position.
    bool painted = tiles_->paint(node, state.matrix, state.colorTransform, aa, tile, targetWidth_, targetHeight_);
    if (contentFailed() || !painted) {
        tiles_->release();
        return false;
    }
    int32_t w = tile.xmax - tile.xmin, h = tile.ymax - tile.ymin;
    if (!tileTexture_)
        tileTexture_.reset(renderer_->createTexture(this));
    bool uploaded = tileTexture_->allocate(renderer_, w, h, kTexelBgraPremultiplied) &&
                    tileTexture_->upload(renderer_, 0, 0, w, h, tiles_->row(0), tiles_->rowBytes(),
                                         kTexelBgraPremultiplied, nullptr);
    // The upload reads the painter's rows, so they are released only after it, whether or not it
    // succeeded.
    tiles_->release();
    if (!uploaded)
        return false;
    uint32_t flags = kSourceTranslucent;
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    // Premultiplied B G R A rows: red and blue exchanged in the program
    // where GL keeps them as R G B A.
    GpuTextureView source(tileTexture_.get(), flags);
    RenderState at;
    // Tile corners are in device pixels while the renderer's matrices are in supersampled units: a
    // tile at x 10 with a factor of 4 is placed at 40.
    at.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, tile.xmin * aa, tile.ymin * aa, kMatrixFixed};
    bool drawn = renderer_->drawImageRect(&source, at, aa, GpuRenderer::Flip::No);
    // The tile texture is painted again for the next node: the quad goes
    // out now, not with a later batch.
    renderer_->flushBatch();
    counts_.tiles += drawn ? 1 : 0;
    return drawn;
}

bool GpuStagePainter::paintPicture(DisplayNode* node, const RenderState& state) {
    PaintTarget* cache = node->bitmapCache;
    int32_t aa = list_->aaFactor;
    // The filters run here, on the GPU, over the picture painted without
    // them.
    if (!refreshBitmapCache(node, *cache, state.matrix, aa, CacheFilters::Leave) || contentFailed())
        return false;
    auto found = pictures_.find(cache);
    if (found == pictures_.end()) {
        // The entry is keyed by the cache's address, so it holds a reference to keep that address
        // from being reused. releaseGl and agePictures give it back.
        cache->retain();
        found = pictures_.emplace(cache, Picture{}).first;
    }
    Picture& picture = found->second;
    picture.lastUsed = paints_;
    // Uploading and filtering run only for a picture that is new, dropped or at another revision.
    // A failed upload leaves valid false, so the next paint tries again.
    if (!picture.valid || picture.revision != cache->revision) {
        if (!uploadPicture(*cache, node, picture))
            return false;
        counts_.uploads += 1;
    }
    RenderState at;
    // The colour transform is applied as the picture is drawn and is not part of its pixels, so a
    // fade needs no new upload.
    at.colorTransform = state.colorTransform;
    int32_t x = cache->offsetX, y = cache->offsetY;
    GpuTexture* shown = picture.texture.get();
    uint32_t flags = kSourceTranslucent;
    if (picture.hasFiltered) {
        // Filters can move the top left corner. With an offset of 100, a filteredAt of -8 and a
        // factor of 4, the quad is placed at (100 - 8) * 4 = 368. The filtered texture was
        // allocated as RGBA, so it needs no red and blue exchange.
        shown = picture.filtered.get();
        x += picture.filteredAt[0], y += picture.filteredAt[1];
    } else if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied)) {
        flags |= kSourceRedBlueSwapped;
    }
    GpuTextureView source(shown, flags);
    at.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, x * aa, y * aa, kMatrixFixed};
    bool drawn = renderer_->drawImageRect(&source, at, aa, GpuRenderer::Flip::No);
    renderer_->flushBatch();
    node->flags |= DisplayNode::kDrawn;
    counts_.pictures += drawn ? 1 : 0;
    // True even when no quad was drawn: a false would make paintChild paint the whole subtree
    // again in the ordinary way.
    return true;
}

bool GpuStagePainter::uploadPicture(const PaintTarget& cache, DisplayNode* node, Picture& picture) {
    // Both flags go down first, so any early return below leaves the picture marked for another
    // upload. The texture objects stay and are used again.
    dropPicture(picture);
    int32_t w = cache.width, h = cache.height;
    if (w <= 0 || h <= 0 || cache.pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    if (!picture.texture)
        picture.texture.reset(renderer_->createTexture(this));
    if (!picture.texture->allocate(renderer_, w, h, kTexelBgraPremultiplied) ||
        !picture.texture->upload(renderer_, 0, 0, w, h, reinterpret_cast<const uint8_t*>(cache.pixels.data()), w * 4, kTexelBgraPremultiplied, nullptr))
        return false;
    picture.revision = cache.revision;
    // Valid before any filter has run: if there are none, or they fail, the unfiltered picture is
    // what gets shown.
    picture.valid = true;
    const FilterList* filters = node->extras().filters;
    if (!filters || filters->empty())
        return true;
    // The filters in list order, each over the last one's result. Their
    // sizes follow the stage's scale, not the node's own; their pictures
    // are rows top-down whatever the display's orientation.
    uint32_t flags = kSourceTranslucent;
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    GpuTextureView uploaded(picture.texture.get(), flags);
    GpuTextureSource* source = &uploaded;
    FloatMatrix stage = toFloatMatrix(list_->stageMatrix);
    // The stage matrix takes twips to supersampled units, and 20 twips make a pixel. With a factor
    // of 4 and a stage scale of 0.2, unit is 5 and the filter scale is 0.2 * 5 = 1.
    float unit = 20.0f / static_cast<float>(list_->aaFactor);
    float scaleX = std::hypot(stage.a, stage.b) * unit, scaleY = std::hypot(stage.c, stage.d) * unit;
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
        // A filter that fails ends the chain, and the result of the ones before it is kept.
        // Position is handed to every filter in turn, and its final value places the picture.
        if (!filter->apply(source, GpuFilter::Final::IntoScratch, input, position, nullptr, scaleX, scaleY))
            break;
        OffscreenTarget* out = filter->result();
        if (!out)
            continue;
        // The previous result was this filter's source, so it can go back to the renderer only now
        // that the new one exists.
        if (result)
            renderer_->returnOffscreenTarget(kOffscreenCopy, result);
        result = out;
        source = out;
        input[1] = out->width();
        input[3] = out->height();
    }
    // Reached after a break as well, so the stage's orientation always comes back before anything
    // else is drawn.
    renderer_->setFlipped(flipped);
    filterMaker_->release();
    if (!result)
        return true;
    // The result is copied out of the renderer's target (whose texture may
    // be larger than what was drawn into it) into a texture of its own.
    int32_t rw = result->width(), rh = result->height();
    if (!picture.filtered)
        picture.filtered.reset(renderer_->createTexture(this));
    // Allocation is tested first, so the target is pushed only when the copy can go ahead, and
    // popTarget runs only after a push that succeeded.
    bool copied = picture.filtered->allocate(renderer_, rw, rh, kTexelRgba) && renderer_->pushTarget(result);
    if (copied) {
        copied = picture.filtered->bind(renderer_, 0, kFilterNearest);
        // Copies from the framebuffer now bound, the pushed target, starting at its origin and
        // taking only the rw by rh part that holds the picture.
        if (copied)
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, rw, rh);
        picture.filtered->unbind(renderer_, 0);
        renderer_->popTarget();
    }
    renderer_->returnOffscreenTarget(kOffscreenCopy, result);
    // If the copy failed, paintPicture shows the unfiltered texture and does not read filteredAt.
    picture.hasFiltered = copied;
    picture.filteredAt[0] = static_cast<int32_t>(std::lround(position[0]));
    picture.filteredAt[1] = static_cast<int32_t>(std::lround(position[1]));
    return true;
}

void GpuStagePainter::dropPicture(Picture& picture) {
    picture.hasFiltered = false;
    picture.valid = false;
}

bool GpuStagePainter::paintVideo(DisplayNode* node, const RenderState& state) {
    EmbeddedVideo* video = node->mediaSource();
    // A false from here on sends paintContent on to its other ways of drawing, which for a video
    // ends at the tile.
    if (!video || !video->showFrame(node->def, node->ratio()))
        return false;
    FramePlanes planes;
    int32_t lumaStride = 0, chromaStride = 0, alphaStride = 0;
    if (!video->planes(planes, lumaStride, chromaStride, alphaStride))
        return false;
    int32_t w = video->picture()->width(), h = video->picture()->height();
    const SRECT& bounds = node->def->bounds;
    if (w <= 0 || h <= 0 || bounds.isEmpty())
        return false;
    VideoPicture& picture = videos_[video->serial()];
    picture.lastUsed = paints_;
    // Made as soon as the entry exists and before any return, as releaseGl and agePictures use the
    // texture without a null test.
    if (!picture.texture)
        picture.texture = std::make_unique<VideoFrameTexture>();
    VideoFrameTexture& frame = *picture.texture;
    if (!picture.valid || picture.revision != video->revision()) {
        bool alpha = planes.alpha != nullptr;
        // The codecs convert with BT.601 in video range.
        frame.setColorMatrix(VideoFrameTexture::ColorMatrix::Bt601, VideoFrameTexture::Range::Video);
        // A change of size, or alpha coming or going, needs another set of planes, so the old
        // texture is released and laid out again. Otherwise the rows are uploaded into the
        // existing one.
        bool sized = frame.frameWidth() == w && frame.frameHeight() == h && picture.alpha == alpha;
        if (!sized) {
            frame.release(renderer_, GlNameRelease::Delete);
            sized = frame.resize(w, h, alpha ? VideoFrameTexture::Layout::YuvAlpha : VideoFrameTexture::Layout::Yuv);
            picture.alpha = alpha;
        }
        if (!sized ||
            !frame.uploadYuvRows(planes.luma, planes.cb, planes.cr, planes.alpha, 0, h, lumaStride, chromaStride,
                                 alphaStride)) {
            // Marks the frame for another upload at the next paint, even if the video's revision
            // has not moved by then.
            picture.valid = false;
            return false;
        }
        picture.revision = video->revision();
        picture.valid = true;
    }
    // Picture pixels onto the definition's bounds (twips), read nearest
    // as the software path reads them.
    BitmapPaint paint;
    paint.image = &frame;
    paint.smooth = 0;
    paint.translucent = planes.alpha ? 1 : 0;
    // Scale and offset take picture pixels to twips: bounds 6400 twips wide over a 320 pixel frame
    // give 20 twips a pixel. The tests above rule out a division by zero.
    paint.setFloatMatrix({static_cast<float>(bounds.xmax - bounds.xmin) / static_cast<float>(w), 0, 0,
                          static_cast<float>(bounds.ymax - bounds.ymin) / static_cast<float>(h),
                          static_cast<float>(bounds.xmin), static_cast<float>(bounds.ymin)});
    // A refused paint still counts as handled, so the node is not painted a second time as a tile.
    if (!renderer_->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, state.blendMode, nullptr))
        return true;
    renderer_->fillRect(static_cast<float>(bounds.xmin), static_cast<float>(bounds.ymin),
                        static_cast<float>(bounds.xmax), static_cast<float>(bounds.ymax));
    counts_.videos += 1;
    return true;
}

void GpuStagePainter::agePictures() {
    for (auto i = pictures_.begin(); i != pictures_.end();) {
        // Counted in paints, not in time. A picture last drawn when paints_ was 0 is kept while
        // the count is at most 120 and goes when it reaches 121.
        if (i->second.lastUsed + kPictureAge >= paints_) {
            ++i;
            continue;
        }
        dropPicture(i->second);
        for (GpuTexture* t : {i->second.texture.get(), i->second.filtered.get()})
            if (t)
                t->release(renderer_, GlNameRelease::Delete);
        i->first->release();
        i = pictures_.erase(i);
    }
    for (auto i = videos_.begin(); i != videos_.end();) {
        if (i->second.lastUsed + kPictureAge >= paints_) {
            ++i;
            continue;
        }
        i->second.texture->release(renderer_, GlNameRelease::Delete);
        // Erasing returns the next iterator, so the loop steps forward by hand only for entries it
        // keeps.
        i = videos_.erase(i);
    }
}

}  // namespace tuvo
