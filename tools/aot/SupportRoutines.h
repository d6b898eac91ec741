// The support routines of compiled code as the translator names them: the
// list of vm/exec/CompiledRoutines.def, which also declares them to the VM.
// The code text the translator writes passes through `calls` (or, for a
// routine name on its own, `routine`), checked while the translator
// compiles: every routine the text names must be in the list, so a routine
// renamed or removed there fails this build instead of the generated code's
// (which may only show when some block happens to need it).
#pragma once

#include <string_view>

namespace tuvo::aot {

struct SupportRoutine {
    std::string_view name;
    // Runs no script code and allocates nothing (element views stay valid).
    bool leaf;
};

inline constexpr SupportRoutine kSupportRoutines[] = {
#define TUVO_ROUTINE(result, name, parameters) {#name, false},
#define TUVO_INLINE_ROUTINE(name) {#name, false},
#define TUVO_LEAF_ROUTINE(name) {#name, true},
#include "vm/exec/CompiledRoutines.def"
#undef TUVO_LEAF_ROUTINE
#undef TUVO_INLINE_ROUTINE
#undef TUVO_ROUTINE
};

constexpr const SupportRoutine* findSupportRoutine(std::string_view name) {
    for (const SupportRoutine& r : kSupportRoutines)
        if (r.name == name)
            return &r;
    return nullptr;
}

namespace routine_check {

// Names generated code calls that are not support routines: the value-word
// constructors of vm/core/ScriptValue.h and C++'s own conversions.
inline constexpr std::string_view kOtherCallees[] = {
    "boolToValue", "intToValue", "uintToValue", "double",   "float",    "int8_t", "int16_t",          "int32_t",
    "int64_t",     "uint8_t",    "uint16_t",    "uint32_t", "uint64_t", "bool",   "reinterpret_cast", "static_cast",
};

constexpr bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Not constexpr: reaching it in a constant evaluation is the build error,
// and its name says why.
inline void nameMissingFromCompiledRoutinesList() {}

// Every identifier that starts with "aot" and a capital, and every
// identifier called (followed by '(' or a template's '<') that is not a
// member (after '.', '->' or '::'), must be a listed routine or one of
// the other callees.
consteval bool namesOnlyListedRoutines(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (!isIdentifierStart(text[i]) || (i > 0 && isIdentifierPart(text[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && isIdentifierPart(text[end]))
            ++end;
        std::string_view name = text.substr(i, end - i);
        bool member = (i >= 1 && text[i - 1] == '.') || (i >= 2 && text.substr(i - 2, 2) == "->") ||
                      (i >= 2 && text.substr(i - 2, 2) == "::");
        bool called = end < text.size() && (text[end] == '(' || text[end] == '<');
        bool aotName = name.size() > 3 && name.substr(0, 3) == "aot" && name[3] >= 'A' && name[3] <= 'Z';
        if ((aotName || (called && !member)) && !findSupportRoutine(name)) {
            bool other = false;
            for (std::string_view o : kOtherCallees)
                other = other || o == name;
            if (!other || aotName) {
                nameMissingFromCompiledRoutinesList();
                return false;
            }
        }
        i = end;
    }
    return true;
}

}  // namespace routine_check

// Code text that names support routines, checked against the list when the
// translator compiles.
// GCC's undefined-behaviour sanitizer puts null checks on the list's
// member reads that its constant evaluation cannot fold, so under the
// sanitizers (whose builds also define __SANITIZE_ADDRESS__) the texts pass
// unchecked; every other build checks them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TUVO_CHECK_SUPPORT_ROUTINE_NAMES 0
#else
#define TUVO_CHECK_SUPPORT_ROUTINE_NAMES 1
#endif

consteval const char* calls(const char* text) {
#if TUVO_CHECK_SUPPORT_ROUTINE_NAMES
    routine_check::namesOnlyListedRoutines(text);
#endif
    return text;
}

// A routine's name on its own.
consteval const char* routine(const char* name) {
#if TUVO_CHECK_SUPPORT_ROUTINE_NAMES
    if (!findSupportRoutine(name))
        routine_check::nameMissingFromCompiledRoutinesList();
#endif
    return name;
}

}  // namespace tuvo::aot
