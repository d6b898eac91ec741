#include "player/sound/PlayerSoundState.h"

#include <memory>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

PlayerStateTable<PlayerSoundState>& soundStates() { return PlayerStateTable<PlayerSoundState>::instance(); }

}  // namespace

PlayerSoundState::PlayerSoundState(CorePlayer* p) : player(p) {
    if (FrameLoop* loop = p->frameLoop())
        loop->addService(this);
}

PlayerSoundState::~PlayerSoundState() {
    if (FrameLoop* loop = player->frameLoop())
        loop->removeService(this);
}

SoundMixerCore* mixerOf(CorePlayer* player) {
    CoreGlobals* g = player ? player->globals() : nullptr;
    return g ? g->audioOutput() : nullptr;
}

void PlayerSoundState::tick() {
    SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr;
    if (!m)
        return;
    m->serviceChannels(player, globalTransform, refillGenerated, clipTransform);
    m->presentationTick(platformClock()->monotonicMillis());
    m->reapStoppedChannels();
    dispatchSoundCompletions();
}

void PlayerSoundState::dispatchSoundCompletions() {
    SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr;
    std::vector<MixerChannel*> ended;
    if (m) {
        SoundMixerCore::Lock hold(*m);
        ended.swap(completed);
    } else {
        ended.swap(completed);
    }
    for (MixerChannel* c : ended) {
        if (MixerChannelClient* client = c->client())
            client->channelCompleted(c);
        c->setClient(nullptr);
        c->release();
    }
}

void queueCompletedChannel(CorePlayer* player, MixerChannel* channel) {
    soundStateOf(player).completed.push_back(channel);
}

PlayerSoundState& soundStateOf(CorePlayer* player) {
    return soundStates().of(player, [](CorePlayer* p) { return std::make_unique<PlayerSoundState>(p); });
}

PlayerSoundState* existingSoundState(CorePlayer* player) { return soundStates().find(player); }

void stopPlayerSounds(CorePlayer* player) {
    if (SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr)
        m->stopChannelsOfPlayer(player);
    PlayerSoundState* state = existingSoundState(player);
    if (!state)
        return;
    // Channels that ended before the reset let go without their event: the
    // content that listened is gone.
    std::vector<MixerChannel*> ended;
    if (SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr) {
        SoundMixerCore::Lock hold(*m);
        ended.swap(state->completed);
    } else {
        ended.swap(state->completed);
    }
    for (MixerChannel* c : ended) {
        c->setClient(nullptr);
        c->release();
    }
}

namespace {

// The pause and the resume of one player: its channels marked quiet or
// sounding again, and the output held for it or started again (it plays on
// while another player's channels sound).
void setPlayerSoundsPaused(CorePlayer* player, bool paused) {
    SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr;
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

}  // namespace

void pausePlayerSounds(CorePlayer* player) { setPlayerSoundsPaused(player, true); }

void resumePlayerSounds(CorePlayer* player) { setPlayerSoundsPaused(player, false); }

void forgetSoundState(CorePlayer* player) {
    if (SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr)
        m->stopChannelsOfPlayer(player);
    std::unique_ptr<PlayerSoundState> state = soundStates().take(player);
    if (!state)
        return;
    // Channels that ended and wait for their event let go without it.
    for (MixerChannel* c : state->completed) {
        c->setClient(nullptr);
        c->release();
    }
    state->completed.clear();
}

namespace {

const PlayerStepRegistration forgetSoundStateStep(PlayerMoment::ReleaseBeforeVM, 60, &forgetSoundState);
const PlayerStepRegistration stopPlayerSoundsStep(PlayerMoment::StopSounds, 20, &stopPlayerSounds);
const PlayerStepRegistration pausePlayerSoundsStep(PlayerMoment::Pause, 0, &pausePlayerSounds);
const PlayerStepRegistration resumePlayerSoundsStep(PlayerMoment::Resume, 0, &resumePlayerSounds);

}  // namespace

}  // namespace tuvo
