#include "player/api/events/InputDelivery.h"

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/SimpleButtonObject.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/KeyCodes.h"
#include "player/api/events/TextEventObject.h"
#include "player/api/events/TouchEventObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/KeyState.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The modifier keys of pointer, key and focus events, from the player's
// key state (the keys down and the modifier flags of the last key record).
// No shell reports the function key on its own: it reads up.
struct ModifierKeys {
    bool control = false;   // key 17
    bool command = false;   // key 15
    bool alternate = false; // key 18
    bool shift = false;     // key 16
    bool function = false;  // key 14
    bool ctrl() const { return control || command; }
};

ModifierKeys modifierKeys(EventDispatcherObject* target) {
    ModifierKeys keys;
    PlayerVMCore* core = target ? target->playerCore() : nullptr;
    CorePlayer* player = core ? core->player() : nullptr;
    if (!player)
        return keys;
    const KeyState& state = player->inputState().keyState();
    keys.control = state.control();
    keys.command = state.command();
    keys.alternate = state.alternate();
    keys.shift = state.shift();
    return keys;
}

// The time of the last user input is kept whether or not anybody listens,
// once the gate lets the event through.
void noteUserInput(EventDispatcherObject* target) {
    PlayerVMCore* core = target->playerCore();
    if (core && core->player() && target->scriptDispatchAllowed())
        core->player()->inputState().noteUserInput();
}

DisplayNode* nodeOf(EventDispatcherObject* target) {
    ScriptObject* o = target->eventTarget();
    if (!isPlayerClassInstance(o, kPlayerDisplayObject))
        return nullptr;
    return static_cast<DisplayObject*>(o)->node();
}

// The target's local point of a stage point in twips, in pixels.
FloatPoint localPixels(EventDispatcherObject* target, float x, float y) {
    DisplayNode* node = nodeOf(target);
    if (!node)
        return {0, 0};
    FloatPoint local = globalToLocalExact(node, {x, y});
    return {local.x / 20.0f, local.y / 20.0f};
}

}  // namespace

ScriptObject* newMouseEvent(EventDispatcherObject* target, const MouseEventInput& input) {
    if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
        return nullptr;
    ExecCore* core = target->playerCore();
    bool hidden = false;
    ScriptObject* related = accessibleRelatedObject(target, input.relatedObject, &hidden);
    ModifierKeys keys = modifierKeys(target);
    // A locked pointer reports motion only.
    FloatPoint local{0, 0};
    DisplayNode* node = nodeOf(target);
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (!(list && list->mouseLocked) && input.motion == PointerMotion::Absolute)
        local = localPixels(target, float(input.x), float(input.y));
    ScriptValue args[15] = {kUndefinedValue,
                            stringToValue(core->internString(input.type)),
                            boolToValue(input.bubbles),
                            boolToValue(input.cancelable),
                            core->doubleToValue(local.x),
                            core->doubleToValue(local.y),
                            related ? objectToValue(related) : kNullObject,
                            boolToValue(keys.ctrl()),
                            boolToValue(keys.alternate),
                            boolToValue(keys.shift),
                            boolToValue(input.buttonDown),
                            intToValue(input.delta),
                            boolToValue(keys.command),
                            boolToValue(keys.control),
                            intToValue(input.clickCount)};
    EventObject* event = constructPlayerEvent(target, kPlayerMouseEvent, args, 14);
    if (event && hidden)
        setBooleanPropertyIfDefined(event, kPlayerStrIsRelatedObjectInaccessible, true);
    return event;
}

