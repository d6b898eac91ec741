/*
 * Runs a glyph's CFF charstring as a stack program and turns its drawing operators into moves,
 * lines and cubics in device space for a sink. runCharstring sets up an Interpreter, whose loop
 * gathers operands and, at an operator, records stems, reads masks or passes absolute points to a
 * CffGlyphPath. The path holds each element back until the next one's start is known, so that the
 * two can be joined after darkening has offset them; only then do its points go through the hint
 * map and the matrix. A contour's last element therefore comes out only when the contour is
 * closed.
 */
#include "player/fontengine/CffCharstring.h"

#include <cstdlib>
#include <cstring>

#include "player/fontengine/FixedPoint.h"

namespace tuvo {

// With a hint map, y is placed by the map in place of yScale; without one it is merely scaled. The
// skew takes the unhinted y, so moving a stem vertically does not shift it sideways. The sums are
// made in 64 bits and clamped, so extreme coordinates stick at the limit and don't wrap.
void CffGlyphPath::device(const HintMap* map, int32_t x, int32_t y, int32_t* dx, int32_t* dy) const {
    int32_t u = saturate32(int64_t(fixedMul(xScale, x)) + fixedMul(skew, y));
    int32_t v = map ? HintMap::mapY(const_cast<HintMap*>(map), y) : fixedMul(yScale, y);
    *dx = saturate32(int64_t(fixedMul(r00, u)) + fixedMul(r10, v) + tx);
    *dy = saturate32(int64_t(fixedMul(r01, u)) + fixedMul(r11, v) + ty);
}

// A new hint mask takes effect from the next segment on; the first move
// makes a mask that was never set cover every stem.
void CffGlyphPath::refreshMap(MapRefresh when) {
    const bool atMove = when == MapRefresh::AtMove;
    // A path without a current map is unhinted, and then the mask is not touched either.
    if (!current) return;
    if (atMove && !mask->valid) {
        for (uint8_t& b : mask->bytes) b = 0xFF;
        mask->valid = true;
        mask->isNew = true;
    }
    // At a move the map is built if it never was, even with an old mask; between segments only a
    // new mask causes a rebuild.
    if ((atMove && !current->valid) || mask->isNew) HintMap::build(current, initial, stems, mask, HintMap::Kind::ForMask, zones);
}

// Exactly kMaxCffSegments segments pass; the next one records the error and is not drawn.
bool CffGlyphPath::countSegment() {
    if (++segments <= kMaxCffSegments) return true;
    recordEngineError(err, kCharstringTooManySegments);
    return false;
}

// The sideways offset of a segment: edges running up or down move by the
// horizontal amount, edges running along x by the vertical one (only those
// going left, the tops of counterclockwise contours), diagonals by parts of
// both. The winding momentum tells afterwards which way the glyph runs.
void CffGlyphPath::offsetOf(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* ox, int32_t* oy) {
    *ox = *oy = 0;
    // Without darkening the offset is zero and the winding momentum is not gathered.
    if (!darken) return;
    // The cross product of the two end points, summed over a contour, grows with its signed area,
    // so its sign gives the direction. It uses the points before any offset.
    sink->windingMomentum += (int64_t(xa) * yb - int64_t(xb) * ya) >> 16;
    int64_t dx = int64_t(xb) - xa, dy = int64_t(yb) - ya;
    // Only the classification below is turned round for a glyph that runs the other way; the
    // momentum above keeps the real direction.
    if (reverseWinding) {
        dx = -dx;
        dy = -dy;
    }
    const int32_t X = xOffset, Y = yOffset;
    // An edge counts as level or upright when one delta is more than twice the other. Level edges
    // going right stay put, level ones going left rise by 2Y, and upright ones take Y, halfway
    // between. Diagonals mix these: 45875 is 0.7 in 16.16, 19661 is 0.3 and 111411 is 1.7. For
    // example (10, 10) moves by (0.7X, 0.3Y), while (-10, 2) moves by (0, 2Y).
    if (dx >= 0) {
        if (dy >= 0) {
            if (2 * dy < dx) return;
            if (2 * dx < dy) *ox = X, *oy = Y;
            else *ox = fixedMul(45875, X), *oy = fixedMul(19661, Y);
        } else {
            if (-2 * dy < dx) return;
            if (2 * dx < -dy) *ox = -X, *oy = Y;
            else *ox = fixedMul(-45874, X), *oy = fixedMul(19661, Y);
        }
    } else {
        if (dy >= 0) {
            if (2 * dy < -dx) *ox = 0, *oy = 2 * Y;
            else if (-2 * dx < dy) *ox = X, *oy = Y;
            else *ox = fixedMul(45875, X), *oy = fixedMul(111411, Y);
        } else {
            if (-2 * dy < -dx) *ox = 0, *oy = 2 * Y;
            else if (-2 * dx < -dy) *ox = -X, *oy = Y;
            else *ox = fixedMul(-45874, X), *oy = fixedMul(111411, Y);
        }
    }
}

// The intersection of the lines (u1, u2) and (v1, v2), used to join two
// offset segments; refused for parallel lines and for joins that would
// reach beyond the miter limit from the gap they close.
bool CffGlyphPath::intersect(int32_t u1x, int32_t u1y, int32_t u2x, int32_t u2y, int32_t v1x, int32_t v1y,
                             int32_t v2x, int32_t v2y, int32_t* ix, int32_t* iy) const {
    auto down = [](int64_t v) { return int32_t((v + 16) >> 5); };  // 1/32, so products stay in range
    int32_t ux = down(int64_t(u2x) - u1x), uy = down(int64_t(u2y) - u1y);
    int32_t vx = down(int64_t(v2x) - v1x), vy = down(int64_t(v2y) - v1y);
    int32_t wx = down(int64_t(v1x) - u1x), wy = down(int64_t(v1y) - u1y);
    // Solves for t, the position along u, as cross(w, v) / cross(u, v). The 1/32 scale is in both
    // products and cancels out. With u from (0, 0) to (10, 0) and v from (12, 2) to (12, 12), t is
    // 120 / 100 = 1.2 and the lines meet at (12, 0), beyond the end of u.
    int32_t d = fixedMul(ux, vy) - fixedMul(uy, vx);
    if (d == 0) return false;
    int32_t t = fixedDiv(fixedMul(wx, vy) - fixedMul(wy, vx), d);
    // The full-size leg is used here, not the reduced one, so the point loses no more precision
    // than t itself has.
    int32_t x = saturate32(int64_t(u1x) + fixedMul(t, saturate32(int64_t(u2x) - u1x)));
    int32_t y = saturate32(int64_t(u1y) + fixedMul(t, saturate32(int64_t(u2y) - u1y)));
    const int32_t snap = 6554;  // 0.1: joins next to an axis-aligned leg lie on it
    if (u1x == u2x && std::abs(int64_t(x) - u1x) < snap) x = u1x;
    if (u1y == u2y && std::abs(int64_t(y) - u1y) < snap) y = u1y;
    if (v1x == v2x && std::abs(int64_t(x) - v1x) < snap) x = v1x;
    if (v1y == v2y && std::abs(int64_t(y) - v1y) < snap) y = v1y;
    // The distance is taken per axis from the middle of the gap between u2 and v1. In the example
    // above that middle is (11, 1), so the join lies 1 away on both axes. The outputs are written
    // only after this test, so a refused join leaves them alone.
    if (std::abs(int64_t(x) - (int64_t(u2x) + v1x) / 2) > miterLimit ||
        std::abs(int64_t(y) - (int64_t(u2y) + v1y) / 2) > miterLimit)
        return false;
    *ix = x;
    *iy = y;
    return true;
}

// deviceX and deviceY are the sink's pen position. Lines of no length in device space are dropped
// here, which lets callers ask for a joining line without checking first.
void CffGlyphPath::emitLine(int32_t x, int32_t y) {
    if (x == deviceX && y == deviceY) return;
    PathSegment s = {deviceX, deviceY, x, y, 0, 0, 0, 0, kSegmentLine};
    sink->lineTo(sink, &s);
    deviceX = x;
    deviceY = y;
}

// Emits the queued element before the next one, which starts at next
// (offset) with next1 as its second point; a gap between the two is closed
// at their intersection when there is one, else by a joining line.
void CffGlyphPath::pushQueued(HintMap* map, int32_t* nextX, int32_t* nextY, int32_t next1x, int32_t next1y,
                              QueuedEnd end) {
    const bool close = end == QueuedEnd::ClosesContour;
    // Index of the queued element's end point; the point before it gives the direction in which
    // the element arrives, for a curve its second control point.
    int last = queuedKind == kSegmentLine ? 1 : 3;
    bool joined = false;
    if (qx[last] != *nextX || qy[last] != *nextY) {
        int32_t ix, iy;
        joined = intersect(qx[last - 1], qy[last - 1], qx[last], qy[last], *nextX, *nextY, next1x, next1y, &ix, &iy);
        if (joined) {
            // Both sides of the gap move to the meeting point. The write through nextX and nextY
            // tells the caller where the following element now starts.
            qx[last] = *nextX = ix;
            qy[last] = *nextY = iy;
        }
    }
    if (queuedKind == kSegmentLine) {
        int32_t x, y;
        // The end of a closing line uses the map saved at the contour's start. A hint mask that
        // changed midway could otherwise place the same y differently there.
        device(close ? first : map, qx[1], qy[1], &x, &y);
        emitLine(x, y);
    } else {
        PathSegment s;
        s.x0 = deviceX;
        s.y0 = deviceY;
        device(map, qx[1], qy[1], &s.x1, &s.y1);
        device(map, qx[2], qy[2], &s.x2, &s.y2);
        device(map, qx[3], qy[3], &s.x3, &s.y3);
        s.kind = kSegmentCubic;
        sink->cubicTo(sink, &s);
        deviceX = s.x3;
        deviceY = s.y3;
    }
    // If there was no gap, this is the point just emitted and emitLine drops it. On closing it
    // also runs after a join, because a curve's end went through the current map and may differ
    // from the same point under the first one.
    if (!joined || close) {
        int32_t x, y;
        device(close ? first : map, *nextX, *nextY, &x, &y);
        emitLine(x, y);
    }
    queued = false;
}

// Queues an element whose first leg runs from the current point to (x1, y1)
// and is offset by (ox, oy): the pending move or the element before is
// emitted first, joined to this one's offset start.
void CffGlyphPath::queueElement(int32_t kind, int32_t x1, int32_t y1, int32_t ox, int32_t oy) {
    int32_t p0x = saturate32(int64_t(curX) + ox), p0y = saturate32(int64_t(curY) + oy);
    int32_t p1x = saturate32(int64_t(x1) + ox), p1y = saturate32(int64_t(y1) + oy);
    // The move reaches the sink only now that something is drawn, since its point needs the first
    // element's offset. A move followed by another move thus emits nothing. start0 and start1 keep
    // the first leg for the join that closes the contour.
    if (movePending) {
        movePending = false;
        open = true;
        start0x = p0x;
        start0y = p0y;
        start1x = p1x;
        start1y = p1y;
        device(current, p0x, p0y, &deviceX, &deviceY);
        PathSegment s = {deviceX, deviceY, deviceX, deviceY, 0, 0, 0, 0, kSegmentMove};
        sink->moveTo(sink, &s);
    }
    if (queued) pushQueued(current, &p0x, &p0y, p1x, p1y, QueuedEnd::Continues);
    // The queue is refilled only after pushQueued, which still reads the old element from qx and
    // qy and may shift p0 to the join.
    queued = true;
    queuedKind = kind;
    qx[0] = p0x, qy[0] = p0y, qx[1] = p1x, qy[1] = p1y;
}

// A new hint mask applies from the element after the one just queued.
void CffGlyphPath::endElement(bool newMap, int32_t x, int32_t y) {
    // Points are mapped when an element is emitted, not when it is queued. The element before this
    // one has already gone out under the old map; the one just queued will have its points mapped
    // with the rebuilt one.
    if (newMap) refreshMap(MapRefresh::AtSegment);
    curX = x;
    curY = y;
}

void CffGlyphPath::moveTo(int64_t x, int64_t y) {
    // The old contour must be flushed before the current point and the map change, because its
    // last element and closing line still need both.
    closeContour();
    startX = curX = saturate32(x);
    startY = curY = saturate32(y);
    movePending = true;
    refreshMap(MapRefresh::AtMove);
    // Keeps a copy of the map as it is at the start, for closing the contour; current may be
    // rebuilt in between.
    if (current) *first = *current;
}

void CffGlyphPath::lineTo(int64_t x64, int64_t y64) {
    // Drawing without any move before it starts a contour at the origin.
    if (!open && !movePending) moveTo(0, 0);
    int32_t x = saturate32(x64), y = saturate32(y64);
    // While closing, a new mask is left for the next move to pick up, so the contour ends under
    // the map it has.
    bool newMap = current && mask->isNew && !closing;
    // Counted before zero-length lines are dropped: the cap bounds the work
    // of a glyph, also of one whose coordinates have run into the limits.
    if (!countSegment()) return;
    // With a new mask even a line of no length goes on, since endElement is what rebuilds the map.
    if (x == curX && y == curY && !newMap) return;
    int32_t ox, oy;
    offsetOf(curX, curY, x, y, &ox, &oy);
    queueElement(kSegmentLine, x, y, ox, oy);
    endElement(newMap, x, y);
}

void CffGlyphPath::curveTo(int64_t x1_, int64_t y1_, int64_t x2_, int64_t y2_, int64_t x3_, int64_t y3_) {
    if (!open && !movePending) moveTo(0, 0);
    int32_t x1 = saturate32(x1_), y1 = saturate32(y1_), x2 = saturate32(x2_), y2 = saturate32(y2_);
    int32_t x3 = saturate32(x3_), y3 = saturate32(y3_);
    bool newMap = current && mask->isNew && !closing;
    if (!countSegment()) return;
    int32_t ox1, oy1, ox3, oy3;
    offsetOf(curX, curY, x1, y1, &ox1, &oy1);
    // The two offsetOf calls add the first and last legs of the control polygon to the momentum;
    // this adds the middle one.
    if (darken) sink->windingMomentum += (int64_t(x1) * y2 - int64_t(x2) * y1) >> 16;
    offsetOf(x2, y2, x3, y3, &ox3, &oy3);
    queueElement(kSegmentCubic, x1, y1, ox1, oy1);
    // The end of the curve takes the last leg's offset, the first two points that of the first
    // leg. These points are stored after queueElement because it may still have to emit the
    // previous curve from the same slots.
    qx[2] = saturate32(int64_t(x2) + ox3), qy[2] = saturate32(int64_t(y2) + oy3);
    qx[3] = saturate32(int64_t(x3) + ox3), qy[3] = saturate32(int64_t(y3) + oy3);
    endElement(newMap, x3, y3);
}

void CffGlyphPath::closeContour() {
    if (open) {
        // Set before lineTo, so that the closing line does not rebuild the map. If the contour
        // already ends at its start, that line is dropped and the last drawn element is the one
        // joined to the first leg.
        closing = true;
        lineTo(startX, startY);
        if (queued) pushQueued(current, &start0x, &start0y, start1x, start1y, QueuedEnd::ClosesContour);
    }
    // A drawing operator that follows without a move opens a new contour at the current point.
    movePending = true;
    open = closing = queued = false;
}

namespace {

// The glyph's own code plus ten nested subroutines.
constexpr int kMaxReaders = 11;

// The state of one run. runCharstring clears it bytewise, so zero must be a valid start for each
// member. x and y hold the current point in 16.16, and readers[depth] is the code being read.
struct Interpreter {
    CffFont* font;
    int32_t* err;
    CffGlyphPath* path;
    DictOperandStack stack;
    CffRange readers[kMaxReaders];
    int depth;
    int64_t x, y;  // wide: hostile deltas may add up beyond 32 bits
    int32_t width;
    bool widthSeen;
    GrowableArray hstems, vstems;
    // Set by the first mask or move; from then on stem operands are ignored, so the number of mask
    // bytes stays fixed.
    bool maskValid;
    uint32_t budget;

