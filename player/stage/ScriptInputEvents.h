// ScriptInputEvents: the input sink that hands the stage's decided input
// events to script: MouseEvents and KeyboardEvents built by the event
// system and dispatched over the target's propagation path; touch and
// gesture events the same way.
#pragma once

#include "player/stage/InputEventSink.h"

namespace tuvo {

class ScriptInputEvents final : public InputEventSink {
public:
    bool deliverMouse(EventDispatcherObject* target, const MouseEventRecord& event) override;
    bool deliverKey(EventDispatcherObject* target, KeyDirection motion, ZarvelKey& key) override;
    bool deliverTouch(EventDispatcherObject* target, const TouchEventRecord& event) override;
    bool deliverGesture(EventDispatcherObject* target, const GestureEventRecord& event) override;
    bool doubleClickEnabled(EventDispatcherObject* object) override;
    bool trackAsMenu(EventDispatcherObject* object) override;
};

// The one sink every stage host shares (it keeps no state).
InputEventSink* scriptInputEvents();

}  // namespace tuvo
