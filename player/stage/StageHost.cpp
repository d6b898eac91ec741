/*
 * Routes the pointer, touch, gesture, wheel and key input of one stage to script. Pointer and
 * finger positions come in as window pixels; a hit test finds the object under them, the stage
 * matrix turns them into twips, and the resulting record goes to the mouse or touch dispatch, or
 * straight to the event sink. A finger that maps to the mouse is fed back through mouseMove,
 * mouseDown and mouseUp, so both kinds of input share the same button, focus, text and drag state.
 * Order matters: a release counts only after an accepted press, and key-downs are counted so that
 * key-ups can be matched to them.
 */
#include "player/stage/StageHost.h"
#include "player/core/PlatformFactory.h"
#include "player/legacy/Raz1PlayerState.h"

#include <algorithm>
#include <cmath>

#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/ZarvelKey.h"
#include "player/stage/ButtonTracking.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/text/RichEdit.h"
#include "player/base/geom/SMATRIX.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

void setMainStageHost(CorePlayer* player, StageHost* host) { player->setMainStage(host, host); }

// The window starts as a plain PlatformWindow rather than null, so the input methods can call
// viewSize, captureMouse and releaseMouse without a check before a real window is installed.
StageHost::StageHost(CorePlayer* player, DisplayList* list)
    : RootRegion(player->collector()),
      player_(player),
      list_(list),
      mouse_(player->collector()),
      touches_(player->collector()),
      window_(std::make_unique<PlatformWindow>()),
      invalidations_(player->collector()) {}

StageHost::~StageHost() {
    // The frame loop was given a bare pointer to the tick, so the tick is unregistered before the
    // member that owns it is destroyed.
    if (vsyncTick_)
        if (FrameLoop* loop = player_->frameLoop())
            loop->removeService(vsyncTick_.get());
    // The list is moved out before the calls, so a layout that leaves the host from within
    // stageGone cannot change the vector being walked.
    std::vector<StageVideoLayout*> videos = std::move(stageVideos_);
    for (StageVideoLayout* v : videos)
        v->stageGone();
}

// Drops what the host remembers of the content: click and touch memory, the gesture's target,
// focus, pressed text field, input method client and drag. The window, the input filters, the
// sizes, the last pointer position and the button flags are left as they are.
void StageHost::resetHost() {
    mouse_.clear();
    touches_.clear();
    gestureTarget_ = nullptr;
    focus_ = tabFocus_ = savedTabFocus_ = pressedText_ = nullptr;
    tabFocusBounds_ = savedTabFocusBounds_ = SRECT::empty();
    imeClient_ = nullptr;
    imeCallActive_ = false;
    stopDrag();
}

void StageHost::addInputFilter(PointerInputFilter* filter) {
    // Null and repeated filters are ignored, so a filter is asked once for an input. The host
    // keeps a bare pointer and does not own the filter.
    if (filter && std::find(inputFilters_.begin(), inputFilters_.end(), filter) == inputFilters_.end())
        inputFilters_.push_back(filter);
}

void StageHost::removeInputFilter(PointerInputFilter* filter) {
    inputFilters_.erase(std::remove(inputFilters_.begin(), inputFilters_.end(), filter), inputFilters_.end());
}

bool StageHost::filtered(bool (PointerInputFilter::*kind)(StageHost*, double, double), double x, double y) {
    // A copy: a filter may remove itself while it answers.
    std::vector<PointerInputFilter*> filters = inputFilters_;
    // Each filter of the copy is looked up in the live list again before it is called, because an
    // earlier one may have removed it and it may be gone by now. A filter added during the round
    // is first asked at the next input. The first true ends the round.
    for (PointerInputFilter* f : filters)
        if (std::find(inputFilters_.begin(), inputFilters_.end(), f) != inputFilters_.end() && (f->*kind)(this, x, y))
            return true;
    return false;
}