bool dispatchMouseEvent(EventDispatcherObject* target, const MouseEventInput& input, bool* dispatched) {
    noteUserInput(target);
    // A button shows the state the pointer puts it in before its listeners
    // hear of it, whether or not anybody listens.
    if (input.type)
        SimpleButtonObject::followPointer(target, target->playerCore()->internString(input.type), input.buttonDown);
    return deliverGuarded(target, input.type, DeliveryForm::WithPath, dispatched, [&](String*) -> EventObject* {
        auto* event = static_cast<EventObject*>(newMouseEvent(target, input));
        if (event && input.motion == PointerMotion::Relative) {
            ExecCore* core = target->playerCore();
            Toplevel* tl = target->toplevel();
            tl->setPublicProperty(objectToValue(event), core->internStringLatin1("movementX"),
                                  core->doubleToValue(input.x));
            tl->setPublicProperty(objectToValue(event), core->internStringLatin1("movementY"),
                                  core->doubleToValue(input.y));
        }
        return event;
    });
}

KeyboardEventInput keyboardEventFor(EventDispatcherObject* target, KeyDirection direction, ZarvelKey& key) {
    KeyboardEventInput input;
    input.type =
        target->playerCore()->constantString(direction == KeyDirection::Down ? kPlayerStrKeyDown : kPlayerStrKeyUp);
    input.bubbles = true;
    input.cancelable = direction == KeyDirection::Down;
    input.charCode = static_cast<uint32_t>(key.charCode());
    input.keyCode = static_cast<uint32_t>(keyCodeOf(key));
    input.keyLocation = static_cast<uint32_t>(key.location);
    return input;
}

bool dispatchKeyboardEvent(EventDispatcherObject* target, const KeyboardEventInput& input, bool* dispatched) {
    noteUserInput(target);
    ModifierKeys keys = modifierKeys(target);
    return deliverGuarded(target, input.type, DeliveryForm::WithPath, dispatched, [&](String* type) -> EventObject* {
        if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
            return nullptr;
        ScriptValue args[13] = {kUndefinedValue,
                                stringToValue(type),
                                boolToValue(input.bubbles),
                                boolToValue(input.cancelable),
                                uintToValue(input.charCode),
                                uintToValue(input.keyCode),
                                uintToValue(input.keyLocation),
                                boolToValue(keys.ctrl()),
                                boolToValue(keys.alternate),
                                boolToValue(keys.shift),
                                boolToValue(keys.control),
                                boolToValue(keys.command),
                                boolToValue(keys.function)};
        return constructPlayerEvent(target, kPlayerKeyboardEvent, args, 12);
    });
}

bool dispatchTextEvent(EventDispatcherObject* target, const TextEventInput& input) {
    return deliverGuarded(target, input.type, DeliveryForm::Direct, nullptr, [&](String* type) -> EventObject* {
        ExecCore* core = target->playerCore();
        ScriptValue args[5] = {kUndefinedValue, stringToValue(type), boolToValue(input.bubbles),
                               boolToValue(input.cancelable),
                               stringToValue(input.text ? input.text : core->newStringLatin1(""))};
        auto* event = static_cast<TextEventObject*>(constructPlayerEvent(target, kPlayerTextEvent, args, 4));
        if (event && input.key) {
            ZarvelKey copy = *input.key;
            event->setKeyRecord(copy);
        }
        return event;
    });
}

namespace {

// Set while an "imeStartComposition" is dispatched (one process, one main
// thread per player, but the players of workers never compose).
bool gStartingComposition = false;

}  // namespace

bool dispatchImeStartComposition(EventDispatcherObject* target, StageAccess* host) {
    if (gStartingComposition || !host || !target->scriptDispatchAllowed())
        return false;
    PlayerVMCore* core = target->playerCore();
    String* type = core->constantString(kPlayerStrImeStartComposition);
    WeakPointerList path(gcOf(target));
    if (!target->hasListenersOnPath(type, OwnerCheck::Off, path))
        return false;
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        ScriptValue args[6] = {kUndefinedValue, stringToValue(type), boolToValue(false), boolToValue(false),
                               stringToValue(core->newStringLatin1("")), kNullObject};
        EventObject* event = constructPlayerEvent(target, kPlayerIMEEvent, args, 5);
        if (!event)
            return;
        gStartingComposition = true;
        host->setImeCallActive(true);
        struct Clear {
            StageAccess* host;
            ~Clear() {
                host->setImeCallActive(false);
                gStartingComposition = false;
            }
        } clear{host};
        target->dispatchAlongPath(event, path);
        prevented = event->defaultPrevented;
        ScriptValue client =
            target->toplevel()->getPublicProperty(event->toValue(), core->internStringLatin1("imeClient"));
        host->setImeClient(isObjectValue(client) ? static_cast<ScriptObject*>(valuePointer(client)) : nullptr);
    });
    return prevented;
}

