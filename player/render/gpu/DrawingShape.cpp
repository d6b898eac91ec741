/*
 * Turns drawing commands into meshes and draws them in the order they were added. DrawingMeshSink
 * feeds pen movements to a shared MeshBuilder in batches. Each finished batch that is not empty
 * becomes one VectorMesh, handed to the DrawingShape with its paints, while bitmap-filled
 * triangles become separate GpuTriangleMesh parts. Since parts draw in sequence, the moment a
 * batch is closed decides what lies above what. begin() has to come first and finish() last,
 * because the open batch reaches the shape only when it is finished.
 */
#include "player/render/gpu/DrawingShape.h"

#include <algorithm>
#include <cmath>

#include "player/base/RenderState.h"
#include "player/base/geom/CubicGeometry.h"
#include "player/base/PixelStore.h"
#include "player/render/gpu/BitmapTextures.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuTriangleMesh.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {

DrawingShape::DrawingShape() : GpuShape(Kind::Drawing) {}
DrawingShape::~DrawingShape() = default;

// Takes ownership of the raw pointer, which must not be null: its size is read first. The part
// goes to the end of the list and so draws above the parts already there.
void DrawingShape::addMesh(VectorMesh* mesh) {
    cost += static_cast<uint32_t>(mesh->memorySize());
    parts_.push_back(Part{std::unique_ptr<VectorMesh>(mesh), nullptr});
}

void DrawingShape::addTriangles(std::unique_ptr<GpuTriangleMesh> mesh) {
    cost += static_cast<uint32_t>(mesh->memorySize());
    parts_.push_back(Part{nullptr, std::move(mesh)});
}

size_t DrawingShape::vectorMeshCount() const {
    return static_cast<size_t>(std::count_if(parts_.begin(), parts_.end(), [](const Part& p) { return p.mesh != nullptr; }));
}

bool DrawingShape::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                        const GpuPaint* override) {
    // Pixels that changed go up before any part draws (an upload rebinds
    // texture units); a bitmap without pixels leaves its fills undrawn.
    refreshBitmaps();
    // Each vector mesh is drawn before ok is consulted, so one that fails does not keep later
    // parts from drawing. The result reports vector meshes only, and is true for a shape without
    // parts.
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

// The mask paint takes the override's place, which draw() passes to the vector meshes.
bool DrawingShape::drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                             const GpuPaint* maskPaint, float) {
    return draw(renderer, state, grid, maskPaint);
}