// The check of list_ also guards the code behind it: toStageTwips and the button tracking use the
// list without testing it, so a pointer method must pass here before it calls them.
bool StageHost::acceptsInput() const { return !player_->lifecycle().isPaused() && !player_->isQuitting() && list_; }

bool StageHost::insideView(double x, double y) const {
    PixelRect view = window_->viewSize();
    int32_t width = view.isEmpty() ? width_ : view.width;
    int32_t height = view.isEmpty() ? height_ : view.height;
    // The right and bottom edges are outside: in a view 800 wide, 799 is inside and 800 is not. A
    // negative coordinate is outside even when the size is unknown.
    return x >= 0 && y >= 0 && (width <= 0 || x < width) && (height <= 0 || y < height);
}

EventDispatcherObject* StageHost::stageLink() const {
    return list_ ? DisplayObject::ofNode(list_->root) : nullptr;
}

// Window pixels are device pixels; the search scales them to the stage's
// supersampled pixels itself.
SPOINT StageHost::toDevicePixels(double x, double y) const {
    // lround takes halves away from zero, so 10.5 becomes 11 and -0.5 becomes -1; a plain cast
    // would pull points just left of the window onto column 0.
    return SPOINT{int32_t(std::lround(x)), int32_t(std::lround(y))};
}

// The stage matrix maps twips to supersampled pixels, so the window point is scaled by aaFactor
// before the inverse is applied. With a factor of 4 and a matrix scale of 0.2, x = 10 becomes 40
// and then 200 twips. list_ must not be null.
void StageHost::toStageTwips(double x, double y, double* tx, double* ty) const {
    SMATRIX inverse;
    list_->stageMatrix.invert(inverse, PlayerRules::Swf8);
    FloatPoint p = inverse.transformPointF(FloatPoint{float(x * list_->aaFactor), float(y * list_->aaFactor)});
    *tx = p.x;
    *ty = p.y;
}

EventDispatcherObject* StageHost::objectUnderPoint(double x, double y) const {
    if (!list_)
        return nullptr;
    // The nearest node with a script object, from the node hit up.
    for (DisplayNode* n = findMouseTarget(list_, toDevicePixels(x, y)); n; n = n->parent) {
        // The root carries the stage's own object, which would otherwise be returned as a hit.
        // Null keeps "over nothing" apart from "over an object", and callers that want the stage
        // then ask stageLink themselves.
        if (n == list_->root)
            return nullptr;
        if (DisplayObject* o = DisplayObject::ofNode(n))
            return o;
    }
    return nullptr;
}

bool StageHost::dispatchMouse(MouseAction action, double x, double y, int32_t clickCount) {
    PlayerVMCore* core = player_->vmCore();
    // The mark covers the whole dispatch while it is in scope. Without a VM core there is no name
    // to look up, so the entry gets null.
    CallStackEntry mark(core, core ? core->markName(PlayerMark::MouseEvent) : nullptr);
    MouseInput in;
    in.action = action;
    in.hit = objectUnderPoint(x, y);
    in.stage = stageLink();
    toStageTwips(x, y, &in.x, &in.y);
    in.clickCount = clickCount;
    // This is the state after the action, because the callers change buttonDown_ first: a left
    // press is dispatched with true and its release with false.
    in.buttonDown = buttonDown_;
    in.nowMs = uint64_t(player_->platform().currentTimeMs());
    in.swfVersion = player_->runningSwfVersion();
    return mouse_.dispatch(in, sink_);
}