namespace {

PlayerStringIndex touchIntentOf(uint8_t flags) {
    if (flags & kTouchPen)
        return kPlayerStrPen;
    if (flags & kTouchEraser)
        return kPlayerStrEraser;
    return kPlayerStrUnknown;
}

}  // namespace

ScriptObject* newTouchEvent(EventDispatcherObject* target, const TouchEventInput& input) {
    if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
        return nullptr;
    ExecCore* core = target->playerCore();
    bool hidden = false;
    ScriptObject* related = accessibleRelatedObject(target, input.relatedObject, &hidden);
    ModifierKeys keys = modifierKeys(target);
    FloatPoint local = localPixels(target, input.x, input.y);
    auto* scope = static_cast<PlayerTopScope*>(target->toplevel());
    uint32_t elapsed = input.time - static_cast<uint32_t>(scope->startTimeMs());
    ScriptValue args[21] = {kUndefinedValue,
                            stringToValue(core->internString(input.type)),
                            boolToValue(input.bubbles),
                            boolToValue(input.cancelable),
                            intToValue(input.touchPointID),
                            boolToValue(input.isPrimary),
                            core->doubleToValue(local.x),
                            core->doubleToValue(local.y),
                            core->doubleToValue(input.sizeX),
                            core->doubleToValue(input.sizeY),
                            core->doubleToValue(input.pressure),
                            related ? objectToValue(related) : kNullObject,
                            boolToValue(keys.ctrl()),
                            boolToValue(keys.alternate),
                            boolToValue(keys.shift),
                            boolToValue(keys.command),
                            boolToValue(keys.control),
                            core->doubleToValue(elapsed),
                            stringToValue(playerString(core, touchIntentOf(input.flags))),
                            kNullObject,
                            boolToValue((input.flags & kTouchCanceled) != 0)};
    auto* event = static_cast<TouchEventObject*>(constructPlayerEvent(target, kPlayerTouchEvent, args, 20));
    if (!event)
        return nullptr;
    event->toolButtons = input.toolButtons;
    if (hidden)
        setBooleanPropertyIfDefined(event, kPlayerStrIsRelatedObjectInaccessible, true);
    return event;
}

bool dispatchTouchEvent(EventDispatcherObject* target, const TouchEventInput& input, bool* dispatched) {
    noteUserInput(target);
    return deliverGuarded(target, input.type, DeliveryForm::WithPath, dispatched, [&](String*) {
        return static_cast<EventObject*>(newTouchEvent(target, input));
    });
}

