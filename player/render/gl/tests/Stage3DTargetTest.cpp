// The Stage3D display target and the display's Stage3D layers: sample
// counts and extension names, the letterbox bands cleared after a present,
// the back buffer read into a bitmap, sampling a target that has presented
// nothing, the off-screen display blending its 2D frame over a layer, the
// scope around Stage3D's GL work (claims, resets, the background), the
// depth-and-stencil match and the layers' areas marked dirty in the stage.
// A small device of the test stands in for Stage3D's: it draws by clearing
// the window.
#include <cstring>
#include <memory>
#include <vector>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlOffscreenSurface.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/gl/Stage3DDevice.h"
#include "player/render/gl/Stage3DDisplayTarget.h"
#include "player/render/gl/Stage3DGlScope.h"
#include "player/render/gl/GlStateLock.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

// A host that records what a scope asks of it.
class RecordingGlHost final : public Stage3DGlHost {
public:
    bool beginAccess() override {
        ++begins;
        return grant;
    }
    void endAccess() override { ++ends; }
    GlStateLock& stateLock() const override { return lock; }
    bool prepare(bool resetState) override {
        resets.push_back(resetState);
        heldWhilePreparing = lock.heldByThisThread();
        return prepared;
    }
    void finish() override { ++finishes; }
    GpuPlayerLink* gpuPlayer() const override { return const_cast<TestGpuPlayer*>(&player); }
    void setClaim(int32_t kind, const void* owner) {
        GlStateLocker locker(lock);
        lock.claim(kind, owner);
    }

    mutable GlStateLock lock;
    TestGpuPlayer player;
    bool grant = true;
    bool prepared = true;
    int begins = 0, ends = 0, finishes = 0;
    std::vector<bool> resets;
    bool heldWhilePreparing = false;
};

// Draws into the window (no texture of its own); reads the window back.
class WindowStage3DDevice final : public Stage3DDevice {
public:
    WindowStage3DDevice(GlDisplaySurface* display, int32_t width, int32_t height)
        : display_(display), width_(width), height_(height) {}
    int32_t backBufferWidth() const override { return width_; }
    int32_t backBufferHeight() const override { return height_; }
    bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, bool opaque) override {
        display_->bindFramebuffer(0);
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
                uint8_t* q = pixels + static_cast<int64_t>(y) * rowBytes + 4 * x;
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = opaque ? 255 : p[3];
            }
        return true;
    }
    // Stage3D's clear of its back buffer.
    void clearTo(float r, float g, float b) {
        display_->bindFramebuffer(0);
        display_->setScissor(nullptr);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

private:
    GlDisplaySurface* display_;
    int32_t width_, height_;
};

// Draws into a texture of its own (the name is only handed on).
class TextureStage3DDevice final : public Stage3DDevice {
public:
    int32_t backBufferWidth() const override { return 100; }
    int32_t backBufferHeight() const override { return 60; }
    uint32_t backBufferTexture() const override { return 7; }
    bool readBackBuffer(uint8_t*, int32_t, int32_t, int32_t, bool) override { return false; }
};

// A layer with a texture of one colour.
class OneColourLayer final : public Stage3DLayer {
public:
    explicit OneColourLayer(uint32_t rgba) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        std::vector<uint32_t> texels(32 * 32, rgba);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~OneColourLayer() override { glDeleteTextures(1, &texture_); }
    bool bindForSampling() override {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        return true;
    }
    void texelSize(float out[2]) const override { out[0] = out[1] = 1.0f / 32; }

private:
    GLuint texture_ = 0;
};

// A layer that is never drawn (the invalidation test needs no GL).
class OneColourLayerStandIn final : public Stage3DLayer {
public:
    bool bindForSampling() override { return false; }
    void texelSize(float out[2]) const override { out[0] = out[1] = 1.0f; }
};

class Stage3DTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        if (!egl)
            GTEST_SKIP() << "no EGL device";
        host = std::make_unique<TestStageHost>(egl.get(), 64, 48);
        display = std::make_unique<TestWindowDisplay>(host.get(), 64, 48);
        ASSERT_TRUE(display->createGl());
    }
    uint32_t shownAt(int32_t x, int32_t y) {
        std::vector<uint8_t> pixels = readDrawable(*display);
        return pixelAt(pixels, 64, x, 47 - y);  // the drawable's rows run bottom-up
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
};

