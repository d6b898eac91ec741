// The application's life as the player keeps it for NativeApplication and
// System: the idle mode, the exit script asked for, and the shell's last
// input.
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"

namespace tuvo {

void CorePlayer::setSystemIdleMode(int32_t mode) {
    systemIdleMode_ = mode == kIdleKeepAwake ? kIdleKeepAwake : kIdleNormal;
    platform().applySystemIdleMode(systemIdleMode_);
}

void CorePlayer::requestApplicationExit(int32_t status) {
    exitRequested_ = true;
    exitStatus_ = status;
}

void CorePlayer::noteShellInput() { lastShellInputMs_ = platform().currentTimeMs(); }

}  // namespace tuvo
