// The desktop shell's window as the application's native window reads it:
// where it is, whether it has focus or is minimized or maximized, its
// title; and the few things script may do to it (raise it, retitle it,
// hide it once closed); and the stage's hold of the pointer while a button
// is down. The desktop shell installs it with its device (DesktopDevice);
// main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlatformScreens.h"

namespace tuvo {

class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;
    // The window's client area in screen pixels.
    virtual ScreenRect frame() = 0;
    virtual bool hasFocus() = 0;
    // 0 normal, 1 minimized, 2 maximized.
    virtual int32_t displayState() = 0;
    virtual void raise() = 0;
    // UTF-8.
    virtual std::string title() = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void hide() = 0;
    // Keeps the pointer's motion and buttons coming to the window while
    // they happen outside it, and gives that up.
    virtual void capturePointer() = 0;
    virtual void releasePointer() = 0;
};

}  // namespace tuvo
