// The GPU renderer on llvmpipe: frames with dirty rectangles, solid and
// gradient fills read back against pixman's rendering of the same fills,
// the program cache, buffers, and the loss of the GL context.
#include <pixman.h>

#include <cmath>

#include "player/base/RenderState.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gpu/GpuVertexBuffer.h"
#include "player/render/gpu/GradientRampTexture.h"
#include "player/render/gpu/ProgramGenerator.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/render/gl/ShaderProgram.h"

namespace tuvo {
namespace {

// A pixman image of the test's size; its pixels are 0xAARRGGBB words, row 0
// first (the renderer's world y 0, which is the drawable's row 0 too).
struct PixmanImage {
    PixmanImage(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    ~PixmanImage() { pixman_image_unref(image); }
    void fill(uint32_t argb) {
        for (uint32_t& p : pixels)
            p = argb;
    }
    int32_t width, height;
    std::vector<uint32_t> pixels;
    pixman_image_t* image;
};

pixman_color_t pixmanColor(uint32_t argb, bool premultiply) {
    uint32_t a = argb >> 24;
    auto channel = [&](uint32_t c) {
        uint32_t v = premultiply ? (c * a + 127) / 255 : c;
        return static_cast<uint16_t>(v * 257);
    };
    return {channel((argb >> 16) & 0xff), channel((argb >> 8) & 0xff), channel(argb & 0xff),
            static_cast<uint16_t>(a * 257)};
}

// The drawable against pixman's image, channel by channel.
void expectSameImage(const std::vector<uint8_t>& rgba, const PixmanImage& reference, int tolerance) {
    int worst = 0, wx = 0, wy = 0;
    for (int32_t y = 0; y < reference.height; ++y) {
        for (int32_t x = 0; x < reference.width; ++x) {
            uint32_t got = pixelAt(rgba, reference.width, x, y);  // 0xRRGGBBAA
            uint32_t want = reference.pixels[static_cast<size_t>(y) * reference.width + x];  // 0xAARRGGBB
            uint32_t wantRgba = want << 8 | want >> 24;
            for (int k = 0; k < 32; k += 8) {
                int d = std::abs(static_cast<int>((got >> k) & 0xff) - static_cast<int>((wantRgba >> k) & 0xff));
                if (d > worst)
                    worst = d, wx = x, wy = y;
            }
        }
    }
    EXPECT_LE(worst, tolerance) << "at " << wx << "," << wy;
}

TEST_F(RendererTest, ASolidRectangleReadsBackLikePixman) {
    ASSERT_TRUE(beginWholeFrame(0xff336699));
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(0x80ff2000);  // translucent: drawn with source-over
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
    ASSERT_TRUE(renderer->fillRect(10, 5, 40, 30));
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);

    PixmanImage reference(kWidth, kHeight);
    reference.fill(0xff336699);
    pixman_color_t color = pixmanColor(0x80ff2000, true);
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, reference.image, 0, 0, 0, 0, 10, 5, 30, 25);
    pixman_image_unref(solid);
    expectSameImage(pixels, reference, 1);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(RendererTest, AGradientQuadReadsBackLikePixman) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    RenderState state;
    GradientPaint paint(kGradientLinear);
    const uint32_t colors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};
    const uint8_t ratios[3] = {0, 128, 255};
    paint.setRecords(3, colors, ratios);
    // The movie's gradient square (+-16384 twips) across the 64 pixels.
    paint.setMatrix({2 * kWidth, 0, 0, 2 * kWidth, kWidth / 2, kHeight / 2});
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
    ASSERT_TRUE(renderer->fillRect(0, 0, kWidth, kHeight));
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);

    PixmanImage reference(kWidth, kHeight);
    pixman_point_fixed_t p1{pixman_int_to_fixed(0), 0}, p2{pixman_int_to_fixed(kWidth), 0};
    pixman_gradient_stop_t stops[3];
    for (int i = 0; i < 3; ++i) {
        // The ramp's texel r stands for position r / 255, then spread over
        // 256 texels.
        stops[i].x = pixman_double_to_fixed(ratios[i] / 255.0 * 255.0 / 256.0 + 0.5 / 256.0);
        stops[i].color = pixmanColor(colors[i], false);
    }
    pixman_image_t* gradient = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
    pixman_image_set_repeat(gradient, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, reference.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_unref(gradient);
    // The ramp has 256 texels filtered linearly: within three levels.
    expectSameImage(pixels, reference, 3);
}

