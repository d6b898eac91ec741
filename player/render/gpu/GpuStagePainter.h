// The display list drawn by the GPU renderer: the tree walked in depth order
// with the matrix (node twips to world units: device pixels times the
// anti-alias factor) and the concatenated colour transform carried down,
// as the software paint walk carries them. Shapes and morph shapes are read
// once per definition into vector meshes kept in a render cache and drawn
// on the GPU; masks and clip layers write the stencil; blend modes other
// than normal draw their subtree into a layer that is composited with the
// mode. Content that has no GPU form yet (drawing-API content, static and
// edit text, placed bitmaps) is painted by the software rasterizer into a
// scratch tile of its device bounds and drawn as a textured quad, so every
// node shows.
//
// A painter belongs to one renderer and runs on its thread inside a frame;
// it keeps GL objects (the meshes' programs are the renderer's, the tile
// texture is the painter's) that releaseGl drops on context loss.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/display/RenderState.h"
#include "player/render/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
class GpuRenderer;
class GpuTarget;
class GpuTexture;
class MeshBuilder;
class NodeTilePainter;
class RenderCache;
class RenderCacheEntry;
class SolidColorPaint;
struct CharacterDef;

// What one frame drew (tests and benchmarks read it).
struct StagePaintCounts {
    int32_t meshes = 0;     // shape and morph cache entries drawn
    int32_t tiles = 0;      // nodes painted in software and drawn as textures
    int32_t masks = 0;      // masks and clip layers written to the stencil
    int32_t layers = 0;     // blend layers composited
};

class GpuStagePainter {
public:
    static constexpr int32_t kMaxDepth = 2048;

    explicit GpuStagePainter(GpuRenderer* renderer);
    ~GpuStagePainter();
    GpuStagePainter(const GpuStagePainter&) = delete;
    GpuStagePainter& operator=(const GpuStagePainter&) = delete;

    // One frame of the list into the target over the rectangles (device
    // pixels): cleared to the stage colour, then the tree where it touches
    // them. False when the renderer could not begin the frame.
    bool paint(DisplayList* list, GpuTarget* target, const SRECT* rects, int32_t count);
    // Drops the GL objects and the cached meshes (context loss, teardown).
    void releaseGl();

    const StagePaintCounts& lastCounts() const { return counts_; }
    RenderCache& cache() { return *cache_; }

private:
    enum class MaskPass : uint8_t { No, Yes };

    void paintChildren(DisplayNode* parent, const RenderState& state, int32_t depth, MaskPass mask);
    DisplayNode* paintClipBracket(DisplayNode* layer, const RenderState& parent, int32_t depth, MaskPass mask);
    void paintChild(DisplayNode* child, const RenderState& parent, int32_t depth, MaskPass mask);
    void paintContent(DisplayNode* node, const RenderState& state, MaskPass mask);
    // Writes the subtree's fills into a new stencil level; false when it
    // draws nothing (the content is then left unclipped).
    bool beginMaskOf(DisplayNode* top, const RenderState& state, int32_t depth);
    RenderCacheEntry* meshesOf(const CharacterDef* def);
    bool paintTile(DisplayNode* node, const RenderState& state);
    bool touchesFrame(const DisplayNode* node) const;
    bool contentFailed() const;

    GpuRenderer* renderer_;
    DisplayList* list_ = nullptr;
    std::unique_ptr<RenderCache> cache_;
    struct CachedMeshes {
        RenderCacheEntry* entry;
        const uint8_t* data;
    };
    std::unordered_map<const CharacterDef*, CachedMeshes> meshes_;
    // Morph shapes rebuild their meshes through the builder that read
    // them: it lives as long as the cache.
    std::unique_ptr<MeshBuilder> builder_;
    std::unique_ptr<NodeTilePainter> tiles_;
    std::unique_ptr<GpuTexture> tileTexture_;
    // Mask content writes the stencil only; its colour is never seen.
    std::unique_ptr<SolidColorPaint> maskPaint_;
    SRECT frameArea_ = SRECT::empty();  // device pixels, the union of the frame's rectangles
    int32_t targetWidth_ = 0;
    int32_t targetHeight_ = 0;
    StagePaintCounts counts_;
};

}  // namespace tuvo
