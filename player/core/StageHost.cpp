/*
 * Turns window pointer, touch and key input into script events. The move, press and release
 * handlers first check acceptsInput, then update the stored pointer or button state and broadcast
 * the legacy event before dispatchMouse, which gathers the hit object, the stage position and the
 * player's state into one record for the mouse dispatcher and the sink. The key handlers enter the
 * key in the player's key state before they deliver it to the key target. Touches go through the
 * mouse handlers and so follow the same path.
 */
#include "player/core/StageHost.h"

#include <cmath>

#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/text/RichEdit.h"
#include "player/render/geom/SMATRIX.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

StageHost::StageHost(CorePlayer* player, DisplayList* list)
    : RootRegion(player->collector()),
      player_(player),
      list_(list),
      mouse_(player->collector()),
      window_(std::make_unique<PlatformWindow>()),
      invalidations_(player->collector()) {}

StageHost::~StageHost() = default;

// The list_ test also covers later steps of the handlers, such as toStageTwips, which uses list_
// without a check of its own.
bool StageHost::acceptsInput() const { return !player_->isPaused() && !player_->isQuitting() && list_; }

EventDispatcherObject* StageHost::stageObject() const {
    return list_ ? DisplayObject::ofNode(list_->root) : nullptr;
}

// Window pixels are device pixels; the search scales them to the stage's
// supersampled pixels itself.
SPOINT StageHost::toDevicePixels(double x, double y) const {
    // Rounds to the nearest pixel, halves away from zero: 10.5 gives 11 and -0.5 gives -1.
    return SPOINT{int32_t(std::lround(x)), int32_t(std::lround(y))};
}

void StageHost::toStageTwips(double x, double y, double* tx, double* ty) const {
    SMATRIX inverse;
    list_->stageMatrix.invert(inverse, PlayerRules::Swf8);
    // stageMatrix maps to supersampled pixels, so the window position is scaled up before the
    // inverse applies: with aaFactor 2, x = 10 goes in as 20.
    FloatPoint p = inverse.transformPointF(FloatPoint{float(x * list_->aaFactor), float(y * list_->aaFactor)});
    *tx = p.x;
    *ty = p.y;
}

EventDispatcherObject* StageHost::objectUnderPoint(double x, double y) const {
    if (!list_)
        return nullptr;
    // The nearest node with a script object, from the node hit up.
    for (DisplayNode* n = findMouseTarget(list_, toDevicePixels(x, y)); n; n = n->parent) {
        // Reaching the root counts as no hit; dispatchMouse passes the stage separately in its
        // record.
        if (n == list_->root)
            return nullptr;
        if (DisplayObject* o = DisplayObject::ofNode(n))
            return o;
    }
    return nullptr;
}

bool StageHost::dispatchMouse(MouseAction action, double x, double y, int32_t clickCount) {
    PlayerVMCore* core = player_->vmCore();
    CallStackEntry mark(core, core ? core->markName(PlayerMark::MouseEvent) : nullptr);
    MouseInput in;
    in.action = action;
    // The hit is looked up at dispatch time, so it sees what the legacy listeners, or a drag in
    // mouseMove, have just changed in the display list.
    in.hit = objectUnderPoint(x, y);
    in.stage = stageObject();
    toStageTwips(x, y, &in.x, &in.y);
    in.clickCount = clickCount;
    in.buttonDown = buttonDown_;
    in.nowMs = uint64_t(player_->currentTimeMs());
    in.swfVersion = player_->currentSwfVersion();
    return mouse_.dispatch(in, sink_);
}

void StageHost::mouseMove(double x, double y, PointerMove move) {
    if (!acceptsInput())
        return;
    // hasPointer_ lets the first move through even if it equals the initial lastX_ and lastY_.
    if (move == PointerMove::IfMoved && hasPointer_ && x == lastX_ && y == lastY_)
        return;
    TelemetrySpan span(".player.mouse.move", player_->telemetry());
    // Stored before dragTo, because updateDropTarget searches at lastX_ and lastY_ and would
    // otherwise find the target of the previous position.
    lastX_ = x;
    lastY_ = y;
    hasPointer_ = true;
    // A press on a text field drags its selection.
    if (buttonDown_ && pressedText_)
        textPointer(x, y, int32_t(PointerKind::Move), 0);
    // The drag follows only inside the window; a width or height of 0 or less sets no far limit.
    // With width_ 550, x = 549.5 still drags and x = 550 does not, though the move event is sent
    // either way.
    if (dragged_ && x >= 0 && y >= 0 && (width_ <= 0 || x < width_) && (height_ <= 0 || y < height_))
        dragTo(x, y);
    hoverText(x, y);
    player_->broadcastLegacyEvent("Mouse", "onMouseMove");
    dispatchMouse(MouseAction::Move, x, y, 0);
    updateCursor();
}

void StageHost::mouseDown(double x, double y) {
    if (!acceptsInput())
        return;
    TelemetrySpan span(".player.mouse.down", player_->telemetry());
    // Lets the matching mouseUp through; a press refused above leaves it unset.
    pressSeen_ = true;
    buttonDown_ = true;
    player_->broadcastLegacyEvent("Mouse", "onMouseDown");
    pressFocus(x, y, 1);
    hoverText(x, y);
    dispatchMouse(MouseAction::Press, x, y, 1);
    updateCursor();
}