void StageHost::mouseMove(double x, double y, PointerMove move) {
    // The filters are asked before acceptsInput, so they still see moves while the player is
    // paused, though not once it is quitting.
    if (player_->isQuitting() || filtered(&PointerInputFilter::move, x, y) || !acceptsInput())
        return;
    // A repeated position is dropped here, so it causes no move events. PointerMove::Always gets
    // past this, which touch needs when a finger lands exactly where the pointer already was.
    if (move == PointerMove::IfMoved && hasPointer_ && x == lastX_ && y == lastY_)
        return;
    TelemetrySpan span(".player.mouse.move", player_->telemetry().session());
    // A locked pointer tells script how far it moved, over nothing.
    if (isMouseLocked()) {
        // A distance needs an earlier position, so the first move only records one. After that,
        // going from x = 100 to x = 103 reports 3. The values stay in window pixels and are not
        // turned into twips.
        if (hasPointer_ && sink_ && stageLink()) {
            MouseEventRecord motion;
            motion.type = kPlayerStrMouseMove;
            motion.buttonDown = buttonDown_;
            motion.x = x - lastX_;
            motion.y = y - lastY_;
            motion.motion = PointerMotion::Relative;
            sink_->deliverMouse(stageLink(), motion);
        }
        hasPointer_ = true;
        lastX_ = x;
        lastY_ = y;
        // Returning here keeps a locked pointer from dragging, hovering, reaching legacy listeners
        // or changing the cursor.
        return;
    }
    lastX_ = x;
    lastY_ = y;
    hasPointer_ = true;
    // A press on a text field drags its selection.
    if (buttonDown_ && pressedText_)
        textPointer(x, y, int32_t(PointerKind::Move), 0);
    // Outside the view the drag is kept but not moved, so the object waits at its last place until
    // the pointer comes back.
    if (drag_.dragged && insideView(x, y))
        dragTo(drag_, x, y);
    hoverText(x, y);
    broadcastLegacyEvent(player_, "Mouse", "onMouseMove");
    dispatchMouse(MouseAction::Move, x, y, 0);
    trackButtonsAtPoint(list_, toDevicePixels(x, y), buttonDown_);
    updateCursor();
}

void StageHost::mouseDown(double x, double y, int32_t clickCount) {
    if (player_->isQuitting() || filtered(&PointerInputFilter::press, x, y) || !acceptsInput())
        return;
    TelemetrySpan span(".player.mouse.down", player_->telemetry().session());
    // A locked pointer has no position for script, so the press is handled at window point 0, 0.
    if (isMouseLocked())
        x = y = 0;
    // Set only once the filters and acceptsInput have let the press through, so the release of a
    // press that was swallowed or came during a pause does nothing in mouseUp.
    pressSeen_ = true;
    buttonDown_ = true;
    broadcastLegacyEvent(player_, "Mouse", "onMouseDown");
    // The focus moves before the press is dispatched. The result is not used: a listener that
    // keeps the focus where it is does not stop the press from reaching its target.
    pressFocus(x, y, 1);
    hoverText(x, y);
    dispatchMouse(MouseAction::Press, x, y, clickCount);
    trackButtonsAtPoint(list_, toDevicePixels(x, y), buttonDown_);
    updateCursor();
    // The release must reach the stage even when it happens outside the
    // window, or a press or a drag would never end.
    window_->captureMouse();
}

void StageHost::mouseUp(double x, double y, int32_t clickCount) {
    if (player_->isQuitting())
        return;
    // Given up before anything can take the release, so no capture outlives
    // its button (another button still held keeps it).
    if (!otherButtonsDown_)
        window_->releaseMouse();
    if (filtered(&PointerInputFilter::release, x, y))
        return;
    if (!acceptsInput() || !pressSeen_)
        return;  // a release without its press does nothing
    TelemetrySpan span(".player.mouse.up", player_->telemetry().session());
    if (isMouseLocked())
        x = y = 0;
    pressSeen_ = false;
    buttonDown_ = false;
    // The release runs as a user interaction, and the earlier value is put back afterwards rather
    // than false, so a caller that had already set the flag keeps it.
    bool wasInteraction = player_->userInteraction();
    player_->setUserInteraction(true);
    broadcastLegacyEvent(player_, "Mouse", "onMouseUp");
    // The field gets its release before the mouse event is dispatched, and is then forgotten so
    // that later moves no longer extend its selection.
    if (pressedText_) {
        textPointer(x, y, int32_t(PointerKind::Up), 1);
        pressedText_ = nullptr;
    }
    hoverText(x, y);
    dispatchMouse(MouseAction::Release, x, y, clickCount);
    trackButtonsAtPoint(list_, toDevicePixels(x, y), buttonDown_);
    player_->setUserInteraction(wasInteraction);
}

