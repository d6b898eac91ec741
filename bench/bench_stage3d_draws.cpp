// The cost of the Context3D device's validation and state tracking: a frame
// of 10,000 draws of a 100-triangle mesh, each after a change of one
// vertex constant, through the OpenGL ES device, against the same GL calls
// made directly (one program, one constant upload and one glDrawElements a
// draw) on a context of the same kind. Both draw into a 64 x 64 target on
// Mesa's llvmpipe, small enough that rasterizing does not hide the
// per-draw work. Reports the processor time of a frame of each and their
// ratio (the goal: at most 1.5), for the whole process (llvmpipe's
// rasterizing threads included) and for the calling thread alone (where
// validation and state tracking run).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "bench/CpuClock.h"
#include "player/render/gl/EglSharedContext.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlShaderCompile.h"
#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo {
namespace {

// Both scenes loop over this count and build their geometry from kTriangles, so the ratio compares
// equal work; change either number here, not in one scene.
constexpr int kDraws = 10000;

// Covers the calling thread alone, unlike bench::processCpuMillis, so only the difference of two
// readings taken on the same thread means anything. 2 s and 500,000 ns come out as 2000.5 ms.
double threadCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
constexpr int kTriangles = 100;

// A fan of thin triangles inside the target: vertices in clip space.
std::vector<float> meshVertices() {
    std::vector<float> v;
    // The bound is inclusive because 100 triangles that share edges need 102 vertices: i runs from
    // 0 to 101 and x from -0.9 to 0.9. With w = 1, clip coordinates equal normalized ones, so the
    // mesh stays inside the target.
    for (int i = 0; i <= kTriangles + 1; ++i) {
        float x = -0.9f + 1.8f * float(i) / float(kTriangles + 1);
        v.insert(v.end(), {x, i % 2 ? 0.5f : -0.5f, 0.5f, 1});
    }
    return v;
}
std::vector<uint16_t> meshIndices() {
    std::vector<uint16_t> indices;
    // Triangle i uses vertices i to i + 2, so the last one, 99, ends at vertex 101, the last that
    // meshVertices makes. The winding alternates from one triangle to the next, so culling either
    // face would drop half of the mesh.
    for (int i = 0; i < kTriangles; ++i)
        indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    return indices;
}

// The constructor returns early when a step fails and leaves ready false; frame() uses indices
// without a check, so call it only when ready is true.
struct DeviceScene {
    std::unique_ptr<Context3DDevice> device = createGLContext3DDevice(1);
    Context3DIndexBuffer* indices = nullptr;
    bool ready = false;

    DeviceScene() {
        if (!device || !device->configureBackBuffer(64, 64, 0, false))
            return;
        Stage3DError e;
        std::vector<float> v = meshVertices();
        // Four floats make one vertex, so the 408 floats give 102 vertices.
        Context3DVertexBuffer* vb = device->createVertexBuffer(int32_t(v.size() / 4), 4, 0, e);
        device->uploadVertices(vb, reinterpret_cast<const uint8_t*>(v.data()), 0, vb->numVertices);
        std::vector<uint16_t> i = meshIndices();
        indices = device->createIndexBuffer(int32_t(i.size()), e);
        device->uploadIndices(indices, reinterpret_cast<const uint8_t*>(i.data()), 0, indices->numIndices);
        // The two programs compute what DirectScene's GLSL does: position plus vc0, and the plain
        // colour fc0.
        testing::KgalAssembler vp(kKgalVertex), fp(kKgalFragment);
        vp.op(kKgalAdd, "op", "va0", "vc0");
        fp.op(kKgalMov, "oc", "fc0");
        Context3DProgram* p = device->createProgram(e);
        KgalErrorContext kgal;
        // A true result means the upload failed, so setup stops here with ready still false.
        if (device->uploadProgram(p, vp.bytes().data(), vp.bytes().size(), fp.bytes().data(), fp.bytes().size(),
                                  kgal))
            return;
        device->state().program = p->id;
        device->setVertexBufferAt(0, vb->id, 0, 64);
        const float colour[4] = {1, 0.5f, 0, 1};
        // The first argument picks the constants: 1 here for the fragment program's fc0, 0 in
        // frame() for the vertex program's vc0. The colour is set once, so only the offset changes
        // between draws.
        device->setProgramConstantsFromFloats(1, colour, 0, 1);
        ready = true;
    }

