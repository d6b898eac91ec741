// Blend modes, layers, stencil masks and lazy clears of the GPU renderer on
// llvmpipe, read back and compared with pixman's separable PDF operators on
// premultiplied pixels.
#include <pixman.h>

#include <algorithm>
#include <cstdlib>

#include "player/base/RenderState.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

// One pixel composited by pixman: destination and source as 0xAARRGGBB
// (unpremultiplied), result premultiplied 0xAARRGGBB.
uint32_t pixmanComposite(pixman_op_t op, uint32_t source, uint32_t destination) {
    auto premultiply = [](uint32_t argb) {
        uint32_t a = argb >> 24;
        auto ch = [&](int shift) { return (((argb >> shift) & 0xff) * a + 127) / 255; };
        return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
    };
    uint32_t dst = premultiply(destination);
    uint32_t src = premultiply(source);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &dst, 4);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &src, 4);
    pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dst;
}

// 0xRRGGBBAA read back as 0xAARRGGBB.
uint32_t argbOf(uint32_t rgba) { return rgba >> 8 | rgba << 24; }

int worstChannel(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int k = 0; k < 32; k += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> k) & 0xff) - static_cast<int>((b >> k) & 0xff)));
    return worst;
}

class LayerBlendTest : public RendererTest {
protected:
    // Draws a source rectangle with the mode over a frame cleared to the
    // destination colour, through a layer where the display list would use
    // one; returns the pixel inside (0xAARRGGBB) and checks the outside.
    uint32_t drawWithMode(int32_t mode, uint32_t source, uint32_t destination) {
        // The destination goes in premultiplied (a clear would store the
        // colour as it stands).
        EXPECT_TRUE(beginWholeFrame(0));
        EXPECT_TRUE(renderer->fillSolidRect({0, kWidth, 0, kHeight}, destination));
        RenderState state;
        SolidColorPaint paint;
        paint.setColor(source);
        bool layered = renderer->blendNeedsLayer(&state.layers, mode, false);
        if (layered) {
            EXPECT_TRUE(renderer->pushLayer(nullptr));
            EXPECT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
        } else {
            EXPECT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, mode, nullptr));
        }
        renderer->fillRect(8, 8, 40, 30);
        if (layered) {
            EXPECT_TRUE(renderer->popLayer(mode));
        }
        renderer->endFrame();
        std::vector<uint8_t> pixels = readDrawable(*display);
        outside = argbOf(pixelAt(pixels, kWidth, 50, 40));
        return argbOf(pixelAt(pixels, kWidth, 20, 20));
    }
    uint32_t outside = 0;
};

TEST_F(LayerBlendTest, SeparableModesMatchPixman) {
    struct Mode {
        int32_t mode;
        pixman_op_t op;
    };
    const Mode modes[] = {
        {kBlendNormal, PIXMAN_OP_OVER},         {kBlendLayer, PIXMAN_OP_OVER},
        {kBlendMultiply, PIXMAN_OP_MULTIPLY},   {kBlendScreen, PIXMAN_OP_SCREEN},
        {kBlendLighten, PIXMAN_OP_LIGHTEN},     {kBlendDarken, PIXMAN_OP_DARKEN},
        {kBlendDifference, PIXMAN_OP_DIFFERENCE}, {kBlendAdd, PIXMAN_OP_ADD},
        {kBlendAlpha, PIXMAN_OP_IN_REVERSE},    {kBlendErase, PIXMAN_OP_OUT_REVERSE},
        {kBlendOverlay, PIXMAN_OP_OVERLAY},     {kBlendHardlight, PIXMAN_OP_HARD_LIGHT},
    };
    struct Colors {
        uint32_t source, destination;
    };
    // Opaque and translucent sources over opaque and translucent
    // destinations; channels on both sides of one half (overlay and
    // hardlight switch there).
    const Colors colors[] = {
        {0xffc04020, 0xff3080e0}, {0x80ff8000, 0xff20c060}, {0xc01060f0, 0xffe0e020},
        {0x60a0a0a0, 0x80402010}, {0xff70ff10, 0x4020a0ff}, {0x40ffffff, 0xc0101010},
    };
    for (const Mode& m : modes) {
        for (const Colors& c : colors) {
            uint32_t got = drawWithMode(m.mode, c.source, c.destination);
            uint32_t want = pixmanComposite(m.op, c.source, c.destination);
            // 8-bit rounding on both sides, and the destination copy's.
            EXPECT_LE(worstChannel(got, want), 2)
                << "mode " << m.mode << " source " << std::hex << c.source << " destination " << c.destination
                << " got " << got << " want " << want;
            // Outside the rectangle the destination stays as it was.
            uint32_t untouched = pixmanComposite(PIXMAN_OP_SRC, c.destination, 0);
            EXPECT_LE(worstChannel(outside, untouched), 1) << "mode " << m.mode;
        }
    }
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(LayerBlendTest, SubtractAndInvertFollowTheirFactors) {
    // No pixman operator: the result of the factors, computed here on
    // premultiplied channels.
    auto expected = [](int32_t mode, uint32_t s, uint32_t d) {
        double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
        uint32_t out = 0;
        for (int k = 0; k < 24; k += 8) {
            double sc = ((s >> k) & 0xff) / 255.0 * sa, dc = ((d >> k) & 0xff) / 255.0 * da;
            double r = mode == kBlendSubtract ? dc - sc : sa * (1 - dc) + dc * (1 - sa);
            out |= static_cast<uint32_t>(std::lround(std::clamp(r, 0.0, 1.0) * 255)) << k;
        }
        double a = mode == kBlendSubtract ? std::min(1.0, sa + da) : sa + da * (1 - sa);
        return out | static_cast<uint32_t>(std::lround(a * 255)) << 24;
    };
    for (int32_t mode : {kBlendSubtract, kBlendInvert}) {
        for (uint32_t s : {0xff204080u, 0x80ffffffu}) {
            uint32_t d = 0xff80c0f0;
            uint32_t got = drawWithMode(mode, s, d);
            EXPECT_LE(worstChannel(got, expected(mode, s, d)), 2) << mode << " " << std::hex << s << " " << got;
        }
    }
}

TEST_F(LayerBlendTest, SwitchingBetweenModesOfOneStateMakesNoBlendCall) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    renderer->applyBlend(kBlendMultiply);
    uint64_t calls = renderer->blendCalls();
    renderer->applyBlend(kBlendDarken);
    EXPECT_EQ(renderer->blendCalls(), calls);
    renderer->applyBlend(kBlendScreen);
    EXPECT_GT(renderer->blendCalls(), calls);
    renderer->endFrame();
}

