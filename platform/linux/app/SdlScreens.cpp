/*
 * Answers the player's questions about screens from SDL's display calls, and works out the
 * desktop's scale from the X11 resource text. Screen ids are SDL display indexes, and describe is
 * the one place that fills a screen's record; screens and mainScreen both go through it. Where SDL
 * cannot answer, a plain fallback stands in: the first display, the full bounds, 32 bits, 96 dpi
 * or a scale of 1.
 */
#include "platform/linux/app/SdlScreens.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/linux/app/SdlLibrary.h"

// Last: it brings the X11 headers and their macros.
#include <SDL_syswm.h>

namespace tuvo {

namespace {

// The record takes edges, not sizes: x 100 with width 800 becomes 100 and 900.
ScreenRect rectOf(const SDL_Rect& r) { return {r.x, r.x + r.w, r.y, r.y + r.h}; }

// SDL names no depth for some formats: 32 bits then.
int32_t depthOf(Uint32 format) {
    int32_t bits = int32_t(SDL_BITSPERPIXEL(format));
    return bits > 0 ? bits : 32;
}

}  // namespace

double scaleFactorOfResources(const char* resources) {
    static const char kKey[] = "Xft.dpi:";
    for (const char* line = resources; line && *line;) {
        // The key counts only at the start of a line; the 1 taken off is the array's closing zero.
        if (std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
            double dpi = std::strtod(line + sizeof kKey - 1, nullptr);
            // 144 gives 1.5, while 20, or text that is no number (read as 0), gives 1.
            return dpi >= 48 && dpi <= 768 ? dpi / 96 : 1;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return 1;
}

double desktopScaleFactor(const SdlLibrary* sdl, SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || sdl->GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 1;
    // SDL has Xlib loaded for its X11 window: its resource database, as the
    // server held it when SDL connected.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD only finds a library already in the process, so null means there is no Xlib to
    // ask.
    if (!x11)
        return 1;
    auto resources = reinterpret_cast<char* (*)(Display*)>(dlsym(x11, "XResourceManagerString"));
    double scale = resources ? scaleFactorOfResources(resources(info.info.x11.display)) : 1;
    // Gives back the reference taken above; SDL's own keeps Xlib loaded.
    dlclose(x11);
    return scale;
}

int32_t SdlScreens::mainDisplay() {
    int32_t index = window_ ? sdl_->GetWindowDisplayIndex(window_) : 0;
    // SDL answers a negative index on failure.
    return index >= 0 ? index : 0;
}

bool SdlScreens::describe(int32_t screenId, PlatformScreenInfo* out) {
    SDL_Rect bounds, usable;
    SDL_DisplayMode mode;
    if (screenId < 0 || screenId >= sdl_->GetNumVideoDisplays() || sdl_->GetDisplayBounds(screenId, &bounds) != 0)
        return false;
    if (sdl_->GetDisplayUsableBounds(screenId, &usable) != 0)
        usable = bounds;
    out->bounds = rectOf(bounds);
    out->visibleBounds = rectOf(usable);
    out->safeArea = out->visibleBounds;
    out->contentsScaleFactor = float(scale_);
    out->screenId = screenId;
    if (sdl_->GetCurrentDisplayMode(screenId, &mode) == 0) {
        out->colorDepth = depthOf(mode.format);
        out->modeWidth = mode.w;
        out->modeHeight = mode.h;
        out->refreshRate = mode.refresh_rate;
    } else {
        out->modeWidth = bounds.w;
        out->modeHeight = bounds.h;
    }
    return true;
}

std::vector<PlatformScreenInfo> SdlScreens::screens() {
    std::vector<PlatformScreenInfo> out;
    int32_t main = mainDisplay(), count = sdl_->GetNumVideoDisplays();
    PlatformScreenInfo s;
    // The main screen is put first, and the loop below skips it so that it is not listed twice.
    if (describe(main, &s))
        out.push_back(s);
    for (int32_t i = 0; i < count; ++i)
        if (i != main && describe(i, &s))
            out.push_back(s);
    return out;
}

bool SdlScreens::mainScreen(PlatformScreenInfo* out) { return describe(mainDisplay(), out); }

std::vector<PlatformScreenMode> SdlScreens::modes(int32_t screenId) {
    std::vector<PlatformScreenMode> out;
    // A negative count, SDL's error answer, leaves the list empty.
    int32_t count = sdl_->GetNumDisplayModes(screenId);
    for (int32_t i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (sdl_->GetDisplayMode(screenId, i, &mode) == 0)
            out.push_back({mode.w, mode.h, mode.refresh_rate, depthOf(mode.format)});
    }
    return out;
}

double SdlScreens::screenDpi() {
    float horizontal = 0;
    // Written as a negation so that a NaN density falls back too.
    if (sdl_->GetDisplayDPI(mainDisplay(), nullptr, &horizontal, nullptr) != 0 || !(horizontal > 0))
        return 96;
    return horizontal;
}

}  // namespace tuvo
