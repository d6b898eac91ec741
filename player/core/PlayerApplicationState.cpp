// The application's life as the player keeps it for NativeApplication and
// System: the idle mode, the exit script asked for, and the process exit.
#include <cstdio>

#include "player/core/CorePlayer.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

void CorePlayer::setSystemIdleMode(int32_t mode) {
    systemIdleMode_ = mode == kIdleKeepAwake ? kIdleKeepAwake : kIdleNormal;
    applySystemIdleMode();
}

void CorePlayer::requestApplicationExit(int32_t status) {
    exitRequested_ = true;
    exitStatus_ = status;
}

void CorePlayer::exitProcessNow(int32_t status) { tuvo::exitProcessNow(status); }

}  // namespace tuvo
