/*
 * Draws a glyph outline into an image by way of distances. rasterizeGlyph runs the steps in a
 * fixed order: the outline becomes a path of moves and lines in image pixels, samples near that
 * path take their distance to it, the winding pass turns the sign of the samples inside, and the
 * values are mapped to coverage. The SampleBuffer carries the values between the steps, and until
 * the winding pass none of them is positive. Strokes skip that pass and shift the cutoffs instead.
 */
#include "player/text/DistanceFieldRasterizer.h"

#include "player/text/StemSnapper.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// The samples k with lo ≤ k < hi (sample units) that exist: [first, end).
struct SampleRange {
    int32_t first, end;
};

// Rounding both ends up keeps lo and leaves out hi: 1.2 to 4.0 gives samples 2 and 3. The limits
// are compared as floats first, because a float outside the range of int32_t has no defined
// conversion.
SampleRange halfOpen(float lo, float hi, int32_t count) {
    float first = std::ceil(lo);
    int32_t f = first < 0 ? 0 : first > float(count) ? count : int32_t(first);
    float limit = std::ceil(hi);  // the first integer not below hi is excluded
    int32_t e = limit < 0 ? 0 : limit > float(count) ? count : int32_t(limit);
    return {f, std::max(f, e)};
}

// Distances are stored negated until the winding pass, so the larger value is the nearer one: a
// distance of 0.4 replaces -1000 or -0.7 but not -0.2.
void keepNearer(float& value, float distance) { value = std::max(value, -distance); }

// Every sample within `reach` pixels of (x, y), in the square around it,
// takes the distance to the point when that is nearer than what it holds.
void visitCorner(SampleBuffer& b, float x, float y, float reach) {
    SampleRange is = halfOpen((x - reach) * b.xScale, (x + reach) * b.xScale, b.width);
    SampleRange js = halfOpen((y - reach) * b.yScale, (y + reach) * b.yScale, b.height);
    for (int32_t j = js.first; j < js.end; ++j) {
        float dy = float(j) * b.yStep - y;
        for (int32_t i = is.first; i < is.end; ++i) {
            float dx = float(i) * b.xStep - x;
            float d2 = dx * dx + dy * dy;
            float& v = b.at(i, j);
            // Comparing squares saves the root for samples that keep their value. It works because
            // v is not positive yet, so its square is that of a distance.
            if (d2 < v * v)
                v = -std::sqrt(d2);
        }
    }
}

// Gives the samples beside one segment their distance to it. The strip ends at the normals through
// both end points; samples past an end are left to visitCorner.
void bandOfLine(SampleBuffer& b, float px, float py, float qx, float qy, float reach) {
    if (px == qx && py == qy)
        return;
    if (px == qx) {
        SampleRange is = halfOpen((px - reach) * b.xScale, (px + reach) * b.xScale, b.width);
        SampleRange js = halfOpen(std::min(py, qy) * b.yScale, std::max(py, qy) * b.yScale, b.height);
        for (int32_t j = js.first; j < js.end; ++j)
            for (int32_t i = is.first; i < is.end; ++i)
                keepNearer(b.at(i, j), std::fabs(float(i) * b.xStep - px));
        return;
    }
    if (py == qy) {
        SampleRange is = halfOpen(std::min(px, qx) * b.xScale, std::max(px, qx) * b.xScale, b.width);
        SampleRange js = halfOpen((py - reach) * b.yScale, (py + reach) * b.yScale, b.height);
        for (int32_t j = js.first; j < js.end; ++j) {
            float d = std::fabs(float(j) * b.yStep - py);
            for (int32_t i = is.first; i < is.end; ++i)
                keepNearer(b.at(i, j), d);
        }
        return;
    }
    // The rectangle between the parallels at distance `reach` and the
    // normals through both ends: its bounding box is visited and each
    // sample kept when it projects onto the segment within the band.
    float dx = qx - px, dy = qy - py;
    float length = std::sqrt(dx * dx + dy * dy);
    float ux = dx / length, uy = dy / length;
    float nx = -uy * reach, ny = ux * reach;
    float xs[4] = {px + nx, px - nx, qx + nx, qx - nx};
    float ys[4] = {py + ny, py - ny, qy + ny, qy - ny};
    SampleRange is = halfOpen(*std::min_element(xs, xs + 4) * b.xScale, *std::max_element(xs, xs + 4) * b.xScale, b.width);
    SampleRange js = halfOpen(*std::min_element(ys, ys + 4) * b.yScale, *std::max_element(ys, ys + 4) * b.yScale, b.height);
    for (int32_t j = js.first; j < js.end; ++j) {
        float sy = float(j) * b.yStep - py;
        for (int32_t i = is.first; i < is.end; ++i) {
            float sx = float(i) * b.xStep - px;
            // The dot product gives the position along the segment, the cross product below the
            // distance from its line. For a segment from (0, 0) to (3, 4), the sample (3, 0) has
            // along = 1.8 and across = 2.4.
            float along = sx * ux + sy * uy;
            if (along < 0 || along >= length)
                continue;
            float across = std::fabs(sx * uy - sy * ux);
            if (across < reach)
                keepNearer(b.at(i, j), across);
        }
    }
}

