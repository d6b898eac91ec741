/*
 * Turns one pointer action into a sequence of event records and hands them to the sink. dispatch
 * picks the target, falling back to the stage, and runs a press, release or rollover step; each
 * step delivers through send, which also gathers the result that dispatch returns. A press leaves
 * its target in memory for the matching release to compare with, and a release leaves the clicked
 * object and time for the next click to be counted against. The rollover step compares the
 * ancestor chain of the last object with that of the new one, then stores the new one for the next
 * call.
 */
#include "player/stage/MouseDispatch.h"

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/PlayerStrings.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

void pointerPathOf(EventDispatcherObject* o, WeakPointerList& path) {
    if (o)
        o->buildPropagationPath(path);
}

// Climbs to the outermost propagation parent and asks whether it is a stage. An object detached
// from the tree ends at some other top, and null gives false.
bool pointerTargetOnStage(EventDispatcherObject* o) {
    EventDispatcherObject* top = o;
    for (; o; o = o->propagationParent())
        top = o;
    return top && top->isStage();
}

// Chains run nearest first, so shared ancestors sit at the tails and are popped from there. New
// [A, P, S] against old [B, P, S] leaves [A] and [B]. New [P, S] against old [B, P, S] leaves []
// and [B]; the shared flag then keeps the empty side from costing B its rollOut.
void trimRolloverChains(WeakPointerList& newChain, WeakPointerList& oldChain) {
    bool shared = false;
    while (newChain.length() > 0 && oldChain.length() > 0 &&
           newChain.get(newChain.length() - 1) == oldChain.get(oldChain.length() - 1)) {
        newChain.removeLast();
        oldChain.removeLast();
        shared = true;
    }
    if (!shared && newChain.length() > 0 && oldChain.length() == 0)
        newChain.removeLast();
    else if (!shared && oldChain.length() > 0 && newChain.length() == 0)
        oldChain.removeLast();
}

namespace {

EventDispatcherObject* at(const WeakPointerList& l, uint32_t i) { return static_cast<EventDispatcherObject*>(l.get(i)); }

// Which way a chain is walked: nearest object first, or outermost first.
enum class ChainOrder : uint8_t { NearestFirst, OutermostFirst };

}  // namespace

MouseDispatch::MouseDispatch(GC* gc) : gc_(gc), overChain_(gc) {}

MouseDispatch::~MouseDispatch() = default;

EventDispatcherObject* MouseDispatch::read(GCWeakRef* ref) const {
    return ref ? static_cast<EventDispatcherObject*>(ref->get()) : nullptr;
}

GCWeakRef* MouseDispatch::weak(EventDispatcherObject* o) const { return o ? gc_->getWeakRef(o) : nullptr; }

void MouseDispatch::clear() {
    overTarget_ = pressTarget_ = lastClickTarget_ = nullptr;
    for (OtherButton* b : {&right_, &middle_})
        b->pressTarget = b->lastClickTarget = nullptr;
    lastClickTime_ = 0;
    overChain_.clear();
}

// Does nothing without a target or a sink, so callers may pass null freely. dispatched_ is only
// ever raised here, so one delivered event makes the whole dispatch true.
void MouseDispatch::send(EventDispatcherObject* target, const MouseInput& in, PlayerStringIndex type, int32_t count,
                         EventDispatcherObject* related, EventBubbles bubbles) {
    if (!target || !sink_)
        return;
    MouseEventRecord e;
    e.type = type;
    e.bubbles = bubbles == EventBubbles::Yes;
    e.related = related;
    e.clickCount = count;
    e.buttonDown = in.buttonDown;
    e.x = in.x;
    e.y = in.y;
    if (sink_->deliverMouse(target, e))
        dispatched_ = true;
}