TEST_F(LayerBlendTest, OffscreenPoolPicksTheBestFit) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    auto sized = [&](int32_t w, int32_t h) {
        OffscreenTarget* t = renderer->acquireOffscreenTarget(kOffscreenLayer, w, h);
        t->renderTarget().setOffscreenSize(w, h);
        t->begin(renderer, 0);
        EXPECT_TRUE(renderer->pushTarget(t));
        renderer->popTarget();
        return t;
    };
    OffscreenTarget* big = sized(512, 512);
    OffscreenTarget* small = sized(256, 256);
    renderer->returnOffscreenTarget(kOffscreenLayer, big);
    renderer->returnOffscreenTarget(kOffscreenLayer, small);
    // 200 x 200: cost 25,536 for 256 x 256 against 222,144 for 512 x 512.
    OffscreenTarget* picked = renderer->acquireOffscreenTarget(kOffscreenLayer, 200, 200);
    EXPECT_EQ(picked, small);
    EXPECT_EQ(renderer->pooledTargets(kOffscreenLayer), 1u);
    renderer->returnOffscreenTarget(kOffscreenLayer, picked);
    // Larger than both: the smallest cost, which then grows.
    EXPECT_EQ(renderer->acquireOffscreenTarget(kOffscreenLayer, 600, 600), big);
    renderer->returnOffscreenTarget(kOffscreenLayer, big);
    renderer->endFrame();
}

TEST_F(LayerBlendTest, ALayerWithAnEmptyScissorDrawsNothing) {
    ASSERT_TRUE(beginWholeFrame(0xff102030));
    SRECT outside{200, 300, 200, 300};
    ASSERT_TRUE(renderer->pushLayer(&outside));
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(0xffffffff);
    EXPECT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
    EXPECT_TRUE(renderer->nothingVisible());
    EXPECT_TRUE(renderer->fillRect(0, 0, kWidth, kHeight));
    EXPECT_FALSE(renderer->popLayer(kBlendScreen));
    EXPECT_EQ(renderer->pooledTargets(kOffscreenLayer), 1u);
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 20, 20), rgbaOf(0x102030));
}

// Fills the whole target with a solid colour through whatever clipping is
// in force.
void fillWhole(GpuRenderer* renderer, uint32_t argb, int32_t w, int32_t h) {
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(argb);
    if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr))
        renderer->fillRect(0, 0, static_cast<float>(w), static_cast<float>(h));
}

void drawMaskRect(GpuRenderer* renderer, float x0, float y0, float x1, float y1) {
    RenderState state;
    SolidColorPaint paint;
    if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr))
        renderer->fillRect(x0, y0, x1, y1);
}

TEST_F(LayerBlendTest, NestedStencilMasksClipToTheirIntersection) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    SRECT whole{0, kWidth, 0, kHeight};
    renderer->beginMask(whole);
    drawMaskRect(renderer, 0, 0, 32, 48);  // left half
    renderer->endMaskContent();
    renderer->beginMask(whole);
    drawMaskRect(renderer, 0, 0, 64, 24);  // top half
    renderer->endMaskContent();
    fillWhole(renderer, 0xffff0000, kWidth, kHeight);
    renderer->popMask();
    // Only the outer mask is left.
    fillWhole(renderer, 0x8000ff00, kWidth, kHeight);
    renderer->popMask();
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(argbOf(pixelAt(pixels, kWidth, 10, 10)), pixmanComposite(PIXMAN_OP_OVER, 0x8000ff00, 0xffff0000));
    EXPECT_EQ(argbOf(pixelAt(pixels, kWidth, 10, 40)), pixmanComposite(PIXMAN_OP_OVER, 0x8000ff00, 0xff000000));
    EXPECT_EQ(pixelAt(pixels, kWidth, 50, 10), rgbaOf(0x000000));
    EXPECT_EQ(pixelAt(pixels, kWidth, 50, 40), rgbaOf(0x000000));
}