void StageHost::mouseUp(double x, double y) {
    if (!acceptsInput() || !pressSeen_)
        return;  // a release without its press does nothing
    TelemetrySpan span(".player.mouse.up", player_->telemetry());
    pressSeen_ = false;
    buttonDown_ = false;
    // The earlier value is put back at the end, so a release handled inside another interaction
    // does not clear that one's flag.
    bool wasInteraction = player_->userInteraction();
    player_->setUserInteraction(true);
    player_->broadcastLegacyEvent("Mouse", "onMouseUp");
    if (pressedText_) {
        textPointer(x, y, int32_t(PointerKind::Up), 1);
        // Cleared only after the text field has received its Up, and before the release event
        // reaches script.
        pressedText_ = nullptr;
    }
    hoverText(x, y);
    dispatchMouse(MouseAction::Release, x, y, 1);
    player_->setUserInteraction(wasInteraction);
}

// Repeats hover, hit and cursor work at the last known position, since content can move beneath a
// pointer that stays still.
void StageHost::trackPointer() {
    if (!acceptsInput())
        return;
    autoScrollText();
    if (hasPointer_) {
        hoverText(lastX_, lastY_);
        dispatchMouse(MouseAction::Recheck, lastX_, lastY_, 0);
        updateCursor();
    }
}

// The first touch point acts as the mouse: its start is a forced move and a
// press, its moves are moves, its end (or cancel) the release.
void StageHost::touch(int32_t id, double x, double y, TouchPhase phase) {
    if (phase == TouchPhase::Begin) {
        // While one finger holds the mouse role, the start of another is ignored; -1 means the
        // role is free.
        if (mouseTouch_ >= 0)
            return;
        mouseTouch_ = id;
        // Always is needed because a finger may land exactly where the pointer last was, and
        // IfMoved would then drop the move.
        mouseMove(x, y, PointerMove::Always);
        mouseDown(x, y);
        return;
    }
    if (id != mouseTouch_)
        return;
    if (phase == TouchPhase::Move) {
        mouseMove(x, y, PointerMove::IfMoved);
        return;
    }
    mouseTouch_ = -1;
    mouseUp(x, y);
}

// The result is false on every path; the outcome is reported through prevented, which stays true
// when input is refused.
bool StageHost::keyDown(const ZarvelKey& key, bool* prevented) {
    if (prevented)
        *prevented = true;
    keyDownPrevented_ = false;
    // Counted before the input check, as keyUp also counts down before its own, so a press and its
    // release stay paired even while input is refused.
    pendingKeyDowns_ += 1;
    if (!acceptsInput())
        return false;
    TelemetrySpan span(".player.key.down", player_->telemetry());
    bool wasInteraction = player_->userInteraction();
    // Only the special Enter key counts as user interaction on the way down, whereas keyUp sets it
    // for any key.
    player_->setUserInteraction(key.isSpecial && key.key == kKeyEnter);
    ZarvelKey record = key;
    record.down = true;
    keyLocation_ = record.location;
    player_->keyState().keyDown(record);
    EventDispatcherObject* target = keyTarget();
    if (target && sink_)
        keyDownPrevented_ = sink_->deliverKey(target, KeyDirection::Down, record);
    player_->broadcastLegacyEvent("Key", "onKeyDown");
    player_->setUserInteraction(wasInteraction);
    if (prevented)
        *prevented = keyDownPrevented_;
    return false;
}

bool StageHost::keyUp(const ZarvelKey& key) {
    // From version 8 on, a key-up needs its key-down.
    if (player_->currentSwfVersion() >= 8 && pendingKeyDowns_ <= 0)
        return false;
    if (pendingKeyDowns_ > 0)
        pendingKeyDowns_ -= 1;
    if (!acceptsInput())
        return false;
    TelemetrySpan span(".player.key.up", player_->telemetry());
    bool wasInteraction = player_->userInteraction();
    player_->setUserInteraction(true);
    ZarvelKey record = key;
    record.down = false;
    // The release carries the location stored by the latest accepted keyDown, not the one passed
    // in.
    record.location = keyLocation_;
    player_->keyState().keyUp(record);
    EventDispatcherObject* target = keyTarget();
    if (target && sink_)
        sink_->deliverKey(target, KeyDirection::Up, record);
    player_->broadcastLegacyEvent("Key", "onKeyUp");
    player_->setUserInteraction(wasInteraction);
    return false;
}

void StageHost::invalidate(SecurityContext* caller) {
    if (invalidations_.indexOf(caller) < 0)
        invalidations_.add(caller);
}

// Reports a change only once a positive size has been stored: from 0 x 0, 550 x 400 gives false,
// then 800 x 600 gives true, and 800 x 600 again gives false.
bool StageHost::takeStageSizeChange(int32_t width, int32_t height) {
    bool known = scriptWidth_ > 0 && scriptHeight_ > 0;
    bool changed = width != scriptWidth_ || height != scriptHeight_;
    scriptWidth_ = width;
    scriptHeight_ = height;
    return known && changed;
}

// Only stores the limits that mouseMove tests a drag against; the size kept by takeStageSizeChange
// is separate.
void StageHost::resize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

}  // namespace tuvo
