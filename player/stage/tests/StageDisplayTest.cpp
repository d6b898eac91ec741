// The stage host's display creation: the GPU display first where the render
// mode asks for it (and, in the automatic mode, OpenGL is not a software
// rasterizer), the software display when that fails or is not wanted,
// none for an empty window (and another try at the next update), a new one
// when the window's size no longer fits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/video/SoftwareVideoDisplay.h"
#include "player/stage/StageDisplayPolicy.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class TestDisplay final : public DisplaySurface {
public:
    TestDisplay(int32_t kind, int32_t width, int32_t height) : DisplaySurface(nullptr), kind_(kind), w(width), h(height) {}
    int32_t kind() const override { return kind_; }
    bool checkSize(int32_t width, int32_t height) override { return width != w || height != h; }
    void present() override {}
    int32_t kind_;
    int32_t w, h;
};

// A window that logs each display it is asked for and makes those it may.
class TestWindow final : public PlatformWindow {
public:
    PixelRect displayRect() override { return rect; }
    bool isFullScreen() override { return fullScreen; }
    PixelRect screenSize() override { return {0, 0, 1920, 1080}; }
    DisplaySurface* createDisplay(DisplayHardware hardware, int32_t mode, int32_t width, int32_t height, int32_t,
                                  int32_t) override {
        bool gpu = hardware == DisplayHardware::Gpu;
        log->push_back(std::string(gpu ? "gpu" : "software") + " mode " + std::to_string(mode) + " " +
                       std::to_string(width) + "x" + std::to_string(height));
        if (gpu ? !gpuWorks : !softwareWorks)
            return nullptr;
        return new TestDisplay(gpu ? kDisplayWindowGl : kDisplaySoftwareScreen, width, height);
    }
    bool canCreateDisplay() override { return true; }
    bool displayReady() override { return true; }
    GlRendererKind glRenderer() override {
        ++rendererAsks;
        return renderer;
    }
    Lines* log = nullptr;
    GlRendererKind renderer = GlRendererKind::Unknown;
    int32_t rendererAsks = 0;
    PixelRect rect{0, 0, 320, 240};
    bool fullScreen = false;
    bool gpuWorks = true;
    bool softwareWorks = true;
};

class StageDisplay : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        if (HasFatalFailure())
            return;
        player = host->player();
        enterPlayer(player, [&] {
            auto* root = new (player->collector(), AllocWithPointers) DisplayNode();
            stage = new StageHost(player, new (player->collector(), AllocWithPointers) DisplayList(player, root));
        });
        auto w = std::make_unique<TestWindow>();
        window = w.get();
        window->log = &log;
        stage->setWindow(std::move(w));
    }
    void TearDown() override {
        if (stage)
            enterPlayer(player, [&] { delete stage; });
        testing::LaunchedHost::TearDown();
    }
    int32_t displayKind() { return stage->display() ? stage->display()->kind() : 0; }
    Lines take() {
        Lines out;
        out.swap(log);
        return out;
    }

    CorePlayer* player = nullptr;
    StageHost* stage = nullptr;
    TestWindow* window = nullptr;
    Lines log;
};

TEST_F(StageDisplay, TheRenderModeChoosesWhichDisplaysAreTried) {
    struct Case {
        int32_t renderMode;
        bool fullScreen;
        bool gpuWorks;
        bool hardwareDisabled;
        Lines tried;
        int32_t kind;
    } cases[] = {
        {kRenderGpu, false, true, false, {"gpu mode 3 320x240"}, kDisplayWindowGl},
        // The GPU display fails: the software one is made instead.
        {kRenderGpu, false, false, false, {"gpu mode 3 320x240", "software mode 3 320x240"}, kDisplaySoftwareScreen},
        {kRenderDirect, false, true, false, {"gpu mode 3 320x240"}, kDisplayWindowGl},
        {kRenderCpu, false, true, false, {"software mode 1 320x240"}, kDisplaySoftwareScreen},
        {kRenderAuto, false, true, false, {"software mode 0 320x240"}, kDisplaySoftwareScreen},
        // In full screen the automatic mode takes the GPU, at the screen's size.
        {kRenderAuto, true, true, false, {"gpu mode 0 1920x1080"}, kDisplayWindowGl},
        // The setting that disables hardware drawing leaves the software display.
        {kRenderGpu, false, true, true, {"software mode 3 320x240"}, kDisplaySoftwareScreen},
    };
    for (const Case& c : cases) {
        stage->releaseDisplay();
        player->setRenderMode(c.renderMode);
        window->fullScreen = c.fullScreen;
        window->gpuWorks = c.gpuWorks;
        player->globals()->settings().disableHardwareAcceleration = c.hardwareDisabled;
        EXPECT_TRUE(stage->createDisplay()) << c.renderMode;
        EXPECT_EQ(take(), c.tried) << c.renderMode << " " << c.fullScreen;
        EXPECT_EQ(displayKind(), c.kind) << c.renderMode;
    }
    player->globals()->settings().disableHardwareAcceleration = false;
}

