#include "player/net/netstream/NetStreamService.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/sound/PlayerSoundState.h"

namespace tuvo {

namespace {

// Players run on threads of their own; the table is shared.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<CorePlayer*, std::unique_ptr<NetStreamService>>& table() {
    static auto* services = new std::unordered_map<CorePlayer*, std::unique_ptr<NetStreamService>>();
    return *services;
}

// A player without a service yet gets one (Make) or answers null (Skip).
enum class MissingService : uint8_t { Skip, Make };

NetStreamService* serviceOf(CorePlayer* player, MissingService missing) {
    std::lock_guard<std::mutex> guard(tableLock());
    auto it = table().find(player);
    if (it != table().end())
        return it->second.get();
    if (missing == MissingService::Skip)
        return nullptr;
    auto& made = table()[player];
    made = std::make_unique<NetStreamService>(player);
    return made.get();
}

}  // namespace

NetStreamService::NetStreamService(CorePlayer* player) : player_(player) {
    // The player's sound service runs first in each tick (services run in
    // the order they came): the streams read their clock after the tick's
    // sound was presented, so the picture a tick shows is the one due at
    // the sound heard with it.
    soundStateOf(player);
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

NetStreamService::~NetStreamService() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
}

void NetStreamService::add(CorePlayer* player, NetStreamCore* stream) {
    if (player)
        serviceOf(player, MissingService::Make)->streams_.push_back(stream);
}

void NetStreamService::remove(CorePlayer* player, NetStreamCore* stream) {
    NetStreamService* s = player ? serviceOf(player, MissingService::Skip) : nullptr;
    if (!s)
        return;
    s->streams_.erase(std::remove(s->streams_.begin(), s->streams_.end(), stream), s->streams_.end());
}

std::vector<NetStreamCore*> NetStreamService::streamsOf(CorePlayer* player) {
    NetStreamService* s = player ? serviceOf(player, MissingService::Skip) : nullptr;
    return s ? s->streams_ : std::vector<NetStreamCore*>();
}

double NetStreamService::bufferedBytes(CorePlayer* player) {
    NetStreamService* s = player ? serviceOf(player, MissingService::Skip) : nullptr;
    double total = 0;
    if (s)
        for (NetStreamCore* stream : s->streams_)
            total += stream->bufferedBytes() + stream->readAheadBytes() + stream->soundBufferBytes() +
                     stream->storedHeaderBytes();
    return total;
}

void NetStreamService::tick() {
    // A handler may close, make or collect streams: each runs only while it
    // is still listed, and streams made during the pass wait for the next.
    std::vector<NetStreamCore*> snapshot = streams_;
    for (NetStreamCore* stream : snapshot)
        if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end())
            stream->update();
}

void closeNetStreamsForReset(CorePlayer* player) {
    NetStreamService* s = player ? serviceOf(player, MissingService::Skip) : nullptr;
    if (!s)
        return;
    // A close may run a status handler that closes or makes streams: each
    // closes once, while it is still listed; streams made meanwhile belong
    // to the content that comes next.
    std::vector<NetStreamCore*> snapshot = s->streams();
    for (NetStreamCore* stream : snapshot)
        if (std::find(s->streams().begin(), s->streams().end(), stream) != s->streams().end())
            stream->close();
}

void forgetNetStreams(CorePlayer* player) {
    std::unique_ptr<NetStreamService> s;
    {
        std::lock_guard<std::mutex> guard(tableLock());
        auto it = table().find(player);
        if (it == table().end())
            return;
        s = std::move(it->second);
        table().erase(it);
    }
    // The streams' own sound outputs go with the player's mixer; the
    // streams themselves go with their script objects, later.
    for (NetStreamCore* stream : s->streams())
        stream->releaseSoundPlayer();
}

namespace {

const PlayerStepRegistration forgetNetStreamsStep(PlayerMoment::ReleaseBeforeVM, 10, &forgetNetStreams);
const PlayerStepRegistration closeNetStreamsForResetStep(PlayerMoment::ResetRoot, 0, &closeNetStreamsForReset);

}  // namespace

}  // namespace tuvo
