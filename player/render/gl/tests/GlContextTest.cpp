// The GL context on EGL: what it detects on Mesa's llvmpipe, checked against
// the driver's own answers, and its parsing and table rules on made-up
// inputs.
#include <cstdlib>
#include <regex>

#include "player/render/gl/GlErrors.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

class GlContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        egl = openTestEgl();
        ASSERT_TRUE(egl) << "no EGL context (Mesa's libEGL and llvmpipe are installed by scripts/install-deps)";
        host = std::make_unique<TestStageHost>(egl.get());
        context = std::make_unique<EglGlContext>(host.get());
        ASSERT_TRUE(context->initialize(&config));
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<EglGlContext> context;
    GlContextConfig config;
};

TEST_F(GlContextTest, CapabilitiesFollowTheDriver) {
    // Version and vendor against the driver's own strings.
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(version, m, std::regex("(\\d+)\\.(\\d+)")));
    EXPECT_EQ(context->majorVersion, std::stoi(m[1]));
    EXPECT_EQ(context->minorVersion, std::stoi(m[2]));
    EXPECT_EQ(context->majorVersion, glesThree() ? 3 : 2);
    std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    EXPECT_EQ(vendor, "Mesa/X.org");
    EXPECT_EQ(context->vendor, kVendorOther);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))).find("llvmpipe"), std::string::npos);

    // The platform's limit of 4096, below the driver's.
    GLint textureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    EXPECT_GT(textureSize, 4096);
    EXPECT_EQ(context->maxTextureSize, 4096);
    EXPECT_EQ(context->qualityLimit, 2);

    // The EXT framebuffer fetch is there, the NV one the programs use is not.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    EXPECT_NE(std::strstr(extensions, "GL_EXT_shader_framebuffer_fetch"), nullptr);
    EXPECT_EQ(context->shaderFramebufferFetch, kExtensionAbsent);
    EXPECT_EQ(context->textureFormatBgra8888, kExtensionExt);
    EXPECT_EQ(context->framebufferObject, kExtensionCore);
    EXPECT_TRUE(context->packedDepthStencil);

    if (glesThree()) {
        EXPECT_EQ(context->framebufferMultisample, kExtensionCore);
        EXPECT_EQ(context->framebufferBlit, kExtensionCore);
        EXPECT_EQ(context->discardFramebuffer, kExtensionCore);
        EXPECT_TRUE(hasDiscardFramebufferEntry());
        EXPECT_TRUE(hasBlitFramebufferEntry());
        EXPECT_EQ(context->discardAfterResolve(), 1);
        // Every sample count up to GL_MAX_SAMPLES is accepted.
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        ASSERT_EQ(context->sampleConfigCount(), maxSamples);
        EXPECT_EQ(context->sampleConfigs()[0].colorSamples, 0);
        for (int32_t i = 1; i < context->sampleConfigCount(); ++i)
            EXPECT_EQ(context->sampleConfigs()[i].colorSamples, i + 1);
        // With 2, 3 and 4 samples: level 1 has 2, level 2 ends with 4 (more
        // colour samples win above level 1).
        EXPECT_EQ(context->qualityEntry(1, kQualityTableScreen).colorSamples, 2);
        EXPECT_EQ(context->qualityEntry(2, kQualityTableScreen).colorSamples, maxSamples);
    } else {
        // OpenGL ES 2: no multisampling, and the discard extension has no
        // linked entry point here, so it counts as absent.
        EXPECT_EQ(context->framebufferMultisample, kExtensionAbsent);
        EXPECT_EQ(context->framebufferBlit, kExtensionAbsent);
        EXPECT_EQ(context->discardFramebuffer, kExtensionAbsent);
        EXPECT_FALSE(hasDiscardFramebufferEntry());
        EXPECT_EQ(context->sampleConfigCount(), 1);
        EXPECT_EQ(context->qualityEntry(1, kQualityTableScreen).level, 0);
        EXPECT_EQ(context->getProcAddress("glBlitFramebuffer"), nullptr);
    }
    // The off-screen table stays empty: off-screen multisampling is off.
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(context->qualityEntry(level, kQualityTableOffscreen).level, 0);
    // Unknown names have no entry point.
    EXPECT_EQ(context->getProcAddress("glClear"), nullptr);
}

