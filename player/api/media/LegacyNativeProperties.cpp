/*
 * Links a legacy object to its content class, then puts read-only getters on that class's
 * prototype, or on the object itself when no such class or prototype is found. A flag on the
 * holder makes this happen once per holder, while the class link is made for each object passed
 * in.
 */
#include "player/api/media/LegacyNativeProperties.h"

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

void installLegacyNativeProperties(CorePlayer* player, Raz1Object* object, const char* className,
                                   const LegacyNativeProperty* properties, size_t count,
                                   Raz1NativeDispatch dispatch) {
    Raz1Object* global = player->raz1()->currentGlobalObject();
    Raz1Value cls;
    Raz1Object* holder = object;
    if (global && player->raz1()->getMemberByName(global, className, &cls, 0, nullptr) && cls.isObject()) {
        player->raz1()->attachGlobalClass(object, className, Raz1PlayerState::ProtoLink::Visible);
        Raz1Value proto;
        if (player->raz1()->getMember(cls.object(), player->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr) &&
            proto.isObject())
            holder = proto.object();
    }
    if (holder->flags() & kRaz1NativePropsInstalled)
        return;
    // The root movie's version (that of no movie when none is known yet).
    int32_t rootVersion = player->raz1()->rootVersion;
    // The version test runs just at the first install: with a root version of 6, a property since
    // 7 stays off this holder.
    for (size_t i = 0; i < count; ++i)
        if (rootVersion >= properties[i].sinceRootVersion)
            holder->addNativeProperty(player->raz1()->newString(properties[i].name), dispatch, properties[i].id,
                                      kLegacyNoSetter, 0);
    holder->setFlag(kRaz1NativePropsInstalled);
}

}  // namespace tuvo