TEST_F(RendererTest, FramesWithOneToThreeDirtyRectangles) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    renderer->endFrame();
    // One rectangle: cleared through the scissor, nothing outside.
    SRECT one{8, 24, 4, 20};
    ASSERT_TRUE(renderer->beginFrame(target.get(), &one, 1, 0xffff0000));
    EXPECT_EQ(renderer->dirtyRectCount(), 1);
    EXPECT_TRUE(renderer->inFrame());
    renderer->endFrame();
    EXPECT_FALSE(renderer->inFrame());
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 8, 4), 0xff0000ffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 23, 19), 0xff0000ffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 24, 19), 0x000000ffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 7, 4), 0x000000ffu);

    // Three rectangles: cleared and kept as a stencil mask, so that a fill
    // of the whole target lands inside them only.
    const SRECT three[3] = {{0, 10, 0, 10}, {20, 30, 20, 30}, {50, 64, 40, 48}};
    ASSERT_TRUE(renderer->beginFrame(target.get(), three, 3, 0xff00ff00));
    EXPECT_EQ(renderer->dirtyRectCount(), 3);
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(0xff0000ff);
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
    renderer->fillRect(5, 0, kWidth, kHeight);
    renderer->endFrame();
    pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 2, 2), 0x00ff00ffu);    // cleared, left of the fill
    EXPECT_EQ(pixelAt(pixels, kWidth, 7, 7), 0x0000ffffu);    // filled inside a rectangle
    EXPECT_EQ(pixelAt(pixels, kWidth, 25, 25), 0x0000ffffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 60, 45), 0x0000ffffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 15, 35), 0x000000ffu);  // outside: untouched
    EXPECT_EQ(pixelAt(pixels, kWidth, 15, 15), 0xff0000ffu);  // the last frame's red
    EXPECT_EQ(pixelAt(pixels, kWidth, 40, 30), 0x000000ffu);
    // The mask is gone after the frame: a frame over everything fills it.
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    renderer->endFrame();
    pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 40, 30), 0xffffffffu);
    // Rectangles that are all empty: no frame, no lock kept.
    const SRECT empty[2] = {SRECT::empty(), SRECT::empty()};
    EXPECT_FALSE(renderer->beginFrame(target.get(), empty, 2, 0));
    EXPECT_FALSE(renderer->inFrame());
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(RendererTest, PaintSelectionRules) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    RenderState state;
    SolidColorPaint opaque;
    opaque.setColor(0xffff0000);
    // An object without a blend mode of its own: an opaque paint without a
    // transform draws with blending off.
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &opaque, nullptr, kBlendNone, nullptr));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    ShaderProgram* solidProgram = renderer->currentProgram();
    SolidColorPaint translucent;
    translucent.setColor(0x80ff0000);
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &translucent, nullptr, kBlendNone, nullptr));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_NE(renderer->currentProgram(), solidProgram);  // blend byte 1: another key
    // A transform that makes everything transparent draws nothing.
    state.colorTransform.alphaMultiplier = 0;
    state.colorTransform.updateFlags();
    EXPECT_FALSE(renderer->beginPaint(state, nullptr, kStrokeFill, &translucent, nullptr, kBlendNormal, nullptr));
    // Multiply then darken: the same GL blend state, no second call.
    renderer->applyBlend(kBlendMultiply);
    uint64_t calls = renderer->blendCalls();
    renderer->applyBlend(kBlendDarken);
    EXPECT_EQ(renderer->blendCalls(), calls);
    renderer->applyBlend(kBlendScreen);
    EXPECT_EQ(renderer->blendCalls(), calls + 1);
    // Nothing visible: paint and draws succeed without GL.
    SRECT outside{100, 200, 100, 200};
    renderer->pushClipRect(outside);
    EXPECT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &opaque, nullptr, kBlendNormal, nullptr));
    uint64_t draws = renderer->drawCalls();
    EXPECT_TRUE(renderer->fillRect(0, 0, 10, 10));
    EXPECT_EQ(renderer->drawCalls(), draws);
    renderer->popClipRect();
    renderer->endFrame();
}

