// Translation of one method body of an ABC block into a C++ function over
// the VM's compiled-code support routines (vm/exec/CompiledCode.h).
//
// The body keeps the method's registers, scope stack and operand stack in
// arrays of value words; the translator knows the operand-stack and
// scope-stack depth at every reachable instruction (verified code has one
// depth per position), so every instruction becomes one statement on fixed
// array elements, and branches become gotos. Parameters and the result
// cross the function's boundary in their declared native representation.
#pragma once

#include <cstdint>
#include <string>

#include "tools/abc/AbcFile.h"
#include "tools/aot/SupportRoutines.h"

namespace tuvo::aot {

// The block's string at index i, or the empty string for an index past the
// table (the translator reads names from blocks it has not verified).
inline const std::string& abcString(const abc::AbcFile& f, uint32_t i) {
    static const std::string empty;
    return i < f.strings.size() ? f.strings[i] : empty;
}

// The native representation of a declared type (see CompiledCode.h).
enum class Kind : char {
    Value = 'A',      // *, Object (and void as a result)
    Int = 'I',
    Uint = 'U',
    Boolean = 'B',
    Number = 'D',
    Float = 'F',
    String = 'S',
    Namespace = 'N',
    Object = 'O',     // every other class type
};

Kind kindOfType(const abc::AbcFile& f, uint32_t multiname);
// Whether a trait is no slot, or a slot whose declared value is zero memory
// (0, false, null), which a new object already holds; a constant's value,
// a Number's NaN and an untyped slot's undefined are not.
bool startsAsZeros(const abc::AbcFile& f, const abc::Trait& t);
const char* cppType(Kind k);

// A method's signature shape: result kind, parameter kinds, and whether it
// takes extra arguments (rest or `arguments`). One invoker per shape.
struct SignatureShape {
    Kind result = Kind::Value;
    std::string params;  // one Kind letter per declared parameter
    bool extra = false;
    std::string key() const { return std::string(1, char(result)) + params + (extra ? "+" : ""); }
};

SignatureShape shapeOf(const abc::AbcFile& f, uint32_t method);

class BlockClasses;

struct TranslateOptions {
    bool interruptPolls = true;  // back-edge polls
    bool initializer = false;    // the method gives the slots of a class, instance or script their declared values
    const BlockClasses* classes = nullptr;
    // The count of property access and call sites (their inline caches)
    // of the body's part; the body's sites are numbered from it on. Null:
    // no sites.
    uint32_t* siteCount = nullptr;
    // Where the part's sites begin in the block's site table (an
    // expression of the generated code; empty: at the start).
    std::string siteBase;
};

// Writes the function `functionName` for the body; false (with the reason)
// when the body uses an instruction the translator does not handle.
bool translateMethod(const abc::AbcFile& f, const abc::MethodBody& body, const std::string& functionName,
                     const TranslateOptions& options, std::string& out, std::string& reason);

// The C++ parameter list of a body with this shape (for declarations).
std::string bodyParameters(const SignatureShape& shape);
// The invoker of a shape: ScriptValue name(MethodEnv*, int32_t, ScriptValue*).
std::string invokerSource(const SignatureShape& shape, const std::string& name);

// A native's typed entry for calls that pass the first kinds.size() of its
// `params` declared parameters, in the representations of `kinds` (Kind
// letters): ScriptValue name(ScriptValue self, the arguments, MethodEnv*
// env), which boxes them and calls the handler (aotCallNativeTyped); the
// entry serves every native whose parameters begin so.
std::string nativeEntryName(const std::string& kinds, size_t params);
std::string nativeEntrySource(const std::string& kinds, size_t params);
// The most parameters a native has for typed entries (the arguments live in
// the entry's frame).
constexpr size_t kTypedEntryParameters = 8;

}  // namespace tuvo::aot
