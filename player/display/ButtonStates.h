// The visible state of a button: the records of its definition name a
// character and depth per state (up, over, down, hit test); switching the
// state removes the children of the old state that the new one lacks and
// places those the new one adds.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;
class DisplayNode;

// Button states: 1 idle (up), 2 over, 3 down, 4 out and down (shows over).
enum class ButtonStateChange : uint8_t { IfDifferent, Always };

// Switches a button node (a definition of kind button in content without
// ActionScript 3) to `state`; other nodes and an unchanged state (unless
// Always) do nothing. Malformed records fail the content.
void setButtonState(CorePlayer* player, DisplayNode* button, int32_t state, ButtonStateChange change);

}  // namespace tuvo
