// What the rasterizer tests share: locked memory targets, a scene that owns
// its context, fills and edge builders, paths given in pixels (turned into
// sub-pixel edges for the rasterizer and drawn by cairo from the same
// rounded points), cairo's coverage of fills and strokes, and the coverage
// comparison the shape tests use.
#pragma once

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {
namespace rastertest {

// A locked surface of plain pixel memory, cleared to zero.
class Target {
public:
    Target(int32_t width, int32_t height, int32_t format)
        : surface_(CgOwnedBitmapSurface::create(nullptr, width, height, format, kSurfaceCreatable)) {
        surface_->lock(nullptr, 0);
        clear();
    }
    ~Target() { surface_->unlock(kUnlockNoUpload); }
    PixelSurface* surface() const { return surface_.get(); }
    int32_t width() const { return surface_->width(); }
    int32_t height() const { return surface_->height(); }
    int32_t format() const { return surface_->format(); }
    void clear() { std::memset(surface_->pixels(), 0, static_cast<size_t>(surface_->rowBytes()) * height()); }
    uint32_t pixel32(int32_t x, int32_t y) const {
        uint32_t p;
        std::memcpy(&p, surface_->pixels() + static_cast<intptr_t>(y) * surface_->rowBytes() + 4 * x, 4);
        return p;
    }
    uint16_t pixel555(int32_t x, int32_t y) const {
        uint16_t p;
        std::memcpy(&p, surface_->pixels() + static_cast<intptr_t>(y) * surface_->rowBytes() + 2 * x, 2);
        return p;
    }
    std::vector<uint8_t> bytes() const {
        const uint8_t* p = surface_->pixels();
        return std::vector<uint8_t>(p, p + static_cast<size_t>(surface_->rowBytes()) * height());
    }

private:
    std::unique_ptr<CgOwnedBitmapSurface> surface_;
};

// A path in pixels: moves, lines and quadratic curves.
struct PathStep {
    enum Kind { Move, Line, Quad } kind;
    double x, y, cx, cy;
};
using Path = std::vector<PathStep>;

inline void moveTo(Path& p, double x, double y) { p.push_back({PathStep::Move, x, y, 0, 0}); }
inline void lineTo(Path& p, double x, double y) { p.push_back({PathStep::Line, x, y, 0, 0}); }
inline void quadTo(Path& p, double cx, double cy, double x, double y) { p.push_back({PathStep::Quad, x, y, cx, cy}); }

inline Path rectanglePath(double x0, double y0, double x1, double y1) {
    Path p;
    moveTo(p, x0, y0);
    lineTo(p, x1, y0);
    lineTo(p, x1, y1);
    lineTo(p, x0, y1);
    lineTo(p, x0, y0);
    return p;
}

// A circle of eight quadratic arcs.
inline Path circlePath(double cx, double cy, double r) {
    Path p;
    moveTo(p, cx + r, cy);
    for (int i = 0; i < 8; ++i) {
        double a0 = i * M_PI / 4, a1 = (i + 1) * M_PI / 4, am = (a0 + a1) / 2;
        double rc = r / std::cos(M_PI / 8);
        quadTo(p, cx + rc * std::cos(am), cy + rc * std::sin(am), cx + r * std::cos(a1), cy + r * std::sin(a1));
    }
    return p;
}

inline Path starPath(double cx, double cy, double r, int points) {
    Path p;
    for (int i = 0; i <= points; ++i) {
        double a = -M_PI / 2 + i * 2 * M_PI * (points / 2) / points;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            moveTo(p, x, y);
        else
            lineTo(p, x, y);
    }
    return p;
}

// The points of a path rounded to sub-pixels of a factor; both renderers
// draw these.
inline Path snapToFactor(const Path& path, int32_t factor) {
    Path out = path;
    for (PathStep& s : out) {
        s.x = std::nearbyint(s.x * factor) / factor;
        s.y = std::nearbyint(s.y * factor) / factor;
        s.cx = std::nearbyint(s.cx * factor) / factor;
        s.cy = std::nearbyint(s.cy * factor) / factor;
    }
    return out;
}

inline SPOINT subPixel(double x, double y, int32_t factor) {
    return {static_cast<int32_t>(std::nearbyint(x * factor)), static_cast<int32_t>(std::nearbyint(y * factor))};
}

// The path's segments as curve records in sub-pixels, one list per subpath.
inline std::vector<std::vector<SCURVE>> segmentsOf(const Path& path, int32_t factor) {
    std::vector<std::vector<SCURVE>> subpaths;
    SPOINT pen = {0, 0};
    for (const PathStep& s : path) {
        SPOINT p = subPixel(s.x, s.y, factor);
        if (s.kind == PathStep::Move) {
            subpaths.emplace_back();
        } else {
            if (subpaths.empty())
                subpaths.emplace_back();
            SCURVE c;
            if (s.kind == PathStep::Line)
                makeLineCurve(c, pen, p);
            else
                c.set(pen, subPixel(s.cx, s.cy, factor), p);
            subpaths.back().push_back(c);
        }
        pen = p;
    }
    return subpaths;
}

inline void traceCairoPath(cairo_t* cr, const Path& path) {
    double px = 0, py = 0;
    for (const PathStep& s : path) {
        switch (s.kind) {
        case PathStep::Move:
            cairo_move_to(cr, s.x, s.y);
            break;
        case PathStep::Line:
            cairo_line_to(cr, s.x, s.y);
            break;
        case PathStep::Quad:
            cairo_curve_to(cr, px + 2.0 / 3 * (s.cx - px), py + 2.0 / 3 * (s.cy - py), s.x + 2.0 / 3 * (s.cx - s.x),
                           s.y + 2.0 / 3 * (s.cy - s.y), s.x, s.y);
            break;
        }
        px = s.x;
        py = s.y;
    }
}

// cairo's coverage (alpha 0..255) of a path filled or stroked in white.
struct CairoStroke {
    double width;
    cairo_line_join_t join;
    cairo_line_cap_t cap;
    double miterLimit;
};
inline std::vector<uint8_t> cairoCoverage(int32_t w, int32_t h, const Path& path, cairo_fill_rule_t rule,
                                          const CairoStroke* stroke = nullptr,
                                          cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, antialias);
    cairo_set_fill_rule(cr, rule);
    traceCairoPath(cr, path);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    if (stroke) {
        cairo_set_line_width(cr, stroke->width);
        cairo_set_line_join(cr, stroke->join);
        cairo_set_line_cap(cr, stroke->cap);
        cairo_set_miter_limit(cr, stroke->miterLimit);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    cairo_surface_flush(s);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * w, data + static_cast<size_t>(y) * stride, w);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// pixman's drawing of a source image (released here) into a w x h
// premultiplied a8r8g8b8 image: words A<<24 | R<<16 | G<<8 | B, as a
// 32-bit target holds them.
inline std::vector<uint32_t> pixmanRender(pixman_image_t* source, int32_t w, int32_t h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(source);
    pixman_image_unref(dest);
    return out;
}

// A scene of the rasterizer over one target.
class Scene {
public:
    Scene(int32_t w, int32_t h, int32_t format, int32_t factor, int32_t swfVersion = 51,
          BackgroundThreadPool* pool = nullptr)
        : target(w, h, format) {
        player.swfVersion = swfVersion;
        globals.threadPool = pool;
        context = std::make_unique<RasterContext>(&globals, &player);
        context->attachTarget(target.surface(), nullptr, factor);
        context->reset();
    }
    ~Scene() {
        context.reset();
        builders.clear();
        fills.clear();
    }
    int32_t factor() const { return context->aaFactor; }

    // A solid fill of a straight 0xAARRGGBB colour, built for the context.
    RasterFill* solid(uint32_t argb) {
        fills.push_back(std::make_unique<RasterFill>());
        RasterFill* f = fills.back().get();
        f->setSolidColor(nullptr, (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24);
        f->build(context.get());
        return f;
    }
    RasterFill* adopt(std::unique_ptr<RasterFill> fill) {
        fills.push_back(std::move(fill));
        fills.back()->build(context.get());
        return fills.back().get();
    }
    ShapeEdgeBuilder& newBuilder() {
        builders.push_back(std::make_unique<ShapeEdgeBuilder>());
        return *builders.back();
    }
    // Fills a path (pixels) with one fill and rule as one layer.
    void fillPath(const Path& path, RasterFill* fill, EdgeRule rule = kRuleNonZero,
                  RasterLayerStack* layers = nullptr) {
        ShapeEdgeBuilder& b = newBuilder();
        b.setFill(fill, nullptr, rule);
        for (const auto& sub : segmentsOf(path, factor()))
            for (const SCURVE& c : sub)
                b.addCurve(c);
        fill->nextFill = nullptr;
        context->addFills(b.edges(), fill, kNoClipChain, layers);
    }
    // Strokes a path (pixels) with a width in sub-pixels.
    void strokePath(const Path& path, RasterFill* fill, int32_t width, uint16_t style, uint16_t miterLimit,
                    const StrokeDisplay* display = nullptr) {
        ShapeEdgeBuilder& b = newBuilder();
        StrokeDisplay own{factor(), 0, 0};
        b.initStroke(display ? display : &own, style, miterLimit);
        for (const auto& sub : segmentsOf(path, factor())) {
            b.beginStroke(width, fill);
            for (const SCURVE& c : sub)
                b.addStrokeSegment(c);
            b.endStroke();
        }
        fill->nextFill = nullptr;
        context->addFills(b.edges(), fill, kNoClipChain, nullptr);
    }
    void paint() {
        context->paint();
        context->reset();
    }
    // Alpha of every pixel of a 32-bit target.
    std::vector<uint8_t> alphas() const {
        std::vector<uint8_t> out(static_cast<size_t>(target.width()) * target.height());
        for (int32_t y = 0; y < target.height(); ++y)
            for (int32_t x = 0; x < target.width(); ++x)
                out[static_cast<size_t>(y) * target.width() + x] = static_cast<uint8_t>(target.pixel32(x, y) >> 24);
        return out;
    }

    RasterPlayerLink player;
    RasterGlobals globals;
    Target target;
    std::unique_ptr<RasterContext> context;
    std::vector<std::unique_ptr<RasterFill>> fills;
    std::vector<std::unique_ptr<ShapeEdgeBuilder>> builders;
};

// The comparison of the shape tests: pixels that cairo sees wholly inside
// or outside (their 3 x 3 neighbourhood all 255 or all 0) must match
// exactly; the others may differ by the tolerance; the sums of coverage may
// differ by the bound.
struct CoverageReport {
    int64_t interiorMismatches = 0;
    int64_t edgeOverTolerance = 0;
    int64_t edgePixels = 0;
    int32_t worstEdge = 0;
    int64_t oursTotal = 0;
    int64_t cairoTotal = 0;
    std::string firstProblem;
};

inline CoverageReport compareCoverage(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& cairo, int32_t w,
                                      int32_t h, int32_t tolerance) {
    CoverageReport r;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t o = ours[static_cast<size_t>(y) * w + x], c = cairo[static_cast<size_t>(y) * w + x];
            r.oursTotal += o;
            r.cairoTotal += c;
            bool allFull = true, allEmpty = true;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    int32_t xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                    int32_t v = cairo[static_cast<size_t>(yy) * w + xx];
                    allFull = allFull && v == 255;
                    allEmpty = allEmpty && v == 0;
                }
            if (allFull || allEmpty) {
                if (o != c) {
                    if (r.interiorMismatches++ == 0)
                        r.firstProblem = "interior (" + std::to_string(x) + "," + std::to_string(y) +
                                         ") ours " + std::to_string(o) + " cairo " + std::to_string(c);
                }
                continue;
            }
            ++r.edgePixels;
            int32_t d = std::abs(o - c);
            r.worstEdge = std::max(r.worstEdge, d);
            if (d > tolerance && r.edgeOverTolerance++ == 0 && r.firstProblem.empty())
                r.firstProblem = "edge (" + std::to_string(x) + "," + std::to_string(y) + ") ours " +
                                 std::to_string(o) + " cairo " + std::to_string(c);
        }
    }
    return r;
}

