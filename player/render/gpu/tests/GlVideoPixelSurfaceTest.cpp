// Video pixel surfaces of the window and off-screen displays on llvmpipe
// (ES 3.2 and ES 2.0): YUV 4:2:0 rows (odd sizes, partial row ranges,
// luma with alpha) drawn through the luma and chroma blit program against
// the codecs' own converter; B G R A and 24-bit rows drawn swizzled; what
// the displays refuse; the filter of a bind; the picture drawn again
// after the context's objects were lost; and the surface drawn by the GPU
// renderer through its own YUV programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlOffscreenSurface.h"
#include "player/render/gl/GlVideoPixelSurface.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/VideoPixelSurfaceSource.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/render/gpu/tests/YuvTestFrames.h"

namespace tuvo {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;

enum class DisplayKind { Window, Offscreen };

class VideoPixelSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl);
        host = std::make_unique<TestStageHost>(egl.get(), kWidth, kHeight);
    }
    void TearDown() override { display.reset(); }

    // One display a context: the old one goes first.
    GlDisplaySurface* open(DisplayKind kind) {
        display.reset();
        if (kind == DisplayKind::Window)
            display.reset(GlScreenSurface::create(host.get(), kWidth, kHeight));
        else
            display.reset(GlOffscreenSurface::create(host.get(), kWidth, kHeight));
        return display.get();
    }

    GlVideoPixelSurface* make(int32_t w, int32_t h, uint32_t flags) {
        return static_cast<GlVideoPixelSurface*>(display->createVideoPixelSurface(w, h, flags));
    }

    // The surface's frame one texel a pixel from the drawable's top-left
    // corner through the blit program its layout code names, over opaque
    // black; the frame's pixels as 0xRRGGBBAA, top row first. zoom > 1
    // draws the frame that many times larger and reads all of it.
    std::vector<uint32_t> draw(GlVideoPixelSurface& surface, GlVideoPixelSurface::Smoothing smoothing,
                               const BlitColorMatrix* matrix, float lumaOffset, int32_t zoom = 1) {
        std::vector<uint32_t> out;
        display->makeCurrent();
        display->bindFramebuffer(0);
        display->setViewportSize(kWidth, kHeight, 1.0f);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!surface.bind(0, smoothing))
            return out;
        int32_t fw = surface.planes().frameWidth(), fh = surface.planes().frameHeight();
        float u = static_cast<float>(fw) * surface.inverseWidth(), v = static_cast<float>(fh) * surface.inverseHeight();
        float w = static_cast<float>(fw * zoom), h = static_cast<float>(fh * zoom);
        const float proj[4] = {2.0f / kWidth, -2.0f / kHeight, -1.0f, 1.0f};
        const BlitVertex quad[4] = {{0, 0, 0, 0}, {w, 0, u, 0}, {0, h, 0, v}, {w, h, u, v}};
        BlitColorMatrix pair{};
        if (matrix)
            pair = lumaChromaPairMatrix(*matrix);
        display->blitResource()->set.drawQuad(proj, quad, matrix ? &pair : nullptr, 0, surface.layoutCode(),
                                              lumaOffset);
        surface.unbind(0);
        EXPECT_TRUE(noGlErrorPending());
        std::vector<uint8_t> rgba = readDrawable(*display);
        // GL rows are bottom-up: the drawable's top row is its last.
        for (int32_t y = 0; y < fh * zoom; ++y)
            for (int32_t x = 0; x < fw * zoom; ++x)
                out.push_back(pixelAt(rgba, kWidth, x, kHeight - 1 - y));
        return out;
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<GlDisplaySurface> display;
};

const BlitColorMatrix kBt601 = lumaCbCrMatrixOf(1.596027f, -0.391762f, -0.812967f, 2.017230f, false);

// Rows handed over in three ranges that do not fall on chroma rows.
bool uploadInPieces(GlVideoPixelSurface& surface, const YuvTestPlanes& p, const std::vector<uint8_t>& alpha) {
    const uint8_t* planes[4] = {p.luma.data(), p.cb.data(), p.cr.data(), alpha.empty() ? nullptr : alpha.data()};
    int32_t cuts[] = {0, 7, 16, p.height};
    for (int i = 0; i < 3; ++i)
        if (!surface.uploadYuvRows(planes, cuts[i], cuts[i + 1] - cuts[i], p.width, p.chromaStride(), p.width))
            return false;
    return true;
}

