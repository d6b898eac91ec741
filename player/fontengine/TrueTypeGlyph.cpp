#include "player/fontengine/TrueTypeGlyph.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "player/fontengine/FixedPoint.h"

namespace tuvo {

namespace {

// Bounded big-endian cursor over one glyph's bytes in glyf, which stay
// pinned while it reads them.
struct GlyphCursor {
    FontTableReader* glyf;
    int32_t* err;
    uint64_t pos, end;
    TableRange range;  // bytes of [start, end) of glyf
    uint64_t start;

    GlyphCursor(FontTableReader* table, int32_t* error, uint64_t from, uint64_t to)
        : glyf(table), err(error), pos(from), end(to), range{}, start(from) {
        range.offset = from;
        range.length = to - from;
        glyf->getRange(err, &range);
        if (!range.bytes || range.length != to - from) end = pos;  // every read then fails as truncated
    }
    ~GlyphCursor() { glyf->releaseRange(&range); }
    GlyphCursor(const GlyphCursor&) = delete;
    GlyphCursor& operator=(const GlyphCursor&) = delete;

    bool need(uint64_t n) {
        if (end - pos < n || pos > end) {
            recordEngineError(err, kTrueTypeTruncated);
            return false;
        }
        return true;
    }
    uint32_t u8() { return need(1) ? range.bytes[pos++ - start] : 0; }
    uint32_t u16() {
        if (!need(2)) return 0;
        uint32_t v = loadU16(range.bytes + (pos - start));
        pos += 2;
        return v;
    }
    int32_t s16() { return int16_t(u16()); }
};

// The glyph's byte range in glyf, cut to the table; length 0 for empty.
bool locateGlyph(FontFile* f, int32_t* err, uint32_t glyph, uint64_t* start, uint64_t* length) {
    uint32_t s, l;
    f->locaIndex->glyphLocation(err, f->indexToLocFormatValue != 0, glyph, &s, &l);
    if (*err) return false;
    uint64_t tableLength = f->glyf->length();
    if (s >= tableLength) l = 0;
    else if (l > tableLength - s) l = uint32_t(tableLength - s);
    *start = s;
    *length = l;
    return true;
}

template <typename T>
void push(GrowableArray* a, T v) {
    GrowableArray::push(a, v);
}

void readSimpleGlyph(GlyphCursor& c, int32_t contours, const TrueTypeLimits& limits, GlyphPoints* out) {
    int32_t* err = c.err;
    uint64_t base = out->x.count;
    if (uint32_t(contours) + out->contourEnds.count > limits.maxContours) {
        recordEngineError(err, kTrueTypeBadContours);
        return;
    }
    int32_t last = -1;
    for (int32_t i = 0; i < contours && !*err; i++) {
        int32_t end = int32_t(c.u16());
        if (i > 0 && end <= last) {
            recordEngineError(err, kTrueTypeBadPoints);
            return;
        }
        last = end;
        push<int32_t>(&out->contourEnds, int32_t(base) + end);
    }
    uint64_t points = contours ? uint64_t(last) + 1 : 0;
    if (points + base > limits.maxPoints) {
        recordEngineError(err, kTrueTypeBadPoints);
        return;
    }
    uint32_t instructionLength = c.u16();
    if (!c.need(instructionLength)) return;
    GrowableArray::clear(&out->instructions);
    for (uint32_t i = 0; i < instructionLength; i++) push<uint8_t>(&out->instructions, uint8_t(c.glyf->readU8(err, c.pos + i)));
    c.pos += instructionLength;
    // Flags, with repeats; only the on-curve bit is kept afterwards.
    GrowableArray flags;
    GrowableArray::init(&flags, out->x.allocator, err, 1);
    GrowableArray::resize(&flags, points);
    uint8_t* f = flags.items<uint8_t>();
    for (uint64_t i = 0; i < points && !*err;) {
        uint8_t flag = uint8_t(c.u8());
        f[i++] = flag;
        if (flag & 8) {
            uint32_t repeat = c.u8();
            if (repeat > points - i) {
                recordEngineError(err, kTrueTypeBadPoints);
                break;
            }
            while (repeat--) f[i++] = flag;
        }
    }
    int32_t v = 0;
    for (uint64_t i = 0; i < points && !*err; i++) {
        uint8_t flag = f[i];
        if (flag & 2) {
            int32_t d = int32_t(c.u8());
            v += (flag & 16) ? d : -d;
        } else if (!(flag & 16)) {
            v += c.s16();
        }
        push<int32_t>(&out->x, v);
    }
    v = 0;
    for (uint64_t i = 0; i < points && !*err; i++) {
        uint8_t flag = f[i];
        if (flag & 4) {
            int32_t d = int32_t(c.u8());
            v += (flag & 32) ? d : -d;
        } else if (!(flag & 32)) {
            v += c.s16();
        }
        push<int32_t>(&out->y, v);
        push<uint8_t>(&out->onCurve, uint8_t(flag & 1));
    }
    GrowableArray::reset(&flags);
}

// 2.14 component scale to 16.16.
int32_t f2dot14(uint32_t raw) { return int32_t(int16_t(raw)) * 4; }


// Whether a glyph is loaded for itself or as a component of a composite.
enum class GlyphNesting : uint8_t { Root, Component };

void loadGlyphInto(FontFile* f, int32_t* err, uint32_t glyph, const TrueTypeLimits& limits,
                   const TrueTypeScaling* scaling, uint32_t depth, GlyphPoints* out, GlyphNesting nesting);

void readComposite(FontFile* f, GlyphCursor& c, const TrueTypeLimits& limits, const TrueTypeScaling* scaling,
                   uint32_t depth, GlyphPoints* out) {
    int32_t* err = c.err;
    if (depth >= limits.maxComponentDepth) {
        recordEngineError(err, kTrueTypeTooDeep);
        return;
    }
    if (!out->components) {
        out->components = static_cast<GlyphPoints*>(engineAllocateZeroed(out->x.allocator, sizeof(GlyphPoints)));
        if (!out->components) {
            recordEngineError(err, kTrueTypeComponentsNoMemory);
            return;
        }
        GlyphPoints::init(out->components, out->x.allocator, err);
    }
    GlyphPoints& child = *out->components;
    // The component's lists report to this load's error word.
    for (GrowableArray* a : {&child.x, &child.y, &child.onCurve, &child.contourEnds, &child.instructions,
                             &child.unhintedX})
        a->errorWord = err;
    uint32_t components = 0;
    bool haveInstructions = false;
    uint32_t flags;
    do {
        flags = c.u16();
        uint32_t glyph = c.u16();
        int32_t arg1, arg2;
        if (flags & 1) {
            arg1 = (flags & 2) ? c.s16() : int32_t(c.u16());
            arg2 = (flags & 2) ? c.s16() : int32_t(c.u16());
        } else {
            arg1 = (flags & 2) ? int8_t(c.u8()) : int32_t(c.u8());
            arg2 = (flags & 2) ? int8_t(c.u8()) : int32_t(c.u8());
        }
        int32_t xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
        if (flags & 8) {
            xx = yy = f2dot14(c.u16());
        } else if (flags & 0x40) {
            xx = f2dot14(c.u16());
            yy = f2dot14(c.u16());
        } else if (flags & 0x80) {
            xx = f2dot14(c.u16());
            xy = f2dot14(c.u16());
            yx = f2dot14(c.u16());
            yy = f2dot14(c.u16());
        }
        if (flags & 0x100) haveInstructions = true;
        if (*err) break;
        if (++components > limits.maxComponents) {
            recordEngineError(err, kTrueTypeTooDeep);
            break;
        }
        GlyphPoints::clear(&child);
        loadGlyphInto(f, err, glyph, limits, scaling, depth + 1, &child, GlyphNesting::Component);
        if (*err) break;
        uint64_t n = child.x.count;
        int32_t* cx = child.x.items<int32_t>();
        int32_t* cy = child.y.items<int32_t>();
        bool transformed = xx != 0x10000 || xy != 0 || yx != 0 || yy != 0x10000;
        if (transformed)
            for (uint64_t i = 0; i < n; i++) {
                int32_t x = cx[i], y = cy[i];
                cx[i] = fixedMulSymmetric(x, xx) + fixedMulSymmetric(y, yx);
                cy[i] = fixedMulSymmetric(x, xy) + fixedMulSymmetric(y, yy);
            }
        int32_t dx, dy;
        if (flags & 2) {
            dx = arg1;
            dy = arg2;
            // Offsets scaled by the component's matrix only when asked for,
            // and never when the don't-scale flag is also present.
            if ((flags & 0x800) && !(flags & 0x1000) && transformed) {
                int32_t sx = xx < 0 ? -xx : xx, sy = yy < 0 ? -yy : yy;
                int32_t ax = xy < 0 ? -xy : xy, ay = yx < 0 ? -yx : yx;
                sx = sx > ax ? sx : ax;
                sy = sy > ay ? sy : ay;
                dx = fixedMulSymmetric(dx, sx);
                dy = fixedMulSymmetric(dy, sy);
            }
            if (scaling) {
                dx = fixedMulSymmetric(dx, scaling->xScale);
                dy = fixedMulSymmetric(dy, scaling->yScale);
                // Hinted composites round their offsets to the grid when
                // asked.
                if (scaling->roundOffsets && (flags & 4)) {
                    dx = (dx + 32) & -64;
                    dy = (dy + 32) & -64;
                }
            }
        } else {
            // Point matching: the parent's point arg1 meets the child's
            // point arg2; an anchor beyond either glyph uses point 0.
            uint64_t parentPoints = out->x.count;
            uint32_t p = uint32_t(arg1) < parentPoints ? uint32_t(arg1) : 0;
            uint32_t q = uint32_t(arg2) < n ? uint32_t(arg2) : 0;
            int32_t px = parentPoints ? out->x.items<int32_t>()[p] : 0;
            int32_t py = parentPoints ? out->y.items<int32_t>()[p] : 0;
            dx = px - (n ? cx[q] : 0);
            dy = py - (n ? cy[q] : 0);
        }
        if (out->x.count + n > limits.maxPoints ||
            out->contourEnds.count + child.contourEnds.count > limits.maxContours) {
            recordEngineError(err, kTrueTypeBadPoints);
            break;
        }
        int32_t base = int32_t(out->x.count);
        for (uint64_t i = 0; i < n; i++) {
            push<int32_t>(&out->x, cx[i] + dx);
            push<int32_t>(&out->y, cy[i] + dy);
            push<uint8_t>(&out->onCurve, child.onCurve.items<uint8_t>()[i]);
        }
        // A mirroring matrix reverses the contours' direction; the nonzero
        // fill is unaffected, so the order is kept as FreeType keeps it.
        for (uint64_t i = 0; i < child.contourEnds.count; i++)
            push<int32_t>(&out->contourEnds, base + child.contourEnds.items<int32_t>()[i]);
        if (flags & 0x200) {
            out->advanceWidth = child.advanceWidth;
            out->leftSideBearing = child.leftSideBearing;
            out->originX = child.originX;
            out->advanceEndX = child.advanceEndX;
        }
    } while ((flags & 0x20) && !*err);
    GrowableArray::clear(&out->instructions);
    if (haveInstructions && !*err) {
        uint32_t length = c.u16();
        if (c.need(length))
            for (uint32_t i = 0; i < length; i++)
                push<uint8_t>(&out->instructions, uint8_t(c.glyf->readU8(err, c.pos + i)));
    }
}

void scalePoints(const TrueTypeScaling* scaling, GlyphPoints* p, uint64_t from) {
    if (!scaling) return;
    int32_t* xs = p->x.items<int32_t>();
    int32_t* ys = p->y.items<int32_t>();
    for (uint64_t i = from; i < p->x.count; i++) {
        xs[i] = fixedMulSymmetric(xs[i], scaling->xScale);
        ys[i] = fixedMulSymmetric(ys[i], scaling->yScale);
    }
}

void loadGlyphInto(FontFile* f, int32_t* err, uint32_t glyph, const TrueTypeLimits& limits,
                   const TrueTypeScaling* scaling, uint32_t depth, GlyphPoints* out, GlyphNesting nesting) {
    const bool root = nesting == GlyphNesting::Root;
    if (*err) return;
    out->advanceWidth = FontFile::advanceWidth(err, f, glyph);
    out->leftSideBearing = FontFile::leftSideBearing(err, f, glyph);
    uint64_t start, length;
    if (!locateGlyph(f, err, glyph, &start, &length)) return;
    out->originX = -out->leftSideBearing;
    out->advanceEndX = out->originX + out->advanceWidth;
    if (length == 0) {
        if (root) out->xMin = out->yMin = out->xMax = out->yMax = 0;
        return;
    }
    GlyphCursor c(f->glyf, err, start, start + length);
    int32_t contours = c.s16();
    int32_t xMin = c.s16(), yMin = c.s16(), xMax = c.s16(), yMax = c.s16();
    if (*err) return;
    if (xMax < xMin || yMax < yMin) {
        if (contours != 0) {
            recordEngineError(err, kTrueTypeBadBox);
            return;
        }
    }
    out->originX = xMin - out->leftSideBearing;
    out->advanceEndX = out->originX + out->advanceWidth;
    if (root) {
        out->xMin = xMin;
        out->yMin = yMin;
        out->xMax = xMax;
        out->yMax = yMax;
    }
    if (contours < -1) {
        recordEngineError(err, kTrueTypeBadContourCount);
        return;
    }
    if (contours == -1) {
        if (root) out->composite = true;
        readComposite(f, c, limits, scaling, depth, out);
    } else {
        uint64_t from = out->x.count;
        readSimpleGlyph(c, contours, limits, out);
        if (*err) return;
        if (scaling && scaling->hint) scaling->hint(scaling->hintState, err, out, HintedElement::Simple);
        else scalePoints(scaling, out, from);
        return;
    }
    if (!*err && scaling && scaling->hint && out->instructions.count)
        scaling->hint(scaling->hintState, err, out, HintedElement::Composite);
}

}  // namespace

void GlyphPoints::init(GlyphPoints* p, const EngineAllocator* a, int32_t* err) {
    std::memset(p, 0, sizeof(*p));
    GrowableArray::init(&p->x, a, err, 4);
    GrowableArray::init(&p->y, a, err, 4);
    GrowableArray::init(&p->onCurve, a, err, 1);
    GrowableArray::init(&p->contourEnds, a, err, 4);
    GrowableArray::init(&p->instructions, a, err, 1);
    GrowableArray::init(&p->unhintedX, a, err, 4);
}

void GlyphPoints::clear(GlyphPoints* p) {
    GrowableArray::clear(&p->x);
    GrowableArray::clear(&p->y);
    GrowableArray::clear(&p->onCurve);
    GrowableArray::clear(&p->contourEnds);
    GrowableArray::clear(&p->instructions);
    GrowableArray::clear(&p->unhintedX);
    p->advanceWidth = p->leftSideBearing = 0;
    p->xMin = p->yMin = p->xMax = p->yMax = 0;
    p->composite = false;
    p->hinted = false;
}

void GlyphPoints::release(GlyphPoints* p) {
    GrowableArray::reset(&p->x);
    GrowableArray::reset(&p->y);
    GrowableArray::reset(&p->onCurve);
    GrowableArray::reset(&p->contourEnds);
    GrowableArray::reset(&p->instructions);
    GrowableArray::reset(&p->unhintedX);
    if (p->components) {
        release(p->components);
        engineFree(p->x.allocator, p->components);
        p->components = nullptr;
    }
}

TrueTypeLimits trueTypeLimitsOf(FontFile* f, int32_t* err) {
    TrueTypeLimits l = {0xFFF7, 0x7FFF, 1, 3};
    if (!f->maxp || f->maxp->length() < 32) return l;
    uint32_t points = f->maxp->readU16(err, 6), contours = f->maxp->readU16(err, 8);
    uint32_t cPoints = f->maxp->readU16(err, 10), cContours = f->maxp->readU16(err, 12);
    uint32_t elements = f->maxp->readU16(err, 28), depth = f->maxp->readU16(err, 30);
    // The limits are the font's own maxima, with floors for fonts whose
    // maxp understates them (common in the wild and harmless).
    uint32_t p = points > cPoints ? points : cPoints;
    uint32_t k = contours > cContours ? contours : cContours;
    l.maxPoints = p + 8 > 64 ? p + 8 : 64;
    l.maxContours = k + 1 > 16 ? k + 1 : 16;
    l.maxComponentDepth = depth > 1 ? depth : 1;
    if (l.maxComponentDepth < 4) l.maxComponentDepth = 4;
    if (l.maxComponentDepth > 16) l.maxComponentDepth = 16;
    l.maxComponents = elements > 3 ? elements : 3;
    if (l.maxComponents < 64) l.maxComponents = 64;
    return l;
}

void loadTrueTypeGlyph(FontFile* f, int32_t* err, uint32_t glyph, const TrueTypeLimits& limits,
                       const TrueTypeScaling* scaling, GlyphPoints* out) {
    GlyphPoints::clear(out);
    if (!f->locaIndex) {
        recordEngineError(err, kTrueTypeGlyphOutside);
        return;
    }
    loadGlyphInto(f, err, glyph, limits, scaling, 0, out, GlyphNesting::Root);
}

void emitQuadraticContours(PathSink* sink, const int32_t* xs, const int32_t* ys, const uint8_t* on,
                           const int32_t* ends, uint64_t contourCount) {
    int32_t first = 0;
    for (uint64_t c = 0; c < contourCount; first = ends[c] + 1, c++) {
        int32_t last = ends[c];
        if (last < first) continue;
        int32_t n = last - first + 1;
        auto X = [&](int32_t i) { return xs[first + i]; };
        auto Y = [&](int32_t i) { return ys[first + i]; };
        auto ON = [&](int32_t i) { return (on[first + i] & 1) != 0; };
        // The start: the first point when on the curve, else the last point
        // when that one is, else the midpoint of the two.
        int32_t sx, sy, from, to;
        if (ON(0)) {
            sx = X(0);
            sy = Y(0);
            from = 1;
            to = n;
        } else if (ON(n - 1)) {
            sx = X(n - 1);
            sy = Y(n - 1);
            from = 0;
            to = n - 1;
        } else {
            sx = int32_t((int64_t(X(0)) + X(n - 1)) / 2);
            sy = int32_t((int64_t(Y(0)) + Y(n - 1)) / 2);
            from = 0;
            to = n;
        }
        PathSegment s = {sx, sy, sx, sy, 0, 0, 0, 0, kSegmentMove};
        sink->moveTo(sink, &s);
        int32_t cx = sx, cy = sy;
        bool pending = false;  // an off-curve control waiting for its end
        int32_t qx = 0, qy = 0;
        for (int32_t i = from; i < to; i++) {
            int32_t px = X(i), py = Y(i);
            if (ON(i)) {
                PathSegment seg = pending ? PathSegment{cx, cy, qx, qy, px, py, 0, 0, kSegmentQuad}
                                          : PathSegment{cx, cy, px, py, 0, 0, 0, 0, kSegmentLine};
                if (pending) sink->quadTo(sink, &seg);
                else sink->lineTo(sink, &seg);
                pending = false;
                cx = px;
                cy = py;
            } else {
                if (pending) {
                    int32_t mx = int32_t((int64_t(qx) + px) / 2), my = int32_t((int64_t(qy) + py) / 2);
                    PathSegment seg = {cx, cy, qx, qy, mx, my, 0, 0, kSegmentQuad};
                    sink->quadTo(sink, &seg);
                    cx = mx;
                    cy = my;
                }
                qx = px;
                qy = py;
                pending = true;
            }
        }
        if (pending) {
            PathSegment seg = {cx, cy, qx, qy, sx, sy, 0, 0, kSegmentQuad};
            sink->quadTo(sink, &seg);
        } else if (cx != sx || cy != sy) {
            PathSegment seg = {cx, cy, sx, sy, 0, 0, 0, 0, kSegmentLine};
            sink->lineTo(sink, &seg);
        }
    }
}

namespace {

struct EdgeOffset {
    int32_t x, y;
    bool steep;
};

// The offset of one edge, outward: in a y-up space the outside of a
// counterclockwise contour lies to the right of its direction, that of a
// clockwise one to the left.
EdgeOffset edgeOffset(int64_t dx, int64_t dy, int32_t x, int32_t y, bool clockwise) {
    int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax == 0 && ay == 0) return {0, 0, false};
    // Up-going edges are the left sides of clockwise contours.
    int32_t side = (dy > 0) == clockwise ? -1 : 1;
    if (ax > 2 * ay) {
        // Along x: only the tops rise, so baselines stay where they are.
        bool top = (dx > 0) == clockwise;
        return {0, top ? 2 * y : 0, false};
    }
    if (ay > 2 * ax) return {side * x, 0, ay > 8 * ax};
    return {side * fixedMul(45875, x), 0, false};  // 0.7 x
}

}  // namespace

