#include "player/api/events/GuardedDelivery.h"

#include "PlayerClassNumbers.h"

#include "player/core/PlayerTopScope.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/Traits.h"

namespace tuvo {

bool isPlayerClassInstance(ScriptObject* o, uint32_t classNumber) {
    if (!o)
        return false;
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope->playerClassTraits(classNumber);
    return t && o->traits()->isSubtypeOf(t);
}

EventObject* constructPlayerEvent(EventDispatcherObject* target, uint32_t classNumber, ScriptValue* args,
                                  int32_t argc) {
    auto* scope = static_cast<PlayerTopScope*>(target->toplevel());
    ClassClosure* c = scope->playerClass(classNumber);
    args[0] = objectToValue(c);
    ScriptValue made = c->construct(argc, args);
    return isObjectValue(made) ? static_cast<EventObject*>(valuePointer(made)) : nullptr;
}

bool dispatchProgressEvent(EventDispatcherObject* target, String* type, double bytesLoaded, double bytesTotal) {
    PlayerVMCore* core = target->playerCore();
    return deliverGuarded(target, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        uint32_t cls =
            t == core->internString(core->constantString(kPlayerStrOutputProgress)) ? kPlayerOutputProgressEvent
                                                                                      : kPlayerProgressEvent;
        ScriptValue args[6] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue, core->doubleToValue(bytesLoaded),
                               core->doubleToValue(bytesTotal)};
        return constructPlayerEvent(target, cls, args, 5);
    });
}

ScriptObject* accessibleRelatedObject(EventDispatcherObject* target, ScriptObject* related, bool* hidden) {
    *hidden = false;
    if (!related)
        return nullptr;
    SecurityContext* mine = target->securityContext();
    SecurityContext* theirs = nullptr;
    if (isPlayerClassInstance(related, kPlayerEventDispatcher))
        theirs = static_cast<EventDispatcherObject*>(related)->securityContext();
    if (mine == theirs || !mine || !theirs)
        return related;
    if (SecurityContext::accessLevelTo(mine, theirs) == kAccessAllowed &&
        SecurityContext::accessLevelTo(theirs, mine) == kAccessAllowed)
        return related;
    *hidden = true;
    return nullptr;
}

void setBooleanPropertyIfDefined(ScriptObject* o, PlayerStringIndex name, bool value) {
    auto* core = static_cast<PlayerVMCore*>(o->toplevel()->core());
    CatchFrame frame(core);
    try {
        String* n = core->constantString(name);
        if (!isUndefinedWord(o->toplevel()->getPublicProperty(objectToValue(o), n)))
            o->toplevel()->setPublicProperty(objectToValue(o), n, boolToValue(value));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

}  // namespace tuvo
