// The Stage's permission check and the stage of a display object.
#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kStageOwnerMessage = 2070;

}  // namespace

// The content that created the stage owns it; a caller without a context
// raises SecurityError 2000 through the caller lookup.
ScriptValue native_Stage_requireOwnerPermissions(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* stage = static_cast<DisplayObject*>(valuePointer(argv[0]));
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    SecurityContext* owner = stage->securityContext();
    if (!owner || caller == owner || SecurityContext::canAccess(caller, owner, ViolationReport::Report))
        return kUndefinedValue;
    auto* core = static_cast<PlayerVMCore*>(env->core());
    core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kStageOwnerMessage,
                           core->newStringFromUTF8CString(caller ? caller->contentUrl().text() : ""),
                           core->newStringFromUTF8CString(owner->contentUrl().text()));
}

// The Stage of the display list the object is on: the script object of
// the list's root, when the object's ancestors reach it.
ScriptValue native_DisplayObject_get_stage(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = static_cast<DisplayObject*>(valuePointer(argv[0]))->node();
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    if (!list || !list->root)
        return kNullObject;
    const DisplayNode* top = n;
    while (top->parent && top != list->root)
        top = top->parent;
    DisplayObject* stage = top == list->root ? DisplayObject::ofNode(top) : nullptr;
    return stage && stage->isStage() ? objectToValue(stage) : kNullObject;
}

}  // namespace tuvo
