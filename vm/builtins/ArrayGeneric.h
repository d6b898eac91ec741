// The generic algorithms of Array's statics: they work on any object with a
// length and indexed elements (the receiver comes as a value, so that the
// prototype functions can be applied to anything), with fast paths for
// dense Arrays. The Vector classes reuse the iteration ones.
//
// Lengths are read through getLength (an overriding getter of a subclass
// counts), elements through getIndexProperty (a hole reads what the
// prototype chain has). Over a long span of an Array, or of a plain object,
// only the indexes actually present on the object and its prototypes are
// visited, so that a sparse array of length 4e9 costs what it holds; holes
// then stay holes.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ArrayObject;
class ScriptObject;
class Toplevel;

// Spans at or above this are walked by present index when the object allows.
constexpr uint32_t kArrayWalkThreshold = 1u << 16;

enum class ArrayIteration { Every, Some, ForEach, Filter, Map };

// The length a script sees, and its assignment (through the public
// "length" property for everything but an Array's own length field).
uint32_t arrayLengthOf(ScriptObject* o);
void setArrayLengthOf(ScriptObject* o, uint32_t n);
// Whether the indexes present on o and its prototypes tell all its
// elements (Arrays and plain objects all the way up), and the span is long
// enough to make walking them worthwhile.
bool walkByPresentIndex(ScriptObject* o, uint64_t span);

ScriptValue arrayPop(Toplevel* tl, ScriptValue o);
ScriptValue arrayReverse(Toplevel* tl, ScriptValue o);
ArrayObject* arrayConcat(Toplevel* tl, ScriptValue o, ScriptObject* args);
ScriptValue arrayShift(Toplevel* tl, ScriptValue o);
// Null for a receiver that is not an object.
ArrayObject* arraySlice(Toplevel* tl, ScriptValue o, double start, double end);
uint32_t arrayUnshift(Toplevel* tl, ScriptValue o, ScriptObject* args);
// Null without arguments or for a receiver that is not an object.
ArrayObject* arraySplice(Toplevel* tl, ScriptValue o, ScriptObject* args);
int32_t arrayIndexOf(Toplevel* tl, ScriptValue o, ScriptValue search, int32_t from);
int32_t arrayLastIndexOf(Toplevel* tl, ScriptValue o, ScriptValue search, int32_t from);
// Every and Some answer a Boolean, ForEach undefined, Filter and Map a new
// Array. TypeError 1510 (all but Map) for a method closure callback with a
// this object that is not null.
ScriptValue arrayIterate(Toplevel* tl, ArrayIteration kind, ScriptValue o, ScriptValue callback,
                         ScriptValue thisObject);

}  // namespace tuvo
