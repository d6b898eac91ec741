#include "player/api/text/engine/TextLineContent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "player/display/NodePaintData.h"
#include "player/base/RenderState.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/layout/JustifierEngine.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/fontengine/layout/TextBlockLayout.h"
#include "player/fontengine/FontDataSource.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/gpu/DevicePixelsTexture.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/raster/RasterContext.h"
#include "player/text/CsmSettingsRegistry.h"
#include "player/text/EngineGlyphOutlines.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/GlyphBlitter.h"
#include "player/text/GlyphFillData.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/TextPicture.h"
#include "player/text/TextEngineSession.h"
#include "player/api/text/engine/GlyphRunBatch.h"
#include "player/api/text/engine/TextCacheHandle.h"
#include "player/api/text/engine/TextLineObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/text/DeviceGlyphRun.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {

// A glyph whose outline is filled as a shape instead of being drawn as an
// image: its face, id, size (1/2048 pixel per em), colour (0xAARRGGBB,
// straight), pen (1/2048 pixel, y up, in the line's space) and turn.
struct FilledLineGlyph {
    FontFile* font;
    uint32_t glyph;
    int32_t size;
    uint32_t color;
    int32_t x, y;
    GlyphTurn turn;
};

namespace {

// A device em beyond this many pixels is more than a glyph image is worth:
// the glyph is filled from its outline.
constexpr double kLargestGlyphImageEm = 100;

// How a glyph of a font the line embeds (no system face) asks to be
// drawn: the format's CFF hinting (1 fits to the pixel grid) and rendering
// mode (1 "normal": as its outline where no GPU renderer draws).
struct GlyphRendering {
    int32_t hinting = 1;
    int32_t mode = 0;
};

bool isSystemFace(FontFile* font) { return font->source && FontFile::sourceKind(font) == kSystemFontSource; }

// The outline of a glyph as raster edges under matrix (the line's twips to
// raster units): the font engine's unhinted outline at the glyph's size,
// slanted for a face that stands for an italic, turned and placed at its
// pen.
void addGlyphOutline(ShapeEdgeBuilder& edges, EngineGlyphOutlines& outlines, const SMATRIX& matrix,
                     const FilledLineGlyph& g) {
    std::unique_ptr<CsmGlyphOutline> o = outlines.outlineOfGlyph(g.font, g.glyph);
    if (!o || o->strokeFlag || !(o->emSize > 0))
        return;
    double unit = g.size / 2048.0 / o->emSize;  // pixels per outline unit
    double slant = FontFile::synthesizesItalic(g.font) ? 0.2 : 0;
    auto place = [&](float u, float v) {
        double px = (u + slant * v) * unit, py = v * unit;
        double tx = px, ty = py;
        switch (g.turn) {
        case GlyphTurn::Upright: break;
        case GlyphTurn::Quarter: tx = -py, ty = px; break;
        case GlyphTurn::Half: tx = -px, ty = -py; break;
        case GlyphTurn::ThreeQuarters: tx = py, ty = -px; break;
        }
        FloatPoint r = matrix.transformPointF(
            FloatPoint{float((g.x / 2048.0 + tx) * 20), float(-(g.y / 2048.0 + ty) * 20)});
        auto whole = [](float v) { return int32_t(std::clamp<double>(std::lround(v), -0x3FFFFFFF, 0x3FFFFFFF)); };
        return SPOINT{whole(r.x), whole(r.y)};
    };
    for (const OutlineElement& e : o->elements) {
        if (e.kind == kElementMove)
            edges.moveTo(place(e.x, e.y));
        else if (e.kind == kElementLine)
            edges.lineTo(place(e.x, e.y));
        else if (e.kind == kElementCurve)
            edges.curveTo(place(e.cx, e.cy), place(e.x, e.y));
    }
}

// A glyph's mesh turned about its pen (a quarter turn counter-clockwise
// on screen for each step) and scaled to the size, its pen at the layout
// position (y up) in twips (y down).
GpuGlyphRecord outlineRecord(VectorMesh* mesh, int32_t size, uint32_t color, int32_t x, int32_t y, GlyphTurn turn) {
    GpuGlyphRecord r;
    r.color = color;
    r.mesh = mesh;
    double unit = size / 2048.0 * 20 / FontGlyphShapes::kUnitsPerEm;
    static constexpr double kTurns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    const double* t = kTurns[int32_t(turn) & 3];
    r.a = t[0] * unit, r.b = t[1] * unit, r.c = t[2] * unit, r.d = t[3] * unit;
    r.tx = x / 2048.0 * 20;
    r.ty = -y / 2048.0 * 20;
    return r;
}

// The glyphs of one line painted into premultiplied pixels: pen positions
// (layout units, y up) map to pixels as origin + position · scale.
// With a glyph list, plain glyphs go to it as images placed in the
// picture's pixels (colour straight) instead; with outline records, to
// those as their meshes placed in the line's twips. Colour glyphs are
// painted.
class LinePainter {
public:
    LinePainter(uint32_t* pixels, int32_t width, int32_t height, double scale, double originX, double originY,
                std::vector<DeferredGlyph>* glyphs, std::vector<GpuGlyphRecord>* outlines, EngineGlyphShapes* shapes,
                std::vector<FilledLineGlyph>* filled, bool gpu)
        : target_{pixels, width, 0, 0, width, height},
          scale_(scale),
          originX_(originX),
          originY_(originY),
          glyphs_(glyphs),
          outlines_(outlines),
          shapes_(shapes),
          filled_(filled),
          gpu_(gpu) {}

