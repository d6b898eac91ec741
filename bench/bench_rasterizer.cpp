// The software rasterizer filling and stroking 2,000 paths (small
// glyph-like outlines and large shapes) into a 1280 x 720 32-bit target at
// anti-alias factor 4, beside cairo's image backend drawing the same paths
// (cairo is the reference only: it is linked into this benchmark, never
// into the rasterizer). Each iteration draws the whole scene from the path
// lists: edge building, scan conversion and pixel writes. The "ratio"
// counter of a rasterizer run is its time over cairo's; "speedup" of the
// banded run is the single-thread time over its own, "paint_speedup" the
// same for the paint alone (edges are built on the caller's thread).
//
// The banded run paints on three background threads and the caller's: the
// processor count is set to 3 before anything asks for it. The workers run
// inside the heap's entry pattern, so a heap lives for the whole run.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/ShapeEdgeBuilder.h"
#include "vm/gc/SpinLock.h"

namespace {

using namespace tuvo;

constexpr int32_t kWidth = 1280, kHeight = 720, kFactor = 4, kPaths = 2000;

struct Step {
    bool quad;
    double cx, cy, x, y;
};
struct BenchPath {
    double startX, startY;
    std::vector<Step> steps;
    uint32_t argb;
    double strokeWidth;  // pixels; 0 for a fill only
};

// Glyph-like outlines: closed loops of quadratic arcs 6 to 24 pixels wide
// with a counter inside every third one; large shapes: stars and lenses up
// to 600 pixels across.
const std::vector<BenchPath>& scenePaths() {
    static std::vector<BenchPath> paths = [] {
        std::vector<BenchPath> out;
        std::mt19937 random(7);
        auto uniform = [&](double a, double b) { return a + (b - a) * (random() / 4294967296.0); };
        for (int i = 0; i < kPaths; ++i) {
            BenchPath p;
            p.argb = (i % 3 == 0 ? 0x80000000u : 0xff000000u) | (random() & 0xffffff);
            p.strokeWidth = i % 4 == 0 ? uniform(1.0, 4.0) : 0.0;
            if (i % 10 != 9) {
                double cx = uniform(10, kWidth - 10), cy = uniform(10, kHeight - 10), r = uniform(3, 12);
                int n = 5 + static_cast<int>(random() % 4);
                auto ring = [&](double radius, int dir) {
                    p.startX = cx + radius;
                    p.startY = cy;
                    for (int k = 1; k <= n; ++k) {
                        double a0 = dir * (k - 1) * 2 * M_PI / n, a1 = dir * k * 2 * M_PI / n;
                        double rc = radius * uniform(1.0, 1.3) / std::cos(M_PI / n);
                        p.steps.push_back({true, cx + rc * std::cos((a0 + a1) / 2), cy + rc * std::sin((a0 + a1) / 2),
                                           cx + radius * std::cos(a1), cy + radius * std::sin(a1)});
                    }
                };
                ring(r, 1);
                out.push_back(p);
                if (i % 3 == 0) {
                    BenchPath inner = p;
                    inner.steps.clear();
                    p = inner;
                    ring(r * 0.45, -1);
                    out.back().steps.push_back({false, 0, 0, p.startX, p.startY});
                    out.back().steps.insert(out.back().steps.end(), p.steps.begin(), p.steps.end());
                    out.back().steps.push_back({false, 0, 0, out.back().startX, out.back().startY});
                }
            } else {
                double cx = uniform(0, kWidth), cy = uniform(0, kHeight), r = uniform(60, 300);
                int points = 5 + 2 * static_cast<int>(random() % 3);
                p.startX = cx;
                p.startY = cy - r;
                for (int k = 1; k <= points; ++k) {
                    double a = -M_PI / 2 + k * 2 * M_PI * (points / 2) / points;
                    if (k % 2)
                        p.steps.push_back({false, 0, 0, cx + r * std::cos(a), cy + r * std::sin(a)});
                    else
                        p.steps.push_back({true, cx, cy, cx + r * std::cos(a), cy + r * std::sin(a)});
                }
                out.push_back(p);
            }
        }
        out.resize(kPaths);
        return out;
    }();
    return paths;
}

// Seconds per scene of cairo, and of the single-threaded rasterizer (the
// whole scene, and its paint alone).
double& cairoSeconds() {
    static double s = 0;
    return s;
}
double& singleSeconds() {
    static double s = 0;
    return s;
}
double& singlePaintSeconds() {
    static double s = 0;
    return s;
}

void BM_CairoScene(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    int64_t scenes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const BenchPath& p : scenePaths()) {
            cairo_set_source_rgba(cr, ((p.argb >> 16) & 0xff) / 255.0, ((p.argb >> 8) & 0xff) / 255.0,
                                  (p.argb & 0xff) / 255.0, (p.argb >> 24) / 255.0);
            cairo_move_to(cr, p.startX, p.startY);
            double px = p.startX, py = p.startY;
            for (const Step& s : p.steps) {
                if (s.quad)
                    cairo_curve_to(cr, px + 2.0 / 3 * (s.cx - px), py + 2.0 / 3 * (s.cy - py),
                                   s.x + 2.0 / 3 * (s.cx - s.x), s.y + 2.0 / 3 * (s.cy - s.y), s.x, s.y);
                else
                    cairo_line_to(cr, s.x, s.y);
                px = s.x;
                py = s.y;
            }
            if (p.strokeWidth > 0) {
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, p.strokeWidth);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        ++scenes;
    }
    cairoSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / scenes;
    state.SetItemsProcessed(scenes * kPaths);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

SPOINT subPixel(double x, double y) {
    return {static_cast<int32_t>(std::lround(x * kFactor)), static_cast<int32_t>(std::lround(y * kFactor))};
}

// One scene through the rasterizer: a builder and a fill per path (and per
// stroke), added in order, painted and reset. Answers the seconds of the
// paint (the banded part).
double drawScene(RasterContext& context, std::vector<std::unique_ptr<RasterFill>>& fills,
               std::vector<std::unique_ptr<ShapeEdgeBuilder>>& builders) {
    const std::vector<BenchPath>& paths = scenePaths();
    size_t used = 0;
    auto nextFill = [&](uint32_t argb) {
        if (used == fills.size()) {
            fills.push_back(std::make_unique<RasterFill>());
            builders.push_back(std::make_unique<ShapeEdgeBuilder>());
        }
        RasterFill* f = fills[used].get();
        f->setSolidColor(nullptr, (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24);
        f->build(&context);
        f->nextFill = nullptr;
        return used++;
    };
    StrokeDisplay display{kFactor, 0, 0};
    for (const BenchPath& p : paths) {
        size_t i = nextFill(p.argb);
        ShapeEdgeBuilder& b = *builders[i];
        b.clear();
        b.setFill(fills[i].get(), nullptr, kRuleNonZero);
        SPOINT pen = subPixel(p.startX, p.startY);
        std::vector<SCURVE> curves;
        for (const Step& s : p.steps) {
            SPOINT end = subPixel(s.x, s.y);
            SCURVE c;
            if (s.quad)
                c.set(pen, subPixel(s.cx, s.cy), end);
            else
                makeLineCurve(c, pen, end);
            curves.push_back(c);
            b.addCurve(c);
            pen = end;
        }
        context.addFills(b.edges(), fills[i].get(), kNoClipChain, nullptr);
        if (p.strokeWidth > 0) {
            size_t j = nextFill(p.argb);
            ShapeEdgeBuilder& sb = *builders[j];
            sb.clear();
            sb.initStroke(&display, strokeJoinFlags(kJoinRound), 0);
            sb.beginStroke(static_cast<int32_t>(std::lround(p.strokeWidth * kFactor)), fills[j].get());
            for (const SCURVE& c : curves)
                sb.addStrokeSegment(c);
            sb.endStroke();
            context.addFills(sb.edges(), fills[j].get(), kNoClipChain, nullptr);
        }
    }
    auto start = std::chrono::steady_clock::now();
    context.paint();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    context.reset();
    for (size_t i = 0; i < used; ++i)
        fills[i]->releaseData();
    return seconds;
}

void BM_RasterScene(benchmark::State& state) {
    bool banded = state.range(0) != 0;
    SpinLock claimLock;
    std::unique_ptr<BackgroundThreadPool> pool;
    if (banded)
        pool = std::make_unique<BackgroundThreadPool>(&claimLock, false);
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32Alpha, kSurfaceCreatable));
    surface->lock(nullptr, 0);
    RasterPlayerLink player;
    RasterGlobals globals;
    globals.threadPool = pool.get();
    {
        RasterContext context(&globals, &player);
        context.attachTarget(surface.get(), nullptr, kFactor);
        context.reset();
        std::vector<std::unique_ptr<RasterFill>> fills;
        std::vector<std::unique_ptr<ShapeEdgeBuilder>> builders;
        int64_t scenes = 0;
        double paintSeconds = 0;
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            std::memset(surface->pixels(), 0, static_cast<size_t>(surface->rowBytes()) * kHeight);
            paintSeconds += drawScene(context, fills, builders);
            benchmark::DoNotOptimize(surface->pixels());
            ++scenes;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / scenes;
        state.SetItemsProcessed(scenes * kPaths);
        if (cairoSeconds() > 0)
            state.counters["ratio"] = seconds / cairoSeconds();
        paintSeconds /= scenes;
        state.counters["paint_ms"] = paintSeconds * 1000;
        if (!banded) {
            singleSeconds() = seconds;
            singlePaintSeconds() = paintSeconds;
        } else if (singleSeconds() > 0) {
            state.counters["speedup"] = singleSeconds() / seconds;
            state.counters["paint_speedup"] = singlePaintSeconds() / paintSeconds;
        }
        builders.clear();
        fills.clear();
    }
    surface->unlock(kUnlockNoUpload);
}

