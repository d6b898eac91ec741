/*
 * Turns each touch sample into script touch events, taking its phase bits in a fixed order: touch
 * begin, hover begin, hover move, hover end, touch move, touch end. Each phase updates a finger's
 * record or the hover record, and the two crossing steps compare the object last recorded there
 * with the present target to send the out, roll and over events. Every event leaves through one
 * sender, which needs the sink that is held only while a sample is being dispatched.
 */
#include "player/stage/TouchDispatch.h"

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/PlayerInput.h"
#include "player/core/PlayerStrings.h"
#include "player/stage/MouseDispatch.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

// The order must match the fields of Names: over, out, rollOver, rollOut. All four have the same
// type, so a swapped pair would still compile.
const TouchDispatch::Names TouchDispatch::kTouchNames{
    touchEventType(TouchEventType::TouchOver), touchEventType(TouchEventType::TouchOut),
    touchEventType(TouchEventType::TouchRollOver), touchEventType(TouchEventType::TouchRollOut)};
const TouchDispatch::Names TouchDispatch::kHoverNames{
    touchEventType(TouchEventType::ProximityOver), touchEventType(TouchEventType::ProximityOut),
    touchEventType(TouchEventType::ProximityRollOver), touchEventType(TouchEventType::ProximityRollOut)};

// Null stands both for no reference and for an object that has since been collected, so callers
// treat the two alike.
EventDispatcherObject* TouchDispatch::read(GCWeakRef* ref) const {
    return ref ? static_cast<EventDispatcherObject*>(ref->get()) : nullptr;
}

GCWeakRef* TouchDispatch::weak(EventDispatcherObject* o) const { return o ? gc_->getWeakRef(o) : nullptr; }

// Leaves x and y untouched when the id has no record.
bool TouchDispatch::position(int32_t id, double* x, double* y) {
    Record* r = points_.recordOf(id);
    if (!r)
        return false;
    *x = r->x;
    *y = r->y;
    return true;
}

// Forgets the points without sending any end or out events. Hover moves and ends are then ignored
// until the next hover begin.
void TouchDispatch::clear() {
    points_.clear();
    hover_ = Record{};
    hovering_ = false;
}

// Does nothing for a null target, so callers may pass on whatever a weak list or record yields.
// One accepted delivery is enough to make the whole sample count as dispatched.
void TouchDispatch::send(EventDispatcherObject* target, const TouchEventData& in, PlayerStringIndex type,
                         EventDispatcherObject* related, EventBubbles bubbles) {
    if (!target || !sink_)
        return;
    TouchEventRecord e;
    e.type = type;
    e.bubbles = bubbles == EventBubbles::Yes;
    e.related = related;
    e.id = in.id;
    e.primaryPoint = in.primaryPoint;
    e.contactX = in.contactX;
    e.contactY = in.contactY;
    e.pressure = in.pressure;
    // The event carries stage twips; the window pixels go only into the records.
    e.x = in.x;
    e.y = in.y;
    e.timeMs = in.timeMs;
    if (sink_->deliverTouch(target, e))
        dispatched_ = true;
}

