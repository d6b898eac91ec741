// The software replay of drawing-API content: the recorder's commands, as
// the drawing-command iterator hands them over, turned into the edges and
// fills of a node's paint data. Points go to raster units through the
// node's matrix (or its scale-9 mapping); cubics are split into quadratic
// pieces in twips, finely enough for the node's scale. Each paint is one
// RasterFill; the fills are linked in their keys' order, so that a group's
// strokes draw above its fill and below the next.
#include <algorithm>
#include <cmath>

#include "player/base/DrawingPathSink.h"
#include "player/base/PixelStore.h"
#include "player/base/geom/CubicGeometry.h"
#include "player/base/geom/SCURVE.h"
#include "player/display/DrawingCommandIterator.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodePaintData.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/render/raster/GradientRamp.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

class RasterDrawingSink final : public DrawingPathSink {
public:
    RasterDrawingSink(NodePaintData& data, int32_t swfVersion)
        : data_(data), setup_(fillSetupFor(data.matrix, swfVersion, data.aaFactor)) {}

    void finish() {
        joinStrokeEdges(data_);
        linkFillsInOrder(data_, keys_);
    }

    Paint makeFill(const DrawingFill& fill, int32_t key) override {
        switch (fill.kind) {
        case DrawingFill::Kind::Solid: {
            RasterFill* f = newFill(key);
            f->setSolidColor(&data_.colorTransform, fill.colour >> 16 & 0xff, fill.colour >> 8 & 0xff,
                             fill.colour & 0xff, fill.alpha);
            return paintOf(f);
        }
        case DrawingFill::Kind::Gradient: {
            RasterFill* f = newFill(key);
            prepareFill(gradientStyle(fill), setup_, *f);
            return paintOf(f);
        }
        case DrawingFill::Kind::Bitmap: return paintOf(makeBitmapFill(fill, key));
        }
        return kNoPaint;
    }

    Paint makeLine(const DrawingLine& line, const DrawingFill* lineFill, int32_t key) override {
        // A hairline is one pixel wide; lines that keep their thickness at
        // every scale are measured in pixels.
        int32_t width;
        if (line.width == 0)
            width = data_.aaFactor;
        else if ((line.flags & kLineScaleMask) == kLineScaleNone)
            width = line.width * data_.aaFactor / 20;
        else
            width = data_.scale9 ? data_.scale9->mapLength(line.width) : data_.matrix.transformWidth(line.width);
        lineWidth_ = std::max(width, 1);
        lineFlags_ = line.flags;
        lineMiter_ = line.miterLimit;
        if (lineFill)
            return makeFill(*lineFill, key);
        RasterFill* f = newFill(key);
        f->setSolidColor(&data_.colorTransform, line.colour >> 16 & 0xff, line.colour >> 8 & 0xff, line.colour & 0xff,
                         line.alpha);
        return paintOf(f);
    }

    void selectFill(Paint fill, DrawingRule rule) override {
        fill_ = fillAt(fill);
        rule_ = rule == DrawingRule::NonZero ? kRuleNonZero : kRuleEvenOdd;
    }
    void selectLine(Paint line) override { line_ = fillAt(line); }

    void moveTo(DrawingPoint to) override {
        penTwips_ = toFloat(to);
        pen_ = start_ = device(to);
        pathHasSegments_ = false;
    }
    void lineTo(DrawingPoint to) override {
        SPOINT end = device(to);
        SCURVE curve;
        makeLineCurve(curve, pen_, end);
        penTwips_ = toFloat(to);
        segment(curve, end);
    }
    void curveTo(DrawingPoint control, DrawingPoint to) override {
        SPOINT end = device(to);
        SCURVE curve;
        curve.set(pen_, device(control), end);
        penTwips_ = toFloat(to);
        segment(curve, end);
    }
    // The cubic in twips (kept in twips for the split), its pieces mapped
    // to the device one by one.
    void cubicTo(DrawingPoint control1, DrawingPoint control2, DrawingPoint to) override {
        CubicCurve curve{penTwips_, toFloat(control1), toFloat(control2), toFloat(to)};
        penTwips_ = curve.p3;
        data_.pointsFollowTranslation = false;
        QuadSplitBuffer pieces;
        SMATRIX::toFloatRecord(pieces.matrix, data_.matrix);
        splitCubicToQuads(curve, 0, static_cast<float>(data_.aaFactor), pieces);
        for (int32_t i = 0; i < pieces.pieceCount(); ++i) {
            const float* q = pieces.pieces + 4 * i;
            SPOINT control = device(DrawingPoint{q[0], q[1]});
            SPOINT end = device(DrawingPoint{q[2], q[3]});
            SCURVE piece;
            piece.set(pen_, control, end);
            segment(piece, end);
        }
    }

