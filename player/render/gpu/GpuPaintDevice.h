// The GPU renderer as a paint device: the paint walk's draws drawn into a
// target (the window's framebuffer) over a frame's rectangles. Shapes,
// morph shapes and drawing-API content are drawn from meshes kept in the
// device's shape cache (made once per definition or recording); masks,
// clip layers and scroll rectangles write the stencil; the separable blend
// modes (multiply to hard light) draw their subtree into a layer that is
// composited with the mode. A cached node is drawn from its picture, which
// the device uploads when the picture's revision moves and runs the node's
// filters over on the GPU, keeping the result while only the node's
// placement changes. Video pictures are drawn from their decoder's YUV
// planes. Content that has no GPU form (text, placed bitmaps) is painted by
// the software rasterizer into a scratch tile of its device bounds and
// drawn as a textured quad, so every node shows; text that draws itself on
// the GPU (glyph atlases, run textures) is drawn over that tile.
//
// A device belongs to one renderer and runs on its thread inside a frame;
// it keeps GL objects (the meshes' programs are the renderer's, the tile
// texture is the device's) that releaseGl drops on context loss.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/base/RenderState.h"
#include "player/render/PaintDevice.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class BitmapTextures;
class PaintTargetBase;
class GpuFilterMaker;
class GpuRenderer;
class GpuShapeCache;
class GpuTarget;
class GpuTexture;
class GpuTextureView;
struct PictureProjection;
class NodeTilePainter;
class RenderCache;
class SolidColorPaint;
class VideoFrameTexture;
struct VideoFrame;

// What one frame drew (tests and benchmarks read it).
struct StagePaintCounts {
    int32_t meshes = 0;     // shape and morph cache entries drawn
    int32_t drawings = 0;   // drawing-API contents drawn from their meshes
    int32_t tiles = 0;      // nodes painted in software and drawn as textures
    int32_t masks = 0;      // masks, clip layers and scroll rectangles written to the stencil
    int32_t layers = 0;     // blend layers composited
    int32_t pictures = 0;   // cached nodes drawn from their pictures
    int32_t uploads = 0;    // pictures uploaded (and filtered) anew
    int32_t videos = 0;     // video pictures drawn from their planes
};

class GpuPaintDevice final : public PaintDevice {
public:
    explicit GpuPaintDevice(GpuRenderer* renderer);
    ~GpuPaintDevice() override;
    GpuPaintDevice(const GpuPaintDevice&) = delete;
    GpuPaintDevice& operator=(const GpuPaintDevice&) = delete;

    // One frame into the target over the rectangles (device pixels),
    // cleared first: beginFrame, the walk's draws, endFrame. False when the
    // renderer could not begin the frame (then no endFrame).
    bool beginFrame(GpuTarget* target, const SRECT* rects, int32_t count, const StageFrame& frame);
    void endFrame();
    // Drops the GL objects and the cached meshes (context loss, teardown).
    void releaseGl();

    const StagePaintCounts& lastCounts() const { return counts_; }
    RenderCache& cache();
    BitmapTextures& bitmapTextures();

    // PaintDevice
    int32_t aaFactor() const override { return aaFactor_; }
    int32_t qualityFlags() const override { return qualityFlags_; }
    bool touches(const SRECT& bounds) const override;
    bool runsFilters() const override { return true; }
    void pushLayer(const LayerRequest& layer, SCXFORM& transform) override;
    void popLayer() override;
    bool pushRectClip(const SRECT& area, const SMATRIX& matrix) override;
    bool beginClip(const SRECT& bounds) override;
    bool endClip() override;
    void popClip() override;
    void drawShape(PaintSource& source) override;
    void drawBitmap(PaintSource& source) override;
    void drawGlyphs(PaintSource& source) override;
    bool drawPicture(PaintSource& source) override;

private:
    struct Picture;
    static RenderState stateOf(const PaintSource& source);
    // A stencil level over a device area, its content drawn next.
    void beginMask(const SRECT& bounds);
    bool paintTile(PaintSource& source);
    // The source painted in software over tile (device pixels) and drawn.
    bool paintTileQuad(PaintSource& source, const SRECT& tile);
    bool drawProjectedPicture(GpuTextureView& view, const RenderState& at, const PictureProjection& projection,
                              int32_t shiftX, int32_t shiftY);
    bool uploadPicture(const PaintTargetBase& cache, const FilterList* filters, Picture& picture);
    void releaseSurfaces(Picture& picture);
    void agePictures();
    // Draws a video picture from its planes (converted by the renderer's
    // YUV programs); false when it has none to draw.
    bool paintVideo(const VideoFrame& frame, const RenderState& state);

    GpuRenderer* renderer_;
    std::unique_ptr<GpuShapeCache> shapes_;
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
    // Keyed by the record, which the device holds a reference on while it
    // keeps the picture.
    std::unordered_map<PaintTargetBase*, Picture> pictures_;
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
    // Which pushLayer calls opened a layer (by nesting, innermost last),
    // with their modes.
    // The mode each pushLayer opened (kNoLayer: none) and its shader.
    struct OpenLayer {
        int32_t mode;
        RasterShader* shader;
    };
    std::vector<OpenLayer> layers_;
    // Drawing the content of a clip: the stencil is being written.
    bool clipContent_ = false;
    uint64_t paints_ = 0;
    int32_t aaFactor_ = 1;
    // The frame's software sampling (StageFrame): the tiles paint with it.
    int32_t qualityFlags_ = 0;
    uint8_t linearAveraging_ = 0;
    SRECT frameArea_ = SRECT::empty();  // device pixels, the union of the frame's rectangles
    int32_t targetWidth_ = 0;
    int32_t targetHeight_ = 0;
    StagePaintCounts counts_;
};

}  // namespace tuvo
