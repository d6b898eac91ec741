// TouchDispatch: the touch points of the touch input mode and the script
// touch events they make. Each finger down has a record: the object it
// began on and the object it is over now, so that a finger gets
// "touchBegin", "touchMove" and "touchEnd" where it is, "touchTap" when it
// ends on the object it began on (or on one that tracks as a menu), and
// "touchOver"/"touchOut" with their roll forms as it crosses objects. One
// more record follows the single point held near the screen: it gets the
// "proximity" forms of the same events (no tap), and a finger that comes
// down on what that point was over first lets it go ("proximityOut").
//
// The records sit inline (the stage host is a conservatively scanned root,
// which keeps their weak references alive); a finger beyond the table's
// size is ignored, as the player reports at most that many touch points.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventBubbles.h"
#include "player/core/PlayerStrings.h"
#include "player/core/StageAccess.h"
#include "player/display/TouchPointMap.h"
#include "player/stage/InputEventSink.h"

namespace tuvo {

class EventDispatcherObject;
class GC;
class GCWeakRef;

// The phase bits of one touch sample: a finger that came down reports
// begin and move, a moving one move, a lifted or cancelled one end; a
// point held near the screen reports the hover forms.
enum TouchPhaseBits : uint8_t {
    kTouchMoveBit = 0x01,
    kTouchBeginBit = 0x02,
    kTouchEndBit = 0x04,
    kHoverMoveBit = 0x08,
    kHoverBeginBit = 0x10,
    kHoverEndBit = 0x20,
};

// One touch point in one phase, as the stage host hands it to the
// dispatch.
struct TouchEventData {
    int32_t id = 0;
    uint8_t phases = 0;  // TouchPhaseBits
    // The touch that also drives the mouse.
    bool primaryPoint = false;
    // The contact's size and pressure (the shells report none: 1 each).
    float contactX = 1;
    float contactY = 1;
    float pressure = 1;
    // The interactive object under the finger, or null (the stage).
    EventDispatcherObject* hit = nullptr;
    EventDispatcherObject* stage = nullptr;
    double x = 0;  // stage twips
    double y = 0;
    double windowX = 0;  // window pixels
    double windowY = 0;
    uint32_t timeMs = 0;
};

class TouchDispatch {
public:
    static constexpr int32_t kMaxTouchPoints = StageAccess::kMaxTouchPoints;

    explicit TouchDispatch(GC* gc) : gc_(gc) {}
    // True when an event was dispatched.
    bool dispatch(const TouchEventData& input, InputEventSink* sink);
    void clear();
    int32_t activeTouches() const { return points_.size(); }
    // Where a finger that is down was last (window pixels); false when it
    // is not down.
    bool position(int32_t id, double* x, double* y);

private:
    struct Record {
        GCWeakRef* began = nullptr;
        GCWeakRef* over = nullptr;
        double x = 0;  // window pixels
        double y = 0;
    };
    // The event names of a finger and of the point near the screen.
    struct Names {
        PlayerStringIndex over;
        PlayerStringIndex out;
        PlayerStringIndex rollOver;
        PlayerStringIndex rollOut;
    };
    static const Names kTouchNames;
    static const Names kHoverNames;
    EventDispatcherObject* read(GCWeakRef* ref) const;
    GCWeakRef* weak(EventDispatcherObject* o) const;
    void overStep(Record& r, const TouchEventData& in, EventDispatcherObject* target, const Names& names);
    void endOutStep(Record& r, const TouchEventData& in, EventDispatcherObject* target, const Names& names);
    void send(EventDispatcherObject* target, const TouchEventData& in, PlayerStringIndex type,
              EventDispatcherObject* related = nullptr, EventBubbles bubbles = EventBubbles::Yes);

    GC* gc_;
    InputEventSink* sink_ = nullptr;
    bool dispatched_ = false;
    TouchPointMap<Record, kMaxTouchPoints> points_;
    // The point near the screen, while hover is set.
    Record hover_;
    bool hovering_ = false;
};

}  // namespace tuvo
