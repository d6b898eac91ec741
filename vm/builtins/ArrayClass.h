// The class object of Array and the natives of its script half.
//
// Native code makes arrays here:
//
//     ArrayObject* a = ArrayClass::of(toplevel)->createArray(n);  // room for n
//     a->push(value);                       // appends at the length
//     a->set(i, value); a->get(i); a->length();
//     ArrayObject* b = newArray(toplevel, values, count);  // a copy of values
//
// Calling Array as a function constructs, as `new Array(...)` does (the
// script constructor handles the length and element arguments).
#pragma once

#include <cstdint>

#include "vm/builtins/ArrayObject.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;

class ArrayClass : public ClassClosure {
public:
    // The sort options (the class's constants).
    enum SortOption : uint32_t {
        kCaseInsensitive = 1,
        kDescending = 2,
        kUniqueSort = 4,
        kReturnIndexedArray = 8,
        kNumeric = 16,
    };

    static void* createClass(void* classTable);
    explicit ArrayClass(DispatchTable* vt);
    // The Array class object of a Toplevel.
    static ArrayClass* of(Toplevel* toplevel);

    // A new empty Array (length 0) with room for at least capacity elements
    // before its dense part grows. A capacity the heap cannot give raises
    // Error 1000.
    ArrayObject* createArray(uint32_t capacity = 0);
    // A new dense Array holding the count values in order; values may be
    // null when count is 0.
    ArrayObject* createArrayFromValues(const ScriptValue* values, uint32_t count);
    ScriptObject* newArrayFromValues(const ScriptValue* values, uint32_t count) override {
        return createArrayFromValues(values, count);
    }

    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
};

// Shorthands of the two creation operations for native code.
inline ArrayObject* newArray(Toplevel* toplevel, uint32_t capacity = 0) {
    return ArrayClass::of(toplevel)->createArray(capacity);
}
inline ArrayObject* newArray(Toplevel* toplevel, const ScriptValue* values, uint32_t count) {
    return ArrayClass::of(toplevel)->createArrayFromValues(values, count);
}

// The natives of the script half: argv[0] is the receiver (the class object
// for the statics, whose own first argument is the object worked on).
ScriptValue native_Array_get_length(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__setLength(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_push(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_pop(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_unshift(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_insertAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_removeAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_includes(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array_isEmpty(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__pop(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__reverse(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__concat(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__shift(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__slice(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__unshift(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__splice(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__indexOf(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__lastIndexOf(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__every(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__filter(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__forEach(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__map(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__some(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__sort(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Array__sortOn(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