// The coverage of a signed distance between the cutoffs, 0 to 255.
struct CoverageMap {
    float outside, inside, k;
    // Equal cutoffs would divide by zero; k is 0 then and the map is a step from 0 to 255. With
    // cutoffs of -0.5 and 0.5 a sample on the outline, v = 0, gives 0.5 · 1 · 255 = 127.5.
    CoverageMap(float o, float i) : outside(o), inside(i), k(i == o ? 0 : 1 / (i - o)) {}
    float operator()(float v) const {
        if (v < outside)
            return 0;
        if (v >= inside)
            return 255;
        return (v - outside) * k * 255;
    }
};

// Each weighted term is floored on its own to keep the sum in integers, which loses a little: 255
// in all three channels gives 76 + 149 + 29 = 254.
struct LumaTables {
    int32_t r[256], g[256], b[256];
    LumaTables() {
        for (int32_t v = 0; v < 256; ++v) {
            r[v] = int32_t(std::floor(0.299 * v));
            g[v] = int32_t(std::floor(0.587 * v));
            b[v] = int32_t(std::floor(0.114 * v));
        }
    }
};

int32_t rounded(float v) { return int32_t(std::nearbyint(v)); }

void storePixel(GlyphImage& image, int32_t x, int32_t y, uint32_t pixel) {
    uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
    p[0] = uint8_t(pixel);
    p[1] = uint8_t(pixel >> 8);
    p[2] = uint8_t(pixel >> 16);
    p[3] = uint8_t(pixel >> 24);
}

void flattenCurve(std::vector<OutlineElement>& out, float x0, float y0, float cx, float cy, float x2, float y2) {
    float mx = cx - (x0 + x2) / 2, my = cy - (y0 + y2) / 2;
    double deviation = std::sqrt(double(mx) * mx + double(my) * my);
    int64_t n = int64_t(std::sqrt(5 * deviation)) + 1;
    if (n >= 3) {
        float step = 1.0f / float(n), t = step;
        for (int64_t k = 1; k < n; ++k, t += step) {
            float u = 1 - t;
            out.push_back({kElementLine, u * u * x0 + 2 * t * u * cx + t * t * x2, u * u * y0 + 2 * t * u * cy + t * t * y2, 0, 0});
        }
    } else if (n == 2) {
        out.push_back({kElementLine, (x0 + 2 * cx + x2) / 4, (y0 + 2 * cy + y2) / 4, 0, 0});
    }
    // The end point is stored as given, not computed from the summed t, so the next element starts
    // exactly where this one stops.
    out.push_back({kElementLine, x2, y2, 0, 0});
}

}  // namespace

std::unique_ptr<SampleBuffer> SampleBuffer::forLayout(uint32_t layout, int32_t width, int32_t height) {
    auto b = std::make_unique<SampleBuffer>();
    switch (layout) {
        case kLayoutNone: break;
        case kLayoutAcrossRgb:
        case kLayoutAcrossBgr:
            width *= 3;
            b->xStep = 0.33333334f;
            b->xScale = 3;
            break;
        case kLayoutDownRgb:
        case kLayoutDownBgr:
            height *= 3;
            b->yStep = 0.33333334f;
            b->yScale = 3;
            break;
        default: return nullptr;
    }
    b->width = width;
    b->height = height;
    // Samples the band does not reach keep this value: as it stands they are far outside, and
    // negated by the winding pass they are far inside.
    b->values.assign(size_t(width) * size_t(height), kFarOutside);
    return b;
}

