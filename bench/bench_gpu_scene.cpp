// A frame of a display-list-like scene through the GPU renderer on Mesa's
// llvmpipe at 1280 x 720: 2,000 vector shapes (curved outlines, a tenth of
// them stroked), 200 bitmaps and 20 glyph runs of 32 quads with per-vertex
// colours. Reports the steady-state time of a frame (glFinish included) and
// the draw calls a frame makes (solid fills, cut into triangles that cover
// them once, and the glyph runs go out in batches), and the time the fills'
// tessellation takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

// Each benchmark here times one cost: a whole scene frame, the fills alone, the tessellation
// without GL, or the fill triangles drawn by bare GL calls. The three that draw build a Scene,
// whose constructor brings up EGL, the display, the renderer and the target in that order, then
// fills in shapes, bitmaps and glyphs and sets ready last. They check ready before they draw,
// since renderer and target may be null until then. One untimed frame comes before the timed loop,
// so that work done once per mesh or program stays out of the result.
constexpr int32_t kSceneWidth = 1280, kSceneHeight = 720;

// Members are destroyed in reverse order of declaration: texture views before their textures,
// textures and meshes before the display, and the display before the EGL context. Keep that order
// when adding a member that refers to another.
struct Scene {
    enum class Strokes : uint8_t { Some, None };
    explicit Scene(Strokes strokes = Strokes::Some) : strokes_(strokes) {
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
        // buildShapes needs no GL, but buildBitmaps and buildGlyphs create textures through
        // renderer, so they can run only after renderer has been set.
        buildShapes();
        buildBitmaps();
        buildGlyphs();
        ready = true;
    }

    void buildShapes() {
        // The fixed seed makes every Scene draw the same numbers. Strokes use none of them, so a
        // scene with Strokes::None has the same outlines and colours as one with strokes.
        std::mt19937 random(7);
        // Shape coordinates are in twentieths of a pixel, which sceneState scales back by 0.05. A
        // centre at x = 25600 lands on pixel 1280, and radii of 200 to 1200 become 10 to 60
        // pixels. Centres may fall on the border, so some shapes reach past the screen.
        std::uniform_int_distribution<int32_t> x(0, kSceneWidth * 20), y(0, kSceneHeight * 20), size(200, 1200);
        std::uniform_int_distribution<uint32_t> colour(0, 0xffffff);
        MeshBuilder builder;
        for (int i = 0; i < 2000; ++i) {
            int32_t cx = x(random), cy = y(random), r = size(random);
            // Shapes 0, 10, 20 and so on are stroked, 200 of the 2,000. The flag also decides the
            // line count given to begin, so setLine(1) and setLineStyle(1) are used only on meshes
            // begun with a line style.
            bool stroked = strokes_ == Strokes::Some && i % 10 == 0;
            builder.begin(1, stroked ? 1 : 0);
            builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
            if (stroked)
                builder.setLine(1);
            // A rounded diamond of four quadratic curves.
            builder.moveTo(cx + r, cy);
            // Each curve takes a corner of the bounding square as its control point and ends at
            // the middle of the next side. With r = 400 the first curve passes 300 right of and
            // 300 below the centre at its midpoint. The fourth ends where moveTo began, which
            // closes the outline.
            builder.curveTo(cx + r, cy + r, cx, cy + r);
            builder.curveTo(cx - r, cy + r, cx - r, cy);
            builder.curveTo(cx - r, cy - r, cx, cy - r);
            builder.curveTo(cx + r, cy - r, cx + r, cy);
            VectorMesh* mesh = builder.finish();
            auto* paint = new SolidColorPaint();
            // Every third shape gets alpha 0x80 and the others 0xff, so 667 of the 2,000 have to
            // be blended. The random colour stays within the low 24 bits and cannot disturb the
            // alpha.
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
        // The product is unsigned and wraps at 32 bits. The shift keeps its upper 24 bits, which
        // fit below the opaque alpha: i = 1 gives 0xff9e3779. Neighbouring texels therefore differ
        // strongly while the image stays opaque.
        for (int i = 0; i < 64 * 64; ++i)
            pixels[i] = 0xff000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        bitmap.reset(renderer->createTexture(this));
        bitmap->allocate(renderer, 64, 64, kTexelRgba);
        // The 256 passed to upload is the length of a row in bytes, 64 texels of 4 bytes. The
        // alpha atlas passes 64 because its texels are one byte.
        bitmap->upload(renderer, 0, 0, 64, 64, reinterpret_cast<const uint8_t*>(pixels.data()), 256, kTexelRgba,
                       nullptr);
        bitmapSource = std::make_unique<GpuTextureView>(bitmap.get(), 0);
    }

    void buildGlyphs() {
        std::vector<uint8_t> alpha(64 * 64);
        // The alpha rises from left to right by 4 a column, from 0 to 63 * 4 = 252, so it fits a
        // byte. Because it varies, the view of the atlas is marked translucent.
        for (int i = 0; i < 64 * 64; ++i)
            alpha[i] = static_cast<uint8_t>((i % 64) * 4);
        atlas.reset(renderer->createTexture(this));
        atlas->allocate(renderer, 64, 64, kTexelAlpha8);
        atlas->upload(renderer, 0, 0, 64, 64, alpha.data(), 64, kTexelAlpha8, nullptr);
        atlasSource = std::make_unique<GpuTextureView>(atlas.get(), kSourceTranslucent);
        // 32 glyph quads a run, laid along a line.
        for (int q = 0; q < 32; ++q) {
            // Quads are 9 wide at a step of 10, which leaves a gap of one: quad 1 spans x from 10
            // to 19. Each quad maps the whole atlas through its uv.
            float x0 = static_cast<float>(q * 10), x1 = x0 + 9;
            const float quad[8] = {x0, 0, x1, 0, x1, 12, x0, 12};
            const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            glyphPositions.insert(glyphPositions.end(), quad, quad + 8);
            glyphUv.insert(glyphUv.end(), uv, uv + 8);
            for (int k = 0; k < 4; ++k)
                glyphColors.push_back(0xff202020u);
            // Four vertices a quad, so quad 1 starts at vertex 4 and its triangles are 4, 5, 6 and
            // 4, 6, 7. The casts are needed because b + 1 is an int and the braced list must have
            // a single element type.
            uint16_t b = static_cast<uint16_t>(4 * q);
            for (uint16_t i : {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                               static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)})
                glyphIndices.push_back(i);
        }
    }

