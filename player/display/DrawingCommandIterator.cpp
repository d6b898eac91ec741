/*
 * Replays a recorder's drawing commands into a DrawingPathSink. A single pass hands each record to
 * a handler that updates the current fill and line or sends geometry on, while path and triangle
 * records refer to ranges in the recorder's shared arrays. Paints come from the sink under keys
 * taken from a group counter that each new area fill raises, even keys for fills and odd ones for
 * lines. A fill is closed and a stroke ended before the paint they use is replaced.
 */
#include "player/display/DrawingCommandIterator.h"

#include <algorithm>
#include <vector>

#include "player/base/DrawingPathSink.h"
#include "player/display/GraphicsRecorder.h"

namespace tuvo {

namespace {

using Paint = DrawingPathSink::Paint;
constexpr Paint kNoPaint = DrawingPathSink::kNoPaint;

bool drawsSegment(int32_t command) {
    return command == kPathLineTo || command == kPathCurveTo || command == kPathWideLineTo ||
           command == kPathCubicCurveTo;
}

// Alphas are recorded as percent x 255.
uint32_t alphaOf(int16_t recorded) { return static_cast<uint32_t>(std::clamp(recorded / 100, 0, 255)); }

// The matrix, the gradient and the command itself are kept as pointers into recorded data, so the
// result is usable only while the recorder's records live.
DrawingFill fillOf(const uint8_t* c) {
    DrawingFill fill;
    fill.command = c;
    switch (GraphicsRecorder::kindOf(c)) {
    case kGraphicsSolidFill:
        fill.kind = DrawingFill::Kind::Solid;
        fill.colour = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8)) & 0xffffff;
        // An alpha of 50 percent is recorded as 12750, and the division by 100 gives 127.
        fill.alpha = alphaOf(GraphicsRecorder::int16At(c, 6));
        break;
    case kGraphicsGradientFill:
        fill.kind = DrawingFill::Kind::Gradient;
        fill.linear = GraphicsRecorder::int16At(c, 6) != 0;
        fill.matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        fill.gradient = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        fill.gradientFlags = GraphicsRecorder::int32At(c, 24);
        break;
    case kGraphicsShaderFill:
        fill.kind = DrawingFill::Kind::Shader;
        fill.matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        fill.shader = GraphicsRecorder::shaderAt(c);
        break;
    // Every other kind is read with the bitmap layout, so only fill commands may be passed in.
    default:
        fill.kind = DrawingFill::Kind::Bitmap;
        fill.matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        fill.bitmap = GraphicsRecorder::bitmapAt(c);
        fill.clipped = c[6] != 0;
        fill.smooth = c[7] != 0;
        break;
    }
    return fill;
}

class CommandIterator {
public:
    // The version matters only for cubics inside a path record; a cubic command of its own is
    // drawn for any content.
    CommandIterator(const GraphicsRecorder& recorder, int32_t contentVersion, DrawingPathSink& sink)
        : recorder_(recorder), sink_(sink), cubicPaths_(contentVersion >= 13) {}

    void run() {
        paths_ = recorder_.pathData();
        for (const uint8_t* c = recorder_.first(); c; c = recorder_.next(c)) {
            switch (GraphicsRecorder::kindOf(c)) {
            case kGraphicsMoveTo: moveTo(c); break;
            case kGraphicsLineTo:
                ensureLine();
                sink_.lineTo(pointAt(c, 4));
                break;
            case kGraphicsCurveTo:
                ensureLine();
                sink_.curveTo(pointAt(c, 4), pointAt(c, 12));
                break;
            case kGraphicsCubicTo:
                ensureLine();
                sink_.cubicTo(pointAt(c, 4), pointAt(c, 12), pointAt(c, 20));
                break;
            case kGraphicsLineStyle: lineStyle(c); break;
            case kGraphicsEndFill:
                // Closed while its paint is still selected; clearing hasFill_ then keeps later
                // paths and triangles from using the ended fill.
                sink_.closeFill();
                selectFill(kNoPaint);
                hasFill_ = false;
                break;
            case kGraphicsSolidFill:
            case kGraphicsGradientFill:
            case kGraphicsBitmapFill:
            case kGraphicsShaderFill: fillCommand(c); break;
            case kGraphicsPath: path(c); break;
            case kGraphicsTriangles: triangles(c); break;
            default: break;
            }
        }
        // Recordings may stop without an end-fill command, so whatever is still open is finished
        // here.
        sink_.closeFill();
        sink_.endStroke();
    }

private:
    static DrawingPoint pointAt(const uint8_t* c, int offset) {
        return {static_cast<double>(GraphicsRecorder::int32At(c, offset)),
                static_cast<double>(GraphicsRecorder::int32At(c, offset + 4))};
    }
    // The index counts single numbers, not points: x lies at i and y at i + 1.
    DrawingPoint coordinateAt(uint32_t i) const { return {paths_->coordinates[i], paths_->coordinates[i + 1]}; }

