#include "player/text/TextFieldContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/base/FloorHook.h"
#include "player/base/RenderState.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/display/PaintWalk.h"
#include "player/legacy/BoundVariableTable.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gpu/DeviceTextCache.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/text/CsmGlyphImages.h"
#include "player/text/DeviceFontTable.h"
#include "player/text/EditTextDefaults.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/GlyphFillData.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/TextFormatRecords.h"
#include "player/text/TextPicture.h"
#include "player/text/Utf16Buffer.h"

namespace tuvo {

namespace {

// The face record of a font character: DefineFont2 and DefineFont3 keep
// their flags byte before the name; DefineFont with a DefineFontInfo
// record keeps the name first and its info flags after it.
EditTextFont fontOfCharacter(const CharacterDef* def) {
    EditTextFont out;
    if (!def || def->kind != kCharFont)
        return out;
    const auto& f = def->payload.font;
    if (f.isFontFile) {
        out.kind = EditTextFont::Kind::Compact;
        return out;
    }
    if (def->tagCode == kTagDefineFont2 || def->tagCode == kTagDefineFont3) {
        const uint8_t* body = f.bodyData;
        if (!body || f.bodyLength < 3 || 3u + body[2] > f.bodyLength)
            return out;
        out.kind = EditTextFont::Kind::Outline;
        out.flags = body[0];
        out.name.assign(reinterpret_cast<const char*>(body + 3), strnlen(reinterpret_cast<const char*>(body + 3), body[2]));
        return out;
    }
    const uint8_t* info = f.infoData;
    if (!info || f.infoLength < 2 || 2u + info[0] > f.infoLength)
        return out;
    out.kind = EditTextFont::Kind::Info;
    out.name.assign(reinterpret_cast<const char*>(info + 1), strnlen(reinterpret_cast<const char*>(info + 1), info[0]));
    out.flags = info[1 + info[0]];
    return out;
}

// Where the field's node or an ancestor carries a 3D transform, the field
// lays out in that node's space (without its transform) at the stage's own
// scale of a pixel per 20 twips, as content seen in depth is laid out flat
// before it is turned: its measures and wraps stay while the node turns.
// Sets raster (twips to raster units at factor aa) and answers true then.
// The display list of the stage the node is on (null: it is on none).
const DisplayList* displayListOf(const DisplayNode* node) {
    const DisplayNode* root = node;
    while (root && root->parent)
        root = root->parent;
    const auto* list = root ? static_cast<const DisplayList*>(root->displayList) : nullptr;
    return list && list->root == root ? list : nullptr;
}

bool layoutUnder3D(const DisplayNode* node, int32_t aa, SMATRIX* raster) {
    SMATRIX m{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    for (const DisplayNode* n = node; n; n = n->parent) {
        if (n->hasMatrix3D()) {
            SMATRIX plain;
            plain.setFloatScale(float(aa) / 20.0f, float(aa) / 20.0f);
            *raster = concatenated(m, plain);
            return true;
        }
        m = concatenated(m, n == node ? n->matrix : contentMatrix(n, n->matrix));
    }
    return false;
}

}  // namespace

// The painted field and what the rasterizer draws of it.
TextFieldContent::TextFieldContent(uint32_t swfVersion) {
    auto renderer = std::make_unique<EngineFontRenderer>();
    EngineFontRenderer* engine = renderer.get();
    renderer_ = std::move(renderer);
    edit_ = std::make_unique<RichEdit>(renderer_.get(), swfVersion);
    engine->attach(edit_.get(), &fonts_);
    edit_->telemetry = [this] {
        CorePlayer* player = player_;
        if (const DisplayList* list = displayListOf(node_))
            player = list->player;
        return player ? player->telemetry().session() : nullptr;
    };
    RichEdit& e = *edit_;
    e.flags = kEditReadOnly;
    e.charFormat.setFontName(kDefaultFieldFontName, int32_t(e.swfVersion()));
    e.charFormat.size = -240;
    e.charFormat.setColor(0);
    e.tagCharFormat = e.charFormat;
    e.tagParaFormat = e.paraFormat;
    followNode(nullptr);
    e.setBounds({0, 2000, 0, 2000});
    e.fullRelayout();
}

void TextFieldContent::followNode(const DisplayNode* node) {
    if (node)
        node_ = node;
    if (const DisplayList* list = displayListOf(node)) {
        SMATRIX raster;
        if (!layoutUnder3D(node, list->aaFactor, &raster))
            raster = nodeToDeviceMatrix(node);
        trackTransform(raster, list->aaFactor);
        return;
    }
    // Off any display list a field measures as on a stage shown at its own
    // size.
    SMATRIX unplaced;
    unplaced.setFloatScale(0.05f, 0.05f);
    trackTransform(unplaced, 1);
}

bool TextFieldContent::trackTransform(const SMATRIX& raster, int32_t aaFactor) {
    SMATRIX layout;
    if (!RichEdit::layoutMatrixFor(raster, aaFactor, edit_->embedFonts(), &layout))
        return false;
    askAdvancedAntiAliasing();
    return edit_->updateTransform(layout, aaFactor);
}

void TextFieldContent::askAdvancedAntiAliasing() {
    RichEdit& e = *edit_;
    const DisplayList* list = node_ ? node_->getDisplayList() : nullptr;
    const CorePlayer* player = list ? list->player : nullptr;
    // While the player closes or a quit is pending the decision stays.
    e.advancedAntiAliasingHeld = player && (player->isClosing() || player->reset().isQuitting());
    // The switch of the movie that owns the field (TextRenderer.antiAliasType).
    SwfMovie* movie = fonts_.movie();
    int32_t movieSwitch = movie ? movie->textAntiAliasType : 999;
    // Glyph images need the field's node, drawn neither as a clip nor
    // under a mask, and a display list whose anti-alias factor is below 5.
    e.advancedAntiAliasingAsked =
        e.embedFonts() && csm.effectiveAntiAliasType(movieSwitch, int32_t(e.swfVersion())) == CsmTextSettings::kAdvanced &&
        node_ && allowsGlyphImages(node_) && (!list || list->aaFactor < 5);
}

TextFieldContent::~TextFieldContent() {
    // The objects' host goes first: the engine no longer calls it.
    if (edit_)
        edit_->objectHost = nullptr;
    releaseAtlasGlyphs();
}

void TextFieldContent::setFontMovies(SwfMovie* own, SwfMovie* root) {
    fonts_.setMovies(own, root);
    edit_->invalidateMetrics();
    edit_->fullRelayout();
    picture_.reset();
}

void TextFieldContent::readDefinition(const DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    if (!def || def->kind != kCharEditText || !def->data || def->dataLength <= 0 ||
        def->dataLength == CharacterDef::kLengthUnknown)
        return;
    SwfMovie* movie = def->owner;
    fonts_.setMovies(movie, nullptr);
    bool as3 = movie && movie->isActionScript3;
    size_t length = size_t(def->dataLength);
    EditTextRecord record = readEditTextRecord(def->data, length, as3);
    RichEdit& e = *edit_;
    e.definedByTag = true;
    // The record's low 16 bits are the engine's flags word; a border also
    // draws the background.
    e.flags = record.flags & 0xFFFF & ~uint32_t(kEditRecordHasText);
    if (e.flags & kEditBorder)
        e.flags |= kEditBackground;
    e.autoSize = (record.flags & kEditRecordAutoSize) ? AutoSizeMode::Left : AutoSizeMode::None;
    e.maxChars = record.maxLength;
    variableName = record.variableName;
    TextMarkup markup = (record.flags & kEditHtml) ? TextMarkup::Html : TextMarkup::Plain;
    EditTextFontSource fonts;
    fonts.secondGenerationScript = as3;
    fonts.byId = [movie](uint16_t id) { return fontOfCharacter(movie ? movie->findCharacter(id) : nullptr); };
    applyEditTextDefaults(def->data, length, e.swfVersion(), markup, fonts, e.charFormat, &e.paraFormat);
    if (record.hasLayout) {
        e.paraFormat.leftMargin = record.leftMargin;
        e.paraFormat.rightMargin = record.rightMargin;
        e.paraFormat.indent = record.indent;
        e.paraFormat.leading = record.leading;
        if (markup == TextMarkup::Plain)
            e.paraFormat.align = record.align;
    }
    e.tagCharFormat = e.charFormat;
    e.tagParaFormat = e.paraFormat;
    e.setBounds(def->bounds);
    // A definition without anti-aliasing settings draws its embedded fonts
    // the ordinary way.
    csm = CsmTextSettings::fromDefinitionData(def->payload.text.csmData, def->payload.text.csmLength);
    Utf16Buffer text;
    if (record.hasText) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.text.data());
        if (e.swfVersion() >= 6) {
            text.fromUtf8(bytes, record.text.size());
        } else if (char16_t* units = legacyBytesToUtf16(bytes, 0, int64_t(record.text.size()))) {
            text.assign(units, int64_t(std::char_traits<char16_t>::length(units)));
            std::free(units);
        }
    }
    e.setText(text.units, text.length, markup);
    changed();
}