TEST_F(VideoPixelSurfaceTest, YuvRowsShowAsTheCodecsConverterMakesThemOnBothDisplays) {
    constexpr int32_t w = 37, h = 23;  // odd: the last chroma column and row cover one pixel
    YuvTestPlanes planes = videoRangeTestPlanes(w, h);
    std::vector<uint32_t> want = codecsConversionOf(planes, 0, 0);
    std::vector<uint8_t> alpha(size_t(w) * h);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        DisplayKind kind;
        bool withAlpha;
    } cases[] = {{DisplayKind::Window, false},
                 {DisplayKind::Window, true},
                 {DisplayKind::Offscreen, false},
                 {DisplayKind::Offscreen, true}};
    for (const Case& c : cases) {
        std::string label = std::string(c.kind == DisplayKind::Window ? "window" : "offscreen") +
                            (c.withAlpha ? " with alpha" : "");
        ASSERT_NE(open(c.kind), nullptr) << label;
        uint32_t flags = kSurfaceVideoPlanes | (c.withAlpha ? kSurfaceVideoAlpha : 0u);
        std::unique_ptr<GlVideoPixelSurface> surface(make(w, h, flags));
        ASSERT_NE(surface, nullptr) << label;
        EXPECT_EQ(surface->layoutCode(), kVideoLayoutLumaChromaPair);
        EXPECT_EQ(surface->textureFlags(), c.withAlpha ? 0x54u : 0x48u);
        EXPECT_EQ(surface->planes().planeWidth(0), 64);
        EXPECT_EQ(surface->planes().planeHeight(1), 16);
        EXPECT_TRUE(surface->planes().hasTextures());
        // New planes read as neutral grey: luma 127 with neutral chroma
        // (127 is one step short of 128) is a grey near 128.
        std::vector<uint32_t> grey = draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, &kBt601, 16.0f);
        ASSERT_EQ(grey.size(), size_t(w) * h) << label;
        EXPECT_NEAR(static_cast<int>(grey[0] >> 24), 128, 4) << label;

        ASSERT_TRUE(uploadInPieces(*surface, planes, c.withAlpha ? alpha : std::vector<uint8_t>())) << label;
        std::vector<uint32_t> got = draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, &kBt601, 16.0f);
        ASSERT_EQ(got.size(), size_t(w) * h) << label;
        EXPECT_EQ(yuvChannelMismatches(got, want, 3, label), 0) << label;
        if (c.withAlpha) {
            // Luma and alpha interleaved in the luma plane.
            const std::vector<uint8_t>& luma = surface->planes().planeBytes(0);
            size_t row = size_t(surface->planes().planeWidth(0)) * 2;
            EXPECT_EQ(luma[row * 5 + 2 * 3], planes.luma[size_t(5) * w + 3]);
            EXPECT_EQ(luma[row * 5 + 2 * 3 + 1], alpha[size_t(5) * w + 3]);
        }
    }
}

TEST_F(VideoPixelSurfaceTest, BgraAndTwentyFourBitRowsAreDrawnSwizzled) {
    ASSERT_NE(open(DisplayKind::Window), nullptr);
    constexpr int32_t w = 5, h = 3;
    RgbTestRows rows = rgbTestRows(w, h);
    const std::vector<uint8_t>& bgra = rows.bgra;
    const std::vector<uint8_t>& bgr = rows.bgr;
    for (bool bgr24 : {false, true}) {
        std::unique_ptr<GlVideoPixelSurface> surface(make(w, h, kSurfaceVideoPlanes));
        ASSERT_NE(surface, nullptr);
        // YUV planes take no RGB rows.
        EXPECT_FALSE(surface->uploadRgbRows(bgra.data(), w * 4, false));
        ASSERT_TRUE(surface->setRgbaLayout());
        EXPECT_EQ(surface->layoutCode(), kVideoLayoutRgba);
        EXPECT_EQ(surface->textureFlags(), 0x45u);
        EXPECT_EQ(surface->planes().planeCount(), 1);
        const uint8_t* yuv[4] = {bgr.data(), bgr.data(), bgr.data(), nullptr};
        EXPECT_FALSE(surface->uploadYuvRows(yuv, 0, h, w, w, 0));
        ASSERT_TRUE(surface->uploadRgbRows(bgr24 ? bgr.data() : bgra.data(), bgr24 ? w * 3 : w * 4, bgr24));
        // A widened pixel is opaque.
        EXPECT_EQ(surface->planes().planeBytes(0)[3], 255);
        std::vector<uint32_t> got = draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, nullptr, 0.0f);
        ASSERT_EQ(got.size(), size_t(w) * h);
        for (int32_t i = 0; i < w * h; ++i)
            EXPECT_EQ(got[size_t(i)], rows.rgbaAt(i)) << i << (bgr24 ? " 24-bit" : " 32-bit");
    }
}

