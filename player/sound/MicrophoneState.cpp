/*
 * Switches voice processing for the whole process: the devices take the new mode first, then the
 * players' microphones go unavailable, and last the stream outputs are closed and reopened.
 */
#include "player/sound/MicrophoneState.h"

#include "player/sound/MicrophoneDeviceRegistry.h"
#include "player/sound/StreamSoundPlayerRegistry.h"

namespace tuvo {

MicrophoneState& MicrophoneState::instance() {
    // Never destroyed: capture threads may outlive static destruction.
    static auto* state = new MicrophoneState();
    return *state;
}

void MicrophoneState::setVoiceProcessing(bool enabled) {
    std::lock_guard<std::mutex> hold(lock_);
    // exchange() returns the previous mode, so a repeated request ends here without disturbing any
    // output.
    if (voiceProcessing_.exchange(enabled, std::memory_order_acq_rel) == enabled)
        return;
    MicrophoneDeviceRegistry::instance().setVoiceProcessing(enabled);
    if (markAllMicrophonesUnavailable)
        markAllMicrophonesUnavailable();
    StreamSoundPlayerRegistry& players = StreamSoundPlayerRegistry::instance();
    players.closeAllOutputs();
    players.reopenAllOutputs();
}

}  // namespace tuvo
