// The probe of what the machine's OpenGL is: EGL's device list read on
// made-up extension strings, renderer names, and on this machine the probe
// against the renderer string of a real context (Mesa's llvmpipe where
// there is no GPU).
#include <string>

#include "player/render/gl/GlRendererProbe.h"
#include "player/render/gl/tests/GlTestSupport.h"

namespace tuvo {
namespace {

TEST(GlRendererProbe, DeviceListsAreClassified) {
    const char* software = "EGL_MESA_device_software";
    const char* softwareAmong = "EGL_EXT_device_drm_render_node EGL_MESA_device_software EGL_EXT_device_persistent_id";
    const char* drm = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    struct Case {
        const char* name;
        std::vector<const char*> devices;
        GlRendererKind kind;
    } cases[] = {
        {"no devices", {}, GlRendererKind::Unknown},
        {"llvmpipe alone", {software}, GlRendererKind::Software},
        {"software named among others", {softwareAmong}, GlRendererKind::Software},
        {"two software devices", {software, software}, GlRendererKind::Software},
        {"a GPU beside llvmpipe", {drm, software}, GlRendererKind::Hardware},
        {"llvmpipe listed first", {software, drm}, GlRendererKind::Hardware},
        {"a device that answers no extensions", {nullptr}, GlRendererKind::Hardware},
        {"a GPU alone", {drm}, GlRendererKind::Hardware},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyEglDevices(c.devices.data(), int32_t(c.devices.size())), c.kind) << c.name;
}

TEST(GlRendererProbe, SoftwareRendererNames) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"Mesa Software Rasterizer", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSoftwareGlRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

// The device list's answer agrees with what a context made on the default
// display draws with.
TEST(GlRendererProbe, TheDeviceListAgreesWithTheContextsRenderer) {
    GlRendererKind probed = probeEglDevices();
    std::unique_ptr<EglSharedContext> egl = openTestEgl();
    ASSERT_TRUE(egl) << "no EGL context (Mesa's libEGL and llvmpipe are installed by scripts/install-deps)";
    ASSERT_TRUE(egl->makeCurrent());
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    if (isSoftwareGlRenderer(renderer))
        EXPECT_EQ(probed, GlRendererKind::Software) << renderer;
    else
        EXPECT_EQ(probed, GlRendererKind::Hardware) << renderer;
    EXPECT_EQ(std::string(glRendererKindName(probed)), isSoftwareGlRenderer(renderer) ? "software" : "hardware");
}

// A context found drawing in software outranks a device list that named a
// GPU; a GPU's renderer string changes nothing.
TEST(GlRendererProbe, ASoftwareContextIsRemembered) {
    GlRendererKind before = systemGlRenderer();
    EXPECT_EQ(systemGlRenderer(), before);  // kept, not probed again into another answer
    noteGlRenderer("AMD Radeon RX 6600 (radeonsi, navi23)");
    noteGlRenderer(nullptr);
    EXPECT_EQ(systemGlRenderer(), before);
    noteGlRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(systemGlRenderer(), GlRendererKind::Software);
}

}  // namespace
}  // namespace tuvo
