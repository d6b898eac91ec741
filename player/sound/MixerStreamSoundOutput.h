// A stream player's output on the process's mixer: one mixer channel whose
// decoder asks the stream player for frames, so the stream plays through
// the platform's sound output (a WAV file headless) beside the player's
// other sounds. The mixer converts the stream's rate and channels.
#pragma once

#include <cstdint>

#include "player/sound/StreamSoundPlayer.h"

namespace tuvo {

class CorePlayer;
class MixerChannel;

class MixerStreamSoundOutput final : public StreamSoundOutput {
public:
    explicit MixerStreamSoundOutput(CorePlayer* player) : player_(player) {}
    ~MixerStreamSoundOutput() override;

    bool open(StreamSoundPlayer* source, uint32_t rate, int32_t channels) override;
    void close() override;

private:
    CorePlayer* player_;
    MixerChannel* channel_ = nullptr;
    uint32_t rate_ = 0;
    int32_t channels_ = 0;
};

}  // namespace tuvo
