// The stage window query of legacy content (native class 1999, method 0):
// false when the calling clip is still alive and its stage's window has a
// platform view, undefined otherwise (no window, no view, no clip).
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/moviemodel/Timeline.h"
#include "player/stage/StageHost.h"

namespace tuvo {

void raz1DispatchStageWindow(Raz1NativeCall& call) {
    if (call.methodNumber != 0)
        return;
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    if (!calling || calling->destroyed || !calling->node)
        return;
    StageHost* stage = call.player->mainStageHost();
    DisplayList* list = static_cast<DisplayNode*>(calling->node)->getDisplayList();
    if (!stage || !list || stage->displayList() != list)
        return;
    PlatformWindow* window = stage->window();
    if (window && window->platformView())
        call.result = Raz1Value::fromBool(false);
}

}  // namespace tuvo
