// Values crossing between ActionScript 3 (script values) and the legacy
// model (Raz1Values), wherever legacy machinery serves script content: AMF0
// and remoting, shared objects, LocalConnection, connection calls.
//
// Object graphs convert with a table from source objects to their results,
// so shared references and cycles map to one object; the conversion walks
// the graph with a work list of its own, so that no depth of nesting can
// exhaust the machine stack.
#pragma once

#include "player/legacy/Raz1Value.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class ExecCore;
class PointerHashtable;
class Toplevel;

// A script value as a legacy value. With a table, objects become new legacy
// Objects holding their enumerable dynamic properties (converted the same
// way); without one, an object becomes a legacy wrapper of the script value
// (kind 39).
Raz1Value atomToScriptAtom(Toplevel* toplevel, ScriptValue value, PointerHashtable* table);

class Raz1Bridge {
public:
    // A legacy value as a script value (with a fresh table).
    static ScriptValue toScriptValue(Toplevel* toplevel, Raz1Value value);
    static ScriptValue toScriptValueWithTable(Toplevel* toplevel, Raz1Value value, PointerHashtable* table);
    // Primitives only; undefined for every object.
    static ScriptValue primitiveToScriptValue(ExecCore* core, Raz1Value value);
};

}  // namespace tuvo
