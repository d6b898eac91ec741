// StageHost: one stage's link to everything outside its display list: the
// player, the window that shows it and the display that draws it, the
// input the shells hand in (pointer and keys), and where the decided input
// events go (the event system, through an InputEventSink).
//
// Pointer input arrives in window pixels. Each point is hit-tested in the
// display list (supersampled device pixels) and handed to the mouse
// dispatch with the interactive object under it and the point in stage
// twips. Keys go to the stage's object (the focus, when one exists, comes
// first).
//
// Lives in FixedMalloc memory as a conservatively scanned root, so the weak
// references of its mouse dispatch stay alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/base/geom/SRECT.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerInput.h"
#include "player/core/PlayerStrings.h"
#include "player/core/StageAccess.h"
#include "player/core/StageVideoLayout.h"
#include "player/stage/MouseDispatch.h"
#include "player/stage/TouchDispatch.h"
#include "vm/gc/RootRegion.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class CorePlayer;
enum class ArrowDirection : uint8_t;
class DisplayList;
class DisplayNode;
class DisplayObject;
class GCWeakRef;
class DisplaySurface;
class EventDispatcherObject;
class PlatformWindow;
class ScriptObject;
class SecurityContext;
class StageHost;
class TextFieldContent;
struct PixelRect;

// Platform code that sees a stage's pointer input before the player does;
// an operation that answers true consumes the input, which then goes no
// further.
class PointerInputFilter {
public:
    virtual ~PointerInputFilter() = default;
    virtual bool press(StageHost*, double x, double y) { (void)x, (void)y; return false; }
    virtual bool move(StageHost*, double x, double y) { (void)x, (void)y; return false; }
    virtual bool release(StageHost*, double x, double y) { (void)x, (void)y; return false; }
};

// The display a stage in the window gets: the GPU display first where the
// render mode asks for it (gpu, direct, or automatic in full screen unless
// the window's OpenGL is a software rasterizer) or the command line forces
// it, and hardware drawing is not disabled, then the software display;
// null for an empty rectangle or when the window makes neither. The choice
// is told to the stage display reporter (StageDisplayPolicy.h).
DisplaySurface* chooseStageDisplay(CorePlayer* player, PlatformWindow* window, const PixelRect& rect);

class StageHost final : public PlayerInput, public StageAccess, public RootRegion {
public:
    StageHost(CorePlayer* player, DisplayList* list);
    ~StageHost() override;

    void setEventSink(InputEventSink* sink) { sink_ = sink; }
    DisplayList* displayList() const { return list_; }

    // ---- window and display ----
    // Installs the platform's window (null: the null window, which has no
    // size and makes no display); the display made for the old one goes.
    void setWindow(std::unique_ptr<PlatformWindow> window);
    PlatformWindow* window() const { return window_.get(); }
    PlatformWindow* platformWindow() const override { return window_.get(); }
    // Makes the display when there is none, or when the one there no longer
    // fits the window; true when a display is ready to draw. Without one
    // (an empty window, or every kind failed) the next call tries again.
    bool createDisplay();
    // A new display for the window's area: the GPU display first when the
    // render mode asks for it (gpu, direct, or automatic in full screen) and
    // hardware drawing is not disabled, then the software display.
    DisplaySurface* chooseDisplay(const PixelRect& rect);
    void releaseDisplay();
    DisplaySurface* display() const { return display_.get(); }
    void setDisplayAllowed(bool on) { displayAllowed_ = on; }
    // The video planes offered under the stage: the display's, unless the
    // shell composes planes of its own over it and says how many (-1: the
    // display's count again).
    int32_t stageVideoPlaneCount() override;
    void setOfferedStageVideoPlanes(int32_t count) { offeredVideoPlanes_ = count; }
    void invalidateStageVideos() override { stageVideoLayoutDirty_ = true; }
    bool stageVideoLayoutDirty() const { return stageVideoLayoutDirty_; }
    void joinStageVideoLayout(StageVideoLayout* video) override;
    void leaveStageVideoLayout(StageVideoLayout* video) override;
    // Before a paint: the pictures of the StageVideos into the list
    // (videoPictures), the areas whose pictures changed since the last
    // paint marked dirty. After it: the list's pictures forgotten.
    void layOutStageVideos(DisplayList* list);
    void stageVideosPainted(DisplayList* list);
    std::unique_ptr<SoftwareVideoDisplay> createVideoDisplay() override;
    std::string stageVideoDriverName() override;