TEST_F(RendererTest, MasksNestAndAFlippedTargetMirrorsRectangles) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    // Deeper nesting than the stencil has bits: the masks past the seventh
    // level own no bit, nothing shifts past the word, and drawing goes on.
    SRECT whole{0, kWidth, 0, kHeight};
    for (int i = 0; i < 10; ++i) {
        renderer->beginMask(whole);
        EXPECT_TRUE(renderer->isWritingMask());
        renderer->endMaskContent();
    }
    EXPECT_EQ(renderer->maskDepth(), 10);
    for (int i = 0; i < 10; ++i)
        renderer->popMask();
    EXPECT_EQ(renderer->maskDepth(), 0);
    // Two nested masks own stencil bits 0x40 and 0x20.
    renderer->beginMask(whole);
    EXPECT_EQ(renderer->topTarget()->levelBit, 0x40u);
    renderer->endMaskContent();
    renderer->beginMask(whole);
    EXPECT_EQ(renderer->topTarget()->levelBit, 0x20u);
    renderer->endMaskContent();
    EXPECT_EQ(renderer->topTarget()->stencilTestBits, 0x60u);
    renderer->popMask();
    EXPECT_EQ(renderer->topTarget()->stencilTestBits, 0x40u);
    renderer->popMask();
    // Normals drawn with triangles leave their attribute disabled.
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(0xffffffff);
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr));
    const float positions[6] = {0, 0, 10, 0, 0, 10};
    const float normals[6] = {0, 1, 0, 1, 0, 1};
    const uint16_t indices[3] = {0, 1, 2};
    renderer->drawIndexedTriangles(positions, normals, indices, 3);
    GLint enabled = 1;
    glGetVertexAttribiv(kAttributeNormal, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    renderer->endFrame();
    // A flipped target of height 100 maps y 10..30 to 70..90.
    class TallTarget final : public GpuTarget {
    public:
        explicit TallTarget(GlDisplaySurface* d) : display(d) {}
        bool activate(GpuRenderer* r) override {
            display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set);
            return GpuTarget::activate(r);
        }
        int32_t width() const override { return 100; }
        int32_t height() const override { return 100; }
        GlDisplaySurface* display;
    } tall(display.get());
    renderer->setFlipped(true);
    SRECT all{0, 100, 0, 100};
    ASSERT_TRUE(renderer->beginFrame(&tall, all, GpuRenderer::KeepDepthStencil::Yes));
    EXPECT_EQ(renderer->mapRect({0, 50, 10, 30}), (SRECT{0, 50, 70, 90}));
    EXPECT_TRUE(renderer->mapRect(SRECT::empty()).isEmpty());
    renderer->endFrame();
    renderer->setFlipped(false);
    EXPECT_TRUE(noGlErrorPending());
}

TEST(GpuRendererRules, BlendModeResolution) {
    LayerStack one;
    one.count = 1;
    one.modes[0] = kBlendMultiply;
    EXPECT_EQ(GpuRenderer::resolveBlendMode(&one, kBlendNormal), kBlendMultiply);
    LayerStack stack;
    stack.count = 3;
    stack.groups[0] = 5, stack.modes[0] = kBlendMultiply;
    stack.groups[1] = 7, stack.modes[1] = 0;
    stack.groups[2] = 7, stack.modes[2] = 0;
    EXPECT_EQ(GpuRenderer::resolveBlendMode(&stack, kBlendNormal), kBlendNormal);
    stack.groups[1] = stack.groups[2] = 0;
    stack.modes[2] = kBlendNormal;
    EXPECT_EQ(GpuRenderer::resolveBlendMode(&stack, 0), kBlendNormal);
    EXPECT_EQ(GpuRenderer::resolveBlendMode(nullptr, kBlendAdd), kBlendAdd);
}

TEST_F(RendererTest, BlendLayersAndAntiAliasFactors) {
    EXPECT_FALSE(renderer->blendNeedsLayer(nullptr, kBlendAlpha, false));
    EXPECT_FALSE(renderer->blendNeedsLayer(nullptr, kBlendErase, false));
    EXPECT_TRUE(renderer->blendNeedsLayer(nullptr, kBlendScreen, false));
    EXPECT_TRUE(renderer->blendNeedsLayer(nullptr, kBlendOverlay, false));
    EXPECT_TRUE(renderer->blendNeedsLayer(nullptr, kBlendNormal, true));
    struct Case {
        int32_t factor, shift;
    };
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{7, 2}, Case{8, 3}, Case{15, 3}}) {
        renderer->setAntiAliasFactor(c.factor);
        EXPECT_EQ(renderer->antiAliasShift(), c.shift) << c.factor;
    }
    renderer->setAntiAliasFactor(4);
    EXPECT_EQ(renderer->qualityLevel(), 2);
    display->context()->qualityLimit = 1;
    renderer->setAntiAliasFactor(4);
    EXPECT_EQ(renderer->qualityLevel(), 1);
    int32_t w = 5000, h = 100;
    renderer->clampToMaxTextureSize(w, h);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 100);
}

TEST_F(RendererTest, ProgramCacheGrowsAndKeysByOwner) {
    ProgramKey key{kProgramSolid, 0, 0, 0, renderer};
    for (uint16_t i = 0; i < 8; ++i) {
        key.flags = i;
        renderer->addProgram(nullptr, key);
    }
    EXPECT_EQ(renderer->programBucketCount(), 16u);
    key.flags = 8;
    renderer->addProgram(nullptr, key);  // the ninth insertion grows the map first
    EXPECT_EQ(renderer->programBucketCount(), 32u);
    EXPECT_EQ(renderer->programCount(), 9u);
    // Owners that share their low 32 bits hash alike but are other keys.
    ProgramKey other = key;
    other.owner = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(renderer) ^ (uintptr_t(1) << 40));
    EXPECT_EQ(other.hash(), key.hash());
    EXPECT_FALSE(other == key);
}