namespace {

// A batch holds at most this many fills after its first, or this many
// stroke-only subpaths.
constexpr uint32_t kFillsPerBatch = 512;

FloatPoint toFloat(DrawingPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

DrawingMeshSink::DrawingMeshSink(MeshBuilder& builder, BitmapTextures& bitmaps, DrawingShape& shape)
    : builder_(builder), bitmaps_(bitmaps), shape_(shape) {}

DrawingMeshSink::~DrawingMeshSink() = default;

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
DrawingMeshSink::TwipPoint DrawingMeshSink::rounded(DrawingPoint p) {
    return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
}

void DrawingMeshSink::begin() { beginBatch(); }

void DrawingMeshSink::finish() { finishBatch(); }

// ---- batches ----

void DrawingMeshSink::beginBatch() {
    // A new number makes the index cached in each Style stale at once, so batchIndexOf() builds a
    // paint again on its first use in this batch.
    ++batch_;
    builder_.begin(0, 0);
    // The pen outlives the batch: a segment drawn without a move continues from where the previous
    // batch left it.
    builder_.moveTo(pen_.x, pen_.y);
    // Nothing is selected in the new batch yet. applyLine() skips an index equal to lineIndex_, so
    // without this reset it could leave the new batch without its line.
    fillIndex_ = lineIndex_ = 0;
    batchCount_ = 0;
    batchStroked_ = false;
    subpathStart_ = pen_;
    subpathHasSegments_ = false;
}

void DrawingMeshSink::finishBatch() {
    // The closing edge has to enter the builder before the mesh is made, or an open fill would
    // lack its last side.
    closeFill();
    VectorMesh* mesh = builder_.finish();
    if (!mesh || mesh->isEmpty()) {
        delete mesh;
    } else {
        // Style numbers start at 1, with 0 for none: paints_[0] becomes fill 1, the number
        // appendPaint() returned for it. The mesh takes the released pointers; with an empty mesh
        // they stay here and are freed by the clear below.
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
void DrawingMeshSink::newBatch() {
    finishBatch();
    beginBatch();
    applyFill();
    applyLine();
}

// Selections that had to wait take effect here, when something is really drawn: newBatch() applies
// the last recorded fill and line. Selections replaced before that never get a paint.
void DrawingMeshSink::beforeSegment() {
    if (selectionWaits()) {
        newBatch();
        after_ = After::Drawing;
    }
}

// Returns the paint's number in this batch, counted from 1; 0 stands for a paint that could not be
// made, so callers treat it as no fill.
uint32_t DrawingMeshSink::appendPaint(std::unique_ptr<GpuPaint> paint) {
    if (!paint)
        return 0;
    paints_.push_back(std::move(paint));
    return static_cast<uint32_t>(paints_.size());
}

// Gives a style's number in the current batch, making its paint on first use. Selected twice in
// batch 3 it keeps one number; in batch 4 it is built anew, since finishing batch 3 gave the paint
// away. A failure is kept as 0 and not tried again within the batch. The handle indexes styles_
// directly, so callers must sort out kNoPaint first.
uint32_t DrawingMeshSink::batchIndexOf(Paint paint) {
    Style& style = styles_[static_cast<size_t>(paint)];
    if (style.batch != batch_) {
        style.batch = batch_;
        if (!style.isLine) {
            style.index = appendPaint(makePaint(style.fill));
        } else if (std::unique_ptr<GpuLineStyle> line = makeLineStyle(style)) {
            lines_.push_back(std::move(line));
            style.index = static_cast<uint32_t>(lines_.size());
        } else {
            style.index = 0;
        }
    }
    return style.index;
}

// ---- selections ----

DrawingPathSink::Paint DrawingMeshSink::makeFill(const DrawingFill& fill, int32_t) {
    // Only the description is stored; a fill that is never selected costs no paint. The handle is
    // its position in styles_, which only grows, so handles stay valid across batches.
    Style style;
    style.fill = fill;
    styles_.push_back(style);
    return static_cast<Paint>(styles_.size() - 1);
}

DrawingPathSink::Paint DrawingMeshSink::makeLine(const DrawingLine& line, const DrawingFill* lineFill, int32_t) {
    Style style;
    style.isLine = true;
    style.line = line;
    if (lineFill) {
        style.hasLineFill = true;
        style.fill = *lineFill;
    }
    styles_.push_back(style);
    return static_cast<Paint>(styles_.size() - 1);
}

// The choice is recorded even when it has to wait, for newBatch() to apply later. A rule other
// than NonZero counts as even-odd.
void DrawingMeshSink::selectFill(Paint fill, DrawingRule rule) {
    fill_ = fill;
    evenOdd_ = rule != DrawingRule::NonZero;
    if (!selectionWaits())
        applyFill();
}

void DrawingMeshSink::selectLine(Paint line) {
    line_ = line;
    if (!selectionWaits())
        applyLine();
}

void DrawingMeshSink::applyFill() {
    if (fill_ == kNoPaint) {
        deselectFill();
        return;
    }
    fillIndex_ = batchIndexOf(fill_);
    if (fillIndex_)
        builder_.setFill0(fillIndex_, evenOdd_ ? MeshBuilder::EvenOdd::Yes : MeshBuilder::EvenOdd::No);
    // The new fill's outline starts at the pen, so its closing edge leads back here and not to a
    // point drawn before the selection.
    subpathStart_ = pen_;
    subpathHasSegments_ = false;
}

// Clears the batch's selection only; fill_ keeps the caller's choice, so applyFill() can bring it
// back.
void DrawingMeshSink::deselectFill() {
    if (fillIndex_)
        builder_.setFill0(0, MeshBuilder::EvenOdd::Yes);
    fillIndex_ = 0;
}

void DrawingMeshSink::applyLine() {
    uint32_t index = line_ == kNoPaint ? 0 : batchIndexOf(line_);
    if (index == lineIndex_)
        return;
    lineIndex_ = index;
    builder_.setLine(index);
}

// ---- the pen ----

// An open fill is closed back to where its subpath started by an edge
// that is filled, not stroked; the drawing's pen stays where it is.
void DrawingMeshSink::closeFill() {
    // With a fill drawn from (0,0) over (100,0) to (100,100), this adds the edge from (100,100) to
    // (0,0) with the line off, then moves the builder back to (100,100). A subpath that already
    // ended at its start needs no edge.
    if (fillIndex_ && subpathHasSegments_ && !(pen_ == subpathStart_)) {
        uint32_t line = lineIndex_;
        if (line)
            builder_.setLine(0);
        builder_.lineTo(subpathStart_.x, subpathStart_.y);
        builder_.moveTo(pen_.x, pen_.y);
        if (line)
            builder_.setLine(line);
    }
    restartSubpath();
}

void DrawingMeshSink::restartSubpath() {
    subpathStart_ = pen_;
    subpathHasSegments_ = false;
}

// Ends the stroke running through the pen (a move in place).
void DrawingMeshSink::endStroke() { builder_.moveTo(pen_.x, pen_.y); }

// Sets what later steps ask about: closeFill() whether there is an outline to close, beginGroup()
// whether strokes must go out before the next group.
void DrawingMeshSink::segmentDrawn() {
    if (fillIndex_)
        subpathHasSegments_ = true;
    if (lineIndex_)
        batchStroked_ = true;
}

void DrawingMeshSink::moveTo(DrawingPoint to) {
    // The position before rounding, kept for a cubic that follows inside a path.
    penTwips_ = toFloat(to);
    if (!inPath_) {
        beforeSegment();
        // Must run while pen_ still holds the old position, since the closing edge starts there.
        closeFill();
        // Only subpaths with a line and no fill are counted here; beginGroup() counts the fills.
        if (!fillIndex_ && lineIndex_) {
            if (batchCount_ > kFillsPerBatch)
                newBatch();
            else
                ++batchCount_;
        }
    }
    pen_ = subpathStart_ = rounded(to);
    builder_.moveTo(pen_.x, pen_.y);
    subpathHasSegments_ = false;
}

void DrawingMeshSink::lineTo(DrawingPoint to) {
    if (!inPath_)
        beforeSegment();
    // Rounds the absolute position, not a step from the last one, so errors do not add up along a
    // path: 10.4 and then 20.8 give 10 and 21.
    pen_ = rounded(to);
    penTwips_ = toFloat(to);
    builder_.lineTo(pen_.x, pen_.y);
    segmentDrawn();
}

void DrawingMeshSink::curveTo(DrawingPoint control, DrawingPoint to) {
    if (!inPath_)
        beforeSegment();
    TwipPoint c = rounded(control);
    pen_ = rounded(to);
    penTwips_ = toFloat(to);
    builder_.curveTo(c.x, c.y, pen_.x, pen_.y);
    segmentDrawn();
}

void DrawingMeshSink::cubicTo(DrawingPoint control1, DrawingPoint control2, DrawingPoint to) {
    // A path's cubic starts where its last point lay, a drawing's at the
    // pen in whole twips.
    FloatPoint start = inPath_ ? penTwips_ : FloatPoint{static_cast<float>(pen_.x), static_cast<float>(pen_.y)};
    if (!inPath_)
        beforeSegment();
    cubicThrough(start, control1, control2, to);
    // The pieces moved pen_ to rounded points; the exact end is kept so that the next cubic of a
    // path joins without drift.
    penTwips_ = toFloat(to);
}

// Quadratic pieces of a cubic in twips, split finely enough for a
// quarter-pixel grid at the drawing's own scale.
void DrawingMeshSink::cubicThrough(FloatPoint start, DrawingPoint control1, DrawingPoint control2, DrawingPoint to) {
    CubicCurve curve{start, toFloat(control1), toFloat(control2), toFloat(to)};
    QuadSplitBuffer pieces;
    // A pixel has 20 twips, so a scale of 0.2 maps one pixel to 4 units, each a quarter pixel.
    const float quarterPixels[6] = {0.2f, 0, 0, 0.2f, 0, 0};
    std::copy(std::begin(quarterPixels), std::end(quarterPixels), pieces.matrix);
    splitCubicToQuads(curve, 0, 4.0f, pieces);
    for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
        // A piece is four floats, control point then end point; it starts where the one before it
        // ended, which is the builder's current position.
        const float* q = pieces.pieces + 4 * i;
        TwipPoint c = rounded({q[0], q[1]});
        pen_ = rounded({q[2], q[3]});
        builder_.curveTo(c.x, c.y, pen_.x, pen_.y);
        segmentDrawn();
    }
}

// ---- groups, paths and triangles ----

void DrawingMeshSink::beginGroup() {
    // The next segment opens a new batch anyway, so there is nothing to split or count here.
    if (selectionWaits())
        return;
    // Strokes drawn so far show below the group: they go out with the
    // batch before it.
    if (batchCount_ >= kFillsPerBatch || batchStroked_) {
        // Only the line is carried over; the new batch has no fill until one is selected.
        finishBatch();
        beginBatch();
        applyLine();
    } else if (!paints_.empty()) {
        // A batch's first fill is not counted. With one fill per group and no strokes, group 2
        // raises the count to 1 and group 513 to 512, so group 514 starts a new batch.
        ++batchCount_;
    }
}

void DrawingMeshSink::beginPath(bool continues) {
    // Only a path that continues straight after another path or triangles shares their batch.
    if (!continues || after_ != After::PathOrTriangles) {
        // A path of its own: its paints are copies, its winding its own.
        finishBatch();
        beginBatch();
    }
    inPath_ = true;
    penTwips_ = FloatPoint{static_cast<float>(pen_.x), static_cast<float>(pen_.y)};
}

void DrawingMeshSink::endPath() {
    deselectFill();
    subpathStart_ = pen_;
    // Lets a continuing path join this batch.
    after_ = After::PathOrTriangles;
    inPath_ = false;
}

void DrawingMeshSink::beginTriangles(const DrawingTriangles& t) {
    // Triangles with nothing to show leave the batch and after_ untouched; triangle() and
    // endTriangles() check the same flag.
    skipTriangles_ = (!t.fill && !t.lineVisible) || t.vertexCount == 0;
    if (skipTriangles_)
        return;
    // What came before goes out first and lies below. A bitmap mesh is added to the shape at once,
    // whereas the outlines gather in the new batch, which is added later, so they show above the
    // bitmap.
    finishBatch();
    beginBatch();
    inTriangles_ = true;
    applyLine();
    if (t.fill && t.fill->kind == DrawingFill::Kind::Bitmap) {
        // Bitmap triangles skip the tessellation: one mesh, drawn as
        // listed (each triangle over those before it), culled on the GPU
        // in device space.
        BitmapTexture* source = bitmapSource(t.fill->bitmap);
        if (source && t.fill->matrix) {
            TriangleMeshFill fill;
            fill.bitmap = source;
            fill.smooth = t.fill->smooth ? 1 : 0;
            fill.repeat = t.fill->clipped ? 0 : 1;
            fill.matrix = toFloatMatrix(*t.fill->matrix);
            TriangleMeshInput input;
            // The counts are unsigned but passed on as int32_t, so they are capped to keep them
            // from turning negative.
            input.setVertices(t.vertices, static_cast<int32_t>(std::min<uint32_t>(t.vertexCount, 0x7fffffff)));
            input.setIndices(t.indices, static_cast<int32_t>(std::min<uint32_t>(t.indexCount, 0x7fffffff)));
            input.setUvt(t.uvtPerVertex ? t.uvt : nullptr, t.uvtPerVertex);
            input.setCulling(t.culling);
            input.setFill(&fill);
            if (std::unique_ptr<GpuTriangleMesh> mesh = buildMesh(input); mesh && !mesh->isEmpty())
                shape_.addTriangles(std::move(mesh));
        }
    }
}

void DrawingMeshSink::triangle(const DrawingTriangles& t, const DrawingPoint corner[3], const uint32_t*) {
    if (skipTriangles_)
        return;
    TwipPoint p[3] = {rounded(corner[0]), rounded(corner[1]), rounded(corner[2])};
    // Twice the signed area, multiplied in 64 bits because spans of 100000 twips already give
    // 10^10. Corners (0,0), (10,0), (10,10) give 100: culling -1 keeps that triangle and culling 1
    // drops it. With culling on, a triangle without area is dropped too.
    int64_t cross = int64_t{p[1].x - p[0].x} * (p[2].y - p[1].y) - int64_t{p[1].y - p[0].y} * (p[2].x - p[1].x);
    if (t.culling != 0 && !(cross * t.culling < 0))
        return;
    // Each triangle fills with its own paint, so overlapping triangles do
    // not cancel out; a bitmap fill is the triangle mesh's.
    if (t.fill && t.fill->kind != DrawingFill::Kind::Bitmap) {
        fillIndex_ = appendPaint(makePaint(*t.fill));
        if (fillIndex_)
            builder_.setFill0(fillIndex_, MeshBuilder::EvenOdd::Yes);
    }
    // A bitmap fill leaves fillIndex_ at 0, so its triangles go on only when there is an outline
    // to stroke.
    if (!fillIndex_ && !lineIndex_)
        return;
    builder_.moveTo(p[0].x, p[0].y);
    builder_.lineTo(p[1].x, p[1].y);
    builder_.lineTo(p[2].x, p[2].y);
    // The third side is drawn explicitly so that it is stroked like the other two.
    builder_.lineTo(p[0].x, p[0].y);
    deselectFill();
}

void DrawingMeshSink::endTriangles(const DrawingTriangles&) {
    if (skipTriangles_) {
        skipTriangles_ = false;
        return;
    }
    // triangle() moved the builder but not pen_, so the builder is brought back to the pen before
    // drawing goes on.
    endStroke();
    subpathStart_ = pen_;
    after_ = After::PathOrTriangles;
    inTriangles_ = false;
}

// ---- paints ----

std::unique_ptr<GpuPaint> DrawingMeshSink::makePaint(const DrawingFill& fill) {
    switch (fill.kind) {
    case DrawingFill::Kind::Solid: {
        auto paint = std::make_unique<SolidColorPaint>();
        // Packs 0xAARRGGBB: alpha 0x80 and colour 0xFF0000 give 0x80FF0000. The colour must stay
        // within its low 24 bits.
        paint->setColor(fill.alpha << 24 | fill.colour);
        return paint;
    }
    case DrawingFill::Kind::Gradient: {
        const SMATRIX* matrix = fill.matrix;
        const GradientRecord* record = fill.gradient;
        if (!matrix || !record)
            return nullptr;
        int32_t flags = fill.gradientFlags;
        // Sign-extends a nine-bit value whose bit 8 is the sign: 0x040 gives 64 and 0x1C0 gives
        // -64, which become focal points 0.25 and -0.25 below.
        int32_t focal = ((flags & kGradientFocalMask) ^ 0x100) - 0x100;
        bool spreads = (flags & (kGradientSpreadReflect | kGradientSpreadRepeat)) != 0;
        // A radial gradient that reflects or repeats takes the focal type even with its focal
        // point at the centre; the plain radial type is left for centred, padded ones.
        uint32_t type = fill.linear ? kGradientLinear : (focal != 0 || spreads) ? kGradientFocal : kGradientRadial;
        auto paint = std::make_unique<GradientPaint>(type);
        paint->setMatrix(toFixedMatrix(*matrix));
        // Records past the paint's capacity are dropped from the end.
        uint32_t n = std::min<uint32_t>(record->count, GradientPaint::kMaxRecords);
        paint->setRecords(n, record->colors, record->ratios);
        // Reflect wins when both spread flags are set.
        paint->setSpread((flags & kGradientSpreadReflect)  ? kSpreadReflect
                         : (flags & kGradientSpreadRepeat) ? kSpreadRepeat
                                                           : kSpreadPad);
        paint->setInterpolation((flags & kGradientLinearRgb) ? 1 : 0);
        if (type == kGradientFocal)
            paint->setFocalPoint(static_cast<float>(focal) / 256.0f);
        paint->rehash();
        return paint;
    }
    case DrawingFill::Kind::Bitmap: return makeBitmapPaint(fill);
    }
    return nullptr;
}

// The texture source of a bitmap, kept by the shape; null for a bitmap
// without pixels.
BitmapTexture* DrawingMeshSink::bitmapSource(PixelStore* core) {
    // Paints and triangle fills hold the texture source as a plain pointer, so the shape is given
    // shared ownership before that pointer is returned.
    if (!core || !core->isValid())
        return nullptr;
    std::shared_ptr<BitmapTexture> source = bitmaps_.sourceFor(core);
    BitmapTexture* raw = source.get();
    shape_.keepBitmap(std::move(source));
    return raw;
}

std::unique_ptr<GpuPaint> DrawingMeshSink::makeBitmapPaint(const DrawingFill& fill) {
    if (!fill.matrix)
        return nullptr;
    // A matrix that cannot be inverted draws nothing.
    FloatMatrix m = toFloatMatrix(*fill.matrix);
    // The determinant, in double because the product of two floats is exact there. With a=2, b=4,
    // c=1, d=2 it is 4 - 4 = 0: the bitmap would collapse onto a line. Checked before a texture
    // source is asked for.
    if (static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c == 0)
        return nullptr;
    BitmapTexture* source = bitmapSource(fill.bitmap);
    if (!source)
        return nullptr;
    auto paint = std::make_unique<BitmapPaint>();
    paint->image = source;
    paint->translucent = source->core()->transparent() ? 1 : 0;
    paint->setMatrix(toFixedMatrix(*fill.matrix));
    paint->repeat = fill.clipped ? 0 : 1;
    paint->smooth = fill.smooth ? 1 : 0;
    paint->followsQuality = 1;
    return paint;
}

// Null makes batchIndexOf() record 0, which selects no line.
std::unique_ptr<GpuLineStyle> DrawingMeshSink::makeLineStyle(const Style& line) {
    std::unique_ptr<GpuPaint> fill;
    if (line.hasLineFill) {
        fill = makePaint(line.fill);
        // A line fill that cannot be drawn leaves the line undrawn.
        if (!fill)
            return nullptr;
    } else {
        auto solid = std::make_unique<SolidColorPaint>();
        solid->setColor(line.line.alpha << 24 | line.line.colour);
        fill = std::move(solid);
    }
    auto style = std::make_unique<GpuLineStyle>();
    uint16_t flags = line.line.flags;
    style->setWidth(line.line.width);
    style->setMiterLimit(line.line.miterLimit);
    // The order of the tests settles flags set together: bevel goes before miter, and for caps
    // none before square. With neither flag set, joins and caps are round.
    style->join = (flags & kLineJoinBevel) ? kJoinBevel : (flags & kLineJoinMiter) ? kJoinMiter : kJoinRound;
    style->startCap = (flags & kLineStartCapNone) ? kCapNone : (flags & kLineStartCapSquare) ? kCapSquare : kCapRound;
    style->endCap = (flags & kLineEndCapNone) ? kCapNone : (flags & kLineEndCapSquare) ? kCapSquare : kCapRound;
    style->scaleFlags = flags & kLineScaleMask;
    style->setFill(fill.release());
    return style;
}

}  // namespace tuvo