TEST(Stage3DTargetRules, SampleCountsAndExtensionNames) {
    const int32_t levels[][2] = {{-1, 0}, {0, 0}, {1, 2}, {2, 4}, {3, 4}, {7, 4}};
    for (const auto& l : levels)
        EXPECT_EQ(stage3DSampleCount(l[0]), l[1]) << l[0];
    const char* list = "GL_A GL_OES_x GL_OES_xy GL_last";
    EXPECT_TRUE(extensionListHasName(list, "GL_OES_x"));
    EXPECT_TRUE(extensionListHasName(list, "GL_OES_xy"));
    EXPECT_TRUE(extensionListHasName(list, "GL_last"));
    EXPECT_FALSE(extensionListHasName(list, "GL_OES"));
    EXPECT_FALSE(extensionListHasName(list, "GL_la"));
    EXPECT_FALSE(extensionListHasName(nullptr, "GL_A"));
    EXPECT_FALSE(extensionListHasName(list, ""));
}

// The claim a scope leaves on the state lock and whether it asks the host
// to reset the GL state, from the claim it finds.
TEST(Stage3DGlScopeRules, ClaimsAreMadeKeptOrLeftAndTheStateResetUnlessTheClaimWasOurs) {
    int device = 0, other = 0;
    const void* const dev = &device;
    const void* const oth = &other;
    struct Case {
        const char* name;
        int32_t oldKind;
        const void* oldOwner;
        int32_t kind;
        const void* owner;
        int32_t keptKind;
        const void* keptOwner;
        bool force;
        int32_t newKind;
        const void* newOwner;
        bool reset;
    };
    const Case cases[] = {
        {"first use", kClaimNobody, nullptr, kClaimStage3DSecondary, dev, kClaimStage3DPrimary, dev, false,
         kClaimStage3DSecondary, dev, true},
        {"same claim again", kClaimStage3DSecondary, dev, kClaimStage3DSecondary, dev, kClaimStage3DPrimary, dev,
         false, kClaimStage3DSecondary, dev, false},
        {"same claim forced", kClaimStage3DSecondary, dev, kClaimStage3DSecondary, dev, kClaimStage3DPrimary, dev,
         true, kClaimStage3DSecondary, dev, true},
        {"kept claim stays", kClaimStage3DPrimary, dev, kClaimStage3DSecondary, dev, kClaimStage3DPrimary, dev,
         false, kClaimStage3DPrimary, dev, true},
        {"kept kind of another owner", kClaimStage3DPrimary, oth, kClaimStage3DSecondary, dev,
         kClaimStage3DPrimary, dev, false, kClaimStage3DSecondary, dev, true},
        {"nothing kept", kClaimStage3DPrimary, dev, kClaimStage3DSecondary, dev, kClaimNotKept, dev, false,
         kClaimStage3DSecondary, dev, true},
        {"the renderer's frame taken over", kClaimRendererFrame, nullptr, kClaimStage3DSecondary, dev,
         kClaimStage3DPrimary, dev, false, kClaimStage3DSecondary, dev, true},
        {"no claim made", kClaimRendererFrame, nullptr, kClaimNone, nullptr, kClaimNotKept, nullptr, false,
         kClaimRendererFrame, nullptr, true},
        {"a present after a present", kClaimPresent, nullptr, kClaimPresent, nullptr, kClaimNotKept, nullptr,
         false, kClaimPresent, nullptr, false},
    };
    for (const Case& c : cases) {
        RecordingGlHost host;
        host.setClaim(c.oldKind, c.oldOwner);
        {
            Stage3DGlScope scope(&host, c.kind, c.owner, c.keptKind, c.keptOwner, c.force);
            EXPECT_TRUE(scope.usable()) << c.name;
            EXPECT_EQ(host.lock.claimKind(), c.newKind) << c.name;
            EXPECT_EQ(host.lock.claimOwner(), c.newOwner) << c.name;
        }
        ASSERT_EQ(host.resets.size(), 1u) << c.name;
        EXPECT_EQ(host.resets[0], c.reset) << c.name;
        EXPECT_TRUE(host.heldWhilePreparing) << c.name;
        EXPECT_FALSE(host.lock.heldByThisThread()) << c.name;
        EXPECT_EQ(host.begins, 1) << c.name;
        EXPECT_EQ(host.finishes, 1) << c.name;
        EXPECT_EQ(host.ends, 1) << c.name;
    }
}

