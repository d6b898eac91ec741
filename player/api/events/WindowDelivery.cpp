#include "player/api/events/WindowDelivery.h"

#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "vm/core/String.h"

namespace tuvo {

bool dispatchFullScreenEvent(EventDispatcherObject* stage, bool fullScreen, bool interactive) {
    PlayerVMCore* core = stage->playerCore();
    String* type = core->internStringLatin1("fullScreen");
    return deliverGuarded(stage, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kUndefinedValue,           stringToValue(t),           kFalseValue,
                               kFalseValue,               boolToValue(fullScreen),    boolToValue(interactive)};
        return constructPlayerEvent(stage, kPlayerFullScreenEvent, args, 5);
    });
}

bool dispatchStageOrientationEvent(EventDispatcherObject* stage, const char* type, bool cancelable,
                                   const char* before, const char* after) {
    PlayerVMCore* core = stage->playerCore();
    return deliverGuarded(stage, core->internStringLatin1(type), DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kUndefinedValue,
                               stringToValue(t),
                               kFalseValue,
                               boolToValue(cancelable),
                               stringToValue(core->internStringLatin1(before)),
                               stringToValue(core->internStringLatin1(after))};
        return constructPlayerEvent(stage, kPlayerStageOrientationEvent, args, 5);
    });
}

}  // namespace tuvo
