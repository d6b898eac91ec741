// The content of a text field's display node: the engine (RichEdit) with
// its renderer, the field's colours and limits, and the picture the paint
// walk composites. A field placed from a DefineEditText definition reads
// its record here; a field made by script starts from the script defaults.
//
// Drawing: the field is painted into a picture of its area in device
// pixels (background, border, lines) and the picture is handed to the
// rasterizer as a bitmap fill over the field's quadrilateral, so that clips,
// masks, layers and colour transforms apply to it as to any shape. The
// picture is kept until the field, its matrix, its colour transform or the
// anti-alias factor changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/display/NodeContent.h"
#include "player/text/CsmSettingsRegistry.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/GlyphFillData.h"

namespace tuvo {

class BoundTextField;
class CorePlayer;
class DeviceTextCache;
class DeviceTextRenderer;
class DisplayNode;
class InlineObjectHost;
class RichEdit;
class SwfMovie;
class TextPicture;
struct DeferredGlyph;
struct DeviceTextRun;

class TextFieldContent final : public NodeContent {
public:
    // A field of the given SWF version with no definition: read-only, 100
    // by 100 pixels, in the fallback format of a definition without a font.
    explicit TextFieldContent(uint32_t swfVersion);
    ~TextFieldContent() override;
    TextFieldContent(const TextFieldContent&) = delete;
    TextFieldContent& operator=(const TextFieldContent&) = delete;

    // Reads a DefineEditText record (from its flags word): flags, limits,
    // layout, default formats, variable name and initial text; the field's
    // rectangle is the definition's bounds.
    void readDefinition(const DisplayNode* node);

    RichEdit& edit() { return *edit_; }
    // Where the field's embedded fonts are defined: its own movie, then
    // the root movie.
    void setFontMovies(SwfMovie* own, SwfMovie* root);
    // The side that makes the display objects of the field's img elements.
    void setObjectHost(std::unique_ptr<InlineObjectHost> host);
    InlineObjectHost* objectHost() const { return objectHost_.get(); }
    EmbeddedFontSource& embeddedFonts() { return fonts_; }
    // After a change that shows: fits an autoSize field and drops the
    // picture. With the field's node, the field first follows the transform
    // the node is shown under (text set, selection moved: what scripts read
    // next is laid out as it will be drawn).
    void changed(const DisplayNode* node = nullptr);
    // Takes the transform of the node's twips to the device: its matrix and
    // its ancestors' under the stage's when it is on a display list, else
    // the stage's own scale of a pixel per 20 twips.
    void followNode(const DisplayNode* node);
    // The node that owns the field (it deletes the field before it goes).
    void setNode(const DisplayNode* node) { node_ = node; }
    // The player of the field's movie or script (its telemetry session
    // hears of the field's text while the field is on no stage).
    void setPlayer(CorePlayer* player) { player_ = player; }
    const DisplayNode* node() const { return node_; }

    SRECT localBounds() override;
    int32_t pixelsPastFarEdges() override;
    NodePaintData* paintData(const SMATRIX& matrix, const SCXFORM& colorTransform, RasterContext* context) override;
    // On the GPU path a field upright on the pixel grid draws its
    // device-font runs from textures of the GPU renderer (kept per field
    // while the run's text, format and scale stay) and its advanced
    // anti-aliasing glyphs that lie wholly inside the draw's clip and the
    // view from the renderer's glyph atlases; a field of embedded fonts
    // under any matrix draws its outline glyphs as their meshes, cut to
    // the view; anything else, and colour glyphs, go in its picture.
    bool beginGpuText(const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
                      const SRECT& clip) override;
    void drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth, int32_t scratchHeight) override;
    // The runs' textures, once the field has drawn on the GPU (tests).
    DeviceTextCache* gpuTextCache() const { return textCache_.get(); }

    // Advanced anti-aliasing of the field's embedded-font text: its type,
    // grid fitting, thickness and sharpness.
    CsmTextSettings csm;
    uint32_t borderColor = 0xFF000000;
    uint32_t backgroundColor = 0xFFFFFFFF;
    std::string variableName;  // UTF-8
    // The field's entry in the player's table of fields bound to
    // variables, while it is bound (it leaves the table with the field).
    std::unique_ptr<BoundTextField> binding;

private:
    // Whether the field's glyphs are drawn as advanced anti-aliasing
    // images under its current transform.
    bool drawsGlyphImages();
    // Follows the node's matrix (twips to raster units); true when the
    // transform or the view changed.
    bool trackTransform(const SMATRIX& raster, int32_t aaFactor);
    // Tells the engine whether advanced anti-aliasing is asked for (the
    // field's settings, its node and the display list) or held (the player
    // closes).
    void askAdvancedAntiAliasing();
    void releaseAtlasGlyphs();

    const DisplayNode* node_ = nullptr;
    CorePlayer* player_ = nullptr;
    EmbeddedFontSource fonts_;
    std::unique_ptr<InlineObjectHost> objectHost_;
    std::unique_ptr<DeviceTextRenderer> renderer_;
    std::unique_ptr<RichEdit> edit_;
    std::unique_ptr<TextPicture> picture_;
    uint32_t pictureSettings_ = 0;  // the registry's settings generation it was painted under
    bool pictureGlyphImages_ = false;  // its glyphs were drawn as advanced anti-aliasing images
    // The GPU path asked for the next paint to leave the device-font runs
    // out; the picture was painted so, and the runs it left out with the
    // picture's twips-to-device-pixels mapping.
    bool gpuTextAsked_ = false;
    bool pictureLeftRuns_ = false;
    std::vector<DeviceTextRun> gpuRuns_;
    double runScale_ = 0, runTx_ = 0, runTy_ = 0;
    SCXFORM runColorTransform_;
    SRECT gpuClip_ = SRECT::empty();
    // Glyphs of this paint handed to the glyph atlases (an image reference
    // each until drawn).
    std::vector<DeferredGlyph> atlasGlyphs_;
    // Embedded glyphs the picture left out, drawn from their outlines
    // under the draw's matrix (twips to world units), through gpuFill_.
    std::vector<GpuGlyphRecord> outlineRecords_;
    SMATRIX gpuMatrix_{};
    std::unique_ptr<GlyphFillData> gpuFill_;
    std::unique_ptr<DeviceTextCache> textCache_;
};

// The content of a node placed from a DefineEditText definition.
NodeContent* makeEditTextContent(DisplayNode* node);

}  // namespace tuvo
