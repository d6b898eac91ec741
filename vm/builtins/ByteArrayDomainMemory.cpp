// ByteArrays as domain memory: the domain environments below this layer
// reach an array's list of memory users through the attach routine
// installed here at start-up.
#include "BuiltinClassNumbers.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/Safepoint.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

bool attachDomainMemory(ScriptObject* array, DomainMemorySubscriber* user, DomainMemoryUse use) {
    Traits* byteArray = array->core()->builtinClassTraits(kClassByteArray);
    if (!byteArray || !array->traits()->isSubtypeOf(byteArray))
        return false;
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(array)->bytes();
    if (use == DomainMemoryUse::Detach) {
        bytes.unsubscribe(user);
        return true;
    }
    return bytes.subscribe(user);
}

struct StartUp {
    StartUp() {
        installDomainMemoryAttach(&attachDomainMemory);
        setSafepointResumeHook(&ByteArrayCore::refreshThreadDomainMemory);
    }
};
StartUp gStartUp;

}  // namespace

}  // namespace tuvo