// Refused access, a failed prepare and an application in the background:
// what the scope runs of the host and what it leaves held.
TEST(Stage3DGlScopeRules, RefusedAccessFailedPreparationAndTheBackground) {
    int device = 0;
    {
        RecordingGlHost host;
        host.grant = false;
        {
            Stage3DGlScope scope(&host, kClaimStage3DSecondary, &device, kClaimStage3DPrimary, &device, false);
            EXPECT_TRUE(scope.failed());
            EXPECT_FALSE(scope.acquired());
            EXPECT_TRUE(host.lock.heldByThisThread());
        }
        EXPECT_TRUE(host.resets.empty());
        EXPECT_EQ(host.finishes + host.ends, 0);
        EXPECT_FALSE(host.lock.heldByThisThread());
    }
    {
        RecordingGlHost host;
        host.prepared = false;
        {
            Stage3DGlScope scope(&host, kClaimStage3DSecondary, &device, kClaimStage3DPrimary, &device, false);
            EXPECT_TRUE(scope.failed());
            EXPECT_TRUE(scope.acquired());
        }
        EXPECT_EQ(host.finishes, 0);
        EXPECT_EQ(host.ends, 1);
        EXPECT_FALSE(host.lock.heldByThisThread());
    }
    {
        RecordingGlHost host;
        host.player.inBackground = true;
        host.setClaim(kClaimRendererFrame, nullptr);
        {
            Stage3DGlScope scope(&host, kClaimStage3DSecondary, &device, kClaimStage3DPrimary, &device, false);
            EXPECT_TRUE(scope.failed());
            EXPECT_FALSE(scope.acquired());
            EXPECT_FALSE(host.lock.heldByThisThread());
        }
        EXPECT_EQ(host.player.backgroundRefusals, 1);
        EXPECT_EQ(host.begins + host.finishes + host.ends, 0);
        EXPECT_TRUE(host.resets.empty());
        EXPECT_EQ(host.lock.claimKind(), kClaimRendererFrame);
    }
}

TEST(Stage3DTargetRules, DepthAndStencilMatchUnlessThePlayerFixedOtherwise) {
    EXPECT_TRUE(depthAndStencilMatches(nullptr, true));
    EXPECT_TRUE(depthAndStencilMatches(nullptr, false));
    // fixed, the player's wish, the request, matches
    const bool cases[][4] = {
        {false, false, true, true}, {false, true, false, true}, {true, false, false, true},
        {true, true, true, true},   {true, false, true, false}, {true, true, false, false},
    };
    for (const auto& c : cases) {
        TestGpuPlayer player;
        player.fixedDepthAndStencil = c[0];
        player.depthAndStencil = c[1];
        EXPECT_EQ(depthAndStencilMatches(&player, c[2]), c[3]) << c[0] << c[1] << c[2];
    }
}

TEST_F(Stage3DTargetTest, TheTargetAnswersForTheDisplaysContext) {
    Stage3DDisplayTarget target(display.get(), 0);
    EXPECT_EQ(display->stage3DDeviceLayer(0), &target);
    EXPECT_EQ(display->stage3DDeviceLayer(1), nullptr);
    std::string first = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    first = first.substr(0, first.find(' '));
    EXPECT_TRUE(target.hasExtension(first.c_str()));
    EXPECT_FALSE(target.hasExtension(first.substr(0, first.size() - 1).c_str()));
    // The player asks for no depth and stencil.
    EXPECT_TRUE(target.configureBackBuffer(7, false));
    EXPECT_TRUE(display->stage3DOwnsScreen());
    EXPECT_FALSE(target.configureBackBuffer(7, true));
    EXPECT_EQ(target.configuredValue(), 7u);
    EXPECT_TRUE(target.setAntiAlias(2));
    EXPECT_TRUE(display->multisampleRequested());
    WindowStage3DDevice device(display.get(), 100, 60);
    target.attachDevice(&device);
    float texel[2];
    target.texelSize(texel);
    EXPECT_FLOAT_EQ(texel[0], 1.0f / 128);
    EXPECT_FLOAT_EQ(texel[1], 1.0f / 64);
    target.setSize(1024, 768);
    target.setViewport(SRECT{100, 900, 50, 700});
    EXPECT_EQ(target.viewportX(), 100);
    EXPECT_EQ(target.viewportY(), 68);
    EXPECT_EQ(target.viewportWidth(), 800);
    EXPECT_EQ(target.viewportHeight(), 650);
    target.dispose();
    EXPECT_FALSE(target.hasExtension(first.c_str()));
    EXPECT_FALSE(target.present());
    EXPECT_FALSE(target.prepare(false));
    EXPECT_FALSE(display->stage3DOwnsScreen());
}

