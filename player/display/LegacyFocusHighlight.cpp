// The focus highlight setting of legacy content (native class 1021, method
// 1), honoured only when the host's configuration lets content change it:
// the first argument switches the highlight on or off for the player's
// stage, the second is its colour (0xRRGGBB, drawn opaque; opaque red when
// absent). The highlight's area is marked for redrawing so the change shows
// at the next render.
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

constexpr uintptr_t kSetFocusHighlight = 1;
constexpr uint32_t kDefaultHighlightColor = 0xffff0000u;  // opaque red

}  // namespace

void raz1DispatchFocusHighlight(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.methodNumber != kSetFocusHighlight || call.argc < 1 || !player->displaySwitches().focusHighlightSettable())
        return;
    bool on = player->raz1()->toBoolean(call.args[0]);
    uint32_t color = kDefaultHighlightColor;
    if (call.argc > 1)
        color = 0xff000000u | (uint32_t(player->raz1()->toInteger(call.args[1])) & 0xffffffu);
    player->displaySwitches().setFocusHighlight(on, color);
    // The old and the new highlight both need painting (or erasing).
    if (DisplayList* list = player->displayList())
        list->setFocus(list->focusNode, list->focusRect);
}

}  // namespace tuvo
