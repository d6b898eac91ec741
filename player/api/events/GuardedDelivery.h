// The steps every delivery operation shares (InputDelivery, ErrorDelivery):
// the gate, the listener check over the propagation path, building the
// event through its script class inside a catch frame, and the dispatch.
#pragma once

#include <cstdint>
#include <utility>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/PlayerVMCore.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class MethodEnv;

// Whether the event follows the path through the dispatcher's flow, or the
// delivery calls the flow itself and leaves the event to the collector.
enum class DeliveryForm : uint8_t { WithPath, Direct };

// Whether an object is an instance of a player library class (by number).
bool isPlayerClassInstance(ScriptObject* o, uint32_t classNumber);

// Constructs an event of a player class: args[0] is reserved for the
// receiver, args[1 .. argc] the constructor's arguments.
EventObject* constructPlayerEvent(EventDispatcherObject* target, uint32_t classNumber, ScriptValue* args,
                                  int32_t argc);

// A progress event (an OutputProgressEvent for "outputProgress", else a
// ProgressEvent of the type) with the two counts, not bubbling, delivered
// guarded along the target's path. Answers whether a listener prevented
// the default.
bool dispatchProgressEvent(EventDispatcherObject* target, String* type, double bytesLoaded, double bytesTotal);

// The related object a pointer or focus event may carry: the object itself
// when both contents are one or may reach each other both ways; otherwise
// null, and `hidden` is set.
ScriptObject* accessibleRelatedObject(EventDispatcherObject* target, ScriptObject* related, bool* hidden);

// Sets a Boolean public property when reading it gives something other than
// undefined; a script error of the write is dropped.
void setBooleanPropertyIfDefined(ScriptObject* o, PlayerStringIndex name, bool value);

// The stage point (pixels) of an event's local point, read from its public
// properties by name: the point made twips (truncated) and carried to the
// stage through the target's node; 0 for a target that is no
// InteractiveObject.
enum class StageAxis : uint8_t { X, Y };
ScriptValue eventStagePosition(MethodEnv* env, ScriptValue event, const char* localXName, const char* localYName,
                               StageAxis axis);

// The guarded delivery: gate, listener check for the (interned) type,
// build(type) in a catch frame (null: nothing to dispatch), dispatch.
// Answers whether a listener prevented the default.
template <class Build>
bool deliverGuarded(EventDispatcherObject* target, String* type, DeliveryForm form, bool* dispatched,
                    Build&& build) {
    if (!type || !target->scriptDispatchAllowed())
        return false;
    PlayerVMCore* core = target->playerCore();
    type = core->internString(type);
    WeakPointerList path(gcOf(target));
    if (!target->hasListenersOnPath(type, OwnerCheck::Off, path))
        return false;
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        EventObject* event = build(type);
        if (!event)
            return;
        if (form == DeliveryForm::WithPath)
            prevented = target->dispatchWithPath(event, path);
        else {
            target->dispatchAlongPath(event, path);
            prevented = event->defaultPrevented;
        }
        if (dispatched)
            *dispatched = true;
    });
    return prevented;
}

}  // namespace tuvo
