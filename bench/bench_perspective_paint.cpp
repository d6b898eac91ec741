// A 512 x 512 picture drawn in perspective: a shape of four coloured
// quarters, cached, painted through the render pass into a memory surface
// (anti-alias factor 4) flat and turned 35 degrees about y and pushed back
// in 3D. Its picture is painted once; each frame draws it again over the
// whole stage. The "ratio" counter of the perspective frame is its time
// over the flat frame's. Goal: 2 or less. The same two frames through the
// GPU display on llvmpipe (glFinish included), the GPU picture drawn by
// projective texturing. Goal: 1.2 or less.
// The flat frame of an opaque picture at whole pixels is a row copy, while
// the projected one samples every pixel. So that the sampling's own cost can
// be read apart, the same picture is also drawn flat but turned 20 degrees
// and scaled 0.9 in 2D under an identity cacheAsBitmapMatrix (painted once,
// sampled through the affine projection each frame, about the projected
// picture's area): "ratio_to_turned" is the perspective frame over that one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "player/api/display/DisplayGeometry3D.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace {

using namespace tuvo;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kFactor = 4;

const char* const kMovie =
    "movie version=10 width=800 height=600\n"
    "shape Quarters\n"
    "  fill r solid #e02010\n  fill g solid #10a030\n  fill b solid #2040c0\n  fill y solid #f0c000\n"
    "  path fill=r \"M 0 0 H 256 V 256 H 0 Z\"\n  path fill=g \"M 256 0 H 512 V 256 H 256 Z\"\n"
    "  path fill=b \"M 0 256 H 256 V 512 H 0 Z\"\n  path fill=y \"M 256 256 H 512 V 512 H 256 Z\"\n"
    "end\n"
    "frame\n  place Quarters depth=1 name=q matrix=1,0,0,1,144,44\n";

double& flatFrameSeconds() {
    static double seconds = 0;
    return seconds;
}

double& turnedFrameSeconds() {
    static double seconds = 0;
    return seconds;
}

double& gpuFlatFrameSeconds() {
    static double seconds = 0;
    return seconds;
}

enum class Placing { Flat, Turned, Perspective };

// The quarters cached flat, cached under an identity cacheAsBitmapMatrix and
// turned in 2D, or turned and pushed back in 3D.
void placeQuarters(test::MoviePlayer& player, Placing placing) {
    DisplayNode* q = player.root()->node->childNamed("q");
    if (placing == Placing::Perspective) {
        set3DProperty(q, Property3D::Z, 150);
        set3DProperty(q, Property3D::RotationY, 35);
        return;
    }
    q->cacheAsBitmap = 1;
    if (placing == Placing::Turned) {
        // 0.9 x (cos 20, sin 20) in 16.16; 200 and 5 pixels in twips.
        q->matrix = SMATRIX{55424, 20173, -20173, 55424, 200 * 20, 5 * 20, kMatrixFixed};
        DisplayNodeExtras& extras = q->ensureOwnExtras();
        extras.cacheMatrix = SMATRIX{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        extras.appearanceFlags |= DisplayNodeExtras::kCacheMatrix;
    }
}

// Frames of the player's stage through `paint` (the first paints and, on
// the GPU, uploads the picture), timed after the first.
template <typename Paint>
double timeFrames(benchmark::State& state, Placing placing, Paint paint) {
    test::MoviePlayer player;
    player.load(test::compileDescription(kMovie));
    int64_t frames = 0;
    double seconds = 0;
    player.enter([&] {
        DisplayList* list = player.player->displayList();
        test::layOutTestStage(list, kWidth, kHeight, kFactor);
        placeQuarters(player, placing);
        list->root->markDirty(DisplayNode::kDirty);
        paint(list);
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            list->dirty.invalidateAll(list->aaFactor);
            paint(list);
            ++frames;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    });
    return seconds;
}

double paintFrames(benchmark::State& state, Placing placing) {
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32, kSurfaceCreatable));
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    return timeFrames(state, placing, [&](DisplayList* list) { renderDisplayList(list, &context, surface.get()); });
}

// The same frames through the GPU display of a headless EGL device; 0 when
// there is none.
double paintGpuFrames(benchmark::State& state, Placing placing) {
    std::unique_ptr<EglSharedContext> egl = openTestEgl();
    if (!egl) {
        state.SkipWithError("no EGL device");
        return 0;
    }
    TestStageHost host(egl.get(), kWidth, kHeight);
    std::unique_ptr<GlScreenSurface> display(GlScreenSurface::create(&host, kWidth, kHeight));
    if (!display) {
        state.SkipWithError("no GL display");
        return 0;
    }
    return timeFrames(state, placing, [&](DisplayList* list) {
        renderToDisplay(list, nullptr, display.get());
        glFinish();
    });
}

void BM_FlatCachedPicture(benchmark::State& state) { flatFrameSeconds() = paintFrames(state, Placing::Flat); }
BENCHMARK(BM_FlatCachedPicture)->Unit(benchmark::kMillisecond);

void BM_TurnedCachedPicture(benchmark::State& state) { turnedFrameSeconds() = paintFrames(state, Placing::Turned); }
BENCHMARK(BM_TurnedCachedPicture)->Unit(benchmark::kMillisecond);

void BM_PerspectivePicture(benchmark::State& state) {
    double seconds = paintFrames(state, Placing::Perspective);
    if (flatFrameSeconds() > 0)
        state.counters["ratio"] = seconds / flatFrameSeconds();
    if (turnedFrameSeconds() > 0)
        state.counters["ratio_to_turned"] = seconds / turnedFrameSeconds();
}
BENCHMARK(BM_PerspectivePicture)->Unit(benchmark::kMillisecond);

void BM_GpuFlatCachedPicture(benchmark::State& state) { gpuFlatFrameSeconds() = paintGpuFrames(state, Placing::Flat); }
BENCHMARK(BM_GpuFlatCachedPicture)->Unit(benchmark::kMillisecond);

void BM_GpuPerspectivePicture(benchmark::State& state) {
    double seconds = paintGpuFrames(state, Placing::Perspective);
    if (gpuFlatFrameSeconds() > 0 && seconds > 0)
        state.counters["ratio"] = seconds / gpuFlatFrameSeconds();
}
BENCHMARK(BM_GpuPerspectivePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
