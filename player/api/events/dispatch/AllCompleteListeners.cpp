// How "allComplete" reaches one of its listeners: the core keeps the
// listeners and decides whether the calling code may hear the event; the
// event goes out at the listener's own target, as the dispatchers send it.
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/base/FloorHook.h"
#include "player/core/PlayerVMCore.h"

namespace tuvo {

namespace {

void dispatchAtListener(EventDispatcherObject* listener, String* type, ScriptObject* related) {
    listener->dispatchAtTarget(type, related);
}

const FloorHookProvider provideDispatchAllCompleteAt(dispatchAllCompleteAt, &dispatchAtListener);

}  // namespace

}  // namespace tuvo
