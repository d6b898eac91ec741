// The application's idle mode on the desktop: SDL's screen-saver switch,
// which keeps the display from blanking (and the session from locking)
// while it is off.
#pragma once

#include "platform/linux/player/ScreenSaverControl.h"

namespace tuvo {

struct SdlLibrary;

class SdlScreenSaver final : public ScreenSaverControl {
public:
    explicit SdlScreenSaver(const SdlLibrary* sdl) : sdl_(sdl) {}
    // The system's screen saver is on again once the window goes.
    ~SdlScreenSaver() override;
    void keepScreenOn(bool on) override;

private:
    const SdlLibrary* sdl_;
};

}  // namespace tuvo
