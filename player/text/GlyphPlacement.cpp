#include "player/text/GlyphPlacement.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

constexpr float kSixth = 0.16666667f;
constexpr float kThird = 0.33333334f;

// Moves a fitting correction into (−0.5, 0.5].
float wrapHalf(float v) {
    while (v <= -0.5f)
        v += 1.0f;
    while (v > 0.5f)
        v -= 1.0f;
    return v;
}

// The correction that puts a zone edge at n on the pixel grid: onto a pixel
// centre when samples sit at centres, else just below a pixel edge; with
// third-pixel steps the correction may move by a third instead, changing
// the subpixel phase.
float zoneCorrection(float n, SampleOrigin origin, bool thirds, int32_t* phase) {
    float fl = std::floor(n);
    float v = origin == SampleOrigin::PixelCenter ? fl + 0.5f - n : fl - n + 0.495f;
    v = wrapHalf(v);
    if (thirds) {
        if (v < -kSixth) {
            v += kThird;
            *phase = 2;
        } else if (v >= kSixth) {
            v -= kThird;
            *phase = 0;
        }
    }
    return v;
}

// The fitted scale of a zone of `extent` normalized units at `scale`
// pixels per unit: the zone's pixel size rounded to whole pixels (with
// `bias`) or to thirds.
float fittedScale(float scale, float extent, bool thirds, float bias) {
    if (extent == 0)
        return scale;
    float m = scale * extent;
    float n = thirds ? float(int32_t(3 * m + 0.5f)) / 3 : float(int32_t(m + bias));
    return n == 0 ? scale : scale * n / m;
}

bool isAcross(uint32_t layout) { return layout == kLayoutAcrossRgb || layout == kLayoutAcrossBgr; }
bool isDown(uint32_t layout) { return layout == kLayoutDownRgb || layout == kLayoutDownBgr; }

}  // namespace

uint16_t encodeAlignmentValue(float value) {
    if (value == 0 || std::isnan(value))
        return 0;
    int e = 0;
    float f = std::frexp(std::fabs(value), &e);
    if (e >= 16 || e < -16)
        return 0;
    uint16_t sign = value < 0 ? 0x8000 : 0;
    return uint16_t(sign | uint16_t(((e + 16) & 31) << 10) | uint16_t(int32_t(f * 1024) & 0x3FF));
}

float decodeAlignmentValue(uint16_t bits) {
    float m = float(bits & 0x3FF) / 1024;
    int e = int((bits >> 10) & 31) - 16;
    float v = std::ldexp(m, e);
    return (bits & 0x8000) ? -v : v;
}

namespace {

// Everything of the normalized outline but its elements: the scale and
// offsets that centre the box in the unit square, the mapped box, em size
// and stroke width, and the decoded alignment values.
void normalizeHeader(const CsmGlyphOutline& o, NormalizedOutline& n) {
    bool stroke = o.strokeFlag == 1;
    float grow = stroke ? o.strokeWidth / 2 : 0;
    float xmin = o.xmin - grow, ymin = o.ymin - grow, xmax = o.xmax + grow, ymax = o.ymax + grow;
    float w = xmax - xmin, h = ymax - ymin;
    float longer = std::max(w, h);
    float e = longer == 0 ? 1.4f : 1.4f * longer;
    float s = 1 / e;
    n.characterCode = o.characterCode;
    n.scale = s;
    n.ox = s * ((e - w) / 2 - xmin);
    n.oy = s * ((e - h) / 2 - ymin);
    n.emSize = o.emSize * s;
    n.strokeFlag = o.strokeFlag;
    n.xmin = o.xmin * s + n.ox;
    n.ymin = o.ymin * s + n.oy;
    n.xmax = o.xmax * s + n.ox;
    n.ymax = o.ymax * s + n.oy;
    if (stroke) {
        n.strokeWidth = s * o.strokeWidth;
        float half = n.strokeWidth / 2;
        n.xmin -= half;
        n.ymin -= half;
        n.xmax += half;
        n.ymax += half;
    }
    n.flags = uint32_t(o.alignmentFlags) | uint32_t(o.extraFlags[0]) << 8 | uint32_t(o.extraFlags[1]) << 16 |
              uint32_t(o.extraFlags[2]) << 24;
    if (o.alignmentFlags & 1) {
        n.left = decodeAlignmentValue(o.alignment[0]);
        n.width = decodeAlignmentValue(o.alignment[2]);
    }
    if (o.alignmentFlags & 2) {
        n.base = decodeAlignmentValue(o.alignment[1]);
        n.height = decodeAlignmentValue(o.alignment[3]);
    }
}

}  // namespace

