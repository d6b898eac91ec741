// InputEventSink: where the player core's input dispatch hands the events
// it decided on: the event system builds them (MouseEvent, KeyboardEvent)
// and dispatches them over the target's propagation path. The dispatch
// decides which events go where; the sink only delivers.
#pragma once

#include <cstdint>

#include "player/api/events/InputDelivery.h"

namespace tuvo {

class EventDispatcherObject;

// One script mouse event as the dispatch decided it.
struct MouseEventRecord {
    const char* type = nullptr;
    bool bubbles = true;
    // The other object of an over/out pair, or null.
    EventDispatcherObject* related = nullptr;
    int32_t clickCount = 0;
    bool buttonDown = false;
    // The pointer in stage twips.
    double x = 0;
    double y = 0;
};

class InputEventSink {
public:
    virtual ~InputEventSink() = default;
    // True when an event was dispatched.
    virtual bool deliverMouse(EventDispatcherObject* target, const MouseEventRecord& event) = 0;
    // "keyDown" (bubbles, cancelable) or "keyUp" (bubbles) for the key;
    // answers whether a listener prevented the default.
    virtual bool deliverKey(EventDispatcherObject* target, KeyDirection motion, ZarvelKey& key) = 0;
    // The two properties of interactive objects the mouse dispatch reads.
    virtual bool doubleClickEnabled(EventDispatcherObject* object) = 0;
    virtual bool trackAsMenu(EventDispatcherObject* object) = 0;
};

}  // namespace tuvo
