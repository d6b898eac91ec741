// A frame of a display-list-like scene through the GPU renderer on Mesa's
// llvmpipe at 1280 x 720: 2,000 vector shapes (curved outlines, a tenth of
// them stroked), 200 bitmaps and 20 glyph runs of 32 quads with per-vertex
// colours. Reports the steady-state time of a frame (glFinish included) and
// the draw calls a frame makes (convex solid fills and the glyph runs go
// out in batches).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "player/display/RenderState.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kSceneWidth = 1280, kSceneHeight = 720;

struct Scene {
    Scene() {
        egl = openTestEgl();
        if (!egl)
            return;
        host = std::make_unique<TestStageHost>(egl.get(), kSceneWidth, kSceneHeight);
        display = std::make_unique<RendererDisplay>(host.get(), kSceneWidth, kSceneHeight);
        if (!display->createGl())
            return;
        display->renderer = new GpuRenderer(display.get());
        display->renderer->initialize();
        renderer = display->renderer;
        target = std::make_unique<GlScreenTarget>(display.get());
        buildShapes();
        buildBitmaps();
        buildGlyphs();
        ready = true;
    }

    void buildShapes() {
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> x(0, kSceneWidth * 20), y(0, kSceneHeight * 20), size(200, 1200);
        std::uniform_int_distribution<uint32_t> colour(0, 0xffffff);
        MeshBuilder builder;
        for (int i = 0; i < 2000; ++i) {
            int32_t cx = x(random), cy = y(random), r = size(random);
            bool stroked = i % 10 == 0;
            builder.begin(1, stroked ? 1 : 0);
            builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
            if (stroked)
                builder.setLine(1);
            // A rounded diamond of four quadratic curves.
            builder.moveTo(cx + r, cy);
            builder.curveTo(cx + r, cy + r, cx, cy + r);
            builder.curveTo(cx - r, cy + r, cx - r, cy);
            builder.curveTo(cx - r, cy - r, cx, cy - r);
            builder.curveTo(cx + r, cy - r, cx + r, cy);
            VectorMesh* mesh = builder.finish();
            auto* paint = new SolidColorPaint();
            paint->setColor((i % 3 == 0 ? 0x80000000u : 0xff000000u) | colour(random));
            mesh->setFillStyle(1, paint);
            if (stroked) {
                auto* line = new GpuLineStyle();
                line->setWidth(60);
                auto* linePaint = new SolidColorPaint();
                linePaint->setColor(0xff000000u);
                line->setFill(linePaint);
                mesh->setLineStyle(1, line);
            }
            meshes.emplace_back(mesh);
        }
    }

    void buildBitmaps() {
        std::vector<uint32_t> pixels(64 * 64);
        for (int i = 0; i < 64 * 64; ++i)
            pixels[i] = 0xff000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        bitmap.reset(renderer->createTexture(this));
        bitmap->allocate(renderer, 64, 64, kTexelRgba);
        bitmap->upload(renderer, 0, 0, 64, 64, reinterpret_cast<const uint8_t*>(pixels.data()), 256, kTexelRgba,
                       nullptr);
        bitmapSource = std::make_unique<GpuTextureView>(bitmap.get(), 0);
    }

    void buildGlyphs() {
        std::vector<uint8_t> alpha(64 * 64);
        for (int i = 0; i < 64 * 64; ++i)
            alpha[i] = static_cast<uint8_t>((i % 64) * 4);
        atlas.reset(renderer->createTexture(this));
        atlas->allocate(renderer, 64, 64, kTexelAlpha8);
        atlas->upload(renderer, 0, 0, 64, 64, alpha.data(), 64, kTexelAlpha8, nullptr);
        atlasSource = std::make_unique<GpuTextureView>(atlas.get(), kSourceTranslucent);
        // 32 glyph quads a run, laid along a line.
        for (int q = 0; q < 32; ++q) {
            float x0 = static_cast<float>(q * 10), x1 = x0 + 9;
            const float quad[8] = {x0, 0, x1, 0, x1, 12, x0, 12};
            const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            glyphPositions.insert(glyphPositions.end(), quad, quad + 8);
            glyphUv.insert(glyphUv.end(), uv, uv + 8);
            for (int k = 0; k < 4; ++k)
                glyphColors.push_back(0xff202020u);
            uint16_t b = static_cast<uint16_t>(4 * q);
            for (uint16_t i : {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)})
                glyphIndices.push_back(i);
        }
    }

    void drawFrame() {
        SRECT whole{0, kSceneWidth, 0, kSceneHeight};
        renderer->beginFrame(target.get(), &whole, 1, 0xffffffff);
        RenderState state;
        state.matrix.mode = kMatrixFloat;
        state.matrix.setFloats(0.05f, 0, 0, 0.05f);
        for (auto& mesh : meshes)
            mesh->draw(renderer, state, nullptr, nullptr);
        for (int i = 0; i < 200; ++i) {
            RenderState at;
            at.matrix.tx = (i * 97) % (kSceneWidth - 64);
            at.matrix.ty = (i * 53) % (kSceneHeight - 64);
            renderer->drawImageRect(bitmapSource.get(), at, 1, GpuRenderer::Flip::No);
        }
        // Glyph runs of one atlas join one batch (positions in world units).
        for (int i = 0; i < 20; ++i) {
            runPositions.resize(glyphPositions.size());
            for (size_t k = 0; k + 1 < glyphPositions.size(); k += 2) {
                runPositions[k] = glyphPositions[k] + 20;
                runPositions[k + 1] = glyphPositions[k + 1] + static_cast<float>(20 + 34 * i);
            }
            renderer->batchTriangles(atlasSource.get(), runPositions.data(), glyphUv.data(), glyphColors.data(), 0,
                                     glyphIndices.data(), static_cast<int32_t>(glyphPositions.size() / 2),
                                     static_cast<int32_t>(glyphIndices.size()));
        }
        renderer->endFrame();
        glFinish();
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<RendererDisplay> display;
    std::unique_ptr<GlScreenTarget> target;
    GpuRenderer* renderer = nullptr;
    std::vector<std::unique_ptr<VectorMesh>> meshes;
    std::unique_ptr<GpuTexture> bitmap, atlas;
    std::unique_ptr<GpuTextureView> bitmapSource, atlasSource;
    std::vector<float> glyphPositions, glyphUv, runPositions;
    std::vector<uint32_t> glyphColors;
    std::vector<uint16_t> glyphIndices;
    bool ready = false;
};

void BM_SceneFrame(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    // The first frame flattens every mesh and links the programs.
    scene.drawFrame();
    uint64_t before = scene.renderer->drawCalls();
    int64_t frames = 0;
    for (auto _ : state) {
        scene.drawFrame();
        ++frames;
    }
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(scene.renderer->drawCalls() - before) / static_cast<double>(frames);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