Lines reported;
void recordReport(const std::string& line) { reported.push_back(line); }

std::string renderModeName(int32_t mode) {
    switch (mode) {
    case kRenderCpu: return "cpu";
    case kRenderGpu: return "gpu";
    case kRenderDirect: return "direct";
    default: return "auto";
    }
}

// What the machine's OpenGL is, across the render modes, full screen, the
// command line's --gl and the settings: a software-only GL is left alone,
// also where the application asks for GL (which gets it from a GPU), the
// option that forces GL gets it, and the GL is probed only where the choice
// depends on it. Each
// choice is told once, with its reason, to the verbose output.
TEST_F(StageDisplay, ASoftwareOnlyGlIsLeftAloneUnlessAskedFor) {
    using K = GlRendererKind;
    const char* auto1 = "stage display 1920x1080: OpenGL (automatic render mode in full screen)";
    const char* autoSoft =
        "stage display 1920x1080: software rasterizer (automatic render mode, and the only OpenGL here is a "
        "software rasterizer)";
    const char* app = "stage display 320x240: OpenGL (the application's render mode asks for OpenGL)";
    const char* appSoft =
        "stage display 320x240: software rasterizer (the application's render mode asks for OpenGL, and the only "
        "OpenGL here is a software rasterizer)";
    const char* forced = "stage display 320x240: OpenGL (--gl asks for OpenGL)";
    const char* windowed = "stage display 320x240: software rasterizer (automatic render mode in a window)";
    const char* cpu =
        "stage display 320x240: software rasterizer (the application's render mode asks for software drawing)";
    const char* disabled = "stage display 320x240: software rasterizer (hardware drawing is disabled in the settings)";
    struct Case {
        K renderer;
        int32_t renderMode;
        bool fullScreen;
        bool glForced;
        bool hardwareDisabled;
        bool gpu;          // the display made is the GPU one
        bool probed;       // the window was asked what its GL is
        const char* line;  // what the verbose output says
    } cases[] = {
        {K::Software, kRenderAuto, true, false, false, false, true, autoSoft},
        {K::Hardware, kRenderAuto, true, false, false, true, true, auto1},
        {K::Unknown, kRenderAuto, true, false, false, true, true, auto1},
        {K::Software, kRenderAuto, false, false, false, false, false, windowed},
        {K::Hardware, kRenderAuto, false, false, false, false, false, windowed},
        {K::Software, kRenderGpu, false, false, false, false, true, appSoft},
        {K::Software, kRenderDirect, false, false, false, false, true, appSoft},
        {K::Software, kRenderGpu, true, false, false, false, true,
         "stage display 1920x1080: software rasterizer (the application's render mode asks for OpenGL, and the only "
         "OpenGL here is a software rasterizer)"},
        {K::Hardware, kRenderGpu, false, false, false, true, true, app},
        {K::Hardware, kRenderDirect, false, false, false, true, true, app},
        {K::Unknown, kRenderGpu, false, false, false, true, true, app},
        {K::Software, kRenderGpu, false, true, false, true, false, forced},
        {K::Software, kRenderCpu, false, false, false, false, false, cpu},
        {K::Software, kRenderAuto, false, true, false, true, false, forced},
        {K::Software, kRenderCpu, false, true, false, true, false, forced},
        {K::Software, kRenderAuto, true, true, false, true, false,
         "stage display 1920x1080: OpenGL (--gl asks for OpenGL)"},
        {K::Hardware, kRenderGpu, false, true, true, false, false, disabled},
        {K::Hardware, kRenderAuto, true, false, true, false, false,
         "stage display 1920x1080: software rasterizer (hardware drawing is disabled in the settings)"},
    };
    setStageDisplayReporter(recordReport);
    for (const Case& c : cases) {
        std::string name = std::string(glRendererKindName(c.renderer)) + " GL, " + renderModeName(c.renderMode) +
                           (c.fullScreen ? ", full screen" : ", windowed") + (c.glForced ? ", --gl" : "") +
                           (c.hardwareDisabled ? ", hardware disabled" : "");
        stage->releaseDisplay();
        take();
        reported.clear();
        player->setRenderMode(c.renderMode);
        window->fullScreen = c.fullScreen;
        window->renderer = c.renderer;
        window->rendererAsks = 0;
        setStageGlForced(c.glForced);
        player->globals()->settings().disableHardwareAcceleration = c.hardwareDisabled;
        EXPECT_TRUE(stage->createDisplay()) << name;
        EXPECT_EQ(displayKind(), c.gpu ? kDisplayWindowGl : kDisplaySoftwareScreen) << name;
        EXPECT_EQ(window->rendererAsks, c.probed ? 1 : 0) << name;
        EXPECT_EQ(reported, Lines{c.line}) << name;
    }
    // The environment's TUVO_GL=1 takes a software-only GL where the render
    // mode asks for OpenGL, without probing it, and no other mode.
    StageDisplayAsk accepting;
    accepting.softwareGlAccepted = true;
    for (int32_t mode : {kRenderGpu, kRenderDirect, kRenderCpu, kRenderAuto}) {
        accepting.renderMode = mode;
        EXPECT_FALSE(stageDisplayAsksRenderer(accepting)) << renderModeName(mode);
        EXPECT_EQ(decideStageDisplay(accepting, GlRendererKind::Software).gpu,
                  mode == kRenderGpu || mode == kRenderDirect)
            << renderModeName(mode);
    }
    // A GPU display that cannot be made leaves the software one, and says so.
    stage->releaseDisplay();
    reported.clear();
    setStageGlForced(false);
    player->globals()->settings().disableHardwareAcceleration = false;
    player->setRenderMode(kRenderGpu);
    window->fullScreen = false;
    window->gpuWorks = false;
    EXPECT_TRUE(stage->createDisplay());
    EXPECT_EQ(reported, Lines{"stage display 320x240: software rasterizer (the OpenGL display could not be made)"});
    setStageDisplayReporter(nullptr);
}

