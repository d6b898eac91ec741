// MouseDispatch: which script mouse events a pointer action makes and where
// they go. It keeps the player's click memory (the object pressed, the last
// clicked object and the time of that click, for each button) and the pointer's over-object
// with its chain of ancestors, so that moving between objects sends
// "mouseOut"/"rollOut" to what the pointer left and "rollOver"/"mouseOver"
// to what it entered, sparing the ancestors both share.
//
// Every reference it keeps is weak: a collected object reads as none. It is
// kept in conservatively scanned memory (the stage host), which keeps its
// weak references themselves alive.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventBubbles.h"
#include "player/core/PlayerStrings.h"
#include "player/stage/InputEventSink.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class EventDispatcherObject;
class GC;
class GCWeakRef;

// The object and its ancestors, nearest first, up to the top or the first
// propagation boundary: the objects a pointer is over together.
void pointerPathOf(EventDispatcherObject* o, WeakPointerList& path);
// Whether the object's propagation path ends at a stage.
bool pointerTargetOnStage(EventDispatcherObject* o);
// The chains of a pointer moving from one object to another (paths as
// pointerPathOf gives them): the ancestors both share were entered before
// and stay entered, so they are dropped. Entering from (or leaving to)
// nothing, the outermost object is not entered (or left); between an
// object and its ancestor the object itself is.
void trimRolloverChains(WeakPointerList& newChain, WeakPointerList& oldChain);

// The pointer actions that reach the dispatch on this platform.
enum class MouseAction : uint8_t {
    Move,           // the pointer moved: "mouseMove", then the rollover
    Recheck,        // the frame loop re-checks the rollover at the last point
    Press,          // "mouseDown"
    Release,        // "mouseUp", "releaseOutside", "click" or "doubleClick"
    DoubleClick,    // "doubleClick"
    RightPress,     // "rightMouseDown"
    RightRelease,   // "rightMouseUp", "rightClick"
    MiddlePress,    // "middleMouseDown"
    MiddleRelease,  // "middleMouseUp", "middleClick"
};

// The click count the platform gives: 1 for a press or release, 2 for a
// double click; kCountClicks lets the dispatch count clicks itself.
constexpr int32_t kCountClicks = -1;

struct MouseInput {
    MouseAction action = MouseAction::Move;
    // The interactive object under the pointer, or null (the pointer is
    // over the stage itself).
    EventDispatcherObject* hit = nullptr;
    // The stage's own object (may be null).
    EventDispatcherObject* stage = nullptr;
    double x = 0;  // stage twips
    double y = 0;
    int32_t clickCount = 1;
    bool buttonDown = false;
    uint64_t nowMs = 0;
    int32_t swfVersion = 0;
};

class MouseDispatch {
public:
    explicit MouseDispatch(GC* gc);
    ~MouseDispatch();
    MouseDispatch(const MouseDispatch&) = delete;
    MouseDispatch& operator=(const MouseDispatch&) = delete;

    // True when at least one event was dispatched.
    bool dispatch(const MouseInput& input, InputEventSink* sink);
    // Forgets the click and rollover memory (the movies were unloaded).
    void clear();
    // The object the pointer is over, or null.
    EventDispatcherObject* overTarget() const { return read(overTarget_); }

    // Two releases on an object less than this apart make a double click
    // (when the dispatch counts clicks itself).
    static constexpr uint64_t kDoubleClickMs = 500;

private:
    EventDispatcherObject* read(GCWeakRef* ref) const;
    GCWeakRef* weak(EventDispatcherObject* o) const;
    void press(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive);
    void release(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive);
    // The right and middle buttons: each keeps its own pressed and last
    // clicked objects.
    struct OtherButton {
        PlayerStringIndex down, up, click;
        GCWeakRef* pressTarget = nullptr;
        GCWeakRef* lastClickTarget = nullptr;
    };
    void pressOther(OtherButton& button, const MouseInput& in, EventDispatcherObject* target,
                    EventDispatcherObject* interactive);
    void releaseOther(OtherButton& button, const MouseInput& in, EventDispatcherObject* target,
                      EventDispatcherObject* interactive);
    void rollover(const MouseInput& in, EventDispatcherObject* target, EventDispatcherObject* interactive);
    void send(EventDispatcherObject* target, const MouseInput& in, PlayerStringIndex type, int32_t count,
              EventDispatcherObject* related = nullptr, EventBubbles bubbles = EventBubbles::Yes);

    GC* gc_;
    InputEventSink* sink_ = nullptr;
    bool dispatched_ = false;
    GCWeakRef* overTarget_ = nullptr;
    WeakPointerList overChain_;
    GCWeakRef* pressTarget_ = nullptr;
    GCWeakRef* lastClickTarget_ = nullptr;
    uint64_t lastClickTime_ = 0;
    OtherButton right_{kPlayerStrRightMouseDown, kPlayerStrRightMouseUp, kPlayerStrRightClick};
    OtherButton middle_{kPlayerStrMiddleMouseDown, kPlayerStrMiddleMouseUp, kPlayerStrMiddleClick};
};

}  // namespace tuvo
