// The GPU renderer on Mesa's llvmpipe without a display: generating and
// linking the programs of the whole key table, and the fixed cost of a frame
// (begin and end) with three dirty rectangles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <string>

#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/render/gpu/tests/ProgramKeySpace.h"
#include "player/render/gl/GLShaderProgram.h"
#include "player/render/gl/ShaderDescription.h"

namespace tuvo {
namespace {

struct RendererRig {
    RendererRig() {
        egl = openTestEgl();
        if (!egl)
            return;
        host = std::make_unique<TestStageHost>(egl.get(), 1280, 720);
        display = std::make_unique<RendererDisplay>(host.get(), 1280, 720);
        if (!display->createGl())
            return;
        display->renderer = new GpuRenderer(display.get());
        display->renderer->initialize();
        target = std::make_unique<GlScreenTarget>(display.get());
        ready = true;
    }
    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<RendererDisplay> display;
    std::unique_ptr<GlScreenTarget> target;
    bool ready = false;
};

std::string sourceOf(ShaderDescription& d, int32_t shader) {
    RenderArray<char> source;
    d.source(shader, source);
    return std::string(source.begin());
}

// Every distinct program text of the key table generated, compiled and
// linked; reports the mean time per linked program.
void BM_GenerateAndLinkKeyTable(benchmark::State& state) {
    RendererRig rig;
    if (!rig.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<ProgramKey> keys = programKeySpace();
    int64_t linked = 0;
    double linkSeconds = 0;
    for (auto _ : state) {
        std::set<std::string> seen;
        for (const ProgramKey& key : keys) {
            ShaderDescription d;
            if (writeProgramText(key, {}, d) != ProgramTextResult::Written)
                continue;
            if (!seen.insert(sourceOf(d, kVertexShader) + sourceOf(d, kFragmentShader)).second)
                continue;
            auto start = std::chrono::steady_clock::now();
            GLShaderProgram* program = GLShaderProgram::create(d);
            linkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(program);
            delete program;
            ++linked;
        }
    }
    state.counters["programs"] = static_cast<double>(linked) / static_cast<double>(state.iterations());
    state.counters["keys"] = static_cast<double>(keys.size());
    state.counters["ms_per_link"] = linkSeconds * 1000.0 / static_cast<double>(linked);
}
BENCHMARK(BM_GenerateAndLinkKeyTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// begin and end of a frame with three dirty rectangles, cleared to a colour
// (the rectangles become a stencil mask); the GL work is finished outside
// the timed part.
void BM_FrameBeginEndThreeRects(benchmark::State& state) {
    RendererRig rig;
    if (!rig.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    GpuRenderer* renderer = rig.display->renderer;
    renderer->setAntiAliasFactor(1);
    const SRECT rects[3] = {{0, 200, 0, 100}, {400, 600, 300, 500}, {1000, 1280, 600, 720}};
    for (auto _ : state) {
        bool begun = renderer->beginFrame(rig.target.get(), rects, 3, 0xff336699);
        if (begun)
            renderer->endFrame();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameBeginEndThreeRects)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
