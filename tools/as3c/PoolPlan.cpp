#include "tools/as3c/PoolPlan.h"

#include <algorithm>

namespace tuvo::as3c {

using namespace abc;

namespace {

const std::string& stringOf(const AbcFile& f, uint32_t i) {
    static const std::string none;
    return i < f.strings.size() ? f.strings[i] : none;
}

std::string namespaceContent(const AbcFile& f, uint32_t i) {
    if (i == 0 || i >= f.namespaces.size())
        return "*";
    return std::to_string(f.namespaces[i].kind) + ":" + stringOf(f, f.namespaces[i].name);
}

// The table's size: at least twice the entries, in steps of 1,024, so that
// it changes only when the pool grows or shrinks across a step (and then
// every entry moves once).
uint32_t slotsFor(size_t entries) { return uint32_t((2 * entries + 1 + 1023) / 1024 * 1024); }

// Places the entries (content, index in the block compiled as usual) in a
// table of `slots`, entry 0 kept free.
void place(std::vector<std::pair<std::string, uint32_t>> entries, uint32_t slots,
           std::unordered_map<std::string, std::vector<uint32_t>>& out) {
    std::sort(entries.begin(), entries.end());
    std::vector<bool> taken(slots, false);
    taken[0] = true;
    for (const auto& [content, first] : entries) {
        uint32_t slot = uint32_t(1 + stableHash(content) % (slots - 1));
        while (taken[slot])
            slot = slot + 1 == slots ? 1 : slot + 1;
        taken[slot] = true;
        out[content].push_back(slot);
    }
}

} // namespace

std::string multinameContent(const AbcFile& f, const Multiname& m) {
    std::string text = std::to_string(m.kind) + "|";
    switch (m.kind) {
    case MN_QName: case MN_QNameA:
        return text + namespaceContent(f, m.ns) + "|" + (m.name ? stringOf(f, m.name) : "*");
    case MN_RTQName: case MN_RTQNameA:
        return text + stringOf(f, m.name);
    case MN_Multiname: case MN_MultinameA: case MN_MultinameL: case MN_MultinameLA:
        text += (m.name ? stringOf(f, m.name) : "*") + "|";
        if (m.nsSet < f.nsSets.size())
            for (uint32_t ns : f.nsSets[m.nsSet])
                text += namespaceContent(f, ns) + ",";
        return text;
    case MN_TypeName:
        if (m.base < f.multinames.size() && m.base != 0)
            text += "(" + multinameContent(f, f.multinames[m.base]) + ")";
        for (uint32_t p : m.params)
            text += "<" + (p < f.multinames.size() && p != 0 ? multinameContent(f, f.multinames[p]) : "*") + ">";
        return text;
    default:
        return text;
    }
}

PoolPlan planPools(const AbcFile& f) {
    PoolPlan plan;
    // Entries of one content (two private namespaces of one name) take
    // their slots in the order the compiler makes them: sorting keeps that
    // order among equal contents, as the indexes follow it.
    std::vector<std::pair<std::string, uint32_t>> strings, multinames;
    for (uint32_t i = 1; i < f.strings.size(); ++i)
        strings.emplace_back(f.strings[i], i);
    for (uint32_t i = 1; i < f.multinames.size(); ++i)
        multinames.emplace_back(multinameContent(f, f.multinames[i]), i);
    plan.stringSlots = slotsFor(strings.size());
    plan.multinameSlots = slotsFor(multinames.size());
    place(std::move(strings), plan.stringSlots, plan.strings);
    place(std::move(multinames), plan.multinameSlots, plan.multinames);
    return plan;
}

} // namespace tuvo::as3c
