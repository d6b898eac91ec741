// The window operations script asks of a stage: full screen, the mouse
// lock and the orientation. This platform's windows follow them through
// the player's window hook; the stage keeps the state scripts read back.
#include <string>

#include "player/api/events/WindowDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/stage/StageHost.h"
#include "player/stage/StageRender.h"

namespace tuvo {

namespace {

const char* displayStateName(DisplayState state) {
    switch (state) {
    case DisplayState::Normal: return "normal";
    case DisplayState::FullScreen: return "fullScreen";
    case DisplayState::FullScreenInteractive: return "fullScreenInteractive";
    }
    return "normal";
}

}  // namespace

void StageHost::setDisplayState(DisplayState state) {
    if (state == displayState_)
        return;
    // Stored before the window hook and the notices run, so code they call that sets the same
    // state again returns at the check above.
    displayState_ = state;
    // setMouseLock tests for full screen only when turning the lock on, so the release goes
    // through although the state is already Normal.
    if (state == DisplayState::Normal)
        setMouseLock(false);
    // The joined string, for example "displayState fullScreen", is a temporary that lives until
    // the call returns; the pointer is valid no longer than that.
    player_->platform().windowOperation((std::string("displayState ") + displayStateName(state)).c_str());
    notifyFullScreen(isFullScreen(), state == DisplayState::FullScreenInteractive);
}

void StageHost::notifyFullScreen(bool fullScreen, bool interactive) {
    // Without a VM core or a Stage object only this event is skipped; the legacy listeners below
    // are still told.
    if (EventDispatcherObject* stage = player_->vmCore() ? stageLink() : nullptr)
        broadcastFullScreen(player_->vmCore(), stage, fullScreen, interactive);
    // The legacy listeners of Stage hear it with the new state.
    Raz1Value state = Raz1Value::fromBool(fullScreen);
    broadcastLegacyEvent(player_, "Stage", "onFullScreen", 1, &state);
}

bool StageHost::isMouseLocked() const { return list_ && list_->mouseLocked; }

bool StageHost::setMouseLock(bool on) {
    // False means refused: there is no display list, or the lock was asked for outside full
    // screen. Asking for the state already held answers true without calling the window hook
    // again.
    if (!list_ || (on && !isFullScreen()))
        return false;
    if (list_->mouseLocked != on) {
        list_->mouseLocked = on;
        player_->platform().windowOperation(on ? "mouseLock on" : "mouseLock off");
        updateCursor();
    }
    return true;
}

void StageHost::setOrientation(const char* name) {
    if (!name || name == std::string(kPlayerStringTexts[orientation_]))
        return;
    PlayerStringIndex before = orientation_;
    // The names are StageOrientation's constants.
    constexpr PlayerStringIndex kNames[] = {kPlayerStrDefault, kPlayerStrRotatedLeft, kPlayerStrRotatedRight,
                                            kPlayerStrUpsideDown};
    // The empty string's index stands for "no match": a name outside kNames leaves it in place,
    // and the call ends with nothing changed or sent.
    PlayerStringIndex after = kPlayerStrEmpty;
    for (PlayerStringIndex n : kNames)
        if (name == std::string(kPlayerStringTexts[n]))
            after = n;
    if (after == kPlayerStrEmpty)
        return;
    // The new value is stored before the window hook and the event; before was copied earlier so
    // that the event can still carry both.
    orientation_ = after;
    player_->platform().windowOperation((std::string("orientation ") + kPlayerStringTexts[after]).c_str());
    dispatchOrientationChange(before, after);
}

// True without a Stage object, otherwise the negation of what the cancelable event's dispatch
// returns. setOrientation does not call this; it sends only the later event, which cannot be
// canceled.
bool StageHost::dispatchOrientationChanging(PlayerStringIndex before, PlayerStringIndex after) {
    EventDispatcherObject* stage = stageLink();
    return !stage ||
           !dispatchStageOrientationEvent(stage, kPlayerStrOrientationChanging, EventCancelable::Yes, before, after);
}

void StageHost::dispatchOrientationChange(PlayerStringIndex before, PlayerStringIndex after) {
    if (EventDispatcherObject* stage = stageLink())
        dispatchStageOrientationEvent(stage, kPlayerStrOrientationChange, EventCancelable::No, before, after);
}

}  // namespace tuvo
