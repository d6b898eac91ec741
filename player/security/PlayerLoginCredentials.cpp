// The player's login table for URL requests (see PlayerSecurityState.h).
#include "player/core/CorePlayer.h"
#include "player/security/PlayerSecurityState.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

ScriptObject* PlayerSecurityState::loginCredentials(Toplevel* toplevel) {
    if (!loginCredentials_ && toplevel) {
        ScriptValue argv[1] = {kNullObject};
        ScriptValue made = toplevel->objectClass()->construct(0, argv);
        loginCredentials_ = static_cast<ScriptObject*>(valuePointer(made));
    }
    return loginCredentials_;
}

}  // namespace tuvo
