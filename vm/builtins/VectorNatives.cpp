// The native methods of the Vector classes that the builtin block declares,
// bound by name: one definition per operation serves all five storage
// classes (every Vector.<T> class shares Vector$object's).
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/VectorClass.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The receiver of an instance native: the method binds only on vectors.
VectorObject* self(ScriptValue* argv) { return static_cast<VectorObject*>(objectOf(argv[0])); }

// ToInt32 with the bits read back as unsigned, so -1 arrives as 4294967295. As a new length that
// is over the list limit, and resize refuses it through checkNewLength.
uint32_t uintArgument(MethodEnv* env, ScriptValue v) { return uint32_t(env->core()->valueToInt32(v)); }

}  // namespace

// The unparameterized class is described with ObjectVectorObject as its instance type, although
// its construct raises TypeError 1007 instead of making one.
void nativeClass_VectorClass(NativeClassEntry& e) {
    describeNativeClass<VectorClass, ObjectVectorObject>(e, &VectorClass::createClass);
}
// Here and in the entries below, the class object type and the native instance type belong to the
// same element kind; a new storage class needs both.
void nativeClass_ObjectVectorClass(NativeClassEntry& e) {
    describeNativeClass<ObjectVectorClass, ObjectVectorObject>(e, &ObjectVectorClass::createClass);
}
void nativeClass_IntVectorClass(NativeClassEntry& e) {
    describeNativeClass<IntVectorClass, IntVectorObject>(e, &IntVectorClass::createClass);
}
void nativeClass_UIntVectorClass(NativeClassEntry& e) {
    describeNativeClass<UIntVectorClass, UIntVectorObject>(e, &UIntVectorClass::createClass);
}
void nativeClass_DoubleVectorClass(NativeClassEntry& e) {
    describeNativeClass<DoubleVectorClass, DoubleVectorObject>(e, &DoubleVectorClass::createClass);
}
void nativeClass_FloatVectorClass(NativeClassEntry& e) {
    describeNativeClass<FloatVectorClass, FloatVectorObject>(e, &FloatVectorClass::createClass);
}

namespace vectorNatives {

// The result is empty and has the receiver's own class, so a Vector.<T> yields another Vector.<T>
// and not a plain Vector$object.
ScriptValue newThisType(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->newThisType()->toValue(); }
ScriptValue getLength(MethodEnv*, int32_t, ScriptValue* argv) { return uintToValue(self(argv)->length()); }
// argc is not consulted: argv[1] is read without a test, so the call must already hold the
// declared parameter. The same goes for the natives below that read arguments and leave argc
// unnamed.
ScriptValue setLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->setLengthChecked(uintArgument(env, argv[1]));
    return kUndefinedValue;
}
ScriptValue getFixed(MethodEnv*, int32_t, ScriptValue* argv) { return boolToValue(self(argv)->isFixed()); }
// The flag may be set and cleared at any time. Operations such as push and pop test it, while a
// store to an existing element ignores it.
ScriptValue setFixed(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->setFixed(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}
// argc counts the arguments after the receiver, so the values start at argv + 1 and there are
// exactly argc of them. With no arguments the current length comes back, unless the vector is
// fixed, which still raises.
ScriptValue push(MethodEnv*, int32_t argc, ScriptValue* argv) {
    return uintToValue(self(argv)->push(argv + 1, uint32_t(argc)));
}
ScriptValue unshift(MethodEnv*, int32_t argc, ScriptValue* argv) {
    return uintToValue(self(argv)->unshift(argv + 1, uint32_t(argc)));
}
// Elements change places inside the list and the length stays the same, so a fixed vector can be
// reversed.
ScriptValue reverse(MethodEnv*, int32_t, ScriptValue* argv) {
    self(argv)->reverseElements();
    return kUndefinedValue;
}
// The argument order is position, insert count, delete count, source, source index. The insert
// count comes before the delete count, unlike in a script's splice call.
ScriptValue spliceHelper(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->spliceHelper(uintArgument(env, argv[1]), uintArgument(env, argv[2]), uintArgument(env, argv[3]),
                             argv[4], uintArgument(env, argv[5]));
    return kUndefinedValue;
}
ScriptValue filter(MethodEnv*, int32_t, ScriptValue* argv) {
    return self(argv)->filter(argv[1], argv[2])->toValue();
}
ScriptValue map(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->map(argv[1], argv[2])->toValue(); }
ScriptValue pop(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->pop(); }
ScriptValue shift(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->shift(); }
// ToInt32 keeps the sign, because a negative index counts from the end: insertAt(-1, x) on [1, 2,
// 3] resolves to index 2 and gives [1, 2, x, 3].
ScriptValue insertAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->insertAt(env->core()->valueToInt32(argv[1]), argv[2]);
    return kUndefinedValue;
}
// The index is an int (a uint for Vector$uint): its number, exactly.
ScriptValue removeAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // ToInt32 would turn the uint 4294967295 into -1 and remove the last element. Going through a
    // double into 64 bits keeps it positive, so it is reported as out of range.
    return self(argv)->removeAt(int64_t(env->core()->valueToNumber(argv[1])));
}
ScriptValue includes(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv)->includesValue(argv[1]));
}
ScriptValue isEmpty(MethodEnv*, int32_t, ScriptValue* argv) { return boolToValue(self(argv)->getLength() == 0); }
// The class methods (argv[1] the vector, then the callback and the this
// object, or the sort arguments): Array's statics, with the vector as the
// array-like receiver.
ScriptValue every(MethodEnv* env, int32_t argc, ScriptValue* argv) { return native_Array__every(env, argc, argv); }
ScriptValue forEach(MethodEnv* env, int32_t argc, ScriptValue* argv) { return native_Array__forEach(env, argc, argv); }
ScriptValue some(MethodEnv* env, int32_t argc, ScriptValue* argv) { return native_Array__some(env, argc, argv); }
ScriptValue sort(MethodEnv* env, int32_t argc, ScriptValue* argv) { return native_Array__sort(env, argc, argv); }

}  // namespace vectorNatives