bool dispatchGestureEvent(EventDispatcherObject* target, const GestureEventInput& input, bool* dispatched) {
    if (!input.type || !target->scriptDispatchAllowed())
        return false;
    noteUserInput(target);
    PlayerVMCore* core = target->playerCore();
    String* type = core->internString(input.type);
    WeakPointerList path(gcOf(target));
    if (!target->hasListenersOnPath(type, OwnerCheck::Off, path))
        return false;
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
            return;
        ModifierKeys keys = modifierKeys(target);
        FloatPoint local = localPixels(target, float(input.x), float(input.y));
        bool pressAndTap = type->equals(playerString(core, kPlayerStrGesturePressAndTap));
        uint8_t bits = input.phases;
        String* phase = nullptr;
        auto number = [&](double v) { return core->doubleToValue(v); };
        do {
            if (bits & kGestureBegin) {
                phase = playerString(core, kPlayerStrBegin);
                bits &= ~kGestureBegin;
            } else if (bits & kGestureUpdate) {
                phase = playerString(core, kPlayerStrUpdate);
                bits &= ~kGestureUpdate;
            } else if (bits & kGestureEnd) {
                phase = playerString(core, kPlayerStrEnd);
                bits &= ~kGestureEnd;
            } else {
                if (bits & kGestureAll)
                    phase = playerString(core, kPlayerStrAll);
                bits = 0;
            }
            // On the stack: the collector finds the boxed numbers there.
            ScriptValue args[18] = {kUndefinedValue, stringToValue(type), boolToValue(input.bubbles),
                                    boolToValue(input.cancelable), phase ? stringToValue(phase) : kNullString,
                                    number(local.x), number(local.y)};
            int32_t n = 7;
            auto add = [&](ScriptValue v) { args[n++] = v; };
            auto addKeys = [&] {
                for (bool key : {keys.ctrl(), keys.alternate, keys.shift, keys.command, keys.control})
                    add(boolToValue(key));
            };
            uint32_t classNumber = kPlayerGestureEvent;
            if (pressAndTap) {
                classNumber = kPlayerPressAndTapGestureEvent;
                add(number(input.offsetX));
                add(number(input.offsetY));
                addKeys();
            } else if (input.isTransform) {
                classNumber = kPlayerTransformGestureEvent;
                for (float v : {input.scaleX, input.scaleY, input.rotation, input.offsetX, input.offsetY})
                    add(number(v));
                addKeys();
                add(number(input.velocity));
            } else {
                addKeys();
            }
            EventObject* event = constructPlayerEvent(target, classNumber, args, n - 1);
            prevented = target->dispatchWithPath(event, path);
            if (dispatched)
                *dispatched = true;
        } while (bits);
    });
    return prevented;
}

namespace {

EventObject* newFocusEvent(EventDispatcherObject* target, String* type, bool bubbles, bool cancelable,
                           ScriptObject* related, bool shift, uint32_t keyCode, String* direction) {
    PlayerVMCore* core = target->playerCore();
    ScriptValue args[8] = {kUndefinedValue,
                           stringToValue(type),
                           boolToValue(bubbles),
                           boolToValue(cancelable),
                           related ? objectToValue(related) : kNullObject,
                           boolToValue(shift),
                           uintToValue(keyCode),
                           stringToValue(direction ? direction : playerString(core, kPlayerStrNone))};
    return constructPlayerEvent(target, kPlayerFocusEvent, args, 7);
}

}  // namespace

bool dispatchFocusEvent(EventDispatcherObject* target, const FocusEventInput& input) {
    return deliverGuarded(target, input.type, DeliveryForm::WithPath, nullptr, [&](String* type) -> EventObject* {
        if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
            return nullptr;
        bool hidden = false;
        ScriptObject* related = accessibleRelatedObject(target, input.relatedObject, &hidden);
        EventObject* event = newFocusEvent(target, type, input.bubbles, input.cancelable, related,
                                           modifierKeys(target).shift, input.keyCode, input.direction);
        if (event && hidden)
            setBooleanPropertyIfDefined(event, kPlayerStrIsRelatedObjectInaccessible, true);
        return event;
    });
}

bool dispatchFocusEventWithoutRelated(EventDispatcherObject* target, const FocusEventInput& input) {
    return deliverGuarded(target, input.type, DeliveryForm::WithPath, nullptr, [&](String* type) {
        EventObject* event =
            newFocusEvent(target, type, input.bubbles, input.cancelable, nullptr, false, 0, input.direction);
        if (event)
            setBooleanPropertyIfDefined(event, kPlayerStrIsRelatedObjectInaccessible, true);
        return event;
    });
}

}  // namespace tuvo
