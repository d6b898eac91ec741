#include "platform/linux/app/SdlDesktopWindow.h"

#include "platform/linux/app/SdlLibrary.h"

namespace tuvo {

ScreenRect SdlDesktopWindow::frame() {
    int x = 0, y = 0, w = 0, h = 0;
    sdl_->GetWindowPosition(window_, &x, &y);
    sdl_->GetWindowSize(window_, &w, &h);
    return ScreenRect{x, x + w, y, y + h};
}

bool SdlDesktopWindow::hasFocus() { return (sdl_->GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

int32_t SdlDesktopWindow::displayState() {
    uint32_t flags = sdl_->GetWindowFlags(window_);
    return flags & SDL_WINDOW_MINIMIZED ? 1 : flags & SDL_WINDOW_MAXIMIZED ? 2 : 0;
}

void SdlDesktopWindow::raise() { sdl_->RaiseWindow(window_); }

std::string SdlDesktopWindow::title() {
    const char* t = sdl_->GetWindowTitle(window_);
    return t ? t : "";
}

void SdlDesktopWindow::setTitle(const std::string& title) { sdl_->SetWindowTitle(window_, title.c_str()); }

void SdlDesktopWindow::hide() { sdl_->HideWindow(window_); }

// SDL captures for the window that has the pointer's or the keyboard's
// focus; a window that has neither (a press that arrives after the focus
// went) keeps no capture, and its release comes where the pointer is.
void SdlDesktopWindow::capturePointer() { sdl_->CaptureMouse(SDL_TRUE); }

void SdlDesktopWindow::releasePointer() { sdl_->CaptureMouse(SDL_FALSE); }

}  // namespace tuvo