    // Static, so that the tessellation benchmark can take the scene's scale without a Scene or a
    // GL context.
    static RenderState sceneState() {
        RenderState state;
        state.matrix.mode = kMatrixFloat;
        state.matrix.setFloats(0.05f, 0, 0, 0.05f);
        return state;
    }

    void drawShapesOnly() {
        // SRECT takes both x bounds first and then both y bounds, not two corner points.
        SRECT whole{0, kSceneWidth, 0, kSceneHeight};
        renderer->beginFrame(target.get(), &whole, 1, 0xffffffff);
        RenderState state = sceneState();
        for (auto& mesh : meshes)
            mesh->draw(renderer, state, nullptr, nullptr);
        renderer->endFrame();
        // Waits until GL has carried out the frame; without it the timing could end while drawing
        // is still queued.
        glFinish();
    }

    void drawFrame() {
        SRECT whole{0, kSceneWidth, 0, kSceneHeight};
        renderer->beginFrame(target.get(), &whole, 1, 0xffffffff);
        RenderState state = sceneState();
        for (auto& mesh : meshes)
            mesh->draw(renderer, state, nullptr, nullptr);
        // The two steps scatter the images while the remainders keep the offsets within 0 to 1215
        // and 0 to 655, so a 64 x 64 image drawn at its own size stays on the screen. Image 13
        // goes to 1261 % 1216 = 45 and 689 % 656 = 33.
        for (int i = 0; i < 200; ++i) {
            RenderState at;
            at.matrix.tx = (i * 97) % (kSceneWidth - 64);
            at.matrix.ty = (i * 53) % (kSceneHeight - 64);
            renderer->drawImageRect(bitmapSource.get(), at, 1, GpuRenderer::Flip::No);
        }
        // Glyph runs of one atlas join one batch (positions in world units).
        for (int i = 0; i < 20; ++i) {
            // The buffer keeps its size after the first run, so later runs and frames overwrite it
            // without allocating.
            runPositions.resize(glyphPositions.size());
            // Moves the shared run 20 to the right and 34 further down for each i. The last run
            // starts at y = 20 + 34 * 19 = 666 and is 12 high, so it ends above the lower border
            // at 720.
            for (size_t k = 0; k + 1 < glyphPositions.size(); k += 2) {
                runPositions[k] = glyphPositions[k] + 20;
                runPositions[k + 1] = glyphPositions[k + 1] + static_cast<float>(20 + 34 * i);
            }
            // The counts are vertices and indices, not floats: 256 floats make 128 vertices, and
            // 32 quads of 6 make 192 indices.
            renderer->batchTriangles(atlasSource.get(), runPositions.data(), glyphUv.data(), glyphColors.data(), 0,
                                     glyphIndices.data(), static_cast<int32_t>(glyphPositions.size() / 2),
                                     static_cast<int32_t>(glyphIndices.size()));
        }
        renderer->endFrame();
        glFinish();
    }

