// The native window under an SDL window, for the stage's GL displays to make
// an EGL window surface over (X11 or Wayland, from SDL's window-manager
// record).
#pragma once

#include <SDL.h>

namespace tuvo {

struct SdlLibrary;
struct StageNativeWindow;

// Fills in the platform, display and window; false for a window system EGL
// cannot present into here, or a Wayland window made without an EGL window
// (SDL makes one only for a window created for OpenGL).
bool sdlNativeWindow(const SdlLibrary* sdl, SDL_Window* window, StageNativeWindow* out);

}  // namespace tuvo
