// The stage host's display: made through the platform window, GPU first
// where StageDisplayPolicy takes it and the software display when that
// fails or is not wanted; re-made when the window's size no longer fits.
#include <memory>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/video/SoftwareVideoDisplay.h"
#include "player/stage/StageDisplayPolicy.h"
#include "player/stage/StageHost.h"

namespace tuvo {

void StageHost::setWindow(std::unique_ptr<PlatformWindow> window) {
    releaseDisplay();
    window_ = window ? std::move(window) : std::make_unique<PlatformWindow>();
}

void StageHost::releaseDisplay() { display_.reset(); }

bool StageHost::createDisplay() {
    if (!displayAllowed_ || player_->isClosed() || player_->isClosing())
        return false;
    PixelRect rect = window_->displayRect();
    if (display_ && display_->checkSize(rect.width, rect.height))
        releaseDisplay();  // made for another size
    if (rect.isEmpty())
        return false;
    if (!display_)
        display_.reset(chooseDisplay(rect));
    if (!display_)
        return false;  // the next update tries again
    return window_->canCreateDisplay() && window_->displayReady();
}

DisplaySurface* StageHost::chooseDisplay(const PixelRect& rect) { return chooseStageDisplay(player_, window_.get(), rect); }

int32_t StageHost::stageVideoPlaneCount() {
    if (offeredVideoPlanes_ >= 0)
        return offeredVideoPlanes_;
    int32_t count = display_ ? display_->stageVideoCount() : 0;
    return count > 0 ? count : 0;
}

std::unique_ptr<SoftwareVideoDisplay> StageHost::createVideoDisplay() {
    // No display here shows decoded video in a plane of its own, so every
    // kind of display gets the software one.
    CoreGlobals* globals = player_->globals();
    bool planesDisabled = globals && globals->settings().disableHwVideoPlanes;
    return std::make_unique<SoftwareVideoDisplay>(globals ? globals->threadPool() : nullptr, planesDisabled);
}

DisplaySurface* chooseStageDisplay(CorePlayer* player, PlatformWindow* window, const PixelRect& rect) {
    if (rect.isEmpty() || !window)
        return nullptr;
    int32_t mode = player->renderMode();
    CoreGlobals* globals = player->globals();
    StageDisplayAsk ask;
    ask.renderMode = mode;
    ask.fullScreen = window->isFullScreen();
    ask.hardwareDisabled = globals && globals->settings().disableHardwareAcceleration;
    ask.glForced = stageGlForced();
    GlRendererKind renderer = stageDisplayAsksRenderer(ask) ? window->glRenderer() : GlRendererKind::Unknown;
    StageDisplayChoice choice = decideStageDisplay(ask, renderer);
    int32_t windowMode = mode == kRenderGpu ? kRenderDirect : mode;
    PixelRect screen = window->screenSize();
    int32_t width = ask.fullScreen ? screen.width : rect.width;
    int32_t height = ask.fullScreen ? screen.height : rect.height;
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (choice.gpu) {
        if (DisplaySurface* d = window->createDisplay(DisplayHardware::Gpu, windowMode, width, height, screen.width,
                                                       screen.height)) {
            reportStageDisplay("stage display " + size + ": OpenGL (" + choice.reason + ")");
            return d;
        }
    }
    DisplaySurface* d =
        window->createDisplay(DisplayHardware::Software, windowMode, width, height, screen.width, screen.height);
    if (d)
        reportStageDisplay("stage display " + size + ": software rasterizer (" +
                           (choice.gpu ? std::string("the OpenGL display could not be made") : choice.reason) + ")");
    return d;
}

}  // namespace tuvo
