// Broadcasts of the player's legacy global objects: the events of Key,
// Mouse, Selection and the other broadcasters go to the listeners each
// realm registered with its own global object.
#include <cstring>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

bool CorePlayer::broadcastMessageByName(Raz1Object* broadcaster, const char* eventName, int32_t argc,
                                        const Raz1Value* argv) {
    if (!broadcaster || !eventName || argc < 0)
        return false;
    // The event name goes first, the arguments after it.
    Raz1Value args[17];
    std::vector<Raz1Value> more;
    Raz1Value* all = args;
    if (argc >= 17) {
        more.resize(size_t(argc) + 1);
        all = more.data();
    }
    all[0] = newString(eventName);
    for (int32_t i = 0; i < argc; ++i)
        all[i + 1] = argv[i];
    Raz1Value result;
    if (!callMethodByName(broadcaster, newString("broadcastMessage"), argc + 1, all, &result))
        return false;
    return result.isBoolean() && toBoolean(result);
}

bool CorePlayer::broadcastLegacyEvent(const char* globalPath, const char* eventName, int32_t argc,
                                      const Raz1Value* argv) {
    // Listeners live on the realms' legacy global objects, which exist only
    // once legacy work made them.
    if (!existingRaz1() || !globalPath || !eventName)
        return false;
    SecurityContextTable& table = securityContexts();
    bool any = false;
    uint32_t count = table.realmCount();
    for (uint32_t i = 0; i < count; ++i) {
        SecurityRealm* realm = table.realmAt(i);
        auto* global = realm ? static_cast<Raz1Object*>(realm->raz1Global()) : nullptr;
        if (!global)
            continue;
        SecurityContextScope scope(this, table.rootContextOfRealm(realm));
        // Each component of a dotted path names an object member of the one
        // before.
        Raz1Object* target = global;
        std::string path(globalPath);
        for (size_t start = 0; target && start <= path.size();) {
            size_t dot = path.find('.', start);
            std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            Raz1Value member;
            if (part.empty() || !getMemberByName(target, part.c_str(), &member, 0, nullptr) || !member.isObject())
                target = nullptr;
            else
                target = toObject(member);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (target && broadcastMessageByName(target, eventName, argc, argv))
            any = true;
    }
    return any;
}

}  // namespace tuvo