    // Remembers the paint so that path() can put it back after drawing with its own.
    void selectFill(Paint fill, DrawingRule rule = DrawingRule::EvenOdd) {
        fill_ = fill;
        sink_.selectFill(fill, rule);
    }
    // The line the segments are stroked with: none while the style draws
    // no line.
    void selectLine() { sink_.selectLine(lineVisible_ ? line_ : kNoPaint); }
    // In group 3 the area fill has key 6 and the line key 7. A line fill, if set, replaces the
    // plain colour.
    Paint makeLine() { return sink_.makeLine(lineStyle_, hasLineFill_ ? &lineFill_ : nullptr, group_ * 2 + 1); }
    // A visible line's paint is made with its first segment.
    void ensureLine() {
        // If the sink returns no paint, line_ stays empty and the next segment asks again.
        if (lineVisible_ && line_ == kNoPaint) {
            line_ = makeLine();
            if (line_ != kNoPaint)
                sink_.selectLine(line_);
        }
    }

    void moveTo(const uint8_t* c) {
        sink_.closeFill();
        sink_.endStroke();
        // A synthetic move (before a path or triangle command) leaves the
        // pen where it is.
        if (c[2] == 0)
            sink_.moveTo(pointAt(c, 4));
    }

    void lineStyle(const uint8_t* c) {
        // The running stroke has to end under the old style. Clearing line_ makes the next segment
        // ask for a new paint, and a gradient or bitmap set for the previous line is dropped with
        // it.
        sink_.endStroke();
        lineVisible_ = c[2] == 0;
        line_ = kNoPaint;
        hasLineFill_ = false;
        if (lineVisible_) {
            lineStyle_.miterLimit = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 4));
            lineStyle_.flags = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 6));
            lineStyle_.width = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 8));
            lineStyle_.alpha = alphaOf(GraphicsRecorder::int16At(c, 10));
            lineStyle_.colour = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12)) & 0xffffff;
        }
        // This selects no line in either case, as line_ was just cleared; ensureLine selects the
        // real paint later.
        selectLine();
    }

    // A fill or line-fill command (solid, gradient or bitmap).
    void fillCommand(const uint8_t* c) {
        // Such a record paints the line, not the area: the open fill and its group stay as they
        // are, and only the stroke is restarted.
        if (GraphicsRecorder::kindOf(c) != kGraphicsSolidFill && c[5] != 0) {
            sink_.endStroke();
            lineFill_ = fillOf(c);
            hasLineFill_ = true;
            // Made at once, not with the first segment; while the style is invisible selectLine
            // still selects none.
            line_ = makeLine();
            selectLine();
            return;
        }
        sink_.closeFill();
        selectFill(kNoPaint);
        hasFill_ = false;
        // A solid fill with this byte set only ends the previous fill. The group does not advance,
        // and the line goes on with the paint it has.
        if (GraphicsRecorder::kindOf(c) == kGraphicsSolidFill && c[4] != 0)
            return;
        sink_.endStroke();
        // The new group changes the line key too, so the line paint is dropped and made again:
        // after keys 2 and 3 come 4 and 5.
        ++group_;
        line_ = kNoPaint;
        selectLine();
        sink_.beginGroup();
        fillStyle_ = fillOf(c);
        hasFill_ = true;
        selectFill(sink_.makeFill(fillStyle_, group_ * 2));
    }

    // ---- drawPath ----

    // A move inside a path: the open fill closes and is left.
    void pathMove(bool& fillOpen) {
        if (fillOpen)
            sink_.closeFill();
        fillOpen = false;
        selectFill(kNoPaint);
        sink_.endStroke();
    }

    void path(const uint8_t* c) {
        if (!paths_)
            return;
        // Each range is half open: commands from firstCommand up to endCommand, coordinates from
        // `at` up to endCoordinate.
        auto firstCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto at = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endCoordinate = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        DrawingRule rule = GraphicsRecorder::int32At(c, 20) == kWindingNonZero ? DrawingRule::NonZero
                                                                                : DrawingRule::EvenOdd;
        bool continues = GraphicsRecorder::int32At(c, 24) == 1;
        // A path that continues the previous one draws on with the same two paints; otherwise new
        // copies are made from the current fill and line.
        if (!continues) {
            sink_.endStroke();
            pathFill_ = hasFill_ ? sink_.makeFill(fillStyle_, group_ * 2) : kNoPaint;
            pathLine_ = lineVisible_ ? makeLine() : kNoPaint;
        }
        sink_.beginPath(continues);
        // The path draws with paints of its own; these two are put back at the end so that plain
        // line and curve commands after it go on as before.
        Paint savedFill = fill_, savedLine = line_;
        selectFill(kNoPaint);
        line_ = pathLine_;
        selectLine();
        bool fillOpen = false;
        const std::vector<int32_t>& commands = paths_->commands;
        for (uint32_t i = firstCommand; i < endCommand; ++i) {
            int32_t command = commands[i];
            // The skip comes before `at` moves, so a skipped cubic uses up no coordinates.
            if (command == kPathCubicCurveTo && !cubicPaths_)
                continue;
            int32_t pairs = pathCommandPairs(command);
            // A negative count marks a command that cannot be read. The unsigned subtraction
            // relies on `at` never passing endCoordinate, which this test ensures for each step:
            // with 3 numbers left, a command of two pairs needs 4 and ends the path.
            if (pairs < 0 || endCoordinate - at < static_cast<uint32_t>(pairs) * 2) {
                // Data that ends early ends the path as a move to the origin.
                pathMove(fillOpen);
                sink_.moveTo({0, 0});
                break;
            }
            // The last pair is the end point. For a curve of two pairs at position 10, the control
            // point is read at 10 and the end at 12.
            DrawingPoint end = pairs > 0 ? coordinateAt(at + (pairs - 1) * 2) : DrawingPoint{};
            if (i + 1 == endCommand && command == kPathMoveTo) {
                // The move the recorder appends ends the last subpath; the
                // pen stays at the path's last point, where the recorder
                // left it and where the drawing goes on.
                pathMove(fillOpen);
                sink_.restartSubpath();
            } else if (command == kPathMoveTo || command == kPathWideMoveTo) {
                pathMove(fillOpen);
                sink_.moveTo(end);
            } else if (drawsSegment(command)) {
                // A subpath of a single segment is stroked, never filled.
                if (pathFill_ != kNoPaint && !fillOpen && i + 1 < endCommand && drawsSegment(commands[i + 1])) {
                    // The look-ahead is one command: a line followed by a line opens the fill, a
                    // line followed by a move does not. The subpath is restarted after the fill is
                    // selected, so that the fill begins at the pen's present position.
                    fillOpen = true;
                    selectFill(pathFill_, rule);
                    sink_.restartSubpath();
                }
                ensureLine();
                if (command == kPathCubicCurveTo)
                    sink_.cubicTo(coordinateAt(at), coordinateAt(at + 2), end);
                else if (command == kPathCurveTo)
                    sink_.curveTo(coordinateAt(at), end);
                else
                    sink_.lineTo(end);
            }
            at += static_cast<uint32_t>(pairs) * 2;
        }
        if (fillOpen)
            sink_.closeFill();
        sink_.endStroke();
        // ensureLine may have made the line paint during the loop; it is kept for a path that
        // continues this one, before the saved paints return.
        pathLine_ = line_;
        sink_.endPath();
        selectFill(savedFill);
        line_ = savedLine;
        selectLine();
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
        // Two numbers make a vertex, so a range of 12 holds 6.
        uint32_t vertices = (endVertex - firstVertex) / 2;
        uint32_t uvtCount = endUvt - firstUvt;
        bool bitmapFill = hasFill_ && fillStyle_.kind == DrawingFill::Kind::Bitmap;
        // Texture coordinates map a bitmap: with any other fill the
        // triangles are not drawn at all.
        if (uvtCount > 0 && !bitmapFill)
            return;
        DrawingTriangles t;
        t.fill = hasFill_ ? &fillStyle_ : nullptr;
        t.fillKey = group_ * 2;
        t.lineVisible = lineVisible_;
        t.vertices = vertices ? &paths_->coordinates[firstVertex] : nullptr;
        t.vertexCount = vertices;
        // Without indices the vertices are taken in threes, in order.
        if (endIndex > firstIndex) {
            t.indices = &paths_->commands[firstIndex];
            t.indexCount = endIndex - firstIndex;
        }
        // For 4 vertices, 8 numbers are read as pairs and 12 as triples; any other count matches
        // neither layout.
        if (uvtCount > 0 && uvtCount == 2 * vertices)
            t.uvtPerVertex = 2;
        else if (uvtCount > 0 && uvtCount == 3 * vertices)
            t.uvtPerVertex = 3;
        t.uvt = t.uvtPerVertex ? &paths_->uvt[firstUvt] : nullptr;
        t.culling = GraphicsRecorder::int32At(c, 28);
        sink_.endStroke();
        sink_.beginTriangles(t);
        // A remainder is dropped: 8 indices make 2 triangles.
        uint32_t count = t.indices ? t.indexCount / 3 : vertices / 3;
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t index[3];
            bool valid = true;
            for (uint32_t k = 0; k < 3; ++k) {
                // Widened to 64 bits so that a negative index fails the range test instead of
                // turning into a large unsigned number.
                int64_t v = t.indices ? int64_t{t.indices[3 * n + k]} : int64_t{3 * n + k};
                valid = valid && v >= 0 && v < int64_t{vertices};
                // May hold a meaningless value for a bad index; the loop is left before it is
                // used.
                index[k] = static_cast<uint32_t>(v);
            }
            // The first index outside the vertices ends the list.
            if (!valid)
                break;
            DrawingPoint p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = {t.vertices[2 * index[k]], t.vertices[2 * index[k] + 1]};
            // Placed after the validity test, so a list whose first triangle is bad makes no line
            // paint here.
            ensureLine();
            sink_.triangle(t, p, index);
        }
        sink_.endTriangles(t);
    }

    const GraphicsRecorder& recorder_;
    DrawingPathSink& sink_;
    bool cubicPaths_;  // content of SWF 13 and later draws path cubics
    const GraphicsPathData* paths_ = nullptr;
    DrawingFill fillStyle_;   // the current fill command, while hasFill_
    DrawingFill lineFill_;   // a line's gradient or bitmap, while hasLineFill_
    DrawingLine lineStyle_;   // the current line style, while lineVisible_
    bool hasFill_ = false;
    bool hasLineFill_ = false;
    bool lineVisible_ = false;
    // Stays 0 until the first area fill, so lines drawn before it have key 1.
    int32_t group_ = 0;
    Paint fill_ = kNoPaint;
    Paint line_ = kNoPaint;
    Paint pathFill_ = kNoPaint;  // the copies a run of drawPaths draws with
    Paint pathLine_ = kNoPaint;
};

}  // namespace

// Each call uses a fresh iterator, so no fill, line or group carries over. The recorder and the
// sink are held by reference and must outlive the call.
void iterateDrawingCommands(const GraphicsRecorder& recorder, int32_t contentVersion, DrawingPathSink& sink) {
    CommandIterator(recorder, contentVersion, sink).run();
}

}  // namespace tuvo
