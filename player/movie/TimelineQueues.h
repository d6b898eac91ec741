// The frame queues of a core's timeline nodes as timelines fill them: a
// node that a timeline of script content placed waits for its script object
// (the class bound to its symbol, else the default class of its kind); a
// clip whose current frame has a frame script waits for the frame's queued
// work to run it. The display objects' side works both queues
// (player/api/display/TimelineObjects.h).
#pragma once

#include "player/base/FloorHook.h"

namespace tuvo {

class DisplayNode;
class PlayerVMCore;
class Timeline;

// Once per node until its object is made.
void enqueueForConstruction(PlayerVMCore* core, DisplayNode* node);
// Once per clip until the queue is worked.
void enqueueForFrameScript(PlayerVMCore* core, DisplayNode* node);
// A timeline showed a new frame: a clip with a frame script for it joins
// the frame-script queue.
void timelineEnteredFrame(PlayerVMCore* core, Timeline* timeline);

// Whether the display object of a clip's node has a frame script for the
// clip's current frame (set by player/api/display, where frame scripts are
// kept; unset, none has).
inline FloorHook<bool(DisplayNode*)> frameScriptForCurrentFrame;

}  // namespace tuvo