TEST_F(VideoPixelSurfaceTest, WhatTheDisplaysRefuseGivesNoSurfaceAndDrawsNothing) {
    for (DisplayKind kind : {DisplayKind::Window, DisplayKind::Offscreen}) {
        ASSERT_NE(open(kind), nullptr);
        EXPECT_EQ(display->createVideoPixelSurface(16, 16, 0), nullptr);
        EXPECT_EQ(display->createVideoPixelSurface(0, 16, kSurfaceVideoPlanes), nullptr);
        EXPECT_EQ(display->createVideoPixelSurface(16, 0, kSurfaceVideoPlanes), nullptr);
        // A texture past the context's limit cannot be made.
        int32_t limit = display->context()->maxTextureSize;
        display->context()->maxTextureSize = 64;
        EXPECT_EQ(display->createVideoPixelSurface(65, 8, kSurfaceVideoPlanes), nullptr);
        display->context()->maxTextureSize = limit;
        EXPECT_TRUE(noGlErrorPending());
    }
    // A surface whose planes were never made binds nothing, and a refused
    // allocation leaves it that way.
    GlVideoPixelSurface bare(display.get(), 65, 8, kSurfaceVideoPlanes);
    EXPECT_EQ(bare.layoutCode(), kVideoLayoutUnknown);
    EXPECT_FALSE(bare.bind(0, GlVideoPixelSurface::Smoothing::Nearest));
    int32_t limit = display->context()->maxTextureSize;
    display->context()->maxTextureSize = 64;
    EXPECT_FALSE(bare.allocate());
    display->context()->maxTextureSize = limit;
    EXPECT_EQ(bare.planes().planeCount(), 0);
    EXPECT_FALSE(bare.bind(0, GlVideoPixelSurface::Smoothing::Nearest));
    std::vector<uint8_t> luma(65 * 8, 200), chroma(33 * 4, 128);
    const uint8_t* planes[4] = {luma.data(), chroma.data(), chroma.data(), nullptr};
    EXPECT_FALSE(bare.uploadYuvRows(planes, 0, 8, 65, 33, 0));
    EXPECT_EQ(draw(bare, GlVideoPixelSurface::Smoothing::Nearest, &kBt601, 16.0f).size(), 0u);
    // Without luma or with a zero luma stride no rows are taken.
    std::unique_ptr<GlVideoPixelSurface> surface(make(8, 8, kSurfaceVideoPlanes));
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->uploadYuvRows(planes, 0, 8, 0, 4, 0));
    const uint8_t* noLuma[4] = {nullptr, chroma.data(), chroma.data(), nullptr};
    EXPECT_FALSE(surface->uploadYuvRows(noLuma, 0, 8, 8, 4, 0));
    EXPECT_FALSE(surface->uploadYuvRows(nullptr, 0, 8, 8, 4, 0));
}

