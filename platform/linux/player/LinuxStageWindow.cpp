/*
 * Passes the stage's mouse capture and release on to the desktop's window, which is looked up anew
 * at each call; without a window both do nothing.
 */
#include "platform/linux/player/LinuxStageWindow.h"

#include "platform/linux/player/DesktopWindow.h"
#include "platform/linux/player/LinuxDeviceFacts.h"

namespace tuvo {

namespace {

DesktopWindow* desktopWindow() {
    const DesktopDevice* device = desktopDevice();
    return device ? device->window : nullptr;
}

}  // namespace

void LinuxStageWindow::captureMouse() {
    if (DesktopWindow* window = desktopWindow())
        window->capturePointer();
}

void LinuxStageWindow::releaseMouse() {
    if (DesktopWindow* window = desktopWindow())
        window->releasePointer();
}

}  // namespace tuvo
