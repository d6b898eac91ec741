#include "player/render/gpu/DrawingShape.h"

#include <algorithm>
#include <cmath>

#include "player/api/bitmap/BitmapDataCore.h"
#include "player/display/CubicGeometry.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/RenderState.h"
#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuTriangleMesh.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {

DrawingShape::DrawingShape() = default;
DrawingShape::~DrawingShape() = default;

void DrawingShape::addMesh(VectorMesh* mesh) {
    cost += static_cast<uint32_t>(mesh->memorySize());
    parts_.push_back(Part{std::unique_ptr<VectorMesh>(mesh), nullptr});
}

void DrawingShape::addTriangles(std::unique_ptr<GpuTriangleMesh> mesh) {
    cost += static_cast<uint32_t>(mesh->memorySize());
    parts_.push_back(Part{nullptr, std::move(mesh)});
}

void DrawingShape::keepBitmap(std::shared_ptr<BitmapTexture> bitmap) {
    if (std::find(bitmaps_.begin(), bitmaps_.end(), bitmap) == bitmaps_.end())
        bitmaps_.push_back(std::move(bitmap));
}

size_t DrawingShape::vectorMeshCount() const {
    return static_cast<size_t>(std::count_if(parts_.begin(), parts_.end(), [](const Part& p) { return p.mesh != nullptr; }));
}

bool DrawingShape::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                        const GpuPaint* override) {
    // Pixels that changed go up before any part draws (an upload rebinds
    // texture units); a bitmap without pixels leaves its fills undrawn.
    for (const std::shared_ptr<BitmapTexture>& bitmap : bitmaps_)
        bitmap->refresh();
    bool ok = true;
    for (Part& part : parts_) {
        if (part.mesh)
            ok = part.mesh->draw(renderer, state, grid, override) != 0 && ok;
        else if (part.triangles->hasMaterial())
            part.triangles->draw(renderer, state, grid);
    }
    touch();
    return ok;
}

namespace {

struct TwipPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const TwipPoint&, const TwipPoint&) = default;
};

TwipPoint rounded(float x, float y) {
    return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}

// A batch holds at most this many fills after its first, or this many
// stroke-only subpaths.
constexpr uint32_t kFillsPerBatch = 512;

enum class After : uint8_t { Drawing, PathOrTriangles };

class GpuReplay {
public:
    GpuReplay(MeshBuilder& builder, BitmapTextures& bitmaps, int32_t contentVersion, DrawingShape& shape)
        : builder_(builder), bitmaps_(bitmaps), shape_(shape), cubicPaths_(contentVersion >= 13) {}

    void run(const GraphicsRecorder& recorder) {
        paths_ = recorder.pathData();
        beginBatch();
        walkGraphicsCommands(recorder, *this);
        finishBatch();
    }

