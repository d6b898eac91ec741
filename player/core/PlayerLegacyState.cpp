// The core's side of the legacy floor: the player makes its legacy state
// through the floor's hook, asks it for the running code's version, and
// frees it when it ends. A program that links no legacy code makes none:
// its running version is the default one.
#include "player/core/CorePlayer.h"

namespace tuvo {

Raz1PlayerState* CorePlayer::makeRaz1() {
    raz1_ = makeLegacyState(this);
    return raz1_;
}

void CorePlayer::releaseLegacyState() {
    if (raz1_)
        discardLegacyState(raz1_);
    raz1_ = nullptr;
}

int32_t CorePlayer::runningSwfVersion() {
    return runningLegacyVersion ? runningLegacyVersion(raz1()) : kDefaultSwfVersion;
}

}  // namespace tuvo
