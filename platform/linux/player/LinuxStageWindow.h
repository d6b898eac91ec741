// The window a stage is shown in, as the stage host sees it on Linux: the
// desktop shell's window while it is up (DesktopDevice::window), which
// holds the pointer for the stage while a button is down, so that a drag
// that leaves the window still ends in its release there. Headless there is
// no window to hold anything, and the operations do nothing. Everything
// else is the null window's (the stage's display is made by the stage
// picture, and the shell reads the cursor and the window's state through
// the driver).
#pragma once

#include "player/core/PlatformWindow.h"

namespace tuvo {

class LinuxStageWindow final : public PlatformWindow {
public:
    void captureMouse() override;
    void releaseMouse() override;
};

}  // namespace tuvo
