// Drawing into textures: the window display's pixel surfaces that the
// renderer draws into (a render texture, the surface's own texture, the
// window itself), read back and scrolled; the scratch texture that only
// grows; GPU textures filled and drawn into through a copy target. Fills
// are checked against pixman's rendering of the same fill.
#include <pixman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/Stage3DDisplayTarget.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/RenderablePixelSurface.h"

namespace tuvo {
namespace {

constexpr int32_t kIntoWidth = 40, kIntoHeight = 30;

// B G R A rows, top row first, of a surface's size.
using BgraRows = std::vector<uint32_t>;

BgraRows readSurface(GlTexturePixelSurface& s) {
    BgraRows rows(static_cast<size_t>(s.width()) * s.height());
    EXPECT_TRUE(s.readPixels(reinterpret_cast<uint8_t*>(rows.data()), 4 * s.width(), 0, 0, s.width(), s.height()));
    return rows;
}

// pixman's picture of a background with a translucent rectangle over it
// (premultiplied 0xAARRGGBB words, the same layout as B G R A bytes).
BgraRows pixmanRectOver(int32_t w, int32_t h, uint32_t background, uint32_t argb, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1) {
    BgraRows pixels(static_cast<size_t>(w) * h, background);
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    uint32_t a = argb >> 24;
    auto channel = [&](uint32_t c) { return static_cast<uint16_t>((c * a + 127) / 255 * 257); };
    pixman_color_t color{channel((argb >> 16) & 0xff), channel((argb >> 8) & 0xff), channel(argb & 0xff),
                         static_cast<uint16_t>(a * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, image, 0, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    pixman_image_unref(solid);
    pixman_image_unref(image);
    return pixels;
}

int worstChannelDifference(const BgraRows& a, const BgraRows& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int k = 0; k < 32; k += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a[i] >> k) & 0xff) - static_cast<int>((b[i] >> k) & 0xff)));
    return a.size() == b.size() ? worst : 256;
}

class RenderIntoTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        if (!egl)
            GTEST_SKIP() << "no EGL device";
        host = std::make_unique<TestStageHost>(egl.get(), 64, 48);
        display.reset(GlScreenSurface::create(host.get(), 64, 48));
        ASSERT_TRUE(display);
        renderer = display->gpuRenderer();
        ASSERT_TRUE(renderer);
        renderer->setAntiAliasFactor(1);
    }

    std::unique_ptr<RenderablePixelSurface> makeSurface(uint32_t flags) {
        PixelSurface* s = display->createPixelSurface(kIntoWidth, kIntoHeight, kPixels32Alpha, flags);
        EXPECT_TRUE(s);
        return std::unique_ptr<RenderablePixelSurface>(static_cast<RenderablePixelSurface*>(s));
    }

    // Into a target: an opaque background, then a translucent rectangle
    // drawn with the fill program (rows of the target, top row first).
    void drawInto(GpuTarget* target, uint32_t background, uint32_t argb, float x0, float y0, float x1, float y1) {
        target->begin(renderer, kRenderTargetCopy);
        ASSERT_TRUE(renderer->pushTarget(target));
        renderer->clear(nullptr, background);
        RenderState state;
        SolidColorPaint paint;
        paint.setColor(argb);
        ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr));
        ASSERT_TRUE(renderer->fillRect(x0, y0, x1, y1));
        renderer->popTarget();
        target->end();
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<GlScreenSurface> display;
    GpuRenderer* renderer = nullptr;
};

// A render texture, and the surface's own texture, take the renderer's
// draws; they read back top row first, as pixman draws the same fill.
TEST_F(RenderIntoTest, SurfacesTheRendererDrawsIntoReadBackLikePixman) {
    for (uint32_t flags : {uint32_t(kSurfaceRenderTarget), uint32_t(kSurfaceRenderOwnTexture)}) {
        SCOPED_TRACE(flags);
        std::unique_ptr<RenderablePixelSurface> s = makeSurface(flags);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->renderTexture() != 0, flags == kSurfaceRenderTarget);
        EXPECT_EQ(s->textureLayout(), kTexturePadded);
        const float* inverse = s->inverseSize();
        EXPECT_FLOAT_EQ(inverse[0], 1.0f / 64);
        EXPECT_FLOAT_EQ(inverse[1], 1.0f / 32);
        drawInto(s->target(), 0xff204060, 0x80ff8000, 5, 3, 25, 12);
        EXPECT_TRUE(s->needsReadback());
        BgraRows want = pixmanRectOver(kIntoWidth, kIntoHeight, 0xff204060, 0x80ff8000, 5, 3, 25, 12);
        EXPECT_LE(worstChannelDifference(readSurface(*s), want), 1);
        EXPECT_EQ(s->heldRenderTarget(), nullptr);  // back in the display's pool
        // A bitmap's pixels follow only while the texture holds newer content.
        BgraRows pixels(static_cast<size_t>(kIntoWidth) * kIntoHeight, 0);
        ASSERT_TRUE(s->synchronizePixels(reinterpret_cast<uint8_t*>(pixels.data()), 4 * kIntoWidth, false));
        EXPECT_LE(worstChannelDifference(pixels, want), 1);
        EXPECT_FALSE(s->needsReadback());
        pixels.assign(pixels.size(), 0);
        ASSERT_TRUE(s->synchronizePixels(reinterpret_cast<uint8_t*>(pixels.data()), 4 * kIntoWidth, false));
        EXPECT_EQ(pixels[0], 0u);
        ASSERT_TRUE(s->synchronizePixels(reinterpret_cast<uint8_t*>(pixels.data()), 4 * kIntoWidth, true));
        EXPECT_LE(worstChannelDifference(pixels, want), 1);
    }
    EXPECT_TRUE(noGlErrorPending());
}

