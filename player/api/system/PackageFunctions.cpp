// The native of the system package function: fscommand's hand-off to the
// host.
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// Commands that any content may send: they ask the host about the player
// itself, not about the page around it.
bool isExemptCommand(const char* command) {
    for (const char* exempt : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"})
        if (std::strcmp(command, exempt) == 0)
            return true;
    return false;
}

}  // namespace

class FSCommandClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FSCommandClass(t);
    }
    explicit FSCommandClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
};

void nativeClass_FSCommandClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&FSCommandClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(FSCommandClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

// The command goes to the host at once. Content that may not script the
// player's container (there is no page here, so only the application's
// own, trusted and runtime content may) sends only the exempt commands.
ScriptValue native_FSCommand__fscommand(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    auto* core = static_cast<PlayerVMCore*>(env->core());
    if (isNullOrUndefined(argv[1]))
        scope->raiseNullArgumentError("command");
    SecurityContext* caller = scope->callerSecurityContext();
    CorePlayer* player = core->player();
    StringUtf8Copy command(core->valueToString(argv[1]));
    if (!isExemptCommand(command.c_str()) && !player->isPrivilegedContent(caller)) {
        const char* callerUrl = caller ? caller->contentUrl().text() : "";
        core->raisePlayerError(scope->builtinClass(kClassSecurityError), kErrorFsCommandRefused,
                               core->newStringFromUTF8CString(callerUrl), core->newStringLatin1("<unknown>"),
                               core->newStringLatin1(""));
    }
    if (isNullOrUndefined(argv[2])) {
        player->platform().sendFsCommand(command.c_str(), nullptr);
    } else {
        StringUtf8Copy args(core->valueToString(argv[2]));
        player->platform().sendFsCommand(command.c_str(), args.c_str());
    }
    return kUndefinedValue;
}

}  // namespace tuvo