    void glyph(FontFile* font, uint32_t glyph, int32_t size, uint32_t color, int32_t x, int32_t y, GlyphTurn turn,
               const GlyphRendering& rendering) {
        // Twips per layout unit: 20 / 2048.
        double ppem = size / 2048.0 * 20 * scale_;
        if (!(ppem > 0))
            return;
        // Glyphs of the fonts a line embeds are filled as outlines when
        // they are large, or when their format asks for outlines and no GPU
        // renderer draws them; the others are images, fitted to the pixel
        // grid when their format asks for it or the GPU draws them.
        bool embedded = !isSystemFace(font);
        if (embedded && filled_ && !blitter_.drawsInColor(font, glyph, ppem, turn) &&
            (ppem > kLargestGlyphImageEm || (rendering.mode == 1 && !gpu_))) {
            filled_->push_back({font, glyph, size, color, x, y, turn});
            return;
        }
        if (ppem > TextPicture::kMaxSide)
            return;
        blitter_.setHinting(!embedded || gpu_ || rendering.hinting == 1);
        if (outlines_ && shapes_ && !blitter_.drawsInColor(font, glyph, ppem, turn)) {
            if (VectorMesh* mesh = shapes_->shapeOf(font, glyph))
                outlines_->push_back(outlineRecord(mesh, size, color, x, y, turn));
            return;
        }
        int32_t penX = int32_t(std::lround(originX_ + x / 2048.0 * 20 * scale_));
        int32_t baselineY = int32_t(std::lround(originY_ - y / 2048.0 * 20 * scale_));
        if (glyphs_) {
            int32_t left = 0, top = 0;
            bool colored = false;
            GlyphImage* image = blitter_.coverageImage(font, glyph, ppem, turn, &left, &top, &colored);
            if (image) {
                DeferredGlyph g;
                g.x = penX + left;
                g.right = g.x + image->width;
                g.top = baselineY + top;
                g.bottom = g.top + image->height;
                g.color = color;
                g.image = image;
                g.state = 1;
                glyphs_->push_back(g);
            }
            if (!colored)
                return;
        }
        blitter_.draw(target_, font, glyph, ppem, penX, baselineY, color, turn);
    }

private:
    BlitTarget target_;
    double scale_, originX_, originY_;
    std::vector<DeferredGlyph>* glyphs_;
    std::vector<GpuGlyphRecord>* outlines_;
    EngineGlyphShapes* shapes_;
    std::vector<FilledLineGlyph>* filled_;
    bool gpu_;
    GlyphBlitter blitter_;
};

// The glyphs of the line a batch takes, one by one in drawing order.
void eachGlyph(TextLineObject* line, GlyphRunBatch::Mode mode, int32_t count,
               const std::function<void(const LineGlyphRun&, const DeviceGlyph&)>& glyph) {
    GlyphRunBatch batch(mode, [&](const LineGlyphRun& run, const DeviceGlyph* glyphs, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            glyph(run, glyphs[i]);
    });
    batch.walk(line, count);
}

int32_t glyphCount(TextLineObject* line) { return line->deviceGlyphs() + line->outlineGlyphs(); }

}  // namespace

