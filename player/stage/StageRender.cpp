// The stage's script notices around drawing: "render" to the objects that
// listen for it on a stage after a Stage.invalidate (before the stage is
// drawn), and "resize" to the Stage object when the size scripts see
// changes.
#include "player/stage/StageRender.h"

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/events/WindowDelivery.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/security/SecurityContext.h"
#include "player/stage/StageHost.h"
#include "vm/core/CallStackEntry.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

struct RenderFilter {
    StageHost* host;
};

// A listener hears "render" when it is on a stage and its content and the
// content of some caller of invalidate may reach each other.
bool acceptsRender(EventDispatcherObject* o, void* data) {
    auto* host = static_cast<StageHost*>(data);
    DisplayNode* n = o->isDisplayObject() ? static_cast<DisplayObject*>(o)->node() : nullptr;
    if (!n || !n->isOnStage())
        return false;
    SecurityContext* listener = o->securityContext();
    const TracedPointerList& callers = host->invalidations();
    for (uint32_t i = 0; i < callers.length(); ++i) {
        auto* caller = static_cast<SecurityContext*>(callers.get(i));
        if (!caller || !listener || caller == listener ||
            (SecurityContext::canAccess(caller, listener, ViolationReport::Silent) &&
             SecurityContext::canAccess(listener, caller, ViolationReport::Silent)))
            return true;
    }
    return false;
}

// A simple event of the type (not bubbling, not cancelable) at the target,
// under the stage-event mark.
void broadcastStageEvent(PlayerVMCore* core, EventDispatcherObject* target, String* type) {
    CallStackEntry mark(core, core->markName(PlayerMark::StageEvent));
    TelemetrySpan span(".player.stage", core->player()->telemetry().session());
    core->runScriptStep([&] { target->dispatchSimpleEvent(type, EventBubbles::No, EventCancelable::No); });
}

}  // namespace

void broadcastRender(PlayerVMCore* core, StageHost* host) {
    if (core->renderInProgress || !host || !host->isInvalidated())
        return;
    CallStackEntry mark(core, core->markName(PlayerMark::RenderEvent));
    TelemetrySpan span(".player.render", core->player()->telemetry().session());
    core->renderInProgress = true;
    if (FrameBroadcastLists* lists = FrameBroadcastLists::of(host->displayList()))
        core->runScriptStep([&] { lists->broadcast(FrameBroadcast::Render, &acceptsRender, host); });
    host->clearInvalidations();
    core->renderInProgress = false;
}

void broadcastFullScreen(PlayerVMCore* core, EventDispatcherObject* target, bool fullScreen, bool interactive) {
    if (!target)
        return;
    CallStackEntry mark(core, core->markName(PlayerMark::FullScreenEvent));
    TelemetrySpan span(".player.fullscreen", core->player()->telemetry().session());
    dispatchFullScreenEvent(target, fullScreen, interactive);
}

void broadcastResize(PlayerVMCore* core, StageHost* host) {
    EventDispatcherObject* stage = host ? host->stageLink() : nullptr;
    if (!stage)
        return;
    broadcastStageEvent(core, stage, core->constantString(kPlayerStrResize));
    if (core->player()->runningSwfVersion() >= 12)
        broadcastRender(core, host);
}

// The caller's content joins the stage's invalidations: the next drawing
// of the stage sends "render" first.
ScriptValue native_Stage_invalidate(MethodEnv* env, int32_t, ScriptValue*) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    StageHost* host = core->player() ? core->player()->mainStageHost() : nullptr;
    if (host)
        host->invalidate(static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext());
    return kUndefinedValue;
}

namespace {

void redrawWholeList(DisplayList* list) {
    list->dirty.invalidateAll(list->aaFactor);
    list->markNeedsCalc();
}

const FloorHookProvider provideWholeListRedraw(redrawWholeDisplayList, &redrawWholeList);

}  // namespace

}  // namespace tuvo
