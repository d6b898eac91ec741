// The desktop's screens from SDL's display API: each display's bounds and
// usable bounds (what panels and docks leave), its current mode and the
// modes it offers. The main screen is the one the window is on.
#pragma once

#include <SDL.h>

#include "player/core/PlatformScreens.h"

namespace tuvo {

struct SdlLibrary;

class SdlScreens final : public PlatformScreens {
public:
    // window: the player's window (null: the first display is the main).
    SdlScreens(const SdlLibrary* sdl, SDL_Window* window) : sdl_(sdl), window_(window) {}
    std::vector<PlatformScreenInfo> screens() override;
    bool mainScreen(PlatformScreenInfo* out) override;
    bool describe(int32_t screenId, PlatformScreenInfo* out) override;
    std::vector<PlatformScreenMode> modes(int32_t screenId) override;
    // The main display's horizontal density; 96 where SDL cannot tell.
    double screenDpi() override;

private:
    int32_t mainDisplay();

    const SdlLibrary* sdl_;
    SDL_Window* window_;
};

}  // namespace tuvo