// Scrolling moves the content by whole pixels and leaves what it uncovers;
// what leaves the surface is cut off. The expectation is the first picture
// shifted here.
TEST_F(RenderIntoTest, ScrollingMovesTheContentWithinTheSurface) {
    struct Case {
        int32_t dx, dy, width, height;
    } cases[] = {{7, 0, kIntoWidth, kIntoHeight}, {0, -4, kIntoWidth, kIntoHeight}, {-9, 5, 20, 15},
                 {3, 2, -10, -10}, {50, 0, kIntoWidth, kIntoHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " over " << c.width << "x" << c.height);
        std::unique_ptr<RenderablePixelSurface> s = makeSurface(kSurfaceRenderTarget);
        ASSERT_TRUE(s);
        drawInto(s->target(), 0xff000080, 0xffff0000, 4, 3, 30, 20);
        BgraRows before = pixmanRectOver(kIntoWidth, kIntoHeight, 0xff000080, 0xffff0000, 4, 3, 30, 20);
        ASSERT_EQ(worstChannelDifference(readSurface(*s), before), 0);
        ASSERT_TRUE(s->scroll(c.dx, c.dy, c.width, c.height));
        BgraRows want = before;
        int32_t sx0 = std::min(0, c.width), sx1 = std::max(0, c.width);
        int32_t sy0 = std::min(0, c.height), sy1 = std::max(0, c.height);
        for (int32_t y = sy0; y < sy1; ++y)
            for (int32_t x = sx0; x < sx1; ++x) {
                int32_t tx = x + c.dx, ty = y + c.dy;
                if (x < 0 || y < 0 || tx < 0 || ty < 0 || x >= kIntoWidth || tx >= kIntoWidth || y >= kIntoHeight ||
                    ty >= kIntoHeight)
                    continue;
                want[static_cast<size_t>(ty) * kIntoWidth + tx] = before[static_cast<size_t>(y) * kIntoWidth + x];
            }
        EXPECT_EQ(worstChannelDifference(readSurface(*s), want), 0);
    }
    EXPECT_TRUE(noGlErrorPending());
}

// The window's surface: drawing into it draws into the window, reading it
// reads what the window shows.
TEST_F(RenderIntoTest, TheWindowSurfaceIsTheWindow) {
    RenderablePixelSurface* window = display->windowSurface();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->texture(), 0u);
    EXPECT_EQ(window->width(), 64);
    drawInto(window->target(), 0xff102030, 0xc00080ff, 8, 6, 40, 20);
    BgraRows want = pixmanRectOver(64, 48, 0xff102030, 0xc00080ff, 8, 6, 40, 20);
    EXPECT_LE(worstChannelDifference(readSurface(*window), want), 1);
    std::vector<uint8_t> shown = readDrawable(*display);
    // The drawable's rows run bottom-up, R G B A.
    uint32_t top = pixelAt(shown, 64, 10, 47 - 7), bottom = pixelAt(shown, 64, 10, 47 - 40);
    uint32_t inside = want[7 * 64 + 10], outside = want[40 * 64 + 10];
    EXPECT_EQ(top, inside << 8 | inside >> 24);
    EXPECT_EQ(bottom, outside << 8 | outside >> 24);
    // A resize makes a window surface of the new size.
    ASSERT_TRUE(display->resize(80, 50));
    EXPECT_EQ(display->windowSurface()->width(), 80);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(RenderIntoTest, TheDisplayHandsOutSurfacesByFlags) {
    EXPECT_EQ(display->createPixelSurface(16, 16, kPixels32Alpha, kSurfaceNoDisplaySurface), nullptr);
    int32_t past = display->context()->maxTextureSize + 1;
    EXPECT_EQ(display->createPixelSurface(past, 4, kPixels32Alpha, kSurfaceRenderTarget), nullptr);
    std::unique_ptr<PixelSurface> plain(display->createPixelSurface(16, 16, kPixels32Alpha, kSurfaceCreatable));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->lock(nullptr, 0));
    EXPECT_TRUE(plain->pixels());
    plain->unlock(kUnlockNoUpload);
}