    void frame() {
        device->clear(0, 0, 0, 1, 1, 0, kClearAll);
        for (int d = 0; d < kDraws; ++d) {
            // The offset cycles through seven values, 0 to 0.006, so two draws in a row never
            // carry the same constant: draw 6 has 0.006 and draw 7 has 0 again.
            const float offset[4] = {float(d % 7) * 0.001f, 0, 0, 0};
            device->setProgramConstantsFromFloats(0, offset, 0, 1);
            device->drawTriangles(indices, 0, -1);
        }
        uint8_t pixel[64 * 64 * 4];
        device->readBackBuffer(pixel, 64, 64, 64 * 4);  // waits for the GPU
        device->present();
    }
};

struct DirectScene {
    std::unique_ptr<EglSharedContext> egl{EglSharedContext::create(EglSurfaceKind::Surfaceless)};
    GLuint framebuffer = 0, colour = 0, program = 0, vertices = 0, indices = 0;
    GLint offsetLocation = -1;
    bool ready = false;

    DirectScene() {
        // GL calls act on the current context, so nothing below may run before this succeeds.
        if (!egl || !egl->makeCurrent())
            return;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 64, 64);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // There is no window surface to give the viewport a size, so it is set to match the
        // renderbuffer.
        glViewport(0, 0, 64, 64);
        const char* vs = "attribute highp vec4 a0; uniform highp vec4 vc0;\n"
                         "void main() { gl_Position = a0 + vc0; }\n";
        const char* fs = "uniform highp vec4 fc0; void main() { gl_FragColor = fc0; }\n";
        program = glCreateProgram();
        glAttachShader(program, compileGlShader(GL_VERTEX_SHADER, vs, -1, CompileCheck::Unchecked));
        glAttachShader(program, compileGlShader(GL_FRAGMENT_SHADER, fs, -1, CompileCheck::Unchecked));
        // Attribute bindings take effect at the next link, so this must come before glLinkProgram;
        // attribute 0 is the one enabled and pointed at the buffer below.
        glBindAttribLocation(program, 0, "a0");
        glLinkProgram(program);
        // glUniform4f writes to the program in use, so this precedes the colour upload. The
        // location of vc0 is looked up once here to keep the lookup out of the draw loop.
        glUseProgram(program);
        offsetLocation = glGetUniformLocation(program, "vc0");
        glUniform4f(glGetUniformLocation(program, "fc0"), 1, 0.5f, 0, 1);
        std::vector<float> v = meshVertices();
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // The attribute takes the buffer bound to GL_ARRAY_BUFFER at this moment; 16 is the stride
        // in bytes of four floats.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        std::vector<uint16_t> i = meshIndices();
        glGenBuffers(1, &indices);
        // This stays bound, which makes the null pointer in glDrawElements an offset of 0 into it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(i.size() * 2), i.data(), GL_STATIC_DRAW);
        ready = true;
    }

    void frame() {
        // The scenes take turns on one thread, and the device's frame may have left another
        // context current.
        egl->makeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int d = 0; d < kDraws; ++d) {
            glUniform4f(offsetLocation, float(d % 7) * 0.001f, 0, 0, 0);
            glDrawElements(GL_TRIANGLES, kTriangles * 3, GL_UNSIGNED_SHORT, nullptr);
        }
        uint8_t pixel[64 * 64 * 4];
        // Reading the pixels back makes the call wait for the draws, so their rasterizing is
        // charged to this frame and not to whatever is timed next.
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
};

void BM_Stage3DDrawOverhead(benchmark::State& state) {
    DeviceScene device;
    DirectScene direct;
    // The same message also covers a failed program upload, since ready reports every early
    // return.
    if (!device.ready || !direct.ready) {
        state.SkipWithError("no EGL context");
        return;
    }
    // One untimed frame of each keeps first-use costs out of the sums.
    device.frame();
    direct.frame();
    double deviceMs = 0, directMs = 0, deviceThreadMs = 0, directThreadMs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Each reading in the middle ends one scene's interval and starts the other's. The time
        // the library itself reports spans both frames, so the separate costs are found only in
        // the counters.
        double t0 = bench::processCpuMillis(), s0 = threadCpuMillis();
        device.frame();
        double t1 = bench::processCpuMillis(), s1 = threadCpuMillis();
        direct.frame();
        double t2 = bench::processCpuMillis(), s2 = threadCpuMillis();
        deviceMs += t1 - t0;
        directMs += t2 - t1;
        deviceThreadMs += s1 - s0;
        directThreadMs += s2 - s1;
        ++frames;
    }
    state.counters["device_ms_per_frame"] = deviceMs / double(frames);
    state.counters["direct_ms_per_frame"] = directMs / double(frames);
    // A ratio of sums, not a mean of ratios: 300 ms against 200 ms gives 1.5.
    state.counters["ratio"] = deviceMs / directMs;
    state.counters["thread_ratio"] = deviceThreadMs / directThreadMs;
}
BENCHMARK(BM_Stage3DDrawOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
