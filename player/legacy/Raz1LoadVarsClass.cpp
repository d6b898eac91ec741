// The loading half of the legacy LoadVars and XML objects (native class
// 301): decoding URL-encoded variables into an object. The player serves
// no loads into itself for legacy content, so load, send and sendAndLoad
// answer false (refused) rather than queue a request nothing would serve.
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"

#include <cstring>

namespace tuvo {

namespace {

enum LoadVarsMethod : uintptr_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };

}  // namespace

void raz1DispatchVariables(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    switch (call.methodNumber) {
    case kDecode: {
        Raz1Object* self = player->toObject(call.thisValue);
        if (!self || call.argc < 1 || !(self->isPlainObject() || self->kind() == kRaz1KindLoadVars))
            return;
        OwnedCString text(player->toCString(call.args[0]));
        player->setVariablesFromUrlEncoded(self, text.get(), std::strlen(text.get()), player->currentSwfVersion());
        return;
    }
    case kLoad:
    case kSend:
    case kSendAndLoad: call.result = Raz1Value::fromBool(false); return;
    default: return;
    }
}

}  // namespace tuvo
