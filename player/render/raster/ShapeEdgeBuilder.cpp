/*
 * Cuts outlines into RasterEdge records and keeps them in a chain of growing blocks. Lines and
 * curves from the pen position go through addCurve to addMonotonic, which splits them recursively,
 * turns each piece downwards, widens the fill's bounds and hands it to storeEdge. Every edge
 * copies the fills and rule current at that moment, so setFill has to precede the curves it is
 * meant for.
 */
#include "player/render/raster/ShapeEdgeBuilder.h"

#include <algorithm>
#include <cstdlib>

#include "player/base/geom/FixedPoint.h"
#include "player/render/raster/RasterFill.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Edges in the first block and at most in any: a shape of a few edges
// takes a block of its size, a large one doubles up to blocks of 16 KB.
constexpr int32_t kFirstBlockEdges = 4;
constexpr int32_t kLargestBlockEdges = 256;

}  // namespace

// Edges start right behind the block header, so its size must keep them aligned.
ShapeEdgeBuilder::ShapeEdgeBuilder() { static_assert(sizeof(EdgeBlock) % alignof(RasterEdge) == 0); }

ShapeEdgeBuilder::~ShapeEdgeBuilder() { clear(); }

const ShapeEdgeBuilder::StrokeState& ShapeEdgeBuilder::stroke() const {
    // Lets const readers see default settings without allocating a stroke state.
    static const StrokeState kNoStroke;
    return stroke_ ? *stroke_ : kNoStroke;
}

void ShapeEdgeBuilder::clear() {
    while (EdgeBlock* b = newest_) {
        newest_ = b->older;
        systemFree(b);
    }
    edgeCount_ = 0;
    newestCapacity_ = newestUsed_ = 0;
    first_ = last_ = nullptr;
}

void ShapeEdgeBuilder::storeEdge(const RasterEdge& edge) {
    EdgeBlock* b = newest_;
    if (!b || newestUsed_ == newestCapacity_) {
        // Capacities run 4, 8, 16 and so on to 256. Growing adds a block and never moves old
        // edges, so the links and pointers to them stay valid.
        int32_t capacity = b ? std::min(newestCapacity_ * 2, kLargestBlockEdges) : kFirstBlockEdges;
        b = static_cast<EdgeBlock*>(
            systemMalloc(sizeof(EdgeBlock) + static_cast<size_t>(capacity) * sizeof(RasterEdge)));
        b->older = newest_;
        newest_ = b;
        newestCapacity_ = static_cast<uint16_t>(capacity);
        newestUsed_ = 0;
    }
    RasterEdge* stored = b->edges() + newestUsed_++;
    *stored = edge;
    ++edgeCount_;
    if (last_)
        last_->next = stored;
    else
        first_ = stored;
    last_ = stored;
}

void ShapeEdgeBuilder::setFill(RasterFill* fill, RasterFill* fill2, EdgeRule rule) {
    fill_ = fill;
    fill2_ = fill2;
    rule_ = rule;
}

void ShapeEdgeBuilder::moveTo(SPOINT p) { pen_ = p; }

void ShapeEdgeBuilder::lineTo(SPOINT p) {
    SCURVE c;
    makeLineCurve(c, pen_, p);
    addCurve(c);
    pen_ = p;
}

void ShapeEdgeBuilder::curveTo(SPOINT control, SPOINT p) {
    SCURVE c;
    c.set(pen_, control, p);
    addCurve(c);
    pen_ = p;
}

void ShapeEdgeBuilder::addCurve(const SCURVE& curve) { addMonotonic(curve, 0); }

void ShapeEdgeBuilder::addMonotonic(const SCURVE& c, int32_t depth) {
    // Horizontal edges cross no row.
    if (c.y1 == c.y2 && (c.straight || c.cy == c.y1))
        return;
    // Bounds the recursion; a piece at depth 16 is filed as it is.
    if (depth < 16) {
        SCURVE first, second;
        if (!c.straight && (c.cy < std::min(c.y1, c.y2) || c.cy > std::max(c.y1, c.y2))) {
            // Split at the extremum in y so that each piece is monotonic.
            int64_t den = static_cast<int64_t>(c.y1) - 2 * static_cast<int64_t>(c.cy) + c.y2;
            // The extremum lies at t = (y1 - cy) / (y1 - 2cy + y2). For y1 = 0, cy = 30, y2 = 20
            // that is -30 / -40, or 0.75.
            int32_t t = den ? fixedDivWide(static_cast<int64_t>(c.y1) - c.cy, den) : 0x8000;
            // A split at either end would make no progress, so the middle is taken instead.
            if (t <= 0 || t >= kFixedOne)
                t = 0x8000;
            c.splitAt(t, first, second);
            addMonotonic(first, depth + 1);
            addMonotonic(second, depth + 1);
            return;
        }
        int64_t h = std::llabs(static_cast<int64_t>(c.y2) - c.y1);
        if (h > (c.straight ? 0x8000 : 256)) {
            c.splitHalf(first, second);
            addMonotonic(first, depth + 1);
            addMonotonic(second, depth + 1);
            return;
        }
    }
    RasterEdge e{};
    e.fill = fill_;
    e.fill2 = fill2_;
    e.rule = rule_;
    // Swapping the ends leaves the curve's shape alone, as the control point serves both ways;
    // direction remembers the original sense for the winding count.
    if (c.y1 <= c.y2) {
        e.x1 = c.x1;
        e.y1 = c.y1;
        e.x2 = c.x2;
        e.y2 = c.y2;
        e.direction = 1;
    } else {
        e.x1 = c.x2;
        e.y1 = c.y2;
        e.x2 = c.x1;
        e.y2 = c.y1;
        e.direction = -1;
    }
    e.cx = c.cx;
    e.cy = c.cy;
    e.flat = c.flatness() < 2 ? 1 : 0;
    // Reached only at the depth limit, by a curve with level ends and its control off that level.
    if (e.y1 == e.y2)
        return;
    if (fill_) {
        if (FillEdgeBounds* b = fill_->edgeBounds()) {
            SRECT h = c.hullBounds();
            if (b->edges.isEmpty())
                b->edges = h;
            else
                b->edges = {std::min(b->edges.xmin, h.xmin), std::max(b->edges.xmax, h.xmax),
                            std::min(b->edges.ymin, h.ymin), std::max(b->edges.ymax, h.ymax)};
        }
    }
    storeEdge(e);
}

}  // namespace tuvo