TextLineContent::TextLineContent(TextLineObject* line) : line_(line) {}

TextLineContent::~TextLineContent() { releaseTaken(); }

SRECT TextLineContent::localBounds() {
    const int32_t* b = line_->bounds();
    if (b[0] == kRectEmpty)
        return SRECT::empty();
    return {b[0], b[2], b[1], b[3]};
}

void TextLineContent::changed() { dropPicture(); }

void TextLineContent::dropPicture() {
    picture_.reset();
    deviceRoute_ = deviceLeft_ = false;
    if (cacheHandle_)
        cacheHandle_->held(0);
}

// The picture that holds the line's system-font glyphs is its cache
// surface in the player's pixel cache.
void TextLineContent::holdCacheSurface() {
    if (!cacheHandle_) {
        auto* core = static_cast<PlayerVMCore*>(line_->core());
        CorePlayer* player = core ? core->player() : nullptr;
        if (!player)
            return;
        cacheHandle_ = std::make_unique<TextCacheHandle>(&player->caches().pixelCache(), [this] {
            picture_.reset();
            deviceRoute_ = deviceLeft_ = false;
        });
    }
    cacheHandle_->held(size_t(picture_->width()) * size_t(picture_->height()) * 4);
}

// The system-font glyphs of the line as the picture places them, into
// target, whose pixel (0, 0) is the picture's texel (x, y).
void TextLineContent::drawDeviceRuns(TextPicture& picture, TextPixels& target, int32_t x, int32_t y) {
    DeviceGlyphDrawer drawer;
    const int32_t clip[4] = {0, 0, target.width, target.height};
    GlyphRunBatch runs(GlyphRunBatch::Mode::DeviceGlyphs,
                       [&](const LineGlyphRun& run, const DeviceGlyph* glyphs, int32_t count) {
                           drawer.draw(target, clip, run.deviceRun(), glyphs, count, -picture.originX() - x,
                                       -picture.originY() - y, picture.scale());
                       });
    runs.walk(line_, line_->deviceGlyphs());
    deviceDraws_ += 1;
}

// On the GPU path the system-font glyphs inside the draw's clip are drawn
// once into pixels of their own, uploaded, and shown from that texture
// while the picture and the clip stay.
void TextLineContent::drawDeviceTexture(GpuRenderer* renderer, const SRECT& clip) {
    TextPicture& picture = *picture_;
    // The picture's texel (0, 0) in device pixels.
    auto left = int32_t(picture.originX() + picture.deviceTx()), top = int32_t(picture.originY() + picture.deviceTy());
    SRECT area = SRECT::intersect(SRECT{left, left + picture.width(), top, top + picture.height()}, clip);
    if (area.isEmpty())
        return;
    bool kept = deviceTexture_ && deviceTexture_->renderer() == renderer && deviceTexture_->valid() &&
                textureGeneration_ == pictureGeneration_ && textureArea_ == area;
    if (!kept) {
        if (!deviceTexture_ || deviceTexture_->renderer() != renderer)
            deviceTexture_ = std::make_unique<DevicePixelsTexture>(renderer);
        int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
        TextPixels target{pixels.data(), width, height, width};
        {
            TextEngineGateScope gate;
            drawDeviceRuns(picture, target, area.xmin - left, area.ymin - top);
        }
        if (!deviceTexture_->upload(pixels.data(), width, height, width))
            return;
        textureGeneration_ = pictureGeneration_;
        textureArea_ = area;
    }
    deviceTexture_->draw(area.xmin, area.ymin, gpuColorTransform_);
}

