// Button tracking: the state machine that turns pointer positions and
// presses into the transitions of buttons (SWF buttons, legacy clips with
// button handlers), shows the state each transition leads to and runs what
// it asks for: the button's condition actions and handler calls (queued on
// the player's legacy action queues), its sound, the clip events of
// button-like clips, the "_up", "_over" and "_down" frames of script-3
// Sprites in button mode.
//
// Two trackers per display list: the mouse tracker and the focus tracker;
// content up to SWF 8 shares the focus tracker between focus and mouse.
// A tracker holds the object it follows, the state it is in and the
// identity of the object (parent, definition, depth, ratio), so that a
// button that placement makes again in the same place keeps its state.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"
#include "player/display/ButtonTracker.h"

namespace tuvo {

class CorePlayer;
class DisplayList;
class DisplayNode;

// Runs the tracker of `kind` (the mouse tracker only for content after
// SWF 8) with the node under the pointer (null: none) and the button's
// press; leaving one button and entering another happen in one call. True
// when a transition was made.
bool updateButtonTracking(DisplayList* list, DisplayNode* node, bool pressed, ButtonTrackerKind kind);
// Applies one transition to a button through the chosen tracker.
void changeButtonState(DisplayList* list, DisplayNode* node, int32_t transition, bool mouseTracker);
// The actions, handlers, sound, clip event or frame of one transition.
void runButtonTransition(DisplayList* list, DisplayNode* node, int32_t transition);
// Starts the sound the button's DefineButtonSound gives the transition
// (nothing for the transitions without a slot, an empty slot, or one that
// names no sound); true when a sound started.
bool playButtonSound(CorePlayer* player, DisplayNode* button, int32_t transition);

// The mouse tracker's step for the pointer at a point (device pixels):
// the button under it is the nearest node that tracks as a button from the
// topmost node there up.
bool trackButtonsAtPoint(DisplayList* list, SPOINT pixels, bool pressed);

// Whether the pointer is over a button the mouse tracker follows (legacy
// buttons and button-like clips, whose script objects the pointer events do
// not reach) that shows the hand cursor: unless its useHandCursor is false.
bool buttonWantsHandCursor(DisplayList* list);

// Whether the node behaves as a button for the trackers: a SWF button, a
// legacy clip with press, release, roll or drag handlers.
bool actsAsButton(DisplayNode* node);
// A legacy property of the node's script object read as a boolean; the
// default when the node has no legacy object or the property is undefined.
bool getScriptBool(DisplayNode* node, const char* name, bool fallback);
// trackAsMenu: the legacy property, by default the button's menu flag.
bool tracksAsMenu(DisplayNode* node);

}  // namespace tuvo
