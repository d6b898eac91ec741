// The stage's quality by the names Stage.quality takes ("low", "medium",
// "high", "best", "8x8", ... with ASCII case ignored), for the script
// setter and the remote debugger's quality command.
#pragma once

namespace tuvo {

class DisplayList;

// Sets the player's stage quality and lays the list's view out again;
// false (and no change) for a name that is not one of them.
bool setStageQualityByName(DisplayList* list, const char* name);

}  // namespace tuvo
