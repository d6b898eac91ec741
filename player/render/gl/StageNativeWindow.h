// The window a desktop shell opened for the stage, as the GL layer sees it:
// the native display and window that an EGL window surface is made over, so
// that the stage's GL displays present a frame by swapping that surface
// rather than being read back into the shell's own picture. The shell
// installs it before the player makes its first display and removes it
// before the window goes; the GL side notes whether it presents into it.
// One process has at most one stage window, driven from one thread.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

enum class NativeWindowPlatform : uint8_t { X11, Wayland };

struct StageNativeWindow {
    NativeWindowPlatform platform = NativeWindowPlatform::X11;
    // The X11 Display* or the wl_display*.
    void* display = nullptr;
    // The X11 Window (an XID).
    uintptr_t x11Window = 0;
    // The wl_egl_window* over the window's wl_surface.
    void* waylandWindow = nullptr;

    // Set by the GL side: a stage display presents by swapping a window
    // surface made over this window.
    bool presenting = false;
    // Set by the GL side: the stage draws through GL but no window surface
    // could be made over this window, so its frames are read back.
    bool refused = false;
    // Asked by the shell (its frame files): each swap first copies the
    // window surface's pixels into captured.
    bool capturing = false;
    // The last frame swapped, 0xAARRGGBB with the top row first; count
    // grows by one with every capture.
    std::vector<uint32_t> captured;
    int32_t capturedWidth = 0;
    int32_t capturedHeight = 0;
    uint64_t capturedCount = 0;
};

// The stage window of this process; null (the default) when there is none
// and the stage's GL context is surfaceless.
void setStageNativeWindow(StageNativeWindow* window);
StageNativeWindow* stageNativeWindow();

}  // namespace tuvo
