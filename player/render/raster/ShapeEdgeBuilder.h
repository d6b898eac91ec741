// Turns outlines into the edge records of the software rasterizer. The fill
// half takes a shape's curves (in device sub-pixels) and files each as
// downward-oriented edges, split so that every edge is monotonic in y and
// spans at most 256 sub-pixel rows (lines 0x8000); the stroke half turns the
// segments of a stroked path into offset curves on both sides, closes the
// outline with joins and caps, and files every piece the same way.
//
// The builder owns the edges it makes; they stay valid until the builder
// is cleared or destroyed, which must not happen before the context they
// were added to has painted or been reset.
#pragma once

#include <cstdint>
#include <deque>

#include "player/base/geom/PaintStyle.h"
#include "player/base/geom/SCURVE.h"
#include "player/base/geom/SPOINT.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

// Which side of the centre line an outline of a wide stroke runs along.
enum class StrokeSide : uint8_t { Left, Right };

// What strokes read of the display list they are drawn for.
struct StrokeDisplay {
    int32_t aaFactor = 1;        // the anti-alias factor of its main context
    uint8_t centreLines = 0;     // strokes pass through as centre lines
    uint8_t solidHairlines = 0;  // solid hairlines (style flags 0) pass through too
};

// Stroke style flags: a line style's flags word. The join (a LineJoin) is
// in bits 4-5; strokeJoinFlags places one there.
enum StrokeStyle : uint16_t {
    kStrokePixelHinting = 0x1,
    kStrokeJoinShift = 4,
    kStrokeJoinMask = 0x30,
    kStartCapRound = 0x00,
    kStartCapNone = 0x40,
    kStartCapSquare = 0x80,
    kStartCapMask = 0xc0,
    kEndCapRound = 0x000,
    kEndCapNone = 0x100,
    kEndCapSquare = 0x200,
    kEndCapMask = 0x300,
    kStrokeNoClose = 0x400,
};

constexpr uint16_t strokeJoinFlags(LineJoin join) { return static_cast<uint16_t>(join << kStrokeJoinShift); }
constexpr uint8_t strokeJoin(uint16_t style) { return static_cast<uint8_t>((style & kStrokeJoinMask) >> kStrokeJoinShift); }

class ShapeEdgeBuilder {
public:
    ShapeEdgeBuilder();
    ShapeEdgeBuilder(const ShapeEdgeBuilder&) = delete;
    ShapeEdgeBuilder& operator=(const ShapeEdgeBuilder&) = delete;

    // The edges made so far, linked in the order they were made.
    RasterEdge* edges() { return first_; }
    int32_t edgeCount() const { return static_cast<int32_t>(store_.size()); }
    // Drops every edge.
    void clear();

    // Fill half: the fills and rule of the curves that follow.
    void setFill(RasterFill* fill, RasterFill* fill2, EdgeRule rule);
    // Adds one line or quadratic curve (sub-pixels).
    void addCurve(const SCURVE& curve);
    // Convenience for paths: lines and quadratic curves from the last point.
    void moveTo(SPOINT p);
    void lineTo(SPOINT p);
    void curveTo(SPOINT control, SPOINT p);

    // Stroke half.
    void initStroke(const StrokeDisplay* display, uint16_t styleFlags, uint16_t miterLimit);
    void beginStroke(int32_t width, RasterFill* fill);
    void addStrokeSegment(const SCURVE& curve);
    void endStroke();

    int32_t strokeWidth() const { return width_; }

private:
    void addMonotonic(const SCURVE& curve, int32_t depth);
    void addLine(SPOINT p, SPOINT q);
    bool centreLineMode() const;
    SCURVE snapped(const SCURVE& curve) const;
    int32_t snapCoordinate(int32_t v) const;
    void strokeWide(const SCURVE& curve);
    void strokeThinLine(const SCURVE& curve);
    void strokeThinCurve(const SCURVE& curve);
    void thinOffsets(SCURVE& a, SCURVE& b, bool yMoves, int32_t s) const;
    // The two offset sides of a thin stroke's segment: straight lines or
    // curves.
    enum class ThinSides : uint8_t { Lines, Curves };
    void finishThin(const SCURVE& a, const SCURVE& b, SPOINT start, SPOINT end, ThinSides sides);
    void roundArc(SPOINT from, SPOINT to, SPOINT centre);
    void squareCap(SPOINT a, SPOINT b);
    void miterJoin(const SCURVE& previous, const SCURVE& current, SPOINT centre, StrokeSide side);
    void join(SPOINT start, SPOINT l0, SPOINT r0, const SCURVE& left, const SCURVE& right);
    bool wideCaps() const;

    std::deque<RasterEdge> store_;
    RasterEdge* first_ = nullptr;
    RasterEdge* last_ = nullptr;
    RasterFill* fill_ = nullptr;
    RasterFill* fill2_ = nullptr;
    uint8_t rule_ = kRuleNonZero;
    SPOINT pen_ = {0, 0};
    int32_t recursion_ = 0;
    int32_t kind_ = 0;

    // Stroke state.
    const StrokeDisplay* display_ = nullptr;
    uint16_t style_ = 0;
    uint16_t miterLimit_ = 0;  // 8.8
    int32_t minWidth_ = 1;
    int32_t width_ = 0;
    uint8_t wide_ = 0;
    uint8_t hasPrevious_ = 0;
    SPOINT firstL0_ = {0, 0}, firstStart_ = {0, 0}, firstR0_ = {0, 0};
    SPOINT prevL1_ = {0, 0}, prevEnd_ = {0, 0}, prevR1_ = {0, 0};
    SCURVE prevLeft_ = {}, prevRight_ = {}, firstLeft_ = {}, firstRight_ = {};
    SPOINT lastPoint_ = {INT32_MIN, INT32_MIN};
};

}  // namespace tuvo
