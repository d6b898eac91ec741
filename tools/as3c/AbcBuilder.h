#pragma once
// Builds the constant pools of an ABC block with each entry made once.

#include "tools/abc/AbcFile.h"
#include "tools/as3c/PoolPlan.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tuvo::as3c {

// Whether a name the builder makes is an attribute name (@x) or an
// ordinary one.
enum class NameKind : uint8_t { Element, Attribute };
inline NameKind nameKindOf(bool attribute) { return attribute ? NameKind::Attribute : NameKind::Element; }

// A namespace as the compiler sees it. Private namespaces are distinct per
// owner (class or file): unique tells them apart and gives each its own pool
// entry, since the VM never merges private namespaces.
struct NsVal {
    uint8_t kind = abc::NS_Package;
    std::string uri;
    int unique = 0;
    bool operator==(const NsVal& o) const { return kind == o.kind && uri == o.uri && unique == o.unique; }
    bool operator!=(const NsVal& o) const { return !(*this == o); }
};

class AbcBuilder {
public:
    abc::AbcFile file;

    uint32_t str(const std::string& s);
    uint32_t ns(const NsVal& n);
    uint32_t nsSet(const std::vector<NsVal>& set);
    uint32_t qname(const NsVal& n, const std::string& name, NameKind kind = NameKind::Element);
    uint32_t multiname(const std::string& name, uint32_t set, NameKind kind = NameKind::Element); // name "" = any
    uint32_t multinameL(uint32_t set, NameKind kind = NameKind::Element);
    uint32_t rtqname(const std::string& name, NameKind kind = NameKind::Element);
    uint32_t rtqnameL(NameKind kind = NameKind::Element);
    uint32_t typeName(uint32_t base, uint32_t param);
    uint32_t anyNamespace(const std::string& name, NameKind kind); // *::name
    uint32_t intConst(int32_t v);
    uint32_t uintConst(uint32_t v);
    uint32_t doubleConst(double v);
    uint32_t floatConst(float v);

    // Places the strings and multinames made from now on where the plan
    // says (one made before of the same content and the same order); an
    // entry the plan does not know goes after the planned slots. The plan
    // outlives the builder.
    void follow(const PoolPlan* plan);

private:
    uint32_t mn(const abc::Multiname& m);
    // The slot of the next entry of that content, or 0.
    static uint32_t planned(const std::unordered_map<std::string, std::vector<uint32_t>>& slots,
                            std::unordered_map<std::string, size_t>& used, const std::string& content);
    const PoolPlan* plan_ = nullptr;
    std::unordered_map<std::string, size_t> stringsPlaced_;
    std::unordered_map<std::string, size_t> multinamesPlaced_;
    std::unordered_map<std::string, uint32_t> strings_;
    std::unordered_map<std::string, uint32_t> namespaces_;
    std::unordered_map<std::string, uint32_t> nsSets_;
    std::unordered_map<std::string, uint32_t> multinames_;
    std::unordered_map<int32_t, uint32_t> ints_;
    std::unordered_map<uint32_t, uint32_t> uints_;
    std::unordered_map<uint64_t, uint32_t> doubles_;
    std::unordered_map<uint32_t, uint32_t> floats_;
};

} // namespace tuvo::as3c