// After a present, the bands of the back buffer outside the viewport are
// cleared to the stage's colour; the viewport keeps what Stage3D drew.
TEST_F(Stage3DTargetTest, PrepareAfterAPresentClearsTheLetterboxBands) {
    auto target = std::make_unique<Stage3DDisplayTarget>(display.get(), 0);
    WindowStage3DDevice device(display.get(), 64, 48);
    target->attachDevice(&device);
    target->setSize(64, 48);
    target->setViewport(SRECT{10, 50, 5, 40});
    EXPECT_TRUE(target->prepare(false));  // nothing presented yet: nothing cleared
    device.clearTo(1, 0, 0);
    int32_t frames = display->frames;
    ASSERT_TRUE(target->present());
    EXPECT_TRUE(target->letterboxClearPending());
    device.clearTo(1, 0, 0);
    ASSERT_TRUE(target->prepare(false));
    EXPECT_FALSE(target->letterboxClearPending());
    EXPECT_EQ(display->frames, frames);  // Stage3D owns the screen: no 2D frame starts
    const uint32_t red = 0xff0000ffu, stage = rgbaOf(0x336699);
    const int32_t probes[][3] = {
        {30, 4, 0},  {30, 5, 1},  {30, 39, 1}, {30, 40, 0}, {9, 20, 0},  {10, 20, 1},
        {49, 20, 1}, {50, 20, 0}, {0, 0, 0},   {63, 47, 0}, {5, 45, 0},  {60, 2, 0},
    };
    for (const auto& p : probes)
        EXPECT_EQ(shownAt(p[0], p[1]), p[2] ? red : stage) << p[0] << "," << p[1];
    // With an empty viewport the layer is composited: the 2D frame starts.
    target->setViewport(SRECT{0, 0, 0, 0});
    ASSERT_TRUE(target->present());
    ASSERT_TRUE(target->prepare(true));
    EXPECT_EQ(display->frames, frames + 1);
    target.reset();
    EXPECT_EQ(display->stage3DDeviceLayer(0), nullptr);
}

TEST_F(Stage3DTargetTest, DrawToBitmapReadsTheBackBufferIntoThirtyTwoBitSurfaces) {
    Stage3DDisplayTarget target(display.get(), 0);
    WindowStage3DDevice device(display.get(), 16, 8);
    std::unique_ptr<CgOwnedBitmapSurface> bitmap(
        CgOwnedBitmapSurface::create(nullptr, 16, 8, kPixels32Alpha, kSurfaceCreatable));
    std::unique_ptr<CgOwnedBitmapSurface> small(
        CgOwnedBitmapSurface::create(nullptr, 16, 8, kPixels555, kSurfaceCreatable));
    ASSERT_TRUE(bitmap && small);
    EXPECT_FALSE(target.drawToBitmap(bitmap.get()));  // no device yet
    target.attachDevice(&device);
    EXPECT_FALSE(target.drawToBitmap(small.get()));
    device.clearTo(0, 0, 1);
    ASSERT_TRUE(target.drawToBitmap(bitmap.get()));
    ASSERT_TRUE(bitmap->lock(nullptr, 0));
    uint32_t p;
    std::memcpy(&p, bitmap->pixels() + 3 * bitmap->rowBytes() + 4 * 5, 4);
    EXPECT_EQ(p, 0xff0000ffu);  // B G R A bytes of opaque blue
    bitmap->unlock(kUnlockNoUpload);
}

