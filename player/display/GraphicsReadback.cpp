/*
 * Replays a recording through the shared command iterator into a sink that collects outlines, then
 * hands them back sorted by paint key. A Paint is an index into three parallel vectors: the
 * records, their keys and the last point written to each. Selecting a fill or a line decides which
 * records the following segments go to, and the sink tracks the pen and the subpath's start so
 * that an open fill can be closed. Points stay in twips until append applies the matrix and turns
 * them into pixels.
 */
#include "player/display/GraphicsReadback.h"

#include <algorithm>
#include <cmath>

#include "player/base/DrawingPathSink.h"
#include "player/base/geom/CubicGeometry.h"
#include "player/display/DrawingCommandIterator.h"
#include "player/display/GraphicsRecorder.h"

namespace tuvo {

namespace {

// Exact comparison: a segment continues a record only when it starts at precisely the point where
// the last one ended.
bool samePoint(FloatPoint a, FloatPoint b) { return a.x == b.x && a.y == b.y; }

// The commands as the software paint replays them (the same fills, groups,
// closing and copy rules, from the one iterator), kept as outlines instead
// of edges: each paint is a record.
class ReadbackSink final : public DrawingPathSink {
public:
    explicit ReadbackSink(const SMATRIX& matrix) : matrix_(matrix) {}

    // Moves the records out, so the sink is spent afterwards. A record that never got a segment is
    // dropped, such as a fill begun with nothing drawn in it.
    std::vector<ReadbackPath> takePaths() {
        // Fills in drawing order: a group's fill, then its lines.
        std::vector<size_t> order(records_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Indices are sorted, not records, because the keys lie in a vector of their own. The sort
        // is stable so that equal keys keep the order of creation: keys 2, 1, 1 give the order 1,
        // 2, 0.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys_[a] < keys_[b]; });
        std::vector<ReadbackPath> out;
        for (size_t i : order)
            if (!records_[i].commands.empty())
                out.push_back(std::move(records_[i]));
        return out;
    }

    Paint makeFill(const DrawingFill& fill, int32_t key) override { return fillRecord(fill, key, 0); }
    // A line with a fill of its own becomes a fill record that carries the stroke width; any other
    // line is a solid record.
    Paint makeLine(const DrawingLine& line, const DrawingFill* lineFill, int32_t key) override {
        int32_t width = line.width;
        if (lineFill)
            return fillRecord(*lineFill, key, width);
        ReadbackPath r;
        r.colour = line.colour;
        r.alpha = line.alpha;
        r.strokeWidth = width;
        return add(std::move(r), key);
    }
    // The rule is known only at selection, not when the record is made, so the winding is set
    // here. Once set to 2 it stays so for that record.
    void selectFill(Paint fill, DrawingRule rule) override {
        fill_ = fill;
        if (fill != kNoPaint && rule == DrawingRule::NonZero)
            records_[static_cast<size_t>(fill)].winding = 2;
    }
    void selectLine(Paint line) override { line_ = line; }

    // Writes nothing to a record: append adds the move when the next segment starts elsewhere, so
    // a move with no segment after it leaves no trace.
    void moveTo(DrawingPoint to) override {
        pen_ = start_ = toFloat(to);
        fillHasSegments_ = false;
    }
    void lineTo(DrawingPoint to) override { segment(pen_, nullptr, toFloat(to)); }
    void curveTo(DrawingPoint control, DrawingPoint to) override {
        FloatPoint c = toFloat(control);
        segment(pen_, &c, toFloat(to));
    }
    void cubicTo(DrawingPoint control1, DrawingPoint control2, DrawingPoint to) override {
        CubicCurve curve{pen_, toFloat(control1), toFloat(control2), toFloat(to)};
        QuadSplitBuffer pieces;
        // Split as the paint splits at anti-alias factor 4 on an unscaled
        // stage: raster units are a fifth of a twip.
        pieces.matrix[0] = pieces.matrix[3] = 0.2f;
        pieces.matrix[1] = pieces.matrix[2] = pieces.matrix[4] = pieces.matrix[5] = 0;
        splitCubicToQuads(curve, 0, 4.0f, pieces);
        for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
            // A piece is four floats, its control point and then its end; piece 2 starts at offset
            // 8.
            const float* q = pieces.pieces + 4 * i;
            FloatPoint control = {std::nearbyint(q[0]), std::nearbyint(q[1])};
            FloatPoint end = {std::nearbyint(q[2]), std::nearbyint(q[3])};
            // Joints inside the curve are rounded to whole twips, but the last piece ends on the
            // curve's own end point, so the pen lands where the recording puts it.
            segment(pen_, &control, i + 1 == pieces.pieceCount() ? curve.p3 : end);
        }
    }
    // The closing line goes to the fill record alone, so no stroke appears along it. The pen stays
    // where it is and the next subpath starts there.
    void closeFill() override {
        if (fill_ != kNoPaint && fillHasSegments_ && !samePoint(pen_, start_))
            append(fill_, pen_, nullptr, start_);
        restartSubpath();
    }
    void restartSubpath() override {
        fillHasSegments_ = false;
        start_ = pen_;
    }
    // A line's subpaths are told apart by their moves.
    void endStroke() override {}