    // The commands, as walkGraphicsCommands hands them over.
    void onMoveTo(const uint8_t* c) { moveTo(c); }
    void onLineTo(const uint8_t* c) {
        beforeSegment();
        lineTo(pointAt(c, 4));
    }
    void onCurveTo(const uint8_t* c) {
        beforeSegment();
        curveTo(pointAt(c, 4), pointAt(c, 12));
    }
    void onCubicTo(const uint8_t* c) {
        beforeSegment();
        cubicTo({toFloat(pen_), toFloat(pointAt(c, 4)), toFloat(pointAt(c, 12)), toFloat(pointAt(c, 20))});
    }
    void onLineStyle(const uint8_t* c) { lineStyle(c); }
    void onEndFill(const uint8_t*) {
        closeFill();
        deselectFill();
        fillCommand_ = nullptr;
        evenOdd_ = true;
    }
    void onFill(const uint8_t* c) { fillCommand(c); }
    void onPath(const uint8_t* c) { path(c); }
    void onTriangles(const uint8_t* c) { triangles(c); }

private:
    static TwipPoint pointAt(const uint8_t* c, int offset) {
        return {GraphicsRecorder::int32At(c, offset), GraphicsRecorder::int32At(c, offset + 4)};
    }
    static FloatPoint toFloat(TwipPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
    MeshBuilder::EvenOdd rule() const { return evenOdd_ ? MeshBuilder::EvenOdd::Yes : MeshBuilder::EvenOdd::No; }

    // ---- batches ----

    void beginBatch() {
        builder_.begin(0, 0);
        builder_.moveTo(pen_.x, pen_.y);
        fillIndex_ = lineIndex_ = lineStyleIndex_ = 0;
        batchCount_ = 0;
        batchStroked_ = false;
        subpathStart_ = pen_;
        subpathHasSegments_ = false;
    }

    void finishBatch() {
        closeFill();
        VectorMesh* mesh = builder_.finish();
        if (!mesh || mesh->isEmpty()) {
            delete mesh;
        } else {
            for (size_t i = 0; i < paints_.size(); ++i)
                mesh->setFillStyle(static_cast<uint32_t>(i + 1), paints_[i].release());
            for (size_t i = 0; i < lines_.size(); ++i)
                mesh->setLineStyle(static_cast<uint32_t>(i + 1), lines_[i].release());
            shape_.addMesh(mesh);
        }
        paints_.clear();
        lines_.clear();
    }

    // A new batch with the current fill and line selected again.
    void newBatch() {
        finishBatch();
        beginBatch();
        selectFill();
        selectLine();
    }

    void beforeSegment() {
        if (after_ == After::PathOrTriangles) {
            newBatch();
            after_ = After::Drawing;
        }
    }

    uint32_t appendPaint(std::unique_ptr<GpuPaint> paint) {
        if (!paint)
            return 0;
        paints_.push_back(std::move(paint));
        return static_cast<uint32_t>(paints_.size());
    }

    // ---- selections ----

    void selectFill() {
        fillIndex_ = fillCommand_ ? appendPaint(makePaint(fillCommand_)) : 0;
        if (fillIndex_)
            builder_.setFill0(fillIndex_, rule());
        subpathStart_ = pen_;
        subpathHasSegments_ = false;
    }

    void deselectFill() {
        if (fillIndex_)
            builder_.setFill0(0, MeshBuilder::EvenOdd::Yes);
        fillIndex_ = 0;
    }

    // The line style of the current line command (and line fill), made
    // once per batch.
    void selectLine() {
        if (!lineCommand_)
            return;
        if (!lineStyleIndex_) {
            std::unique_ptr<GpuLineStyle> style = makeLineStyle();
            if (!style)
                return;
            lines_.push_back(std::move(style));
            lineStyleIndex_ = static_cast<uint32_t>(lines_.size());
        }
        lineIndex_ = lineStyleIndex_;
        builder_.setLine(lineIndex_);
    }

    void deselectLine() {
        if (lineIndex_)
            builder_.setLine(0);
        lineIndex_ = 0;
    }

    // An open fill is closed back to where its subpath started by an edge
    // that is filled, not stroked; the drawing's pen stays where it is.
    void closeFill() {
        if (fillIndex_ && subpathHasSegments_ && !(pen_ == subpathStart_)) {
            uint32_t line = lineIndex_;
            if (line)
                builder_.setLine(0);
            builder_.lineTo(subpathStart_.x, subpathStart_.y);
            builder_.moveTo(pen_.x, pen_.y);
            if (line)
                builder_.setLine(line);
        }
        subpathStart_ = pen_;
        subpathHasSegments_ = false;
    }

    // Ends the stroke running through the pen (a move in place).
    void endStroke() { builder_.moveTo(pen_.x, pen_.y); }

    // ---- segments ----

    void segmentDrawn() {
        if (fillIndex_)
            subpathHasSegments_ = true;
        if (lineIndex_)
            batchStroked_ = true;
    }

    void lineTo(TwipPoint to) {
        builder_.lineTo(to.x, to.y);
        pen_ = to;
        segmentDrawn();
    }

    void curveTo(TwipPoint control, TwipPoint to) {
        builder_.curveTo(control.x, control.y, to.x, to.y);
        pen_ = to;
        segmentDrawn();
    }

    // Quadratic pieces of a cubic in twips, split finely enough for a
    // quarter-pixel grid at the drawing's own scale.
    void cubicTo(const CubicCurve& curve) {
        QuadSplitBuffer pieces;
        const float quarterPixels[6] = {0.2f, 0, 0, 0.2f, 0, 0};
        std::copy(std::begin(quarterPixels), std::end(quarterPixels), pieces.matrix);
        splitCubicToQuads(curve, 0, 4.0f, pieces);
        for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
            const float* q = pieces.pieces + 4 * i;
            curveTo(rounded(q[0], q[1]), rounded(q[2], q[3]));
        }
    }