std::unique_ptr<DevicePath> buildDevicePath(const NormalizedOutline& outline, const RasterParams& p) {
    auto path = std::make_unique<DevicePath>();
    auto mapX = [&](float x, float y) { return p.a * x + p.c * y + p.tx; };
    auto mapY = [&](float x, float y) { return p.b * x + p.d * y + p.ty; };
    path->stroke = outline.strokeFlag == 1;
    if (path->stroke) {
        // A uniform scale without rotation is taken as it is; otherwise the root of the area
        // factor is used, so a = 2 and d = 8 with b = c = 0 widen a stroke by sqrt(16) = 4.
        float factor = p.b == 0 && p.c == 0 && p.a == p.d ? p.a : std::sqrt(std::fabs(p.a * p.d - p.c * p.b));
        path->strokeWidth = outline.strokeWidth * factor;
    }
    // Every point to image pixels first (curves kept), so that pixel
    // fitting sees the outline as it will be drawn.
    std::vector<OutlineElement> mapped;
    mapped.reserve(outline.elements.size());
    for (const OutlineElement& el : outline.elements) {
        OutlineElement m{el.kind == kElementMove || el.kind == kElementCurve ? el.kind : kElementLine,
                         mapX(el.x, el.y), mapY(el.x, el.y), 0, 0};
        if (el.kind == kElementCurve) {
            m.cx = mapX(el.cx, el.cy);
            m.cy = mapY(el.cx, el.cy);
        }
        mapped.push_back(m);
    }
    if (p.gridFit == kGridFitStems) {
        // All four corners are mapped, since under a rotation any of them can become the extreme
        // one.
        float xs[4] = {mapX(outline.xmin, outline.ymin), mapX(outline.xmax, outline.ymin),
                       mapX(outline.xmin, outline.ymax), mapX(outline.xmax, outline.ymax)};
        float ys[4] = {mapY(outline.xmin, outline.ymin), mapY(outline.xmax, outline.ymin),
                       mapY(outline.xmin, outline.ymax), mapY(outline.xmax, outline.ymax)};
        PixelBox box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                       *std::max_element(ys, ys + 4)};
        bool snapped = path->stroke ? snapStrokeLines(mapped, path->strokeWidth, box)
                                    : snapStems(mapped, p.pixelSize);
        // A refused fit gives no path, and rasterizeGlyph then leaves the image blank.
        if (!snapped)
            return nullptr;
    }
    path->elements.reserve(mapped.size() * 2);
    float x = 0, y = 0;
    for (const OutlineElement& el : mapped) {
        if (el.kind == kElementCurve)
            flattenCurve(path->elements, x, y, el.cx, el.cy, el.x, el.y);
        else
            path->elements.push_back(el);
        x = el.x;
        y = el.y;
    }
    return path;
}

void addDistanceBand(const DevicePath& path, const RasterParams& p, SampleBuffer& b) {
    // Past the larger cutoff no exact distance is needed, so cutoffs of -0.7 and 0.4 give a band
    // reaching 0.7 pixels to either side.
    float reach = std::max(std::fabs(p.outsideCutoff), std::fabs(p.insideCutoff));
    if (reach == 0)
        return;
    float x = 0, y = 0;
    for (const OutlineElement& el : path.elements) {
        if (el.kind == kElementLine)
            bandOfLine(b, x, y, el.x, el.y, reach);
        x = el.x;
        y = el.y;
    }
    // The corners: end points of lines, and for strokes the start of each
    // stroke too (its cap).
    x = y = 0;
    // A stroke's start is visited when a line first leaves it, so a move with no line after it
    // leaves no dot.
    bool startPending = false;
    float startX = 0, startY = 0;
    for (const OutlineElement& el : path.elements) {
        if (el.kind == kElementMove) {
            startPending = path.stroke;
            startX = el.x;
            startY = el.y;
        } else if (el.x != x || el.y != y) {
            if (startPending) {
                visitCorner(b, startX, startY, reach);
                startPending = false;
            }
            visitCorner(b, el.x, el.y, reach);
        }
        x = el.x;
        y = el.y;
    }
}

// Finds the samples inside by the non-zero rule. A crossing of a row is noted as +1 or -1, by the
// line's direction, at the first sample to its right; the running sum along the row is then the
// winding number. The distances must be in place already, as this pass negates them.
void applyWinding(const DevicePath& path, SampleBuffer& b) {
    if (b.width <= 0 || b.height <= 0)
        return;
    std::vector<uint8_t> crossings(size_t(b.width) * size_t(b.height), 0);
    float x0 = 0, y0 = 0;
    for (const OutlineElement& el : path.elements) {
        float x1 = el.x * b.xScale, y1 = el.y * b.yScale;
        // An end exactly on a row would count at both lines that meet there.
        if (std::fabs(y1 - std::nearbyint(y1)) < 1e-8f)
            y1 -= 0.001f;
        if (el.kind == kElementLine && !(y0 < 0 && y1 < 0) && std::trunc(y0) != std::trunc(y1)) {
            // 0xFF stands for -1 in the wrapping byte sum: 1 + 255 gives 0.
            uint8_t delta = y1 > y0 ? 1 : uint8_t(0xFF);
            float lo = std::min(y0, y1), hi = std::max(y0, y1);
            // A line from 2.3 to 5.9 crosses rows 3, 4 and 5.
            int32_t first = std::max<int32_t>(0, int32_t(std::floor(lo)) + 1);
            int32_t last = std::min<int32_t>(b.height - 1, int32_t(std::floor(hi)));
            for (int32_t r = first; r <= last; ++r) {
                float x = x0 + (x1 - x0) * ((float(r) - y0) / (y1 - y0));
                // A crossing at 2.4 takes effect from column 3. One past the last column has no
                // sample to its right and is dropped.
                float column = std::trunc(x + 1);
                if (column >= 0 && column < float(b.width))
                    crossings[size_t(r) * size_t(b.width) + size_t(column)] += delta;
            }
        }
        x0 = x1;
        // The lowered y carries over as the start of the next line, so both agree on the row: an
        // end at 5 becomes 4.999, and of two lines running on downwards one stops at row 4 and the
        // other begins with row 5.
        y0 = y1;
    }
    for (int32_t j = 0; j < b.height; ++j) {
        uint8_t sum = 0;
        for (int32_t i = 0; i < b.width; ++i) {
            sum = uint8_t(sum + crossings[size_t(j) * size_t(b.width) + size_t(i)]);
            if (sum != 0)
                b.at(i, j) = -b.at(i, j);
        }
    }
}

