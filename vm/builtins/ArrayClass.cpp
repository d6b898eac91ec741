/*
 * Sets up the Array class object and connects the Array natives to the C++ code that does the
 * work. Native creation goes through createArray, which places an ArrayObject in collector memory
 * and gives it the prototype built by the constructor. Instance natives take the array from
 * argv[0] and mostly call ArrayObject directly, while the generic ones pass argv[1], which need
 * not be an Array, to the algorithms of ArrayGeneric. The natives convert arguments and results
 * and keep no state of their own.
 */
#include "vm/builtins/ArrayClass.h"

#include "BuiltinClassNumbers.h"

#include <cmath>
#include <new>

#include "vm/builtins/ArrayGeneric.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/lists/ListSupport.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// The class object

void* ArrayClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    // The object is constructed in place in memory from the table's own collector, sized by the
    // class's traits, so it must not be released with delete.
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ArrayClass(t);
}

ArrayClass::ArrayClass(DispatchTable* vt) : ClassClosure(vt, &ArrayObject::create) {
    // The prototype is an empty Array whose own prototype is Object's.
    setPrototype(toplevel()->objectPrototype());
    // This instance must be made while Object's prototype is still set on the class. Setting the
    // final prototype first would leave nothing to link it to.
    auto* proto = static_cast<ScriptObject*>(ArrayObject::create(this));
    // Its table records enumerability: the prototype functions are hidden.
    proto->initDynamicTable(32);
    // From here on, createArray hands this object to each array it makes.
    setPrototype(proto);
}

ArrayClass* ArrayClass::of(Toplevel* toplevel) { return static_cast<ArrayClass*>(toplevel->builtinClass(kClassArray)); }

ArrayObject* ArrayClass::createArray(uint32_t capacity) {
    // Checked before allocating, so a refused capacity leaves no half-built array behind.
    if (capacity >= kListLengthLimit)
        toplevel()->raiseError(kErrorOutOfMemory);
    DispatchTable* it = instanceTable();
    void* mem = ScriptObject::allocate(gcOf(this), it->traits());
    return ::new (mem) ArrayObject(it, prototype(), capacity);
}

ArrayObject* ArrayClass::createArrayFromValues(const ScriptValue* values, uint32_t count) {
    ArrayObject* a = createArray(count);
    // With a count of 0 values may be null, so push is not called at all.
    if (count)
        a->push(values, count);
    return a;
}

void nativeClass_ArrayClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ArrayClass::createClass);
    // Size and slot offset are the same number: script slots start right after the C++ object.
    // Both follow sizeof, so a new C++ field moves the slots with it, as long as the size fits 16
    // bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ArrayClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ArrayObject));
}

// ---------------------------------------------------------------------------
// Instance natives (the receiver is an Array or an instance of a subclass)

namespace {

// The cast is unchecked: use it only in natives whose receiver is known to be an Array. The
// generic natives have the class object in argv[0] instead.
ArrayObject* receiverArray(ScriptValue* argv) { return static_cast<ArrayObject*>(objectOf(argv[0])); }

}  // namespace

ScriptValue native_Array_get_length(MethodEnv*, int32_t, ScriptValue* argv) {
    // Lengths use the full unsigned range, so 4294967295 must not be returned as a signed -1.
    return uintToValue(receiverArray(argv)->length());
}

ScriptValue native_Array__setLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The qualified call skips any override in a subclass. The cast back to unsigned restores
    // large lengths: 4294967295 converts to -1 and then to 4294967295 again.
    receiverArray(argv)->ArrayObject::setLength(uint32_t(env->core()->valueToInt32(argv[1])));
    return kUndefinedValue;
}

ScriptValue native_Array_push(MethodEnv*, int32_t argc, ScriptValue* argv) {
    // argc does not count the receiver, so the values start at argv + 1 and number exactly argc.
    return uintToValue(receiverArray(argv)->push(argv + 1, uint32_t(argc)));
}

