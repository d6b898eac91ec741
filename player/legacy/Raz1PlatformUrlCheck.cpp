// The platform URL check of legacy content (native class 2198, method
// 101): only while the root movie's context belongs to the runtime's own
// realm, true when the host can name the page that embeds the player and
// the player knows a context for it, false when it cannot (a standalone
// player has no such page). Any other caller or method gets undefined.
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

constexpr uintptr_t kCheckPageUrl = 101;
constexpr int32_t kPageAvailable = 0;

}  // namespace

void raz1DispatchPlatformUrlCheck(Raz1NativeCall& call) {
    if (call.methodNumber != kCheckPageUrl)
        return;
    CorePlayer* player = call.player;
    SecurityContext* root = player->contentContexts().rootContext();
    if (!root || !root->hasPrivilegedRealm())
        return;
    SecurityContext* page = nullptr;
    call.result = Raz1Value::fromBool(player->security().hostPageContext(0, &page) == kPageAvailable);
}

}  // namespace tuvo