    void moveTo(const uint8_t* c) {
        bool synthetic = c[2] != 0;
        if (synthetic) {
            // The placeholder before a path or triangle command: what is
            // open closes, the pen stays.
            if (after_ == After::Drawing)
                closeFill();
            endStroke();
            return;
        }
        beforeSegment();
        closeFill();
        if (!fillIndex_ && lineIndex_) {
            if (batchCount_ > kFillsPerBatch)
                newBatch();
            else
                ++batchCount_;
        }
        pen_ = subpathStart_ = pointAt(c, 4);
        builder_.moveTo(pen_.x, pen_.y);
        subpathHasSegments_ = false;
    }

    void lineStyle(const uint8_t* c) {
        deselectLine();
        lineCommand_ = nullptr;
        lineFillCommand_ = nullptr;
        lineStyleIndex_ = 0;
        if (c[2] != 0)
            return;
        lineCommand_ = c;
        selectLine();
    }

    void fillCommand(const uint8_t* c) {
        uint8_t kind = GraphicsRecorder::kindOf(c);
        if (kind != kGraphicsSolidFill && c[5] != 0) {
            // A fill for the line: the stroke so far keeps its paint.
            lineFillCommand_ = c;
            lineStyleIndex_ = 0;
            if (lineCommand_) {
                deselectLine();
                selectLine();
            }
            return;
        }
        if (after_ == After::Drawing)
            closeFill();
        deselectFill();
        fillCommand_ = nullptr;
        if (kind == kGraphicsSolidFill && c[4] != 0)
            return;
        fillCommand_ = c;
        // Strokes drawn so far show below this fill: they go out with the
        // batch before it.
        if (batchCount_ >= kFillsPerBatch || batchStroked_) {
            newBatch();
            return;
        }
        endStroke();
        bool first = paints_.empty();
        selectFill();
        if (!first)
            ++batchCount_;
    }

    // ---- paints ----

