#include "player/api/events/InputDelivery.h"

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/KeyCodes.h"
#include "player/api/events/TextEventObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The modifier keys of pointer, key and focus events, from the player's
// key-state query. This platform keeps no key state: every key reads up.
struct ModifierKeys {
    bool control = false;   // key 17
    bool command = false;   // key 15
    bool alternate = false; // key 18
    bool shift = false;     // key 16
    bool function = false;  // key 14
    bool ctrl() const { return control || command; }
};

ModifierKeys modifierKeys() { return {}; }

DisplayNode* nodeOf(EventDispatcherObject* target) {
    ScriptObject* o = target->eventTarget();
    if (!isPlayerClassInstance(o, kPlayerDisplayObject))
        return nullptr;
    return static_cast<DisplayObject*>(o)->node();
}

}  // namespace

ScriptObject* newMouseEvent(EventDispatcherObject* target, const MouseEventInput& input) {
    if (!isPlayerClassInstance(target, kPlayerInteractiveObject))
        return nullptr;
    ExecCore* core = target->playerCore();
    bool hidden = false;
    ScriptObject* related = accessibleRelatedObject(target, input.relatedObject, &hidden);
    ModifierKeys keys = modifierKeys();
    double localX = 0, localY = 0;
    DisplayNode* node = nodeOf(target);
    DisplayList* list = node ? node->findDisplayList() : nullptr;
    if (node && !(list && list->mouseLocked) && input.motion == PointerMotion::Absolute) {
        FloatPoint local = globalToLocalExact(node, {float(input.x), float(input.y)});
        localX = local.x / 20.0;
        localY = local.y / 20.0;
    }
    ScriptValue args[15] = {kUndefinedValue,
                            stringToValue(core->internString(input.type)),
                            boolToValue(input.bubbles),
                            boolToValue(input.cancelable),
                            core->doubleToValue(localX),
                            core->doubleToValue(localY),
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
        setBooleanPropertyIfDefined(event, "isRelatedObjectInaccessible", true);
    return event;
}

bool dispatchMouseEvent(EventDispatcherObject* target, const MouseEventInput& input, bool* dispatched) {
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
    input.type = target->playerCore()->internStringLatin1(direction == KeyDirection::Down ? "keyDown" : "keyUp");
    input.bubbles = true;
    input.cancelable = direction == KeyDirection::Down;
    input.charCode = static_cast<uint32_t>(key.charCode());
    input.keyCode = static_cast<uint32_t>(keyCodeOf(key));
    input.keyLocation = static_cast<uint32_t>(key.location);
    return input;
}

bool dispatchKeyboardEvent(EventDispatcherObject* target, const KeyboardEventInput& input, bool* dispatched) {
    ModifierKeys keys = modifierKeys();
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

}  // namespace tuvo