NodePaintData* TextLineContent::paintData(const SMATRIX& matrix, const SCXFORM& colorTransform,
                                          RasterContext* context) {
    // On the GPU path glyphs wholly inside the draw's clip go to the atlases.
    const SRECT* takeArea = gpuAsked_ ? &gpuClip_ : nullptr;
    std::vector<DeferredGlyph>* taken = gpuAsked_ ? &taken_ : nullptr;
    // System-font glyphs of a line on the device's pixel grid are drawn by
    // the device's glyph renderer into a cache surface: on the software
    // path the line's picture itself, on the GPU path a texture of their
    // own (drawGpuText), left out of the picture.
    bool deviceGlyphs = line_->deviceGlyphs() > 0;
    // A picture that left its glyphs to outline meshes serves the GPU path
    // only; one that holds the system-font glyphs, the software path only,
    // and one that left them to the texture, the GPU path only.
    if (picture_ && picture_->serves(matrix, colorTransform, context) &&
        leftOutlines_ == (gpuAsked_ && !picture_->upright()) &&
        deviceRoute_ == (deviceGlyphs && picture_->upright()) && (!deviceRoute_ || deviceLeft_ == gpuAsked_)) {
        if (deviceRoute_ && cacheHandle_)
            cacheHandle_->used();
        return picture_->data(takeArea, taken);
    }
    dropPicture();
    outlineRecords_.clear();
    leftOutlines_ = false;
    if (!line_->program())
        return nullptr;
    std::unique_ptr<TextPicture> picture = TextPicture::begin(matrix, colorTransform, context, localBounds());
    if (!picture)
        return nullptr;
    // Glyph fills draw over upright pictures only; on the GPU path any
    // other line's glyphs are drawn as their meshes.
    std::vector<DeferredGlyph> glyphs;
    bool listed = picture->upright();
    bool deviceRoute = deviceGlyphs && listed;
    leftOutlines_ = gpuAsked_ && !listed;
    if (leftOutlines_ && !shapes_)
        shapes_ = std::make_unique<EngineGlyphShapes>();
    std::vector<FilledLineGlyph> filled;
    {
        // Font files are shared with line creation and glyph fetching.
        TextEngineGateScope gate;
        // The device runs go first: the other glyphs draw over them.
        if (deviceRoute && !gpuAsked_) {
            TextPixels target{picture->pixels(), picture->width(), picture->height(), picture->width()};
            drawDeviceRuns(*picture, target, 0, 0);
        }
        LinePainter painter(picture->pixels(), picture->width(), picture->height(), picture->scale(),
                            -picture->originX(), -picture->originY(), listed ? &glyphs : nullptr,
                            leftOutlines_ ? &outlineRecords_ : nullptr, shapes_.get(), leftOutlines_ ? nullptr : &filled,
                            gpuAsked_);
        eachGlyph(line_, deviceRoute ? GlyphRunBatch::Mode::OtherGlyphs : GlyphRunBatch::Mode::AllGlyphs,
                  deviceRoute ? line_->outlineGlyphs() : glyphCount(line_),
                  [&](const LineGlyphRun& run, const DeviceGlyph& g) {
                      painter.glyph(run.font, g.glyph, run.size, run.color, g.x, g.y, run.turn(),
                                    GlyphRendering{run.gridFit, run.outlineRequest});
                  });
    }
    picture_ = std::move(picture);
    pictureGeneration_ += 1;
    deviceRoute_ = deviceRoute;
    deviceLeft_ = deviceRoute && gpuAsked_;
    if (deviceRoute)
        holdCacheSurface();
    NodePaintData* data;
    if (!listed) {
        data = picture_->finish();
    } else {
        const int32_t area[4] = {0, 0, picture_->width(), picture_->height()};
        data = picture_->finish(std::move(glyphs), area, takeArea, taken);
    }
    if (!filled.empty())
        addFilledGlyphs(filled, matrix);
    return data;
}

// Filled glyphs go over the picture, one fill per colour.
void TextLineContent::addFilledGlyphs(const std::vector<FilledLineGlyph>& filled, const SMATRIX& matrix) {
    TextEngineGateScope gate;
    if (!outlines_)
        outlines_ = std::make_unique<EngineGlyphOutlines>();
    std::vector<uint32_t> colors;
    for (const FilledLineGlyph& g : filled)
        if (std::find(colors.begin(), colors.end(), g.color) == colors.end())
            colors.push_back(g.color);
    for (uint32_t color : colors)
        picture_->addSolidOutlines(color, [&](ShapeEdgeBuilder& edges) {
            for (const FilledLineGlyph& g : filled)
                if (g.color == color)
                    addGlyphOutline(edges, *outlines_, matrix, g);
        });
}