TEST_F(VideoPixelSurfaceTest, TheFilterAskedForAppliesToTheBindThatAsks) {
    ASSERT_NE(open(DisplayKind::Window), nullptr);
    std::unique_ptr<GlVideoPixelSurface> surface(make(2, 1, kSurfaceVideoPlanes));
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->setRgbaLayout());
    const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};  // black, white
    ASSERT_TRUE(surface->uploadRgbRows(pixels, 8, false));
    // Eight times larger: nearest shows only black and white, linear the
    // ramp between them.
    auto inBetween = [](const std::vector<uint32_t>& got) {
        int n = 0;
        for (uint32_t p : got)
            n += (p >> 24) > 8 && (p >> 24) < 247;
        return n;
    };
    EXPECT_EQ(inBetween(draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, nullptr, 0.0f, 8)), 0);
    EXPECT_GT(inBetween(draw(*surface, GlVideoPixelSurface::Smoothing::Linear, nullptr, 0.0f, 8)), 0);
    EXPECT_EQ(inBetween(draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, nullptr, 0.0f, 8)), 0);
}

TEST_F(VideoPixelSurfaceTest, APictureIsDrawnAgainAfterTheContextsObjectsWereLost) {
    constexpr int32_t w = 21, h = 13;
    YuvTestPlanes planes = videoRangeTestPlanes(w, h);
    for (DisplayKind kind : {DisplayKind::Window, DisplayKind::Offscreen}) {
        ASSERT_NE(open(kind), nullptr);
        std::unique_ptr<GlVideoPixelSurface> surface(make(w, h, kSurfaceVideoPlanes));
        ASSERT_NE(surface, nullptr);
        const uint8_t* p[4] = {planes.luma.data(), planes.cb.data(), planes.cr.data(), nullptr};
        ASSERT_TRUE(surface->uploadYuvRows(p, 0, h, w, planes.chromaStride(), 0));
        std::vector<uint32_t> before = draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, &kBt601, 16.0f);
        ASSERT_EQ(before.size(), size_t(w) * h);
        display->destroyGl();
        EXPECT_FALSE(surface->planes().hasTextures());
        ASSERT_TRUE(display->createGl());
        std::vector<uint32_t> after = draw(*surface, GlVideoPixelSurface::Smoothing::Nearest, &kBt601, 16.0f);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(surface->planes().hasTextures());
    }
    // A surface that outlives its display only frees its planes.
    std::unique_ptr<GlVideoPixelSurface> orphan(make(8, 8, kSurfaceVideoPlanes));
    ASSERT_NE(orphan, nullptr);
    display.reset();
    orphan.reset();
}

class VideoPixelSurfaceRender : public RendererTest {};

TEST_F(VideoPixelSurfaceRender, TheRendererDrawsTheSurfacesPlanesAsTheCodecsConverterMakesThem) {
    constexpr int32_t w = 29, h = 19;
    YuvTestPlanes yuv = videoRangeTestPlanes(w, h);
    RgbTestRows rgb = rgbTestRows(w, h);
    std::vector<uint32_t> converted = codecsConversionOf(yuv, 0, 0);
    for (bool rgba : {false, true}) {
        std::unique_ptr<GlVideoPixelSurface> surface(
            static_cast<GlVideoPixelSurface*>(display->createVideoPixelSurface(w, h, kSurfaceVideoPlanes)));
        ASSERT_NE(surface, nullptr);
        if (rgba) {
            ASSERT_TRUE(surface->setRgbaLayout());
            ASSERT_TRUE(surface->uploadRgbRows(rgb.bgra.data(), w * 4, false));
        } else {
            const uint8_t* planes[4] = {yuv.luma.data(), yuv.cb.data(), yuv.cr.data(), nullptr};
            ASSERT_TRUE(surface->uploadYuvRows(planes, 0, h, w, yuv.chromaStride(), 0));
        }
        VideoPixelSurfaceSource source(surface.get());
        ASSERT_TRUE(drawImageFrame(source, w, h)) << rgba;
        std::vector<uint8_t> drawable = readDrawable(*display);
        std::vector<uint32_t> got;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                got.push_back(pixelAt(drawable, kWidth, x, y));  // R G B A
        if (rgba) {
            for (int32_t i = 0; i < w * h; ++i)
                EXPECT_EQ(got[size_t(i)], rgb.rgbaAt(i)) << i;
        } else {
            EXPECT_EQ(yuvChannelMismatches(got, converted, 3, "renderer"), 0);
        }
    }
}

}  // namespace
}  // namespace tuvo
