// Turns outlines into the edge records of the software rasterizer. The fill
// half takes a shape's curves (in device sub-pixels) and files each as
// downward-oriented edges, split so that every edge is monotonic in y and
// spans at most 256 sub-pixel rows (lines 0x8000); the stroke half turns the
// segments of a stroked path into offset curves on both sides, closes the
// outline with joins and caps, and files every piece the same way.
//
// The builder owns the edges it makes; they stay valid until the builder
// is cleared or destroyed, which must not happen before the context they
// were added to has painted or been reset. A builder that makes no edge
// holds no memory beyond itself (most shapes have no strokes; most
// builders of strokes make no fill edges), and one that makes a few holds
// little: the edges go in blocks that grow as they fill.
#pragma once

#include <cstdint>
#include <memory>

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
    ~ShapeEdgeBuilder();
    ShapeEdgeBuilder(const ShapeEdgeBuilder&) = delete;
    ShapeEdgeBuilder& operator=(const ShapeEdgeBuilder&) = delete;

    // The edges made so far, linked in the order they were made.
    RasterEdge* edges() { return first_; }
    int32_t edgeCount() const { return edgeCount_; }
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

    int32_t strokeWidth() const { return stroke_ ? stroke_->width : 0; }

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

    // Files a finished edge at the end of the list.
    void storeEdge(const RasterEdge& edge);

    // A block of edges: this header, then its edges. Only the newest block
    // takes more edges, so its capacity and fill level live in the builder
    // (newestCapacity_, newestUsed_): a shape of four edges (a first block)
    // takes 264 bytes, a 272-byte malloc chunk rather than 288.
    struct EdgeBlock {
        EdgeBlock* older;
        RasterEdge* edges() { return reinterpret_cast<RasterEdge*>(this + 1); }
    };
    // Pointers first and the narrow fields after them, without padding
    // between: every shape's paint data holds a builder.
    EdgeBlock* newest_ = nullptr;
    RasterEdge* first_ = nullptr;
    RasterEdge* last_ = nullptr;
    RasterFill* fill_ = nullptr;
    RasterFill* fill2_ = nullptr;
    int32_t edgeCount_ = 0;
    SPOINT pen_ = {0, 0};
    int32_t recursion_ = 0;
    uint8_t rule_ = kRuleNonZero;
    uint16_t newestCapacity_ = 0;  // edges (at most 256)
    uint16_t newestUsed_ = 0;

    // What a stroke keeps between its segments: made by the first stroke.
    struct StrokeState {
        const StrokeDisplay* display = nullptr;
        uint16_t style = 0;
        uint16_t miterLimit = 0;  // 8.8
        int32_t minWidth = 1;
        int32_t width = 0;
        uint8_t wide = 0;
        uint8_t hasPrevious = 0;
        SPOINT firstL0 = {0, 0}, firstStart = {0, 0}, firstR0 = {0, 0};
        SPOINT prevL1 = {0, 0}, prevEnd = {0, 0}, prevR1 = {0, 0};
        SCURVE prevLeft = {}, prevRight = {}, firstLeft = {}, firstRight = {};
        SPOINT lastPoint = {INT32_MIN, INT32_MIN};
    };
    StrokeState& stroke() {
        if (!stroke_)
            stroke_ = std::make_unique<StrokeState>();
        return *stroke_;
    }
    const StrokeState& stroke() const;
    std::unique_ptr<StrokeState> stroke_;
};

}  // namespace tuvo