// The right and middle buttons reach script only: no legacy listener,
// focus, text selection or button state follows them.
uint8_t StageHost::otherButtonBit(MouseButton button) { return button == MouseButton::Right ? 2 : 4; }

void StageHost::otherButtonDown(MouseButton button, double x, double y, int32_t clickCount) {
    if (button == MouseButton::Left || player_->isQuitting() || filtered(&PointerInputFilter::press, x, y) ||
        !acceptsInput())
        return;
    // Its release must come back even from outside the window.
    otherButtonsDown_ |= otherButtonBit(button);
    window_->captureMouse();
    if (isMouseLocked())
        x = y = 0;
    dispatchMouse(button == MouseButton::Right ? MouseAction::RightPress : MouseAction::MiddlePress, x, y,
                  clickCount);
}

void StageHost::otherButtonUp(MouseButton button, double x, double y, int32_t clickCount) {
    if (button == MouseButton::Left || player_->isQuitting())
        return;
    // The bit is cleared before the filters are asked, so a consumed release still counts for the
    // capture. With right and middle held the value is 6; releasing right leaves 4, and the window
    // keeps the pointer.
    otherButtonsDown_ &= uint8_t(~otherButtonBit(button));
    if (!otherButtonsDown_ && !buttonDown_)
        window_->releaseMouse();
    if (filtered(&PointerInputFilter::release, x, y) || !acceptsInput())
        return;
    if (isMouseLocked())
        x = y = 0;
    bool wasInteraction = player_->userInteraction();
    player_->setUserInteraction(true);
    dispatchMouse(button == MouseButton::Right ? MouseAction::RightRelease : MouseAction::MiddleRelease, x, y,
                  clickCount);
    player_->setUserInteraction(wasInteraction);
}

// Unlike a real move, this asks no filter, sends no onMouseMove and moves no drag. It repeats only
// the hover, rollover, button and cursor checks, at the position stored by the last accepted move.
void StageHost::trackPointer() {
    if (!acceptsInput())
        return;
    autoScrollText();
    if (hasPointer_) {
        hoverText(lastX_, lastY_);
        dispatchMouse(MouseAction::Recheck, lastX_, lastY_, 0);
        trackButtonsAtPoint(list_, toDevicePixels(lastX_, lastY_), buttonDown_);
        updateCursor();
    }
}

// The first touch point acts as the mouse: its start is a forced move and a
// press, its moves are moves, its end (or cancel) the release.
void StageHost::fingerTouch(int32_t id, double x, double y, TouchPhase phase) {
    // A point held near the screen is heard in the touch-point mode only.
    if (phase == TouchPhase::HoverBegin || phase == TouchPhase::HoverMove || phase == TouchPhase::HoverEnd) {
        if (player_->inputState().inputMode() == MultitouchMode::TouchPoint)
            touchPoint(id, x, y, phase);
        return;
    }
    // Taken before the touch point is dispatched, so the begin event already reports the primary
    // point. Fingers that come down while one holds this place are never promoted; after it lifts,
    // the next begin takes it.
    if (phase == TouchPhase::Begin && primaryTouch_ < 0)
        primaryTouch_ = id;
    if (player_->inputState().inputMode() == MultitouchMode::TouchPoint)
        touchPoint(id, x, y, phase);
    // Given up only after the dispatch, so the finger's end event still reports the primary point.
    if (id == primaryTouch_ && (phase == TouchPhase::End || phase == TouchPhase::Cancel))
        primaryTouch_ = -1;
}

