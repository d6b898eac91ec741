// What the GPU renderer's tests share: a window display that owns a
// renderer, and the display's back buffer as the renderer's target.
#pragma once

#include <memory>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/render/gpu/GlScreenTarget.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class RendererDisplay final : public GlDisplaySurface {
public:
    RendererDisplay(GlStageHost* host, int32_t width, int32_t height) : GlDisplaySurface(host, width, height) {}
    ~RendererDisplay() override {
        delete renderer;
        renderer = nullptr;
    }
    int32_t kind() const override { return kDisplayWindowGl; }
    void beginFrame() override {}
    void composeFrame() override {}
    GpuRenderer* renderer = nullptr;

protected:
    void releaseRendererResources() override {
        if (renderer)
            renderer->releaseResources();
    }
};

// A texture of the renderer as something it can draw, with the source
// flags a test states. A padded source (kSourceSmallerThanTexture) names
// the bitmap's size in the texture's top-left corner as its allocated size;
// any other is its texture's size.
class TextureImage final : public GpuTextureSource {
public:
    TextureImage(GpuTexture* t, uint32_t flags, int32_t allocatedWidth = 0, int32_t allocatedHeight = 0)
        : texture(t), flags_(flags), allocatedWidth_(allocatedWidth), allocatedHeight_(allocatedHeight) {}
    bool bind(GpuRenderer* r, int32_t unit, int32_t, int32_t mode) override { return texture->bind(r, unit, mode); }
    void unbind(GpuRenderer* r, int32_t unit) override { texture->unbind(r, unit); }
    void release(GpuRenderer* r, GlNameRelease names) override { texture->release(r, names); }
    int32_t width() const override { return texture->width(); }
    int32_t height() const override { return texture->height(); }
    int32_t allocatedWidth() const override { return allocatedWidth_ ? allocatedWidth_ : width(); }
    int32_t allocatedHeight() const override { return allocatedHeight_ ? allocatedHeight_ : height(); }
    uint32_t sourceFlags() const override { return flags_; }
    GpuTexture* texture;

private:
    uint32_t flags_;
    int32_t allocatedWidth_, allocatedHeight_;
};

class RendererTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    // The drawable as premultiplied 0xAARRGGBB, top row first.
    std::vector<uint32_t> drawn() {
        std::vector<uint8_t> rgba = readDrawable(*display);
        std::vector<uint32_t> out(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t p = pixelAt(rgba, kWidth, x, y);  // R G B A
                out[size_t(y) * kWidth + size_t(x)] = (p & 0xff) << 24 | p >> 8;
            }
        return out;
    }

    void SetUp() override {
        egl = openTestEgl();
        if (!egl)
            GTEST_SKIP() << "no EGL device";
        host = std::make_unique<TestStageHost>(egl.get(), kWidth, kHeight);
        display = std::make_unique<RendererDisplay>(host.get(), kWidth, kHeight);
        ASSERT_TRUE(display->createGl());
        display->renderer = new GpuRenderer(display.get());
        ASSERT_TRUE(display->renderer->initialize());
        renderer = display->renderer;
        target = std::make_unique<GlScreenTarget>(display.get());
        renderer->setAntiAliasFactor(1);
    }

    // One frame over the whole target cleared to a colour.
    bool beginWholeFrame(uint32_t argb) {
        SRECT whole{0, kWidth, 0, kHeight};
        return renderer->beginFrame(target.get(), &whole, 1, argb);
    }

    // A frame over opaque black with width x height pixels of the image,
    // one texel a pixel and unsmoothed, from the top-left corner.
    bool drawImageFrame(GpuTextureSource& image, int32_t width, int32_t height) {
        if (!beginWholeFrame(0xff000000u))
            return false;
        RenderState state;
        state.colorTransform.setIdentity();
        BitmapPaint paint;
        paint.image = &image;
        paint.smooth = 0;
        bool ok = renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr) &&
                  renderer->fillRect(0, 0, static_cast<float>(width), static_cast<float>(height));
        renderer->endFrame();
        return ok;
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<RendererDisplay> display;
    std::unique_ptr<GlScreenTarget> target;
    GpuRenderer* renderer = nullptr;
};

}  // namespace tuvo
