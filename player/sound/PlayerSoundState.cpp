#include "player/sound/PlayerSoundState.h"

#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

SoundMixerCore* existingMixerOf(CorePlayer* player) {
    return player->globals() ? player->globals()->existingAudioOutput() : nullptr;
}

// Channels of the player the mixer let go, taken back on its thread: each
// stop the reap did not count yet is counted here, then the channel goes
// (after its "soundComplete" when `events` and it played to its end).
enum class EndedEvents { Send, Drop };

void takeBackEnded(CorePlayer* player, std::vector<SoundMixerCore::EndedChannel>& ended, EndedEvents events) {
    for (const SoundMixerCore::EndedChannel& e : ended) {
        MixerChannel* c = e.channel;
        if (!e.stopCounted)
            player->lifecycle().soundActivityChanged(Activity::Stopped);
        if (events == EndedEvents::Send && c->completion)
            if (MixerChannelClient* client = c->client())
                client->channelCompleted(c);
        c->setClient(nullptr);
        c->release();
    }
}

}  // namespace

PlayerSoundState::~PlayerSoundState() { close(); }

SoundMixerCore* mixerOf(CorePlayer* player) {
    CoreGlobals* g = player ? player->globals() : nullptr;
    return g ? g->audioOutput() : nullptr;
}

void PlayerSoundState::joinFrameLoop() {
    if (joined_)
        return;
    if (FrameLoop* loop = player->frameLoop()) {
        loop->addService(this);
        joined_ = true;
    }
}

void PlayerSoundState::tick() {
    SoundMixerCore* m = existingMixerOf(player);
    if (!m)
        return;
    m->serviceChannels(player, globalTransform, refillGenerated, clipTransform);
    m->presentationTick(platformClock()->monotonicMillis());
    m->reapStoppedChannels(player);
    dispatchSoundCompletions();
}

void PlayerSoundState::dispatchSoundCompletions() {
    SoundMixerCore* m = existingMixerOf(player);
    if (!m)
        return;
    std::vector<SoundMixerCore::EndedChannel> ended;
    m->takeEndedChannels(player, ended);
    takeBackEnded(player, ended, EndedEvents::Send);
}

void PlayerSoundState::stopChannels() {
    SoundMixerCore* m = existingMixerOf(player);
    if (!m)
        return;
    std::vector<SoundMixerCore::EndedChannel> ended;
    {
        SoundMixerCore::Lock hold(*m);
        m->stopChannelsOfPlayer(player);
        m->takeEndedChannels(player, ended);
    }
    takeBackEnded(player, ended, EndedEvents::Drop);
}

void PlayerSoundState::close() {
    stopChannels();
    if (joined_) {
        if (FrameLoop* loop = player->frameLoop())
            loop->removeService(this);
        joined_ = false;
    }
}

PlayerSoundState& soundStateOf(CorePlayer* player) {
    PlayerSoundState& state = player->sound();
    state.joinFrameLoop();
    return state;
}

namespace {

PlayerSoundState* makeSoundState(CorePlayer* player) { return new PlayerSoundState(player); }

void deleteSoundState(PlayerSoundState* state) { delete state; }

void stopPlayerSounds(CorePlayer* player) { player->sound().stopChannels(); }

void closePlayerSounds(CorePlayer* player) { player->sound().close(); }

// The pause and the resume of one player: its channels marked quiet or
// sounding again, and the output held for it or started again (it plays on
// while another player's channels sound).
void setPlayerSoundsPaused(CorePlayer* player, bool paused) {
    SoundMixerCore* m = existingMixerOf(player);
    if (!m)
        return;
    SoundMixerCore::Lock hold(*m);
    m->forEachChannel([player, paused](MixerChannel* c) {
        if (c->player == player)
            c->playerPaused = paused;
    });
    if (paused)
        m->pauseOutputFor(player);
    else
        m->resumeOutputFor(player);
}

void pausePlayerSounds(CorePlayer* player) { setPlayerSoundsPaused(player, true); }

void resumePlayerSounds(CorePlayer* player) { setPlayerSoundsPaused(player, false); }

const FloorHookProvider provideSoundState(makePlayerSoundState, &makeSoundState);
const FloorHookProvider provideSoundStateRelease(deletePlayerSoundState, &deleteSoundState);
const PlayerStepRegistration closePlayerSoundsStep(PlayerMoment::ReleaseBeforeVM, 60, &closePlayerSounds);
const PlayerStepRegistration stopPlayerSoundsStep(PlayerMoment::StopSounds, 20, &stopPlayerSounds);
// The player's NetStreams are held before its sound pauses (Pause, rank
// 0), and woken after it resumes (Resume, rank 10).
const PlayerStepRegistration pausePlayerSoundsStep(PlayerMoment::Pause, 10, &pausePlayerSounds);
const PlayerStepRegistration resumePlayerSoundsStep(PlayerMoment::Resume, 0, &resumePlayerSounds);

}  // namespace

}  // namespace tuvo