// The largest channel difference between a 32-bit target and expected
// words, where it is, and the pixels beyond a tolerance.
struct WordDifference {
    int32_t worst = 0;
    int32_t over = 0;
    std::string worstAt;
};

inline WordDifference compareWords(const Target& t, const std::vector<uint32_t>& expected, int32_t tolerance) {
    WordDifference r;
    for (int32_t y = 0; y < t.height(); ++y)
        for (int32_t x = 0; x < t.width(); ++x) {
            uint32_t ours = t.pixel32(x, y), theirs = expected[static_cast<size_t>(y) * t.width() + x];
            int32_t d = 0;
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(static_cast<int32_t>((ours >> shift) & 0xff) -
                                         static_cast<int32_t>((theirs >> shift) & 0xff)));
            if (d > tolerance)
                ++r.over;
            if (d > r.worst) {
                r.worst = d;
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d) ours %08x expected %08x", x, y, ours, theirs);
                r.worstAt = text;
            }
        }
    return r;
}

// The tolerance of an edge pixel at a factor: f x f samples approximate the
// area within about 1.5 sample rows.
inline int32_t edgeTolerance(int32_t factor) { return factor == 1 ? 255 : 255 * 3 / (2 * factor) + 8; }

// The bound on the difference of total coverage: half a sample row along
// every edge pixel, and a little.
inline int64_t totalBound(const CoverageReport& r, int32_t factor) {
    return static_cast<int64_t>(255.0 * (static_cast<double>(r.edgePixels) / (2.0 * factor) + 4.0));
}

}  // namespace rastertest
}  // namespace tuvo
