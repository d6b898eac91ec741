// What the sound subsystem keeps for one player: the global sound
// transform (SoundMixer.soundTransform), the one every SimpleButton shares,
// the buffer time, and the frame-loop service that does the player's sound
// work every tick. The player makes one with itself and owns it
// (CorePlayer::sound()); its service joins the frame loop at the first
// sound work, so a player that never sounds does none on its ticks.
//
// Threads: the player's own thread only. The mixer is shared by every
// player of the process (a worker's player runs on its own thread), and any
// player's reap may meet another player's channel that ended: the mixer
// keeps such a channel, naming its player, until that player takes it back
// here on its own thread. Nothing of another player is touched by the reap.
#pragma once

#include <cstdint>
#include <functional>

#include "player/core/FrameLoop.h"
#include "player/sound/CoreSoundTransform.h"

namespace tuvo {

class CorePlayer;
class MixerChannel;
class SoundMixerCore;

class PlayerSoundState final : public FrameLoopService {
public:
    explicit PlayerSoundState(CorePlayer* player) : player(player) {}
    // Stops what the player still has in the mixer (see close()).
    ~PlayerSoundState() override;
    PlayerSoundState(const PlayerSoundState&) = delete;
    PlayerSoundState& operator=(const PlayerSoundState&) = delete;

    // Every tick: the pending starts, the generated sources' refills and the
    // streams' blocks, the clocked output's advance, the reap, and the
    // player's channels that ended taken back from the mixer.
    void tick() override;
    // Takes back the player's channels that ended: each one's stop is
    // counted, those that played to their end send "soundComplete", and
    // each is let go.
    void dispatchSoundCompletions();
    // The sound work begins: the service joins the frame loop (once).
    void joinFrameLoop();
    // The player resets or closes: its channels stop and those that ended
    // and wait for it are let go without their events (the content that
    // listened is gone). One hold of the sound lock: afterwards no channel
    // of the player is listed or kept, so no reap of another player leaves
    // anything for it.
    void stopChannels();
    // The player closes: its channels stop and the service leaves the loop.
    void close();

    CorePlayer* const player;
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

private:
    bool joined_ = false;
};

// The player's sound state, its service joined to the frame loop.
PlayerSoundState& soundStateOf(CorePlayer* player);
// The process's mixer through the player's globals (made on first use;
// null without an output).
SoundMixerCore* mixerOf(CorePlayer* player);

}  // namespace tuvo