    int32_t arg(int i) { return stack.peek16Dot16(i); }

    // The first stem, mask or move operator, or endchar, with an extra
    // operand takes it as the width.
    int takeWidth(bool hasExtra) {
        // Only the first caller can take a width. The result is the count of operands used up,
        // which is also the index of the first stem operand. The operand is a difference: with a
        // nominal width of 500, an extra 20 gives 520.
        if (widthSeen) return 0;
        widthSeen = true;
        if (hasExtra) {
            width = font->nominalWidthX + arg(0);
            return 1;
        }
        return 0;
    }

    // Operands are pairs of gap and extent, each gap counted from the previous stem's end and the
    // first from zero. 10 20 5 30 gives stems 10 to 30 and 35 to 65. An unpaired last operand is
    // ignored.
    void addStems(GrowableArray* stems, int first) {
        int32_t edge = 0;
        for (int i = first; i + 1 < stack.depth; i += 2) {
            int32_t a = arg(i), b = arg(i + 1);
            CffStem s = {0, edge + a, edge + a + b, 0, 0};
            GrowableArray::append(stems, &s);
            edge = edge + a + b;
        }
    }

    void stemOperator(GrowableArray* stems) {
        // Stems come in pairs, so an odd count means that a width lies below them.
        int first = takeWidth(stack.depth % 2 == 1);
        if (!maskValid) addStems(stems, first);
    }