ScriptValue native_Array_pop(MethodEnv*, int32_t, ScriptValue* argv) { return receiverArray(argv)->pop(); }

ScriptValue native_Array_unshift(MethodEnv*, int32_t argc, ScriptValue* argv) {
    return uintToValue(receiverArray(argv)->unshift(argv + 1, uint32_t(argc)));
}

ScriptValue native_Array_insertAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    receiverArray(argv)->insertAt(env->core()->valueToInt32(argv[1]), argv[2]);
    return kUndefinedValue;
}

ScriptValue native_Array_removeAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return receiverArray(argv)->removeAt(env->core()->valueToInt32(argv[1]));
}

ScriptValue native_Array_includes(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The search shares arrayIndexOf, so a missing element counts as undefined here too, and
    // values compare by strict equality.
    return boolToValue(arrayIndexOf(env->toplevel(), argv[0], argv[1], 0) >= 0);
}

ScriptValue native_Array_isEmpty(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(objectOf(argv[0])->getLength() == 0);
}

// ---------------------------------------------------------------------------
// Generic natives: (class, o, ...)

ScriptValue native_Array__pop(MethodEnv* env, int32_t, ScriptValue* argv) { return arrayPop(env->toplevel(), argv[1]); }

ScriptValue native_Array__reverse(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayReverse(env->toplevel(), argv[1]);
}

ScriptValue native_Array__concat(MethodEnv* env, int32_t, ScriptValue* argv) {
    // arrayConcat returns an array even for a null object, so the result needs no null check,
    // unlike slice and splice below.
    return arrayConcat(env->toplevel(), argv[1], asObject(argv[2]))->toValue();
}

ScriptValue native_Array__shift(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayShift(env->toplevel(), argv[1]);
}

ScriptValue native_Array__slice(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    // The bounds stay doubles so that NaN, infinities and values beyond 32 bits reach the clamping
    // in arraySlice unchanged.
    ArrayObject* a = arraySlice(env->toplevel(), argv[1], c->valueToNumber(argv[2]), c->valueToNumber(argv[3]));
    return a ? a->toValue() : kNullObject;
}

ScriptValue native_Array__unshift(MethodEnv* env, int32_t, ScriptValue* argv) {
    return uintToValue(arrayUnshift(env->toplevel(), argv[1], asObject(argv[2])));
}

ScriptValue native_Array__splice(MethodEnv* env, int32_t, ScriptValue* argv) {
    ArrayObject* a = arraySplice(env->toplevel(), argv[1], asObject(argv[2]));
    return a ? a->toValue() : kNullObject;
}

ScriptValue native_Array__indexOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(arrayIndexOf(env->toplevel(), argv[1], argv[2], env->core()->valueToInt32(argv[3])));
}

ScriptValue native_Array__lastIndexOf(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // argc leaves out argv[0], so argv[3] exists only when argc is at least 3.
    int32_t from = argc >= 3 ? env->core()->valueToInt32(argv[3]) : 0;
    return intToValue(arrayLastIndexOf(env->toplevel(), argv[1], argv[2], from));
}

ScriptValue native_Array__every(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The five iteration natives differ only in the kind they pass. argv[2] is the callback and
    // argv[3] the object it is called on.
    return arrayIterate(env->toplevel(), ArrayIteration::Every, argv[1], argv[2], argv[3]);
}
ScriptValue native_Array__some(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayIterate(env->toplevel(), ArrayIteration::Some, argv[1], argv[2], argv[3]);
}
ScriptValue native_Array__forEach(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayIterate(env->toplevel(), ArrayIteration::ForEach, argv[1], argv[2], argv[3]);
}
ScriptValue native_Array__filter(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayIterate(env->toplevel(), ArrayIteration::Filter, argv[1], argv[2], argv[3]);
}
ScriptValue native_Array__map(MethodEnv* env, int32_t, ScriptValue* argv) {
    return arrayIterate(env->toplevel(), ArrayIteration::Map, argv[1], argv[2], argv[3]);
}

}  // namespace tuvo
