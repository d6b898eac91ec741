// The native functions and class descriptions that the builtin block's
// generated tables bind by name (see tools/nativegen): native_<Class>_<name>
// for methods, nativeClass_<cls> for the classes of the native metadata.
#include "vm/builtins/DescribeTypeXml.h"
#include "vm/builtins/ErrorClass.h"
#include "vm/builtins/NamespaceClass.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/BooleanClass.h"
#include "vm/builtins/ClassClass.h"
#include "vm/builtins/FunctionClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/RegExpObject.h"
#include "vm/builtins/StringClass.h"
#include "vm/builtins/TypeDescriptionTree.h"
#include "vm/builtins/XMLObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/GlobalFunctions.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/TypeDescription.h"

namespace tuvo {

// A const at namespace scope has internal linkage by default; declaring it extern first lets other
// translation units link to it.
extern const int builtinBlockNatives;
const int builtinBlockNatives = 1;

namespace {

// Class is the C++ type of the class object and Instance that of its instances. Their sizeof
// values decide where script slots begin, so naming a type that is too small would lay slots over
// native fields.
template <class Class, class Instance>
void describe(NativeClassEntry& e, void* (*create)(void*)) {
    describeNativeClass<Class, Instance>(e, create);
}

// Converts nothing: a value that is not a string, such as null, becomes a null pointer, which the
// global functions below then receive.
String* stringArgument(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

}  // namespace

void nativeClass_ObjectClass(NativeClassEntry& e) { describe<ObjectClass, ScriptObject>(e, &ObjectClass::createClass); }
// The instances of Class are class objects themselves, so their size is that of ClassClosure.
void nativeClass_ClassClass(NativeClassEntry& e) { describe<ClassClass, ClassClosure>(e, &ClassClass::createClass); }
void nativeClass_FunctionClass(NativeClassEntry& e) {
    describe<FunctionClass, FunctionObject>(e, &FunctionClass::createClass);
}
void nativeClass_BooleanClass(NativeClassEntry& e) {
    describe<BooleanClass, ScriptObject>(e, &BooleanClass::createClass);
}
void nativeClass_NamespaceClass(NativeClassEntry& e) {
    describe<NamespaceClass, ScriptObject>(e, &NamespaceClass::createClass);
}
void nativeClass_MethodClosureClass(NativeClassEntry& e) {
    describe<MethodClosureClass, MethodClosure>(e, &createMethodClosureClass);
}
void nativeClass_ErrorClass(NativeClassEntry& e) { describe<ErrorClass, ErrorObject>(e, &ErrorClass::createClass); }
// Shares the ErrorObject instance layout with ErrorClass; only the class object type differs.
void nativeClass_NativeErrorClass(NativeClassEntry& e) {
    describe<NativeErrorClass, ErrorObject>(e, &NativeErrorClass::createClass);
}
void nativeClass_StringClass(NativeClassEntry& e) { describe<StringClass, ScriptObject>(e, &StringClass::createClass); }
void nativeClass_RegExpClass(NativeClassEntry& e) {
    describe<RegExpClass, RegExpObject>(e, &RegExpClass::createClass);
}

// Package functions: the receiver is the global object; the arguments are
// coerced to their declared types.
#define TUVO_STRING_GLOBAL(name)                                                              \
    ScriptValue native_global_##name(MethodEnv* env, int32_t, ScriptValue* argv) {          \
        return stringToValue(globals::name(env->toplevel(), stringArgument(argv[1])));       \
    }
// The name is pasted into both the native's symbol and the globals:: call, so the two must match:
// this line defines native_global_decodeURI, which calls globals::decodeURI.
TUVO_STRING_GLOBAL(decodeURI)
TUVO_STRING_GLOBAL(decodeURIComponent)
TUVO_STRING_GLOBAL(encodeURI)
TUVO_STRING_GLOBAL(encodeURIComponent)
TUVO_STRING_GLOBAL(escape)
TUVO_STRING_GLOBAL(unescape)
#undef TUVO_STRING_GLOBAL

ScriptValue native_global_parseInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The radix is only converted to an int32 here; judging its range is left to
    // globals::parseInt. The result is boxed as a double because a failed parse is NaN.
    return env->core()->doubleToValue(
        globals::parseInt(env->toplevel(), stringArgument(argv[1]), env->core()->valueToInt32(argv[2])));
}
ScriptValue native_global_parseFloat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(globals::parseFloat(env->toplevel(), stringArgument(argv[1])));
}
ScriptValue native_global_isNaN(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The conversion comes first, so a string such as "abc" turns into NaN and the answer is true.
    return boolToValue(globals::isNaN(env->core()->valueToNumber(argv[1])));
}
ScriptValue native_global_isFinite(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(globals::isFinite(env->core()->valueToNumber(argv[1])));
}
ScriptValue native_global_isXMLName(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Passes the raw value on rather than going through stringArgument, so values that are not
    // strings reach the check as they are.
    return boolToValue(globals::isXMLName(env->toplevel(), argv[1]));
}

// The bug fixes the calling code's compatibility record carries, by bug
// number: 504525 (Vector concatenation order) is bit 3 of its flag word,
// 574600 (the result of Vector map) bit 12, 661330 (Array length checks)
// bit 17.
ScriptValue native_global_rizorivu(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t bit;
    switch (env->core()->valueToInt32(argv[1])) {
    case 504525: bit = 3; break;
    case 574600: bit = 12; break;
    case 661330: bit = 17; break;
    // An unlisted number answers false before the flags are looked up, which also means bit is set
    // whenever the code below runs.
    default: return kFalseValue;
    }
    // The lookup may give null, which counts as no fix carried. For 574600 the answer is true only
    // if a record exists and its bit 12 is set.
    CompatibilityFlags* flags = env->core()->currentCompatibilityFlags();
    return boolToValue(flags && flags->isSet(uint32_t(bit)));
}

ScriptValue native_global_getQualifiedClassName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(describeTypeName(env->toplevel(), argv[1]));
}
ScriptValue native_global_describeTypeJSON(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The flag word is converted as a signed int and then reread as unsigned, which keeps all 32
    // bits: -1 becomes 0xFFFFFFFF.
    return describeTypeTree(env->toplevel(), argv[1], uint32_t(env->core()->valueToInt32(argv[2])));
}
ScriptValue native_global_describeType(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    // Builds a bare element tree first; the next step wraps it in the XML object that script code
    // sees.
    XmlElementNode* x = describeTypeXml(tl, argv[1], uint32_t(env->core()->valueToInt32(argv[2])));
    return newXMLObjectFromTree(tl, x)->toValue();
}
ScriptValue native_global_getQualifiedSuperclassName(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* name = describeBaseName(env->toplevel(), argv[1]);
    // A null name stands for a value with no base to report and is turned into script null
    // explicitly.
    return name ? stringToValue(name) : kNullObject;
}

}  // namespace tuvo
