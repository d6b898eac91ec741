/*
 * Turns curves into stored edges by recursion: addCurve either passes a curve to store or cuts it
 * in two, and addHalves sends both parts back to addCurve. store may also cut a piece that
 * straddles the coordinate limits. The fills, rule and stroke width are read from the builder's
 * public fields when a piece is stored, so they must be set before addCurve.
 */
#include "player/display/OutlineEdgeBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Shared by all builders; relaxed order is enough for a tally that guards no other data.
std::atomic<uint64_t> dropped{0};

// These limits lie 128 units inside those of fits16, which ends the splitting in store: a piece at
// most 128 units across that leaves the 16-bit range is wholly beyond them, so it is dropped or
// flattened and not cut again.
constexpr int32_t kLow16 = -32640;
constexpr int32_t kHigh16 = 32639;

bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// The shift rounds down, also below zero: half(-3, 0) is -2.
int32_t half(int64_t a, int64_t b) { return static_cast<int32_t>((a + b) >> 1); }

// t is a 16.16 fraction, 65536 being the whole way; 0x8000 rounds to nearest. From 0 to 3 at t =
// 32768 gives 2.
int32_t lerp16(int32_t a, int32_t b, int64_t t) {
    return static_cast<int32_t>(a + ((((static_cast<int64_t>(b) - a) * t) + 0x8000) >> 16));
}

int64_t absDiff(int32_t a, int32_t b) {
    int64_t d = static_cast<int64_t>(a) - b;
    return d < 0 ? -d : d;
}

}  // namespace

struct OutlineEdgeList::Block {
    static constexpr size_t kEdges = 256;
    Block* next;
    OutlineEdge edges[kEdges];
};

OutlineEdge* OutlineEdgeList::push() {
    // used_ counts in the newest block only. Full blocks are never moved, so edge pointers and
    // next links hold until clear.
    if (!blocks_ || used_ == Block::kEdges) {
        // systemMalloc without the may-fail flag takes the heap's abort path
        // when memory is exhausted.
        auto* block = static_cast<Block*>(systemMalloc(sizeof(Block)));
        block->next = blocks_;
        blocks_ = block;
        used_ = 0;
    }
    OutlineEdge* e = &blocks_->edges[used_++];
    // The block's memory is not zeroed when allocated, so each edge is cleared before it is
    // linked.
    std::memset(e, 0, sizeof(*e));
    e->next = head_;
    head_ = e;
    ++count_;
    return e;
}

void OutlineEdgeList::clear() {
    while (blocks_) {
        Block* next = blocks_->next;
        systemFree(blocks_);
        blocks_ = next;
    }
    head_ = nullptr;
    used_ = 0;
    count_ = 0;
}

uint64_t OutlineEdgeBuilder::droppedPieces() { return dropped.load(std::memory_order_relaxed); }

void OutlineEdgeBuilder::addCurve(const OutlineCurve& curve) {
    OutlineCurve c = curve;
    // Used for the tests here and passed to store; the curve itself keeps its given direction, so
    // that pieces cut from it do too.
    bool turned = c.y1 > c.y2;
    int32_t topX = turned ? c.x2 : c.x1, topY = turned ? c.y2 : c.y1;
    int32_t bottomX = turned ? c.x1 : c.x2, bottomY = turned ? c.y1 : c.y2;
    if (c.straight) {
        if (swfVersion_ < 13 && (static_cast<int64_t>(bottomY) - topY > 32768 || absDiff(bottomX, topX) > 32768)) {
            splitAtMiddle(c);
            return;
        }
    } else {
        // Monotonic in y: a control point just beyond an end is pulled onto
        // it; further beyond, the curve is split at its extremum.
        if (c.cy < topY) {
            // With topY = 100, a control at 98 is pulled to 100 and one at 97 causes a split. The
            // slack absorbs small rounding errors of earlier splits.
            if (static_cast<int64_t>(topY) - c.cy < 3) {
                c.cy = topY;
            } else {
                splitAtYExtremum(c);
                return;
            }
        }
        if (c.cy > bottomY) {
            if (static_cast<int64_t>(c.cy) - bottomY < 3) {
                c.cy = bottomY;
            } else {
                splitAtYExtremum(c);
                return;
            }
        }
        if (static_cast<int64_t>(bottomY) - topY > kMaxPieceSize ||
            (swfVersion_ >= 8 && absDiff(bottomX, topX) > kMaxPieceSize)) {
            splitAtMiddle(c);
            return;
        }
    }
    // By now the control is level as well, so the piece is flat and crosses no row; a bulge
    // between level ends was split above.
    if (topY == bottomY)
        return;
    store(c, turned);
}

