// A 32 x 32 back buffer on the OpenGL ES device for scene tests: clip-space
// rectangles (two triangles, texture coordinates 0..1 with v down), a flat
// colour program or one sampling sampler 0, the frame read back as
// 0xAARRGGBB words, and the pixel bounds of a rectangle to compare against
// (pixels on the edges left out).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo::testing {

constexpr int32_t kSize = 32;

// A direction into the middle part of each cube side, +x, -x, +y, -y, +z,
// -z (the sides in GL's order), for fc0 of a cube-sampling program.
constexpr float kCubeSideDirections[6][4] = {{1, 0.1f, 0.2f, 0},  {-1, 0.1f, 0.2f, 0}, {0.1f, 1, 0.2f, 0},
                                             {0.1f, -1, 0.2f, 0}, {0.1f, 0.2f, 1, 0},  {0.1f, 0.2f, -1, 0}};

class Scene {
public:
    explicit Scene(int32_t profile = 1) : device_(createGLContext3DDevice(profile)) {
        if (device_)
            device_->configureBackBuffer(kSize, kSize, 0, true);
    }
    Context3DDevice* device() { return device_.get(); }

    // An axis-aligned rectangle in clip space at depth z, with texture
    // coordinates 0..1 (u right, v down), as two triangles.
    Context3DIndexBuffer* rectangle(float x0, float y0, float x1, float y1, float z) {
        const float v[] = {x0, y1, z, 1, 0, 0,  //
                           x1, y1, z, 1, 1, 0,  //
                           x0, y0, z, 1, 0, 1,  //
                           x1, y0, z, 1, 1, 1};
        Stage3DError e;
        Context3DVertexBuffer* b = device_->createVertexBuffer(4, 6, 0, e);
        device_->uploadVertices(b, reinterpret_cast<const uint8_t*>(v), 0, 4);
        device_->setVertexBufferAt(0, b->id, 0, 64);
        if (useUv_)
            device_->setVertexBufferAt(1, b->id, 4, 32);
        const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
        Context3DIndexBuffer* ib = device_->createIndexBuffer(6, e);
        device_->uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 6);
        return ib;
    }

    // A flat colour (fc0) program, or one sampling sampler 0 at the
    // texture coordinates.
    void useColorProgram() {
        useUv_ = false;
        KgalAssembler v(kKgalVertex), f(kKgalFragment);
        v.op(kKgalMov, "op", "va0");
        f.op(kKgalMov, "oc", "fc0");
        use(v, f);
    }
    void useTextureProgram(uint64_t sampler) {
        useUv_ = true;
        KgalAssembler v(kKgalVertex), f(kKgalFragment);
        v.op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va1");
        f.tex("ft0", "v0", sampler).op(kKgalMov, "oc", "ft0");
        use(v, f);
    }
    void color(float r, float g, float b, float a) {
        const float c[] = {r, g, b, a};
        device_->setProgramConstantsFromFloats(1, c, 0, 1);
    }
    void draw(Context3DIndexBuffer* ib) { EXPECT_FALSE(device_->drawTriangles(ib, 0, -1)); }
    // A cleared frame with the texture `id` stretched over all of it.
    std::vector<uint32_t> showTexture(uint32_t id, uint64_t sampler = KgalAssembler::sampler(0)) {
        useTextureProgram(sampler);
        device_->setTextureAt(0, id);
        Context3DIndexBuffer* all = rectangle(-1, -1, 1, 1, 0);
        device_->clear(0, 0, 0, 1, 1, 0, kClearAll);
        draw(all);
        return frame();
    }

    // The same with each texel multiplied by `scale` (alpha kept), so that
    // values outside 0..1 (a half-float texture's) can be read back.
    std::vector<uint32_t> showTextureScaled(uint32_t id, float scale) {
        bool hadUv = useUv_;
        useUv_ = true;
        KgalAssembler v(kKgalVertex), f(kKgalFragment);
        v.op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va1");
        f.tex("ft0", "v0", KgalAssembler::sampler(0)).op(kKgalMul, "ft0", "ft0", "fc0").op(kKgalMov, "oc", "ft0");
        use(v, f);
        device_->setTextureAt(0, id);
        Context3DIndexBuffer* all = rectangle(-1, -1, 1, 1, 0);
        color(scale, scale, scale, 1);
        device_->clear(0, 0, 0, 1, 1, 0, kClearAll);
        draw(all);
        std::vector<uint32_t> shown = frame();
        device_->setTextureAt(0, 0);
        useUv_ = hadUv;
        return shown;
    }

    std::vector<uint32_t> frame() {
        std::vector<uint8_t> bgra(kSize * kSize * 4);
        EXPECT_TRUE(device_->readBackBuffer(bgra.data(), kSize, kSize, kSize * 4));
        std::vector<uint32_t> out(kSize * kSize);
        for (int i = 0; i < kSize * kSize; ++i)
            out[size_t(i)] = uint32_t(bgra[i * 4 + 3]) << 24 | uint32_t(bgra[i * 4 + 2]) << 16 |
                             uint32_t(bgra[i * 4 + 1]) << 8 | bgra[i * 4];
        return out;
    }

    // The program pair becomes the current program; no stream is set.
    void use(const KgalAssembler& v, const KgalAssembler& f) {
        Stage3DError e;
        Context3DProgram* p = device_->createProgram(e);
        KgalErrorContext kgal;
        ASSERT_FALSE(device_->uploadProgram(p, v.bytes().data(), v.bytes().size(), f.bytes().data(),
                                            f.bytes().size(), kgal));
        device_->state().program = p->id;
        for (int i = 0; i < 16; ++i)
            device_->setVertexBufferAt(i, 0, 0, 0);
    }

