// The software replay of drawing-API content: the recorder's commands
// turned into the edges and fills of a node's paint data. Fill paths are
// closed back to their start at every move, fill change and at the end;
// lines are stroked as drawn. Each fill opens a group: its strokes draw
// above it and below the next fill, as the strokes that outline a fill
// are expected to.
#include <algorithm>
#include <cmath>

#include "player/display/CubicGeometry.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodePaintData.h"
#include "player/movie/ShapeReader.h"
#include "player/render/geom/SCURVE.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {

namespace {

class Replay {
public:
    Replay(NodePaintData& data, int32_t swfVersion)
        : data_(data), setup_(fillSetupFor(data.matrix, swfVersion, data.aaFactor)) {}

    void run(const GraphicsRecorder& drawing) {
        for (const uint8_t* c = drawing.first(); c; c = drawing.next(c)) {
            switch (GraphicsRecorder::kindOf(c)) {
            case kGraphicsMoveTo:
                closeFillPath();
                endStroke();
                if (c[2] == 0) {
                    pen_ = at(c, 4);
                    start_ = pen_;
                }
                break;
            case kGraphicsLineTo: {
                SPOINT from = pen_;
                SPOINT to = at(c, 4);
                SCURVE curve;
                makeLineCurve(curve, from, to);
                segment(curve, to);
                break;
            }
            case kGraphicsCurveTo: {
                SPOINT from = pen_;
                SPOINT control = device(GraphicsRecorder::int32At(c, 4), GraphicsRecorder::int32At(c, 8));
                SPOINT to = at(c, 12);
                SCURVE curve;
                curve.set(from, control, to);
                segment(curve, to);
                break;
            }
            case kGraphicsCubicTo:
                cubic(c);
                break;
            case kGraphicsLineStyle:
                endStroke();
                lineStyle(c);
                break;
            case kGraphicsEndFill:
                closeFillPath();
                fill_ = nullptr;
                break;
            case kGraphicsSolidFill:
                closeFillPath();
                solidFill(c);
                break;
            case kGraphicsGradientFill:
                gradientFill(c);
                break;
            default:
                break;
            }
        }
        closeFillPath();
        endStroke();
        joinStrokeEdges(data_);
        linkFillsInOrder(data_, keys_);
    }

private:
    SPOINT device(int32_t x, int32_t y) const { return data_.matrix.transformPoint({x, y}); }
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
            data_.edges.setFill(fill_, nullptr, kRuleEvenOdd);
            data_.edges.addCurve(curve);
            pathHasSegments_ = true;
        }
        if (lineVisible_) {
            if (!line_) {
                line_ = newFill(group_ * 2 + 1);
                line_->setSolidColor(&data_.colorTransform, lineColour_ >> 16 & 0xff, lineColour_ >> 8 & 0xff,
                                     lineColour_ & 0xff, lineAlpha_);
            }
            if (!stroking_) {
                data_.strokes.initStroke(&data_.strokeDisplay, lineFlags_, lineMiter_);
                data_.strokes.beginStroke(lineWidth_, line_);
                stroking_ = true;
            }
            data_.strokes.addStrokeSegment(curve);
        }
        pen_ = to;
    }

    void cubic(const uint8_t* c) {
        auto at = [&](int offset) {
            return FloatPoint{static_cast<float>(GraphicsRecorder::int32At(c, offset)),
                              static_cast<float>(GraphicsRecorder::int32At(c, offset + 4))};
        };
        // The cubic in twips from the pen (kept in twips for the split),
        // its pieces mapped to the device one by one.
        CubicCurve curve;
        curve.p1 = at(4);
        curve.p2 = at(12);
        curve.p3 = at(20);
        curve.p0 = penTwips_;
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
            data_.edges.setFill(fill_, nullptr, kRuleEvenOdd);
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
            width = data_.matrix.transformLength(twips);
        lineWidth_ = std::max(width, 1);
    }

    void solidFill(const uint8_t* c) {
        fill_ = nullptr;
        if (c[4] != 0)
            return;
        openGroup();
        auto colour = static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8));
        auto alpha = static_cast<uint32_t>(std::clamp(GraphicsRecorder::int16At(c, 6) / 100, 0, 255));
        fill_ = newFill(group_ * 2);
        fill_->setSolidColor(&data_.colorTransform, colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff, alpha);
    }

    void gradientFill(const uint8_t* c) {
        bool forLine = c[5] != 0;
        if (!forLine) {
            closeFillPath();
            fill_ = nullptr;
        }
        const auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8));
        const auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        int32_t flags = GraphicsRecorder::int32At(c, 24);
        // The command as a shape's gradient style: the stops through the
        // colour transform, straight alpha.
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
        if (forLine) {
            endStroke();
            line_ = newFill(group_ * 2 + 1);
            prepareShapeFill(style, setup_, *line_);
            return;
        }
        openGroup();
        fill_ = newFill(group_ * 2);
        prepareShapeFill(style, setup_, *fill_);
    }

    NodePaintData& data_;
    ShapeFillSetup setup_;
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

void replayDrawing(const GraphicsRecorder& drawing, NodePaintData& data, int32_t swfVersion) {
    Replay(data, swfVersion).run(drawing);
}

}  // namespace tuvo