TEST_F(LayerBlendTest, ARotatedRectMaskDrawsIntoTheStencil) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    // 45 degrees about the origin, then moved to the middle: a diamond.
    const int32_t k = 46341;  // 65536 / sqrt(2)
    SMATRIX m{k, k, -k, k, 32, 4, kMatrixFixed};
    renderer->pushRectMask({0, 20, 0, 20}, &m);
    EXPECT_EQ(renderer->topTarget()->stencilTestBits, 0x40u);
    fillWhole(renderer, 0xffffffff, kWidth, kHeight);
    renderer->popMask();
    // An axis-aligned one is only a scissor.
    SMATRIX straight{65536, 0, 0, 65536, 0, 0, kMatrixFixed};
    renderer->pushRectMask({0, 4, 40, 44}, &straight);
    EXPECT_EQ(renderer->topTarget()->stencilTestBits, 0u);
    fillWhole(renderer, 0xff0000ff, kWidth, kHeight);
    renderer->popMask();
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 32, 18), rgbaOf(0xffffff));  // inside the diamond
    EXPECT_EQ(pixelAt(pixels, kWidth, 34, 5), rgbaOf(0x000000));   // beside its top corner
    EXPECT_EQ(pixelAt(pixels, kWidth, 2, 42), rgbaOf(0x0000ff));
    EXPECT_EQ(pixelAt(pixels, kWidth, 6, 42), rgbaOf(0x000000));
}

TEST_F(LayerBlendTest, StencilThenCoverFillsByRule) {
    // Two overlapping squares drawn as one path: even-odd leaves the
    // overlap empty, non-zero (both wound the same way) fills it.
    const float positions[] = {4, 4, 36, 4, 36, 36, 4, 36, 20, 20, 52, 20, 52, 44, 20, 44};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int32_t rule : {0, 1}) {
        ASSERT_TRUE(beginWholeFrame(0xff000000));
        RenderState state;
        SolidColorPaint paint;
        paint.setColor(0xff00ff00);
        renderer->beginStencilClear(rule);
        if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
            renderer->fillRect(0, 0, kWidth, kHeight);
        renderer->beginStencilFill();
        if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
            renderer->drawIndexedTriangles(positions, nullptr, indices, 12);
        renderer->beginStencilCover();
        if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
            renderer->fillRect(0, 0, kWidth, kHeight);
        renderer->endStencilFill();
        renderer->endFrame();
        std::vector<uint8_t> pixels = readDrawable(*display);
        EXPECT_EQ(pixelAt(pixels, kWidth, 10, 10), rgbaOf(0x00ff00)) << rule;
        EXPECT_EQ(pixelAt(pixels, kWidth, 28, 28), rgbaOf(rule ? 0x000000 : 0x00ff00)) << rule;
        EXPECT_EQ(pixelAt(pixels, kWidth, 60, 2), rgbaOf(0x000000)) << rule;
    }
}

TEST_F(LayerBlendTest, ClearsWaitForADrawAndMergeByRectangle) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    GpuTarget* top = renderer->topTarget();
    // The frame's own clears go first.
    top->inUseBits |= kBufferDepth;
    fillWhole(renderer, 0xff0000ff, 1, 1);
    top->dirtyBits |= kBufferDepth;
    renderer->clear(nullptr, 0xff0000ff);
    renderer->requestDepthClear(nullptr, 0);
    EXPECT_EQ(top->requestedBits & (kBufferColor | kBufferDepth), kBufferColor | kBufferDepth);
    EXPECT_EQ(top->colorClearRect, top->depthClearRect);
    // Nothing is cleared until a draw reaches the target.
    EXPECT_NE(top->dirtyBits & kBufferColor, 0u);
    fillWhole(renderer, 0xff0000ff, 1, 1);
    EXPECT_EQ(top->requestedBits & (kBufferColor | kBufferDepth), 0u);
    EXPECT_EQ(top->dirtyBits & (kBufferColor | kBufferDepth), 0u);
    // A clear with no draw after it still happens when the target goes.
    renderer->clear(nullptr, 0xff00ff00);
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 5, 5), rgbaOf(0x00ff00));
}

TEST_F(LayerBlendTest, ThreeDLayerDepthWraps) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    GpuTarget* top = renderer->topTarget();
    top->depth = -0.9995f;
    renderer->push3DLayer();
    EXPECT_FLOAT_EQ(top->depth, 0.998f);
    renderer->pop3DLayer();
    renderer->endFrame();
}

}  // namespace
}  // namespace tuvo
