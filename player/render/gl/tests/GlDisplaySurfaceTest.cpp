// The GL display: its lifecycle on EGL, the configuration it chooses, its
// state cache, clears, render targets and the pixels that reach its drawable.
#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlRenderTarget.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

// Counts its own release and restore calls.
class CountingResource final : public GpuResource {
public:
    explicit CountingResource(GpuResourceHost* host) : GpuResource(host) {}
    void release() override { ++released; }
    bool restore() override {
        ++restored;
        return succeed;
    }
    uint64_t size() const override { return 100; }
    int released = 0;
    int restored = 0;
    bool succeed = true;
};

class GlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl);
        host = std::make_unique<TestStageHost>(egl.get(), 64, 48);
        display = std::make_unique<TestWindowDisplay>(host.get(), 64, 48);
        ASSERT_NE(display->context(), nullptr);
        ASSERT_TRUE(display->createGl());
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<TestWindowDisplay> display;
};

TEST_F(GlDisplayTest, CreateGlBuildsTheScreenAndClearsToTheStageColour) {
    EXPECT_TRUE(display->drawingThroughTarget());
    ASSERT_NE(display->screenTarget(), nullptr);
    EXPECT_TRUE(display->screenTarget()->isScreen());
    EXPECT_EQ(display->width(), 64);
    EXPECT_EQ(display->height(), 48);
    EXPECT_FLOAT_EQ(display->projection()[0], 2.0f / 64);
    EXPECT_FLOAT_EQ(display->projection()[1], -2.0f / 48);
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, 64, 0, 0), rgbaOf(0x336699));
    EXPECT_EQ(pixelAt(pixels, 64, 63, 47), rgbaOf(0x336699));
    // Render mode 5 clears to transparent black.
    host->mode = kRenderModeTransparent;
    display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set);
    display->clear();
    pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, 64, 10, 10), 0u);
    std::string gpu;
    EXPECT_TRUE(display->describeGpu(&gpu));
    EXPECT_EQ(gpu.rfind("OpenGLES2,llvmpipe", 0), 0u) << gpu;
}