bool MouseDispatch::dispatch(const MouseInput& in, InputEventSink* sink) {
    sink_ = sink;
    dispatched_ = false;
    // Over nothing, the pointer is over the stage.
    EventDispatcherObject* target = in.hit ? in.hit : in.stage;
    switch (in.action) {
    case MouseAction::Press:
        press(in, target, target);
        break;
    case MouseAction::Release:
        release(in, target, target);
        break;
    case MouseAction::RightPress:
    case MouseAction::MiddlePress:
        pressOther(in.action == MouseAction::RightPress ? right_ : middle_, in, target, target);
        break;
    case MouseAction::RightRelease:
    case MouseAction::MiddleRelease:
        releaseOther(in.action == MouseAction::RightRelease ? right_ : middle_, in, target, target);
        break;
    case MouseAction::DoubleClick:
        send(target, in, kPlayerStrDoubleClick, 2);
        lastClickTime_ = 0;
        lastClickTarget_ = nullptr;
        break;
    case MouseAction::Move:
    case MouseAction::Recheck:
        // A time of 0 means no click is being timed. This expiry comes before the move handling
        // below, which zeroes the time and would hide it.
        if (lastClickTime_ != 0 && read(lastClickTarget_) && in.nowMs - lastClickTime_ > kDoubleClickMs) {
            lastClickTime_ = 0;
            lastClickTarget_ = nullptr;
        }
        if (in.action == MouseAction::Move) {
            send(target, in, kPlayerStrMouseMove, 0);
            // Moving stops the timing but keeps lastClickTarget_, so a platform count of 2 can
            // still match the object in press and release.
            lastClickTime_ = 0;
        }
        rollover(in, target, target);
        break;
    }
    sink_ = nullptr;
    return dispatched_;
}

void MouseDispatch::press(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive) {
    // Over the bare stage nothing is remembered as pressed, so the stage hears mouseDown and
    // mouseUp there but no click.
    pressTarget_ = in.hit ? weak(target) : nullptr;
    int32_t count = in.clickCount;
    // A second press counts as a double only on the object clicked last.
    if (count >= 2 && target != read(lastClickTarget_)) {
        lastClickTarget_ = nullptr;
        count = 1;
    }
    send(interactive, in, kPlayerStrMouseDown, count);
}

void MouseDispatch::release(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive) {
    EventDispatcherObject* released = target;
    EventDispatcherObject* pressed = read(pressTarget_);
    bool wasPressed = released && released == pressed;
    EventDispatcherObject* lastClicked = read(lastClickTarget_);
    int32_t count = 0;
    if (in.clickCount == kCountClicks) {
        // Letting go on an object that was not pressed ends the click sequence, unless that object
        // tracks as a menu.
        if (!released || (released != pressed && (!in.hit || !sink_->trackAsMenu(released)))) {
            lastClickTime_ = 0;
            lastClickTarget_ = nullptr;
        } else if (released != lastClicked) {
            lastClickTime_ = in.nowMs;
            // Self-counted releases on one double-click-enabled object at 1000 and 1300 ms, with
            // no move between: the first stores 1000, the second finds 300 < 500 and counts 2.
            // That zeroes the time, so a third at 1400 is a plain click that starts a new pair.
            lastClickTarget_ = weak(released);
        } else if (in.nowMs - lastClickTime_ < kDoubleClickMs && sink_->doubleClickEnabled(released)) {
            lastClickTime_ = 0;
            lastClickTarget_ = nullptr;
            count = 2;
        } else {
            lastClickTime_ = in.nowMs;
        }
    } else if (released) {
        // A platform count of 2 or more stands only if the object was both pressed and clicked
        // last; otherwise it drops to 1 when pressed here, or 0.
        if (in.clickCount >= 2 && wasPressed && released == lastClicked)
            count = in.clickCount;
        else if (in.clickCount != 0)
            count = wasPressed ? 1 : 0;
    }
    send(interactive, in, kPlayerStrMouseUp, count);
    if (in.swfVersion >= 16 && pressed && pressed != interactive)
        send(pressed, in, kPlayerStrReleaseOutside, 0);
    // A menu-tracking object is clicked by a release over it even when the press began elsewhere.
    bool clicks = interactive && ((wasPressed) || (in.hit && released == target && sink_->trackAsMenu(released)));
    if (released && clicks) {
        bool doubled = count == 2 && sink_->doubleClickEnabled(released);
        send(interactive, in, doubled ? kPlayerStrDoubleClick : kPlayerStrClick, count);
        // Set again even after a double click cleared it above, since press and release check
        // later platform counts against it.
        lastClickTarget_ = weak(released);
    }
    pressTarget_ = nullptr;
}

