// Pointer, key, text and focus input handed to script listeners: the entry
// points the player core's input dispatch calls once it has chosen the
// target and the event type.
//
// Every operation is a guarded delivery: nothing is built unless script may
// run and someone on the target's propagation path listens for the type;
// the event is then built through its script class, dispatched over the path
// as it stood at that check, and a script error outside the listeners is
// reported as uncaught (listeners' own errors are reported by the dispatcher
// and the next listener runs). Each answers whether a listener prevented the
// default; the caller performs its default action only when it did not. The
// optional `dispatched` is set to true only when an event was dispatched.
//
// Coordinates come in stage twips (the stage root's space); events carry
// pixels in the target's own space.
#pragma once

#include <cstdint>

namespace tuvo {

class EventDispatcherObject;
class ScriptObject;
class String;
struct ZarvelKey;

// How the x and y of a pointer event are meant: a position, or the motion
// of a locked pointer (the event's movementX and movementY).
enum class PointerMotion : uint8_t { Absolute, Relative };

struct MouseEventInput {
    String* type = nullptr;  // "mouseDown", "click", "rollOver", ...
    bool bubbles = true;
    bool cancelable = false;
    // The other object of an over/out pair, or null; hidden from content
    // that may not reach it.
    ScriptObject* relatedObject = nullptr;
    int32_t delta = 0;
    int32_t clickCount = 0;
    // Whether a mouse button is held (the player core tracks the buttons).
    bool buttonDown = false;
    double x = 0;  // stage twips, or the motion for PointerMotion::Relative
    double y = 0;
    PointerMotion motion = PointerMotion::Absolute;
};

// A MouseEvent for the target (null when the target is no InteractiveObject).
ScriptObject* newMouseEvent(EventDispatcherObject* target, const MouseEventInput& input);
bool dispatchMouseEvent(EventDispatcherObject* target, const MouseEventInput& input, bool* dispatched = nullptr);

struct KeyboardEventInput {
    String* type = nullptr;  // "keyDown" or "keyUp"
    bool bubbles = true;
    bool cancelable = false;
    uint32_t charCode = 0;
    uint32_t keyCode = 0;
    uint32_t keyLocation = 0;
};

// Which way a key went.
enum class KeyDirection : uint8_t { Down, Up };

// The event a shell's key makes: "keyDown" bubbles and is cancelable,
// "keyUp" bubbles only; the character code and the translated key code of
// the record (the record's key-code cache is filled).
KeyboardEventInput keyboardEventFor(EventDispatcherObject* target, KeyDirection direction, ZarvelKey& key);

// Only an InteractiveObject receives key events.
bool dispatchKeyboardEvent(EventDispatcherObject* target, const KeyboardEventInput& input, bool* dispatched = nullptr);

struct TextEventInput {
    String* type = nullptr;  // "textInput", "link"
    bool bubbles = true;
    bool cancelable = true;
    String* text = nullptr;  // null: the empty string
    // The key press that typed the text, or null; the event keeps a copy.
    const ZarvelKey* key = nullptr;
};

// Dispatched over the path directly: the event stays until the collector
// takes it.
bool dispatchTextEvent(EventDispatcherObject* target, const TextEventInput& input);

class StageAccess;

// "imeStartComposition" (not bubbling, not cancelable) to the target on
// the stage of `host`; the imeClient its listeners leave in the event
// becomes the host's client (null when they set none). One at a time: a
// composition start asked for while one is being dispatched answers false
// and dispatches nothing.
bool dispatchImeStartComposition(EventDispatcherObject* target, StageAccess* host);

struct TouchEventInput {
    String* type = nullptr;  // "touchBegin", "touchTap", ...
    bool bubbles = true;
    bool cancelable = false;
    ScriptObject* relatedObject = nullptr;
    uint32_t time = 0;  // milliseconds of the clock getTimer counts on
    int32_t touchPointID = 0;
    bool isPrimary = false;
    float x = 0;  // stage twips
    float y = 0;
    float sizeX = 0;
    float sizeY = 0;
    float pressure = 0;
    uint8_t toolButtons = 0;  // bit i: tool button i held
    uint8_t flags = 0;        // TouchFlags
};

enum TouchFlags : uint8_t {
    kTouchPen = 0x1,
    kTouchEraser = 0x2,
    kTouchCanceled = 0x4,
};

// A TouchEvent for the target (null when the target is no InteractiveObject).
ScriptObject* newTouchEvent(EventDispatcherObject* target, const TouchEventInput& input);
bool dispatchTouchEvent(EventDispatcherObject* target, const TouchEventInput& input, bool* dispatched = nullptr);

// The phases one platform gesture record reports, dispatched in the order
// begin, update, end; "all" stands alone.
enum GesturePhases : uint8_t {
    kGestureUpdate = 0x1,
    kGestureBegin = 0x2,
    kGestureEnd = 0x4,
    kGestureAll = 0x8,
};

struct GestureEventInput {
    String* type = nullptr;  // "gestureZoom", "gesturePressAndTap", ...
    bool bubbles = true;
    bool cancelable = false;
    uint8_t phases = 0;  // GesturePhases
    int32_t x = 0;       // stage twips
    int32_t y = 0;
    // A transform gesture carries scales, offsets, rotation and velocity
    // (a press-and-tap its tap point in the offsets), as the platform gives
    // them.
    bool isTransform = false;
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;
    float offsetY = 0;
    float rotation = 0;
    double velocity = 0;
};

// One event per phase of the record (one with a null phase when it names
// none); the answer is the last event's.
bool dispatchGestureEvent(EventDispatcherObject* target, const GestureEventInput& input, bool* dispatched = nullptr);

struct FocusEventInput {
    String* type = nullptr;  // "focusIn", "focusOut", "keyFocusChange", "mouseFocusChange"
    bool bubbles = true;
    bool cancelable = false;
    // The object the focus comes from or goes to; hidden from content that
    // may not reach it.
    ScriptObject* relatedObject = nullptr;
    uint32_t keyCode = 0;
    String* direction = nullptr;  // null: "none"
};

// Only an InteractiveObject receives focus events. A "keyFocusChange" or
// "mouseFocusChange" whose default was prevented keeps the focus in place.
bool dispatchFocusEvent(EventDispatcherObject* target, const FocusEventInput& input);
// A focus change of a native view: the input's related object and key are
// not used (the event reports an inaccessible related object and no key);
// any target.
bool dispatchFocusEventWithoutRelated(EventDispatcherObject* target, const FocusEventInput& input);

}  // namespace tuvo
