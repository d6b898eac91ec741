/*
 * Keeps the process's players in slots that may contain holes, so that removing a player during a
 * walk shifts nobody else. A walk counts itself in through WalkScope, copies the live pointers and
 * calls back with the lock released. Holes are squeezed out only while no walk runs, when the last
 * walk ends or at the next registration.
 */
#include "player/core/PlayerRegistry.h"

#include <algorithm>

#include "player/core/CorePlayer.h"

namespace tuvo {

PlayerRegistry& playerRegistry() {
    // Never destroyed: the runtime's exit handler (AppRuntime's) closes the
    // players it still holds after the statics made since its registration
    // are gone, and closing a player takes it out of the registry.
    static PlayerRegistry* registry = new PlayerRegistry;
    return *registry;
}

PlayerRegistry::WalkScope::WalkScope(PlayerRegistry* r) : registry(r) {
    std::lock_guard<std::recursive_mutex> hold(r->lock_);
    r->walks_ += 1;
}

PlayerRegistry::WalkScope::~WalkScope() {
    std::lock_guard<std::recursive_mutex> hold(registry->lock_);
    registry->walks_ -= 1;
    if (registry->walks_ == 0 && registry->holes_)
        registry->compactLocked();
}

// Needs lock_ held and walks_ at 0. The cursor follows its player, not its index: {A, null, C}
// with cursor 2 becomes {A, C} with cursor 1.
void PlayerRegistry::compactLocked() {
    CorePlayer* atCursor = cursor_ < slots_.size() ? slots_[cursor_] : nullptr;
    slots_.erase(std::remove(slots_.begin(), slots_.end(), nullptr), slots_.end());
    holes_ = false;
    cursor_ = 0;
    if (atCursor)
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i] == atCursor)
                cursor_ = i;
}

void PlayerRegistry::registerPlayer(CorePlayer* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (holes_ && walks_ == 0)
        compactLocked();
    // holes_ stays set after the last hole is filled, so the search may find none and fall through
    // to the append.
    if (holes_) {
        for (CorePlayer*& slot : slots_)
            if (!slot) {
                slot = player;
                live_ += 1;
                return;
            }
    }
    slots_.push_back(player);
    live_ += 1;
}

void PlayerRegistry::unregisterPlayer(CorePlayer* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] != player)
            continue;
        slots_[i] = nullptr;
        live_ -= 1;
        // A cursor on the removed player moves to the next occupied slot, or to 0 when none
        // follows.
        if (i == cursor_) {
            size_t next = i + 1;
            while (next < slots_.size() && !slots_[next])
                ++next;
            cursor_ = next < slots_.size() ? next : 0;
        }
        if (i + 1 != slots_.size())
            holes_ = true;
        else
            slots_.pop_back();
        return;
    }
}

bool PlayerRegistry::isRegisteredPlayer(CorePlayer* player) const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Null is ruled out first because it would match a hole.
    return player && std::find(slots_.begin(), slots_.end(), player) != slots_.end();
}

uint32_t PlayerRegistry::count() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return uint32_t(live_);
}

std::vector<CorePlayer*> PlayerRegistry::snapshot() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<CorePlayer*> out;
    size_t n = slots_.size();
    for (size_t k = 0; k < n; ++k) {
        // {A, null, C} with cursor 2 gives C, A. With no slots the loop never runs, so n is never
        // a zero divisor.
        CorePlayer* p = slots_[(cursor_ + k) % n];
        if (p)
            out.push_back(p);
    }
    return out;
}

int32_t PlayerRegistry::idleMode() {
    int32_t mode = 0;
    forEach([&](CorePlayer* p) {
        if (p->lifecycle().isPaused())
            return;
        // A 1 replaces an earlier 2 and is never lowered, so the walk's order does not change the
        // result.
        if (p->lifecycle().activityCount(0) > 0)
            mode = 1;
        else if (mode == 0 && p->lifecycle().activityCount(1) > 0)
            mode = 2;
    });
    return mode;
}

}  // namespace tuvo