// The scratch grows to the larger of each side and never shrinks.
TEST_F(RenderIntoTest, TheScratchTextureOnlyGrows) {
    GlDisplaySurface::ScratchTexture a = display->growScratch(256, 128);
    ASSERT_NE(a.name, 0u);
    EXPECT_EQ(a.width, 256);
    EXPECT_EQ(a.height, 128);
    GlDisplaySurface::ScratchTexture b = display->growScratch(100, 300);
    EXPECT_EQ(b.width, 256);
    EXPECT_EQ(b.height, 300);
    GlDisplaySurface::ScratchTexture c = display->growScratch(10, 10);
    EXPECT_EQ(c.name, b.name);
    EXPECT_EQ(c.height, 300);
    EXPECT_TRUE(noGlErrorPending());
}

// GPU textures filled and drawn into through a copy target, then read
// through a framebuffer (rows as the renderer draws them: the flipped
// renderer's top row is the texture's last GL row).
TEST_F(RenderIntoTest, TexturesAreFilledAndDrawnIntoThroughACopyTarget) {
    std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
    ASSERT_TRUE(texture->allocate(renderer, 32, 16, kTexelRgba));
    EXPECT_TRUE(texture->canRenderInto(renderer));
    std::vector<uint32_t> zero(32 * 16, 0);
    ASSERT_TRUE(texture->upload(renderer, 0, 0, 32, 16, reinterpret_cast<uint8_t*>(zero.data()), 128, kTexelRgba,
                                nullptr));
    ASSERT_TRUE(texture->fillRect(renderer, SRECT{0, 32, 0, 16}, 0xff0000ff));
    ASSERT_TRUE(texture->fillRect(renderer, SRECT{4, 12, 2, 6}, 0xffff0000));
    std::unique_ptr<GpuTexture> source(renderer->createTexture(this));
    ASSERT_TRUE(source->allocate(renderer, 4, 4, kTexelRgba));
    std::vector<uint32_t> green(16, 0xff00ff00u);  // R G B A bytes 00 ff 00 ff
    ASSERT_TRUE(source->upload(renderer, 0, 0, 4, 4, reinterpret_cast<uint8_t*>(green.data()), 16, kTexelRgba,
                               nullptr));
    GpuTextureView view(source.get(), 0);
    ASSERT_TRUE(texture->drawTexture(renderer, &view, SRECT{0, 4, 0, 4}, SRECT{20, 28, 8, 12}, kBlendNone));

    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name(), 0);
    std::vector<uint8_t> rgba = readPixels(0, 0, 32, 16);
    glDeleteFramebuffers(1, &reader);
    display->markStateStale(kStateAll);
    // Row y from the top is GL row 15 - y.
    auto at = [&](int32_t x, int32_t y) { return pixelAt(rgba, 32, x, 15 - y); };
    EXPECT_EQ(at(0, 0), 0x0000ffffu);
    EXPECT_EQ(at(5, 3), 0xff0000ffu);
    EXPECT_EQ(at(12, 3), 0x0000ffffu);
    EXPECT_EQ(at(21, 9), 0x00ff00ffu);
    EXPECT_EQ(at(19, 9), 0x0000ffffu);
    EXPECT_EQ(at(21, 12), 0x0000ffffu);
    // A texture without a name draws nothing.
    std::unique_ptr<GpuTexture> empty(renderer->createTexture(this));
    EXPECT_FALSE(empty->fillRect(renderer, SRECT{0, 1, 0, 1}, 0xffffffff));
    EXPECT_TRUE(noGlErrorPending());
}

// The window display draws Stage3D layers through its renderer: pending
// clears land first, the layer goes over them.
TEST_F(RenderIntoTest, TheWindowDisplayCompositesAStage3DLayer) {
    SRECT whole{0, 64, 0, 48};
    ASSERT_TRUE(renderer->beginFrame(display->windowSurface()->target(), &whole, 1, 0xff808080));
    Stage3DDisplayTarget layer(display.get(), 1);  // not the device layer: a slot
    layer.destination = SRECT{8, 24, 4, 20};
    layer.source = SRECT{0, 1, 0, 1};
    ASSERT_TRUE(display->setStage3DLayer(&layer, 0));
    display->compositeStage3D();
    renderer->endFrame();
    BgraRows shown = readSurface(*display->windowSurface());
    EXPECT_EQ(shown[10 * 64 + 10], 0xff000000u);  // the target's black texel
    EXPECT_EQ(shown[30 * 64 + 30], 0xff808080u);
    display->setStage3DLayer(nullptr, 0);
    EXPECT_TRUE(noGlErrorPending());
}

}  // namespace
}  // namespace tuvo