    Strokes strokes_;
    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<RendererDisplay> display;
    std::unique_ptr<GlScreenTarget> target;
    // The same pointer as display->renderer, kept for short access; null until the display's GL
    // has been created.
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
    // Read after the warm-up frame, so that its draw calls are left out. If the count goes from
    // 100 to 1,100 over 10 timed frames, the counter shows 100 a frame.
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
// Wall-clock time is used because llvmpipe rasterises on threads of its own, whose work the
// benchmark thread's CPU time would miss.
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer drawing only the 2,000 fills (no strokes, bitmaps or glyphs).
void BM_SceneFillsOnly(benchmark::State& state) {
    Scene scene(Scene::Strokes::None);
    if (!scene.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    scene.drawShapesOnly();
    for (auto _ : state)
        scene.drawShapesOnly();
}
BENCHMARK(BM_SceneFillsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exact work of the scene's fills without GL: the 2,000 outlines swept
// into trapezoids when their meshes are finished, then flattened and
// triangulated at the scene's scale (what a zoom past a factor of four
// repeats).
void BM_SceneTessellation(benchmark::State& state) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> x(0, kSceneWidth * 20), y(0, kSceneHeight * 20), size(200, 1200);
    struct Outline {
        int32_t cx, cy, r;
    };
    // The outlines are drawn before the loop, so that the random numbers are not part of the timed
    // work.
    std::vector<Outline> outlines;
    for (int i = 0; i < 2000; ++i)
        outlines.push_back({x(random), y(random), size(random)});
    MeshBuilder builder;
    int32_t tolerance = flattenToleranceFor(Scene::sceneState().matrix, 1);
    size_t triangles = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter gives the triangles of one pass rather than a sum
        // that grows with the iterations.
        triangles = 0;
        for (const Outline& o : outlines) {
            builder.begin(1, 0);
            builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
            builder.moveTo(o.cx + o.r, o.cy);
            builder.curveTo(o.cx + o.r, o.cy + o.r, o.cx, o.cy + o.r);
            builder.curveTo(o.cx - o.r, o.cy + o.r, o.cx - o.r, o.cy);
            builder.curveTo(o.cx - o.r, o.cy - o.r, o.cx, o.cy - o.r);
            builder.curveTo(o.cx + o.r, o.cy - o.r, o.cx + o.r, o.cy);
            // A new mesh is built and freed for every outline, so each pass repeats the whole work
            // and nothing flattened earlier is reused. The freeing is timed as well.
            std::unique_ptr<VectorMesh> mesh(builder.finish());
            mesh->buildVertices(static_cast<float>(tolerance));
            for (FillRegion* region : mesh->regions()) {
                region->triangulate(*mesh);
                triangles += region->triangles.indexCount() / 3;
            }
        }
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_SceneTessellation)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint compileFloorShader(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same fill triangles with no renderer: one program of a colour per
// vertex, premultiplied source-over, one draw per chunk.
void BM_FillsFloorOfLlvmpipe(benchmark::State& state) {
    Scene scene(Scene::Strokes::None);
    if (!scene.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    scene.drawShapesOnly();  // flattens and triangulates every mesh
    struct Chunk {
        std::vector<float> positions;  // pixels
        std::vector<uint32_t> colors;  // premultiplied R G B A bytes
        std::vector<uint16_t> indices;
    };
    // Starts with one empty chunk, so that back() is valid for the first mesh.
    std::vector<Chunk> chunks(1);
    RenderState at = Scene::sceneState();
    FloatMatrix m = toFloatMatrix(at.matrix);
    for (auto& mesh : scene.meshes) {
        // The cast relies on buildShapes, which gives every mesh a SolidColorPaint as fill 1.
        // Another kind of paint there would need a change here.
        uint32_t argb = static_cast<const SolidColorPaint*>(mesh->fillStyle(1))->color;
        uint32_t a = argb >> 24;
        // Multiplies a channel by alpha and rounds: 255 at alpha 128 gives (32640 + 127) / 255 =
        // 128.
        auto premultiplied = [&](int shift) { return (((argb >> shift) & 0xff) * a + 127) / 255; };
        // Red goes to the lowest byte, so that on a little-endian machine the bytes lie in memory
        // as R, G, B, A, the order the colour attribute reads. 0x80ff0000 becomes 0x80000080.
        uint32_t rgba = premultiplied(16) | premultiplied(8) << 8 | premultiplied(0) << 16 | a << 24;
        // A swept region has its geometry in triangles, any other in fans; reading the wrong one
        // would miss the shape.
        for (const FillRegion* region : mesh->regions())
            for (const MeshChunk& c : (region->swept ? region->triangles : region->fans).chunks()) {
                // Indices are 16 bits wide, so a new chunk is begun before the vertex count would
                // pass 65535. With 65,000 vertices present, a piece of 600 opens a new chunk.
                if (chunks.back().positions.size() / 2 + c.vertexCount() > 65535)
                    chunks.emplace_back();
                Chunk& out = chunks.back();
                // Taken before the piece's vertices are appended, so it is the position of its
                // first one. With base 300, the piece's index 2 becomes 302.
                uint16_t base = static_cast<uint16_t>(out.positions.size() / 2);
                for (size_t i = 0; i + 1 < c.positions.size(); i += 2) {
                    float x = c.positions[i], y = c.positions[i + 1];
                    out.positions.push_back(m.a * x + m.c * y + m.tx);
                    out.positions.push_back(m.b * x + m.d * y + m.ty);
                    out.colors.push_back(rgba);
                }
                for (uint16_t index : c.indices)
                    out.indices.push_back(static_cast<uint16_t>(base + index));
            }
    }
    GLuint program = glCreateProgram();
    // The shader turns pixels into clip coordinates with y flipped: (0, 0) goes to (-1, 1) and
    // (1280, 720) to (1, -1). Its 640 and 360 are half of kSceneWidth and kSceneHeight and must
    // change with them.
    glAttachShader(program, compileFloorShader(GL_VERTEX_SHADER,
                                               "attribute vec2 p; attribute vec4 c; varying vec4 v;\n"
                                               "void main() { v = c; gl_Position = vec4(p.x / 640.0 - 1.0, "
                                               "1.0 - p.y / 360.0, 0.0, 1.0); }\n"));
    glAttachShader(program, compileFloorShader(GL_FRAGMENT_SHADER,
                                               "precision mediump float; varying vec4 v;\n"
                                               "void main() { gl_FragColor = v; }\n"));
    // Attribute locations take effect at the next link, so both are bound before glLinkProgram.
    // The frame code relies on 0 for positions and 1 for colours.
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "c");
    glLinkProgram(program);
    scene.display->markStateStale(kStateAll);
    auto frame = [&] {
        scene.display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set);
        // The scissor test would limit the clear as well as the draws, and the other tests could
        // drop fragments; the renderer's last frame may have left them on.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glEnable(GL_BLEND);
        // The colours already carry their alpha, so the source factor is one. GL_SRC_ALPHA would
        // apply the alpha twice and darken the translucent shapes.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // With no buffer bound, the pointers given below are addresses in client memory; with one
        // bound, GL would take them as offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        for (const Chunk& c : chunks) {
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, c.positions.data());
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, c.colors.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indices.size()), GL_UNSIGNED_SHORT, c.indices.data());
        }
        // The arrays point into chunks, which is freed when the benchmark returns, so they are not
        // left enabled for later draws.
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glFinish();
    };
    frame();
    size_t triangles = 0;
    for (const Chunk& c : chunks)
        triangles += c.indices.size() / 3;
    for (auto _ : state)
        frame();
    state.counters["triangles"] = static_cast<double>(triangles);
    // The program is still current after the last frame, so GL only marks it and deletes it once
    // it is no longer in use.
    glDeleteProgram(program);
    // The frames set program, blending and arrays directly, past the display, so whatever it has
    // recorded of the GL state can no longer be relied on.
    scene.display->markStateStale(kStateAll);
}
BENCHMARK(BM_FillsFloorOfLlvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