void StageHost::pointerTouch(double x, double y, TouchPhase phase) {
    if (phase == TouchPhase::HoverBegin || phase == TouchPhase::HoverMove || phase == TouchPhase::HoverEnd)
        return;
    // Calling fingerTouch rather than touch means no mouse move, press or release is made out of
    // the button.
    fingerTouch(kPointerTouchId, x, y, phase);
    GestureEventData pan;
    pan.kind = GestureKind::Pan;
    pan.x = x;
    pan.y = y;
    switch (phase) {
    case TouchPhase::Begin:
        pointerHeld_ = true;
        pointerPanning_ = false;
        pointerPanX_ = x;
        pointerPanY_ = y;
        return;
    case TouchPhase::Move:
        // Heard in the gesture mode only, which content may take up
        // during the drag (on the touch's begin).
        if (!pointerHeld_ || player_->inputState().inputMode() != MultitouchMode::Gesture ||
            (x == pointerPanX_ && y == pointerPanY_))
            return;
        // Offsets count from the last pan, not from the press: pressed at x = 100 and moved to 103
        // and then 110, the pan begins with 3 and updates with 7. Moves outside the gesture mode
        // leave the reference point alone, so if content enters the mode mid-drag, the first
        // offset covers the whole way since the press.
        pan.phases = pointerPanning_ ? kGestureUpdate : kGestureBegin;
        pan.offsetX = float(x - pointerPanX_);
        pan.offsetY = float(y - pointerPanY_);
        pointerPanning_ = true;
        pointerPanX_ = x;
        pointerPanY_ = y;
        gesture(pan);
        return;
    default:
        pointerHeld_ = false;
        // A press that never panned sends no gesture at all, so an end is sent only after a begin.
        if (!pointerPanning_)
            return;
        pointerPanning_ = false;
        pan.phases = kGestureEnd;
        gesture(pan);
        return;
    }
}

void StageHost::mouseWheel(double x, double y, int32_t delta, WheelAxis axis) {
    if (player_->isQuitting() || !acceptsInput() || delta == 0 || !sink_)
        return;
    TelemetrySpan span(".player.mouse.wheel", player_->telemetry().session());
    PlayerVMCore* core = player_->vmCore();
    CallStackEntry mark(core, core ? core->markName(PlayerMark::MouseEvent) : nullptr);
    // A locked pointer is over nothing: the stage hears its wheel.
    EventDispatcherObject* target = isMouseLocked() ? nullptr : objectUnderPoint(x, y);
    if (!target)
        target = stageLink();
    if (!target)
        return;
    MouseEventRecord e;
    e.type = axis == WheelAxis::Horizontal ? kPlayerStrMouseWheelHorizontal : kPlayerStrMouseWheel;
    e.delta = delta;
    e.buttonDown = buttonDown_;
    toStageTwips(x, y, &e.x, &e.y);
    sink_->deliverMouse(target, e);
}

void StageHost::touch(int32_t id, double x, double y, TouchPhase phase) {
    // The finger's own touch events go out before the mouse events made from it.
    fingerTouch(id, x, y, phase);
    if (phase == TouchPhase::HoverBegin || phase == TouchPhase::HoverMove || phase == TouchPhase::HoverEnd)
        return;
    if (!player_->inputState().mapTouchToMouse())
        return;
    if (phase == TouchPhase::Begin) {
        // One finger at a time is the mouse; others that come down meanwhile make no mouse events,
        // and their moves and ends are turned away by the id check below.
        if (mouseTouch_ >= 0)
            return;
        mouseTouch_ = id;
        // mouseDown does not store the position, so this move sets it for trackPointer and brings
        // the rollover state to the finger before the press.
        mouseMove(x, y, PointerMove::Always);
        mouseDown(x, y, 1);
        return;
    }
    if (id != mouseTouch_)
        return;
    if (phase == TouchPhase::Move) {
        mouseMove(x, y, PointerMove::IfMoved);
        return;
    }
    // Both an end and a cancel arrive here, so a cancelled touch also releases the button it
    // pressed.
    mouseTouch_ = -1;
    mouseUp(x, y, 1);
}

