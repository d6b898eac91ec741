/*
 * Keeps the player's idle mode and last input time, going through player_.platform() to apply or
 * read them.
 */
#include "player/core/PlayerApplicationState.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"

namespace tuvo {

PlayerApplicationState::PlayerApplicationState(CorePlayer& player)
    : player_(player), lastShellInputMs_(player.startTime()) {}

void PlayerApplicationState::setSystemIdleMode(int32_t mode) {
    // Normalised before it is stored, so the getter and the platform see the same value.
    systemIdleMode_ = mode == kIdleKeepAwake ? kIdleKeepAwake : kIdleNormal;
    player_.platform().applySystemIdleMode(systemIdleMode_);
}

void PlayerApplicationState::noteShellInput() { lastShellInputMs_ = player_.platform().currentTimeMs(); }

}  // namespace tuvo
