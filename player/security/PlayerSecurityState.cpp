// The player's security state: its making and freeing with the player, the
// frame's pass over the admitted URL requests, and the test of the root
// movie's origin against the maker's site.
#include "player/security/PlayerSecurityState.h"

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerUrlRequest.h"

#ifndef TUVO_MAKER_SITE_DOMAIN
#define TUVO_MAKER_SITE_DOMAIN ""
#endif

namespace tuvo {

PlayerSecurityState::PlayerSecurityState(CorePlayer* player)
    : RootRegion(player->collector()),
      player_(player),
      contexts_(player->globals(), player),
      makerSiteDomain_(TUVO_MAKER_SITE_DOMAIN) {
    // Done in the body, once contexts_ is built, because the player is handed the address of this
    // member; the destructor takes it back.
    player->attachContentContexts(&contexts_);
}

PlayerSecurityState::~PlayerSecurityState() {
    // The head moves on before its node is deleted, so next is never read from freed memory.
    while (WindowAlias* a = windowAliases_) {
        windowAliases_ = a->next;
        delete a;
    }
    discardUrlRequests();
    // contexts_ is destroyed right after this body, so the player has to give up its pointer to
    // the table here.
    player_->attachContentContexts(nullptr);
}

bool PlayerSecurityState::isMakerSiteContent() const {
    SecurityContext* root = player_->contentContexts().rootContext();
    SecurityRealm* realm = root ? root->effectiveRealm() : nullptr;
    // A missing root context or realm means no. So does an empty domain: with n = 0 the comparison
    // below would accept the end of any host.
    if (!realm || realm->sandboxType() != kSandboxRemote || makerSiteDomain_.empty())
        return false;
    const ZarvelString& host = realm->url().host();
    size_t n = makerSiteDomain_.size();
    return size_t(host.length()) >= n &&
           equalsNoCaseAscii(host.c_str() + (size_t(host.length()) - n), makerSiteDomain_.c_str());
}

namespace {

PlayerSecurityState* makeSecurityState(CorePlayer* player) { return new PlayerSecurityState(player); }

// The destructor calls into player_, so the player must still be alive when this runs.
void deleteSecurityState(PlayerSecurityState* state) { delete state; }

void serveAdmittedRequests(CorePlayer* player) { player->security().processUrlRequests(); }

// Each provider ties one hook to its function above.
const FloorHookProvider provideSecurityState(makePlayerSecurityState, &makeSecurityState);
const FloorHookProvider provideSecurityStateRelease(deletePlayerSecurityState, &deleteSecurityState);
const FloorHookProvider provideUrlRequestService(serveUrlRequests, &serveAdmittedRequests);

}  // namespace

}  // namespace tuvo