void OutlineEdgeBuilder::splitAtMiddle(const OutlineCurve& c) {
    OutlineCurve a, b;
    if (c.straight) {
        int32_t mx = half(c.x1, c.x2), my = half(c.y1, c.y2);
        // A line's control is its midpoint, so each half gets the midpoint of its own ends.
        a = {c.x1, c.y1, half(c.x1, mx), half(c.y1, my), mx, my, true};
        b = {mx, my, half(mx, c.x2), half(my, c.y2), c.x2, c.y2, true};
    } else {
        int32_t ax = half(c.x1, c.cx), ay = half(c.y1, c.cy);
        int32_t bx = half(c.cx, c.x2), by = half(c.cy, c.y2);
        int32_t mx = half(ax, bx), my = half(ay, by);
        a = {c.x1, c.y1, ax, ay, mx, my, false};
        b = {mx, my, bx, by, c.x2, c.y2, false};
    }
    addHalves(a, b);
}

void OutlineEdgeBuilder::splitAtYExtremum(const OutlineCurve& c) {
    // The curve turns in y at t = (y1 - cy) / (y1 - 2cy + y2). For y1 = 0, cy = -100, y2 = 0 that
    // is 100 / 200, so t = 32768 and the cut falls at y = -50, with both new controls level with
    // it.
    int64_t num = static_cast<int64_t>(c.y1) - c.cy;
    int64_t den = static_cast<int64_t>(c.y1) - 2 * static_cast<int64_t>(c.cy) + c.y2;
    int64_t t;
    if (num == 0)
        t = 0;
    else if (den == 0)
        t = num > 0 ? INT32_MAX : INT32_MIN;
    else
        t = std::llround(static_cast<double>(num) * 65536.0 / static_cast<double>(den));
    int32_t qx0 = lerp16(c.x1, c.cx, t), qy0 = lerp16(c.y1, c.cy, t);
    int32_t qx1 = lerp16(c.cx, c.x2, t), qy1 = lerp16(c.cy, c.y2, t);
    int32_t mx = lerp16(qx0, qx1, t), my = lerp16(qy0, qy1, t);
    addHalves({c.x1, c.y1, qx0, qy0, mx, my, false}, {mx, my, qx1, qy1, c.x2, c.y2, false});
}

void OutlineEdgeBuilder::addHalves(const OutlineCurve& a, const OutlineCurve& b) {
    // depth_ counts the nested cuts of one outer curve, those made by store included, which bounds
    // it to 65536 pieces. The count rises by two because both halves are lost.
    if (depth_ >= kMaxDepth) {
        dropped.fetch_add(2, std::memory_order_relaxed);
        return;
    }
    ++depth_;
    addCurve(a);
    addCurve(b);
    --depth_;
}

void OutlineEdgeBuilder::store(const OutlineCurve& c, bool turned) {
    int32_t x1 = turned ? c.x2 : c.x1, y1 = turned ? c.y2 : c.y1;
    int32_t x2 = turned ? c.x1 : c.x2, y2 = turned ? c.y1 : c.y2;
    int32_t cx = c.cx, cy = c.cy;
    if (swfVersion_ < 13 &&
        !(fits16(x1) && fits16(y1) && fits16(cx) && fits16(cy) && fits16(x2) && fits16(y2))) {
        int32_t xmin = std::min({x1, cx, x2}), xmax = std::max({x1, cx, x2});
        int32_t ymin = std::min({y1, cy, y2}), ymax = std::max({y1, cy, y2});
        // A piece wholly above or below the range crosses none of its rows, so dropping it changes
        // no winding.
        if (ymin > kHigh16 || ymax < kLow16)
            return;
        // -kLow16 is 32640, one past kHigh16, so the second test means wholly to the right.
        if (xmax < kLow16 || xmin >= -kLow16) {
            // Wholly left or right of the range: a vertical line keeps the
            // winding of every row it passes.
            int32_t x = xmax < kLow16 ? kLow16 : kHigh16;
            // A piece at x = 50000 from y = 32000 to 40000 becomes a vertical line at x = 32639
            // from 32000 to 32639.
            x1 = cx = x2 = x;
            y1 = std::max(y1, kLow16);
            y2 = std::min(y2, kHigh16);
            cy = (y1 + y2) / 2;
            if (y1 >= y2)
                return;
        } else {
            // Passes the curve as given, not the swapped ends, so that each half finds its own
            // direction again.
            splitAtMiddle(c);
            return;
        }
    }
    OutlineEdge* e = edges_.push();
    e->x1 = x1;
    e->y1 = y1;
    e->cx = cx;
    e->cy = cy;
    e->x2 = x2;
    e->y2 = y2;
    int64_t dx = std::abs(((static_cast<int64_t>(x1) + x2) >> 1) - cx);
    int64_t dy = std::abs(((static_cast<int64_t>(y1) + y2) >> 1) - cy);
    // Estimates how far the control lies from the chord's midpoint, as the longer part plus about
    // half the shorter. Offsets of 1 and 1 give 2, which counts as straight; 2 and 1 give 3, which
    // does not.
    e->straight = c.straight || dx + dy - std::min(dx, dy) / 2 <= 2;
    e->fillRule = fillRule;
    e->direction = turned ? -1 : 1;
    e->strokeWidth = strokeWidth;
    // The fills are not exchanged for a turned edge; direction records the turn.
    e->fill0 = fill0;
    e->fill1 = fill1;
}

}  // namespace tuvo
