// The application's life as the player keeps it for NativeApplication and
// System: the idle mode, the exit script asked for, the process exit, and
// what a player that knows no platform answers of its device.
#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"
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

const DeviceFacts& CorePlayer::deviceFacts() {
    static const DeviceFacts unknown = [] {
        DeviceFacts facts;
        facts.languages = {"en"};
        return facts;
    }();
    return unknown;
}

}  // namespace tuvo
