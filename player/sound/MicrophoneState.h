// The process's microphone mode: whether microphones capture with voice
// processing (an enhanced microphone: the echo of what the mixer plays is
// cancelled from every packet). Asking for a plain microphone turns it
// off, asking for an enhanced one on; a change makes every player's
// microphones unavailable (they report "Microphone.Unavailable" and go)
// and gives every stream sound player a new output, so that what already
// plays and captures follows the new mode.
#pragma once

#include <atomic>
#include <mutex>

#include "player/base/FloorHook.h"

namespace tuvo {

class MicrophoneState {
public:
    static MicrophoneState& instance();

    bool voiceProcessing() const { return voiceProcessing_.load(std::memory_order_acquire); }
    // Nothing when unchanged. Main thread.
    void setVoiceProcessing(bool enabled);

private:
    std::mutex lock_;  // serialises the changes
    std::atomic<bool> voiceProcessing_{false};
};

// Every player's microphones send their users an empty packet and become
// unavailable (set by the players' microphone lists, player/api/media).
inline FloorHook<void()> markAllMicrophonesUnavailable;

}  // namespace tuvo
