#include "player/core/TouchDispatch.h"

#include "player/core/MouseDispatch.h"
#include "player/display/events/EventDispatcherObject.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

EventDispatcherObject* TouchDispatch::read(GCWeakRef* ref) const {
    return ref ? static_cast<EventDispatcherObject*>(ref->get()) : nullptr;
}

GCWeakRef* TouchDispatch::weak(EventDispatcherObject* o) const { return o ? gc_->getWeakRef(o) : nullptr; }

TouchDispatch::Record* TouchDispatch::find(int32_t id) {
    int32_t lo = 0, hi = count_;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (records_[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count_ && records_[lo].id == id ? &records_[lo] : nullptr;
}

TouchDispatch::Record* TouchDispatch::add(int32_t id) {
    if (count_ == kMaxTouchPoints)
        return nullptr;
    int32_t at = count_;
    while (at > 0 && records_[at - 1].id > id) {
        records_[at] = records_[at - 1];
        --at;
    }
    records_[at] = Record{id, nullptr, nullptr};
    ++count_;
    return &records_[at];
}

void TouchDispatch::remove(Record* r) {
    for (Record* next = r + 1; next < records_ + count_; ++next)
        next[-1] = *next;
    --count_;
    records_[count_] = Record{};
}

void TouchDispatch::clear() {
    for (Record& r : records_)
        r = Record{};
    count_ = 0;
}

void TouchDispatch::send(EventDispatcherObject* target, const TouchInput& in, const char* type,
                         EventDispatcherObject* related, bool bubbles) {
    if (!target || !sink_)
        return;
    TouchEventRecord e;
    e.type = type;
    e.bubbles = bubbles;
    e.related = related;
    e.id = in.id;
    e.primary = in.primary;
    e.x = in.x;
    e.y = in.y;
    e.timeMs = in.timeMs;
    if (sink_->deliverTouch(target, e))
        dispatched_ = true;
}

bool TouchDispatch::dispatch(const TouchInput& in, InputEventSink* sink) {
    sink_ = sink;
    dispatched_ = false;
    // Over nothing, the finger is over the stage.
    EventDispatcherObject* target = in.hit ? in.hit : in.stage;
    if (in.phases & kTouchBeginBit) {
        // A begin with an id already down starts that finger's record anew.
        Record* r = find(in.id);
        if (!r)
            r = add(in.id);
        if (r) {
            *r = Record{in.id, weak(target), nullptr};
            send(target, in, "touchBegin");
        }
    }
    if (in.phases & kTouchMoveBit) {
        if (find(in.id)) {
            // A finger that just came down reports no move of its own.
            if (in.phases == kTouchMoveBit)
                send(target, in, "touchMove");
            if (Record* r = find(in.id))
                overStep(*r, in, target);
        }
    }
    if (in.phases & kTouchEndBit) {
        if (Record* r = find(in.id)) {
            EventDispatcherObject* began = read(r->began);
            send(target, in, "touchEnd");
            if (target && (target == began || (in.hit && sink_->trackAsMenu(in.hit))))
                send(target, in, "touchTap");
            if ((r = find(in.id)) != nullptr) {
                endOutStep(*r, in, target);
                if ((r = find(in.id)) != nullptr)
                    remove(r);
            }
        }
    }
    sink_ = nullptr;
    return dispatched_;
}

void TouchDispatch::overStep(Record& r, const TouchInput& in, EventDispatcherObject* target) {
    EventDispatcherObject* previous = read(r.over);
    if (previous == target)
        return;
    WeakPointerList newChain(gc_), oldChain(gc_);
    pointerPathOf(target, newChain);
    if (previous && pointerTargetOnStage(previous))
        pointerPathOf(previous, oldChain);
    trimRolloverChains(newChain, oldChain);
    r.over = weak(target);
    auto walk = [&](WeakPointerList& chain, const char* type, EventDispatcherObject* related) {
        for (uint32_t k = 0; k < chain.length(); ++k)
            send(static_cast<EventDispatcherObject*>(chain.get(k)), in, type, related, false);
    };
    if (!previous) {
        walk(newChain, "touchRollOver", nullptr);
        send(target, in, "touchOver");
        return;
    }
    send(previous, in, "touchOut", target);
    walk(oldChain, "touchRollOut", target);
    if (target) {
        walk(newChain, "touchRollOver", previous);
        send(target, in, "touchOver", previous);
    }
}

void TouchDispatch::endOutStep(Record& r, const TouchInput& in, EventDispatcherObject* target) {
    EventDispatcherObject* over = read(r.over);
    r.over = nullptr;
    if (!over)
        return;
    send(over, in, "touchOut");
    if (!pointerTargetOnStage(over))
        return;
    // Leaving to nothing: the object and its ancestors but the outermost,
    // as they were entered.
    WeakPointerList chain(gc_), none(gc_);
    pointerPathOf(over, chain);
    trimRolloverChains(none, chain);
    for (uint32_t k = 0; k < chain.length(); ++k)
        send(static_cast<EventDispatcherObject*>(chain.get(k)), in, "touchRollOut", target, false);
}

}  // namespace tuvo
