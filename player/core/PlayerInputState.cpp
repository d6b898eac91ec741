/*
 * Refuses touch modes outside the supported mask and stamps input times in seconds.
 */
#include "player/core/PlayerInputState.h"

#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

bool PlayerInputState::setInputMode(MultitouchMode mode) {
    // None is 0 and would fail the mask test, so it passes separately.
    if (mode != MultitouchMode::None && (uint8_t(mode) & kSupportedTouchInput) == 0)
        return false;
    inputMode_ = mode;
    return true;
}

void PlayerInputState::noteUserInput() { lastUserInputSeconds_ = platformClock()->wallClockMillis() / 1000.0; }

}  // namespace tuvo
