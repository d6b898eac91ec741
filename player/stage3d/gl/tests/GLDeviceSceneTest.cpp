// Scenes on the OpenGL ES device, each compared pixel by pixel with a
// rasterisation computed here from the same rectangles (pixels on the
// edges left out): a texture sampled nearest, depth, alpha blending, the
// stencil, the scissor rectangle, a render texture drawn again, a readback
// of a rectangle, a cube map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/gl/tests/Stage3DScene.h"

namespace tuvo {
namespace {

using testing::boxOf;
using testing::coverage;
using testing::expectPixels;
using testing::KgalAssembler;
using testing::kSize;
using testing::PixelBox;
using testing::Scene;

TEST(GLDeviceScene, ATextureIsSampledNearest) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
    ASSERT_TRUE(t);
    // Texel (i, j) = B i*60, G j*60, R 200, A 255.
    uint8_t texels[4 * 4 * 4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = texels + (j * 4 + i) * 4;
            p[0] = uint8_t(i * 60);
            p[1] = uint8_t(j * 60);
            p[2] = 200;
            p[3] = 255;
        }
    EXPECT_FALSE(s.device()->uploadTextureLevel(t, 0, 0, texels, 16));
    // Each texel covers an 8 x 8 block; texel centres fall on pixel edges
    // nowhere, so nearest sampling is exact away from block edges.
    expectPixels(s.showTexture(t->id), [](int x, int y) -> int64_t {
        if (x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7)
            return -1;
        int i = x / 8, j = y / 8;
        return int64_t(0xffc80000u | uint32_t(j * 60) << 8 | uint32_t(i * 60));
    });
    // Sampling a texture whose level was never uploaded is refused.
    Context3DIndexBuffer* ib = s.rectangle(-1, -1, 1, 1, 0);
    Context3DTextureBase* empty = s.device()->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
    s.device()->setTextureAt(0, empty->id);
    EXPECT_EQ(s.device()->drawTriangles(ib, 0, -1).id, 3700);
    // A texture bound where the program samples nothing is refused too.
    s.device()->setTextureAt(0, t->id);
    s.device()->setTextureAt(1, t->id);
    EXPECT_EQ(s.device()->drawTriangles(ib, 0, -1).id, 3697);
}

// A 2 x 1 texture (black, white) stretched over the buffer: linear
// filtering ramps between the texel centres (u 0.25 and 0.75) and holds
// the edge texels outside them when clamped; the sampler state set on the
// context overrides the program's nearest sampling.
TEST(GLDeviceScene, LinearFilteringRampsBetweenTexelCentres) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 2, 1, kFormatBgra, false, 0, e);
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    EXPECT_FALSE(s.device()->uploadTextureLevel(t, 0, 0, texels, 8));
    s.useTextureProgram(KgalAssembler::sampler(0));
    s.device()->setTextureAt(0, t->id);
    EXPECT_FALSE(s.device()->setSamplerStateAt(0, 0, 1, 0));
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    s.draw(all);
    expectPixels(s.frame(), [](int x, int) -> int64_t {
        double u = (x + 0.5) / kSize;
        double v = std::clamp((u - 0.25) / 0.5, 0.0, 1.0);
        uint32_t g = uint32_t(std::lround(v * 255));
        return int64_t(0xff000000u | g << 16 | g << 8 | g);
    }, 2);
}

// Anti-aliasing: with samples, pixels the edge of a slanted shape
// crosses take shades between the two colours, in steps of the sample
// count; without, every pixel is one colour or the other.
// A white triangle with slanted edges, in a flat colour program (of
// `brightness` in red, green and blue).
void drawSlantedTriangle(Scene& s, float brightness = 1) {
    Stage3DError e;
    s.useColorProgram();
    const float v[] = {-0.9f, -0.8f, 0, 1, 0.8f, 0.9f, 0, 1, 0.9f, -0.7f, 0, 1};
    Context3DVertexBuffer* b = s.device()->createVertexBuffer(3, 4, 0, e);
    s.device()->uploadVertices(b, reinterpret_cast<const uint8_t*>(v), 0, 3);
    s.device()->setVertexBufferAt(0, b->id, 0, 64);
    const uint16_t indices[] = {0, 1, 2};
    Context3DIndexBuffer* ib = s.device()->createIndexBuffer(3, e);
    s.device()->uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 3);
    s.color(brightness, brightness, brightness, 1);
    s.draw(ib);
}