// The read-back opens a scope claiming the state for a present; in the
// background it is refused before any GL work (the pending letterbox clear
// is not run) and the player's script error is raised once.
TEST_F(Stage3DTargetTest, DrawToBitmapRunsInAScopeAndIsRefusedInTheBackground) {
    Stage3DDisplayTarget target(display.get(), 0);
    WindowStage3DDevice device(display.get(), 16, 8);
    std::unique_ptr<CgOwnedBitmapSurface> bitmap(
        CgOwnedBitmapSurface::create(nullptr, 16, 8, kPixels32Alpha, kSurfaceCreatable));
    ASSERT_TRUE(bitmap);
    target.attachDevice(&device);
    target.setSize(16, 8);
    target.setViewport(SRECT{0, 16, 0, 8});
    ASSERT_TRUE(target.present());
    {
        GlStateLocker locker(display->stateLock());
        display->stateLock().claim(kClaimRendererFrame, nullptr);
    }
    host->player.inBackground = true;
    EXPECT_FALSE(target.drawToBitmap(bitmap.get()));
    EXPECT_EQ(host->player.backgroundRefusals, 1);
    EXPECT_TRUE(target.letterboxClearPending());
    EXPECT_EQ(display->stateLock().claimKind(), kClaimRendererFrame);
    host->player.inBackground = false;
    device.clearTo(0, 1, 0);
    EXPECT_TRUE(target.drawToBitmap(bitmap.get()));
    EXPECT_FALSE(target.letterboxClearPending());
    EXPECT_TRUE(display->stateLock().isClaimedBy(kClaimPresent, nullptr));
    EXPECT_EQ(display->stateLock().depth(), 0);
    ASSERT_TRUE(bitmap->lock(nullptr, 0));
    uint32_t p;
    std::memcpy(&p, bitmap->pixels() + 2 * bitmap->rowBytes() + 4 * 7, 4);
    EXPECT_EQ(p, 0xff00ff00u);
    bitmap->unlock(kUnlockNoUpload);
}

// A window display drawn by a GPU renderer.
class GpuRenderedDisplay final : public GlDisplaySurface {
public:
    GpuRenderedDisplay(GlStageHost* host, int32_t width, int32_t height) : GlDisplaySurface(host, width, height) {}
    int32_t kind() const override { return kDisplayWindowGl; }
    void beginFrame() override {}
    void composeFrame() override {}
    bool hasGpuRenderer() const override { return gpu; }
    bool gpu = true;
};

// The stage redraws the slot layer's rectangle (in full screen only where
// the platform says so) and the live device layer's viewport in device
// pixels, rounded outwards; a display without a GPU renderer asks nothing.
TEST(Stage3DInvalidation, TheLayersAreasAreMarkedDirtyInTheStage) {
    TestStageHost host(nullptr, 64, 48);
    GpuRenderedDisplay display(&host, 64, 48);
    OneColourLayerStandIn slot;
    slot.destination = SRECT{3, 20, 4, 30};
    display.setStage3DLayer(&slot, 0);
    Stage3DDisplayTarget target(&display, 0);
    target.setViewport(SRECT{1, 11, 3, 7});
    host.pixelScale = 1.5f;
    auto is = [](const SRECT& r, int32_t a, int32_t b, int32_t c, int32_t d) {
        return r.xmin == a && r.xmax == b && r.ymin == c && r.ymax == d;
    };
    display.invalidateStage3D();
    ASSERT_EQ(host.invalidated.size(), 2u);
    EXPECT_TRUE(is(host.invalidated[0], 3, 20, 4, 30));
    EXPECT_TRUE(is(host.invalidated[1], 1, 17, 4, 11));  // 1.5, 16.5, 4.5, 10.5 rounded outwards
    host.invalidated.clear();
    host.fullScreenOnlyInvalidation = true;
    display.invalidateStage3D();
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_TRUE(is(host.invalidated[0], 1, 17, 4, 11));
    host.fullScreen = true;
    host.invalidated.clear();
    display.invalidateStage3D();
    EXPECT_EQ(host.invalidated.size(), 2u);
    host.invalidated.clear();
    target.dispose();
    display.invalidateStage3D();
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_TRUE(is(host.invalidated[0], 3, 20, 4, 30));
    host.invalidated.clear();
    display.gpu = false;
    display.invalidateStage3D();
    EXPECT_TRUE(host.invalidated.empty());
    display.setStage3DLayer(nullptr, 0);
}