TEST_F(GlDisplayTest, TelemetryGetsTheGpuStrings) {
    host->player.telemetry = true;
    ASSERT_TRUE(display->createGl());
    EXPECT_EQ(host->player.metrics[".platform.gpu.kind"], "opengles2");
    EXPECT_EQ(host->player.metrics[".platform.gpu.vendor"], "Mesa/X.org");
    EXPECT_EQ(host->player.metrics[".platform.gpu.version"], reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

TEST_F(GlDisplayTest, StateCacheSkipsRedundantBinds) {
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    display->invalidateState();
    display->bindFramebuffer(0);
    // Behind the cache's back: the second bind of 0 makes no GL call.
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    display->bindFramebuffer(0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    // After invalidation it does.
    display->invalidateState();
    display->bindFramebuffer(0);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), display->windowFramebuffer());
    glDeleteFramebuffers(1, &other);
}

TEST_F(GlDisplayTest, ScissorRules) {
    GLint box[4];
    display->setViewportSize(64, 48, 1.0f);
    // An empty rectangle enables the test with a zero-area box.
    SRECT empty = SRECT::empty();
    display->setScissor(&empty);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);
    EXPECT_TRUE(display->scissorEmpty());
    // With reference size 32 by 24 on this 64 by 48 display, (10, 20, 30,
    // 40) becomes (20, 40, 60, 80): x 20 width 20, y 60 height 20.
    display->setScissorReference(32, 24, true);
    SRECT r{10, 20, 30, 40};
    display->setScissor(&r);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 20);
    EXPECT_EQ(box[1], 60);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 20);
    EXPECT_FALSE(display->scissorEmpty());
    display->setScissor(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // Off twice: the second makes no call (the test stays as GL has it).
    glEnable(GL_SCISSOR_TEST);
    display->setScissor(nullptr);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(GlDisplayTest, RenderTargetPoolPicksTheCheapestFit) {
    GlRenderTarget* big = display->acquireRenderTarget(kRenderTargetLayer, 1024, 1024);
    GlRenderTarget* small = display->acquireRenderTarget(kRenderTargetLayer, 256, 256);
    GlRenderTarget* copy = display->acquireRenderTarget(kRenderTargetCopy, 16, 16);
    display->releaseRenderTarget(big);
    display->releaseRenderTarget(small);
    display->releaseRenderTarget(copy);
    // 3 x 65536 - 40000 - 131072 against 3 x 1048576 - 40000 - 2097152.
    GlRenderTarget* t = display->acquireRenderTarget(kRenderTargetLayer, 200, 200);
    EXPECT_EQ(t, small);
    EXPECT_EQ(t->width(), 200);
    GlRenderTarget* c = display->acquireRenderTarget(kRenderTargetCopy, 500, 500);
    EXPECT_EQ(c, copy);
    display->releaseRenderTarget(t);
    display->releaseRenderTarget(c);
}

TEST_F(GlDisplayTest, ConfigurationChoice) {
    auto format = [](int32_t samples, int32_t retained, int32_t id) {
        return EglPixelFormat{8, 8, 8, 8, 32, 24, 8, samples, 0, retained, id};
    };
    // Records with 0, 1, 2 and 4 samples: level 0 takes 0, levels 1 and 2
    // take 4.
    const EglPixelFormat list[] = {format(0, 0, 0), format(1, 0, 1), format(2, 0, 2), format(4, 0, 3)};
    EXPECT_EQ(display->bestConfiguration(list, 4, 0, GlDisplaySurface::StencilUse::Wanted), 0);
    EXPECT_EQ(display->bestConfiguration(list, 4, 1, GlDisplaySurface::StencilUse::Wanted), 3);
    EXPECT_EQ(display->bestConfiguration(list, 4, 2, GlDisplaySurface::StencilUse::Wanted), 3);
    // Retained backing is allowed only in the gpu render mode's copy of the
    // flag, which this platform clears: a retained record is skipped.
    const EglPixelFormat retained[] = {format(0, 0, 0), format(0, 1, 1)};
    EXPECT_EQ(display->bestConfiguration(retained, 2, 0, GlDisplaySurface::StencilUse::Wanted), 0);
    display->context()->gpuFlagACopy = 1;
    EXPECT_EQ(display->bestConfiguration(retained, 2, 0, GlDisplaySurface::StencilUse::Wanted), 1);
    // A window wants stencil: records without are skipped.
    const EglPixelFormat noStencil[] = {EglPixelFormat{8, 8, 8, 8, 32, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(display->bestConfiguration(noStencil, 1, 0, GlDisplaySurface::StencilUse::Wanted), -1);
    EXPECT_EQ(display->bestConfiguration(noStencil, 1, 0, GlDisplaySurface::StencilUse::Excluded), 0);
    // Deficits weigh before excesses: 5-6-5 loses to 8-8-8-8 when 8 bits
    // are wanted.
    const EglPixelFormat colours[] = {EglPixelFormat{5, 6, 5, 0, 16, 24, 8, 0, 0, 0, 0}, format(0, 0, 1)};
    EXPECT_EQ(display->bestConfiguration(colours, 2, 0, GlDisplaySurface::StencilUse::Wanted), 1);
}

TEST_F(GlDisplayTest, AntiAliasLevelRebuildsThroughAMultisampledTarget) {
    host->quality = 3;
    ASSERT_TRUE(display->setAntiAliasQuality(3, GlDisplaySurface::ApplyMode::Now));
    ASSERT_TRUE(display->bindScreen(GlDisplaySurface::Reconfigure::Yes, nullptr, GlDisplaySurface::ViewportMode::Set));
    GlRenderTarget* screen = display->screenTarget();
    if (glesThree()) {
        EXPECT_EQ(display->levelInUse(), 2);
        EXPECT_GT(screen->renderbufferSamples(kRoleColor), 1);
        // One blit step into the display's own framebuffer.
        ASSERT_EQ(screen->stepCount(), 1);
        EXPECT_EQ(screen->step(0)[0], kStepBlit);
        EXPECT_EQ(screen->step(0)[2], screen->framebufferCount());
    } else {
        EXPECT_EQ(display->levelInUse(), 0);  // no multisampling on OpenGL ES 2
        EXPECT_EQ(screen->stepCount(), 0);
    }
    // A frame drawn into the screen target reaches the drawable.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(screen->resolve(nullptr));
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, 64, 5, 5), 0x00ff00ffu);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(GlDisplayTest, OffscreenAndTextureTargets) {
    GlRenderTarget* target = display->acquireRenderTarget(kRenderTargetCopy, 100, 60);
    ASSERT_TRUE(target->bindForDrawing(GlRenderTarget::ViewportMode::Set));
    // Allocated in multiples of 32.
    ASSERT_EQ(target->textureCount(), 1);
    EXPECT_EQ(target->textureWidth(0), 128);
    EXPECT_EQ(target->textureHeight(0), 64);
    EXPECT_EQ(target->drawWidth(), 100);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(target->resolve(nullptr));
    std::vector<uint8_t> pixels = readPixels(0, 0, 100, 60);
    EXPECT_EQ(pixelAt(pixels, 100, 99, 59), 0xff0000ffu);
    // Shrinking keeps the larger texture.
    target->setOffscreenSize(40, 40);
    ASSERT_TRUE(target->bindForDrawing(GlRenderTarget::ViewportMode::Set));
    EXPECT_EQ(target->textureWidth(0), 128);
    EXPECT_TRUE(target->bindResultTexture(0, GlRenderTarget::FilterMode::Linear));
    display->releaseRenderTarget(target);

    // A target that draws into a texture of its caller.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlRenderTarget* copy = display->acquireRenderTarget(kRenderTargetCopy, 32, 16);
    copy->setTextureTarget(texture, 32, 16, 0);
    ASSERT_TRUE(copy->bindForDrawing(GlRenderTarget::ViewportMode::Set));
    EXPECT_EQ(copy->textureCount(), 0);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(copy->resolve(nullptr));
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    pixels = readPixels(0, 0, 32, 16);
    EXPECT_EQ(pixelAt(pixels, 32, 31, 15), 0x0000ffffu);
    glDeleteFramebuffers(1, &reader);
    display->markStateStale(kStateAll);  // the reader was bound behind the cache
    copy->detachTexture();
    display->releaseRenderTarget(copy);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(GlDisplayTest, PresentResolvesAndRunsTheFrameSteps) {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    display->bindScreen(GlDisplaySurface::Reconfigure::No, nullptr, GlDisplaySurface::ViewportMode::Set);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    display->present();
    EXPECT_EQ(display->frames, 1);
    EXPECT_TRUE(display->stateLock().isClaimedBy(kClaimPresent, display.get()));
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_NEAR(static_cast<int>(pixels[0]), 128, 1);
    // A display whose view cannot be drawn presents nothing.
    host->configurable = false;
    EXPECT_FALSE(display->checkSize(64, 48));
}

// The render lock's record tells a present whether the context was last
// used by this display's own present (the GL state is as it left it) or by
// something else (the state is reset first).
TEST_F(GlDisplayTest, APresentResetsTheStateOnlyAfterAnotherUse) {
    display->present();
    glEnable(GL_CULL_FACE);
    display->present();
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    std::string info;
    ASSERT_TRUE(display->describeGpu(&info));
    EXPECT_EQ(display->renderLock().activity(), kActivityDisplayInfo);
    EXPECT_EQ(display->renderLock().holder(), nullptr);
    display->present();
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(display->renderLock().activity(), kActivityPresent);
    EXPECT_EQ(display->renderLock().holder(), display.get());
    EXPECT_EQ(display->renderLock().owner(), display.get());
}

TEST_F(GlDisplayTest, TeardownReleasesAndDetachesEveryResource) {
    CountingResource resource(display.get());
    EXPECT_EQ(resource.owner(), display.get());
    display.reset();
    EXPECT_EQ(resource.released, 1);
    EXPECT_EQ(resource.restored, 0);
    EXPECT_EQ(resource.owner(), nullptr);
}

TEST_F(GlDisplayTest, ASampleCountChangeWaitsForTheNextPresent) {
    auto* context = static_cast<EglGlContext*>(display->context());
    context->requestSampleCount(4);
    EXPECT_EQ(context->samples(), 0);
    display->present();
    EXPECT_EQ(context->samples(), 4);
    EXPECT_EQ(context->qualityEntry(0, kQualityTableScreen).colorSamples, 4);
    // The screen target rebuilt with multisampled buffers (on OpenGL ES 3)
    // that its resolve brings into the drawable.
    if (glesThree()) {
        EXPECT_EQ(display->screenTarget()->renderbufferSamples(kRoleColor), 4);
    }
    ASSERT_TRUE(display->bindScreen(GlDisplaySurface::Reconfigure::Yes, nullptr, GlDisplaySurface::ViewportMode::Set));
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    display->present();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, 64, 20, 20), 0x0000ffffu);
    EXPECT_TRUE(noGlErrorPending());
}

TEST_F(GlDisplayTest, WindowChangesRebuildAndRestore) {
    CountingResource resource(display.get());
    EXPECT_EQ(display->totalSize(), 100u);
    // A size change alone rebuilds without telling the resources.
    host->width = 80;
    ASSERT_TRUE(display->updateWindow(80, 48));
    EXPECT_EQ(resource.restored, 0);
    EXPECT_EQ(display->width(), 80);
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixels.size(), 80u * 48 * 4);
    EXPECT_EQ(pixelAt(pixels, 80, 79, 0), rgbaOf(0x336699));
    // A view change releases and restores everything.
    host->force = 1;
    ASSERT_TRUE(display->updateWindow(80, 48));
    host->force = 0;
    EXPECT_EQ(resource.released, 1);
    EXPECT_EQ(resource.restored, 1);
    EXPECT_EQ(host->player.contextRestored, 1);
}

TEST_F(GlDisplayTest, ContextLossRestoresEveryResource) {
    CountingResource resource(display.get());
    BlitProgramSet& blit = display->blitResource()->set;
    ASSERT_NE(blit.program(kBlitRgba), 0u);
    // The context goes: everything is released while it is still current,
    // then EGL makes a new context, and createGl builds it all again.
    display->destroyGl();
    EXPECT_EQ(resource.released, 1);
    ASSERT_TRUE(egl->recreate());
    static_cast<EglGlContext*>(display->context())->forgetGlObjects();
    ASSERT_TRUE(display->createGl());
    EXPECT_EQ(resource.restored, 1);
    EXPECT_NE(blit.program(kBlitRgba), 0u);
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, 64, 32, 24), rgbaOf(0x336699));
    // A resource that cannot restore fails createGl.
    resource.succeed = false;
    EXPECT_FALSE(display->createGl());
}

}  // namespace
}  // namespace tuvo
