/*
 * Hands out the player's one settings object, made on the first request and kept in the player's
 * legacy state from then on.
 */
#include "player/legacy/PlayerSettings.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

PlayerSettings& playerSettingsOf(CorePlayer* player) {
    Raz1PlayerState* state = player->raz1();
    if (!state->settings)
        state->settings = std::make_unique<PlayerSettings>(player->vmCore());
    return *state->settings;
}

}  // namespace tuvo