// Whether the device's GL has multisampled framebuffers: OpenGL ES 3 has
// them; Mesa's OpenGL ES 2 has none (no GL_APPLE_framebuffer_multisample),
// and there an anti-aliased back buffer or render texture is drawn as one
// without anti-aliasing.
bool multisamples(Scene& s) { return s.device()->driverInfo().find("Version: OpenGL ES 2.") == std::string::npos; }

// Its pixels: many white; with anti-aliasing some grey, without none.
void expectShadedEdges(const std::vector<uint32_t>& frame, int32_t antiAlias) {
    int shaded = 0, full = 0;
    for (uint32_t p : frame) {
        uint32_t g = p & 255;
        if (g == 255)
            ++full;
        else if (g != 0)
            ++shaded;
    }
    EXPECT_GT(full, 100) << antiAlias;
    if (antiAlias)
        EXPECT_GT(shaded, 20);
    else
        EXPECT_EQ(shaded, 0);
}

TEST(GLDeviceScene, AntiAliasingShadesTheEdges) {
    for (int32_t antiAlias : {0, 2}) {
        Scene s(4);
        if (!s.device())
            GTEST_SKIP() << "no EGL context";
        ASSERT_TRUE(s.device()->configureBackBuffer(kSize, kSize, antiAlias, false));
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        drawSlantedTriangle(s);
        expectShadedEdges(s.frame(), multisamples(s) ? antiAlias : 0);
    }
}

// The same for a render texture drawn into with anti-aliasing, then laid
// texel for texel over the back buffer: its samples are resolved into it
// (without multisampling, the render texture is drawn into as without
// anti-aliasing).
TEST(GLDeviceScene, AntiAliasedRenderTexturesShadeTheEdges) {
    for (int32_t antiAlias : {0, 2}) {
        SCENE_AT_LEAST(s, 3);
        Stage3DError e;
        Context3DTextureBase* target = s.device()->createTexture(kResourceTexture, kSize, kSize, kFormatBgra, true, 0, e);
        s.device()->setRenderTarget(target->id, true, 0, antiAlias, 0);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        drawSlantedTriangle(s);
        s.device()->setRenderTarget(0, false, 0, 0, 0);
        expectShadedEdges(s.showTexture(target->id), multisamples(s) ? antiAlias : 0);
    }
}

// The same in half floats: the triangle drawn 4 times brighter than white
// keeps its brightness in the multisampled half-float buffer and through
// the resolve (a quarter of it shows white), and its edges are shaded. In
// 8 bits the quarter would show 64.
TEST(GLDeviceScene, AntiAliasedHalfFloatRenderTexturesKeepBrightValuesAndShadeTheEdges) {
    for (int32_t antiAlias : {0, 2}) {
        SCENE_AT_LEAST(s, 3);
        Stage3DError e;
        Context3DTextureBase* target =
            s.device()->createTexture(kResourceTexture, kSize, kSize, kFormatRgbaHalfFloat, true, 0, e);
        ASSERT_TRUE(target);
        s.device()->setRenderTarget(target->id, true, 0, antiAlias, 0);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        drawSlantedTriangle(s, 4);
        s.device()->setRenderTarget(0, false, 0, 0, 0);
        expectShadedEdges(s.showTextureScaled(target->id, 0.25f), multisamples(s) ? antiAlias : 0);
    }
}