// A device with a texture of its own is a layer the display composites:
// the texture is sampled texel for texel, and each present has the stage
// draw the Stage3D's area again, and the area it left when it moved.
TEST(Stage3DInvalidation, ADeviceWithItsOwnTextureIsPresentedOnItsStageArea) {
    TestStageHost host(nullptr, 64, 48);
    GpuRenderedDisplay display(&host, 64, 48);
    Stage3DDisplayTarget target(&display, 0);
    WindowStage3DDevice window(&display, 100, 60);
    target.attachDevice(&window);
    EXPECT_TRUE(target.rendersDirectly());
    EXPECT_FALSE(target.presentLayer(SRECT{10, 110, 5, 65}));
    TextureStage3DDevice device;
    target.attachDevice(&device);
    EXPECT_FALSE(target.rendersDirectly());
    float texel[2];
    target.texelSize(texel);
    EXPECT_FLOAT_EQ(texel[0], 1.0f / 100);
    EXPECT_FLOAT_EQ(texel[1], 1.0f / 60);
    auto is = [](const SRECT& r, int32_t a, int32_t b, int32_t c, int32_t d) {
        return r.xmin == a && r.xmax == b && r.ymin == c && r.ymax == d;
    };
    target.needsPresent = 0;
    ASSERT_TRUE(target.presentLayer(SRECT{10, 110, 5, 65}));
    EXPECT_EQ(target.needsPresent, 1);
    EXPECT_TRUE(is(target.deviceViewport(), 10, 110, 5, 65));
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_TRUE(is(host.invalidated[0], 10, 110, 5, 65));
    ASSERT_TRUE(target.presentLayer(SRECT{10, 110, 5, 65}));
    ASSERT_EQ(host.invalidated.size(), 2u);
    EXPECT_TRUE(is(host.invalidated[1], 10, 110, 5, 65));
    ASSERT_TRUE(target.presentLayer(SRECT{30, 130, 5, 65}));
    ASSERT_EQ(host.invalidated.size(), 4u);
    EXPECT_TRUE(is(host.invalidated[2], 10, 110, 5, 65));
    EXPECT_TRUE(is(host.invalidated[3], 30, 130, 5, 65));
    target.dispose();
    EXPECT_FALSE(target.presentLayer(SRECT{30, 130, 5, 65}));
    EXPECT_EQ(host.invalidated.size(), 4u);
}