TEST_F(RendererTest, GradientRampTableOpenMode) {
    // Gradients with one home slot: the last looked up sits at home.
    auto gradient = [](uint32_t color) {
        GradientPaint g(kGradientLinear);
        const uint32_t colors[1] = {color};
        const uint8_t ratios[1] = {0};
        g.setRecords(1, colors, ratios);
        return g;
    };
    // Colours chosen to share the low nine bits of the hash.
    std::vector<GradientPaint> same;
    uint32_t home = gradient(0xff000000).hash & 511;
    for (uint32_t c = 0xff000000; same.size() < 3; ++c) {
        GradientPaint g = gradient(c);
        if ((g.hash & 511) == home)
            same.push_back(g);
    }
    GradientRampTexture* a = renderer->findGradientRamp(same[0], nullptr);
    GradientRampTexture* b = renderer->findGradientRamp(same[1], nullptr);
    GradientRampTexture* c = renderer->findGradientRamp(same[2], nullptr);
    EXPECT_EQ(renderer->rampSlot(home), c);
    EXPECT_EQ(renderer->rampSlot((home + 1) & 511), b);
    EXPECT_EQ(renderer->rampSlot((home + 2) & 511), a);
    EXPECT_EQ(renderer->findGradientRamp(same[0], nullptr), a);
    EXPECT_EQ(renderer->rampSlot(home), a);
    // Spread is not part of the key; a transform whose flags are 0 is none.
    GradientPaint spread = same[0];
    spread.setSpread(kSpreadReflect);
    EXPECT_EQ(renderer->findGradientRamp(spread, nullptr), a);
    SCXFORM identity;
    EXPECT_EQ(renderer->findGradientRamp(same[0], &identity), a);
}

TEST_F(RendererTest, VertexBuffersRecycleTheirNames) {
    GpuVertexBuffer* first = renderer->createVertexBuffer();
    uint32_t name = first->name();
    ASSERT_NE(name, 0u);
    delete first;
    EXPECT_EQ(renderer->keptBufferNames(), 1u);
    GpuVertexBuffer* second = renderer->createVertexBuffer();
    EXPECT_EQ(second->name(), name);  // no new name was generated
    EXPECT_EQ(renderer->keptBufferNames(), 0u);
    // Positions of a rectangle in buffers, drawn with drawBuffers.
    const float positions[8] = {4, 4, 20, 4, 4, 12, 20, 12};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    second->setVertexData(4, 2, 4, positions);
    GpuVertexBuffer* index = renderer->createVertexBuffer();
    index->setIndexData(6, indices);
    EXPECT_EQ(index->count(), 6);
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    RenderState state;
    SolidColorPaint paint;
    paint.setColor(0xffffffff);
    ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
    ASSERT_TRUE(renderer->drawBuffers(second, nullptr, nullptr, index));
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 10, 8), 0xffffffffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 25, 8), 0x000000ffu);
    // After releasing the resources every buffer is invalid and its data
    // calls do nothing; destroying it makes no GL call.
    renderer->releaseResources();
    EXPECT_FALSE(second->isValid());
    second->setVertexData(4, 2, 4, positions);
    EXPECT_EQ(second->count(), 4);
    delete second;
    delete index;
    EXPECT_EQ(renderer->keptBufferNames(), 0u);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(RendererTest, ContextLossRestoresEveryResource) {
    auto drawGradient = [&]() {
        EXPECT_TRUE(beginWholeFrame(0xff000000));
        RenderState state;
        GradientPaint paint(kGradientRadial);
        const uint32_t colors[2] = {0xffffffff, 0xff0000ff};
        const uint8_t ratios[2] = {0, 255};
        paint.setRecords(2, colors, ratios);
        paint.setMatrix({kHeight, 0, 0, kHeight, kWidth / 2, kHeight / 2});
        EXPECT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
        renderer->fillRect(0, 0, kWidth, kHeight);
        renderer->endFrame();
        return readDrawable(*display);
    };
    std::vector<uint8_t> before = drawGradient();
    EXPECT_GT(renderer->programCount(), 0u);
    GpuVertexBuffer* buffer = renderer->createVertexBuffer();
    // The context goes and comes back.
    display->destroyGl();
    EXPECT_EQ(renderer->programCount(), 0u);
    EXPECT_FALSE(buffer->isValid());
    ASSERT_TRUE(egl->recreate());
    static_cast<EglGlContext*>(display->context())->forgetGlObjects();
    ASSERT_TRUE(display->createGl());
    std::vector<uint8_t> after = drawGradient();
    EXPECT_EQ(before, after);
    EXPECT_GT(renderer->programCount(), 0u);
    delete buffer;
    EXPECT_TRUE(noGlErrorPending());
}

}  // namespace
}  // namespace tuvo