TEST_F(StageDisplay, NoDisplayForAnEmptyWindowOrWhenEveryKindFails) {
    window->rect = {0, 0, 0, 240};
    EXPECT_FALSE(stage->createDisplay());
    EXPECT_TRUE(take().empty());
    window->rect = {0, 0, 320, 240};
    window->gpuWorks = window->softwareWorks = false;
    player->setRenderMode(kRenderGpu);
    EXPECT_FALSE(stage->createDisplay());
    EXPECT_EQ(take(), (Lines{"gpu mode 3 320x240", "software mode 3 320x240"}));
    // The next update tries again.
    window->softwareWorks = true;
    EXPECT_TRUE(stage->createDisplay());
    EXPECT_EQ(displayKind(), kDisplaySoftwareScreen);
    // A display that fits is kept; a new size makes a new one.
    EXPECT_TRUE(stage->createDisplay());
    window->rect = {0, 0, 640, 480};
    EXPECT_TRUE(stage->createDisplay());
    EXPECT_EQ(take(), (Lines{"gpu mode 3 320x240", "software mode 3 320x240", "gpu mode 3 640x480",
                             "software mode 3 640x480"}));
}

TEST_F(StageDisplay, TheNullWindowMakesNoDisplay) {
    stage->setWindow(nullptr);
    EXPECT_FALSE(stage->createDisplay());
    EXPECT_EQ(stage->display(), nullptr);
}

TEST_F(StageDisplay, VideoDisplaysAreSoftwareOnesOnTheBackgroundPool) {
    CoreGlobals* globals = player->globals();
    ASSERT_NE(globals, nullptr);
    StageAccess* access = stage;
    std::unique_ptr<SoftwareVideoDisplay> video = access->createVideoDisplay();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->kind(), SoftwareVideoDisplay::kKind);
    EXPECT_EQ(video->pool(), globals->threadPool());
    EXPECT_FALSE(video->marksFrames());
    EXPECT_NE(video->bufferFor(0, 64, 48), nullptr);
    // With hardware planes disabled by the settings, frames tell that they
    // were drawn in software.
    bool saved = globals->settings().disableHwVideoPlanes;
    globals->settings().disableHwVideoPlanes = true;
    EXPECT_TRUE(access->createVideoDisplay()->marksFrames());
    globals->settings().disableHwVideoPlanes = saved;
}

}  // namespace
}  // namespace tuvo