// A shape of n edges that all begin on one row: a comb of n / 2 thin
// slanted teeth 16 pixels tall across the target, added in a shuffled
// order, filled in one paint. Activating that row merges all n edges into
// the active list at once. The teeth are parallel, so no two edges cross
// and the scan's own work is linear too: the time per edge (the
// "ns_per_edge" counter) stays flat as n grows, and so does the memory.
void BM_ManyEdgesOnOneRow(benchmark::State& state) {
    const int32_t edges = static_cast<int32_t>(state.range(0));
    const int32_t teeth = edges / 2;
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32Alpha, kSurfaceCreatable));
    surface->lock(nullptr, 0);
    RasterPlayerLink player;
    RasterGlobals globals;
    std::vector<int32_t> order(static_cast<size_t>(teeth));
    for (int32_t i = 0; i < teeth; ++i)
        order[static_cast<size_t>(i)] = i;
    if (state.range(1))
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
    {
        RasterContext context(&globals, &player);
        context.attachTarget(surface.get(), nullptr, kFactor);
        context.reset();
        RasterFill fill;
        ShapeEdgeBuilder builder;
        double seconds = 0;
        for (auto _ : state) {
            fill.setSolidColor(nullptr, 40, 90, 200, 255);
            fill.build(&context);
            fill.nextFill = nullptr;
            builder.clear();
            builder.setFill(&fill, nullptr, kRuleNonZero);
            // Every tooth starts on row 100 (sub-pixel 400) and ends 16
            // pixels below and 3 sub-pixels to the right: a parallelogram
            // a sub-pixel wide.
            const int32_t spanColumns = (kWidth - 40) * kFactor;
            for (int32_t i : order) {
                int32_t x = 20 * kFactor + static_cast<int32_t>(int64_t(spanColumns) * i / teeth);
                const SPOINT corners[4] = {
                    {x, 100 * kFactor}, {x + 1, 100 * kFactor}, {x + 4, 116 * kFactor}, {x + 3, 116 * kFactor}};
                for (int k = 0; k < 4; ++k) {
                    SCURVE c;
                    makeLineCurve(c, corners[k], corners[(k + 1) % 4]);
                    builder.addCurve(c);
                }
            }
            context.addFills(builder.edges(), &fill, kNoClipChain, nullptr);
            auto start = std::chrono::steady_clock::now();
            context.paint();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            context.reset();
            fill.releaseData();
        }
        state.counters["ns_per_edge"] = seconds * 1e9 / (double(state.iterations()) * edges);
    }
    surface->unlock(kUnlockNoUpload);
}

// cairo first, then one thread, then bands: the later runs report against
// the earlier ones.
BENCHMARK(BM_CairoScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyEdgesOnOneRow)
    ->ArgNames({"edges", "shuffled"})
    ->ArgsProduct({{1 << 12, 1 << 14, 1 << 16, 1 << 18, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuvo::setProcessorCountOverride(3);
    tuvo::launchShellHeap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tuvo::shutdownShellHeap();
    return 0;
}
