// What the network code keeps per player: its policy-file cache, its
// connection list and the per-tick network step (the policy loads to start
// or time out, one poll of every socket, the service pass of every
// connection, then the other registered steps). Made on first use, with the player's frame loop
// running the step from then on; dropped when the player closes, after
// its network objects were shut down.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"
#include "player/net/AssetCache.h"
#include "player/net/policy/PolicyFileCache.h"
#include "player/net/socket/LegacyXmlSocket.h"
#include "player/net/url/ImportLevelLoads.h"

namespace tuvo {

class CorePlayer;
class NetConnectionCore;

// A step of the network code that runs after the sockets' polls while it
// is registered (the remote calls a frame collected, sent together).
class NetTickStep {
public:
    virtual ~NetTickStep() = default;
    virtual void netTick() = 0;
};

class PlayerNetState final : public FrameLoopService {
public:
    explicit PlayerNetState(CorePlayer* player);
    ~PlayerNetState() override;
    PlayerNetState(const PlayerNetState&) = delete;
    PlayerNetState& operator=(const PlayerNetState&) = delete;

    void tick() override;

    CorePlayer* player() const { return player_; }
    PolicyFileCache& policyFiles() { return cache_; }
    PolicyRequestService& policyRequests() { return requests_; }
    LegacyXmlSocketDeadlines& xmlSocketDeadlines() { return xmlSocketDeadlines_; }
    // A step registered during a pass runs from the next one; one removed
    // during a pass does not run any more.
    void addStep(NetTickStep* step) { steps_.push_back(step); }
    void removeStep(NetTickStep* step);
    // The player's connections to media servers, newest first
    // (NetConnectionCore::serviceAll walks them).
    void addConnection(NetConnectionCore* core) { connections_.insert(connections_.begin(), core); }
    void removeConnection(NetConnectionCore* core);
    const std::vector<NetConnectionCore*>& connections() const { return connections_; }
    // The signed asset cache "AssetCache", made on first use below the
    // platform's shared data directory unless a host gave one of its own.
    AssetCache& assetCache();
    void setAssetCache(std::unique_ptr<AssetCache> cache) { assetCache_ = std::move(cache); }
    ImportLevelLoads& importLevels() { return importLevels_; }

private:
    CorePlayer* player_;
    // Before the cache: it outlives the cache's loads.
    PolicyRequestService requests_;
    PolicyFileCache cache_;
    LegacyXmlSocketDeadlines xmlSocketDeadlines_;
    std::vector<NetConnectionCore*> connections_;
    std::vector<NetTickStep*> steps_;
    std::unique_ptr<AssetCache> assetCache_;
    ImportLevelLoads importLevels_;
};

// The player's state, made on first use (inside the player's entry).
PlayerNetState& netStateOf(CorePlayer* player);
// The state when it was made (null otherwise).
PlayerNetState* existingNetStateOf(CorePlayer* player);

}  // namespace tuvo