    std::unique_ptr<GpuPaint> makePaint(const uint8_t* c) {
        switch (GraphicsRecorder::kindOf(c)) {
        case kGraphicsSolidFill: {
            auto paint = std::make_unique<SolidColorPaint>();
            paint->setColor(argbOf(GraphicsRecorder::int16At(c, 6), static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8))));
            return paint;
        }
        case kGraphicsGradientFill:
            return makeGradient(c);
        case kGraphicsBitmapFill:
            return makeBitmapPaint(c);
        default:
            return nullptr;
        }
    }

    // Alphas are recorded as percent x 255.
    static uint32_t argbOf(int32_t alpha, uint32_t colour) {
        auto a = static_cast<uint32_t>(std::clamp(alpha / 100, 0, 255));
        return a << 24 | (colour & 0xffffffu);
    }

    static std::unique_ptr<GpuPaint> makeGradient(const uint8_t* c) {
        const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        const auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        if (!matrix || !record)
            return nullptr;
        int32_t flags = GraphicsRecorder::int32At(c, 24);
        bool linear = GraphicsRecorder::int16At(c, 6) != 0;
        int32_t focal = ((flags & kGradientFocalMask) ^ 0x100) - 0x100;
        bool spreads = (flags & (kGradientSpreadReflect | kGradientSpreadRepeat)) != 0;
        uint32_t type = linear ? kGradientLinear : (focal != 0 || spreads) ? kGradientFocal : kGradientRadial;
        auto paint = std::make_unique<GradientPaint>(type);
        paint->setMatrix(toFixedMatrix(*matrix));
        uint32_t n = std::min<uint32_t>(record->count, GradientPaint::kMaxRecords);
        paint->setRecords(n, record->colors, record->ratios);
        paint->setSpread((flags & kGradientSpreadReflect)  ? kSpreadReflect
                         : (flags & kGradientSpreadRepeat) ? kSpreadRepeat
                                                           : kSpreadPad);
        paint->setInterpolation((flags & kGradientLinearRgb) ? 1 : 0);
        if (type == kGradientFocal)
            paint->setFocalPoint(static_cast<float>(focal) / 256.0f);
        paint->rehash();
        return paint;
    }

    // The texture source of a bitmap command, kept by the shape; null for
    // a bitmap without pixels.
    BitmapTexture* bitmapSource(const uint8_t* c) {
        BitmapDataCore* core = GraphicsRecorder::bitmapAt(c);
        if (!core || !core->isValid())
            return nullptr;
        std::shared_ptr<BitmapTexture> source = bitmaps_.sourceFor(core);
        BitmapTexture* raw = source.get();
        shape_.keepBitmap(std::move(source));
        return raw;
    }

    std::unique_ptr<GpuPaint> makeBitmapPaint(const uint8_t* c) {
        const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        if (!matrix)
            return nullptr;
        // A matrix that cannot be inverted draws nothing.
        FloatMatrix m = toFloatMatrix(*matrix);
        if (static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c == 0)
            return nullptr;
        BitmapTexture* source = bitmapSource(c);
        if (!source)
            return nullptr;
        auto paint = std::make_unique<BitmapPaint>();
        paint->image = source;
        paint->translucent = source->core()->transparent() ? 1 : 0;
        paint->setMatrix(toFixedMatrix(*matrix));
        paint->repeat = c[6] == 0 ? 1 : 0;
        paint->smooth = c[7] != 0 ? 1 : 0;
        return paint;
    }

    std::unique_ptr<GpuLineStyle> makeLineStyle() {
        const uint8_t* c = lineCommand_;
        std::unique_ptr<GpuPaint> fill;
        if (lineFillCommand_) {
            fill = makePaint(lineFillCommand_);
            // A line fill that cannot be drawn leaves the line undrawn.
            if (!fill)
                return nullptr;
        } else {
            auto solid = std::make_unique<SolidColorPaint>();
            solid->setColor(argbOf(GraphicsRecorder::int16At(c, 10), static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12))));
            fill = std::move(solid);
        }
        auto style = std::make_unique<GpuLineStyle>();
        auto flags = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 6));
        style->setWidth(static_cast<uint16_t>(GraphicsRecorder::int16At(c, 8)));
        style->setMiterLimit(static_cast<uint16_t>(GraphicsRecorder::int16At(c, 4)));
        style->join = (flags & kLineJoinBevel) ? kJoinBevel : (flags & kLineJoinMiter) ? kJoinMiter : kJoinRound;
        style->startCap = (flags & kLineStartCapNone) ? kCapNone : (flags & kLineStartCapSquare) ? kCapSquare : kCapRound;
        style->endCap = (flags & kLineEndCapNone) ? kCapNone : (flags & kLineEndCapSquare) ? kCapSquare : kCapRound;
        style->scaleFlags = flags & kLineScaleMask;
        style->setFill(fill.release());
        return style;
    }

    // ---- drawPath ----

    static bool drawsSegment(int32_t command) {
        return command == kPathLineTo || command == kPathCurveTo || command == kPathWideLineTo ||
               command == kPathCubicCurveTo;
    }

    FloatPoint twipsAt(uint32_t i) const { return {paths_->coordinates[i], paths_->coordinates[i + 1]}; }

    void pathMove(FloatPoint to, bool& fillOpen) {
        if (fillOpen)
            closeFill();
        fillOpen = false;
        deselectFill();
        penTwips_ = to;
        pen_ = subpathStart_ = rounded(to.x, to.y);
        builder_.moveTo(pen_.x, pen_.y);
        subpathHasSegments_ = false;
    }

    void path(const uint8_t* c) {
        if (!paths_)
            return;
        auto firstCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto at = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endCoordinate = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        bool continues = GraphicsRecorder::int32At(c, 24) == 1;
        evenOdd_ = GraphicsRecorder::int32At(c, 20) != kWindingNonZero;
        if (!continues || after_ != After::PathOrTriangles) {
            // A path of its own: its paints are copies, its winding its own.
            finishBatch();
            beginBatch();
            pathFill_ = fillCommand_ ? appendPaint(makePaint(fillCommand_)) : 0;
            selectLine();
        }
        penTwips_ = toFloat(pen_);
        bool fillOpen = false;
        const std::vector<int32_t>& commands = paths_->commands;
        for (uint32_t i = firstCommand; i < endCommand; ++i) {
            int32_t command = commands[i];
            if (command == kPathCubicCurveTo && !cubicPaths_)
                continue;
            int32_t pairs = pathCommandPairs(command);
            if (pairs < 0 || endCoordinate - at < static_cast<uint32_t>(pairs) * 2) {
                // Data that ends early ends the path as a move to the origin.
                pathMove({0, 0}, fillOpen);
                break;
            }
            FloatPoint end = pairs > 0 ? twipsAt(at + (pairs - 1) * 2) : penTwips_;
            if (i + 1 == endCommand && command == kPathMoveTo) {
                // The move the recorder appends ends the last subpath; the
                // pen stays at the path's last point.
                pathMove(penTwips_, fillOpen);
            } else if (command == kPathMoveTo || command == kPathWideMoveTo) {
                pathMove(end, fillOpen);
            } else if (drawsSegment(command)) {
                // A subpath of a single segment is stroked, never filled.
                if (pathFill_ && !fillOpen && i + 1 < endCommand && drawsSegment(commands[i + 1])) {
                    fillOpen = true;
                    fillIndex_ = pathFill_;
                    builder_.setFill0(fillIndex_, rule());
                    subpathStart_ = pen_;
                    subpathHasSegments_ = false;
                }
                if (command == kPathCubicCurveTo)
                    cubicTo({penTwips_, twipsAt(at), twipsAt(at + 2), end});
                else if (command == kPathCurveTo)
                    curveTo(rounded(twipsAt(at).x, twipsAt(at).y), rounded(end.x, end.y));
                else
                    lineTo(rounded(end.x, end.y));
                penTwips_ = end;
            }
            at += static_cast<uint32_t>(pairs) * 2;
        }
        if (fillOpen)
            closeFill();
        deselectFill();
        endStroke();
        evenOdd_ = true;
        subpathStart_ = pen_;
        after_ = After::PathOrTriangles;
    }

    // ---- drawTriangles ----

    void triangles(const uint8_t* c) {
        if (!paths_)
            return;
        auto firstVertex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endVertex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto firstIndex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endIndex = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        auto firstUvt = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 20));
        auto endUvt = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 24));
        int32_t culling = GraphicsRecorder::int32At(c, 28);
        uint32_t vertices = (endVertex - firstVertex) / 2;
        uint32_t uvtCount = endUvt - firstUvt;
        bool bitmapFill = fillCommand_ && GraphicsRecorder::kindOf(fillCommand_) == kGraphicsBitmapFill;
        // Texture coordinates map a bitmap: with any other fill the
        // triangles are not drawn at all.
        if ((uvtCount > 0 && !bitmapFill) || (!fillCommand_ && !lineCommand_) || vertices == 0)
            return;
        int32_t perVertex = 0;
        if (uvtCount > 0 && uvtCount == 2 * vertices)
            perVertex = 2;
        else if (uvtCount > 0 && uvtCount == 3 * vertices)
            perVertex = 3;
        finishBatch();
        beginBatch();
        const float* xy = &paths_->coordinates[firstVertex];
        const int32_t* indices = endIndex > firstIndex ? &paths_->commands[firstIndex] : nullptr;
        uint32_t indexCount = endIndex > firstIndex ? endIndex - firstIndex : 0;
        if (bitmapFill) {
            // Bitmap triangles skip the tessellation: one mesh, drawn as
            // listed (each triangle over those before it), culled on the
            // GPU in device space.
            BitmapTexture* source = bitmapSource(fillCommand_);
            const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(fillCommand_, 8));
            if (source && matrix) {
                TriangleMeshFill fill;
                fill.bitmap = source;
                fill.smooth = fillCommand_[7] != 0 ? 1 : 0;
                fill.repeat = fillCommand_[6] == 0 ? 1 : 0;
                fill.matrix = toFloatMatrix(*matrix);
                TriangleMeshInput input;
                input.setVertices(xy, static_cast<int32_t>(std::min<uint32_t>(vertices, 0x7fffffff)));
                input.setIndices(indices, static_cast<int32_t>(std::min<uint32_t>(indexCount, 0x7fffffff)));
                input.setUvt(perVertex ? &paths_->uvt[firstUvt] : nullptr, perVertex);
                input.setCulling(culling);
                input.setFill(&fill);
                if (std::unique_ptr<GpuTriangleMesh> mesh = buildMesh(input); mesh && !mesh->isEmpty())
                    shape_.addTriangles(std::move(mesh));
            }
        }
        uint32_t count = indices ? indexCount / 3 : vertices / 3;
        selectLine();
        for (uint32_t t = 0; t < count; ++t) {
            TwipPoint p[3];
            bool valid = true;
            for (uint32_t k = 0; k < 3; ++k) {
                int64_t v = indices ? int64_t{indices[3 * t + k]} : int64_t{3 * t + k};
                valid = valid && v >= 0 && v < int64_t{vertices};
                if (valid)
                    p[k] = rounded(xy[2 * v], xy[2 * v + 1]);
            }
            // The first index outside the vertices ends the list.
            if (!valid)
                break;
            int64_t cross = int64_t{p[1].x - p[0].x} * (p[2].y - p[1].y) - int64_t{p[1].y - p[0].y} * (p[2].x - p[1].x);
            if (culling != 0 && !(cross * culling < 0))
                continue;
            // Each triangle fills with its own paint, so overlapping
            // triangles do not cancel out.
            if (!bitmapFill && fillCommand_) {
                fillIndex_ = appendPaint(makePaint(fillCommand_));
                if (fillIndex_)
                    builder_.setFill0(fillIndex_, MeshBuilder::EvenOdd::Yes);
            }
            if (!fillIndex_ && !lineIndex_)
                continue;
            builder_.moveTo(p[0].x, p[0].y);
            builder_.lineTo(p[1].x, p[1].y);
            builder_.lineTo(p[2].x, p[2].y);
            builder_.lineTo(p[0].x, p[0].y);
            deselectFill();
        }
        endStroke();
        subpathStart_ = pen_;
        after_ = After::PathOrTriangles;
    }

    MeshBuilder& builder_;
    BitmapTextures& bitmaps_;
    DrawingShape& shape_;
    bool cubicPaths_;  // content of SWF 13 and later draws path cubics
    const GraphicsPathData* paths_ = nullptr;
    // The batch's styles: index i + 1 selects entry i.
    std::vector<std::unique_ptr<GpuPaint>> paints_;
    std::vector<std::unique_ptr<GpuLineStyle>> lines_;
    const uint8_t* fillCommand_ = nullptr;
    const uint8_t* lineCommand_ = nullptr;
    const uint8_t* lineFillCommand_ = nullptr;
    uint32_t fillIndex_ = 0;       // selected in the builder, 0 for none
    uint32_t lineIndex_ = 0;       // selected in the builder, 0 for none
    uint32_t lineStyleIndex_ = 0;  // the batch's style of the current line, 0 before it is made
    uint32_t pathFill_ = 0;        // the paint a run of drawPaths fills with
    uint32_t batchCount_ = 0;
    bool batchStroked_ = false;
    bool evenOdd_ = true;
    After after_ = After::Drawing;
    TwipPoint pen_;
    TwipPoint subpathStart_;
    FloatPoint penTwips_ = {0, 0};
    bool subpathHasSegments_ = false;
};

}  // namespace

std::unique_ptr<DrawingShape> buildDrawingShape(const GraphicsRecorder& recorder, MeshBuilder& builder,
                                                BitmapTextures& bitmaps, int32_t contentVersion) {
    auto shape = std::make_unique<DrawingShape>();
    shape->recorder = &recorder;
    shape->revision = recorder.revision();
    GpuReplay(builder, bitmaps, contentVersion, *shape).run(recorder);
    return shape;
}

}  // namespace tuvo