void StageHost::touchPoint(int32_t id, double x, double y, TouchPhase phase) {
    if (!acceptsInput())
        return;
    TelemetrySpan span(".player.touch", player_->telemetry().session());
    TouchEventData in;
    in.id = id;
    // A finger that came down reports begin and move; a cancelled one ends.
    switch (phase) {
    case TouchPhase::Begin: in.phases = kTouchBeginBit | kTouchMoveBit; break;
    case TouchPhase::Move: in.phases = kTouchMoveBit; break;
    case TouchPhase::End:
    case TouchPhase::Cancel: in.phases = kTouchEndBit; break;
    case TouchPhase::HoverBegin: in.phases = kHoverBeginBit | kHoverMoveBit; break;
    case TouchPhase::HoverMove: in.phases = kHoverMoveBit; break;
    case TouchPhase::HoverEnd: in.phases = kHoverEndBit; break;
    }
    in.primaryPoint = id == primaryTouch_;
    // The finger's own drag follows it: on its end, and on a move inside
    // the window.
    if (phase == TouchPhase::End || phase == TouchPhase::Cancel || (phase == TouchPhase::Move && insideView(x, y)))
        touchDragTo(id, x, y);
    // The hit test runs after the finger's drag has moved, so it sees the dragged object at its
    // new place.
    in.hit = objectUnderPoint(x, y);
    in.stage = stageLink();
    toStageTwips(x, y, &in.x, &in.y);
    in.windowX = x;
    in.windowY = y;
    in.timeMs = uint32_t(player_->platform().currentTimeMs());
    touches_.dispatch(in, sink_);
    // A lifted finger drags nothing more.
    if (phase == TouchPhase::End || phase == TouchPhase::Cancel)
        if (TouchDrag* t = touchDragOf(id)) {
            // The slot is freed after the dispatch, so handlers of the end event still find the
            // drag, and it is looked up only now because they may have stopped it. The object
            // member stays, which keeps the record of what was dragged last.
            t->state.dragged = nullptr;
            t->id = -1;
        }
    // A finger coming down or lifting ends any pointer capture; the press
    // the first finger also makes takes it again.
    if (phase != TouchPhase::Move)
        window_->releaseMouse();
}

void StageHost::gesture(const GestureEventData& data) {
    if (player_->inputState().inputMode() != MultitouchMode::Gesture || !acceptsInput() || !sink_)
        return;
    TelemetrySpan span(".player.gesture", player_->telemetry().session());
    GC* gc = player_->collector();
    // Updates and ends go where the gesture began while that object lives.
    bool continuing = (data.phases & (kGestureBegin | kGestureAll)) == 0;
    EventDispatcherObject* target =
        continuing && gestureTarget_ ? static_cast<EventDispatcherObject*>(gestureTarget_->get()) : nullptr;
    // Reached by a begin, by a one-shot gesture, and by an update or end whose object has been
    // collected. The new target is remembered, so the rest of the gesture follows it. The
    // reference is weak and does not keep the object alive.
    if (!target) {
        target = objectUnderPoint(data.x, data.y);
        if (!target)
            target = stageLink();
        gestureTarget_ = target ? gc->getWeakRef(target) : nullptr;
    }
    if (!target)
        return;
    GestureEventRecord e;
    // Indexed by the kind's numeric value, so the table must keep the order of GestureKind.
    e.type = kGestureEventTypes[size_t(data.kind)];
    e.phases = data.phases;
    toStageTwips(data.x, data.y, &e.x, &e.y);
    e.scaleX = data.scaleX;
    e.scaleY = data.scaleY;
    e.offsetX = data.offsetX;
    e.offsetY = data.offsetY;
    e.rotation = data.rotation;
    sink_->deliverGesture(target, e);
}