// The bindings by name, the same operations for each storage class.
#define TUVO_VECTOR_NATIVE(cls, name, op)                                           \
    ScriptValue native_##cls##_##name(MethodEnv* env, int32_t argc, ScriptValue* argv) { \
        return vectorNatives::op(env, argc, argv);                                  \
    }
// One row for each operation: the second argument completes the bound name and the third picks the
// shared function. For Vector_int, the get_length row defines native_Vector_int_get_length, which
// forwards to vectorNatives::getLength. A new operation needs a function above and a row here.
#define TUVO_VECTOR_NATIVES(cls)                       \
    TUVO_VECTOR_NATIVE(cls, newThisType, newThisType)  \
    TUVO_VECTOR_NATIVE(cls, get_length, getLength)     \
    TUVO_VECTOR_NATIVE(cls, set_length, setLength)     \
    TUVO_VECTOR_NATIVE(cls, get_fixed, getFixed)       \
    TUVO_VECTOR_NATIVE(cls, set_fixed, setFixed)       \
    TUVO_VECTOR_NATIVE(cls, push, push)                \
    TUVO_VECTOR_NATIVE(cls, _reverse, reverse)         \
    TUVO_VECTOR_NATIVE(cls, _spliceHelper, spliceHelper) \
    TUVO_VECTOR_NATIVE(cls, unshift, unshift)          \
    TUVO_VECTOR_NATIVE(cls, _filter, filter)           \
    TUVO_VECTOR_NATIVE(cls, _map, map)                 \
    TUVO_VECTOR_NATIVE(cls, pop, pop)                  \
    TUVO_VECTOR_NATIVE(cls, shift, shift)              \
    TUVO_VECTOR_NATIVE(cls, insertAt, insertAt)        \
    TUVO_VECTOR_NATIVE(cls, removeAt, removeAt)        \
    TUVO_VECTOR_NATIVE(cls, includes, includes)        \
    TUVO_VECTOR_NATIVE(cls, isEmpty, isEmpty)          \
    TUVO_VECTOR_NATIVE(cls, _every, every)             \
    TUVO_VECTOR_NATIVE(cls, _forEach, forEach)         \
    TUVO_VECTOR_NATIVE(cls, _some, some)               \
    TUVO_VECTOR_NATIVE(cls, _sort, sort)
// Each use defines the full set of functions for one class. A Vector.<T> needs no line of its own,
// since it runs the Vector_object set.
TUVO_VECTOR_NATIVES(Vector_object)
TUVO_VECTOR_NATIVES(Vector_int)
TUVO_VECTOR_NATIVES(Vector_uint)
TUVO_VECTOR_NATIVES(Vector_double)
TUVO_VECTOR_NATIVES(Vector_float)
#undef TUVO_VECTOR_NATIVES
#undef TUVO_VECTOR_NATIVE

}  // namespace tuvo