    // ---- vertical sync (StageVsync.cpp) ----
    // No window of this platform lets script switch vertical sync.
    static constexpr bool kVsyncChangeAvailable = false;
    void vsyncListenerAdded() override;
    // "vSyncStateChangeAvailability" with `available` to the Stage's
    // listeners when it differs from the last one sent, when a listener
    // waits for its first, or always when asked to; the waiting listener's
    // notice is sent with it.
    enum class VsyncNotice { WhenChangedOrAwaited, Always };
    void dispatchVsyncAvailability(bool available, VsyncNotice notice);
    // On every tick of the main player: the notice a new listener waits
    // for, while the host has a window.
    void sendPendingVsyncAvailability();

    // ---- pointer input filters ----
    // Asked in registration order before the player sees a press, move or
    // release; a filter removes itself before it goes.
    void addInputFilter(PointerInputFilter* filter);
    void removeInputFilter(PointerInputFilter* filter);

    // ---- PlayerInput ----
    void mouseMove(double x, double y, PointerMove move) override;
    void mouseDown(double x, double y, int32_t clickCount) override;
    void mouseUp(double x, double y, int32_t clickCount) override;
    void otherButtonDown(MouseButton button, double x, double y, int32_t clickCount) override;
    void otherButtonUp(MouseButton button, double x, double y, int32_t clickCount) override;
    // A finger: touch events in the touch-point mode, and the first finger
    // as the mouse while touches map to it.
    void touch(int32_t id, double x, double y, TouchPhase phase) override;
    // The mouse's button as one more finger of the touch-point mode, which
    // the mouse mapping leaves alone; in the gesture mode its drag is the
    // pan gesture (begun by the first move, ended by the release).
    void pointerTouch(double x, double y, TouchPhase phase) override;
    // "mouseWheel" or "mouseWheelHorizontal" with the lines turned, to the
    // interactive object under the point (the stage over nothing).
    void mouseWheel(double x, double y, int32_t delta, WheelAxis axis) override;
    // The touch point id of the mouse's button.
    static constexpr int32_t kPointerTouchId = 0x40000000;
    // In the gesture mode: the gesture's events to the object under its
    // begin (the stage over nothing), which keeps them until the next
    // begin even when the fingers leave it.
    void gesture(const GestureEventData& data) override;
    bool keyDown(const ZarvelKey& key, bool* prevented) override;
    bool keyUp(const ZarvelKey& key) override;
    bool keyPress(const ZarvelKey& key) override { return keyPress(key, KeySource::Keyboard); }
    void resize(int32_t width, int32_t height) override;
    void setModifiers(const KeyModifiers& held) override;
    // To the focused InteractiveObject's input method operations.
    void composeText(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd) override;
    void commitComposition(const std::u16string& text) override;

    void resetHost() override;

    // ---- the input method's client ----
    ScriptObject* imeClient() const override { return imeClient_; }
    void setImeClient(ScriptObject* client) override { imeClient_ = client; }
    bool imeCallActive() const override { return imeCallActive_; }
    void setImeCallActive(bool active) override { imeCallActive_ = active; }

