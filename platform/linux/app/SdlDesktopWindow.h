// The desktop shell's SDL window as the application's native window reads
// it (DesktopWindow): its position and size, focus, minimized and
// maximized flags and title come from SDL, and raising, retitling,
// hiding and the pointer's capture (SDL's mouse capture) go to it.
#pragma once

#include <SDL.h>

#include "platform/linux/player/DesktopWindow.h"

namespace tuvo {

struct SdlLibrary;

class SdlDesktopWindow final : public DesktopWindow {
public:
    SdlDesktopWindow(const SdlLibrary* sdl, SDL_Window* window) : sdl_(sdl), window_(window) {}
    ScreenRect frame() override;
    bool hasFocus() override;
    int32_t displayState() override;
    void raise() override;
    std::string title() override;
    void setTitle(const std::string& title) override;
    void hide() override;
    void capturePointer() override;
    void releasePointer() override;

private:
    const SdlLibrary* sdl_;
    SDL_Window* window_;
};

}  // namespace tuvo