void TextFieldContent::setObjectHost(std::unique_ptr<InlineObjectHost> host) {
    objectHost_ = std::move(host);
    edit_->objectHost = objectHost_.get();
}

void TextFieldContent::changed(const DisplayNode* node) {
    if (node)
        followNode(node);
    edit_->placeInlineObjects();
    SRECT before = edit_->bounds;
    edit_->syncAutoSize();
    // Fitting moved the field's edges: the objects' masks follow them.
    if (!(edit_->bounds == before))
        edit_->placeInlineObjects();
    picture_.reset();
}

SRECT TextFieldContent::localBounds() { return edit_->layoutBounds(); }

int32_t TextFieldContent::pixelsPastFarEdges() { return (edit_->flags & kEditBorder) ? 1 : 0; }

NodePaintData* TextFieldContent::paintData(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                           RasterContext* context) {
    // Device-font text is laid out for the pixels it is drawn on (flat
    // under a node turned in depth).
    int32_t aa = context ? context->aaFactor : 1;
    SMATRIX raster = matrix;
    if (node_)
        layoutUnder3D(node_, aa, &raster);
    if (trackTransform(raster, aa))
        picture_.reset();
    // Decided before the picture is reused: a mask or clip that came or
    // went since changes how the glyphs are drawn.
    bool glyphImages = drawsGlyphImages();
    uint32_t settings = CsmSettingsRegistry::instance().settingsGeneration;
    // On the GPU path glyphs wholly inside the draw's clip go to the atlases.
    const SRECT* takeArea = gpuTextAsked_ ? &gpuClip_ : nullptr;
    std::vector<DeferredGlyph>* taken = gpuTextAsked_ ? &atlasGlyphs_ : nullptr;
    if (picture_ && pictureSettings_ == settings && pictureLeftRuns_ == gpuTextAsked_ &&
        pictureGlyphImages_ == glyphImages && picture_->serves(matrix, colorTransform, context))
        return picture_->data(takeArea, taken);
    picture_.reset();
    gpuRuns_.clear();
    outlineRecords_.clear();
    pictureLeftRuns_ = false;
    std::unique_ptr<TextPicture> picture = TextPicture::begin(matrix, colorTransform, context, edit_->layoutBounds());
    if (!picture)
        return nullptr;
    TextPixels target{picture->pixels(), picture->width(), picture->height(), picture->width()};
    // Runs leave the picture only where its pixels are the device's.
    bool leaveRuns = gpuTextAsked_ && picture->upright() && !glyphImages;
    // Advanced anti-aliasing glyphs on the device's grid are drawn by a
    // glyph fill over the picture.
    bool glyphFill = glyphImages && picture->upright();
    // A turned field (at one scale, not mirrored) has them rasterized
    // turned, on the device's grid, over its resampled picture.
    double device[6] = {picture->deviceA(), picture->deviceB(), picture->deviceC(),
                        picture->deviceD(), picture->deviceTx(), picture->deviceTy()};
    double xScale = std::hypot(device[0], device[1]), yScale = std::hypot(device[2], device[3]);
    bool turnedFill = glyphImages && !picture->upright() && device[0] * device[3] - device[1] * device[2] > 0 &&
                      std::fabs(xScale - yScale) <= 1e-6 * std::max(xScale, yScale);
    std::vector<DeferredGlyph> glyphs;
    TextPaintOutputs outputs;
    outputs.deviceRuns = leaveRuns ? &gpuRuns_ : nullptr;
    outputs.glyphs = glyphFill || turnedFill ? &glyphs : nullptr;
    outputs.glyphDevice = turnedFill ? device : nullptr;
    // Outline glyphs are drawn as their meshes under any matrix.
    outputs.outlines = gpuTextAsked_ && !glyphImages && edit_->embedFonts() ? &outlineRecords_ : nullptr;
    SwfMovie* movie = fonts_.movie();
    paintTextField(*edit_, TextFieldColors{borderColor, backgroundColor}, target, -picture->originX(),
                   -picture->originY(), picture->scale(), glyphImages ? &csm : nullptr,
                   movie ? movie->csmFonts.get() : nullptr, &outputs);
    // The picture serves the way it was asked for (one that could not
    // leave its runs holds them and hands none over).
    pictureLeftRuns_ = gpuTextAsked_;
    runScale_ = picture->scale();
    runTx_ = picture->deviceTx();
    runTy_ = picture->deviceTy();
    picture_ = std::move(picture);
    pictureSettings_ = settings;
    pictureGlyphImages_ = glyphImages;
    if (glyphFill)
        return picture_->finish(std::move(glyphs), outputs.clip, takeArea, taken);
    if (turnedFill)
        return picture_->finishTurned(std::move(glyphs), edit_->viewRect);
    return picture_->finish();
}

