/*
 * Checks a bind's arguments and sends the closing event, in plain functions because neither
 * depends on the type of the core. The checks go state, port, address, and the first that fails
 * picks the error the script sees.
 */
#include "player/api/net/BoundSocketObject.h"

#include <sys/socket.h>

#include "BuiltinClassNumbers.h"
#include "player/api/net/SocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

std::vector<SocketAddress> checkedBindAddresses(MethodEnv* env, bool mayBind, int32_t port, String* address,
                                                int socketType) {
    if (!mayBind)
        raiseSocketError(env, kClassIOError, kErrorInvalidSocket);
    // The cast lets one comparison refuse negative ports too: -1 becomes 4294967295. Port 0
    // passes.
    if (uint32_t(port) > 65535u)
        raiseSocketError(env, kClassRangeError, kErrorInvalidSocketPort);
    std::string text = address && address->length() ? utf8TextOf(address) : "0.0.0.0";
    std::vector<SocketAddress> resolved = SocketAddress::resolveNumeric(text.c_str(), port, socketType, AF_UNSPEC);
    // An address that a NUL would cut short names no interface.
    if (resolved.empty() || (address && address->indexOfChar(0) >= 0))
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return resolved;
}

void dispatchOwedClose(EventDispatcherObject* target, bool owed) {
    PlayerVMCore* core = target->playerCore();
    // Both callers in BoundSocketObject run markClosed first, so a handler sees a socket already
    // unbound and closed.
    if (owed && !core->player()->isClosing())
        target->dispatchSimpleEvent(core->constantString(kPlayerStrClose), EventBubbles::No, EventCancelable::No);
}

}  // namespace tuvo
