// Typed element access in compiled bodies: a[i] reads and writes and
// a.length where the translator knows `a` holds a Vector.<int>,
// Vector.<uint>, Vector.<Number>, an object vector or an Array (or null), and
// the index is an int, a uint, an exact integer sum or a Number. The code
// reads and writes in place through vm/exec/CompiledElements.h where the
// receiver, index and element allow it, and otherwise takes exactly the
// late-bound route the value-word form takes.
#pragma once

#include <cstdint>
#include <string>

#include "tools/abc/AbcFile.h"
#include "tools/aot/WorkingValueTypes.h"

namespace tuvo::aot {

// An index type the element access takes (a Boolean index names the
// property "true" or "false", not an element).
inline bool isIndexType(Ty t) { return t == Ty::I || t == Ty::U || t == Ty::L || t == Ty::D; }
// The type an element of a receiver of type t is read as: I, U, D or V.
Ty elementTypeOf(Ty receiver);
// Whether the name of a getproperty is `length` in a namespace (set)
// holding the public namespace: on a vector or an Array, its length.
bool isLengthName(const abc::AbcFile& f, uint32_t index);

// The operands of one access, as the body names them.
struct ElementSite {
    Ty receiver;                // VI, VU, VD, VO or A
    std::string object;         // the receiver's value word (the slice's first word)
    std::string index;          // the index as a uint64_t expression (aotDoubleIndex and the like)
    std::string boxIndex;       // a statement that puts the index's value word into its slice word
    uint32_t name;              // the instruction's multiname
};

// The statement of a read into `result` (a variable of elementTypeOf's
// representation; for V the slice's first word itself).
std::string elementRead(const ElementSite& site, const std::string& result);
// The statement of a write. `native`: the value in the element's machine
// form for a numeric vector (empty: the value is a value word); `value` its
// value word's slice word and `boxValue` a statement that fills it.
std::string elementWrite(const ElementSite& site, const std::string& native, const std::string& value,
                         const std::string& boxValue);
// The statement of a length read into `result` (a uint32_t variable);
// the slice's first word holds the receiver.
std::string lengthRead(Ty receiver, const std::string& object, uint32_t name, const std::string& result);

}  // namespace tuvo::aot
