// The GL device on the GL context of a display that a GPU renderer draws:
// its back buffer is a texture the display composites (the top of the
// frame at the top of the layer's rectangle, as the read-back has it), the
// device's GL state is put back before the display draws, and when the
// display goes the device draws and reads nothing, without a crash.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/Stage3DLayer.h"
#include "player/render/gl/tests/GlTestSupport.h"
#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

class GpuDrawnDisplay final : public TestWindowDisplay {
public:
    using TestWindowDisplay::TestWindowDisplay;
    bool hasGpuRenderer() const override { return true; }
};

// Clears blue and draws a green quad over the top half of a 32 x 32 back
// buffer.
void drawHalves(Context3DDevice& d) {
    ASSERT_TRUE(d.configureBackBuffer(32, 32, 0, true));
    Stage3DError e;
    const float quad[] = {-1, 0, 1, 0, -1, 1, 1, 1};
    Context3DVertexBuffer* vb = d.createVertexBuffer(4, 2, 0, e);
    ASSERT_TRUE(vb);
    EXPECT_FALSE(d.uploadVertices(vb, reinterpret_cast<const uint8_t*>(quad), 0, 4));
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    Context3DIndexBuffer* ib = d.createIndexBuffer(6, e);
    ASSERT_TRUE(ib);
    EXPECT_FALSE(d.uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 6));
    KgalAssembler vertex(kKgalVertex), fragment(kKgalFragment);
    vertex.op(kKgalMov, "op", "va0");
    fragment.op(kKgalMov, "oc", "fc0");
    Context3DProgram* program = d.createProgram(e);
    KgalErrorContext kgal;
    ASSERT_FALSE(d.uploadProgram(program, vertex.bytes().data(), vertex.bytes().size(), fragment.bytes().data(),
                                 fragment.bytes().size(), kgal));
    d.state().program = program->id;
    EXPECT_FALSE(d.setVertexBufferAt(0, vb->id, 0, 32));
    const float green[4] = {0, 1, 0, 1};
    EXPECT_FALSE(d.setProgramConstantsFromFloats(1, green, 0, 1));
    EXPECT_FALSE(d.clear(0, 0, 1, 1, 1, 0, kClearAll));
    EXPECT_FALSE(d.drawTriangles(ib, 0, -1));
}

// A GPU-drawn 64 x 48 display on the test EGL device and the GL device on
// it (none without an EGL device or when the display has no GL).
struct DeviceOnDisplay {
    std::unique_ptr<EglSharedContext> egl = openTestEgl();
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<GpuDrawnDisplay> display;
    std::unique_ptr<Context3DDevice> device;
    DeviceOnDisplay() {
        if (!egl)
            return;
        host = std::make_unique<TestStageHost>(egl.get(), 64, 48);
        display = std::make_unique<GpuDrawnDisplay>(host.get(), 64, 48);
        if (display->createGl())
            device = createGLContext3DDevice(-1, display.get());
    }
};

TEST(GLDeviceOnDisplay, DrawsOnTheDisplaysContextAndIsCompositedFromItsTexture) {
    DeviceOnDisplay on;
    if (!on.egl)
        GTEST_SKIP() << "no EGL device";
    auto& display = on.display;
    TestStageHost& host = *on.host;
    auto& device = on.device;
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->presentsOnDisplay());
    Stage3DLayer* layer = display->stage3DDeviceLayer(0);
    ASSERT_NE(layer, nullptr);
    drawHalves(*device);
    EXPECT_FALSE(layer->rendersDirectly());  // its back buffer is a texture
    EXPECT_TRUE(display->stage3DStateOut());

    std::vector<uint8_t> bgra(32 * 32 * 4);
    ASSERT_TRUE(device->readBackBuffer(bgra.data(), 32, 32, 32 * 4));
    auto readAt = [&](int x, int y) {
        const uint8_t* p = &bgra[(size_t(y) * 32 + size_t(x)) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(readAt(10, 4), 0x00ff00u);
    EXPECT_EQ(readAt(10, 28), 0x0000ffu);

    // The display's own use of GL finds its state again.
    ASSERT_TRUE(display->makeCurrent());
    EXPECT_FALSE(display->stage3DStateOut());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);

    // A present hands the layer its stage area; the display composites the
    // texture there.
    ASSERT_TRUE(device->presentToHost(SRECT{8, 40, 4, 36}));
    ASSERT_FALSE(host.invalidated.empty());
    EXPECT_EQ(host.invalidated.back(), (SRECT{8, 40, 4, 36}));
    ASSERT_TRUE(display->makeCurrent());
    display->bindFramebuffer(0);
    display->setViewportSize(64, 48, 1.0f);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    layer->destination = SRECT{8, 40, 4, 36};
    layer->source = SRECT{0, 32, 32, 0};
    ASSERT_TRUE(display->drawStage3DLayer(layer));
    std::vector<uint8_t> shown = readDrawable(*display);
    auto shownAt = [&](int x, int y) { return pixelAt(shown, 64, x, 47 - y); };
    EXPECT_EQ(shownAt(20, 8), 0x00ff00ffu);
    EXPECT_EQ(shownAt(20, 30), 0x0000ffffu);
    EXPECT_EQ(shownAt(4, 20), 0xffffffffu);
    EXPECT_EQ(shownAt(50, 20), 0xffffffffu);

    // The display goes first: the device's context is lost; it keeps
    // answering, drawing nothing.
    EXPECT_FALSE(device->isContextLost());
    display.reset();
    EXPECT_TRUE(device->isContextLost());
    std::string info = device->driverInfo();
    EXPECT_EQ(info.rfind("OpenGL", 0), 0u);
    EXPECT_EQ(info.substr(info.size() - 17), " (Context Failed)");
    EXPECT_FALSE(device->presentsOnDisplay());
    EXPECT_FALSE(device->clear(1, 0, 0, 1, 1, 0, kClearAll));
    EXPECT_FALSE(device->readBackBuffer(bgra.data(), 32, 32, 32 * 4));
    EXPECT_FALSE(device->presentToHost(SRECT{8, 40, 4, 36}));
    device.reset();
}