std::unique_ptr<NormalizedOutline> normalizeOutline(const CsmGlyphOutline* outline) {
    if (!outline)
        return nullptr;
    auto n = std::make_unique<NormalizedOutline>();
    normalizeHeader(*outline, *n);
    float s = n->scale;
    n->elements.reserve(outline->elements.size());
    for (OutlineElement el : outline->elements) {
        el.x = el.x * s + n->ox;
        el.y = el.y * s + n->oy;
        if (el.kind == kElementCurve) {
            el.cx = el.cx * s + n->ox;
            el.cy = el.cy * s + n->oy;
        }
        n->elements.push_back(el);
    }
    return n;
}

void encodeAlignment(const NormalizedOutline& normalized, CsmGlyphOutline& outline) {
    outline.alignment[0] = encodeAlignmentValue(normalized.left);
    outline.alignment[1] = encodeAlignmentValue(normalized.base);
    outline.alignment[2] = encodeAlignmentValue(normalized.width);
    outline.alignment[3] = encodeAlignmentValue(normalized.height);
    outline.alignmentFlags = uint8_t(normalized.flags & 0xFF);
}

namespace {

// What positions an image on the pixel grid, whether it comes from an
// outline or from the record kept with a cached image.
struct Positioning {
    float x = 0, y = 0;    // unfitted pixels per normalized unit
    float fx = 0, fy = 0;  // fitted
    float ox = 0, oy = 0;
    float u = 0, v = 0;  // zone positions, normalized units
    bool across = false, down = false, subpixelFit = false;
    bool fitted = false, xZone = false, yZone = false;
};

struct Positioned {
    float a = 0, c = 0, b = 0, d = 0;
    float bx = 0, by = 0;  // where the normalized origin lands, pixels
    float xShift = 0, yShift = 0;
    float lowX = 0, lowY = 0;  // the unit square's least image under (a, c; b, d)
    int32_t phase = 0;
    int32_t left = 0, top = 0;
};

Positioned position(const Positioning& f, const GlyphPlacementRequest& r, SampleOrigin origin) {
    Positioned out;
    float half = origin == SampleOrigin::PixelCenter ? 0.5f : 0.0f;
    if (r.rotation == 0) {
        out.bx = r.originX - f.fx * f.ox - half;
        out.by = r.originY - f.fy * f.oy - half;
        if (f.fitted) {
            out.phase = 1;
            if (f.xZone) {
                out.xShift = zoneCorrection(f.fx * f.u + out.bx, origin, f.subpixelFit && f.across, &out.phase);
                out.bx += out.xShift;
            }
            if (f.yZone) {
                out.by += (f.y - f.fy) * (f.v - f.oy);
                out.yShift = zoneCorrection(f.fy * f.v + out.by, origin, f.subpixelFit && f.down, &out.phase);
                out.by += out.yShift;
            }
        }
        out.a = f.fx;
        out.d = f.fy;
    } else if (f.x != 0 && f.y != 0) {
        float cx = r.rotationCenterX, cy = r.rotationCenterY;
        float nn = -(f.y * f.oy) - (cy - r.originY);
        float m = -(f.x * f.ox) - (cx - r.originX);
        float cs = std::cos(r.rotation), sn = std::sin(r.rotation);
        out.a = f.x * cs;
        out.c = -f.y * sn;
        out.b = f.x * sn;
        out.d = f.y * cs;
        out.bx = cx + m * cs - nn * sn - half;
        out.by = cy + m * sn + nn * cs - half;
    }
    out.lowX = std::min({0.0f, out.a, out.c, out.a + out.c});
    out.lowY = std::min({0.0f, out.b, out.d, out.b + out.d});
    out.left = int32_t(std::floor(out.bx + out.lowX + (f.across ? kSixth : 0.5f)));
    out.top = int32_t(std::floor(out.by + out.lowY + (f.down ? kSixth : 0.5f)));
    return out;
}

}  // namespace

