// InputEventSink: where the player core's input dispatch hands the events
// it decided on: the event system builds them (MouseEvent, KeyboardEvent)
// and dispatches them over the target's propagation path. The dispatch
// decides which events go where; the sink only delivers.
#pragma once

#include <cstdint>

#include "player/api/events/InputDelivery.h"
#include "player/core/PlayerStrings.h"

namespace tuvo {

class EventDispatcherObject;

// One script mouse event as the dispatch decided it.
struct MouseEventRecord {
    PlayerStringIndex type = kPlayerStrEmpty;
    bool bubbles = true;
    // The other object of an over/out pair, or null.
    EventDispatcherObject* related = nullptr;
    int32_t clickCount = 0;
    bool buttonDown = false;
    // The lines a wheel turned ("mouseWheel", "mouseWheelHorizontal").
    int32_t delta = 0;
    // The pointer in stage twips, or a locked pointer's motion in pixels.
    double x = 0;
    double y = 0;
    PointerMotion motion = PointerMotion::Absolute;
};

// One script touch event as the touch dispatch decided it.
struct TouchEventRecord {
    PlayerStringIndex type = kPlayerStrEmpty;
    bool bubbles = true;
    EventDispatcherObject* related = nullptr;
    int32_t id = 0;
    bool primaryPoint = false;
    // The finger in stage twips, and when it was sampled (getTimer's clock).
    double x = 0;
    double y = 0;
    uint32_t timeMs = 0;
    float contactX = 1;
    float contactY = 1;
    float pressure = 1;
};

// One script gesture event: its type and the phases of the platform's
// record, the point in stage twips and the transform it reports.
struct GestureEventRecord {
    PlayerStringIndex type = kPlayerStrEmpty;
    uint8_t phases = 0;  // GesturePhases
    double x = 0;
    double y = 0;
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;
    float offsetY = 0;
    float rotation = 0;
};

class InputEventSink {
public:
    virtual ~InputEventSink() = default;
    // True when an event was dispatched.
    virtual bool deliverMouse(EventDispatcherObject* target, const MouseEventRecord& event) = 0;
    // "keyDown" (bubbles, cancelable) or "keyUp" (bubbles) for the key;
    // answers whether a listener prevented the default.
    virtual bool deliverKey(EventDispatcherObject* target, KeyDirection motion, ZarvelKey& key) = 0;
    // A touch event (bubbling as the record says, not cancelable); true
    // when one was dispatched. Sinks that take no touches answer false.
    virtual bool deliverTouch(EventDispatcherObject*, const TouchEventRecord&) { return false; }
    // A gesture event (bubbling, not cancelable), one per phase.
    virtual bool deliverGesture(EventDispatcherObject*, const GestureEventRecord&) { return false; }
    // The two properties of interactive objects the mouse dispatch reads.
    virtual bool doubleClickEnabled(EventDispatcherObject* object) = 0;
    virtual bool trackAsMenu(EventDispatcherObject* object) = 0;
};

}  // namespace tuvo
