/*
 * Holds the movie records in one shared table keyed by the player. Asking through movieStateOf
 * makes a missing record, while existingMovieState and forgetMovieState make none.
 */
#include "player/moviemodel/PlayerMovieState.h"

#include <cstdio>
#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"

namespace tuvo {

namespace {

PlayerStateTable<PlayerMovieState>& movieStates() { return PlayerStateTable<PlayerMovieState>::instance(); }

}  // namespace

PlayerMovieState::PlayerMovieState() = default;

PlayerMovieState::~PlayerMovieState() = default;

PlayerMovieState& movieStateOf(CorePlayer* player) {
    return movieStates().of(player, [](CorePlayer*) { return std::make_unique<PlayerMovieState>(); });
}

PlayerMovieState* existingMovieState(CorePlayer* player) { return movieStates().find(player); }

void forgetMovieState(CorePlayer* player) { movieStates().take(player); }

void failContent(CorePlayer* player, int32_t tagCode, int32_t offset) {
    if (!player)
        return;
    PlayerMovieState& state = movieStateOf(player);
    // A raised content error or an earlier logged failure keeps the stored code and offset as they
    // are, so they name the first failure only. A later call still raises the error again.
    if (!player->contentError().isRaised() && !state.contentFailureLogged) {
        state.contentFailureLogged = true;
        state.failedTagCode = tagCode;
        state.failedTagOffset = offset;
        std::fprintf(stderr, "movie content error: record %d at offset %d\n", tagCode, offset);
    }
    player->contentError().raise();
}

namespace {

// Registers the clean-up before any player runs, since it is a static object.
const PlayerStepRegistration forgetMovieStateStep(PlayerMoment::ReleaseLast, 10, &forgetMovieState);

}  // namespace

}  // namespace tuvo
