// The software replay of drawing-API content: the recorder's commands
// turned into the edges and fills of a node's paint data. Fill paths are
// closed back to their start at every move, fill change and at the end;
// lines are stroked as drawn. Each fill opens a group: its strokes draw
// above it and below the next fill, as the strokes that outline a fill
// are expected to.
//
// drawPath and drawTriangles draw with copies of the current fill and line
// fill: a path's winding rule must not mix with the edges of other paths,
// and overlapping triangles must not cancel each other out under the
// even-odd rule of a shared fill.
#include <algorithm>
#include <cmath>

#include "player/api/bitmap/BitmapDataCore.h"
#include "player/display/CubicGeometry.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodePaintData.h"
#include "player/movie/ShapeReader.h"
#include "player/render/geom/SCURVE.h"
#include "player/render/raster/GradientRamp.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

class Replay {
public:
    Replay(NodePaintData& data, int32_t swfVersion, int32_t contentVersion)
        : data_(data), setup_(fillSetupFor(data.matrix, swfVersion, data.aaFactor)), cubicPaths_(contentVersion >= 13) {}

    void run(const GraphicsRecorder& drawing) {
        paths_ = drawing.pathData();
        walkGraphicsCommands(drawing, *this);
        closeFillPath();
        endStroke();
        joinStrokeEdges(data_);
        linkFillsInOrder(data_, keys_);
    }

    // The commands, as walkGraphicsCommands hands them over.
    void onMoveTo(const uint8_t* c) {
        closeFillPath();
        endStroke();
        if (c[2] == 0) {
            pen_ = at(c, 4);
            start_ = pen_;
        }
    }
    void onLineTo(const uint8_t* c) {
        SPOINT from = pen_;
        SPOINT to = at(c, 4);
        SCURVE curve;
        makeLineCurve(curve, from, to);
        segment(curve, to);
    }
    void onCurveTo(const uint8_t* c) {
        SPOINT from = pen_;
        SPOINT control = device(GraphicsRecorder::int32At(c, 4), GraphicsRecorder::int32At(c, 8));
        SPOINT to = at(c, 12);
        SCURVE curve;
        curve.set(from, control, to);
        segment(curve, to);
    }
    void onCubicTo(const uint8_t* c) { cubic(penTwips_, c + 4); }
    void onLineStyle(const uint8_t* c) {
        endStroke();
        lineStyle(c);
    }
    void onEndFill(const uint8_t*) {
        closeFillPath();
        fill_ = nullptr;
        fillCommand_ = nullptr;
    }
    void onFill(const uint8_t* c) { fillCommand(c); }
    void onPath(const uint8_t* c) { path(c); }
    void onTriangles(const uint8_t* c) { triangles(c); }

private:
    SPOINT device(int32_t x, int32_t y) const {
        return data_.hasScale9 ? data_.scale9.mapPoint({x, y}) : data_.matrix.transformPoint({x, y});
    }
    // An end point of a command: the device point, its twips kept for the
    // cubics that start there.
    SPOINT at(const uint8_t* c, int offset) {
        int32_t x = GraphicsRecorder::int32At(c, offset), y = GraphicsRecorder::int32At(c, offset + 4);
        penTwips_ = {static_cast<float>(x), static_cast<float>(y)};
        return device(x, y);
    }

    RasterFill* newFill(int32_t key) {
        data_.fills.push_back(std::make_unique<RasterFill>());
        keys_.push_back(key);
        return data_.fills.back().get();
    }

    // The fill opens a new group above everything drawn so far.
    void openGroup() {
        endStroke();
        ++group_;
        line_ = nullptr;
    }

    void segment(const SCURVE& curve, SPOINT to) {
        if (fill_) {
            data_.edges.setFill(fill_, nullptr, rule_);
            data_.edges.addCurve(curve);
            pathHasSegments_ = true;
        }
        if (lineVisible_ && !line_)
            line_ = makeLineFill();
        if (lineVisible_ && line_) {
            if (!stroking_) {
                data_.strokes.initStroke(&data_.strokeDisplay, lineFlags_, lineMiter_);
                data_.strokes.beginStroke(lineWidth_, line_);
                stroking_ = true;
            }
            data_.strokes.addStrokeSegment(curve);
        }
        pen_ = to;
    }