    // ---- keyboard focus and the tab order (StageFocus.cpp) ----
    // The focus is a node: content of script has a script object on it, a
    // legacy movie's text field has none and takes the focus all the same
    // (its events go to script objects only, where there are any).
    // The object with keyboard focus while it is alive and on the stage,
    // else null.
    DisplayObject* focus() const override;
    DisplayNode* focusNode() const override;
    // Moves the focus (null: none): "focusOut" to the old object, then
    // "focusIn" to the new one with the key that moved it; nothing when the
    // node has the focus already.
    void changeFocus(DisplayNode* target, uint32_t keyCode);
    // Focus as navigation sets it: the tab focus and its bounds follow, and
    // a move by keyboard shows the focus rectangle.
    void setTabFocus(DisplayObject* target, FocusChange kind) override;
    void setNodeFocus(DisplayNode* target, FocusChange kind) override;
    // Asks before a press or a navigation key moves the focus to target:
    // "mouseFocusChange" or "keyFocusChange" (cancelable) to the focused
    // object (the stage without one); true when a listener prevented it.
    bool dispatchFocusChange(DisplayNode* target, FocusChange kind);
    // Tab and Shift+Tab: the next (previous) object of the tab order, from
    // the last one wrapping to the first.
    void tabNext(bool backward);
    // An arrow key while the keyboard shows a focus: the nearest object of
    // the tab order that way (asking the focused object first); without
    // one the focus stays.
    void navigateArrow(ArrowDirection direction);
    // Enter or space on a focused button or button-mode sprite: pressed
    // and released through the focus tracker (its states and what its
    // transitions run), then "click".
    bool activateFocused();
    // The button the display list's focus tracker holds (null: none).
    DisplayNode* focusButton() const;
    // A text field of legacy content: a field's node without a script
    // object (null for anything else). The stage edits its engine itself
    // and shows what changed.
    static TextFieldContent* legacyFieldOf(DisplayNode* node);
    static void showLegacyFieldChange(DisplayNode* node, TextFieldContent* field);
    // Drives the focus tracker with a button, clip or none (which lets go
    // of the held one): tracked, the target shows "over"; pressed, it is
    // held down by the focus key.
    enum class FocusKey { Up, Down };
    void trackFocusButton(DisplayNode* target) { driveFocusTracker(target, FocusKey::Up); }
    void pressFocusButton(DisplayNode* target) { driveFocusTracker(target, FocusKey::Down); }
    void driveFocusTracker(DisplayNode* target, FocusKey key);
    // A script-made button shows the state the focus tracker gives it.
    void showFocusState(DisplayNode* node);
    // The application or the window goes to the background: the tab focus
    // and its bounds are kept for the next Tab, and nothing keeps the focus
    // meanwhile.
    void saveFocusOnDeactivate();
    // A key press after its keyDown (nothing after a prevented keyDown,
    // unless a command sent it): clipboard commands, focus keys, editing
    // of the focused text field, "textInput" to another focused object.
    bool keyPress(const ZarvelKey& key, KeySource source) override;

    // ---- window operations (StageWindow.cpp) ----
    // Each change is handed to the player's window hook (the desktop shell
    // applies it, the headless shell records it).
    DisplayState displayState() const override { return displayState_; }
    bool isFullScreen() const { return displayState_ != DisplayState::Normal; }
    // Enters or leaves full screen; on a change "fullScreen" goes to the
    // stage, and leaving releases the mouse lock. Escape leaves it too.
    void setDisplayState(DisplayState state) override;
    // The full-screen notices of a change: "fullScreen" to the Stage
    // object, then "onFullScreen" (the new state) to the legacy listeners
    // of Stage.
    void notifyFullScreen(bool fullScreen, bool interactive);
    // The pointer is locked (script gets its motion, not its position)
    // only in full screen; false when refused.
    bool setMouseLock(bool on) override;
    bool isMouseLocked() const override;
    // The stage's orientation (a StageOrientation name); script's
    // setOrientation sends "orientationChange" to the stage on a change.
    PlayerStringIndex orientation() const override { return orientation_; }
    void setOrientation(const char* name) override;
    // The stage's orientation events (names of StageOrientation), to the
    // stage's object, not bubbling; nothing without one. The first is sent
    // before a change and answers whether it may go ahead (no listener
    // prevented it), the second after it.
    bool dispatchOrientationChanging(PlayerStringIndex before, PlayerStringIndex after);
    void dispatchOrientationChange(PlayerStringIndex before, PlayerStringIndex after);
    // The orientation the device reports: the shells have none.
    PlayerStringIndex deviceOrientation() const override { return kPlayerStrUnknown; }
    bool autoOrients() const override { return autoOrients_; }
    void setAutoOrients(bool on) override { autoOrients_ = on; }

