// Broadcasts of the player's legacy global objects: the events of Key,
// Mouse, Selection and the other broadcasters go to the listeners each
// realm registered with its own global object.
#include <cstring>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

void Raz1PlayerState::pushBroadcastArgument(Raz1Value value) {
    // A listener must not reach through a broadcast what its content could
    // not reach itself: a clip that went and an object of content the
    // running content may not access both arrive as null.
    if (value.isClip()) {
        Raz1TargetRef* ref = value.clipRef();
        if (!ref || !ref->resolve(TargetAccess::Skip))
            value = Raz1Value::null();
    }
    if (value.isObject() && !raz1CanAccess(value.object()))
        value = Raz1Value::null();
    pushValue(value);
}

bool Raz1PlayerState::broadcastMessage(Raz1Object* broadcaster, Raz1Value eventName, int32_t argc,
                                       const Raz1Value* argv) {
    if (!broadcaster || argc < 0)
        return false;
    // The arguments go on the value stack last first, the event name on
    // top: the stack keeps them alive while the listeners run, and read
    // from the top down they are the call's arguments in order.
    std::vector<uint64_t>& stack = valueStack;
    size_t base = stack.size();
    for (int32_t i = argc - 1; i >= 0; --i)
        pushBroadcastArgument(argv[i]);
    pushValue(eventName);
    std::vector<Raz1Value> all(size_t(argc) + 1);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = Raz1Value::fromWord(stack[stack.size() - 1 - i]);
    Raz1Value result;
    bool called = callMethodByName(broadcaster, newString("broadcastMessage"), argc + 1, all.data(), &result);
    while (valueStack.size() > base)
        popValue();
    return called && result.isBoolean() && toBoolean(result);
}

bool Raz1PlayerState::broadcastMessageByName(Raz1Object* broadcaster, const char* eventName, int32_t argc,
                                             const Raz1Value* argv) {
    return eventName && broadcastMessage(broadcaster, newString(eventName), argc, argv);
}

bool broadcastLegacyEvent(CorePlayer* player, const char* globalPath, const char* eventName, int32_t argc,
                          const Raz1Value* argv) {
    // Listeners live on the realms' legacy global objects, which exist only
    // once legacy work made them.
    Raz1PlayerState* legacy = player->existingRaz1();
    if (!legacy || !globalPath || !eventName)
        return false;
    SecurityContextTable& table = player->security().contexts();
    bool any = false;
    uint32_t count = table.realmCount();
    for (uint32_t i = 0; i < count; ++i) {
        SecurityRealm* realm = table.realmAt(i);
        auto* global = realm ? static_cast<Raz1Object*>(realm->raz1Global()) : nullptr;
        if (!global)
            continue;
        SecurityContextScope scope(player, table.rootContextOfRealm(realm));
        // Each component of a dotted path names an object member of the one
        // before.
        Raz1Object* target = global;
        std::string path(globalPath);
        for (size_t start = 0; target && start <= path.size();) {
            size_t dot = path.find('.', start);
            std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            Raz1Value member;
            if (part.empty() || !legacy->getMemberByName(target, part.c_str(), &member, 0, nullptr) ||
                !member.isObject())
                target = nullptr;
            else
                target = legacy->toObject(member);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (target && legacy->broadcastMessageByName(target, eventName, argc, argv))
            any = true;
    }
    return any;
}

}  // namespace tuvo