// Mirrors press, with the memory and event types taken from the given button, so the three buttons
// never mix their click sequences.
void MouseDispatch::pressOther(OtherButton& button, const MouseInput& in, EventDispatcherObject* target,
                               EventDispatcherObject* interactive) {
    // The right button remembers a press only where an object hears it; the
    // middle one always.
    if (&button == &middle_ || interactive)
        button.pressTarget = in.hit ? weak(target) : nullptr;
    int32_t count = in.clickCount;
    if (count >= 2 && target != read(button.lastClickTarget)) {
        button.lastClickTarget = nullptr;
        count = 1;
    }
    send(interactive, in, button.down, count);
}

void MouseDispatch::releaseOther(OtherButton& button, const MouseInput& in, EventDispatcherObject* target,
                                 EventDispatcherObject* interactive) {
    EventDispatcherObject* released = target;
    EventDispatcherObject* pressed = read(button.pressTarget);
    bool wasPressed = released && released == pressed;
    // Counted as the left button's release counts, without counting clicks
    // here: the platform's count stands.
    int32_t count = 0;
    if (released) {
        if (in.clickCount >= 2 && wasPressed && released == read(button.lastClickTarget))
            count = in.clickCount;
        else if (in.clickCount != 0)
            count = wasPressed ? 1 : 0;
    }
    send(interactive, in, button.up, count);
    // Unlike the left button, a click here needs the press on the same object; menu tracking plays
    // no part.
    if (wasPressed) {
        send(interactive, in, button.click, 0);
        button.lastClickTarget = weak(released);
    }
    if (&button == &middle_)
        button.pressTarget = nullptr;
}

void MouseDispatch::rollover(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive) {
    EventDispatcherObject* previous = read(overTarget_);
    WeakPointerList newChain(gc_), oldChain(gc_);
    pointerPathOf(in.hit ? interactive : nullptr, newChain);
    // A previous object still on stage gets its chain from its present parents. One that was
    // removed or collected falls back on the remembered chain, so ancestors already entered are
    // still known: they can get rollOut, and get no second rollOver.
    if (previous && pointerTargetOnStage(previous)) {
        pointerPathOf(previous, oldChain);
    } else {
        oldChain.addAll(overChain_);
        oldChain.compact();
    }
    // Cleared only after the copy above; the branches below refill it when the pointer is over an
    // object.
    overChain_.clear();
    trimRolloverChains(newChain, oldChain);

    // Content up to version 9 walks the chains of a change outermost first.
    ChainOrder order = in.swfVersion <= 9 ? ChainOrder::OutermostFirst : ChainOrder::NearestFirst;
    auto walk = [&](WeakPointerList& chain, ChainOrder o, PlayerStringIndex type, EventDispatcherObject* related) {
        uint32_t n = chain.length();
        // Roll events do not bubble because each object in the chain is sent its own; bubbling
        // would make ancestors hear them repeatedly.
        for (uint32_t k = 0; k < n; ++k)
            send(at(chain, o == ChainOrder::NearestFirst ? k : n - 1 - k), in, type, 0, related, EventBubbles::No);
    };
    auto remember = [&](EventDispatcherObject* over) {
        overTarget_ = weak(over);
        pointerPathOf(over, overChain_);
    };
    if (in.hit) {
        if (!previous) {
            // Stored before any event goes out, so overTarget() already answers the new object
            // while handlers run.
            remember(target);
            walk(newChain, ChainOrder::NearestFirst, kPlayerStrRollOver, nullptr);
            send(interactive, in, kPlayerStrMouseOver, 0);
        } else if (previous != target) {
            remember(target);
            send(previous, in, kPlayerStrMouseOut, 0, interactive);
            walk(oldChain, ChainOrder::NearestFirst, kPlayerStrRollOut, interactive);
            if (interactive) {
                // The version order applies here and when leaving to nothing. For a new chain
                // [child, parent], version 9 sends rollOver to parent then child, version 10 to
                // child then parent.
                walk(newChain, order, kPlayerStrRollOver, previous);
                send(interactive, in, kPlayerStrMouseOver, 0, previous);
            }
        } else {
            // Same object: no events, but the chain is rebuilt in case its ancestors changed.
            pointerPathOf(previous, overChain_);
        }
    } else if (previous) {
        overTarget_ = nullptr;
        send(previous, in, kPlayerStrMouseOut, 0);
        walk(oldChain, order, kPlayerStrRollOut, nullptr);
    }
}

}  // namespace tuvo