    // Texture-mapped triangles are painted by a fill of the rasterizer's
    // own kind, which has no data object: only their lines come back.
    void triangle(const DrawingTriangles& t, const DrawingPoint corner[3], const uint32_t*) override {
        FloatPoint p[3] = {toFloat(corner[0]), toFloat(corner[1]), toFloat(corner[2])};
        // Twice the signed area, from two successive edges: corners (0,0), (10,0), (10,10) give
        // 100.
        double cross = double(p[1].x - p[0].x) * (p[2].y - p[1].y) - double(p[1].y - p[0].y) * (p[2].x - p[1].x);
        // With culling 0 both windings pass. Otherwise the product and the culling must differ in
        // sign, so an area of 100 is dropped for culling 1 and kept for -1; a triangle of no area
        // is dropped too.
        if (t.culling != 0 && !(cross * t.culling < 0))
            return;
        // The fill record is new for each triangle, while the edges of successive triangles
        // collect in the one selected line record.
        Paint fill = !t.uvtPerVertex && t.fill ? fillRecord(*t.fill, t.fillKey, 0) : kNoPaint;
        for (int k = 0; k < 3; ++k) {
            if (fill != kNoPaint)
                append(fill, p[k], nullptr, p[(k + 1) % 3]);
            if (line_ != kNoPaint)
                append(line_, p[k], nullptr, p[(k + 1) % 3]);
        }
    }

private:
    static FloatPoint toFloat(DrawingPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

    // The three vectors must grow together, since one index serves them all. The false flag makes
    // the first append open with a move.
    Paint add(ReadbackPath record, int32_t key) {
        records_.push_back(std::move(record));
        keys_.push_back(key);
        lastPoints_.push_back({{0, 0}, false});
        return static_cast<Paint>(records_.size() - 1);
    }

    // A record for a fill; none for a bitmap fill naming no bitmap.
    Paint fillRecord(const DrawingFill& fill, int32_t key, int32_t strokeWidth) {
        ReadbackPath r;
        r.strokeWidth = strokeWidth;
        switch (fill.kind) {
        case DrawingFill::Kind::Solid:
            r.kind = ReadbackPath::Kind::Solid;
            r.colour = fill.colour;
            r.alpha = fill.alpha;
            break;
        case DrawingFill::Kind::Gradient:
        case DrawingFill::Kind::Bitmap: {
            r.kind = fill.kind == DrawingFill::Kind::Gradient ? ReadbackPath::Kind::Gradient
                                                              : ReadbackPath::Kind::Bitmap;
            // This points at the recorder's own command, so a path is usable only until the
            // recorder changes, trims its buffer or goes away.
            r.fillCommand = fill.command;
            if (r.kind == ReadbackPath::Kind::Bitmap) {
                r.bitmap = GraphicsRecorder::bitmapAt(fill.command);
                if (!r.bitmap)
                    return kNoPaint;
            }
            SMATRIX fillMatrix = *fill.matrix;
            SMATRIX place = matrix_;
            SMATRIX::concat(fillMatrix, place, r.fillMatrix);
            break;
        }
        case DrawingFill::Kind::Shader:
            // The recording keeps the shader's program, not the Shader
            // object a GraphicsShaderFill would name.
            return kNoPaint;
        }
        return add(std::move(r), key);
    }

    // Appends to a record, with a move first when it does not continue
    // from `from`.
    void append(Paint index, FloatPoint from, const FloatPoint* control, FloatPoint to) {
        ReadbackPath& r = records_[static_cast<size_t>(index)];
        auto& [last, hasLast] = lastPoints_[static_cast<size_t>(index)];
        auto put = [&](FloatPoint p) {
            // Rounding to a whole twip comes before the division, so the pixel values are
            // multiples of a twentieth: 30.4 twips become 30, then 1.5.
            double x = matrix_.getA() * p.x + matrix_.getC() * p.y + matrix_.tx;
            double y = matrix_.getB() * p.x + matrix_.getD() * p.y + matrix_.ty;
            r.data.push_back(std::nearbyint(x) / 20.0);
            r.data.push_back(std::nearbyint(y) / 20.0);
        };
        // Both points are compared as they were before the matrix, which is also how the last one
        // is kept.
        if (!hasLast || !samePoint(last, from)) {
            r.commands.push_back(kPathMoveTo);
            put(from);
        }
        if (control) {
            r.commands.push_back(kPathCurveTo);
            put(*control);
        } else {
            r.commands.push_back(kPathLineTo);
        }
        put(to);
        last = to;
        hasLast = true;
    }

    void segment(FloatPoint from, const FloatPoint* control, FloatPoint to) {
        if (fill_ != kNoPaint) {
            append(fill_, from, control, to);
            fillHasSegments_ = true;
        }
        if (line_ != kNoPaint)
            append(line_, from, control, to);
        // The pen moves even when no paint is selected, so a later segment still starts at the
        // right point.
        pen_ = to;
    }

    SMATRIX matrix_;
    std::vector<ReadbackPath> records_;
    std::vector<int32_t> keys_;
    std::vector<std::pair<FloatPoint, bool>> lastPoints_;
    Paint fill_ = kNoPaint;
    Paint line_ = kNoPaint;
    // Whether the selected fill got a segment since the last move or restart; without one there is
    // nothing to close.
    bool fillHasSegments_ = false;
    FloatPoint pen_ = {0, 0};
    FloatPoint start_ = {0, 0};
};

}  // namespace

std::vector<ReadbackPath> readRecordedPaths(const GraphicsRecorder& recorder, const SMATRIX& matrix,
                                            int32_t contentVersion) {
    ReadbackSink sink(matrix);
    iterateDrawingCommands(recorder, contentVersion, sink);
    return sink.takePaths();
}

}  // namespace tuvo
