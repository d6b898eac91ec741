// PlayerInput: where the shells hand a stage's input. The stage host
// answers it (mouse entry and button tracking, touch points, keys, the
// window's size); a player without one ignores input. Coordinates are
// window pixels; every call comes inside a player entry on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/core/PlayerStrings.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {

// A finger's phases; the hover ones are a pen or finger held near the
// screen without touching it (one such point at a time).
enum class TouchPhase { Begin, Move, End, Cancel, HoverBegin, HoverMove, HoverEnd };
// The direction a mouse wheel turns: "mouseWheel" (vertical) or
// "mouseWheelHorizontal".
enum class WheelAxis : uint8_t { Vertical, Horizontal };

// A mouse button: the left is the primary one (mouseDown, mouseUp and the
// pointer's presses); the right and middle ones have events of their own.
enum class MouseButton : uint8_t { Left, Right, Middle };

// Whether a move to the pointer's last position counts: the shells force
// the move that comes before a press.
enum class PointerMove : uint8_t { IfMoved, Always };

// The event types of touch input and of a stylus or finger held near the
// screen (proximity), in TouchEventType order.
enum class TouchEventType : uint8_t {
    TouchBegin,
    TouchEnd,
    TouchMove,
    TouchOver,
    TouchOut,
    TouchRollOver,
    TouchRollOut,
    TouchTap,
    ProximityBegin,
    ProximityEnd,
    ProximityMove,
    ProximityOut,
    ProximityOver,
    ProximityRollOut,
    ProximityRollOver,
};
inline constexpr PlayerStringIndex kTouchEventTypes[] = {
    kPlayerStrTouchBegin,     kPlayerStrTouchEnd,         kPlayerStrTouchMove,         kPlayerStrTouchOver,
    kPlayerStrTouchOut,       kPlayerStrTouchRollOver,    kPlayerStrTouchRollOut,      kPlayerStrTouchTap,
    kPlayerStrProximityBegin, kPlayerStrProximityEnd,     kPlayerStrProximityMove,     kPlayerStrProximityOut,
    kPlayerStrProximityOver,  kPlayerStrProximityRollOut, kPlayerStrProximityRollOver,
};
static_assert(sizeof kTouchEventTypes / sizeof kTouchEventTypes[0] ==
              static_cast<size_t>(TouchEventType::ProximityRollOver) + 1);
inline PlayerStringIndex touchEventType(TouchEventType type) { return kTouchEventTypes[static_cast<size_t>(type)]; }

// The gestures the shells recognise.
enum class GestureKind : uint8_t { Zoom, Pan, Rotate, Swipe, TwoFingerTap, PressAndTap };
// The event type of each gesture kind, in GestureKind order.
inline constexpr PlayerStringIndex kGestureEventTypes[] = {kPlayerStrGestureZoom,         kPlayerStrGesturePan,
                                                           kPlayerStrGestureRotate,       kPlayerStrGestureSwipe,
                                                           kPlayerStrGestureTwoFingerTap, kPlayerStrGesturePressAndTap};
static_assert(sizeof kGestureEventTypes / sizeof kGestureEventTypes[0] ==
              static_cast<size_t>(GestureKind::PressAndTap) + 1);

// The edit commands a key sends to a focused object that is no text field,
// and the event type each one dispatches (the type is also the command's
// name for InteractiveObject's doCommand).
struct EditCommandKey {
    SpecialKey key;
    PlayerStringIndex type;
};
inline constexpr EditCommandKey kEditCommandKeys[] = {{kKeyCut, kPlayerStrCut},
                                                      {kKeyCopy, kPlayerStrCopy},
                                                      {kKeyPaste, kPlayerStrPaste},
                                                      {kKeyClear, kPlayerStrClear},
                                                      {kKeySelectAll, kPlayerStrSelectAll}};

// The modifier keys held, as a shell knows them without a key record to
// carry them (after a scripted key, when the window gets the keyboard back).
struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alternate = false;
    bool command = false;
};

// One recognised gesture as a shell reports it.
struct GestureEventData {
    GestureKind kind = GestureKind::Zoom;
    uint8_t phases = 0;  // 0x2 begin, 0x1 update, 0x4 end, 0x8 all
    double x = 0;        // window pixels
    double y = 0;
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;  // pixels; a press-and-tap's tap point
    float offsetY = 0;
    float rotation = 0;  // degrees
};

class PlayerInput {
public:
    virtual ~PlayerInput() = default;
    virtual void mouseMove(double x, double y, PointerMove move) = 0;
    // clickCount: 1 for a press and its release, 2 for the second press of
    // a double click and its release (the shells count as the system does).
    virtual void mouseDown(double x, double y, int32_t clickCount) = 0;
    virtual void mouseUp(double x, double y, int32_t clickCount) = 0;
    // The right or middle button went down or up ("rightMouseDown",
    // "middleMouseUp", "rightClick", ...; the left one is mouseDown and
    // mouseUp). A player without them ignores them.
    virtual void otherButtonDown(MouseButton, double x, double y, int32_t clickCount) {
        (void)x, (void)y, (void)clickCount;
    }
    virtual void otherButtonUp(MouseButton, double x, double y, int32_t clickCount) {
        (void)x, (void)y, (void)clickCount;
    }
    // A touch point (id as the shell numbers them) for the touch input mode.
    virtual void touch(int32_t id, double x, double y, TouchPhase phase) = 0;
    // The mouse's primary button held down as a touch point (a desktop's
    // mouse for content made for touch): the touch-point mode's events
    // only, never turned into the mouse (the mouse's own events come as
    // the mouse).
    virtual void pointerTouch(double x, double y, TouchPhase phase) { (void)x, (void)y, (void)phase; }
    // The mouse wheel turned over the point: delta lines, positive away
    // from the user (vertical) or to the right (horizontal).
    virtual void mouseWheel(double x, double y, int32_t delta, WheelAxis axis) {
        (void)x, (void)y, (void)delta, (void)axis;
    }
    // A key goes down; prevented receives whether script prevented its
    // "keyDown" (the shell hands the key on to the system only when not).
    // True when some listener handled it.
    virtual bool keyDown(const ZarvelKey& key, bool* prevented) = 0;
    virtual bool keyUp(const ZarvelKey& key) = 0;
    // The key's press, after its keyDown: focus navigation, edits of the
    // focused text field, text for the focused object. True when used.
    virtual bool keyPress(const ZarvelKey& key) = 0;
    // The platform input method's composition so far (UTF-16 units, the
    // selection inside it; empty when it was abandoned), and the text it
    // ends with, for the focused object. Typing without an input method
    // arrives as key presses.
    virtual void composeText(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd) {
        (void)text, (void)selectionStart, (void)selectionEnd;
    }
    virtual void commitComposition(const std::u16string& text) { (void)text; }
    // A recognised gesture for the gesture input mode (a player without
    // gestures ignores it).
    virtual void gesture(const GestureEventData&) {}
    // The window's new size in pixels.
    virtual void resize(int32_t width, int32_t height) = 0;
    // The modifiers held now; the events that follow carry them.
    virtual void setModifiers(const KeyModifiers&) {}
};

}  // namespace tuvo