    // ---- the pointer cursor ----
    // The cursor to show now: the one script chose, unless it is hidden;
    // else a button over a button or a button-mode sprite (an arrow when its
    // useHandCursor is off), a text beam over a selectable text field, an
    // arrow elsewhere. Handed to the window when it changes.
    int32_t cursorType();
    // Mouse.cursor (kCursorAuto: the player chooses) and Mouse.hide/show.
    int32_t scriptCursor() const override { return scriptCursor_; }
    void setScriptCursor(int32_t kind) override;
    bool cursorHidden() const override { return cursorHidden_; }
    void setCursorHidden(bool hidden) override;
    // The kind the window was last given.
    int32_t shownCursor() const { return shownCursor_; }

    // ---- dragging (StageDrag.cpp) ----
    // Drags the object with the pointer, kept inside bounds (twips of its
    // parent's space; empty: anywhere) until stopDrag; a new drag ends the
    // one before.
    void startDrag(DisplayObject* object, DragAnchor anchor, const SRECT& bounds) override;
    // The same for a node that has no script object (a legacy clip).
    void startNodeDrag(DisplayNode* node, DragAnchor anchor, const SRECT& bounds) override;
    void stopDrag() override;
    DisplayObject* draggedObject() const;
    DisplayNode* draggedNode() const override;
    // The object of the last drag, and what lay under the pointer beneath
    // it when it last moved (or stopped).
    DisplayObject* lastDragged() const;
    DisplayObject* dropTarget() const;
    // Drags an object with one finger of the touch-point mode, while that
    // finger is down (nothing otherwise): each finger drags its own object,
    // beside the pointer's drag. The drag ends with stopTouchDrag or when
    // the object leaves the stage.
    void startTouchDrag(int32_t touchId, DisplayObject* object, DragAnchor anchor, const SRECT& bounds) override;
    void stopTouchDrag(int32_t touchId) override;
    // Moves the finger's dragged object for the finger at a window point;
    // true when an object was dragged.
    bool touchDragTo(int32_t touchId, double x, double y);
    // What lay beneath the object when its last drag (by the pointer or a
    // finger) last moved or stopped; null when it was not dragged.
    DisplayObject* dropTargetOf(const DisplayObject* object) const override;
    // The slash target path of the named legacy clip that lay beneath the
    // node when its last drag moved or stopped; empty when none did or the
    // node was not dragged.
    std::string dropTargetPathOf(const DisplayNode* node) const override;
    // The window's size in pixels as the shell last gave it (0 before).
    // ---- script notices of the stage ----
    // Stage.invalidate: the caller's content (null: any) asks for "render"
    // before the stage is drawn next.
    void invalidate(SecurityContext* caller);
    bool isInvalidated() const { return !invalidations_.isEmpty(); }
    const TracedPointerList& invalidations() const { return invalidations_; }
    void clearInvalidations() { invalidations_.clear(); }
    // The stage size scripts see changed since the last call (the first
    // size after the stage was laid out counts as no change).
    bool takeStageSizeChange(int32_t width, int32_t height);

    int32_t windowWidth() const { return width_; }
    int32_t windowHeight() const { return height_; }

    // Re-checks what the pointer is over at its last position (the frame
    // loop, after the frames of a tick: the tree under it may have moved).
    void trackPointer();

