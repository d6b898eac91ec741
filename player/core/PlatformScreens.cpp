/*
 * Answers questions about screens and modes by asking the platform afresh on each call, keeping
 * nothing in between.
 */
#include "player/core/PlatformScreens.h"

#include <algorithm>

namespace tuvo {

std::vector<PlatformScreenInfo> PlatformScreens::screensIntersecting(const ScreenRect& r) {
    std::vector<PlatformScreenInfo> all = screens(), out;
    // Screens that only share an edge with r are left out.
    for (const PlatformScreenInfo& s : all)
        if (s.bounds.intersects(r))
            out.push_back(s);
    return out;
}

bool PlatformScreens::canSetMode(int32_t screenId, const PlatformScreenMode& mode) {
    std::vector<PlatformScreenMode> offered = modes(screenId);
    return std::find(offered.begin(), offered.end(), mode) != offered.end();
}

}  // namespace tuvo
