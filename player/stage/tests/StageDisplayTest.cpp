// The stage host's display creation: the GPU display first where the render
// mode asks for it, the software display when that fails or is not wanted,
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
    Lines* log = nullptr;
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

}  // namespace
}  // namespace tuvo