// Each ctest run of the GL tests names the OpenGL ES it asks Mesa for in
// TUVO_GL_TEST_GLES ("newest", or "2.0" for the "/es2" runs, where
// MESA_GLES_VERSION_OVERRIDE asks for it): the context must be that one,
// or the "/es2" runs are the others again under another name.
TEST_F(GlContextTest, TheContextIsTheVersionTheRunAsksFor) {
    const char* asked = std::getenv("TUVO_GL_TEST_GLES");
    ASSERT_NE(asked, nullptr) << "TUVO_GL_TEST_GLES is not set: run the GL tests with ctest";
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (std::string(asked) == "2.0") {
        EXPECT_EQ(version.rfind("OpenGL ES 2.0 ", 0), 0u) << version;
        EXPECT_EQ(context->majorVersion, 2);
        EXPECT_EQ(context->minorVersion, 0);
    } else {
        ASSERT_STREQ(asked, "newest");
        EXPECT_EQ(version.rfind("OpenGL ES 3.", 0), 0u) << version;
        EXPECT_EQ(context->majorVersion, 3);
    }
}

TEST(GlContextRules, VersionVendorAndExtensionParsing) {
    struct VersionCase {
        const char* text;
        int32_t major, minor;
    };
    const VersionCase versions[] = {
        {"OpenGL ES 2.0 Apple A7 GPU - 77.14", 2, 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, 2},
        {"OpenGL ES-CM 1.1", 1, 1},
        {"no version here. x", 0, 0},
        {nullptr, 0, 0},
    };
    for (const VersionCase& v : versions) {
        int32_t major = -1, minor = -1;
        GlContextBase::parseVersion(v.text, &major, &minor);
        EXPECT_EQ(major, v.major) << (v.text ? v.text : "null");
        EXPECT_EQ(minor, v.minor) << (v.text ? v.text : "null");
    }
    EXPECT_EQ(GlContextBase::vendorOf("ARM and Qualcomm"), kVendorQualcomm);
    EXPECT_EQ(GlContextBase::vendorOf("Imagination Technologies"), kVendorImagination);
    EXPECT_EQ(GlContextBase::vendorOf("NVIDIA Corporation"), kVendorNvidia);
    EXPECT_EQ(GlContextBase::vendorOf(nullptr), kVendorOther);
    const char* list = "GL_OES_framebuffer_object GL_EXT_discard_framebuffer GL_NV_coverage_sample";
    EXPECT_EQ(GlContextBase::findExtension(list, "framebuffer_object"), kExtensionOes);
    EXPECT_EQ(GlContextBase::findExtension(list, "discard_framebuffer"), kExtensionExt);
    EXPECT_EQ(GlContextBase::findExtension(list, "coverage_sample"), kExtensionNv);
    EXPECT_EQ(GlContextBase::findExtension(list, "framebuffer_blit"), kExtensionAbsent);
    EXPECT_EQ(GlContextBase::findExtension(nullptr, "framebuffer_blit"), kExtensionAbsent);
    // Only a whole entry counts: neither the head nor the tail of a longer one.
    struct KindCase {
        const char *list, *name;
        GlExtensionKind kind;
    };
    const KindCase kinds[] = {
        {"GL_NV_framebuffer_multisample_coverage", "framebuffer_multisample", kExtensionAbsent},
        {"GL_NV_framebuffer_multisample_coverage GL_EXT_framebuffer_multisample", "framebuffer_multisample",
         kExtensionExt},
        {"GL_NV_framebuffer_multisample_coverage", "framebuffer_multisample_coverage", kExtensionNv},
        {"GL_EXT_texture_compression_s3tc_update", "texture_compression_s3tc", kExtensionAbsent},
        {"XGL_EXT_bgra", "bgra", kExtensionAbsent},
        {"GL_OES_rgb8 GL_EXT_bgra", "bgra", kExtensionExt},
        {"GL_EXT_bgra_x GL_EXT_bgra", "bgra", kExtensionExt},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(GlContextBase::findExtension(c.list, c.name), c.kind) << c.list << " / " << c.name;
    struct NameCase {
        const char *list, *name;
        bool found;
    };
    const NameCase names[] = {
        {"GL_EXT_bgra GL_APPLE_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888", true},
        {"GL_EXT_bgra GL_APPLE_texture_format_BGRA8888", "GL_EXT_bgra", true},
        {"GL_OES_depth24 GL_EXT_texture_format_BGRA8888 GL_OES_rgb8", "texture_format_BGRA8888", true},
        {"GL_APPLE_texture_format_BGRA8888x GL_OES_rgb8", "GL_APPLE_texture_format_BGRA8888", false},
        {"GL_OES_rgb8", "GL_OES_rgb8_rgba8", false},
        {nullptr, "GL_OES_rgb8", false},
        {"GL_OES_rgb8", nullptr, false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(GlContextBase::hasGlExtension(c.list, c.name), c.found)
            << (c.list ? c.list : "null") << " / " << (c.name ? c.name : "null");
    struct LevelCase {
        int32_t c, v, level;
    };
    const LevelCase levels[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {4, 0, 2}, {8, 0, 3},
                                {2, 4, 1}, {4, 4, 2}, {4, 8, 2}, {8, 8, 3}, {0, 16, 3}};
    for (const LevelCase& l : levels)
        EXPECT_EQ(GlContextBase::qualityLevelOf(l.c, l.v), l.level) << l.c << "," << l.v;
}

// A context whose sample configurations are given, to drive the table rules.
class TableContext final : public GlContextBase {
public:
    TableContext() : GlContextBase(nullptr) {}
    void build(std::initializer_list<GlSampleConfig> configs, uint8_t fill) {
        std::vector<GlSampleConfig> list(configs);
        setSampleConfigs(list.data(), static_cast<int32_t>(list.size()));
        qualityLimit = 2;
        supersampleFill = fill;
        screenCoverage = 1;
        buildQualityTables();
    }
    const EglPixelFormat* pixelFormats(int32_t, int32_t* count) override {
        *count = 0;
        return nullptr;
    }
    bool setPixelFormat(int32_t, int32_t) override { return false; }
    bool createStorage() override { return false; }
    void releaseBuffers() override {}
    bool makeCurrent() override { return false; }
    bool present() override { return false; }
    bool drawableSize(int32_t*, int32_t*) override { return false; }
    GlProc getProcAddress(const char*) override { return nullptr; }

protected:
    bool bindContext() override { return true; }
    bool applyPlatformQuirks() override { return true; }
};

TEST(GlContextRules, QualityTables) {
    TableContext context;
    // Coverage modes: the larger coverage wins at equal colour samples;
    // level 1 keeps the fewer colour samples.
    context.build({{0, 0, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 2, 4, 0, 0}, {0, 4, 8, 0, 0}, {0, 3, 0, 0, 0}}, 0);
    EXPECT_EQ(context.qualityEntry(1, kQualityTableScreen).colorSamples, 2);
    EXPECT_EQ(context.qualityEntry(1, kQualityTableScreen).coverageSamples, 4);
    EXPECT_EQ(context.qualityEntry(2, kQualityTableScreen).colorSamples, 4);
    EXPECT_EQ(context.qualityEntry(2, kQualityTableScreen).coverageSamples, 8);
    // Filling upward with supersampling: level 2 inherits level 1's entry
    // with supersample factor 4 and its level raised.
    context.build({{0, 0, 0, 0, 0}, {0, 2, 0, 0, 0}}, 1);
    EXPECT_EQ(context.qualityEntry(2, kQualityTableScreen).supersample, 4);
    EXPECT_EQ(context.qualityEntry(2, kQualityTableScreen).level, 2);
    EXPECT_EQ(context.qualityEntry(1, kQualityTableScreen).supersample, 0);
}

TEST_F(GlContextTest, UpdateConfigReportsWhatChanged) {
    GlContextConfig out;
    EXPECT_EQ(context->updateConfig(&out), 0u);  // nothing changed
    host->width = 80;
    EXPECT_EQ(context->updateConfig(&out), kConfigSizeChanged);
    context->clearChangeFlags();
    host->force = 1;
    EXPECT_EQ(context->updateConfig(&out) & kConfigViewChanged, kConfigViewChanged);
    context->clearChangeFlags();
    host->force = 0;
    host->configurable = false;
    EXPECT_EQ(context->updateConfig(&out) & kConfigUnusable, kConfigUnusable);
    host->configurable = true;
    EXPECT_EQ(context->updateConfig(&out) & kConfigUnusable, 0u);
}

uint32_t keepsReportingOutOfMemory() { return GL_OUT_OF_MEMORY; }

TEST_F(GlContextTest, ErrorsAreDrainedAndOutOfMemoryFailsThePlayerOnce) {
    // Two errors pending: the last one is answered and none is left.
    glBindTexture(0x1234, 0);               // GL_INVALID_ENUM
    glBindFramebuffer(GL_FRAMEBUFFER, 999999);  // GL_INVALID_OPERATION on OpenGL ES
    uint32_t last = drainGlErrors(&host->player);
    EXPECT_NE(last, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(noGlErrorPending());
    EXPECT_EQ(host->player.aborts, 0);
    // A driver that keeps reporting after a loss: draining stops, and the
    // player's failure reaction runs once however often it is told.
    EXPECT_EQ(drainErrorsFrom(&keepsReportingOutOfMemory, &host->player), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(drainErrorsFrom(&keepsReportingOutOfMemory, &host->player), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_TRUE(host->player.failed);
    EXPECT_EQ(host->player.aborts, 1);
}

TEST_F(GlContextTest, PixelFormatsAndStorage) {
    int32_t count = 0;
    const EglPixelFormat* formats = context->pixelFormats(0, &count);
    ASSERT_EQ(count, 32);
    for (int32_t id = 0; id < 32; ++id)
        EXPECT_EQ(formats[id].id, id);
    EXPECT_EQ(formats[28].bitsPerPixel, 32);
    EXPECT_EQ(formats[28].redBits, 5);
    // Id 9 asks for retained backing and 16-bit colour, 28 for neither.
    context->setPixelFormat(0, 9);
    EXPECT_TRUE(context->isRetainedBacking());
    EXPECT_TRUE(context->isSixteenBit());
    context->setPixelFormat(0, 28);
    EXPECT_FALSE(context->isRetainedBacking());
    EXPECT_FALSE(context->isSixteenBit());
    ASSERT_TRUE(context->createStorage());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(context->drawableSize(&w, &h));
    EXPECT_EQ(w, host->width);
    EXPECT_EQ(h, host->height);
    EXPECT_EQ(context->changeFlags(), 0u);
    // Present without a window flushes and succeeds.
    EXPECT_TRUE(context->present());
}

TEST(GlContextPbuffer, PresentCopiesTheDrawableIntoTheWindowFramebuffer) {
    auto egl = openTestEgl(EglSurfaceKind::Pbuffer);
    ASSERT_TRUE(egl);
    ASSERT_TRUE(egl->hasDefaultFramebuffer());
    TestStageHost host(egl.get());
    EglGlContext context(&host);
    GlContextConfig config;
    ASSERT_TRUE(context.initialize(&config));
    context.setPixelFormat(0, 12);
    ASSERT_TRUE(context.createStorage());
    glBindFramebuffer(GL_FRAMEBUFFER, context.drawableFramebuffer());
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context.present());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> window = readPixels(0, 0, 64, 48);
    EXPECT_EQ(pixelAt(window, 64, 0, 0), 0xff00ffffu);
    EXPECT_EQ(pixelAt(window, 64, 63, 47), 0xff00ffffu);
    EXPECT_TRUE(noGlErrorPending());
}

}  // namespace
}  // namespace tuvo
