// What the sound subsystem keeps for one player: the global sound
// transform (SoundMixer.soundTransform), the one every SimpleButton shares,
// the buffer time, the channels that
// played to their end and wait for their "soundComplete", and the frame-loop
// service that does the player's sound work every tick.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/core/FrameLoop.h"
#include "player/sound/CoreSoundTransform.h"

namespace tuvo {

class CorePlayer;
class MixerChannel;
class SoundMixerCore;

class PlayerSoundState final : public FrameLoopService {
public:
    explicit PlayerSoundState(CorePlayer* player);
    ~PlayerSoundState() override;
    PlayerSoundState(const PlayerSoundState&) = delete;
    PlayerSoundState& operator=(const PlayerSoundState&) = delete;

    // Every tick: the pending starts, the generated sources' refills and the
    // streams' blocks, the clocked output's advance, the reap, and the
    // "soundComplete" events of the channels that ended.
    void tick() override;
    // The events of the channels that ended (main thread).
    void dispatchSoundCompletions();

    CorePlayer* player;
    CoreSoundTransform globalTransform;
    // The sound transform every SimpleButton of the player shares.
    CoreSoundTransform buttonTransform;
    // SoundMixer.bufferTime, milliseconds.
    int32_t bufferTimeMs = 0;
    // Asks a generated sound's handlers for more frames (the script side
    // installs it).
    std::function<void(MixerChannel*)> refillGenerated;
    // The sound transforms of a timeline's clip and its parent clips,
    // composed nearest first (the movies install it).
    std::function<CoreSoundTransform(const void* timeline)> clipTransform;
    // Channels that played to their end (under the sound lock).
    std::vector<MixerChannel*> completed;
};

// The player's state, made (and its service registered) on first use.
PlayerSoundState& soundStateOf(CorePlayer* player);
PlayerSoundState* existingSoundState(CorePlayer* player);
// The player closes: its channels stop and its state goes.
void forgetSoundState(CorePlayer* player);
// The process's mixer through the player's globals (made on first use;
// null without an output).
SoundMixerCore* mixerOf(CorePlayer* player);

}  // namespace tuvo
