#include "player/net/PlayerNetState.h"

#include <algorithm>
#include <memory>

#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/socket/SocketCore.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {

namespace {

PlayerStateTable<PlayerNetState>& netStates() { return PlayerStateTable<PlayerNetState>::instance(); }

}  // namespace

PlayerNetState::PlayerNetState(CorePlayer* player)
    : player_(player), requests_(player), cache_(player), importLevels_(player) {
    player->security().setPolicyFiles(&cache_);
    cache_.setRequestService(&requests_);
    // The policy-file streams end in the service.
    movieStateOf(player).policyFileCache = &requests_;
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

PlayerNetState::~PlayerNetState() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
    if (player_->security().existingPolicyFiles() == &cache_)
        player_->security().setPolicyFiles(nullptr);
}

void PlayerNetState::tick() {
    cache_.serviceSocketPolicies();
    pollPlayerSockets(player_);
    xmlSocketDeadlines_.sweep(player_);
    if (!connections_.empty())
        NetConnectionCore::serviceAll(player_);
    std::vector<NetTickStep*> steps = steps_;
    for (NetTickStep* step : steps)
        if (std::find(steps_.begin(), steps_.end(), step) != steps_.end())
            step->netTick();
}

void PlayerNetState::removeStep(NetTickStep* step) {
    steps_.erase(std::remove(steps_.begin(), steps_.end(), step), steps_.end());
}

void PlayerNetState::removeConnection(NetConnectionCore* core) {
    connections_.erase(std::remove(connections_.begin(), connections_.end(), core), connections_.end());
}

AssetCache& PlayerNetState::assetCache() {
    if (!assetCache_)
        assetCache_ = std::make_unique<AssetCache>(player_, "AssetCache");
    return *assetCache_;
}

PlayerNetState& netStateOf(CorePlayer* player) {
    return netStates().of(player, [](CorePlayer* p) { return std::make_unique<PlayerNetState>(p); });
}

PlayerNetState* existingNetStateOf(CorePlayer* player) { return netStates().find(player); }

PolicyFileCache& policyFileCacheOf(CorePlayer* player) { return netStateOf(player).policyFiles(); }

PolicyFileChecker* policyFileCacheFor(CorePlayer* player) { return &policyFileCacheOf(player); }

ImportMovieLoader* importLoaderOf(CorePlayer* player) { return &netStateOf(player).importLevels(); }

void closeNetConnections(CorePlayer* player) { NetConnectionCore::closeAll(player); }

void forgetNetState(CorePlayer* player) {
    std::unique_ptr<PlayerNetState> state = netStates().take(player);
    if (!state)
        return;
    // The records go with their waiting requests (unanswered).
    state->policyFiles().clear();
    if (movieStateOf(player).policyFileCache == &state->policyRequests())
        movieStateOf(player).policyFileCache = nullptr;
    if (movieStateOf(player).importLoader == &state->importLevels())
        movieStateOf(player).importLoader = nullptr;
}

namespace {

const PlayerStepRegistration closeNetConnectionsStep(PlayerMoment::CloseConnections, 0, &closeNetConnections);
const PlayerStepRegistration forgetNetStateStep(PlayerMoment::ReleaseAfterVM, 10, &forgetNetState);

}  // namespace

namespace {

const FloorHookProvider providePolicyFileCache(installPolicyFileCache, &policyFileCacheFor);
const FloorHookProvider provideImportMovieLoader(installImportMovieLoader, &importLoaderOf);

}  // namespace

}  // namespace tuvo
