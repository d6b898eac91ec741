// The legacy classes that content registers for the symbol names of its
// library: one registry per security context, a legacy object whose members
// are the symbol names (compared by the running content's case rule) and
// whose values are the class functions.
#include "player/legacy/LegacyClassRegistry.h"

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

Raz1Object* registryOf(CorePlayer* player, SecurityContext* context, bool make) {
    if (!context)
        return nullptr;
    auto* registry = static_cast<Raz1Object*>(context->raz1ClassRegistry());
    if (!registry && make) {
        registry = Raz1Object::make(player);
        registry->setSecurityContext(context);
        context->setRaz1ClassRegistry(registry);
    }
    return registry;
}

}  // namespace

bool Raz1PlayerState::registerClass(Raz1Value symbolName, Raz1Object* cls) {
    Raz1Object* registry = registryOf(player, player->contentContexts().currentContext(), true);
    if (!registry || !symbolName.isString())
        return false;
    Raz1Value name = toInternedString(symbolName);
    if (!cls) {
        registry->deleteMember(name);
        return true;
    }
    return registry->setMember(name, Raz1Value::fromObject(cls), kRaz1DontEnum) != nullptr;
}

Raz1Object* Raz1PlayerState::registeredClass(Raz1Value symbolName) {
    Raz1Object* registry = registryOf(player, player->contentContexts().currentContext(), false);
    if (!registry || !symbolName.isString())
        return nullptr;
    NameCase mode = usesModernRules() ? NameCase::Sensitive : NameCase::Insensitive;
    Raz1Property* p = registry->findMember(toInternedString(symbolName), mode);
    return p ? p->value().object() : nullptr;
}

Raz1Value registeredNameOfClass(CorePlayer* player, Raz1Object* cls) {
    Raz1Object* registry = cls ? registryOf(player, player->contentContexts().currentContext(), false) : nullptr;
    if (!registry)
        return Raz1Value::undefined();
    Raz1PropertyIterator it;
    it.init(registry, Raz1PropertyIterator::Direction::Forwards);
    while (Raz1Property* p = it.next())
        if (p->value().object() == cls)
            return p->nameValue();
    return Raz1Value::undefined();
}

}  // namespace tuvo
