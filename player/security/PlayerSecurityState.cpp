// The player's security state: its making and freeing with the player, and
// the frame's pass over the admitted URL requests.
#include "player/security/PlayerSecurityState.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"

namespace tuvo {

PlayerSecurityState::PlayerSecurityState(CorePlayer* player) : RootRegion(player->collector()), player_(player) {}

PlayerSecurityState::~PlayerSecurityState() {
    while (WindowAlias* a = windowAliases_) {
        windowAliases_ = a->next;
        delete a;
    }
    discardUrlRequests();
}

namespace {

PlayerSecurityState* makeSecurityState(CorePlayer* player) { return new PlayerSecurityState(player); }

void deleteSecurityState(PlayerSecurityState* state) { delete state; }

void serveAdmittedRequests(CorePlayer* player) { player->security().processUrlRequests(); }

const FloorHookProvider provideSecurityState(makePlayerSecurityState, &makeSecurityState);
const FloorHookProvider provideSecurityStateRelease(deletePlayerSecurityState, &deleteSecurityState);
const FloorHookProvider provideUrlRequestService(serveUrlRequests, &serveAdmittedRequests);

}  // namespace

}  // namespace tuvo