    void closeFill() override {
        if (fill_ && pathHasSegments_ && (pen_.x != start_.x || pen_.y != start_.y)) {
            SCURVE closing;
            makeLineCurve(closing, pen_, start_);
            data_.edges.setFill(fill_, nullptr, rule_);
            data_.edges.addCurve(closing);
        }
        restartSubpath();
    }
    void restartSubpath() override {
        pathHasSegments_ = false;
        start_ = pen_;
    }
    void endStroke() override {
        if (stroking_)
            data_.strokeBuilder().endStroke();
        stroking_ = false;
    }

    void triangle(const DrawingTriangles& t, const DrawingPoint corner[3], const uint32_t index[3]) override {
        SPOINT p[3] = {device(corner[0]), device(corner[1]), device(corner[2])};
        int64_t cross = int64_t(p[1].x - p[0].x) * (p[2].y - p[1].y) - int64_t(p[1].y - p[0].y) * (p[2].x - p[1].x);
        if (t.culling != 0 && !(cross * t.culling < 0))
            return;
        RasterFill* fill = nullptr;
        if (t.uvtPerVertex) {
            const float* uvt[3];
            for (int k = 0; k < 3; ++k)
                uvt[k] = &t.uvt[t.uvtPerVertex * index[k]];
            fill = texturedFill(*t.fill, t.fillKey, p, uvt, t.uvtPerVertex);
        } else if (t.fill) {
            fill = fillAt(makeFill(*t.fill, t.fillKey));
        }
        SCURVE sides[3];
        for (int k = 0; k < 3; ++k)
            makeLineCurve(sides[k], p[k], p[(k + 1) % 3]);
        if (fill) {
            data_.edges.setFill(fill, nullptr, kRuleEvenOdd);
            for (const SCURVE& side : sides)
                data_.edges.addCurve(side);
        }
        if (line_) {
            data_.strokeBuilder().initStroke(&data_.strokeDisplay, lineFlags_, lineMiter_);
            data_.strokeBuilder().beginStroke(lineWidth_, line_);
            for (const SCURVE& side : sides)
                data_.strokeBuilder().addStrokeSegment(side);
            data_.strokeBuilder().endStroke();
        }
    }

private:
    static FloatPoint toFloat(DrawingPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }
    // Twips to raster units: the point rounded to whole twips first.
    SPOINT device(DrawingPoint p) const {
        SPOINT twips{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
        return data_.scale9 ? data_.scale9->mapPoint(twips) : data_.matrix.transformPoint(twips);
    }

    // Paints are indices into the data's fills.
    Paint paintOf(RasterFill* fill) {
        if (!fill)
            return kNoPaint;
        return static_cast<Paint>(data_.fills.size() - 1);
    }
    RasterFill* fillAt(Paint paint) const {
        return paint == kNoPaint ? nullptr : data_.fills[static_cast<size_t>(paint)];
    }
    RasterFill* newFill(int32_t key) {
        data_.fills.push_back(std::make_unique<RasterFill>());
        keys_.push_back(key);
        return data_.fills.back();
    }

    void segment(const SCURVE& curve, SPOINT to) {
        if (fill_) {
            data_.edges.setFill(fill_, nullptr, rule_);
            data_.edges.addCurve(curve);
            pathHasSegments_ = true;
        }
        if (line_) {
            if (!stroking_) {
                data_.strokeBuilder().initStroke(&data_.strokeDisplay, lineFlags_, lineMiter_);
                data_.strokeBuilder().beginStroke(lineWidth_, line_);
                stroking_ = true;
            }
            data_.strokeBuilder().addStrokeSegment(curve);
        }
        pen_ = to;
    }

    // The gradient command as a shape's gradient style: the stops through
    // the colour transform, straight alpha.
    ShapeFillStyle gradientStyle(const DrawingFill& fill) const {
        const GradientRecord* record = fill.gradient;
        int32_t flags = fill.gradientFlags;
        ShapeFillStyle style;
        style.kind = kShapeFillGradient;
        style.type = fill.linear ? kFillTypeLinear : kFillTypeRadial;
        style.matrix = *fill.matrix;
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

    // The pixels a bitmap fill draws, noted in the paint data so that a
    // cached build is not used after they were freed.
    RasterBitmap* bitmapOf(const DrawingFill& fill) {
        PixelStore* core = fill.bitmap;
        RasterBitmap* raster = core ? core->rasterBitmap() : nullptr;
        if (raster)
            data_.noteBitmap(core, raster);
        return raster;
    }

    // A new fill from a bitmap fill; null for a bitmap without pixels.
    RasterFill* makeBitmapFill(const DrawingFill& fill, int32_t key) {
        RasterBitmap* raster = bitmapOf(fill);
        if (!raster)
            return nullptr;
        RasterFill* f = newFill(key);
        SMATRIX texels;
        if (!computeBitmapSamplingMatrix(*fill.matrix, setup_.matrices, texels)) {
            // A matrix that cannot be inverted draws nothing.
            f->setSolidColor(nullptr, 0, 0, 0, 0);
            return f;
        }
        f->setBitmap(&data_.colorTransform, raster, *fill.matrix, fill.clipped ? uint32_t(kBitmapClamp) : 0u,
                     fill.smooth ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
        f->setTexelMatrix(texels);
        return f;
    }

    // The fill of one triangle mapped through its uvt values: the corners
    // in pixels and (u w, v w, w) at each define an affine map from a pixel
    // to those three values, which the rasterizer divides per pixel.
    RasterFill* texturedFill(const DrawingFill& bitmap, int32_t key, const SPOINT corner[3], const float* uvt[3],
                             int32_t perVertex) {
        RasterBitmap* raster = bitmapOf(bitmap);
        if (!raster)
            return nullptr;
        bool clipped = bitmap.clipped;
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
        // u and v are unit coordinates: 0 is the bitmap's left (top) edge
        // and 1 its right (bottom) edge, so texel i spans [i, i + 1) / size
        // as in every bitmap fill. The sampler's whole numbers are texel
        // centres, so each row is moved back by half a texel: in 16.16
        // texels when clamped, in 16-bit fractions of the size (which the
        // sampler wraps and multiplies by the size) when repeating.
        auto scaleOf = [&](int32_t size) {
            if (!clipped)
                return 65536.0;
            return size > 32767 ? -1.0 : size * 65536.0;
        };
        double scale[3] = {scaleOf(raster->width()), scaleOf(raster->height()), 1.0};
        double halfTexel[2] = {0.5 * scale[0] / std::max(raster->width(), 1),
                               0.5 * scale[1] / std::max(raster->height(), 1)};
        double row[3][3];
        for (int k = 0; k < 3; ++k) {
            double a = ((q[k][1] - q[k][0]) * (y[2] - y[0]) - (q[k][2] - q[k][0]) * (y[1] - y[0])) / det;
            double b = ((x[1] - x[0]) * (q[k][2] - q[k][0]) - (x[2] - x[0]) * (q[k][1] - q[k][0])) / det;
            // The rasterizer asks at a pixel's corner; the map is sampled at
            // its centre.
            double c0 = q[k][0] - a * x[0] - b * y[0] + 0.5 * (a + b);
            row[k][0] = a * scale[k];
            row[k][1] = b * scale[k];
            row[k][2] = c0 * scale[k];
        }
        float m[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                m[k][j] = static_cast<float>(k < 2 ? row[k][j] - halfTexel[k] * row[2][j] : row[k][j]);
        RasterFill* f = newFill(key);
        f->setPerspectiveBitmap(&data_.colorTransform, raster, m, clipped ? uint32_t(kBitmapClamp) : 0u,
                                bitmap.smooth ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
        return f;
    }

    NodePaintData& data_;
    ShapeFillSetup setup_;
    std::vector<int32_t> keys_;
    RasterFill* fill_ = nullptr;
    RasterFill* line_ = nullptr;
    EdgeRule rule_ = kRuleEvenOdd;
    bool stroking_ = false;
    bool pathHasSegments_ = false;
    // The current line's stroke: width in raster units, flags and miter
    // limit as recorded.
    uint16_t lineFlags_ = 0;
    uint16_t lineMiter_ = 0;
    int32_t lineWidth_ = 1;
    SPOINT pen_ = {0, 0};
    SPOINT start_ = {0, 0};
    FloatPoint penTwips_ = {0, 0};
};

}  // namespace

void replayDrawing(const GraphicsRecorder& drawing, NodePaintData& data, int32_t swfVersion, int32_t contentVersion) {
    RasterDrawingSink sink(data, swfVersion);
    iterateDrawingCommands(drawing, contentVersion, sink);
    sink.finish();
}

}  // namespace tuvo
