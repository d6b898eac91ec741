// The software paint of a frame: 2,000 curved shapes over a 1280 x 720
// stage painted through the render pass into a memory surface (anti-alias
// factor 4, the paint data of the shapes already built), beside cairo's
// image backend filling the same paths with the same colours. The "ratio"
// counter is the time of ours over cairo's for the same frame. Goal: 1.0 or
// less.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace {

using namespace tuvo;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFactor = 4;
constexpr int kShapes = 2000;

// A blob of four curves, 60 pixels across, in four colours.
const char* const kMovie =
    "movie version=10 width=1280 height=720\n"
    "shape Blob0\n fill f solid #ff0000\n"
    " path fill=f \"M 0 0 Q 30 -15 60 0 Q 75 30 60 60 Q 30 75 0 60 Q -15 30 0 0 Z\"\nend\n"
    "shape Blob1\n fill f solid #20c040\n"
    " path fill=f \"M 0 0 Q 30 -15 60 0 Q 75 30 60 60 Q 30 75 0 60 Q -15 30 0 0 Z\"\nend\n"
    "shape Blob2\n fill f solid #2040c0\n"
    " path fill=f \"M 0 0 Q 30 -15 60 0 Q 75 30 60 60 Q 30 75 0 60 Q -15 30 0 0 Z\"\nend\n"
    "shape Blob3\n fill f solid #c0c020\n"
    " path fill=f \"M 0 0 Q 30 -15 60 0 Q 75 30 60 60 Q 30 75 0 60 Q -15 30 0 0 Z\"\nend\n"
    "frame\n  place Blob0 depth=1 name=b0\n  place Blob1 depth=2 name=b1\n"
    "  place Blob2 depth=3 name=b2\n  place Blob3 depth=4 name=b3\n";

const uint32_t kColours[4] = {0xff0000, 0x20c040, 0x2040c0, 0xc0c020};

// Where the shapes go, in pixels.
std::vector<std::pair<int32_t, int32_t>> positions() {
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < kShapes; ++i)
        out.push_back({static_cast<int32_t>(random() % (kWidth - 60)), static_cast<int32_t>(random() % (kHeight - 60))});
    return out;
}

double& cairoFrameSeconds() {
    static double seconds = 0;
    return seconds;
}

void blob(cairo_t* cr, double x, double y) {
    auto q = [&](double x0, double y0, double qx, double qy, double x1, double y1) {
        cairo_curve_to(cr, x + x0 + 2.0 / 3 * (qx - x0), y + y0 + 2.0 / 3 * (qy - y0), x + x1 + 2.0 / 3 * (qx - x1),
                       y + y1 + 2.0 / 3 * (qy - y1), x + x1, y + y1);
    };
    cairo_move_to(cr, x, y);
    q(0, 0, 30, -15, 60, 0);
    q(60, 0, 75, 30, 60, 60);
    q(60, 60, 30, 75, 0, 60);
    q(0, 60, -15, 30, 0, 0);
    cairo_close_path(cr);
}

void BM_PaintFrameCairo(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    std::vector<std::pair<int32_t, int32_t>> at = positions();
    int64_t frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < kShapes; ++i) {
            uint32_t c = kColours[i % 4];
            cairo_set_source_rgb(cr, (c >> 16 & 0xff) / 255.0, (c >> 8 & 0xff) / 255.0, (c & 0xff) / 255.0);
            blob(cr, at[static_cast<size_t>(i)].first, at[static_cast<size_t>(i)].second);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        ++frames;
    }
    cairoFrameSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintFrameCairo)->Unit(benchmark::kMillisecond);

void BM_PaintFrame(benchmark::State& state) {
    test::MoviePlayer player;
    player.load(test::compileDescription(kMovie));
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32, kSurfaceCreatable));
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    int64_t frames = 0;
    double seconds = 0;
    player.enter([&] {
        DisplayList* list = player.player->displayList();
        test::layOutTestStage(list, kWidth, kHeight, kFactor);
        DisplayNode* models[4];
        for (int i = 0; i < 4; ++i)
            models[i] = player.root()->node->childNamed(("b" + std::to_string(i)).c_str());
        std::vector<std::pair<int32_t, int32_t>> at = positions();
        DisplayNode* root = player.stage();
        for (int i = 0; i < kShapes; ++i) {
            auto* n = new (player.player->collector(), AllocWithPointers) DisplayNode();
            n->setDefinition(models[i % 4]->def);
            n->flags |= DisplayNode::kVisible;
            n->matrix.tx = at[static_cast<size_t>(i)].first * 20;
            n->matrix.ty = at[static_cast<size_t>(i)].second * 20;
            insertChild(player.player, n, root, i + 1, TreeEvents::Skip);
        }
        for (DisplayNode* m : models)
            m->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
        list->root->markDirty(DisplayNode::kDirty);
        renderDisplayList(list, &context, surface.get());  // builds every shape's paint data
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            list->dirty.invalidateAll(kFactor);
            renderDisplayList(list, &context, surface.get());
            ++frames;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    });
    if (cairoFrameSeconds() > 0)
        state.counters["ratio"] = seconds / cairoFrameSeconds();
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
