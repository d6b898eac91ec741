#include "player/sound/PlayerSoundState.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// Players are driven from their own threads; the lock keeps the table
// sound.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<CorePlayer*, std::unique_ptr<PlayerSoundState>>& table() {
    static auto* states = new std::unordered_map<CorePlayer*, std::unique_ptr<PlayerSoundState>>();
    return *states;
}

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
    m->serviceChannels(player, globalTransform, refillGenerated);
    m->presentationTick(platformClock()->monotonicMillis());
    m->reapStoppedChannels();
    deliverCompletions();
}

void PlayerSoundState::deliverCompletions() {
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
    std::lock_guard<std::mutex> guard(tableLock());
    std::unique_ptr<PlayerSoundState>& state = table()[player];
    if (!state)
        state = std::make_unique<PlayerSoundState>(player);
    return *state;
}

PlayerSoundState* existingSoundState(CorePlayer* player) {
    std::lock_guard<std::mutex> guard(tableLock());
    auto it = table().find(player);
    return it == table().end() ? nullptr : it->second.get();
}

void forgetSoundState(CorePlayer* player) {
    if (SoundMixerCore* m = player->globals() ? player->globals()->existingAudioOutput() : nullptr)
        m->stopChannelsOfPlayer(player);
    std::unique_ptr<PlayerSoundState> state;
    {
        std::lock_guard<std::mutex> guard(tableLock());
        auto it = table().find(player);
        if (it == table().end())
            return;
        state = std::move(it->second);
        table().erase(it);
    }
    // Channels that ended and wait for their event let go without it.
    for (MixerChannel* c : state->completed) {
        c->setClient(nullptr);
        c->release();
    }
    state->completed.clear();
}

}  // namespace tuvo
