#include "player/net/PlayerNetState.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "player/core/CorePlayer.h"
#include "player/movie/PlayerMovieState.h"
#include "player/net/socket/SocketCore.h"

namespace tuvo {

namespace {

// Players run on threads of their own (workers): the table is locked.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<CorePlayer*, std::unique_ptr<PlayerNetState>>& table() {
    static auto* states = new std::unordered_map<CorePlayer*, std::unique_ptr<PlayerNetState>>();
    return *states;
}

}  // namespace

PlayerNetState::PlayerNetState(CorePlayer* player) : player_(player), cache_(player) {
    player->setPolicyFiles(&cache_);
    movieStateOf(player).policyFileCache = &cache_;
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

PlayerNetState::~PlayerNetState() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
    if (player_->existingPolicyFiles() == &cache_)
        player_->setPolicyFiles(nullptr);
}

void PlayerNetState::tick() {
    cache_.serviceSocketPolicies();
    pollPlayerSockets(player_);
}

PlayerNetState& netStateOf(CorePlayer* player) {
    std::lock_guard<std::mutex> guard(tableLock());
    std::unique_ptr<PlayerNetState>& state = table()[player];
    if (!state)
        state = std::make_unique<PlayerNetState>(player);
    return *state;
}

PolicyFileCache& policyFileCacheOf(CorePlayer* player) { return netStateOf(player).policyFiles(); }

PolicyFileChecker* installPolicyFileCache(CorePlayer* player) { return &policyFileCacheOf(player); }

void forgetNetState(CorePlayer* player) {
    std::unique_ptr<PlayerNetState> state;
    {
        std::lock_guard<std::mutex> guard(tableLock());
        auto it = table().find(player);
        if (it == table().end())
            return;
        state = std::move(it->second);
        table().erase(it);
    }
    // The records go with their waiting requests (unanswered).
    state->policyFiles().clear();
    if (movieStateOf(player).policyFileCache == &state->policyFiles())
        movieStateOf(player).policyFileCache = nullptr;
}

}  // namespace tuvo