void mapCoverage(const SampleBuffer& b, const RasterParams& p, uint32_t layout, GlyphImage& image) {
    CoverageMap coverage(p.outsideCutoff, p.insideCutoff);
    const float* values = b.values.data();
    if (layout == kLayoutNone) {
        for (int32_t j = 0; j < image.height && j < b.height; ++j)
            for (int32_t i = 0; i < image.width && i < b.width; ++i)
                image.pixels[size_t(j) * image.width + size_t(i)] = uint8_t(coverage(values[size_t(j) * b.width + size_t(i)]));
        return;
    }
    if (layout != kLayoutAcrossRgb)
        return;
    static const LumaTables luma;
    int32_t m = int32_t((1 - p.fringeLimit) * 64);
    for (int32_t j = 0; j < image.height && j < b.height; ++j) {
        const float* row = values + size_t(j) * b.width;
        // A pixel's red is the last sample of the pixel before it, which puts s0, the sample at
        // the pixel's own position, in the middle as green. The first pixel has nothing to its
        // left and starts from 0.
        int32_t carried = 0;
        for (int32_t x = 0; x < image.width && 3 * x + 2 < b.width; ++x) {
            float s0 = row[3 * x], s1 = row[3 * x + 1], s2 = row[3 * x + 2];
            if (carried == 0 && s0 < p.outsideCutoff && s1 < p.outsideCutoff) {
                // stays clear
            } else if (carried == 255 && s0 > p.insideCutoff && s1 > p.insideCutoff) {
                storePixel(image, x, j, 0xFFFFFFFFu);
            } else {
                int32_t r = carried, g = rounded(coverage(s0)), bl = rounded(coverage(s1));
                if (p.subpixelFilter && !(r == g && g == bl)) {
                    int32_t y = luma.r[r] + luma.g[g] + luma.b[bl];
                    int32_t dr = r - y, dg = g - y, db = bl - y;
                    int32_t s = std::abs(dr) + std::abs(dg) + std::abs(db);
                    if (s > m) {
                        // Pulls the channels towards luma in proportion. Pure red with m = 32 has
                        // y = 76 and s = 179 + 76 + 76 = 331, and comes out as 93, 69, 69.
                        r = y + dr * m / s;
                        g = y + dg * m / s;
                        bl = y + db * m / s;
                    }
                }
                storePixel(image, x, j, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(bl));
            }
            // Needed even when this pixel was left clear, as it is the next one's red.
            carried = rounded(coverage(s2));
        }
    }
}

void rasterizeGlyph(const NormalizedOutline* outline, const RasterParams& params, GlyphImage& image) {
    if (image.width == 0 || image.height == 0)
        return;
    // Clearing comes before the checks, so an outline that cannot be drawn leaves a blank image
    // and not old pixels.
    std::fill(image.pixels.begin(), image.pixels.end(), uint8_t(0));
    if (!outline || outline->magic != kNormalizedOutlineMagic || params.layout >= 5)
        return;
    std::unique_ptr<SampleBuffer> buffer = SampleBuffer::forLayout(params.layout, image.width, image.height);
    std::unique_ptr<DevicePath> path = buildDevicePath(*outline, params);
    if (!buffer || !path)
        return;
    if (path->stroke) {
        // Every value stays a distance to the centre line: the cutoffs
        // move in by half the stroke instead.
        RasterParams lowered = params;
        // With cutoffs of -0.5 and 0.5, a stroke 2 pixels wide gets -1.5 and -0.5: full up to 0.5
        // from the centre line, clear past 1.5.
        lowered.outsideCutoff -= path->strokeWidth / 2;
        lowered.insideCutoff -= path->strokeWidth / 2;
        addDistanceBand(*path, lowered, *buffer);
        mapCoverage(*buffer, lowered, params.layout, image);
        return;
    }
    addDistanceBand(*path, params, *buffer);
    applyWinding(*path, *buffer);
    mapCoverage(*buffer, params, params.layout, image);
}

}  // namespace tuvo
