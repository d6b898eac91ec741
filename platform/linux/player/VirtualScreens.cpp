/*
 * Answers every screen query from one PlatformScreenInfo filled in by the constructor and not
 * changed afterwards. Queries by id succeed only for that screen's id, 0; any other gets false or
 * an empty list.
 */
#include "platform/linux/player/VirtualScreens.h"

namespace tuvo {

VirtualScreens::VirtualScreens(int32_t width, int32_t height, double dpi) : dpi_(dpi > 0 ? dpi : kDefaultDpi) {
    // Bounds hold the x range, then the y range. A size of zero or less falls back on its own: 800
    // by 0 becomes 800 by 1080.
    screen_.bounds = {0, width > 0 ? width : kDefaultWidth, 0, height > 0 ? height : kDefaultHeight};
    // No system bars and no notch.
    screen_.visibleBounds = screen_.bounds;
    screen_.safeArea = screen_.bounds;
    screen_.colorDepth = 32;
    screen_.contentsScaleFactor = 1.0f;
    screen_.modeWidth = screen_.bounds.xmax;
    screen_.modeHeight = screen_.bounds.ymax;
    screen_.refreshRate = kRefreshRate;
    screen_.screenId = 0;
}

std::vector<PlatformScreenInfo> VirtualScreens::screens() { return {screen_}; }

bool VirtualScreens::mainScreen(PlatformScreenInfo* out) {
    *out = screen_;
    return true;
}

bool VirtualScreens::describe(int32_t screenId, PlatformScreenInfo* out) {
    if (screenId != screen_.screenId)
        return false;
    *out = screen_;
    return true;
}

std::vector<PlatformScreenMode> VirtualScreens::modes(int32_t screenId) {
    if (screenId != screen_.screenId)
        return {};
    return {{screen_.modeWidth, screen_.modeHeight, kRefreshRate, screen_.colorDepth}};
}

}  // namespace tuvo
