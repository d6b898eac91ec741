/*
 * Converts values in both directions between scripts and the telemetry stream. Going out, the
 * constructor runs the AMF3 writer at once and keeps the bytes, so write has only a finished
 * buffer to copy. Coming in, tlmToScriptValue walks the decoded request tree recursively and
 * builds script objects, with one table of made objects shared by the whole walk.
 */
#include "player/telemetry/ScriptTlmValue.h"

#include <unordered_map>

#include "player/core/PlayerTopScope.h"
#include "player/net/amf0/PlayerAmf3Coders.h"
#include "player/telemetry/TlmReader.h"
#include "player/telemetry/TlmValueCopy.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteVectorWriter.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Script objects made so far, by the value they came from. The objects
// are reachable from the result under construction (each is stored in its
// parent before its own members are converted), which the caller's stack
// holds.
using MadeObjects = std::unordered_map<const TlmReadValue*, ScriptValue>;

ScriptValue convert(const TlmReadValue& v, Toplevel* toplevel, MadeObjects& made, int32_t depth) {
    using Kind = TlmReadValue::Kind;
    ExecCore* core = toplevel->core();
    switch (v.kind) {
    case Kind::Null: return kNullObject;
    case Kind::Boolean: return boolToValue(v.boolean);
    case Kind::Integer: return intToValue(v.integer);
    case Kind::Double: return core->doubleToValue(v.number);
    case Kind::String:
        return stringToValue(core->internStringUTF8(reinterpret_cast<const uint8_t*>(v.text.data()),
                                                    int32_t(v.text.size())));
    case Kind::Array:
    case Kind::Object: break;
    default: return kUndefinedValue;
    }
    // Only Arrays and Objects get this far. A hit can be an object whose members are still being
    // filled in, which is how a value that contains itself ends its recursion.
    auto found = made.find(&v);
    if (found != made.end())
        return found->second;
    // The reader bounds nesting already; this only guards the stack.
    if (depth > TlmReader::kMaxDepth)
        return kUndefinedValue;
    if (v.kind == Kind::Array) {
        ArrayObject* a = newArray(toplevel, uint32_t(v.values.size()));
        ScriptValue result = objectToValue(a);
        // Entered before the elements are converted: an Array that holds itself then finds this
        // entry and gets the same script Array as its element.
        made.emplace(&v, result);
        for (size_t i = 0; i < v.values.size(); ++i)
            a->setIndexProperty(uint32_t(i), v.values[i] ? convert(*v.values[i], toplevel, made, depth + 1)
                                                         : kUndefinedValue);
        return result;
    }
    ScriptObject* o = static_cast<ObjectClass*>(toplevel->objectClass())->createPlainObject();
    ScriptValue result = objectToValue(o);
    made.emplace(&v, result);
    // Names and values pair up by position and the shorter list ends the loop: three values with
    // two names give two members. A null value still sets its key, to undefined.
    for (size_t i = 0; i < v.values.size() && i < v.names.size(); ++i) {
        const std::string& name = v.names[i];
        String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
        o->setKeyProperty(stringToValue(key),
                          v.values[i] ? convert(*v.values[i], toplevel, made, depth + 1) : kUndefinedValue);
    }
    return result;
}

}  // namespace

ScriptTlmValue::ScriptTlmValue(PlayerTopScope* toplevel, ScriptValue value) {
    ByteVectorWriter sink(toplevel, bytes_);
    CatchFrame frame(toplevel->core());
    try {
        PlayerAmf3Writer writer(toplevel, sink);
        writer.writeValue(value);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        // The writer may have stored part of the value before the error, and half an AMF3 value
        // must not reach the stream, so all of it is dropped.
        bytes_.clear();
    }
}

void ScriptTlmValue::write(TlmWriter& writer) const { copyAmf3Value(writer, bytes_.data(), bytes_.size()); }

ScriptTlmValue scriptValueToTlm(PlayerTopScope* toplevel, ScriptValue value) { return ScriptTlmValue(toplevel, value); }

ScriptValue tlmToScriptValue(const TlmReadValue& value, Toplevel* toplevel) {
    MadeObjects made;
    return convert(value, toplevel, made, 0);
}

}  // namespace tuvo
