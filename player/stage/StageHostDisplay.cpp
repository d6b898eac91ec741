// The stage host's display: made through the platform window, GPU first
// where the render mode asks for it and the software display when that
// fails or is not wanted; re-made when the window's size no longer fits.
#include <memory>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/render/gl/DisplaySurface.h"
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

DisplaySurface* chooseStageDisplay(CorePlayer* player, PlatformWindow* window, const PixelRect& rect) {
    if (rect.isEmpty() || !window)
        return nullptr;
    int32_t mode = player->renderMode();
    bool fullScreen = window->isFullScreen();
    CoreGlobals* globals = player->globals();
    bool allowHardware = !(globals && globals->settings().disableHardwareAcceleration);
    // This platform states no preference for hardware drawing in the
    // automatic mode: it takes the GPU there only in full screen.
    bool wantsHardware = mode == kRenderGpu || mode == kRenderDirect || (mode == kRenderAuto && fullScreen);
    int32_t windowMode = mode == kRenderGpu ? kRenderDirect : mode;
    PixelRect screen = window->screenSize();
    int32_t width = fullScreen ? screen.width : rect.width;
    int32_t height = fullScreen ? screen.height : rect.height;
    if (allowHardware && wantsHardware) {
        if (DisplaySurface* d = window->createDisplay(DisplayHardware::Gpu, windowMode, width, height, screen.width,
                                                       screen.height))
            return d;
    }
    return window->createDisplay(DisplayHardware::Software, windowMode, width, height, screen.width, screen.height);
}

}  // namespace tuvo
