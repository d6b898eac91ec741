/*
 * Interns the constants of an ABC block: a request for a string, namespace, multiname or number
 * returns its pool index, appending an entry only the first time. Each pool in the file has a map
 * from content to index beside it, and the two must grow together. Compound entries are built
 * bottom up, since a namespace stores a string index and a multiname stores indexes of strings,
 * namespaces, sets or other multinames. Strings and multinames may instead land in slots reserved
 * by a plan, so follow has to run before the first of them is made.
 */
#include "tools/as3c/AbcBuilder.h"

namespace tuvo::as3c {

using namespace abc;

void AbcBuilder::follow(const PoolPlan* plan) {
    plan_ = plan;
    if (!plan)
        return;
    ensurePlaceholder(file.strings);
    ensurePlaceholder(file.multinames);
    // The free slots: an empty string, and a name taken from the stack
    // (a byte each, and never referred to).
    if (file.strings.size() < plan->stringSlots)
        file.strings.resize(plan->stringSlots);
    Multiname unused;
    unused.kind = MN_RTQNameL;
    if (file.multinames.size() < plan->multinameSlots)
        file.multinames.resize(plan->multinameSlots, unused);
}

// Hands out the slots of one content in order and counts them in used. With slots {5, 9} the calls
// give 5, 9, then 0. Zero can mean "none" because index 0 is the placeholder.
uint32_t AbcBuilder::planned(const std::unordered_map<std::string, std::vector<uint32_t>>& slots,
                             std::unordered_map<std::string, size_t>& used, const std::string& content) {
    auto it = slots.find(content);
    if (it == slots.end())
        return 0;
    size_t& n = used[content];
    return n < it->second.size() ? it->second[n++] : 0;
}

uint32_t AbcBuilder::str(const std::string& s) {
    auto it = strings_.find(s);
    if (it != strings_.end())
        return it->second;
    if (plan_) {
        if (uint32_t slot = planned(plan_->strings, stringsPlaced_, s)) {
            // Overwrites a filler in place, so indexes already handed out stay valid.
            file.strings[slot] = s;
            strings_.emplace(s, slot);
            return slot;
        }
    }
    // The placeholder must exist before the size is read, or the first string would get the
    // reserved index 0.
    ensurePlaceholder(file.strings);
    uint32_t i = uint32_t(file.strings.size());
    file.strings.push_back(s);
    strings_.emplace(s, i);
    return i;
}

uint32_t AbcBuilder::ns(const NsVal& n) {
    std::string key;
    key.reserve(n.uri.size() + 8);
    key += char(n.kind);
    // The unique number keeps private namespaces with the same URI apart: they share one string
    // but get two entries. The bar ends the digits, so 1 with "2x" differs from 12 with "x".
    key += std::to_string(n.unique);
    key += '|';
    key += n.uri;
    auto it = namespaces_.find(key);
    if (it != namespaces_.end())
        return it->second;
    uint32_t name = str(n.uri);
    ensurePlaceholder(file.namespaces);
    uint32_t i = uint32_t(file.namespaces.size());
    file.namespaces.push_back(Namespace{n.kind, name});
    namespaces_.emplace(std::move(key), i);
    return i;
}

uint32_t AbcBuilder::nsSet(const std::vector<NsVal>& set) {
    std::vector<uint32_t> idx;
    idx.reserve(set.size());
    std::string key;
    for (const NsVal& n : set) {
        uint32_t i = ns(n);
        bool dup = false;
        // Equal namespaces have equal indexes, so comparing indexes is enough. The first
        // occurrence keeps its place, and {3, 5} and {5, 3} remain different sets.
        for (uint32_t x : idx)
            dup |= x == i;
        if (dup)
            continue;
        idx.push_back(i);
        key += std::to_string(i);
        key += ',';
    }
    auto it = nsSets_.find(key);
    if (it != nsSets_.end())
        return it->second;
    ensurePlaceholder(file.nsSets);
    uint32_t i = uint32_t(file.nsSets.size());
    file.nsSets.push_back(std::move(idx));
    nsSets_.emplace(std::move(key), i);
    return i;
}

uint32_t AbcBuilder::mn(const Multiname& m) {
    std::string key;
    key += char(m.kind);
    key += std::to_string(m.ns) + "," + std::to_string(m.name) + "," + std::to_string(m.nsSet) + "," +
           std::to_string(m.base);
    for (uint32_t p : m.params)
        key += "," + std::to_string(p);
    auto it = multinames_.find(key);
    if (it != multinames_.end())
        return it->second;
    if (plan_) {
        // The plan comes from another block, whose indexes need not match these, so the lookup
        // goes by content. That content is worked out from the file, so the parts of m must
        // already be in their pools.
        if (uint32_t slot = planned(plan_->multinames, multinamesPlaced_, multinameContent(file, m))) {
            file.multinames[slot] = m;
            multinames_.emplace(std::move(key), slot);
            return slot;
        }
    }
    ensurePlaceholder(file.multinames);
    uint32_t i = uint32_t(file.multinames.size());
    file.multinames.push_back(m);
    multinames_.emplace(std::move(key), i);
    return i;
}

uint32_t AbcBuilder::qname(const NsVal& n, const std::string& name, NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_QNameA : MN_QName;
    m.ns = ns(n);
    // Name index 0 stands for any name, so "*" never enters the string pool.
    m.name = name == "*" ? 0 : str(name);
    return mn(m);
}

uint32_t AbcBuilder::multiname(const std::string& name, uint32_t set, NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_MultinameA : MN_Multiname;
    m.name = name.empty() || name == "*" ? 0 : str(name);
    m.nsSet = set;
    return mn(m);
}

uint32_t AbcBuilder::multinameL(uint32_t set, NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_MultinameLA : MN_MultinameL;
    m.nsSet = set;
    return mn(m);
}

uint32_t AbcBuilder::rtqname(const std::string& name, NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_RTQNameA : MN_RTQName;
    m.name = name == "*" ? 0 : str(name);
    return mn(m);
}

uint32_t AbcBuilder::rtqnameL(NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_RTQNameLA : MN_RTQNameL;
    return mn(m);
}

uint32_t AbcBuilder::typeName(uint32_t base, uint32_t param) {
    Multiname m;
    m.kind = MN_TypeName;
    m.base = base;
    // The parameter is part of the lookup key, so one base with two different parameters gives two
    // entries.
    m.params.push_back(param);
    return mn(m);
}

uint32_t AbcBuilder::anyNamespace(const std::string& name, NameKind kind) {
    const bool attr = kind == NameKind::Attribute;
    Multiname m;
    m.kind = attr ? MN_QNameA : MN_QName;
    m.name = name == "*" ? 0 : str(name);
    return mn(m);
}

uint32_t AbcBuilder::intConst(int32_t v) {
    auto it = ints_.find(v);
    if (it != ints_.end())
        return it->second;
    ensurePlaceholder(file.ints);
    uint32_t i = uint32_t(file.ints.size());
    file.ints.push_back(v);
    ints_.emplace(v, i);
    return i;
}

uint32_t AbcBuilder::uintConst(uint32_t v) {
    auto it = uints_.find(v);
    if (it != uints_.end())
        return it->second;
    ensurePlaceholder(file.uints);
    uint32_t i = uint32_t(file.uints.size());
    file.uints.push_back(v);
    uints_.emplace(v, i);
    return i;
}

uint32_t AbcBuilder::doubleConst(double v) {
    // Keyed by bit pattern, not value: 0.0 and -0.0 compare equal but need separate entries, while
    // a NaN never equals itself and would be appended on every request.
    uint64_t bits;
    memcpy(&bits, &v, 8);
    auto it = doubles_.find(bits);
    if (it != doubles_.end())
        return it->second;
    ensurePlaceholder(file.doubles);
    uint32_t i = uint32_t(file.doubles.size());
    file.doubles.push_back(v);
    doubles_.emplace(bits, i);
    return i;
}

uint32_t AbcBuilder::floatConst(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    auto it = floats_.find(bits);
    if (it != floats_.end())
        return it->second;
    ensurePlaceholder(file.floats);
    uint32_t i = uint32_t(file.floats.size());
    file.floats.push_back(v);
    floats_.emplace(bits, i);
    return i;
}

} // namespace tuvo::as3c