    // The object keys and pointer input over nothing go to: the stage's own
    // object, or null while the stage has none.
    EventDispatcherObject* stageLink() const;
    // The interactive object under a window point, or null.
    EventDispatcherObject* objectUnderPoint(double x, double y) const;

    // The click and rollover memory of the stage's pointer.
    MouseDispatch& mouseDispatch() { return mouse_; }
    bool buttonDown() const { return buttonDown_; }
    int32_t pendingKeyDowns() const { return pendingKeyDowns_; }

private:
    // Whether input reaches the stage now (not paused, not quitting).
    bool acceptsInput() const;
    // Whether a point (view pixels) lies in the view: the window's view
    // size, or the size the host was resized to when the window knows none
    // (a side still 0 bounds nothing).
    bool insideView(double x, double y) const;
    // The object key events go to: the focus, else the stage.
    EventDispatcherObject* keyTarget() const;
    // Tab, Enter and space for the focus; true when the key was used.
    bool handleFocusKey(const ZarvelKey& key);
    // A press moves the focus to what it hit (a text field also takes the
    // press for its caret); false when a listener kept the focus.
    bool pressFocus(double x, double y, int32_t clickCount);
    // The pointer on the text field that took the last press.
    void textPointer(double x, double y, int32_t pointerKind, int32_t clickCount);
    // ---- text fields and the pointer (StageText.cpp) ----
    // The text field under the pointer styles its links for it (pressed or
    // not); the field the pointer left gives its links their own look back.
    void hoverText(double x, double y);
    // A press held outside the field it began in scrolls that field.
    void autoScrollText();
    // The clicks a press on a field makes with the presses before it: 2 and
    // 3 for quick presses near the last one on the same field.
    int32_t countTextClick(DisplayNode* field, double x, double y);
    // A window point in a node's own twips; false when the node's matrix
    // has no inverse.
    bool toNodeTwips(const DisplayNode* node, double x, double y, double* tx, double* ty) const;
    // One drag: the node (weak), how it holds on, its bounds, the pointer
    // position its place answers to (window pixels), and what lies beneath
    // it there: the script object, and the path of the legacy clip.
    struct DragState {
        GCWeakRef* dragged = nullptr;
        GCWeakRef* dropTarget = nullptr;
        std::string dropPath;
        DragAnchor anchor = DragAnchor::Offset;
        SRECT bounds = SRECT::empty();
        double x = 0;
        double y = 0;
    };
    // A finger's drag (id -1 when the slot is free), and the object the
    // slot dragged last.
    struct TouchDrag {
        int32_t id = -1;
        DragState state;
        GCWeakRef* object = nullptr;
    };
    void beginDrag(DragState& drag, DisplayNode* node, DragAnchor anchor, const SRECT& bounds, double x, double y);
    // Moves the dragged object for the pointer (or finger) at a window
    // point; the drag ends when the object left the stage.
    void dragTo(DragState& drag, double x, double y);
    // The drop target for the pointer (or finger) at a window point.
    void updateDropTarget(DragState& drag, double x, double y);
    TouchDrag* touchDragOf(int32_t touchId);
    bool dispatchMouse(MouseAction action, double x, double y, int32_t clickCount);
    void toStageTwips(double x, double y, double* tx, double* ty) const;
    SPOINT toDevicePixels(double x, double y) const;

    // Whether a filter consumed the input (kind: the filter's operation).
    bool filtered(bool (PointerInputFilter::*kind)(StageHost*, double, double), double x, double y);