    // A cubic from p0 with the three twip points that follow at `points`
    // (int32 pairs in a command, or floats in the path data).
    void cubic(FloatPoint p0, const uint8_t* c) {
        auto at = [&](int offset) {
            return FloatPoint{static_cast<float>(GraphicsRecorder::int32At(c, offset)),
                              static_cast<float>(GraphicsRecorder::int32At(c, offset + 4))};
        };
        cubicThrough({p0, at(0), at(8), at(16)});
    }

    // The cubic in twips (kept in twips for the split), its pieces mapped
    // to the device one by one.
    void cubicThrough(const CubicCurve& curve) {
        penTwips_ = curve.p3;
        QuadSplitBuffer pieces;
        pieces.matrix[0] = static_cast<float>(data_.matrix.getA());
        pieces.matrix[1] = static_cast<float>(data_.matrix.getB());
        pieces.matrix[2] = static_cast<float>(data_.matrix.getC());
        pieces.matrix[3] = static_cast<float>(data_.matrix.getD());
        pieces.matrix[4] = static_cast<float>(data_.matrix.tx);
        pieces.matrix[5] = static_cast<float>(data_.matrix.ty);
        splitCubicToQuads(curve, 0, static_cast<float>(data_.aaFactor), pieces);
        for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
            const float* q = pieces.pieces + 4 * i;
            SPOINT control = device(static_cast<int32_t>(std::lround(q[0])), static_cast<int32_t>(std::lround(q[1])));
            SPOINT to = device(static_cast<int32_t>(std::lround(q[2])), static_cast<int32_t>(std::lround(q[3])));
            SCURVE piece;
            piece.set(pen_, control, to);
            segment(piece, to);
        }
    }

    void closeFillPath() {
        if (fill_ && pathHasSegments_ && (pen_.x != start_.x || pen_.y != start_.y)) {
            SCURVE closing;
            makeLineCurve(closing, pen_, start_);
            data_.edges.setFill(fill_, nullptr, rule_);
            data_.edges.addCurve(closing);
        }
        pathHasSegments_ = false;
        start_ = pen_;
    }

    void endStroke() {
        if (stroking_)
            data_.strokes.endStroke();
        stroking_ = false;
    }

    void lineStyle(const uint8_t* c) {
        lineVisible_ = c[2] == 0;
        line_ = nullptr;
        lineFillCommand_ = nullptr;
        if (!lineVisible_)
            return;
        lineMiter_ = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 4));
        lineFlags_ = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 6));
        int32_t twips = static_cast<uint16_t>(GraphicsRecorder::int16At(c, 8));
        lineAlpha_ = static_cast<uint32_t>(std::clamp(GraphicsRecorder::int16At(c, 10) / 100, 0, 255));
        lineColour_ = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        // A hairline is one pixel wide; lines that keep their thickness at
        // every scale are measured in pixels.
        int32_t width;
        if (twips == 0)
            width = data_.aaFactor;
        else if ((lineFlags_ & kLineScaleMask) == kLineScaleNone)
            width = twips * data_.aaFactor / 20;
        else
            width = data_.hasScale9 ? data_.scale9.mapLength(twips) : data_.matrix.transformLength(twips);
        lineWidth_ = std::max(width, 1);
    }

    // A fill or line-fill command (solid, gradient or bitmap).
    void fillCommand(const uint8_t* c) {
        bool forLine = GraphicsRecorder::kindOf(c) != kGraphicsSolidFill && c[5] != 0;
        if (forLine) {
            endStroke();
            lineFillCommand_ = c;
            line_ = makeLineFill();
            return;
        }
        closeFillPath();
        fill_ = nullptr;
        fillCommand_ = nullptr;
        if (GraphicsRecorder::kindOf(c) == kGraphicsSolidFill && c[4] != 0)
            return;
        openGroup();
        fillCommand_ = c;
        fill_ = makeFill(c, group_ * 2);
    }

    RasterFill* makeLineFill() {
        if (lineFillCommand_)
            return makeFill(lineFillCommand_, group_ * 2 + 1);
        RasterFill* line = newFill(group_ * 2 + 1);
        line->setSolidColor(&data_.colorTransform, lineColour_ >> 16 & 0xff, lineColour_ >> 8 & 0xff,
                            lineColour_ & 0xff, lineAlpha_);
        return line;
    }

    // A new fill from a fill command; null for a bitmap without pixels.
    RasterFill* makeFill(const uint8_t* c, int32_t key) {
        switch (GraphicsRecorder::kindOf(c)) {
        case kGraphicsSolidFill: {
            auto colour = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
            auto alpha = static_cast<uint32_t>(std::clamp(GraphicsRecorder::int16At(c, 6) / 100, 0, 255));
            RasterFill* f = newFill(key);
            f->setSolidColor(&data_.colorTransform, colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff, alpha);
            return f;
        }
        case kGraphicsGradientFill: {
            RasterFill* f = newFill(key);
            prepareShapeFill(gradientStyle(c), setup_, *f);
            return f;
        }
        case kGraphicsBitmapFill:
            return makeBitmapFill(c, key);
        default:
            return nullptr;
        }
    }

    // The gradient command as a shape's gradient style: the stops through
    // the colour transform, straight alpha.
    ShapeFillStyle gradientStyle(const uint8_t* c) const {
        const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        const auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        int32_t flags = GraphicsRecorder::int32At(c, 24);
        ShapeFillStyle style;
        style.kind = kShapeFillGradient;
        style.type = GraphicsRecorder::int16At(c, 6) ? kFillTypeLinear : kFillTypeRadial;
        style.matrix = *matrix;
        style.spread = (flags & kGradientSpreadReflect) ? kShapeSpreadReflect
                       : (flags & kGradientSpreadRepeat) ? kShapeSpreadRepeat
                                                          : kShapeSpreadPad;
        style.interpolation = (flags & kGradientLinearRgb) ? 1 : 0;
        // 9-bit two's complement, -255..255.
        style.focalPoint = static_cast<int16_t>(((flags & kGradientFocalMask) ^ 0x100) - 0x100);
        style.stopCount = std::min<uint8_t>(record->count, ShapeFillStyle::kMaxStops);
        for (int i = 0; i < style.stopCount; ++i) {
            style.ratios[i] = record->ratios[i];
            style.stopColors[i] = data_.colorTransform.applyToArgb(record->colors[i]);
        }
        return style;
    }

    // The pixels a bitmap command draws, noted in the paint data so that a
    // cached build is not used after they were freed.
    RasterBitmap* bitmapOf(const uint8_t* c) {
        BitmapDataCore* core = GraphicsRecorder::bitmapAt(c);
        RasterBitmap* raster = core ? core->rasterBitmap() : nullptr;
        if (raster)
            data_.bitmaps.push_back({core, raster});
        return raster;
    }

    RasterFill* makeBitmapFill(const uint8_t* c, int32_t key) {
        RasterBitmap* raster = bitmapOf(c);
        if (!raster)
            return nullptr;
        const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        RasterFill* f = newFill(key);
        SMATRIX texels;
        if (!bitmapSamplingMatrix(*matrix, setup_.matrices, texels)) {
            // A matrix that cannot be inverted draws nothing.
            f->setSolidColor(nullptr, 0, 0, 0, 0);
            return f;
        }
        f->setBitmap(&data_.colorTransform, raster, *matrix, c[6] ? uint32_t(kBitmapClamp) : 0u,
                     c[7] ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
        f->setTexelMatrix(texels);
        return f;
    }

    // ---- drawPath ----

    static bool drawsSegment(int32_t command) {
        return command == kPathLineTo || command == kPathCurveTo || command == kPathWideLineTo ||
               command == kPathCubicCurveTo;
    }

    FloatPoint twipsAt(uint32_t i) const { return {paths_->coordinates[i], paths_->coordinates[i + 1]}; }
    SPOINT deviceAt(FloatPoint p) const {
        return device(static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y)));
    }

    void pathMove(FloatPoint to, bool& fillOpen) {
        if (fillOpen)
            closeFillPath();
        fillOpen = false;
        fill_ = nullptr;
        endStroke();
        penTwips_ = to;
        pen_ = start_ = deviceAt(to);
        pathHasSegments_ = false;
    }

    void path(const uint8_t* c) {
        if (!paths_)
            return;
        auto firstCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 4));
        auto endCommand = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto at = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 12));
        auto endCoordinate = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 16));
        bool continues = GraphicsRecorder::int32At(c, 24) == 1;
        if (!continues) {
            endStroke();
            pathFill_ = fillCommand_ ? makeFill(fillCommand_, group_ * 2) : nullptr;
            pathLine_ = lineVisible_ ? makeLineFill() : nullptr;
        }
        RasterFill* savedFill = fill_;
        RasterFill* savedLine = line_;
        rule_ = GraphicsRecorder::int32At(c, 20) == kWindingNonZero ? kRuleNonZero : kRuleEvenOdd;
        fill_ = nullptr;
        line_ = pathLine_;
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
                // pen stays at the path's last point, where the recorder
                // left it and where the drawing goes on.
                SPOINT last = pen_;
                FloatPoint lastTwips = penTwips_;
                pathMove(lastTwips, fillOpen);
                pen_ = start_ = last;
            } else if (command == kPathMoveTo || command == kPathWideMoveTo) {
                pathMove(end, fillOpen);
            } else if (drawsSegment(command)) {
                // A subpath of a single segment is stroked, never filled.
                if (pathFill_ && !fillOpen && i + 1 < endCommand && drawsSegment(commands[i + 1])) {
                    fillOpen = true;
                    fill_ = pathFill_;
                    start_ = pen_;
                    pathHasSegments_ = false;
                }
                if (command == kPathCubicCurveTo) {
                    cubicThrough({penTwips_, twipsAt(at), twipsAt(at + 2), end});
                } else {
                    SPOINT to = deviceAt(end);
                    SCURVE curve;
                    if (command == kPathCurveTo)
                        curve.set(pen_, deviceAt(twipsAt(at)), to);
                    else
                        makeLineCurve(curve, pen_, to);
                    penTwips_ = end;
                    segment(curve, to);
                }
            }
            at += static_cast<uint32_t>(pairs) * 2;
        }
        if (fillOpen)
            closeFillPath();
        endStroke();
        pathLine_ = line_;
        fill_ = savedFill;
        line_ = savedLine;
        rule_ = kRuleEvenOdd;
        pathHasSegments_ = false;
    }

    // ---- drawTriangles ----

    // The fill of one triangle mapped through its uvt values: the corners
    // in pixels and (u w, v w, w) at each define an affine map from a pixel
    // to those three values, which the rasterizer divides per pixel.
    RasterFill* texturedFill(const SPOINT corner[3], const float* uvt[3], int32_t perVertex) {
        RasterBitmap* raster = bitmapOf(fillCommand_);
        if (!raster)
            return nullptr;
        bool clipped = fillCommand_[6] != 0;
        double aa = data_.aaFactor;
        double x[3], y[3], q[3][3];
        for (int i = 0; i < 3; ++i) {
            x[i] = corner[i].x / aa;
            y[i] = corner[i].y / aa;
            double w = perVertex == 3 ? uvt[i][2] : 1.0;
            q[0][i] = uvt[i][0] * w;
            q[1][i] = uvt[i][1] * w;
            q[2][i] = w;
        }
        double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (det == 0)
            return nullptr;
        auto scaleOf = [&](int32_t size) {
            if (!clipped)
                return 65536.0;
            return size < 2 || size > 32767 ? -1.0 : (size - 1) * 65536.0;
        };
        double scale[3] = {scaleOf(raster->width()), scaleOf(raster->height()), 1.0};
        float m[3][3];
        for (int k = 0; k < 3; ++k) {
            double a = ((q[k][1] - q[k][0]) * (y[2] - y[0]) - (q[k][2] - q[k][0]) * (y[1] - y[0])) / det;
            double b = ((x[1] - x[0]) * (q[k][2] - q[k][0]) - (x[2] - x[0]) * (q[k][1] - q[k][0])) / det;
            // The rasterizer asks at a pixel's corner; the map is sampled at
            // its centre.
            double c0 = q[k][0] - a * x[0] - b * y[0] + 0.5 * (a + b);
            m[k][0] = static_cast<float>(a * scale[k]);
            m[k][1] = static_cast<float>(b * scale[k]);
            m[k][2] = static_cast<float>(c0 * scale[k]);
        }
        RasterFill* f = newFill(group_ * 2);
        f->setPerspectiveBitmap(&data_.colorTransform, raster, m, clipped ? uint32_t(kBitmapClamp) : 0u,
                                fillCommand_[7] ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
        return f;
    }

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
        uint32_t count = endIndex > firstIndex ? (endIndex - firstIndex) / 3 : (endVertex - firstVertex) / 6;
        uint32_t uvtCount = endUvt - firstUvt;
        bool bitmapFill = fillCommand_ && GraphicsRecorder::kindOf(fillCommand_) == kGraphicsBitmapFill;
        // Texture coordinates map a bitmap: with any other fill the
        // triangles are not drawn at all.
        if (uvtCount > 0 && !bitmapFill)
            return;
        int32_t perVertex = 0;
        if (uvtCount > 0 && uvtCount == 2 * vertices)
            perVertex = 2;
        else if (uvtCount > 0 && uvtCount == 3 * vertices)
            perVertex = 3;
        endStroke();
        std::vector<SPOINT> points(vertices);
        for (uint32_t i = 0; i < vertices; ++i)
            points[i] = deviceAt(twipsAt(firstVertex + 2 * i));
        for (uint32_t t = 0; t < count; ++t) {
            uint32_t index[3];
            bool valid = true;
            for (uint32_t k = 0; k < 3; ++k) {
                int64_t v = endIndex > firstIndex ? paths_->commands[firstIndex + 3 * t + k] : int64_t(3 * t + k);
                valid = valid && v >= 0 && v < int64_t(vertices);
                index[k] = static_cast<uint32_t>(v);
            }
            // The first index outside the vertices ends the list.
            if (!valid)
                break;
            SPOINT p[3] = {points[index[0]], points[index[1]], points[index[2]]};
            int64_t cross = int64_t(p[1].x - p[0].x) * (p[2].y - p[1].y) - int64_t(p[1].y - p[0].y) * (p[2].x - p[1].x);
            if (culling != 0 && !(cross * culling < 0))
                continue;
            RasterFill* fill = nullptr;
            if (perVertex) {
                const float* uvt[3];
                for (int k = 0; k < 3; ++k)
                    uvt[k] = &paths_->uvt[firstUvt + perVertex * index[k]];
                fill = texturedFill(p, uvt, perVertex);
            } else if (fillCommand_) {
                fill = makeFill(fillCommand_, group_ * 2);
            }
            SCURVE sides[3];
            for (int k = 0; k < 3; ++k)
                makeLineCurve(sides[k], p[k], p[(k + 1) % 3]);
            if (fill) {
                data_.edges.setFill(fill, nullptr, kRuleEvenOdd);
                for (const SCURVE& side : sides)
                    data_.edges.addCurve(side);
            }
            if (lineVisible_ && !line_)
                line_ = makeLineFill();
            if (lineVisible_ && line_) {
                data_.strokes.initStroke(&data_.strokeDisplay, lineFlags_, lineMiter_);
                data_.strokes.beginStroke(lineWidth_, line_);
                for (const SCURVE& side : sides)
                    data_.strokes.addStrokeSegment(side);
                data_.strokes.endStroke();
            }
        }
    }

    NodePaintData& data_;
    ShapeFillSetup setup_;
    bool cubicPaths_;  // content of SWF 13 and later draws path cubics
    const GraphicsPathData* paths_ = nullptr;
    const uint8_t* fillCommand_ = nullptr;      // the command of the current fill
    const uint8_t* lineFillCommand_ = nullptr;  // a line's gradient or bitmap command
    RasterFill* pathFill_ = nullptr;  // the copies a run of drawPaths draws with
    RasterFill* pathLine_ = nullptr;
    EdgeRule rule_ = kRuleEvenOdd;
    std::vector<int32_t> keys_;
    int32_t group_ = 0;
    RasterFill* fill_ = nullptr;
    RasterFill* line_ = nullptr;
    bool lineVisible_ = false;
    bool stroking_ = false;
    bool pathHasSegments_ = false;
    uint16_t lineFlags_ = 0;
    uint16_t lineMiter_ = 0;
    uint32_t lineColour_ = 0;
    uint32_t lineAlpha_ = 255;
    int32_t lineWidth_ = 1;
    SPOINT pen_ = {0, 0};
    SPOINT start_ = {0, 0};
    FloatPoint penTwips_ = {0, 0};
};

}  // namespace

void replayDrawing(const GraphicsRecorder& drawing, NodePaintData& data, int32_t swfVersion, int32_t contentVersion) {
    Replay(data, swfVersion, contentVersion).run(drawing);
}

}  // namespace tuvo
