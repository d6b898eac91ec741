/*
 * Passes the privilege and the calling code's effective realm to the core's host object, which
 * decides; a caller without a security context is passed as a null realm, and a core without a
 * host object asks nobody.
 */
#include "player/api/desktop/CallerPermission.h"

#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/ApplicationSecurityHost.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

void checkCallerPermission(MethodEnv* env, const char* privilege) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    SecurityContext* caller = static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
    if (ApplicationSecurityHost* host = core->hostObject())
        host->checkPermission(privilege, caller ? caller->effectiveRealm() : nullptr);
}

}  // namespace tuvo