TEST(GLDeviceScene, TheNearerRectangleWinsWhateverTheOrder) {
    SCENE_OR_SKIP(s);
    s.useColorProgram();
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    // KGAL depth runs 0 (near) to 1 (far); the default test is "less".
    Context3DIndexBuffer* near = s.rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 0.2f);
    s.color(0, 1, 0, 1);
    s.draw(near);
    Context3DIndexBuffer* far = s.rectangle(-1, -1, 0.25f, 0.25f, 0.6f);
    s.color(1, 0, 0, 1);
    s.draw(far);
    PixelBox n = boxOf(-0.5f, -0.5f, 0.5f, 0.5f), f = boxOf(-1, -1, 0.25f, 0.25f);
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        int cn = coverage(n, x, y), cf = coverage(f, x, y);
        if (cn < 0 || cf < 0)
            return -1;
        return cn ? 0xff00ff00 : cf ? 0xffff0000 : 0xff000000;
    });
}

TEST(GLDeviceScene, AlphaBlendingMixesWithTheBackground) {
    SCENE_OR_SKIP(s);
    s.useColorProgram();
    s.device()->clear(0, 0, 1, 1, 1, 0, kClearAll);
    s.device()->state().blendSource = 3;       // sourceAlpha
    s.device()->state().blendDestination = 4;  // oneMinusSourceAlpha
    s.device()->state().depthCompare = 0;       // always
    Context3DIndexBuffer* r = s.rectangle(-0.5f, -1, 1, 0.5f, 0);
    s.color(1, 1, 0, 0.25f);
    s.draw(r);
    PixelBox b = boxOf(-0.5f, -1, 1, 0.5f);
    // 0.25 * (1, 1, 0) + 0.75 * (0, 0, 1); alpha 0.25 * 0.25 + 0.75 * 1.
    uint32_t mixed = uint32_t(std::lround(255 * (0.0625 + 0.75))) << 24 | 64u << 16 | 64u << 8 | 191u;
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        int c = coverage(b, x, y);
        return c < 0 ? int64_t(-1) : int64_t(c ? mixed : 0xff0000ffu);
    });
}

TEST(GLDeviceScene, TheStencilKeepsDrawingInsideTheFirstShape) {
    SCENE_OR_SKIP(s);
    s.useColorProgram();
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    Context3DDrawState& st = s.device()->state();
    st.depthCompare = 0;
    // Mark the stencil with 1 where the first rectangle is (no colour).
    st.colorMask[0] = st.colorMask[1] = st.colorMask[2] = st.colorMask[3] = false;
    st.stencilCompare = 0;  // always
    st.stencilBothPass = 7;  // set
    st.stencilReference = 1;
    Context3DIndexBuffer* mask = s.rectangle(-0.5f, -0.25f, 0.75f, 1, 0);
    s.draw(mask);
    // Then draw everywhere where the stencil equals 1.
    st.colorMask[0] = st.colorMask[1] = st.colorMask[2] = st.colorMask[3] = true;
    st.stencilCompare = 4;  // equal
    st.stencilBothPass = 0;
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    s.color(1, 0.5f, 0, 1);
    s.draw(all);
    PixelBox b = boxOf(-0.5f, -0.25f, 0.75f, 1);
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        int c = coverage(b, x, y);
        return c < 0 ? int64_t(-1) : int64_t(c ? 0xffff8000u : 0xff000000u);
    });
}

TEST(GLDeviceScene, TheScissorRectangleLimitsTheDraw) {
    SCENE_OR_SKIP(s);
    s.useColorProgram();
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    Context3DDrawState& st = s.device()->state();
    st.scissor = true;
    st.scissorRect[0] = 4;
    st.scissorRect[1] = 6;
    st.scissorRect[2] = 10;
    st.scissorRect[3] = 20;
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    s.color(1, 1, 1, 1);
    s.draw(all);
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        return x >= 4 && x < 14 && y >= 6 && y < 26 ? 0xffffffff : 0xff000000;
    }, 0);
    // A scissor rectangle outside the buffer is refused.
    st.scissorRect[0] = -10;
    st.scissorRect[1] = -10;
    st.scissorRect[2] = 10;
    st.scissorRect[3] = 10;
    EXPECT_EQ(s.device()->drawTriangles(all, 0, -1).id, 3706);
    st.scissorRect[2] = 11;
    st.scissorRect[3] = 11;
    EXPECT_FALSE(s.device()->drawTriangles(all, 0, -1));
}

