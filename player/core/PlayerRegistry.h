// The process's registry of live players. Workers register their players
// on their own threads, so every walk runs over a snapshot taken under the
// registry's lock (a player removed meanwhile is skipped by the walk's own
// membership test).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace tuvo {

class CorePlayer;

class PlayerRegistry {
public:
    // Adds the player (compacting first when holes exist and no walk runs,
    // filling the first hole when one does).
    void registerPlayer(CorePlayer* player);
    void unregisterPlayer(CorePlayer* player);
    bool isRegisteredPlayer(CorePlayer* player) const;
    uint32_t count() const;
    // The players in registry order, starting at the cursor and wrapping.
    std::vector<CorePlayer*> snapshot() const;
    // Calls fn for each player of a snapshot that is still registered when
    // its turn comes.
    template <class Fn>
    void forEach(Fn&& fn) {
        WalkScope walk(this);
        for (CorePlayer* p : snapshot())
            if (isRegisteredPlayer(p))
                fn(p);
    }
    // 1 when a player that is not paused has its first activity counter
    // above 0, else 2 for the second counter, else 0.
    int32_t idleMode();

private:
    struct WalkScope {
        explicit WalkScope(PlayerRegistry* r);
        ~WalkScope();
        PlayerRegistry* registry;
    };
    void compactLocked();

    mutable std::recursive_mutex lock_;
    std::vector<CorePlayer*> slots_;  // null: a hole
    int32_t live_ = 0;
    int32_t walks_ = 0;
    bool holes_ = false;
    size_t cursor_ = 0;
};

// The process's registry.
PlayerRegistry& playerRegistry();

}  // namespace tuvo
