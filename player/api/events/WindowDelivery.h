// Events of the window a stage is shown in, handed to script: the change
// of its full-screen state and of its orientation. Guarded deliveries like
// the input events (nothing is built without a listener).
#pragma once

#include "player/api/events/dispatch/EventBubbles.h"
#include "player/core/PlayerStrings.h"

namespace tuvo {

class EventDispatcherObject;

// "fullScreen" (FullScreenEvent, not bubbling) with the new state.
bool dispatchFullScreenEvent(EventDispatcherObject* stage, bool fullScreen, bool interactive);
// "orientationChanging" (cancelable) or "orientationChange"
// (StageOrientationEvent, not bubbling); answers whether a listener
// prevented it.
bool dispatchStageOrientationEvent(EventDispatcherObject* stage, PlayerStringIndex type, EventCancelable cancelable,
                                   PlayerStringIndex before, PlayerStringIndex after);

}  // namespace tuvo
