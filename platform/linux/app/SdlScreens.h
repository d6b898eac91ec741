// The desktop's screens from SDL's display API: each display's bounds and
// usable bounds (what panels and docks leave), its current mode and the
// modes it offers. The main screen is the one the window is on.
#pragma once

#include <SDL.h>

#include "player/core/PlatformScreens.h"

namespace tuvo {

struct SdlLibrary;

// The desktop's scale factor: device pixels per logical pixel. On X11 the
// resource Xft.dpi over 96 (what GNOME and KDE set for their scaling, 192
// at 200 per cent); 1 where the desktop gives none.
double desktopScaleFactor(const SdlLibrary* sdl, SDL_Window* window);
// The factor a resource database's text gives (its "Xft.dpi" line); 1
// without one or for a value outside 48 to 768 dpi.
double scaleFactorOfResources(const char* resources);

class SdlScreens final : public PlatformScreens {
public:
    // window: the player's window (null: the first display is the main);
    // scale: the desktop's scale factor, each screen's contentsScaleFactor.
    SdlScreens(const SdlLibrary* sdl, SDL_Window* window, double scale = 1)
        : sdl_(sdl), window_(window), scale_(scale) {}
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
    double scale_;
};

}  // namespace tuvo