    CorePlayer* player_;
    DisplayList* list_;
    InputEventSink* sink_ = nullptr;
    std::vector<PointerInputFilter*> inputFilters_;
    MouseDispatch mouse_;
    // The pointer's last position in window pixels.
    double lastX_ = 0;
    double lastY_ = 0;
    bool hasPointer_ = false;
    bool buttonDown_ = false;
    // A release counts only after a press.
    bool pressSeen_ = false;
    // The right and middle buttons held (bits 1 and 2): the window keeps
    // the pointer while any button is down.
    uint8_t otherButtonsDown_ = 0;
    static uint8_t otherButtonBit(MouseButton button);
    // The touch point that acts as the mouse (the first one down), or -1.
    int32_t mouseTouch_ = -1;
    // The touch points of the touch-point mode, the first finger down
    // among them (-1: none), and the object the gesture under way goes to.
    TouchDispatch touches_;
    int32_t primaryTouch_ = -1;
    GCWeakRef* gestureTarget_ = nullptr;
    void touchPoint(int32_t id, double x, double y, TouchPhase phase);
    // A finger's touch events (the touch-point mode) and its place as the
    // first one down.
    void fingerTouch(int32_t id, double x, double y, TouchPhase phase);
    // The mouse button's drag as the pan gesture: held since a press, a pan
    // under way, and where the pointer was at the last pan.
    bool pointerHeld_ = false;
    bool pointerPanning_ = false;
    double pointerPanX_ = 0, pointerPanY_ = 0;
    int32_t pendingKeyDowns_ = 0;
    int32_t keyLocation_ = 0;
    bool keyDownPrevented_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<PlatformWindow> window_;
    // The contexts of the callers of Stage.invalidate since the last render.
    TracedPointerList invalidations_;
    int32_t scriptWidth_ = 0;
    int32_t scriptHeight_ = 0;
    std::unique_ptr<DisplaySurface> display_;
    bool displayAllowed_ = true;
    int32_t offeredVideoPlanes_ = -1;
    std::vector<StageVideoLayout*> stageVideos_;
    // What the last paint showed (frames not kept: only what tells a change).
    std::vector<StageVideoPicture> shownVideo_;
    bool stageVideoLayoutDirty_ = false;
    // A listener waits for its first vertical-sync notice; the availability
    // last sent (2, neither, before the first); the tick that sends it,
    // registered with the frame loop from the first listener on.
    bool vsyncPending_ = false;
    int32_t lastVsyncAvailability_ = 2;
    std::unique_ptr<FrameLoopService> vsyncTick_;
    // The focus, the tab focus with its bounds when it got the focus (stage
    // twips), the tab focus kept for the next Tab, and the text field that
    // holds the pointer's press: weak references to nodes (the host is a
    // scanned root, so the references themselves stay).
    GCWeakRef* focus_ = nullptr;
    GCWeakRef* tabFocus_ = nullptr;
    SRECT tabFocusBounds_ = SRECT::empty();
    GCWeakRef* savedTabFocus_ = nullptr;
    SRECT savedTabFocusBounds_ = SRECT::empty();
    GCWeakRef* pressedText_ = nullptr;
    // Held strongly (the host is a scanned root) until the composition ends.
    ScriptObject* imeClient_ = nullptr;
    bool imeCallActive_ = false;
    // The text field whose links the pointer styles, and the last press on
    // a field (its click count, time and window point).
    GCWeakRef* hoveredText_ = nullptr;
    GCWeakRef* clickedText_ = nullptr;
    int32_t textClicks_ = 0;
    double textClickMs_ = 0;
    double textClickX_ = 0;
    double textClickY_ = 0;
    DisplayState displayState_ = DisplayState::Normal;
    PlayerStringIndex orientation_ = kPlayerStrDefault;
    bool autoOrients_ = false;
    int32_t scriptCursor_ = kCursorAuto;
    bool cursorHidden_ = false;
    int32_t shownCursor_ = kCursorArrow;
    // Refreshes the window's cursor after the pointer or the cursor setting
    // changed.
    void updateCursor();
    // The pointer's drag and the object it dragged last; the fingers'.
    DragState drag_;
    GCWeakRef* lastDragged_ = nullptr;
    TouchDrag touchDrags_[TouchDispatch::kMaxTouchPoints];
};

// Makes host the player's main stage, as the player's input and as the
// stage script classes ask (null: none).
void setMainStageHost(CorePlayer* player, StageHost* host);

}  // namespace tuvo