namespace {

// The runs of one field as the device-text textures ask for them: one
// run's format at the device scale.
class FieldRunRenderer final : public DeviceTextRunRenderer {
public:
    FieldRunRenderer(const DeviceTextRun& run, uint32_t swfVersion, double scale)
        : run_(run), swfVersion_(swfVersion), scale_(scale) {}

    DeviceFontRecord currentFont() override {
        const ECharFormat& f = run_.format;
        DeviceFontRecord r;
        r.name.assign(f.font.faceName().begin(), f.font.faceName().end());
        r.style = (f.flags & kCharBold ? 1 : 0) | (f.flags & kCharItalic ? 2 : 0);
        r.size = fixed(std::fabs(double(f.size)) * scale_);
        r.spacing = fixed(f.letterSpacing * scale_);
        r.kerning = EngineFontRenderer::kerns(f, swfVersion_);
        double metrics = run_.metricsScale > 0 ? scale_ / run_.metricsScale : scale_;
        r.ascent = int32_t(std::ceil(std::max(f.ascent, 0) * metrics));
        r.descent = int32_t(std::ceil(std::max(f.descent, 0) * metrics));
        return r;
    }
    double measureRun(const char16_t*, int32_t) override { return deviceTextRunAdvance(run_, swfVersion_) * scale_; }
    void renderRun(const char16_t*, int32_t, uint32_t color, double x, int32_t baseline, uint32_t* pixels,
                   int32_t width, int32_t height, int32_t stride) override {
        TextPixels target{pixels, width, height, stride};
        const int32_t clip[4] = {0, 0, width, height};
        drawDeviceTextRun(target, run_, swfVersion_, x - run_.pen * scale_, baseline - run_.baseline * scale_, scale_,
                          color, clip);
    }

private:
    static int32_t fixed(double v) { return int32_t(std::clamp(std::lround(v * 65536.0), -0x7FFFFFFFL, 0x7FFFFFFFL)); }

