#include "player/api/events/WindowDelivery.h"

#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"

namespace tuvo {

bool dispatchFullScreenEvent(EventDispatcherObject* stage, bool fullScreen, bool interactive) {
    PlayerVMCore* core = stage->playerCore();
    String* type = core->constantString(kPlayerStrFullScreen);
    return deliverGuarded(stage, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kUndefinedValue,           stringToValue(t),           kFalseValue,
                               kFalseValue,               boolToValue(fullScreen),    boolToValue(interactive)};
        return constructPlayerEvent(stage, kPlayerFullScreenEvent, args, 5);
    });
}

bool dispatchStageOrientationEvent(EventDispatcherObject* stage, PlayerStringIndex type, EventCancelable cancelable,
                                   PlayerStringIndex before, PlayerStringIndex after) {
    PlayerVMCore* core = stage->playerCore();
    return deliverGuarded(stage, core->constantString(type), DeliveryForm::WithPath, nullptr, [&](String* t) {
        ScriptValue args[6] = {kUndefinedValue,
                               stringToValue(t),
                               kFalseValue,
                               boolToValue(cancelable == EventCancelable::Yes),
                               stringToValue(core->constantString(before)),
                               stringToValue(core->constantString(after))};
        return constructPlayerEvent(stage, kPlayerStageOrientationEvent, args, 5);
    });
}

}  // namespace tuvo
