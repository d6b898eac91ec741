// The privileged platform call of legacy content (native class 1066,
// method 0): privileged content hands a text to the platform, which has no
// such operation here; other content is refused with a security violation
// (code 101) reported to a connected debugger.
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

constexpr int32_t kPrivilegedCallRefused = 101;

}  // namespace

void raz1DispatchPrivilegedCall(Raz1NativeCall& call) {
    if (call.methodNumber != 0 || call.argc != 1)
        return;
    CorePlayer* player = call.player;
    // The argument is converted whoever calls (its toString may run).
    call.args[0] = player->raz1()->toStringValue(call.args[0]);
    SecurityContext* context = player->contentContexts().currentContext();
    if (player->isPrivilegedContent(context))
        return;
    player->security().contexts().reportViolation(kPrivilegedCallRefused, context ? context->contentUrl().text() : "",
                                                  nullptr);
}

}  // namespace tuvo