    const DeviceTextRun& run_;
    uint32_t swfVersion_;
    double scale_;
};

}  // namespace

void TextFieldContent::releaseAtlasGlyphs() {
    releaseGlyphList(atlasGlyphs_, CsmSettingsRegistry::instance().glyphCaches().lock());
}

bool TextFieldContent::beginGpuText(const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
                                    const SRECT& clip) {
    gpuTextAsked_ = false;
    releaseAtlasGlyphs();
    if (aaFactor < 1 || clip.isEmpty())
        return false;
    // Upright and unmirrored at equal scales, as the picture's own grid
    // needs, unless the text is embedded glyphs, whose outlines draw under
    // any matrix; a translucent field with a background keeps its text in
    // its picture, so that the fade applies to text and background as one.
    double a = matrix.getA(), d = matrix.getD();
    bool upright = matrix.getB() == 0 && matrix.getC() == 0 && a > 0 && std::fabs(a - d) <= 1e-9;
    if (!upright && !edit_->embedFonts())
        return false;
    bool opaque = colorTransform.alphaMultiplier >= 256 && colorTransform.alphaOffset >= 0;
    if (!opaque && (edit_->flags & (kEditBackground | kEditBorder)))
        return false;
    runColorTransform_ = colorTransform;
    gpuMatrix_ = matrix;
    gpuClip_ = clip;
    gpuTextAsked_ = true;
    return true;
}

