// The "allComplete" listeners of a player's VM core: the objects that asked
// for the event, held weakly, and the broadcast that tells each of them at
// its target. They live with the dispatchers they call; the core keeps the
// list and decides whether the calling code may hear the event.
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

void PlayerVMCore::addAllCompleteListener(EventDispatcherObject* object) {
    if (object && allCompleteAllowed())
        allCompleteListeners_.add(object);
}

void PlayerVMCore::broadcastAllComplete(ScriptObject* related) {
    if (!allCompleteAllowed())
        return;
    CallStackEntry mark(this, markName(PlayerMark::AllComplete));
    allCompleteListeners_.compact();
    // A copy: a listener may add others while the broadcast runs.
    WeakPointerList listeners(gc());
    listeners.addAll(allCompleteListeners_);
    String* type = constantString(kPlayerStrAllComplete);
    for (uint32_t i = 0; i < listeners.length(); ++i)
        if (auto* o = static_cast<EventDispatcherObject*>(listeners.get(i)))
            runScriptStep([&] { o->dispatchAtTarget(type, related); });
}

}  // namespace tuvo