bool TouchDispatch::dispatch(const TouchEventData& in, InputEventSink* sink) {
    sink_ = sink;
    dispatched_ = false;
    // Over nothing, the finger is over the stage.
    EventDispatcherObject* target = in.hit ? in.hit : in.stage;
    // Begin comes before move so that a sample with both bits (0x02 | 0x01 = 0x03) has its record
    // by the time the move phase sends the first over events. When insert gives no record, the
    // later phases find none either and the finger stays silent.
    if (in.phases & kTouchBeginBit) {
        // A begin with an id already down starts that finger's record anew.
        if (Record* r = points_.insert(in.id)) {
            *r = Record{weak(target), nullptr, in.windowX, in.windowY};
            send(target, in, touchEventType(TouchEventType::TouchBegin));
        }
    }
    if (in.phases & kHoverBeginBit) {
        hover_ = Record{nullptr, nullptr, in.windowX, in.windowY};
        hovering_ = true;
        send(target, in, touchEventType(TouchEventType::ProximityBegin));
    }
    if (in.phases & kHoverMoveBit) {
        if (!hovering_) {
            sink_ = nullptr;
            return true;
        }
        send(target, in, touchEventType(TouchEventType::ProximityMove));
        hover_.x = in.windowX;
        hover_.y = in.windowY;
        overStep(hover_, in, target, kHoverNames);
    }
    if (in.phases & kHoverEndBit) {
        if (!hovering_) {
            sink_ = nullptr;
            return true;
        }
        send(target, in, touchEventType(TouchEventType::ProximityEnd));
        endOutStep(hover_, in, target, kHoverNames);
        hover_ = Record{};
        hovering_ = false;
    }
    if (in.phases & kTouchMoveBit) {
        if (Record* moved = points_.recordOf(in.id)) {
            moved->x = in.windowX;
            moved->y = in.windowY;
            // A finger that just came down reports no move of its own.
            if (in.phases == kTouchMoveBit)
                send(target, in, touchEventType(TouchEventType::TouchMove));
            // Looked up again rather than reusing the pointer above, since the record may be gone
            // once touchMove has been delivered.
            if (Record* r = points_.recordOf(in.id))
                overStep(*r, in, target, kTouchNames);
        }
    }
    if (in.phases & kTouchEndBit) {
        if (Record* r = points_.recordOf(in.id)) {
            // Read before touchEnd is sent, because the tap test below must not depend on the
            // record surviving that delivery.
            EventDispatcherObject* began = read(r->began);
            send(target, in, touchEventType(TouchEventType::TouchEnd));
            // The null check keeps a missing target from matching a collected start object, which
            // also reads as null.
            if (target && (target == began || (in.hit && sink_->trackAsMenu(in.hit))))
                send(target, in, touchEventType(TouchEventType::TouchTap));
            if ((r = points_.recordOf(in.id)) != nullptr) {
                endOutStep(*r, in, target, kTouchNames);
                // Removed last, so the finger still counts as down while its final events are
                // delivered.
                points_.remove(in.id);
            }
        }
    }
    sink_ = nullptr;
    return dispatched_;
}

void TouchDispatch::overStep(Record& r, const TouchEventData& in, EventDispatcherObject* target, const Names& names) {
    EventDispatcherObject* previous = read(r.over);
    // Also covers nothing to nothing. If the previous object was collected, it reads as null and
    // the step becomes a plain entry, with no out event.
    if (previous == target)
        return;
    WeakPointerList newChain(gc_), oldChain(gc_);
    pointerPathOf(target, newChain);
    if (previous && pointerTargetOnStage(previous))
        pointerPathOf(previous, oldChain);
    trimRolloverChains(newChain, oldChain);
    // Stored before any event goes out, and the record isn't touched afterwards, so a delivery
    // that changes the table can't make this step write to a stale record.
    r.over = weak(target);
    auto walk = [&](WeakPointerList& chain, PlayerStringIndex type, EventDispatcherObject* related) {
        for (uint32_t k = 0; k < chain.length(); ++k)
            send(static_cast<EventDispatcherObject*>(chain.get(k)), in, type, related, EventBubbles::No);
    };
    if (!previous) {
        walk(newChain, names.rollOver, nullptr);
        send(target, in, names.over);
        return;
    }
    // The primary finger leaving what the point near the screen was over
    // takes that point's hold on it too.
    bool letsHoverGo = &names == &kTouchNames && in.primaryPoint && hovering_ && read(hover_.over) == previous;
    // Clearing the hover's object here keeps a later hover end from sending it a second
    // proximityOut.
    if (letsHoverGo) {
        send(previous, in, kHoverNames.out, target);
        hover_.over = nullptr;
    }
    send(previous, in, names.out, target);
    for (uint32_t k = 0; k < oldChain.length(); ++k) {
        auto* o = static_cast<EventDispatcherObject*>(oldChain.get(k));
        if (letsHoverGo)
            send(o, in, kHoverNames.rollOut, target, EventBubbles::No);
        send(o, in, names.rollOut, target, EventBubbles::No);
    }
    if (target) {
        walk(newChain, names.rollOver, previous);
        send(target, in, names.over, previous);
    }
}

void TouchDispatch::endOutStep(Record& r, const TouchEventData& in, EventDispatcherObject* target, const Names& names) {
    EventDispatcherObject* over = read(r.over);
    // Cleared before sending, so the out events go out once for this record.
    r.over = nullptr;
    if (!over)
        return;
    // Sent even when the object has left the stage; only the roll-out events need it to be there
    // still.
    send(over, in, names.out);
    if (!pointerTargetOnStage(over))
        return;
    // Leaving to nothing: the object and its ancestors but the outermost,
    // as they were entered.
    WeakPointerList chain(gc_), none(gc_);
    pointerPathOf(over, chain);
    trimRolloverChains(none, chain);
    for (uint32_t k = 0; k < chain.length(); ++k)
        send(static_cast<EventDispatcherObject*>(chain.get(k)), in, names.rollOut, target, EventBubbles::No);
}

}  // namespace tuvo
