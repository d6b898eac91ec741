// The display list drawn by the GPU renderer: the tree walked in depth order
// with the matrix (node twips to world units: device pixels times the
// anti-alias factor) and the concatenated colour transform carried down,
// as the software paint walk carries them. Shapes and morph shapes are read
// once per definition into vector meshes kept in a render cache and drawn
// on the GPU; masks and clip layers write the stencil; blend modes other
// than normal draw their subtree into a layer that is composited with the
// mode. A node with a bitmap cache (cacheAsBitmap, an opaque background or
// filters) is drawn from its picture: the software rasterizer paints it
// into the node's cache record, the painter uploads it when the record's
// revision moves, runs the node's filters over it on the GPU, and keeps the
// result while only the node's placement changes. Drawing-API content is
// replayed once per recording into meshes drawn on the GPU (its bitmap
// fills sample textures of the bitmaps' pixels). Video pictures are drawn
// from their decoder's YUV planes. Content that has no GPU
// form yet (static and edit text, placed bitmaps) is painted by the
// software rasterizer into a scratch tile of its device bounds and drawn
// as a textured quad, so every node shows.
//
// A painter belongs to one renderer and runs on its thread inside a frame;
// it keeps GL objects (the meshes' programs are the renderer's, the tile
// texture is the painter's) that releaseGl drops on context loss.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/base/RenderState.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
class GpuFilterMaker;
class GpuRenderer;
class GpuTarget;
class GpuTexture;
class BitmapTexture;
class BitmapTextures;
class DrawingShape;
class GraphicsRecorder;
class MeshBuilder;
class NodeTilePainter;
class PaintTarget;
class RenderCache;
class RenderCacheEntry;
class SolidColorPaint;
class VideoFrameTexture;
struct CharacterDef;
struct Scale9Mapping;

// What one frame drew (tests and benchmarks read it).
struct StagePaintCounts {
    int32_t meshes = 0;     // shape and morph cache entries drawn
    int32_t drawings = 0;   // drawing-API contents drawn from their meshes
    int32_t tiles = 0;      // nodes painted in software and drawn as textures
    int32_t masks = 0;      // masks and clip layers written to the stencil
    int32_t layers = 0;     // blend layers composited
    int32_t pictures = 0;   // cached nodes drawn from their pictures
    int32_t uploads = 0;    // pictures uploaded (and filtered) anew
    int32_t videos = 0;     // video pictures drawn from their planes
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
    BitmapTextures& bitmapTextures() { return *bitmaps_; }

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
    // Uploads the changed pixels of the bitmaps a definition's meshes fill
    // with (before they draw: an upload rebinds texture units).
    void refreshMeshBitmaps(const CharacterDef* def);
    // The texture of a bitmap definition's pixels, made on first use; null
    // for another kind or pixels that cannot be decoded.
    std::shared_ptr<BitmapTexture> libraryBitmap(const CharacterDef* def);
    // The meshes of a node's drawing, built anew when the recording moved.
    DrawingShape* drawingOf(DisplayNode* node);
    bool paintTile(DisplayNode* node, const RenderState& state);
    // The node painted in software over tile (device pixels) and drawn.
    bool paintTileQuad(DisplayNode* node, const RenderState& state, const SRECT& tile);
    // Draws a cached node from its picture; false when it has none (it is
    // then drawn as any other node).
    bool paintPicture(DisplayNode* node, const RenderState& state);
    struct Picture;
    bool uploadPicture(const PaintTarget& cache, DisplayNode* node, Picture& picture);
    void dropPicture(Picture& picture);
    void agePictures();
    // Draws a video node's picture from the decoder's planes (converted by
    // the renderer's YUV programs); false when it has none to draw.
    bool paintVideo(DisplayNode* node, const RenderState& state);
    bool touchesFrame(const DisplayNode* node) const;
    // The node or any descendant meets the frame's area.
    bool subtreeTouchesFrame(const DisplayNode* node) const;
    bool contentFailed() const;

    GpuRenderer* renderer_;
    DisplayList* list_ = nullptr;
    std::unique_ptr<RenderCache> cache_;
    struct CachedMeshes {
        RenderCacheEntry* entry;
        const uint8_t* data;
        // The textures of the bitmaps its fills name.
        std::vector<std::shared_ptr<BitmapTexture>> bitmaps;
    };
    std::unordered_map<const CharacterDef*, CachedMeshes> meshes_;
    // Bitmap definitions' pixels as textures (a definition freed and another
    // made at its address is told apart by its data).
    struct LibraryBitmap {
        const uint8_t* data;
        std::shared_ptr<BitmapTexture> texture;
    };
    std::unordered_map<const CharacterDef*, LibraryBitmap> libraryBitmaps_;
    // Morph shapes rebuild their meshes through the builder that read
    // them: it lives as long as the cache.
    std::unique_ptr<MeshBuilder> builder_;
    // Drawings by recorder (a recorder's revisions are unique to it); the
    // entries live in the render cache.
    std::unordered_map<const void*, DrawingShape*> drawings_;
    std::unique_ptr<MeshBuilder> drawingBuilder_;
    std::unique_ptr<BitmapTextures> bitmaps_;
    std::unique_ptr<NodeTilePainter> tiles_;
    std::unique_ptr<GpuTexture> tileTexture_;
    // Mask content writes the stencil only; its colour is never seen.
    std::unique_ptr<SolidColorPaint> maskPaint_;
    // A cached node's picture as the GPU keeps it: the record's picture
    // uploaded, and the node's filters' result with where it lies from the
    // picture's corner (device pixels).
    struct Picture {
        std::unique_ptr<GpuTexture> texture;
        std::unique_ptr<GpuTexture> filtered;  // the filters' result
        bool hasFiltered = false;
        int32_t filteredAt[2] = {};            // its corner from the picture's
        uint32_t revision = 0;
        bool valid = false;
        uint64_t lastUsed = 0;
    };
    // Keyed by the record, which the painter holds a reference on while it
    // keeps the picture.
    std::unordered_map<PaintTarget*, Picture> pictures_;
    // The planes of video pictures, keyed by their decoder's serial, with
    // the picture's revision they hold.
    struct VideoPicture {
        std::unique_ptr<VideoFrameTexture> texture;
        uint32_t revision = 0;
        bool valid = false;
        bool alpha = false;  // the planes' layout: with an alpha plane
        uint64_t lastUsed = 0;
    };
    std::unordered_map<uint64_t, VideoPicture> videos_;
    std::unique_ptr<GpuFilterMaker> filterMaker_;
    // The scale-9 mapping the node being drawn goes through (its own
    // grid's, or for a shape its parent's), as the software walk makes it;
    // null outside a grid. Masks draw without it, as the software clip.
    const Scale9Mapping* scale9_ = nullptr;
    uint64_t paints_ = 0;
    SRECT frameArea_ = SRECT::empty();  // device pixels, the union of the frame's rectangles
    int32_t targetWidth_ = 0;
    int32_t targetHeight_ = 0;
    StagePaintCounts counts_;
};

}  // namespace tuvo
