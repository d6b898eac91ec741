/*
 * Reads and writes of a legacy variable take the same route: the name is split at its separator, a
 * chain of at most two objects is built, and the path is resolved from one entry after the other.
 * Reading first tries the whole name as a slash path to a clip. Writing also looks for clip
 * properties and inherited setters before it settles on a holder. The string variants wrap
 * getVariable and convert its result. A store that finds no accessible holder does nothing and
 * reports nothing.
 */
#include "player/movie/LegacyVariables.h"
#include "player/movie/ClipPropertyHooks.h"

#include <cstring>
#include <string>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/VariablePaths.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

// A name cut into its target path (empty: none) and the variable's name.
struct VariableName {
    std::string path;
    std::string name;
    // Tells "v" from ":v", whose path is empty in both cases.
    bool hasPath = false;
};

// The separator belongs to neither part: "/a/b:count" cut at the colon gives the path "/a/b" and
// the name "count". Without a separator the whole text is the name.
VariableName splitName(CorePlayer* player, const char* text) {
    VariableName out;
    const char* cut = variableSeparatorC(player, text);
    if (!cut) {
        out.name = text;
        return out;
    }
    out.path.assign(text, size_t(cut - text));
    out.name = cut + 1;
    out.hasPath = true;
    return out;
}

// The object a scope entry leads to through the name's path, or the entry.
Raz1Object* holderFrom(CorePlayer* player, Raz1Object* entry, const VariableName& v) {
    if (!v.hasPath)
        return entry;
    // An empty path (":v") names the entry itself.
    return v.path.empty() ? entry : resolveTargetPath(player, entry, v.path.c_str());
}

// While this is set, getVariable does not try a name as a clip's slash path and setVariable does
// not match names to clip properties.
bool slashFrame(CorePlayer* player) { return player->raz1()->slashSyntax; }

// A prototype of the entry holds an accessor of the name with a setter:
// the store belongs on the entry.
bool inheritsSetter(CorePlayer* player, Raz1Object* entry, Raz1Value name) {
    int32_t step = 0;
    for (Raz1Object* proto = entry->getProto(); proto; proto = proto->getProto(), ++step) {
        // Bounds the walk, so a prototype chain that loops is reported and ends as if no setter
        // were found.
        if (step >= Raz1Object::kMaxProtoChain) {
            raz1ProtoChainTooLong(player);
            return false;
        }
        if (!(proto->flags() & kRaz1HasAccessors) || !proto->findMemberDefaultCase(name))
            continue;
        Raz1AccessorEntry* accessor = proto->accessorEntry(name);
        // An accessor without a setter does not end the search; a prototype further up may still
        // have one.
        if (accessor && !accessor->setter.get().isUndefined())
            return true;
    }
    return false;
}

}  // namespace

// The global object is left out when it is also the clip's object, so it is not searched twice.
// With neither object the chain is empty and lookups fail.
void buildScopeChain(CorePlayer* player, Raz1Object* clip, Raz1ScopeList* out) {
    *out = Raz1ScopeList();
    Raz1Object* own = clip ? clip : clipObjectOfNode(findTarget(player, nullptr, "/"));
    if (own)
        out->entries[out->count++] = own;
    if (Raz1Object* global = player->raz1()->currentGlobalObject(); global && global != own)
        out->entries[out->count++] = global;
}

bool getVariable(CorePlayer* player, Raz1Object* object, Raz1Value nameValue, Raz1Value* result, Raz1Object** owner) {
    // Cleared first, so a failed lookup or a name that reads as a clip leaves null here.
    if (owner)
        *owner = nullptr;
    if (!nameValue.isString())
        return false;
    OwnedCString text(player->raz1()->toCString(nameValue));
    // A slash path of a clip reads as the clip.
    if (!slashFrame(player) && std::strchr(text.get(), '/') && !std::strpbrk(text.get(), ".:")) {
        DisplayNode* base = object ? object->displayObject() : nullptr;
        Raz1Object* clip = clipObjectOfNode(findTarget(player, base, text.get()));
        // A clip that is missing or may not be accessed is no failure: the name goes on to the
        // ordinary variable lookup.
        if (clip && player->raz1()->raz1CanAccess(clip)) {
            *result = Raz1Value::fromClip(clip->targetRef());
            return true;
        }
    }
    Raz1ScopeList chain;
    buildScopeChain(player, object, &chain);
    VariableName v = splitName(player, text.get());
    Raz1Value name = player->raz1()->newString(v.name.c_str());
    for (int32_t i = 0; i < chain.count; ++i) {
        Raz1Object* holder = holderFrom(player, chain.entries[i], v);
        if (!holder)
            continue;
        Raz1Object* found = nullptr;
        if (player->raz1()->getMember(holder, name, result, 2, &found)) {
            // The member may come from another object than the one asked; the holder is named only
            // when getMember reports none.
            if (owner)
                *owner = found ? found : holder;
            return true;
        }
    }
    return false;
}

char* getVariableString(CorePlayer* player, Raz1Object* object, const char* name) {
    return name ? getVariableStringValue(player, object, player->raz1()->newString(name)) : nullptr;
}

char* getVariableStringValue(CorePlayer* player, Raz1Object* object, Raz1Value name) {
    Raz1Value value;
    return getVariable(player, object, name, &value, nullptr) ? player->raz1()->toCString(value) : nullptr;
}

void setVariable(CorePlayer* player, Raz1Object* clip, Raz1Value nameValue, Raz1Value value) {
    if (!nameValue.isString())
        return;
    OwnedCString text(player->raz1()->toCString(nameValue));
    VariableName v = splitName(player, text.get());
    Raz1Value name = player->raz1()->newString(v.name.c_str());
    Raz1ScopeList chain;
    buildScopeChain(player, clip, &chain);
    // The clip's object comes before the global one. With two entries, index 0 already meets 0 + 2
    // >= 2 below, so the global object gets the store only when index 0 leads to no accessible
    // holder.
    for (int32_t i = 0; i < chain.count; ++i) {
        Raz1Object* holder = holderFrom(player, chain.entries[i], v);
        if (!holder || !player->raz1()->raz1CanAccess(holder))
            continue;
        // Checked before ordinary members, so a property name reaches the clip's property and does
        // not create a variable of that name.
        if (!slashFrame(player) && holder->isClipObject()) {
            int32_t index = clipPropertyIndexOf(name);
            if (index >= 0) {
                writeClipProperty(player, holder, index, &value);
                return;
            }
        }
        // The last entries (the clip's own object before the global one)
        // take a new variable; a holder that has it takes the store.
        if (i + 2 >= chain.count || holder->findMemberDefaultCase(name) || inheritsSetter(player, holder, name)) {
            holder->setMember(name, value, 0);
            return;
        }
    }
}

}  // namespace tuvo
