#include "platform/linux/app/SdlNativeWindow.h"

#include "platform/linux/app/SdlLibrary.h"
#include "player/render/gl/StageNativeWindow.h"

// Last: it brings the X11 headers and their macros.
#include <SDL_syswm.h>

namespace tuvo {

bool sdlNativeWindow(const SdlLibrary* sdl, SDL_Window* window, StageNativeWindow* out) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || sdl->GetWindowWMInfo(window, &info) != SDL_TRUE)
        return false;
    switch (info.subsystem) {
    case SDL_SYSWM_X11:
        out->platform = NativeWindowPlatform::X11;
        out->display = info.info.x11.display;
        out->x11Window = static_cast<uintptr_t>(info.info.x11.window);
        return out->display && out->x11Window;
    case SDL_SYSWM_WAYLAND:
        out->platform = NativeWindowPlatform::Wayland;
        out->display = info.info.wl.display;
        out->waylandWindow = info.info.wl.egl_window;
        return out->display && out->waylandWindow;
    default:
        return false;
    }
}

}  // namespace tuvo
