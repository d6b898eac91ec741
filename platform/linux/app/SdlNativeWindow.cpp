/*
 * Turns an SDL window into the display and window handles EGL presents into. On X11 both come
 * straight from SDL's window-manager record; on Wayland an EGL window is first made over the
 * wl_surface, and the caller's SdlEglWindow owns it. The libwayland-egl functions behind it are
 * looked up once for the process and shared by all windows.
 */
#include "platform/linux/app/SdlNativeWindow.h"

#include <dlfcn.h>

#include "platform/linux/app/SdlLibrary.h"
#include "player/render/gl/StageNativeWindow.h"

// Last: it brings the X11 headers and their macros.
#include <SDL_syswm.h>

namespace tuvo {

namespace {

// libwayland-egl's entry points, resolved once; null when it is missing.
struct WaylandEgl {
    void* (*create)(void*, int, int) = nullptr;
    void (*destroy)(void*) = nullptr;
    void (*resize)(void*, int, int, int, int) = nullptr;
};

const WaylandEgl& waylandEgl() {
    static const WaylandEgl table = [] {
        WaylandEgl t;
        void* handle = dlopen("libwayland-egl.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return t;
        t.create = reinterpret_cast<decltype(t.create)>(dlsym(handle, "wl_egl_window_create"));
        t.destroy = reinterpret_cast<decltype(t.destroy)>(dlsym(handle, "wl_egl_window_destroy"));
        t.resize = reinterpret_cast<decltype(t.resize)>(dlsym(handle, "wl_egl_window_resize"));
        // All or nothing: SdlEglWindow::create tests only the create pointer, so a partly filled
        // table would end in a call through a null destroy or resize.
        if (!t.create || !t.destroy || !t.resize)
            t = WaylandEgl{};
        return t;
    }();
    return table;
}

}  // namespace

bool SdlEglWindow::create(void* surface, int width, int height) {
    // An EGL window left from an earlier create goes first; overwriting window_ would lose it.
    release();
    const WaylandEgl& egl = waylandEgl();
    if (!surface || !egl.create || width <= 0 || height <= 0)
        return false;
    window_ = egl.create(surface, width, height);
    destroy_ = egl.destroy;
    resize_ = egl.resize;
    return window_ != nullptr;
}

void SdlEglWindow::resize(int width, int height) {
    if (window_ && width > 0 && height > 0)
        resize_(window_, width, height, 0, 0);
}

void SdlEglWindow::release() {
    if (window_)
        destroy_(window_);
    window_ = nullptr;
}

bool sdlNativeWindow(const SdlLibrary* sdl, SDL_Window* window, StageNativeWindow* out, SdlEglWindow* egl) {
    SDL_SysWMinfo info;
    // SDL reads the version before it fills the record and refuses one it does not know, so it is
    // set before the call.
    SDL_VERSION(&info.version);
    if (!window || sdl->GetWindowWMInfo(window, &info) != SDL_TRUE)
        return false;
    switch (info.subsystem) {
    case SDL_SYSWM_X11:
        out->platform = NativeWindowPlatform::X11;
        out->display = info.info.x11.display;
        out->x11Window = static_cast<uintptr_t>(info.info.x11.window);
        return out->display && out->x11Window;
    case SDL_SYSWM_WAYLAND: {
        out->platform = NativeWindowPlatform::Wayland;
        out->display = info.info.wl.display;
        // Only the first size is taken here; later ones come through resize.
        int width = 0, height = 0;
        sdl->GetWindowSize(window, &width, &height);
        if (!egl || !egl->create(info.info.wl.surface, width, height))
            return false;
        out->waylandWindow = egl->window();
        return out->display != nullptr;
    }
    default:
        return false;
    }
}

}  // namespace tuvo
