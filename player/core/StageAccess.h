// StageAccess: what the script classes ask of the stage a player shows:
// the keyboard focus and focus moves by script, key presses of the
// application's commands, dragging by the pointer and by a finger, the
// window's display state, the pointer lock and the orientation, and the
// cursor script chooses. The stage host (player/stage/StageHost.h) answers
// it; script classes reach the main stage through CorePlayer::mainStage().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/base/geom/SRECT.h"
#include "player/core/PlayerStrings.h"

namespace tuvo {

class StageVideoLayout;

class DisplayNode;
class PlatformWindow;
class DisplayObject;
class ScriptObject;
class SoftwareVideoDisplay;
struct ZarvelKey;

// How a focus change came about: a press, a navigation key, or script
// (stage.focus); only the first two ask the focused object first.
enum class FocusChange : uint8_t { Mouse, Keyboard, Script };

// Where a key press comes from: the shell's keys, or a command of the
// application (copy, paste, ...) that runs even after a prevented keyDown.
enum class KeySource : uint8_t { Keyboard, Command };

// The pointer cursor's kinds; kCursorAuto is what script sets to let the
// player choose.
enum StageCursor : int32_t {
    kCursorHidden = 0,
    kCursorArrow = 1,
    kCursorButton = 2,
    kCursorHand = 3,
    kCursorIBeam = 4,
    kCursorAuto = 0,
};

// Where a dragged object holds on to the pointer: at the offset it had when
// the drag began, or at its registration point.
enum class DragAnchor : uint8_t { Offset, Centre };

// The window state script asks for: normal, full screen, or full screen
// with keyboard input.
enum class DisplayState : uint8_t { Normal, FullScreen, FullScreenInteractive };

class StageAccess {
public:
    // The touch points the stage follows at once.
    static constexpr int32_t kMaxTouchPoints = 5;

    // A player reset: the stage forgets what it remembered of the old
    // content (the objects under the pointer and pressed, the focus and
    // tab focus, the pressed text field, the gesture's target, the input
    // method's client, a drag), without an event to any of them.
    virtual void resetHost() = 0;

    // ---- keyboard focus ----
    // The object with keyboard focus while it is alive and on the stage,
    // else null.
    virtual DisplayObject* focus() const = 0;
    // The focused node, also one without a script object (a legacy text
    // field), while it is alive and on the stage; else null.
    virtual DisplayNode* focusNode() const = 0;
    // Focus as navigation sets it: the tab focus and its bounds follow, and
    // a move by keyboard shows the focus rectangle.
    virtual void setTabFocus(DisplayObject* target, FocusChange kind) = 0;
    // The same for a node, whether or not it has a script object.
    virtual void setNodeFocus(DisplayNode* target, FocusChange kind) = 0;
    // A key press after its keyDown (nothing after a prevented keyDown,
    // unless a command sent it); true when used.
    virtual bool keyPress(const ZarvelKey& key, KeySource source) = 0;

    // ---- the input method ----
    // The script IIMEClient of the current composition (null: none): what
    // the listeners of the last "imeStartComposition" left in its event.
    virtual ScriptObject* imeClient() const = 0;
    virtual void setImeClient(ScriptObject* client) = 0;
    // Set while the player is inside a call of that client.
    virtual bool imeCallActive() const = 0;
    virtual void setImeCallActive(bool active) = 0;

    // ---- the window ----
    // The platform window the stage is shown in (a null window's until the
    // platform installs one; null for a stage without a host window).
    virtual PlatformWindow* platformWindow() const = 0;
    virtual DisplayState displayState() const = 0;
    // Enters or leaves full screen; on a change "fullScreen" goes to the
    // stage, and leaving releases the mouse lock.
    virtual void setDisplayState(DisplayState state) = 0;
    // The pointer is locked only in full screen; false when refused.
    virtual bool setMouseLock(bool on) = 0;
    virtual bool isMouseLocked() const = 0;
    // The stage's orientation (a StageOrientation name); setOrientation
    // sends "orientationChange" to the stage on a change.
    virtual PlayerStringIndex orientation() const = 0;
    virtual void setOrientation(const char* name) = 0;
    // The orientation the device reports.
    virtual PlayerStringIndex deviceOrientation() const = 0;
    virtual bool autoOrients() const = 0;
    virtual void setAutoOrients(bool on) = 0;

    // ---- the pointer cursor ----
    // Mouse.cursor (kCursorAuto: the player chooses) and Mouse.hide/show.
    virtual int32_t scriptCursor() const = 0;
    virtual void setScriptCursor(int32_t kind) = 0;
    virtual bool cursorHidden() const = 0;
    virtual void setCursorHidden(bool hidden) = 0;

    // ---- dragging ----
    // Drags the object with the pointer, kept inside bounds (twips of its
    // parent's space; empty: anywhere) until stopDrag; a new drag ends the
    // one before.
    virtual void startDrag(DisplayObject* object, DragAnchor anchor, const SRECT& bounds) = 0;
    // The same for a node that has no script object (a legacy clip).
    virtual void startNodeDrag(DisplayNode* node, DragAnchor anchor, const SRECT& bounds) = 0;
    virtual void stopDrag() = 0;
    // The node the pointer drags, or null.
    virtual DisplayNode* draggedNode() const = 0;
    // Drags an object with one finger of the touch-point mode, while that
    // finger is down.
    virtual void startTouchDrag(int32_t touchId, DisplayObject* object, DragAnchor anchor, const SRECT& bounds) = 0;
    virtual void stopTouchDrag(int32_t touchId) = 0;
    // What lay beneath the object when its last drag last moved or stopped;
    // null when it was not dragged.
    virtual DisplayObject* dropTargetOf(const DisplayObject* object) const = 0;
    // The slash target path of the named legacy clip beneath the node then
    // (a legacy clip's _droptarget); empty when none.
    virtual std::string dropTargetPathOf(const DisplayNode* node) const = 0;

    // ---- stage video ----
    // The video planes the stage's display offers under the stage (0: video
    // is drawn in the display list).
    virtual int32_t stageVideoPlaneCount() = 0;
    // A StageVideo's viewport, pan, zoom, depth or plane changed: its plane
    // rectangles are computed again before the next render.
    virtual void invalidateStageVideos() = 0;
    // The StageVideos laid out under the stage before each paint.
    virtual void joinStageVideoLayout(StageVideoLayout* video) = 0;
    virtual void leaveStageVideoLayout(StageVideoLayout* video) = 0;
    // A new video display for a decoder that shows its frames in the display
    // list: the software display (a ring of 32-bit frame surfaces converted
    // on the background pool), whose frames carry the software marker when
    // the settings disable hardware video planes. The caller owns it.
    virtual std::unique_ptr<SoftwareVideoDisplay> createVideoDisplay() = 0;
    // The driver the StageVideo availability names: "software" while the
    // stage is drawn in software, else the display's description of its
    // graphics context ("hardware" when it gives none).
    virtual std::string stageVideoDriverName() = 0;

    // ---- vertical sync ----
    // The Stage got a "vSyncStateChangeAvailability" listener: it hears
    // whether script may switch vertical sync on the next tick, even when
    // that did not change since the last notice.
    virtual void vsyncListenerAdded() = 0;

protected:
    ~StageAccess() = default;
};

}  // namespace tuvo
