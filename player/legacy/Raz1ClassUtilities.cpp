// The small natives legacy class libraries are built with: setting and
// clearing property attributes (native class 1), binding names to native
// functions and native getter/setter pairs (4), the construct-call query
// (2) and the update request (9).
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"

namespace tuvo {

namespace {

// Applies the masks to one property: the clear mask first.
void changeAttributes(CorePlayer* player, Raz1Property* p, uint32_t set, uint32_t clear) {
    if (clear)
        p->clearAttributes(clear);
    if (set)
        p->addAttributes(player->collector(), set);
}

// Splits a comma-separated list; every piece (empty ones too) is visited.
template <class Visit>
void forEachListName(const char* list, Visit&& visit) {
    std::string name;
    for (const char* p = list;; ++p) {
        if (*p == ',' || !*p) {
            visit(name);
            name.clear();
            if (!*p)
                return;
        } else {
            name += *p;
        }
    }
}

// A version prefix of a bound name becomes its attributes: "6", "7", "8",
// "9" and "10" hide the name from content older than that version; a "1"
// not followed by "0" is dropped with no attribute.
uint32_t takeVersionPrefix(std::string& name) {
    static const struct {
        char digit;
        uint32_t attribute;
    } kPrefixes[] = {{'6', kRaz1HiddenBefore6}, {'7', kRaz1HiddenIn6}, {'8', kRaz1HiddenIn7}, {'9', kRaz1HiddenIn8}};
    if (name.empty())
        return 0;
    for (const auto& prefix : kPrefixes)
        if (name[0] == prefix.digit) {
            name.erase(0, 1);
            return prefix.attribute;
        }
    if (name[0] != '1')
        return 0;
    bool ten = name.size() > 1 && name[1] == '0';
    name.erase(0, ten ? 2 : 1);
    return ten ? uint32_t(kRaz1HiddenIn9) : 0u;
}

}  // namespace

void raz1DispatchPropertyFlags(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc < 3)
        return;
    Raz1Object* target = player->raz1()->toObject(call.args[0]);
    if (!target)
        return;
    uint32_t set = uint32_t(player->raz1()->toInteger(call.args[2])) & 0xFFFF;
    uint32_t clear = call.argc >= 4 && target->kind() == kRaz1KindObject
                         ? uint32_t(player->raz1()->toInteger(call.args[3])) & 0xFFFF
                         : 0;
    if (!set && !clear) {
        target->setLength(0, Raz1Object::MissingLength::Make);
        return;
    }
    if (call.args[1].isNull()) {
        for (uint32_t i = 0; i < target->count(); ++i) {
            Raz1Property* p = &target->properties()[i];
            if (!p->isFree())
                changeAttributes(player, p, set, clear);
        }
        return;
    }
    NameCase mode = player->raz1()->usesModernRules() ? NameCase::Sensitive : NameCase::Insensitive;
    OwnedCString list(player->raz1()->toCString(player->raz1()->toStringValue(call.args[1])));
    forEachListName(list.get(), [&](const std::string& name) {
        if (Raz1Property* p = target->findMember(player->raz1()->newString(name.c_str()), mode))
            changeAttributes(player, p, set, clear);
    });
}

void raz1DispatchNativeBinding(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    if (call.argc < 3 || call.methodNumber > 1)
        return;
    Raz1Object* target = player->raz1()->toObject(call.args[0]);
    if (!target)
        return;
    uint32_t classNumber = nativeNumberArgument(player, call.args[1]);
    OwnedCString list(player->raz1()->toCString(player->raz1()->toStringValue(call.args[2])));
    uint32_t method = call.argc >= 4 ? nativeNumberArgument(player, call.args[3]) : 0;
    bool pairs = call.methodNumber == 1;
    forEachListName(list.get(), [&](std::string name) {
        uint32_t attributes = takeVersionPrefix(name);
        Raz1Value key = player->raz1()->newString(name.c_str());
        if (pairs) {
            Raz1Value getter, setter;
            player->raz1()->makeNativeFunction(classNumber, method, Raz1PlayerState::NativeFunctionKind::Plain,
                                               &getter);
            player->raz1()->makeNativeFunction(classNumber, method + 1, Raz1PlayerState::NativeFunctionKind::Plain,
                                               &setter);
            if (getter.isObject() && setter.isObject())
                target->addProperty(key, getter, setter, attributes);
            method += 2;
        } else {
            Raz1Value function;
            player->raz1()->makeNativeFunction(classNumber, method, Raz1PlayerState::NativeFunctionKind::Plain,
                                               &function);
            if (function.isObject())
                target->setMember(key, function, attributes);
            method += 1;
        }
    });
}

// The system runs no legacy byte code, so no legacy execution frame is ever
// current, let alone one entered by a construct call.
void raz1DispatchConstructQuery(Raz1NativeCall& call) { call.result = Raz1Value::fromBool(false); }

void raz1DispatchUpdateRequest(Raz1NativeCall& call) { call.player->raz1()->updateAfterEvent = true; }

}  // namespace tuvo
