/*
 * Maps the numeric kinds of namespaces, multinames and traits to the words of the text form.
 * Keeping both directions on the same tables is what lets disassembled text be assembled again.
 */
#pragma once
// Names of the textual form shared by the assembler and the disassembler:
// namespace kinds, multiname kinds and trait kinds.

#include "tools/abc/AbcFile.h"

#include <cstdint>

namespace tuvo::abc {

// The code is a one-character string, so both columns share a type; it must be read back through
// uint8_t.
inline const char* const kNsKindNames[][2] = {
    {"private", "\x05"}, {"namespace", "\x08"}, {"package", "\x16"}, {"internal", "\x17"},
    {"protected", "\x18"}, {"explicit", "\x19"}, {"staticprotected", "\x1a"},
};

inline const char* nsKindName(uint8_t k) {
    for (auto& e : kNsKindNames)
        if (uint8_t(e[1][0]) == k)
            return e[0];
    return "?";
}

struct MnKindName {
    const char* name;
    uint8_t kind;
};
inline const MnKindName kMnKinds[] = {
    {"qname", MN_QName}, {"qnamea", MN_QNameA}, {"rtqname", MN_RTQName}, {"rtqnamea", MN_RTQNameA},
    {"rtqnamel", MN_RTQNameL}, {"rtqnamela", MN_RTQNameLA}, {"multiname", MN_Multiname},
    {"multinamea", MN_MultinameA}, {"multinamel", MN_MultinameL}, {"multinamela", MN_MultinameLA},
    {"typename", MN_TypeName},
};

// Indexed by the trait kind itself. Sixteen entries cover every value of its four bits.
inline const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "kind5", "const",
                                       "kind7", "kind8", "kind9", "kind10", "kind11", "kind12", "kind13",
                                       "kind14", "kind15"};

} // namespace tuvo::abc