// On the GPU a line that clips fills its glyphs' meshes into the mask.
bool TextLineContent::drawGpuClip(GpuRenderer* renderer, const SMATRIX& matrix, const GpuPaint* paint) {
    if (!renderer || !line_->program())
        return false;
    if (!shapes_)
        shapes_ = std::make_unique<EngineGlyphShapes>();
    GlyphFillData fill(kFillGlyphImages, &CsmSettingsRegistry::instance().glyphCaches().lock());
    {
        TextEngineGateScope gate;
        eachGlyph(line_, GlyphRunBatch::Mode::AllGlyphs, glyphCount(line_),
                  [&](const LineGlyphRun& run, const DeviceGlyph& g) {
                      if (VectorMesh* mesh = shapes_->shapeOf(run.font, g.glyph))
                          fill.addGpuGlyph(outlineRecord(mesh, run.size, 0xFF000000, g.x, g.y, run.turn()));
                  });
    }
    RenderState state;
    state.matrix = matrix;
    fill.drawOnGpu(renderer, state, paint);
    fill.release();
    return true;
}

// A line that clips (a mask) clips with its glyphs' outlines, whatever
// their fonts.
NodePaintData* TextLineContent::clipData(const SMATRIX& matrix, RasterContext*) {
    clip_ = std::make_unique<NodePaintData>();
    if (!line_->program())
        return nullptr;
    if (!outlines_)
        outlines_ = std::make_unique<EngineGlyphOutlines>();
    auto fill = std::make_unique<RasterFill>();
    fill->setSolidColor(nullptr, 0, 0, 0, 255);
    ShapeEdgeBuilder& edges = clip_->edges;
    edges.setFill(fill.get(), nullptr, kRuleNonZero);
    {
        TextEngineGateScope gate;
        eachGlyph(line_, GlyphRunBatch::Mode::AllGlyphs, glyphCount(line_),
                  [&](const LineGlyphRun& run, const DeviceGlyph& g) {
                      addGlyphOutline(edges, *outlines_, matrix, {run.font, g.glyph, run.size, 0, g.x, g.y, run.turn()});
                  });
    }
    clip_->matrix = matrix;
    clip_->firstEdge = edges.edges();
    clip_->firstFill = fill.get();
    clip_->fills.push_back(std::move(fill));
    return clip_.get();
}

void TextLineContent::releaseTaken() { releaseGlyphList(taken_, CsmSettingsRegistry::instance().glyphCaches().lock()); }

bool TextLineContent::beginGpuText(const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
                                   const SRECT& clip) {
    gpuAsked_ = false;
    releaseTaken();
    if (aaFactor < 1 || clip.isEmpty())
        return false;
    gpuMatrix_ = matrix;
    gpuColorTransform_ = colorTransform;
    gpuClip_ = clip;
    gpuAsked_ = true;
    return true;
}

void TextLineContent::drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t, int32_t) {
    bool asked = gpuAsked_;
    gpuAsked_ = false;
    // The system-font glyphs first: the other glyphs draw over them.
    if (asked && renderer && picture_ && deviceLeft_)
        drawDeviceTexture(renderer, clip);
    bool outlines = leftOutlines_ && !outlineRecords_.empty();
    if (asked && renderer && (!taken_.empty() || outlines)) {
        // The references pass to the list, which drops them once drawn.
        if (!gpuFill_)
            gpuFill_ = std::make_unique<GlyphFillData>(kFillGlyphImages,
                                                       &CsmSettingsRegistry::instance().glyphCaches().lock());
        for (const DeferredGlyph& g : taken_)
            gpuFill_->append(g, 0);
        taken_.clear();
        if (outlines)
            for (const GpuGlyphRecord& r : outlineRecords_)
                gpuFill_->addGpuGlyph(r);
        RenderState state;
        state.matrix = gpuMatrix_;
        state.colorTransform = gpuColorTransform_;
        // Outlines are cut to the line's bounds as its picture is (a mask
        // being written takes them whole).
        bool cut = outlines && !renderer->isWritingMask();
        if (cut)
            renderer->pushRectMask(localBounds(), &gpuMatrix_);
        gpuFill_->drawOnGpu(renderer, state);
        if (cut)
            renderer->popMask();
        gpuFill_->release();
    }
    releaseTaken();
}

}  // namespace tuvo