    void mask(bool isHintMask) {
        // Operands in front of the first mask are vertical stems whose own operator was left out.
        // They must be added before the count below, or too few mask bytes would be read.
        if (stack.depth >= 2 || !maskValid) {
            int first = takeWidth(stack.depth % 2 == 1);
            if (!maskValid) addStems(&vstems, first);
        } else {
            takeWidth(false);
        }
        uint64_t stems = hstems.count + vstems.count;
        // 96 stems fill the 12 bytes of read exactly.
        if (stems > 96) {
            recordEngineError(err, kCharstringTooManyStems);
            return;
        }
        // One bit per stem, rounded up: 10 stems take 2 bytes. The bytes follow the operator in
        // the code, so they are read even for an unhinted path; left there, they would be run as
        // operators.
        uint64_t bytes = (stems + 7) / 8;
        uint8_t read[12] = {0};
        for (uint64_t i = 0; i < bytes; i++) read[i] = uint8_t(readers[depth].readByte());
        maskValid = true;
        if (isHintMask && path->mask) {
            std::memcpy(path->mask->bytes, read, sizeof(read));
            path->mask->valid = true;
            path->mask->isNew = true;
        } else if (!isHintMask && path->current) {
            // A counter mask settles the positions of its stems as a hint
            // map would; the map is dropped, the stems remember where they
            // went, so later hint masks place them the same way.
            HintMask counter;
            std::memcpy(counter.bytes, read, sizeof(read));
            counter.valid = true;
            counter.isNew = true;
            HintMap map;
            map.count = 0;
            map.lastIndex = 0;
            map.valid = false;
            map.scale = path->current->scale;
            map.hinted = path->current->hinted;
            HintMap::build(&map, path->initial, path->stems, &counter, HintMap::Kind::ForMask, path->zones);
        }
    }

