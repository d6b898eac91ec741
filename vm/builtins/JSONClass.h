// The native half of JSON: the parser behind JSON.parse and the writer
// behind JSON.stringify (the script half checks the arguments, computes the
// indentation gap and the property list, and runs the reviver).
//
// The parser reads the text's own characters in the width the string keeps
// them (no copy of the text) with one token of look-ahead;
// every fault is SyntaxError 1132, deep nesting the VM's stack-overflow
// error. The writer applies toJSON and the replacer per value, writes
// declared (sealed) readable members before dynamic ones, leaves out
// members marked [Transient], raises TypeError 1129 for cycles, and refuses
// text past the string length limit with Error 1000 instead of aborting.
#pragma once

#include "vm/core/ScriptValue.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class ArrayObject;
class FunctionObject;
class String;
class Toplevel;

// JSON has no instances: constructing it raises ArgumentError 2012.
class JSONClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit JSONClass(DispatchTable* vt);
};

// The value of a JSON text.
ScriptValue parseJson(Toplevel* toplevel, String* text);

// The JSON text of value, or null when it writes nothing (undefined, a
// function). propertyList (names of the members to write, in order) and
// replacer may be null; gap is the indentation ("" for none).
String* stringifyJson(Toplevel* toplevel, ScriptValue value, ArrayObject* propertyList, ScriptValue replacer,
                      String* gap);

}  // namespace tuvo
