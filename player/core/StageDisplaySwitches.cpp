/*
 * Switches the redraw outlines, and asks for a whole redraw only when they go from on to off.
 */
#include "player/core/StageDisplaySwitches.h"

#include "player/core/CorePlayer.h"

namespace tuvo {

void StageDisplaySwitches::setShowRedrawRegions(bool on) {
    DisplayList* list = player_.displayList();
    if (showRedrawRegions_ && !on && list && redrawWholeDisplayList)
        redrawWholeDisplayList(list);
    showRedrawRegions_ = on;
}

}  // namespace tuvo
