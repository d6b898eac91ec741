// The legacy security natives (class 12): 0 allowDomain, 1
// allowInsecureDomain, 2 loadPolicyFile, the methods of System.security.
// They feed the player's cross-domain rules through the same security
// command the script class Security runs, for the calling content's
// context; each answers what the command answers (true when a domain was
// admitted, or the policy file handed on). Other methods answer nothing.
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/SecurityCommand.h"

namespace tuvo {

void raz1DispatchSecuritySettings(Raz1NativeCall& call) {
    if (call.methodNumber > uintptr_t(SecurityCommandType::LoadPolicyFile))
        return;
    SecurityCommand command{call.player, call.argc, call.args, Raz1Value::undefined(),
                            SecurityCommandType(call.methodNumber)};
    runSecurityCommand(command);
    call.result = command.result;
}

}  // namespace tuvo
