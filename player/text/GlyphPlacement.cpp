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

std::unique_ptr<NormalizedOutline> normalizeOutline(const CsmGlyphOutline* outline) {
    if (!outline)
        return nullptr;
    const CsmGlyphOutline& o = *outline;
    bool stroke = o.strokeFlag == 1;
    float grow = stroke ? o.strokeWidth / 2 : 0;
    float xmin = o.xmin - grow, ymin = o.ymin - grow, xmax = o.xmax + grow, ymax = o.ymax + grow;
    float w = xmax - xmin, h = ymax - ymin;
    float longer = std::max(w, h);
    float e = longer == 0 ? 1.4f : 1.4f * longer;
    auto n = std::make_unique<NormalizedOutline>();
    float s = 1 / e;
    n->characterCode = o.characterCode;
    n->scale = s;
    n->ox = s * ((e - w) / 2 - xmin);
    n->oy = s * ((e - h) / 2 - ymin);
    n->emSize = o.emSize * s;
    n->strokeFlag = o.strokeFlag;
    n->xmin = o.xmin * s + n->ox;
    n->ymin = o.ymin * s + n->oy;
    n->xmax = o.xmax * s + n->ox;
    n->ymax = o.ymax * s + n->oy;
    if (stroke) {
        n->strokeWidth = s * o.strokeWidth;
        float half = n->strokeWidth / 2;
        n->xmin -= half;
        n->ymin -= half;
        n->xmax += half;
        n->ymax += half;
    }
    n->flags = uint32_t(o.alignmentFlags) | uint32_t(o.extraFlags[0]) << 8 | uint32_t(o.extraFlags[1]) << 16 |
               uint32_t(o.extraFlags[2]) << 24;
    if (o.alignmentFlags & 1) {
        n->left = decodeAlignmentValue(o.alignment[0]);
        n->width = decodeAlignmentValue(o.alignment[2]);
    }
    if (o.alignmentFlags & 2) {
        n->base = decodeAlignmentValue(o.alignment[1]);
        n->height = decodeAlignmentValue(o.alignment[3]);
    }
    n->elements.reserve(o.elements.size());
    for (OutlineElement el : o.elements) {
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

PlacedGlyph placeGlyph(const NormalizedOutline& n, const GlyphPlacementRequest& r, SampleOrigin origin) {
    PlacedGlyph out;
    RasterParams& p = out.params;
    float em = n.emSize;
    float g = r.resolution == 72 ? r.size / em : r.size * float(r.resolution) * 0.013888889f / em;
    float x = g * r.xScale, y = g * r.yScale;
    bool across = isAcross(r.layout), down = isDown(r.layout);
    bool centre = origin == SampleOrigin::PixelCenter;
    float half = centre ? 0.5f : 0.0f;
    float fx = x, fy = y, bx = 0, by = 0, xShift = 0, yShift = 0;
    p.layout = r.layout;
    p.gridFit = r.rotation == 0 ? r.gridFit : kGridFitNone;
    p.outsideCutoff = r.outsideCutoff;
    p.insideCutoff = r.insideCutoff;
    p.subpixelFilter = r.subpixelFilter;
    p.fringeLimit = r.fringeLimit;
    p.pixelSize = g;
    PlacementRecord& rec = out.record;
    rec.ox = n.ox;
    rec.oy = n.oy;
    if (r.rotation == 0) {
        bool fitting = r.gridFit == kGridFitPixel || r.gridFit == kGridFitSubpixel;
        bool xZone = fitting && (n.flags & 1), yZone = fitting && (n.flags & 2);
        float u = 0, o = 0, v = 0, k = 0;
        if (xZone) {
            u = n.left * em + n.ox;
            o = em * n.width;
        }
        if (yZone) {
            v = n.base * em + n.oy;
            k = em * n.height;
        }
        bool subpixelFit = r.gridFit == kGridFitSubpixel;
        if (fitting && subpixelFit && r.layout == kLayoutNone)
            across = true;
        if (fitting) {
            fx = fittedScale(x, o, subpixelFit && across, 0.5f);
            fy = fittedScale(y, k, subpixelFit && down, 0.8f);
        }
        bx = r.originX - fx * n.ox - half;
        by = r.originY - fy * n.oy - half;
        if (fitting) {
            out.placement.phase = 1;
            if (xZone) {
                xShift = zoneCorrection(fx * u + bx, origin, subpixelFit && across, &out.placement.phase);
                bx += xShift;
            }
            if (yZone) {
                by += (y - fy) * (v - n.oy);
                yShift = zoneCorrection(fy * v + by, origin, subpixelFit && down, &out.placement.phase);
                by += yShift;
            }
            auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
            rec.flags = PlacementRecord::kFitted | bit(across, PlacementRecord::kAcross) |
                        bit(down, PlacementRecord::kDown) | bit(subpixelFit, PlacementRecord::kSubpixelFit) |
                        bit(xZone, PlacementRecord::kXZone) | bit(yZone, PlacementRecord::kYZone);
            rec.xZone = u;
            rec.yZone = v;
        }
        p.a = fx;
        p.d = fy;
    } else if (x != 0 && y != 0) {
        float cx = r.rotationCenterX, cy = r.rotationCenterY;
        float nn = -(y * n.oy) - (cy - r.originY);
        float m = -(x * n.ox) - (cx - r.originX);
        float cs = std::cos(r.rotation), sn = std::sin(r.rotation);
        p.a = x * cs;
        p.c = -y * sn;
        p.b = x * sn;
        p.d = y * cs;
        bx = cx + m * cs - nn * sn - half;
        by = cy + m * sn + nn * cs - half;
    }
    // The image covers the unit square's image under the linear part.
    float lowX = std::min({0.0f, p.a, p.c, p.a + p.c}), highX = std::max({0.0f, p.a, p.c, p.a + p.c});
    float lowY = std::min({0.0f, p.b, p.d, p.b + p.d}), highY = std::max({0.0f, p.b, p.d, p.b + p.d});
    float spanX = highX - lowX, spanY = highY - lowY;
    auto side = [](float span, bool thirds) {
        if (!(span > 0))
            return uint16_t(0);
        float v = span + (thirds ? 1.6666666f : 1.0f);
        return uint16_t(std::clamp<float>(std::trunc(v), 0, 65535));
    };
    out.placement.width = side(spanX, across);
    out.placement.height = side(spanY, down);
    out.placement.left = int32_t(std::floor(bx + lowX + (across ? kSixth : 0.5f)));
    out.placement.top = int32_t(std::floor(by + lowY + (down ? kSixth : 0.5f)));
    p.tx = bx - float(out.placement.left);
    p.ty = by - float(out.placement.top);
    if (r.gridFit == kGridFitStems && r.rotation == 0) {
        p.tx = p.tx - r.originX + std::floor(r.originX + 0.5f);
        p.ty = p.ty - r.originY + std::floor(r.originY + 0.5f);
    }
    out.metrics = {x * n.scale, y * n.scale, fx * n.scale, fy * n.scale, xShift, yShift};
    rec.fittedXScale = fx;
    rec.fittedYScale = fy;
    rec.unfittedYScale = y;
    rec.metrics = out.metrics;
    return out;
}

}  // namespace tuvo