void TextFieldContent::drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth,
                                   int32_t scratchHeight) {
    bool asked = gpuTextAsked_;
    gpuTextAsked_ = false;
    if (asked && renderer && pictureLeftRuns_ && (!atlasGlyphs_.empty() || !outlineRecords_.empty())) {
        // The glyph list of this draw: the atlas glyphs (their image
        // references pass to it; the atlas keeps its own) and the outline
        // records the picture left out.
        if (!gpuFill_)
            gpuFill_ = std::make_unique<GlyphFillData>(kFillGlyphImages,
                                                       &CsmSettingsRegistry::instance().glyphCaches().lock());
        for (const DeferredGlyph& g : atlasGlyphs_)
            gpuFill_->append(g, 0);
        atlasGlyphs_.clear();
        for (const GpuGlyphRecord& r : outlineRecords_)
            gpuFill_->addGpuGlyph(r);
        RenderState state;
        state.matrix = gpuMatrix_;
        state.colorTransform = runColorTransform_;
        // Outlines are cut to the view as the picture cuts them (a mask
        // being written takes them whole).
        bool cut = !outlineRecords_.empty() && !renderer->isWritingMask();
        if (cut)
            renderer->pushRectMask(edit_->viewRect, &gpuMatrix_);
        gpuFill_->drawOnGpu(renderer, state);
        if (cut)
            renderer->popMask();
        gpuFill_->release();
    }
    releaseAtlasGlyphs();
    if (!asked || !pictureLeftRuns_ || gpuRuns_.empty() || !renderer)
        return;
    if (!textCache_ || textCache_->renderer() != renderer)
        textCache_ = std::make_unique<DeviceTextCache>(renderer);
    RichEdit& e = *edit_;
    const SRECT& view = e.viewRect;
    double s = runScale_;
    auto px = [&](double twips) { return int32_t(std::lround(runTx_ + twips * s)); };
    auto py = [&](double twips) { return int32_t(std::lround(runTy_ + twips * s)); };
    auto vx = [&](double layout) { return px(e.layoutToTwips(layout, Axis::Horizontal)); };
    auto vy = [&](double layout) { return py(e.layoutToTwips(layout, Axis::Vertical)); };
    SRECT bounds{vx(view.xmin), vx(view.xmax), vy(view.ymin), vy(view.ymax)};
    TextMeasureScope scope(renderer_.get());
    for (const DeviceTextRun& run : gpuRuns_) {
        FieldRunRenderer runs(run, e.swfVersion(), s);
        textCache_->draw(runs, scratchWidth, scratchHeight, runTx_ + run.pen * s, py(run.baseline), run.units.data(),
                         int32_t(run.units.size()), run.format.color, runColorTransform_, clip, bounds);
    }
}

bool TextFieldContent::drawsGlyphImages() {
    RichEdit& e = *edit_;
    askAdvancedAntiAliasing();
    e.updateAdvancedAntiAliasing();
    return e.useAdvancedAntiAliasing;
}

NodeContent* makeEditTextContent(DisplayNode* node) {
    const CharacterDef* def = node ? node->def : nullptr;
    uint32_t version = def && def->owner ? uint32_t(def->owner->swfVersion()) : 51;
    auto* content = new TextFieldContent(version);
    content->setNode(node);
    // The definition's movie plays in a player, whose session times the
    // field's first text before the node is on a stage.
    content->setPlayer(def && def->owner ? def->owner->player : nullptr);
    content->readDefinition(node);
    return content;
}

namespace {

const FloorHookProvider provideEditTextContent(createEditTextContent, &makeEditTextContent);

}  // namespace

}  // namespace tuvo
