// The core's side of the legacy floor: the player makes its legacy state
// and its privacy settings store through the floor's hooks, asks the state
// for the running code's version and has it fire its timers, and frees both
// when it ends. A program that links no legacy code makes neither: its
// running version is the default one.
#include "player/core/CorePlayer.h"

namespace tuvo {

Raz1PlayerState* CorePlayer::makeRaz1() {
    raz1_ = makeLegacyState(this);
    return raz1_;
}

void CorePlayer::releaseLegacyState() {
    if (settingsStore_)
        discardSettingsStore(settingsStore_);
    settingsStore_ = nullptr;
    if (raz1_)
        discardLegacyState(raz1_);
    raz1_ = nullptr;
}

int32_t CorePlayer::runningSwfVersion() {
    return runningLegacyVersion ? runningLegacyVersion(raz1()) : kDefaultSwfVersion;
}

void CorePlayer::serviceTimers(bool framePass) {
    if (raz1_ && serviceLegacyTimers)
        serviceLegacyTimers(raz1_, framePass);
}

SettingsStore* CorePlayer::settingsStore() {
    if (!settingsStore_ && makeSettingsStore)
        settingsStore_ = makeSettingsStore(this);
    return settingsStore_;
}

void CorePlayer::releasePrivacySettings() {
    if (settingsStore_)
        releaseSettingsStore(settingsStore_);
}

}  // namespace tuvo