// The return value is false in every case; a caller learns about a prevented key through the out
// parameter. That starts as true, so a key that arrives while input is not accepted is reported as
// prevented.
bool StageHost::keyDown(const ZarvelKey& key, bool* prevented) {
    if (prevented)
        *prevented = true;
    keyDownPrevented_ = false;
    // Counted before the acceptsInput check, as keyUp also counts down before its own, so a pause
    // between press and release does not unbalance the two.
    pendingKeyDowns_ += 1;
    if (!acceptsInput())
        return false;
    TelemetrySpan span(".player.key.down", player_->telemetry().session());
    bool wasInteraction = player_->userInteraction();
    // On the way down only Enter counts as a user interaction, and other keys clear the flag for
    // the length of the event. In keyUp every key counts.
    player_->setUserInteraction(key.isSpecial && key.key == kKeyEnter);
    ZarvelKey record = key;
    record.down = true;
    // Kept for keyUp, which reports this location instead of the one in its own record.
    keyLocation_ = record.location;
    // The key state is updated before any event is sent, so a handler that asks whether the key is
    // down gets the new answer.
    player_->inputState().keyState().keyDown(record);
    EventDispatcherObject* target = keyTarget();
    if (target && sink_)
        keyDownPrevented_ = sink_->deliverKey(target, KeyDirection::Down, record);
    broadcastLegacyEvent(player_, "Key", "onKeyDown");
    player_->setUserInteraction(wasInteraction);
    if (prevented)
        *prevented = keyDownPrevented_;
    return false;
}

bool StageHost::keyUp(const ZarvelKey& key) {
    // From version 8 on, a key-up needs its key-down.
    if (player_->runningSwfVersion() >= 8 && pendingKeyDowns_ <= 0)
        return false;
    // Older content may get here with a count of zero, and the test keeps it from going negative.
    // The count is a total, not one per key: two downs and one up leave 1.
    if (pendingKeyDowns_ > 0)
        pendingKeyDowns_ -= 1;
    if (!acceptsInput())
        return false;
    TelemetrySpan span(".player.key.up", player_->telemetry().session());
    bool wasInteraction = player_->userInteraction();
    player_->setUserInteraction(true);
    ZarvelKey record = key;
    record.down = false;
    record.location = keyLocation_;
    player_->inputState().keyState().keyUp(record);
    EventDispatcherObject* target = keyTarget();
    if (target && sink_)
        sink_->deliverKey(target, KeyDirection::Up, record);
    broadcastLegacyEvent(player_, "Key", "onKeyUp");
    player_->setUserInteraction(wasInteraction);
    return false;
}

void StageHost::invalidate(SecurityContext* caller) {
    // A context is listed once however often it asks, until the list is cleared.
    if (invalidations_.indexOf(caller) < 0)
        invalidations_.add(caller);
}

// The new size is stored whatever the answer. A first call with 800 by 600 gives false, the same
// size again gives false, and 1024 by 600 gives true. After a size with a zero side, the next one
// counts as a first size again.
bool StageHost::takeStageSizeChange(int32_t width, int32_t height) {
    bool known = scriptWidth_ > 0 && scriptHeight_ > 0;
    bool changed = width != scriptWidth_ || height != scriptHeight_;
    scriptWidth_ = width;
    scriptHeight_ = height;
    return known && changed;
}

void StageHost::setModifiers(const KeyModifiers& held) {
    player_->inputState().keyState().setModifiers(held.shift, held.control, held.alternate, held.command);
}

// Only records the size, for windowWidth, windowHeight and the fallback in insideView; neither the
// display nor script is told from here.
void StageHost::resize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

}  // namespace tuvo
