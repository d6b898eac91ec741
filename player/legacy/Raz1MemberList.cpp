/*
 * Walks an object and its prototype chain and hands each visible member to a callback, one level
 * at a time. A level is first gathered into a list and only then visited, while the set of names
 * met is carried from level to level so that nearer members hide farther ones. The URL encoder is
 * built on this walk and turns each visited pair into text.
 */
#include "player/legacy/Raz1MemberList.h"

#include <unordered_set>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"

namespace tuvo {

void forEachEnumerableMember(CorePlayer* player, Raz1Object* object,
                             const std::function<bool(Raz1Value name, Raz1Value value)>& visit) {
    bool exact = player->raz1()->usesModernRules();
    // Names already met: the interned name itself, or its folded link when
    // names compare without case.
    std::unordered_set<const WideString*> seen;
    seen.reserve(16);
    int32_t steps = 0;
    // The step limit also ends the walk when the prototype links form a loop.
    for (Raz1Object* o = object; o && steps <= Raz1Object::kMaxProtoChain; o = o->getProto(), ++steps) {
        // Collected first: a visit may allocate or run native code, and the
        // walk must not meet a property array moved under it. The object
        // holds what is collected.
        struct Member {
            Raz1Value name;
            Raz1Value value;
        };
        std::vector<Member> members;
        Raz1PropertyIterator it;
        it.init(o, Raz1PropertyIterator::Direction::Forwards);
        while (Raz1Property* p = it.next()) {
            WideString* name = p->name();
            if (!name)
                continue;
            // Without the exact rule, "Name" and "name" share one folded string and count as the
            // same member.
            const WideString* key = exact || !name->folded() ? name : name->folded();
            // The name is recorded before the two filters below, so a hidden or function member
            // still hides an inherited one of the same name.
            if (!seen.insert(key).second)
                continue;
            if (p->attributes() & kRaz1DontEnum)
                continue;
            Raz1Value value = p->value().resolved();
            if (Raz1Object* f = value.object(); f && f->isCallable())
                continue;
            members.push_back({p->nameValue(), value});
        }
        for (const Member& m : members)
            if (!visit(m.name, m.value))
                return;
    }
}

std::string urlEncodedMembers(CorePlayer* player, Raz1Object* object) {
    ZarvelString out;
    int32_t version = player->runningSwfVersion();
    bool first = true;
    forEachEnumerableMember(player, object, [&](Raz1Value name, Raz1Value value) {
        OwnedCString n(player->raz1()->toCString(name));
        OwnedCString v(player->raz1()->toCString(value));
        // The separator goes before every pair but the first: a = 1 and b = "x y" give
        // "a=1&b=x%20y", and no members give an empty string.
        if (!first)
            out.append("&");
        first = false;
        out.appendEscaped(n.get(), version, 0, ZarvelString::EscapedBytes::Utf8);
        out.append("=");
        out.appendEscaped(v.get(), version, 0, ZarvelString::EscapedBytes::Utf8);
        return true;
    });
    return out.c_str();
}

}  // namespace tuvo