private:
    std::unique_ptr<Context3DDevice> device_;
    bool useUv_ = false;
};

// Device pixel bounds of a clip-space rectangle: x from the left, y from
// the top.
struct PixelBox {
    double x0, y0, x1, y1;
};
inline PixelBox boxOf(float cx0, float cy0, float cx1, float cy1) {
    return {(cx0 + 1) * kSize / 2, (1 - cy1) * kSize / 2, (cx1 + 1) * kSize / 2, (1 - cy0) * kSize / 2};
}
// 1 inside (centre at least half a pixel in), 0 outside, -1 on an edge.
inline int coverage(const PixelBox& b, int x, int y) {
    double cx = x + 0.5, cy = y + 0.5;
    if (cx > b.x0 + 0.6 && cx < b.x1 - 0.6 && cy > b.y0 + 0.6 && cy < b.y1 - 0.6)
        return 1;
    if (cx < b.x0 - 0.6 || cx > b.x1 + 0.6 || cy < b.y0 - 0.6 || cy > b.y1 + 0.6)
        return 0;
    return -1;
}

inline void expectPixels(const std::vector<uint32_t>& frame, const std::function<int64_t(int, int)>& expected,
                  int tolerance = 1) {
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int64_t want = expected(x, y);
            if (want < 0)
                continue;
            uint32_t got = frame[size_t(y) * kSize + x];
            for (int shift = 0; shift < 32; shift += 8) {
                int d = int((got >> shift) & 255) - int((uint32_t(want) >> shift) & 255);
                if (std::abs(d) > tolerance && wrong++ < 10)
                    ADD_FAILURE() << x << "," << y << ": got " << std::hex << got << " want " << want;
            }
        }
}

// A scene on the strongest profile, skipped below `minimum`.
#define SCENE_AT_LEAST(s, minimum)                                        \
    Scene s(6);                                                           \
    if (!s.device() || s.device()->profile() < (minimum))                 \
    GTEST_SKIP() << "needs a profile of at least " << (minimum)

#define SCENE_OR_SKIP(s)              \
    Scene s;                          \
    if (!s.device())                  \
        GTEST_SKIP() << "no EGL context"

}  // namespace tuvo::testing