void emboldenContours(int32_t* xs, int32_t* ys, const int32_t* contourEnds, uint64_t contourCount, int32_t x,
                      int32_t y) {
    if (x <= 0 && y <= 0) return;
    // The orientation of the whole glyph: outer contours decide the sign
    // of the summed area, inner contours run the other way and follow.
    int64_t momentum = 0;
    int32_t first = 0;
    for (uint64_t c = 0; c < contourCount; c++) {
        int32_t last = contourEnds[c];
        for (int32_t i = first; i <= last; i++) {
            int32_t j = i == last ? first : i + 1;
            momentum += (int64_t(xs[i]) * ys[j] - int64_t(xs[j]) * ys[i]) >> 16;
        }
        first = last + 1;
    }
    bool clockwise = momentum < 0;
    first = 0;
    for (uint64_t c = 0; c < contourCount; c++) {
        int32_t last = contourEnds[c];
        int32_t n = last - first + 1;
        if (n < 2) {
            first = last + 1;
            continue;
        }
        // Every point joins the edge that arrives at it and the edge that
        // leaves it; both offsets are computed from the unmoved points.
        auto offsetOf = [&](int32_t from, int32_t to) {
            return edgeOffset(int64_t(xs[to]) - xs[from], int64_t(ys[to]) - ys[from], x, y, clockwise);
        };
        EdgeOffset in = offsetOf(last, first);
        int32_t moveX0 = 0, moveY0 = 0;
        for (int32_t k = 0; k < n; k++) {
            int32_t i = first + k;
            int32_t next = i == last ? first : i + 1;
            EdgeOffset out = offsetOf(i, next);
            // y: an edge that rises carries its ends along.
            int32_t dy = in.y > out.y ? in.y : out.y;
            int32_t dx;
            if (in.x == 0) dx = out.x;
            else if (out.x == 0) dx = in.x;
            else if ((in.x < 0) == (out.x < 0)) dx = std::abs(in.x) > std::abs(out.x) ? in.x : out.x;
            else dx = out.steep ? out.x : -out.x / 2;  // a tip between edges facing apart
            if (k == 0) {
                moveX0 = dx;
                moveY0 = dy;
            } else {
                xs[i] = saturate32(int64_t(xs[i]) + dx);
                ys[i] = saturate32(int64_t(ys[i]) + dy);
            }
            in = out;
        }
        xs[first] = saturate32(int64_t(xs[first]) + moveX0);
        ys[first] = saturate32(int64_t(ys[first]) + moveY0);
        first = last + 1;
    }
}

}  // namespace tuvo
