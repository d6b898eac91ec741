#include "tools/aot/BlockParts.h"

#include <algorithm>
#include <numeric>

#include "tools/aot/GeneratedText.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

bool isMethodTrait(const Trait& t) {
    return t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter;
}

}  // namespace

std::vector<int> scriptOfMethods(const AbcFile& f) {
    std::vector<int> owner(f.methods.size(), -1);
    auto take = [&](uint32_t method, int script) {
        if (method < owner.size() && owner[method] < 0)
            owner[method] = script;
    };
    for (size_t s = 0; s < f.scripts.size(); ++s) {
        int script = int(s);
        take(f.scripts[s].init, script);
        for (const Trait& t : f.scripts[s].traits) {
            if (isMethodTrait(t)) {
                take(t.index, script);
                continue;
            }
            if (t.kind != TK_Class || t.index >= f.instances.size())
                continue;
            const InstanceInfo& instance = f.instances[t.index];
            take(instance.iinit, script);
            for (const Trait& member : instance.traits)
                if (isMethodTrait(member))
                    take(member.index, script);
            if (t.index < f.classes.size()) {
                take(f.classes[t.index].cinit, script);
                for (const Trait& member : f.classes[t.index].traits)
                    if (isMethodTrait(member))
                        take(member.index, script);
            }
        }
    }
    // A closure belongs where its maker does; a closure of a closure is
    // reached by following the makers out (at most one step per method, so
    // a cycle of makers ends).
    std::vector<ClosureOrigin> origins = closureOrigins(f);
    for (size_t m = 0; m < owner.size(); ++m) {
        int64_t at = int64_t(m);
        for (size_t steps = 0; owner[size_t(at)] < 0 && origins[size_t(at)].parent >= 0 && steps < owner.size();
             ++steps)
            at = origins[size_t(at)].parent;
        owner[m] = owner[size_t(at)];
    }
    return owner;
}

std::string scriptKey(const AbcFile& f, size_t script) {
    const ScriptInfo& s = f.scripts[script];
    if (s.traits.empty() || s.traits[0].name == 0 || s.traits[0].name >= f.multinames.size())
        return "script " + std::to_string(script);
    const Multiname& m = f.multinames[s.traits[0].name];
    std::string name = m.name < f.strings.size() ? f.strings[m.name] : std::string();
    std::string package;
    if ((m.kind == MN_QName || m.kind == MN_QNameA) && m.ns < f.namespaces.size() &&
        f.namespaces[m.ns].name < f.strings.size())
        package = f.strings[f.namespaces[m.ns].name];
    return package.empty() ? name : package + "." + name;
}

std::vector<uint32_t> partOfMethods(const AbcFile& f, size_t parts) {
    parts = std::max<size_t>(parts, 1);
    std::vector<int> owner = scriptOfMethods(f);
    size_t scripts = f.scripts.size();
    std::vector<uint32_t> partOfScript(scripts, 0);
    if (scripts <= parts) {
        // Each script its own part: the slot its name hashes to, or the
        // next free one after it, the scripts taken in the order of their
        // names so that the same scripts always land in the same parts.
        std::vector<std::string> keys(scripts);
        for (size_t s = 0; s < scripts; ++s)
            keys[s] = scriptKey(f, s);
        std::vector<size_t> order(scripts);
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
        std::vector<bool> taken(parts, false);
        for (size_t s : order) {
            size_t slot = size_t(stableHash(keys[s]) % parts);
            while (taken[slot])
                slot = (slot + 1) % parts;
            taken[slot] = true;
            partOfScript[s] = uint32_t(slot);
        }
    } else {
        // The scripts in their order, cut where a part has its share of
        // the block's byte code.
        std::vector<size_t> weight(scripts, 0);
        size_t total = 0;
        for (const MethodBody& body : f.bodies)
            if (body.method < owner.size() && owner[body.method] >= 0) {
                weight[size_t(owner[body.method])] += body.code.size() + 1;
                total += body.code.size() + 1;
            }
        size_t done = 0, part = 0;
        for (size_t s = 0; s < scripts; ++s) {
            partOfScript[s] = uint32_t(part);
            done += weight[s];
            while (part + 1 < parts && done * parts >= total * (part + 1))
                ++part;
        }
    }
    std::vector<uint32_t> out(owner.size(), 0);
    for (size_t m = 0; m < owner.size(); ++m)
        if (owner[m] >= 0)
            out[m] = partOfScript[size_t(owner[m])];
    return out;
}

}  // namespace tuvo::aot