PlacedGlyph placeGlyph(const NormalizedOutline& n, const GlyphPlacementRequest& r, SampleOrigin origin) {
    PlacedGlyph out;
    RasterParams& p = out.params;
    float em = n.emSize;
    float g = r.resolution == 72 ? r.size / em : r.size * float(r.resolution) * 0.013888889f / em;
    Positioning f;
    f.x = f.fx = g * r.xScale;
    f.y = f.fy = g * r.yScale;
    f.ox = n.ox;
    f.oy = n.oy;
    f.across = isAcross(r.layout);
    f.down = isDown(r.layout);
    p.layout = r.layout;
    p.gridFit = r.rotation == 0 ? r.gridFit : kGridFitNone;
    p.outsideCutoff = r.outsideCutoff;
    p.insideCutoff = r.insideCutoff;
    p.subpixelFilter = r.subpixelFilter;
    p.fringeLimit = r.fringeLimit;
    p.pixelSize = g;
    if (r.rotation == 0 && (r.gridFit == kGridFitPixel || r.gridFit == kGridFitSubpixel)) {
        f.fitted = true;
        f.xZone = (n.flags & 1) != 0;
        f.yZone = (n.flags & 2) != 0;
        float o = 0, k = 0;
        if (f.xZone) {
            f.u = n.left * em + n.ox;
            o = em * n.width;
        }
        if (f.yZone) {
            f.v = n.base * em + n.oy;
            k = em * n.height;
        }
        f.subpixelFit = r.gridFit == kGridFitSubpixel;
        if (f.subpixelFit && r.layout == kLayoutNone)
            f.across = true;
        f.fx = fittedScale(f.x, o, f.subpixelFit && f.across, 0.5f);
        f.fy = fittedScale(f.y, k, f.subpixelFit && f.down, 0.8f);
    }
    Positioned at = position(f, r, origin);
    p.a = at.a;
    p.c = at.c;
    p.b = at.b;
    p.d = at.d;
    out.placement.phase = at.phase;
    out.placement.left = at.left;
    out.placement.top = at.top;
    // The image covers the unit square's image under the linear part.
    float spanX = std::max({0.0f, p.a, p.c, p.a + p.c}) - at.lowX;
    float spanY = std::max({0.0f, p.b, p.d, p.b + p.d}) - at.lowY;
    auto side = [](float span, bool thirds) {
        if (!(span > 0))
            return uint16_t(0);
        float v = span + (thirds ? 1.6666666f : 1.0f);
        return uint16_t(std::clamp<float>(std::trunc(v), 0, 65535));
    };
    out.placement.width = side(spanX, f.across);
    out.placement.height = side(spanY, f.down);
    p.tx = at.bx - float(at.left);
    p.ty = at.by - float(at.top);
    if (r.gridFit == kGridFitStems && r.rotation == 0) {
        p.tx = p.tx - r.originX + std::floor(r.originX + 0.5f);
        p.ty = p.ty - r.originY + std::floor(r.originY + 0.5f);
    }
    out.metrics = {f.x * n.scale, f.y * n.scale, f.fx * n.scale, f.fy * n.scale, at.xShift, at.yShift};
    PlacementRecord& rec = out.record;
    auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
    rec.flags = bit(f.fitted, PlacementRecord::kFitted) | bit(f.across, PlacementRecord::kAcross) |
                bit(f.down, PlacementRecord::kDown) | bit(f.subpixelFit, PlacementRecord::kSubpixelFit) |
                bit(f.xZone, PlacementRecord::kXZone) | bit(f.yZone, PlacementRecord::kYZone);
    rec.xZone = f.u;
    rec.yZone = f.v;
    rec.ox = n.ox;
    rec.oy = n.oy;
    rec.fittedXScale = f.fx;
    rec.fittedYScale = f.fy;
    rec.unfittedYScale = f.y;
    rec.metrics = out.metrics;
    return out;
}

PlacedGlyph placeOutline(const CsmGlyphOutline* outline, const GlyphPlacementRequest& request, SampleOrigin origin) {
    if (!outline)
        return PlacedGlyph{};
    // Placing reads only the header: the elements stay where they are.
    NormalizedOutline header;
    normalizeHeader(*outline, header);
    return placeGlyph(header, request, origin);
}

ReplacedGlyph replaceGlyph(const GlyphPlacementRequest& r, const PlacementRecord& rec, SampleOrigin origin) {
    Positioning f;
    f.fx = rec.fittedXScale;
    f.fy = rec.fittedYScale;
    f.y = rec.unfittedYScale;
    // Unfitted, the fitted x scale is the unfitted one; fitted, the record
    // keeps the unfitted x scale only times the outline's scale, and the
    // fitted pair gives that scale back.
    bool wasFitted = (rec.flags & PlacementRecord::kFitted) != 0;
    f.x = wasFitted && rec.metrics.fittedXScale != 0
              ? rec.metrics.xScale * (rec.fittedXScale / rec.metrics.fittedXScale)
              : f.fx;
    f.ox = rec.ox;
    f.oy = rec.oy;
    f.u = rec.xZone;
    f.v = rec.yZone;
    f.across = (rec.flags & PlacementRecord::kAcross) != 0;
    f.down = (rec.flags & PlacementRecord::kDown) != 0;
    f.subpixelFit = (rec.flags & PlacementRecord::kSubpixelFit) != 0;
    f.fitted = r.rotation == 0 && wasFitted;
    f.xZone = f.fitted && (rec.flags & PlacementRecord::kXZone) != 0;
    f.yZone = f.fitted && (rec.flags & PlacementRecord::kYZone) != 0;
    Positioned at = position(f, r, origin);
    ReplacedGlyph out;
    out.left = at.left;
    out.top = at.top;
    out.phase = at.phase;
    out.metrics = rec.metrics;
    out.metrics.xShift = at.xShift;
    out.metrics.yShift = at.yShift;
    return out;
}

}  // namespace tuvo
