// The native window under an SDL window, for the stage's GL displays to make
// an EGL window surface over (X11 or Wayland, from SDL's window-manager
// record).
#pragma once

#include <SDL.h>

namespace tuvo {

struct SdlLibrary;
struct StageNativeWindow;

// The Wayland EGL window over a stage window's wl_surface. SDL makes an EGL
// surface of its own over the EGL window of a window created for OpenGL, and
// an EGL window takes one surface only: the stage window is made without
// OpenGL and its EGL window made here, through libwayland-egl opened at run
// time as SDL is. It goes before the window, after the player's surface
// over it; the shell resizes it with the window.
class SdlEglWindow {
public:
    SdlEglWindow() = default;
    ~SdlEglWindow() { release(); }
    SdlEglWindow(const SdlEglWindow&) = delete;
    SdlEglWindow& operator=(const SdlEglWindow&) = delete;

    // False when libwayland-egl is missing or makes no window.
    bool create(void* surface, int width, int height);
    void resize(int width, int height);
    void release();
    void* window() const { return window_; }

private:
    void* window_ = nullptr;
    void (*destroy_)(void*) = nullptr;
    void (*resize_)(void*, int, int, int, int) = nullptr;
};

// Fills in the platform, display and window (for Wayland, egl's window is
// made over the window's surface); false for a window system EGL cannot
// present into here.
bool sdlNativeWindow(const SdlLibrary* sdl, SDL_Window* window, StageNativeWindow* out, SdlEglWindow* egl);

}  // namespace tuvo