TEST(GLDeviceScene, ARenderTextureIsDrawnAgainTheRightWayUp) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* target = s.device()->createTexture(kResourceTexture, 16, 16, kFormatBgra, true, 0, e);
    // Into the texture: red everywhere, green in its top-left quarter.
    s.useColorProgram();
    s.device()->setRenderTarget(target->id, false, 0, 0, 0);
    s.device()->clear(1, 0, 0, 1, 1, 0, kClearAll);
    Context3DIndexBuffer* quarter = s.rectangle(-1, 0, 0, 1, 0);
    s.color(0, 1, 0, 1);
    s.draw(quarter);
    // Then onto the back buffer, stretched over all of it.
    s.device()->setRenderTarget(0, false, 0, 0, 0);
    s.useTextureProgram(KgalAssembler::sampler(0));
    s.device()->setTextureAt(0, target->id);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    s.draw(all);
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        if (x == 15 || x == 16 || y == 15 || y == 16)
            return -1;
        return x < 16 && y < 16 ? 0xff00ff00 : 0xffff0000;
    });
}

// Render textures of two configurations drawn into in turn over three
// frames (each keeps its own target, the second with depth), then one
// draw into two render textures at once (a version-2 program writing oc0
// and oc1): each texture shows what was drawn into it.
TEST(GLDeviceScene, RenderTexturesKeepTheirTargetsAndTakeSeveralOutputs) {
    SCENE_AT_LEAST(s, 4);
    Stage3DError e;
    Context3DTextureBase* a = s.device()->createTexture(kResourceTexture, 16, 16, kFormatBgra, true, 0, e);
    Context3DTextureBase* b = s.device()->createTexture(kResourceTexture, 8, 8, kFormatBgra, true, 0, e);
    auto centre = [&](Context3DTextureBase* t) { return s.showTexture(t->id)[size_t(kSize) * 16 + 16]; };
    for (int frame = 0; frame < 3; ++frame) {
        float level = 0.25f * float(frame + 1);
        s.useColorProgram();
        s.device()->setTextureAt(0, 0);
        s.device()->setRenderTarget(a->id, false, 0, 0, 0);
        s.device()->clear(level, 0, 0, 1, 1, 0, kClearAll);
        s.device()->setRenderTarget(b->id, true, 0, 0, 0);
        s.device()->clear(0, 0, level, 1, 1, 0, kClearAll);
        s.color(0, level, 0, 1);
        s.draw(s.rectangle(-1, -1, 1, 1, 0.5f));
        s.device()->setRenderTarget(0, false, 0, 0, 0);
        uint32_t v = uint32_t(std::lround(level * 255));
        EXPECT_EQ(centre(a), 0xff000000u | v << 16) << frame;
        EXPECT_EQ(centre(b), 0xff000000u | v << 8) << frame;
        EXPECT_FALSE(s.device()->present());
    }
    KgalAssembler v(kKgalVertex, 2), f(kKgalFragment, 2);
    v.op(kKgalMov, "op", "va0");
    f.op(kKgalMov, "oc0", "fc0").op(kKgalMov, "oc1", "fc1");
    s.useColorProgram();  // rectangles without texture coordinates
    s.use(v, f);
    s.device()->setTextureAt(0, 0);
    Context3DTextureBase* c = s.device()->createTexture(kResourceTexture, 16, 16, kFormatBgra, true, 0, e);
    s.device()->setRenderTarget(a->id, false, 0, 0, 0);
    s.device()->setRenderTarget(c->id, false, 0, 0, 1);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    const float colours[8] = {1, 0, 1, 1, 0, 1, 1, 1};
    s.device()->setProgramConstantsFromFloats(1, colours, 0, 2);
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    ASSERT_EQ(s.device()->drawTriangles(all, 0, -1).id, 0);
    s.device()->setRenderTarget(0, false, 0, 0, 0);
    s.device()->setRenderTarget(0, false, 0, 0, 1);
    EXPECT_EQ(centre(a), 0xffff00ffu);
    EXPECT_EQ(centre(c), 0xff00ffffu);
}