    void move(int own) {
        // The result is not needed, as the move operators count their operands from the top of the
        // stack and a width lies below.
        takeWidth(stack.depth > own);
        maskValid = true;
    }

    void run();
};

void Interpreter::run() {
    for (;;) {
        if (*err) return;
        CffRange& r = readers[depth];
        uint32_t b;
        // Code that simply ends acts as a return in a subroutine and as an endchar at the top
        // level.
        if (r.atEnd()) b = depth > 0 ? 11 : 14;
        else b = r.readByte();
        // The read itself may have recorded an error, in which case b must not be used.
        if (*err) return;
        // Each operand and operator costs one, in subroutines too. The depth limit alone would not
        // bound the work, as a subroutine can call others many times over.
        if (--budget <= 1) {
            recordEngineError(err, kCharstringBudgetSpent);
            return;
        }
        // One byte gives -107 to 107. The two-byte forms below carry on from there: 247 0 is 108,
        // 250 255 is 1131, 251 0 is -108 and 254 255 is -1131.
        if (b >= 32 && b <= 246) {
            stack.pushInteger(int32_t(b) - 139);
            continue;
        }
        if (b >= 247 && b <= 250) {
            stack.pushInteger((int32_t(b) - 247) * 256 + int32_t(r.readByte()) + 108);
            continue;
        }
        if (b >= 251 && b <= 254) {
            stack.pushInteger(-(int32_t(b) - 251) * 256 - int32_t(r.readByte()) - 108);
            continue;
        }
        if (b == 28) {
            int32_t hi = int32_t(r.readByte()), lo = int32_t(r.readByte());
            stack.pushInteger(int16_t(hi << 8 | lo));
            continue;
        }
        if (b == 255) {
            uint32_t v = 0;
            // Four bytes, highest first, are a 16.16 number: 00 01 80 00 is 1.5.
            for (int i = 0; i < 4; i++) v = v << 8 | r.readByte();
            stack.push16Dot16(int32_t(v));
            continue;
        }
        int n = stack.depth;
        switch (b) {
        case 1: case 18: stemOperator(&hstems); break;
        case 3: case 23: stemOperator(&vstems); break;
        case 4:
            move(1);
            y += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 21:
            move(2);
            x += arg(n - 2);
            y += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 22:
            move(1);
            x += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 5:
            for (int i = 0; i + 1 < n; i += 2) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            break;
        case 6: case 7: {
            bool horizontal = b == 6;
            // The direction changes with each operand: operator 6 with 10 20 30 goes right 10, up
            // 20 and right 30.
            for (int i = 0; i < n; i++) {
                if (horizontal) x += arg(i);
                else y += arg(i);
                path->lineTo(x, y);
                horizontal = !horizontal;
            }
            break;
        }
        case 8: case 24: {
            int i = 0;
            int curvesEnd = b == 24 ? n - 2 : n;
            for (; i + 6 <= curvesEnd; i += 6) {
                int64_t x1 = x + arg(i), y1 = y + arg(i + 1);
                int64_t x2 = x1 + arg(i + 2), y2 = y1 + arg(i + 3);
                x = x2 + arg(i + 4);
                y = y2 + arg(i + 5);
                path->curveTo(x1, y1, x2, y2, x, y);
            }
            if (b == 24 && i + 2 <= n) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            break;
        }
        case 25: {
            int i = 0;
            // The last six operands are the curve's. With 10 operands, two lines use the first
            // four.
            for (; i + 2 <= n - 6; i += 2) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            if (i + 6 <= n) {
                int64_t x1 = x + arg(i), y1 = y + arg(i + 1);
                int64_t x2 = x1 + arg(i + 2), y2 = y1 + arg(i + 3);
                x = x2 + arg(i + 4);
                y = y2 + arg(i + 5);
                path->curveTo(x1, y1, x2, y2, x, y);
            }
            break;
        }
        case 26: case 27: {
            // vvcurveto / hhcurveto: an odd count starts with the other
            // axis's first delta.
            bool vertical = b == 26;
            int i = 0;
            int32_t extra = 0;
            if (n % 4 == 1) extra = arg(i++);
            for (; i + 4 <= n; i += 4) {
                int64_t x1, y1;
                if (vertical) {
                    x1 = x + extra;
                    y1 = y + arg(i);
                } else {
                    x1 = x + arg(i);
                    y1 = y + extra;
                }
                int64_t x2 = x1 + arg(i + 1), y2 = y1 + arg(i + 2);
                if (vertical) {
                    x = x2;
                    y = y2 + arg(i + 3);
                } else {
                    x = x2 + arg(i + 3);
                    y = y2;
                }
                path->curveTo(x1, y1, x2, y2, x, y);
                // Only the first curve may start off its axis; later ones start, and all end,
                // along it.
                extra = 0;
            }
            break;
        }
        case 30: case 31: {
            // vhcurveto / hvcurveto: curves alternate between starting
            // vertical and horizontal; a fifth operand ends the last one.
            bool startHorizontal = b == 31;
            int i = 0;
            while (i + 4 <= n) {
                // With 9 operands the first curve takes 4 and the second takes 5, its last operand
                // moving the end off the axis.
                bool withFinal = i + 5 == n;
                int32_t finalDelta = withFinal ? arg(i + 4) : 0;
                int64_t x1, y1, x2, y2;
                if (startHorizontal) {
                    x1 = x + arg(i);
                    y1 = y;
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    x = x2 + finalDelta;
                    y = y2 + arg(i + 3);
                } else {
                    x1 = x;
                    y1 = y + arg(i);
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    x = x2 + arg(i + 3);
                    y = y2 + finalDelta;
                }
                path->curveTo(x1, y1, x2, y2, x, y);
                startHorizontal = !startHorizontal;
                i += withFinal ? 5 : 4;
            }
            break;
        }
        case 10: case 29: {
            int32_t number = stack.popInteger();
            if (*err) return;
            if (depth + 1 >= kMaxReaders) {
                recordEngineError(err, kCharstringTooDeep);
                return;
            }
            // The open reports into a word of its own so that the run ends
            // with the subroutine's code, not the INDEX's.
            int32_t own = 0;
            // Put back right after the open, on failure too, so font never keeps a pointer to this
            // local.
            font->err = &own;
            int failed = b == 10 ? font->openLocalSubr(number, &readers[depth + 1])
                                 : font->openGlobalSubr(number, &readers[depth + 1]);
            font->err = err;
            readers[depth + 1].err = err;
            if (failed || own) {
                // depth has not been raised yet, so the cleanup in runCharstring would miss this
                // reader.
                readers[depth + 1].close();
                recordEngineError(err, b == 10 ? kCharstringLocalSubr : kCharstringGlobalSubr);
                return;
            }
            depth++;
            continue;  // the operands stay for the subroutine
        }
        case 11:
            if (depth == 0) {
                recordEngineError(err, kCharstringReturnAtTop);
                return;
            }
            readers[depth].close();
            depth--;
            continue;  // return keeps the operands too
        case 14: {
            // Without a width endchar has no operands, or four in the accented form, so 1 or 5
            // means that one is present. It is taken before the accented form is refused.
            bool hasWidth = n == 1 || n == 5;
            takeWidth(hasWidth);
            if (n - (hasWidth ? 1 : 0) >= 2) {  // the accented-character form
                recordEngineError(err, kCharstringEndcharOperands);
                return;
            }
            path->closeContour();
            return;
        }
        case 19: case 20: mask(b == 19); break;
        case 12: {
            uint32_t op = r.readByte();
            // Six pairs of dx and dy for two joined curves. The shorter forms leave out some
            // deltas, which stay zero or are derived from the others.
            int32_t d[12] = {0};
            int64_t x0 = x, y0 = y;
            switch (op) {
            case 34:  // hflex
                d[0] = arg(0); d[2] = arg(1); d[3] = arg(2); d[4] = arg(3);
                d[6] = arg(4); d[8] = arg(5); d[10] = arg(6);
                d[9] = 0;
                d[11] = -(d[3]);  // y6 = y0
                break;
            case 35:  // flex
                for (int i = 0; i < 12; i++) d[i] = arg(i);
                break;
            case 36:  // hflex1
                d[0] = arg(0); d[1] = arg(1); d[2] = arg(2); d[3] = arg(3); d[4] = arg(4);
                d[6] = arg(5); d[8] = arg(6); d[9] = arg(7); d[10] = arg(8);
                d[11] = -(d[1] + d[3] + d[9]);
                break;
            case 37: {  // flex1
                for (int i = 0; i < 10; i++) d[i] = arg(i);
                int32_t sx = d[0] + d[2] + d[4] + d[6] + d[8];
                int32_t sy = d[1] + d[3] + d[5] + d[7] + d[9];
                int32_t ax = sx < 0 ? -sx : sx, ay = sy < 0 ? -sy : sy;
                // The last operand belongs to the axis with the larger total, and the other axis
                // returns to its start. With sx = 50 and sy = -3 it becomes the last dx, and the
                // last dy is 3.
                if (ay < ax) {
                    d[10] = arg(10);
                    d[11] = -sy;
                } else {
                    d[10] = -sx;
                    d[11] = arg(10);
                }
                break;
            }
            // An unknown two-byte operator draws nothing; its operands are still cleared below.
            default: op = 0; break;
            }
            if (op) {
                int64_t px[7], py[7];
                px[0] = x0;
                py[0] = y0;
                for (int i = 1; i <= 6; i++) {
                    px[i] = px[i - 1] + d[2 * (i - 1)];
                    py[i] = py[i - 1] + d[2 * (i - 1) + 1];
                }
                path->curveTo(px[1], py[1], px[2], py[2], px[3], py[3]);
                path->curveTo(px[4], py[4], px[5], py[5], px[6], py[6]);
                x = px[6];
                y = py[6];
            }
            break;
        }
        default: break;
        }
        stack.clear();
    }
}

}  // namespace

void runCharstring(CffFont* font, int32_t* err, CffRange* charstring, CffGlyphPath* path, int32_t* width) {
    Interpreter in;
    std::memset(static_cast<void*>(&in), 0, sizeof(in));
    in.font = font;
    in.err = err;
    in.path = path;
    in.stack.err = err;
    in.readers[0] = *charstring;
    // Stands unless the charstring brings a width of its own.
    in.width = font->defaultWidthX;
    in.budget = kCharstringBudget;
    GrowableArray::init(&in.hstems, font->allocator, err, sizeof(CffStem));
    GrowableArray::init(&in.vstems, font->allocator, err, sizeof(CffStem));
    // Hint maps are built from the horizontal stems alone; the vertical ones serve to count mask
    // bits. The array lives in this call, so path->stems must not be used after it.
    if (path->current) path->stems = &in.hstems;
    in.run();
    *width = in.width;
    // An endchar or an error inside a subroutine leaves its readers open. Slot 0 is a copy of the
    // caller's range and was not opened here, so the loop starts at 1.
    for (int i = 1; i <= in.depth; i++) in.readers[i].close();
    GrowableArray::reset(&in.hstems);
    GrowableArray::reset(&in.vstems);
}

}  // namespace tuvo