// On the display's context the loader thread's context shares the
// display's: a 2 x 2 texture uploaded asynchronously is told ready and
// sampled (at a constant coordinate) by a draw over the whole frame.
TEST(GLDeviceOnDisplay, AsynchronousUploadsShareTheDisplaysContext) {
    DeviceOnDisplay on;
    if (!on.egl)
        GTEST_SKIP() << "no EGL device";
    auto& device = on.device;
    ASSERT_TRUE(device && device->presentsOnDisplay());
    drawHalves(*device);
    Stage3DError e;
    Context3DTextureBase* t = device->createTexture(kResourceTexture, 2, 2, kFormatBgra, false, 0, e);
    ASSERT_TRUE(t);
    const uint8_t orange[16] = {0, 128, 255, 255, 0, 128, 255, 255, 0, 128, 255, 255, 0, 128, 255, 255};
    device->startAsyncUpload(t, orange, 8);
    std::vector<Context3DDevice::FinishedUpload> done = device->takeFinishedUploads(true);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].textureId, t->id);
    EXPECT_EQ(done[0].errorId, 0);
    KgalAssembler vertex(kKgalVertex), fragment(kKgalFragment);
    vertex.op(kKgalMov, "op", "va0");
    fragment.tex("ft0", "fc1", KgalAssembler::sampler(0)).op(kKgalMov, "oc", "ft0");
    Context3DProgram* program = device->createProgram(e);
    KgalErrorContext kgal;
    ASSERT_FALSE(device->uploadProgram(program, vertex.bytes().data(), vertex.bytes().size(),
                                       fragment.bytes().data(), fragment.bytes().size(), kgal));
    device->state().program = program->id;
    const float at[4] = {0.5f, 0.5f, 0, 0};
    EXPECT_FALSE(device->setProgramConstantsFromFloats(1, at, 1, 1));
    EXPECT_FALSE(device->setTextureAt(0, t->id));
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    Context3DVertexBuffer* vb = device->createVertexBuffer(4, 2, 0, e);
    EXPECT_FALSE(device->uploadVertices(vb, reinterpret_cast<const uint8_t*>(quad), 0, 4));
    EXPECT_FALSE(device->setVertexBufferAt(0, vb->id, 0, 32));
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    Context3DIndexBuffer* ib = device->createIndexBuffer(6, e);
    EXPECT_FALSE(device->uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 6));
    EXPECT_FALSE(device->clear(0, 0, 0, 1, 1, 0, kClearAll));
    EXPECT_FALSE(device->drawTriangles(ib, 0, -1));
    std::vector<uint8_t> bgra(32 * 32 * 4);
    ASSERT_TRUE(device->readBackBuffer(bgra.data(), 32, 32, 32 * 4));
    EXPECT_EQ(bgra[(16 * 32 + 16) * 4 + 0], 0);
    EXPECT_EQ(bgra[(16 * 32 + 16) * 4 + 1], 128);
    EXPECT_EQ(bgra[(16 * 32 + 16) * 4 + 2], 255);
}

// Without a display drawn by a GPU renderer the device keeps a context of
// its own and presents by read-back.
TEST(GLDeviceOnDisplay, ADisplayWithoutAGpuRendererLeavesTheDeviceItsOwnContext) {
    std::unique_ptr<EglSharedContext> egl = openTestEgl();
    if (!egl)
        GTEST_SKIP() << "no EGL device";
    TestStageHost host(egl.get(), 64, 48);
    TestWindowDisplay display(&host, 64, 48);
    ASSERT_TRUE(display.createGl());
    std::unique_ptr<Context3DDevice> device = createGLContext3DDevice(-1, &display);
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->presentsOnDisplay());
    EXPECT_EQ(display.stage3DDeviceLayer(0), nullptr);
    drawHalves(*device);
    EXPECT_FALSE(display.stage3DStateOut());
    std::vector<uint8_t> bgra(32 * 32 * 4);
    ASSERT_TRUE(device->readBackBuffer(bgra.data(), 32, 32, 32 * 4));
    EXPECT_EQ(bgra[(4 * 32 + 10) * 4 + 1], 255);  // green at the top
    EXPECT_EQ(bgra[(28 * 32 + 10) * 4 + 0], 255);  // blue below
}

}  // namespace
}  // namespace tuvo