// A render texture drawn into is complete for sampling with mip levels:
// they are made from what was drawn (a green 16 x 16 texture shrunk to a
// quarter of the frame stays green).
TEST(GLDeviceScene, ARenderTextureIsSampledWithMipLevelsMadeFromIt) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* target = s.device()->createTexture(kResourceTexture, 16, 16, kFormatBgra, true, 0, e);
    s.useColorProgram();
    s.device()->setRenderTarget(target->id, false, 0, 0, 0);
    s.device()->clear(0, 1, 0, 1, 1, 0, kClearAll);
    s.device()->setRenderTarget(0, false, 0, 0, 0);
    EXPECT_EQ(target->missingLevelsUnion(), 0u);
    s.useTextureProgram(KgalAssembler::sampler(0, 0, 1, 2));  // linear, miplinear
    s.device()->setTextureAt(0, target->id);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    Context3DIndexBuffer* small = s.rectangle(-1, 0.5f, -0.5f, 1, 0);
    ASSERT_EQ(s.device()->drawTriangles(small, 0, -1).id, 0);
    EXPECT_EQ(s.frame()[size_t(kSize) * 4 + 4], 0xff00ff00u);
}

// drawToBitmapData's rectangle and destination: a frame red left of x 16
// and blue right of it, read from (8, 8) 20 x 20 into a 30 x 30 bitmap at
// (5, 20): cut to the bitmap's 10 rows, red for frame columns 8 to 15, the
// rest of the bitmap left alone. Zeros read all of the frame.
TEST(GLDeviceScene, AReadbackCopiesItsRectangleToItsDestination) {
    SCENE_OR_SKIP(s);
    s.useColorProgram();
    s.device()->clear(0, 0, 1, 1, 1, 0, kClearAll);
    s.color(1, 0, 0, 1);
    s.draw(s.rectangle(-1, -1, 0, 1, 0));
    s.device()->setReadbackSourceRect(8, 8, 20, 20);
    s.device()->setReadbackDestination(5, 20);
    std::vector<uint8_t> bitmap(30 * 30 * 4, 0x11);
    SRECT copied{};
    ASSERT_TRUE(s.device()->drawToBitmapData(bitmap.data(), 30, 30, 30 * 4, copied));
    EXPECT_EQ(copied, (SRECT{5, 25, 20, 30}));
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint8_t* p = bitmap.data() + (size_t(y) * 30 + x) * 4;
            uint32_t pixel = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            uint32_t want = x < 5 || x >= 25 || y < 20 ? 0x11111111u : x < 13 ? 0xffff0000u : 0xff0000ffu;
            if (pixel != want && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << pixel;
        }
    s.device()->setReadbackSourceRect(0, 0, 0, 0);
    s.device()->setReadbackDestination(0, 0);
    std::vector<uint8_t> whole(kSize * kSize * 4);
    ASSERT_TRUE(s.device()->drawToBitmapData(whole.data(), kSize, kSize, kSize * 4, copied));
    EXPECT_EQ(copied, (SRECT{0, kSize, 0, kSize}));
}

