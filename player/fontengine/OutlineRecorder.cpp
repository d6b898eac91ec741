/*
 * Records a glyph's path segments as a stream of opcode and coordinate words, converting curves on
 * the way to the form the caller chose. begin points the sink's callbacks at the converters for
 * that form, and they all end in recordSegment, which writes the words, counts the segment and
 * extends the box. Words go into the caller's buffer until it runs short, then into overflowWords,
 * and finish joins the two. The order is init once, then begin, segments and finish for each
 * glyph, and release at the end.
 */
#include <cstdlib>
#include <cstring>

#include "player/fontengine/CurveFlattening.h"
#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/PathSink.h"

namespace tuvo {

namespace {

void recordWords(OutlineRecorder* r, const int32_t* words, int n) {
    // Demands 8 free words although the longest record has 7, so a record is never split between
    // buffer and overflow. Without a buffer both pointers are null and everything overflows.
    if (!r->overflow && (r->end - r->write) * 4 > 28) {
        std::memcpy(r->write, words, size_t(n) * 4);
        r->write += n;
        return;
    }
    // Stays set until the next begin: a later, shorter record must not slip into the buffer ahead
    // of words already in the overflow list.
    r->overflow = true;
    for (int i = 0; i < n; i++) GrowableArray::append(&r->overflowWords, &words[i]);
}

void recordSegment(PathSink* sink, const PathSegment* s) {
    // Valid because sink is the recorder's first member.
    auto* r = reinterpret_cast<OutlineRecorder*>(sink);
    // The start point x0, y0 is left out, as a reader of the stream has it from the record before.
    int32_t words[7] = {s->kind, s->x1, s->y1, s->x2, s->y2, s->x3, s->y3};
    GlyphOutline* o = r->outline;
    switch (s->kind) {
    case kSegmentMove:
        // A move does not touch the box, so moves alone leave it empty.
        recordWords(r, words, 3);
        o->contourCount++;
        break;
    case kSegmentLine:
        recordWords(r, words, 3);
        o->lineCount++;
        sink->addToBox(s->x1, s->y1);
        break;
    case kSegmentQuad:
        recordWords(r, words, 5);
        o->quadCount++;
        sink->addToBox(s->x1, s->y1);
        sink->addToBox(s->x2, s->y2);
        break;
    default:
        recordWords(r, words, 7);
        o->cubicCount++;
        // Control points count too: the box encloses the curve but can be larger than its tight
        // bounds.
        sink->addToBox(s->x1, s->y1);
        sink->addToBox(s->x2, s->y2);
        sink->addToBox(s->x3, s->y3);
        break;
    }
}

// The line form: each curve flattened as the scan converter flattens it
// (flatten(curve, line) is its flattening of quadratics or of cubics).
template <typename Flatten>
void flattenToSink(PathSink* sink, const PathSegment& curve, Flatten flatten) {
    int32_t px = curve.x0, py = curve.y0;
    auto line = [&](int32_t x, int32_t y) {
        PathSegment s = {px, py, x, y, 0, 0, 0, 0, kSegmentLine};
        sink->lineTo(sink, &s);
        px = x;
        py = y;
    };
    if (!flatten(curve, line))
        recordEngineError(reinterpret_cast<OutlineRecorder*>(sink)->errorWord, kRecorderFlattenTooDeep);
}

void raiseAndRecord(PathSink* sink, const PathSegment* s) {
    PathSegment c = raiseQuadratic(*s);
    recordSegment(sink, &c);
}

void flattenQuadAndRecord(PathSink* sink, const PathSegment* s) {
    flattenToSink(sink, *s, [](const PathSegment& q, auto& line) { return flattenQuadraticInto(q, line); });
}

void flattenAndRecord(PathSink* sink, const PathSegment* s) {
    flattenToSink(sink, *s, [](const PathSegment& c, auto& line) { return flattenCubicInto(c, 0, line); });
}

void splitAndRecord(PathSink* sink, const PathSegment* s) { splitCubicToQuadratics(sink, *s); }

}  // namespace

void splitCubicToQuadratics(PathSink* sink, const PathSegment& c) {
    static const int32_t kPieces[] = {1,    80,   270,   640,   1250,  2160,  3430, 5120,
                                      7290, 10000, 13310, 17280, 21970, 27440, 65535};
    // This third difference is zero when the cubic is really a raised quadratic, which one piece
    // then reproduces.
    int64_t ex = std::llabs(3 * (int64_t(c.x1) - c.x2) + c.x3 - c.x0);
    int64_t ey = std::llabs(3 * (int64_t(c.y1) - c.y2) + c.y3 - c.y0);
    // Rounded up to whole pixels. A difference of 100 pixels passes over 1 and 80, stops at 270
    // and gives 3 pieces; above 65535 the count stays at 15.
    int64_t e = ((ex > ey ? ex : ey) + 0xFFFF) >> 16;
    int n = 15;
    for (int i = 0; i < 15; i++)
        if (kPieces[i] >= e) {
            n = i + 1;
            break;
        }
    // The curve's points at t = k / n, evaluated exactly and rounded.
    auto point = [&](int64_t p0, int64_t p1, int64_t p2, int64_t p3, int k) -> int32_t {
        if (k == 0) return int32_t(p0);
        if (k == n) return int32_t(p3);
        // Exact rational evaluation at t = k / n, rounded.
        __int128 u = n - k, t = k;
        __int128 num = p0 * u * u * u + 3 * p1 * u * u * t + 3 * p2 * u * t * t + p3 * t * t * t;
        __int128 den = __int128(n) * n * n;
        // Division truncates toward zero, so half the divisor is added with the sign of num: -12 /
        // 8 becomes -16 / 8 = -2.
        __int128 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
        return int32_t(q);
    };
    // Points of piece k on the curve and its derivative-based controls.
    int32_t sx = c.x0, sy = c.y0;
    for (int k = 1; k <= n; k++) {
        int32_t ex2 = point(c.x0, c.x1, c.x2, c.x3, k), ey2 = point(c.y0, c.y1, c.y2, c.y3, k);
        // The piece's own cubic controls: subdividing at [t0, t1] gives
        // c1 = s + (t1-t0)/3 * p'(t0), c2 = e - (t1-t0)/3 * p'(t1).
        auto deriv = [&](int64_t p0, int64_t p1, int64_t p2, int64_t p3, int kk) -> __int128 {
            // p'(t) * n^2 with t = kk / n: 3[(p1-p0)(n-kk)^2 + 2(p2-p1)(n-kk)kk + (p3-p2)kk^2]
            __int128 u = n - kk, t = kk;
            return 3 * ((p1 - p0) * u * u + 2 * (p2 - p1) * u * t + (p3 - p2) * t * t);
        };
        __int128 dxs = deriv(c.x0, c.x1, c.x2, c.x3, k - 1), dys = deriv(c.y0, c.y1, c.y2, c.y3, k - 1);
        __int128 dxe = deriv(c.x0, c.x1, c.x2, c.x3, k), dye = deriv(c.y0, c.y1, c.y2, c.y3, k);
        // control = (3 (c1 + c2) - (s + e)) / 4 with c1 = s + p'(t0) / 3n and
        // c2 = e - p'(t1) / 3n; the derivatives carry a factor n^2.
        auto ctrl = [&](int32_t s0, int32_t e0, __int128 d0, __int128 d1) -> int32_t {
            __int128 cube = __int128(n) * n * n;
            // Putting c1 and c2 into the formula above leaves 2 (s + e) + (d0 - d1) / n^3, here
            // multiplied by n^3. For the cubic 0, 20, 20, 0 with n = 1, d0 is 60 and d1 is -60, so
            // 120 / 4 gives the control 30.
            __int128 total = 2 * (__int128(s0) + e0) * cube + (d0 - d1);
            __int128 q4 = 4 * cube;
            return int32_t((total >= 0 ? total + q4 / 2 : total - q4 / 2) / q4);
        };
        PathSegment q = {sx, sy, ctrl(sx, ex2, dxs, dxe), ctrl(sy, ey2, dys, dye), ex2, ey2, 0, 0, kSegmentQuad};
        sink->quadTo(sink, &q);
        // The next piece starts at the rounded end of this one, so rounding opens no gaps.
        sx = ex2;
        sy = ey2;
    }
}

void OutlineRecorder::init(OutlineRecorder* r, const EngineAllocator* allocator, int32_t* errorWord) {
    // Also leaves quadraticContours null, so contours arrive segment by segment, and the four
    // callbacks null until begin sets them.
    std::memset(r, 0, sizeof(*r));
    r->allocator = allocator;
    r->errorWord = errorWord;
    GrowableArray::init(&r->overflowWords, allocator, errorWord, 4);
    r->sink.emptyBox();
}

void OutlineRecorder::begin(OutlineRecorder* r, GlyphOutline* o, int32_t form) {
    if (int64_t(o->capacity) + 3 < 0) {
        recordEngineError(r->errorWord, kRecorderCapacityRange);
        return;
    }
    r->outline = o;
    r->start = o->words;
    r->capacityBytes = o->capacity;
    r->write = o->words;
    // Rounding up may count a last word that is only partly there; recordWords always leaves at
    // least one word unused, so it is not written.
    r->end = o->words ? o->words + (o->capacity + 3) / 4 : nullptr;
    r->overflow = false;
    // Keeps the storage for the next glyph; release frees it.
    GrowableArray::clear(&r->overflowWords);
    r->sink.emptyBox();
    r->sink.windingMomentum = 0;
    o->contourCount = o->lineCount = o->quadCount = o->cubicCount = 0;
    r->sink.moveTo = recordSegment;
    r->sink.lineTo = recordSegment;
    switch (form) {
    case kOutlineLines:
        r->sink.quadTo = flattenQuadAndRecord;
        r->sink.cubicTo = flattenAndRecord;
        break;
    case kOutlineCubic:
        r->sink.quadTo = raiseAndRecord;
        r->sink.cubicTo = recordSegment;
        break;
    case kOutlineQuadratic:
        r->sink.quadTo = recordSegment;
        // The pieces come back through quadTo, which in this form is recordSegment.
        r->sink.cubicTo = splitAndRecord;
        break;
    default:
        r->sink.quadTo = recordSegment;
        r->sink.cubicTo = recordSegment;
        break;
    }
}

void OutlineRecorder::finish(OutlineRecorder* r, const EngineAllocator* bufferAllocator, GlyphOutline* o) {
    uint64_t written = uint64_t(r->write - r->start);
    uint64_t extra = r->overflowWords.count;
    if (extra) {
        uint64_t bytes = (written + extra) * 4;
        // The buffer is the caller's and grows with the caller's allocator, not the one behind
        // overflowWords.
        auto* grown = static_cast<int32_t*>(engineReallocate(bufferAllocator, o->words, bytes));
        if (!grown) {
            recordEngineError(r->errorWord, kRecorderCannotGrow);
            return;
        }
        // start, write and end still refer to the old block, so begin must run before more
        // segments are recorded.
        o->words = grown;
        o->capacity = bytes;
        std::memcpy(grown + written, r->overflowWords.data, extra * 4);
    }
    o->wordCount = int32_t(written + extra);
}

void OutlineRecorder::release(OutlineRecorder* r) { GrowableArray::reset(&r->overflowWords); }

}  // namespace tuvo
