// The desktop's screen saver as the application's idle mode drives it: the
// desktop shell installs its control while its window is up; without one
// (the headless shell) the mode is only kept by the player.
#pragma once

namespace tuvo {

class ScreenSaverControl {
public:
    virtual ~ScreenSaverControl() = default;
    // Lets the system dim, blank and lock the screen as it decides (false),
    // or keeps it on while the application runs (true).
    virtual void keepScreenOn(bool on) = 0;
};

// The installed control (null: none). The caller keeps it alive while it
// is installed; main thread only.
void setScreenSaverControl(ScreenSaverControl* control);
ScreenSaverControl* screenSaverControl();

}  // namespace tuvo
