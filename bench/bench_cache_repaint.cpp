// A cached 512 x 512 tree (a background and 64 boxes) whose 160 x 160 child
// moves by one pixel each frame: about a tenth of the picture changes. The
// frame repaints the picture's changed areas alone, beside the same frame
// with the picture repainted whole. Painted through the render pass into a
// memory surface (anti-alias factor 4). The "ratio" counter of the
// incremental frame is its time over the whole repaint's. Goal: 0.15 or
// less. The picture lies at whole pixels and is copied straight onto the
// stage; the "...WithoutCopies" pair draws it through the rasterizer's
// bitmap fill instead, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/RenderPass.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace {

using namespace tuvo;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kFactor = 4;

double& wholeFrameSeconds(bool copies) {
    static double seconds[2] = {0, 0};
    return seconds[copies ? 1 : 0];
}

double paintFrames(benchmark::State& state, bool whole, bool copies = true) {
    test::MoviePlayer player;
    player.load(test::compileDescription("movie version=10 width=800 height=600\nframe\n"));
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32, kSurfaceCreatable));
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    context.allowBlits = copies ? 1 : 0;
    int64_t frames = 0;
    double seconds = 0;
    player.enter([&] {
        DisplayList* list = player.player->displayList();
        test::layOutTestStage(list, kWidth, kHeight, kFactor);
        DisplayNode* cached = test::addNode(player, player.stage());
        cached->cacheAsBitmap = 1;
        cached->matrix.tx = 144 * 20;
        cached->matrix.ty = 44 * 20;
        test::drawBox(cached, 0x203040, 0, 0, 512, 512);
        for (int i = 0; i < 64; ++i)
            test::drawBox(test::addNode(player, cached), 0x102030u * uint32_t(i % 7 + 1), (i % 8) * 64 + 8,
                          (i / 8) * 64 + 8, 48, 48);
        DisplayNode* mover = test::addNode(player, cached);
        test::drawBox(mover, 0xe02010, 0, 0, 160, 160);
        mover->matrix.tx = 176 * 20;
        mover->matrix.ty = 176 * 20;
        list->root->markDirty(DisplayNode::kDirty);
        renderDisplayList(list, &context, surface.get());  // paints the picture
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            mover->matrix.tx = int32_t(176 + frames % 2) * 20;
            mover->markDirty(DisplayNode::kDirty);
            if (whole)
                cached->bitmapCache->stale = true;
            renderDisplayList(list, &context, surface.get());
            ++frames;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
        state.counters["repainted"] = double(cached->bitmapCache->lastRepaintArea) / (512.0 * 512.0);
    });
    return seconds;
}

void BM_WholeRepaint(benchmark::State& state) { wholeFrameSeconds(true) = paintFrames(state, true); }
BENCHMARK(BM_WholeRepaint)->Unit(benchmark::kMillisecond);

void BM_IncrementalRepaint(benchmark::State& state) {
    double seconds = paintFrames(state, false);
    if (wholeFrameSeconds(true) > 0)
        state.counters["ratio"] = seconds / wholeFrameSeconds(true);
}
BENCHMARK(BM_IncrementalRepaint)->Unit(benchmark::kMillisecond);

void BM_WholeRepaintWithoutCopies(benchmark::State& state) {
    wholeFrameSeconds(false) = paintFrames(state, true, false);
}
BENCHMARK(BM_WholeRepaintWithoutCopies)->Unit(benchmark::kMillisecond);

void BM_IncrementalRepaintWithoutCopies(benchmark::State& state) {
    double seconds = paintFrames(state, false, false);
    if (wholeFrameSeconds(false) > 0)
        state.counters["ratio"] = seconds / wholeFrameSeconds(false);
}
BENCHMARK(BM_IncrementalRepaintWithoutCopies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
