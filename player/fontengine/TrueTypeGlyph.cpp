#include "player/fontengine/TrueTypeGlyph.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "player/fontengine/FixedPoint.h"

namespace tuvo {

namespace {

// Bounded big-endian cursor over one glyph's bytes in glyf, which stay
// pinned while it reads them. The simple glyph's arrays are decoded from
// its bytes directly (bytes() and left() bound them).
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
    // The unread bytes: a pointer to the next and their count.
    const uint8_t* bytes() const { return range.bytes + (pos - start); }
    uint64_t left() const { return pos <= end ? end - pos : 0; }
    // Copies n bytes into a (kept only when wanted; skipped past either way).
    void copyInto(GrowableArray* a, uint64_t n, bool wanted) {
        GrowableArray::clear(a);
        if (!need(n)) return;
        if (wanted && n) {
            GrowableArray::resize(a, n);
            if (a->count == n) std::memcpy(a->data, bytes(), n);
        }
        pos += n;
    }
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

// Grows a list by n elements; a pointer to the first of them, or null when
// it could not grow (its error word then says why).
template <typename T>
T* extend(GrowableArray* a, uint64_t n) {
    uint64_t from = a->count;
    GrowableArray::resize(a, from + n);
    return a->count == from + n ? a->items<T>() + from : nullptr;
}

// One axis of a simple glyph's coordinates: per point, a byte (kShort;
// kSame gives its sign) or, without either flag, a signed 16-bit delta, or
// nothing (kSame alone: the previous value). Each value goes out times
// scale (16.16) when kScaled, as it is in font units otherwise. With
// kLastAxis the flags keep only their on-curve bit afterwards. Returns the
// bytes read, or -1 when they run out.
template <uint8_t kShort, uint8_t kSame, bool kLastAxis, bool kScaled>
int64_t readCoordinates(uint8_t* flags, uint64_t points, const uint8_t* p, uint64_t left, int32_t scale,
                        int32_t* out) {
    const uint8_t* const first = p;
    const uint8_t* const end = p + left;
    int32_t v = 0;
    for (uint64_t i = 0; i < points; i++) {
        uint8_t flag = flags[i];
        if (flag & kShort) {
            if (p == end) return -1;
            int32_t d = *p++;
            v += (flag & kSame) ? d : -d;
        } else if (!(flag & kSame)) {
            if (end - p < 2) return -1;
            v += int16_t(loadU16(p));
            p += 2;
        }
        out[i] = kScaled ? fixedMulSymmetric(v, scale) : v;
        if (kLastAxis) flags[i] = flag & 1;
    }
    return p - first;
}

// Reads a simple glyph after its header: contour ends, the program (kept
// only when the load hints), then flags and both axes' coordinates, each
// decoded in one loop over the bytes into the point lists. The flags are
// expanded into the on-curve list, which keeps only bit 0 once both axes
// are read. With scaleNow the points are scaled as they are decoded.
void readSimpleGlyph(GlyphCursor& c, int32_t contours, const TrueTypeLimits& limits, bool keepProgram,
                     const TrueTypeScaling* scaleNow, GlyphPoints* out) {
    int32_t* err = c.err;
    uint64_t base = out->x.count;
    if (uint32_t(contours) + out->contourEnds.count > limits.maxContours) {
        recordEngineError(err, kTrueTypeBadContours);
        return;
    }
    int32_t* ends = extend<int32_t>(&out->contourEnds, uint64_t(contours));
    if (!ends) return;
    // The ends that are there are checked before a short record is refused.
    uint64_t present = c.left() / 2 < uint64_t(contours) ? c.left() / 2 : uint64_t(contours);
    const uint8_t* at = c.bytes();
    int32_t last = -1;
    for (uint64_t i = 0; i < present; i++) {
        int32_t end = int32_t(loadU16(at + 2 * i));
        if (i > 0 && end <= last) {
            recordEngineError(err, kTrueTypeBadPoints);
            return;
        }
        last = end;
        ends[i] = int32_t(base) + end;
    }
    if (!c.need(2 * uint64_t(contours))) return;
    c.pos += 2 * uint64_t(contours);
    uint64_t points = contours ? uint64_t(last) + 1 : 0;
    if (points + base > limits.maxPoints) {
        recordEngineError(err, kTrueTypeBadPoints);
        return;
    }
    uint32_t instructionLength = c.u16();
    if (*err) return;
    c.copyInto(&out->instructions, instructionLength, keepProgram);
    if (*err) return;
    uint8_t* f = extend<uint8_t>(&out->onCurve, points);
    int32_t* xs = extend<int32_t>(&out->x, points);
    int32_t* ys = extend<int32_t>(&out->y, points);
    if (!f || !xs || !ys) return;
    // Flags, with repeats.
    const uint8_t* p = c.bytes();
    const uint8_t* const flagsEnd = p + c.left();
    for (uint64_t i = 0; i < points;) {
        if (p == flagsEnd) {
            recordEngineError(err, kTrueTypeTruncated);
            return;
        }
        uint8_t flag = *p++;
        f[i++] = flag;
        if (flag & 8) {
            if (p == flagsEnd) {
                recordEngineError(err, kTrueTypeTruncated);
                return;
            }
            uint32_t repeat = *p++;
            if (repeat > points - i) {
                recordEngineError(err, kTrueTypeBadPoints);
                return;
            }
            std::memset(f + i, flag, repeat);
            i += repeat;
        }
    }
    c.pos += uint64_t(p - c.bytes());
    auto advance = [&](int64_t used) {
        if (used < 0) recordEngineError(err, kTrueTypeTruncated);
        else c.pos += uint64_t(used);
        return used >= 0;
    };
    if (scaleNow) {
        if (!advance(readCoordinates<2, 16, false, true>(f, points, c.bytes(), c.left(), scaleNow->xScale, xs))) return;
        advance(readCoordinates<4, 32, true, true>(f, points, c.bytes(), c.left(), scaleNow->yScale, ys));
    } else {
        if (!advance(readCoordinates<2, 16, false, false>(f, points, c.bytes(), c.left(), 0, xs))) return;
        advance(readCoordinates<4, 32, true, false>(f, points, c.bytes(), c.left(), 0, ys));
    }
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
        int32_t* xs = extend<int32_t>(&out->x, n);
        int32_t* ys = extend<int32_t>(&out->y, n);
        uint8_t* on = extend<uint8_t>(&out->onCurve, n);
        int32_t* ends = extend<int32_t>(&out->contourEnds, child.contourEnds.count);
        if (!xs || !ys || !on || !ends) break;
        for (uint64_t i = 0; i < n; i++) {
            xs[i] = cx[i] + dx;
            ys[i] = cy[i] + dy;
        }
        if (n) std::memcpy(on, child.onCurve.data, n);
        // A mirroring matrix reverses the contours' direction; the nonzero
        // fill is unaffected, so the order is kept as FreeType keeps it.
        const int32_t* childEnds = child.contourEnds.items<int32_t>();
        for (uint64_t i = 0; i < child.contourEnds.count; i++) ends[i] = base + childEnds[i];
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
        if (!*err) c.copyInto(&out->instructions, length, scaling && scaling->hint);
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
        // A hinted element is scaled by its hinting; any other as it is read.
        const bool hinted = scaling && scaling->hint;
        readSimpleGlyph(c, contours, limits, hinted, hinted ? nullptr : scaling, out);
        if (*err) return;
        if (hinted) scaling->hint(scaling->hintState, err, out, HintedElement::Simple);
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

void emitQuadraticContours(PathSink* sink, const QuadraticContours& contours) {
    if (sink->quadraticContours) {
        sink->quadraticContours(sink, contours);
        return;
    }
    struct ToSink {
        PathSink* sink;
        int32_t x, y;  // the current point
        void move(int32_t px, int32_t py) {
            PathSegment s = {px, py, px, py, 0, 0, 0, 0, kSegmentMove};
            sink->moveTo(sink, &s);
            x = px;
            y = py;
        }
        void line(int32_t px, int32_t py) {
            PathSegment s = {x, y, px, py, 0, 0, 0, 0, kSegmentLine};
            sink->lineTo(sink, &s);
            x = px;
            y = py;
        }
        void quad(int32_t qx, int32_t qy, int32_t px, int32_t py) {
            PathSegment s = {x, y, qx, qy, px, py, 0, 0, kSegmentQuad};
            sink->quadTo(sink, &s);
            x = px;
            y = py;
        }
    } to{sink, 0, 0};
    walkQuadraticContours(contours, to);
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