// A device scope leaves its GL state behind; the display's next use of GL
// outside a scope puts the layer's defaults back, and the device's next
// scope is told to send its state again. Inside a scope the display keeps
// the device's state (a video conversion runs inside a device's draw).
TEST_F(Stage3DTargetTest, TheDisplayPutsItsStateBackAfterAStage3DScope) {
    Stage3DDisplayTarget target(display.get(), 0);
    WindowStage3DDevice device(display.get(), 64, 48);
    target.attachDevice(&device);
    auto frontFace = [] {
        GLint face = 0;
        glGetIntegerv(GL_FRONT_FACE, &face);
        return face;
    };
    {
        Stage3DGlScope scope(&target, kClaimStage3DPrimary, &device, kClaimNotKept, nullptr, false);
        ASSERT_TRUE(scope.usable());
        EXPECT_TRUE(target.stateWasReset());
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
    }
    EXPECT_TRUE(display->stage3DStateOut());
    {
        Stage3DGlScope scope(&target, kClaimStage3DPrimary, &device, kClaimNotKept, nullptr, false);
        ASSERT_TRUE(scope.usable());
        EXPECT_FALSE(target.stateWasReset());
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
    uint32_t restores = display->stage3DRestores();
    ASSERT_TRUE(display->makeCurrent());
    EXPECT_EQ(display->stage3DRestores(), restores + 1);
    EXPECT_FALSE(display->stage3DStateOut());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(frontFace(), GL_CCW);
    EXPECT_EQ(display->stateDirty() & kStateAll, uint32_t(kStateAll));
    ASSERT_TRUE(display->makeCurrent());
    EXPECT_EQ(display->stage3DRestores(), restores + 1);  // nothing left to put back
    {
        Stage3DGlScope scope(&target, kClaimStage3DPrimary, &device, kClaimNotKept, nullptr, false);
        ASSERT_TRUE(scope.usable());
        EXPECT_TRUE(target.stateWasReset());
        glEnable(GL_DEPTH_TEST);
        ASSERT_TRUE(display->makeCurrent());
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
    // Another user's claim tells the device too.
    {
        GlStateLocker locker(display->stateLock());
        display->stateLock().claim(kClaimRendererFrame, nullptr);
    }
    {
        Stage3DGlScope scope(&target, kClaimStage3DPrimary, &device, kClaimNotKept, nullptr, false);
        ASSERT_TRUE(scope.usable());
        EXPECT_TRUE(target.stateWasReset());
    }
}

// A target that has presented nothing into a texture samples as opaque
// black; a slot layer is drawn from its source texels onto its rectangle.
TEST_F(Stage3DTargetTest, LayersDrawTheirTexelsOntoTheirRectangle) {
    Stage3DDisplayTarget target(display.get(), 0);
    WindowStage3DDevice device(display.get(), 64, 48);
    target.attachDevice(&device);
    target.destination = SRECT{0, 20, 0, 10};
    target.source = SRECT{0, 64, 0, 48};
    device.clearTo(1, 1, 1);
    ASSERT_TRUE(display->drawStage3DLayer(&target));
    EXPECT_EQ(shownAt(5, 5), 0x000000ffu);
    EXPECT_EQ(shownAt(25, 5), 0xffffffffu);
    OneColourLayer green(0xff00ff00u);
    green.destination = SRECT{30, 60, 20, 40};
    green.source = SRECT{0, 32, 0, 32};
    ASSERT_TRUE(display->setStage3DLayer(&green, 0));
    EXPECT_TRUE(display->hasStage3DLayersToComposite());
    EXPECT_TRUE(display->drawStage3DLayers());
    EXPECT_EQ(shownAt(45, 30), 0x00ff00ffu);
    EXPECT_EQ(shownAt(29, 30), 0xffffffffu);
    green.needsPresent = 1;
    EXPECT_TRUE(display->stage3DNeedsPresent());
    display->setStage3DLayer(nullptr, 0);
    EXPECT_TRUE(noGlErrorPending());
}

// The off-screen display draws its layers under the frame and blends the
// software back buffer over them (premultiplied source-over).
TEST_F(Stage3DTargetTest, TheOffscreenDisplayBlendsItsFrameOverTheLayers) {
    TestStageHost offscreenHost(egl.get(), 64, 48);
    display.reset();
    std::unique_ptr<GlOffscreenSurface> offscreen(GlOffscreenSurface::create(&offscreenHost, 64, 48));
    ASSERT_NE(offscreen, nullptr);
    OneColourLayer green(0xff00ff00u);
    green.destination = SRECT{0, 64, 0, 48};
    green.source = SRECT{0, 32, 0, 32};
    offscreen->setStage3DLayer(&green, 0);
    PixelSurface* back = offscreen->backBuffer();
    SRECT all{0, 64, 0, 48};
    ASSERT_TRUE(back->lock(&all, 0));
    std::memset(back->pixels(), 0, static_cast<size_t>(back->rowBytes()) * 48);
    const uint32_t halfRed = 0x80800000u;  // A R G B word (B G R A bytes): red 128, alpha 128, premultiplied
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 30; ++x)
            std::memcpy(back->pixels() + static_cast<int64_t>(y) * back->rowBytes() + 4 * x, &halfRed, 4);
    back->unlock(0);
    offscreen->presentRect(SRECT{10, 30, 10, 20});
    offscreen->present();
    std::unique_ptr<PixelSurface> shot(offscreen->snapshot(nullptr));
    ASSERT_TRUE(shot && shot->lock(nullptr, 0));
    auto at = [&](int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, shot->pixels() + static_cast<int64_t>(y) * shot->rowBytes() + 4 * x, 4);
        return v;
    };
    EXPECT_EQ(at(40, 30), 0xff00ff00u);  // the layer where the frame is transparent
    uint32_t blended = at(15, 15);
    // red 128 + 0 x 127/255; green 255 x (1 - 128/255) = 127.
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xff), 128, 1);
    EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xff), 127, 1);
    EXPECT_EQ(blended & 0xff, 0u);
    shot->unlock(kUnlockNoUpload);
    offscreen->setStage3DLayer(nullptr, 0);
}

}  // namespace
}  // namespace tuvo
