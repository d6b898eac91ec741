// What a text line's display node draws: the line's glyphs, replayed from
// its glyph program, with coverage from the font engine's glyph scaler.
// A line upright on the device's pixel grid has the glyphs of its system
// faces drawn, run by run, by the device's glyph renderer into its
// picture, which is then its cache surface, composited one to one and
// kept across frames while matrix, colour transform and clip still serve;
// the glyphs of its other fonts are listed as glyph images in a glyph fill
// over it, as text fields list theirs. On the GPU path the glyphs of the
// other fonts inside the draw's clip are drawn from the renderer's glyph
// atlases instead, and the system-font glyphs are drawn once into a
// texture of the line's own, shown again while the picture serves.
// Any other line is painted into the picture, which the paint walk (and
// the GPU path's software tiles) draws as a bitmap fill; on the GPU path
// its glyphs are drawn as their outline meshes under the line's matrix
// instead. Colour glyphs are always painted into the picture.
#pragma once

#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/display/NodeContent.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/GlyphFillData.h"

namespace tuvo {

class DevicePixelsTexture;
class EngineGlyphOutlines;
class GlyphFillData;
struct FilledLineGlyph;
class TextCacheHandle;
class TextLineObject;
class TextPicture;
struct DeferredGlyph;
struct TextPixels;

class TextLineContent final : public NodeContent {
public:
    explicit TextLineContent(TextLineObject* line);
    ~TextLineContent() override;
    TextLineContent(const TextLineContent&) = delete;
    TextLineContent& operator=(const TextLineContent&) = delete;

    // The line was laid out again: the picture is made anew.
    void changed();

    SRECT localBounds() override;
    NodePaintData* paintData(const SMATRIX& matrix, const SCXFORM& colorTransform, RasterContext* context) override;
    NodePaintData* clipData(const SMATRIX& matrix, RasterContext* context) override;
    bool drawGpuClip(GpuRenderer* renderer, const SMATRIX& matrix, const GpuPaint* paint) override;
    bool beginGpuText(const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
                      const SRECT& clip) override;
    void drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth, int32_t scratchHeight) override;
    // The glyph meshes made for the GPU path so far (tests).
    size_t glyphShapeCount() const { return shapes_ ? shapes_->count() : 0; }
    // Times the system-font glyphs were drawn into the line's cache
    // surface (or, on the GPU path, its texture), and whether it holds one
    // now (tests).
    int32_t deviceDraws() const { return deviceDraws_; }
    bool holdsCacheSurface() const { return picture_ && deviceRoute_; }

private:
    void releaseTaken();
    void dropPicture();
    void holdCacheSurface();
    void drawDeviceRuns(TextPicture& picture, TextPixels& target, int32_t x, int32_t y);
    void drawDeviceTexture(GpuRenderer* renderer, const SRECT& clip);
    void addFilledGlyphs(const std::vector<FilledLineGlyph>& filled, const SMATRIX& matrix);

    TextLineObject* line_;
    std::unique_ptr<TextPicture> picture_;
    // The picture holds the system-font glyphs, drawn by the device's
    // glyph renderer: it is the line's cache surface, registered in the
    // player's pixel cache, which may give it up between frames.
    bool deviceRoute_ = false;
    int32_t deviceDraws_ = 0;
    std::unique_ptr<TextCacheHandle> cacheHandle_;
    // On the GPU path the picture left the system-font glyphs out; they
    // are drawn from deviceTexture_, made for the picture of
    // textureGeneration_ over textureArea_ (device pixels).
    bool deviceLeft_ = false;
    uint64_t pictureGeneration_ = 0;
    uint64_t textureGeneration_ = 0;
    SRECT textureArea_ = SRECT::empty();
    std::unique_ptr<DevicePixelsTexture> deviceTexture_;
    // The GPU path asked for the glyphs inside gpuClip_ (device pixels);
    // those the paint handed over (an image reference each until drawn).
    bool gpuAsked_ = false;
    SRECT gpuClip_ = SRECT::empty();
    std::vector<DeferredGlyph> taken_;
    std::unique_ptr<GlyphFillData> gpuFill_;
    // The draw's matrix (twips to world units) and colour transform; the
    // picture left its glyphs to outlineRecords_ (placed in the line's
    // twips, their meshes in shapes_).
    SMATRIX gpuMatrix_{};
    SCXFORM gpuColorTransform_;
    bool leftOutlines_ = false;
    std::vector<GpuGlyphRecord> outlineRecords_;
    std::unique_ptr<EngineGlyphShapes> shapes_;
    // The font engine's outlines of the glyphs filled as shapes, and the
    // edges the line clips with as a mask.
    std::unique_ptr<EngineGlyphOutlines> outlines_;
    std::unique_ptr<NodePaintData> clip_;
};

}  // namespace tuvo