TEST(GLDeviceScene, ACubeMapIsSampledByDirection) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* cube = s.device()->createTexture(kResourceCubeTexture, 1, 1, kFormatBgra, false, 0, e);
    ASSERT_TRUE(cube);
    // Side n is grey 40 * (n + 1).
    for (int side = 0; side < 6; ++side) {
        uint8_t texel[4] = {uint8_t(40 * (side + 1)), uint8_t(40 * (side + 1)), uint8_t(40 * (side + 1)), 255};
        EXPECT_FALSE(s.device()->uploadTextureLevel(cube, side, 0, texel, 4));
    }
    KgalAssembler v(kKgalVertex), f(kKgalFragment);
    v.op(kKgalMov, "op", "va0");
    f.op(kKgalMov, "ft1", "fc0").tex("ft0", "ft1", KgalAssembler::sampler(0, 1)).op(kKgalMov, "oc", "ft0");
    Context3DProgram* p = s.device()->createProgram(e);
    KgalErrorContext kgal;
    ASSERT_FALSE(s.device()->uploadProgram(p, v.bytes().data(), v.bytes().size(), f.bytes().data(), f.bytes().size(),
                                           kgal));
    s.device()->state().program = p->id;
    s.device()->setTextureAt(0, cube->id);
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    for (int side = 0; side < 6; ++side) {
        s.device()->setProgramConstantsFromFloats(1, testing::kCubeSideDirections[side], 0, 1);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        s.draw(all);
        uint32_t grey = uint32_t(40 * (side + 1));
        EXPECT_EQ(s.frame()[16 * kSize + 16], 0xff000000u | grey << 16 | grey << 8 | grey) << side;
    }
}

TEST(GLDeviceScene, InstancesTakeTheirOwnOffsets) {
    Scene s(5);
    if (!s.device() || s.device()->profile() < 5)
        GTEST_SKIP() << "instances need the standard extended profile (OpenGL ES 3)";
    Stage3DError e;
    KgalAssembler v(kKgalVertex), f(kKgalFragment);
    v.op(kKgalAdd, "op", "va0", "va1");
    f.op(kKgalMov, "oc", "fc0");
    Context3DProgram* p = s.device()->createProgram(e);
    KgalErrorContext kgal;
    ASSERT_FALSE(s.device()->uploadProgram(p, v.bytes().data(), v.bytes().size(), f.bytes().data(), f.bytes().size(),
                                           kgal));
    s.device()->state().program = p->id;
    // A small square at the centre, moved by each instance's offset.
    Context3DIndexBuffer* square = s.rectangle(-0.25f, -0.25f, 0.25f, 0.25f, 0);
    const float offsets[] = {-0.5f, 0.5f, 0, 0, 0.5f, -0.5f, 0, 0};
    Context3DVertexBuffer* instances = s.device()->createVertexBuffer(2, 4, 1, e);
    s.device()->uploadVertices(instances, reinterpret_cast<const uint8_t*>(offsets), 0, 2);
    // An instance stream in the first place is refused.
    VertexStream mesh = s.device()->state().streams[0];
    s.device()->setVertexBufferAt(0, instances->id, 0, 64);
    s.device()->setVertexBufferAt(1, mesh.buffer, 0, 64);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    EXPECT_EQ(s.device()->drawTriangles(square, 0, -1, 2).id, 3792);
    s.device()->setVertexBufferAt(0, mesh.buffer, 0, 64);
    s.device()->setVertexBufferAt(1, instances->id, 0, 64);
    EXPECT_EQ(s.device()->drawTriangles(square, 0, -1, 3).id, 3785);
    s.color(1, 1, 1, 1);
    EXPECT_FALSE(s.device()->drawTriangles(square, 0, -1, 2));
    PixelBox a = boxOf(-0.75f, 0.25f, -0.25f, 0.75f), b = boxOf(0.25f, -0.75f, 0.75f, -0.25f);
    expectPixels(s.frame(), [&](int x, int y) -> int64_t {
        int ca = coverage(a, x, y), cb = coverage(b, x, y);
        if (ca < 0 || cb < 0)
            return -1;
        return ca || cb ? 0xffffffff : 0xff000000;
    });
}

}  // namespace
}  // namespace tuvo
