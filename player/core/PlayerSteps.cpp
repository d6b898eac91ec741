/*
 * Keeps the steps registered for each moment sorted by rank and runs them in that order. A
 * registration inserts into the ranked list, then rebuilds the plain list beside it. That second
 * list lets playerSteps() hand out one contiguous array of function pointers.
 */
#include "player/core/PlayerSteps.h"

#include <algorithm>
#include <vector>

namespace tuvo {

namespace {

struct RankedStep {
    uint8_t rank;
    PlayerStep step;
};

constexpr size_t kMomentCount = static_cast<size_t>(PlayerMoment::ServeQueuedWork) + 1;

struct StepLists {
    std::vector<RankedStep> ranked[kMomentCount];
    std::vector<PlayerStep> ordered[kMomentCount];
};

// Made by the first registration, whichever library's start-up runs first.
StepLists& stepLists() {
    static StepLists lists;
    return lists;
}

}  // namespace

PlayerStepRegistration::PlayerStepRegistration(PlayerMoment moment, uint8_t rank, PlayerStep step) {
    StepLists& lists = stepLists();
    size_t index = static_cast<size_t>(moment);
    std::vector<RankedStep>& ranked = lists.ranked[index];
    // upper_bound lands after equal ranks, which keeps their registration order: a new 10 added to
    // 10, 20 goes between them.
    auto at = std::upper_bound(ranked.begin(), ranked.end(), rank,
                               [](uint8_t r, const RankedStep& entry) { return r < entry.rank; });
    ranked.insert(at, RankedStep{rank, step});
    std::vector<PlayerStep>& ordered = lists.ordered[index];
    ordered.clear();
    for (const RankedStep& entry : ranked)
        ordered.push_back(entry.step);
}

const PlayerStep* playerSteps(PlayerMoment moment, size_t* count) {
    const std::vector<PlayerStep>& ordered = stepLists().ordered[static_cast<size_t>(moment)];
    *count = ordered.size();
    // The pointer holds only until the next registration at this moment, which rebuilds the array.
    return ordered.data();
}

void runPlayerSteps(PlayerMoment moment, CorePlayer* player) {
    forEachPlayerStep(moment, [player](PlayerStep step) { step(player); });
}

}  // namespace tuvo
