// The native class objects of Object, Class, Function, Boolean and the
// error classes, booted in a test block whose classes carry them.
#include "vm/builtins/ErrorClass.h"
#include "vm/builtins/BooleanClass.h"
#include "vm/builtins/ClassClass.h"
#include "vm/builtins/FunctionClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/builtins/tests/NativeClassTestSupport.h"

namespace tuvo::test {
namespace {

class BuiltinClassesTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        tb = makeBlock(kBuiltinClassCount);
        std::vector<NativeClassRow> rows = {{kClassObject, nativeClass_ObjectClass},
                                            {kClassClass, nativeClass_ClassClass},
                                            {kClassFunction, nativeClass_FunctionClass},
                                            {kClassBoolean, nativeClass_BooleanClass},
                                            {kClassMethodClosure, nativeClass_MethodClosureClass},
                                            {kClassError, nativeClass_ErrorClass}};
        for (uint32_t i = kClassDefinitionError; i <= kClassArgumentError; ++i)
            rows.push_back({i, nativeClass_NativeErrorClass});
        describeNativeClasses(*tb, rows);
        ASSERT_NE(boot(*tb), nullptr);
    }
    // Calls a native with the class (or receiver) and the arguments.
    ScriptValue callNative(ScriptValue (*native)(MethodEnv*, int32_t, ScriptValue*), std::vector<ScriptValue> args) {
        return native(toplevel->mainEnv(), int32_t(args.size()) - 1, args.data());
    }
    std::unique_ptr<TestBlock> tb;
};

TEST_F(BuiltinClassesTest, ErrorPrototypesAndInstances) {
    ClassClosure* error = toplevel->builtinClass(kClassError);
    ClassClosure* typeError = toplevel->builtinClass(kClassTypeError);
    Traits* errorTraits = error->instanceTraits();
    // Error's prototype is an Error whose prototype is Object's.
    EXPECT_TRUE(core->isType(error->prototype()->toValue(), errorTraits));
    EXPECT_EQ(error->prototype()->proto(), toplevel->objectPrototype());
    // A subclass's prototype is a plain object.
    EXPECT_FALSE(core->isType(typeError->prototype()->toValue(), errorTraits));
    EXPECT_EQ(typeError->prototype()->proto(), error->prototype());
    // Raised errors are error instances of their class, with their id.
    ScriptValue e = thrown([&] { toplevel->raiseTypeError(kErrorNullObject); });
    EXPECT_EQ(errorOf(e), "TypeError 1009");
    EXPECT_TRUE(typeError->isInstance(e));
    EXPECT_TRUE(error->isInstance(e));
    // Without stack traces switched on and no debugger, none is captured.
    EXPECT_EQ(static_cast<ErrorObject*>(objectOf(e))->stackTrace(), nullptr);
}

TEST_F(BuiltinClassesTest, FunctionClassObjectClassAndClassClass) {
    auto* fc = static_cast<FunctionClass*>(toplevel->functionClass());
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->prototype()->proto(), toplevel->objectPrototype());
    // Function with no argument makes an empty function; with one it
    // refuses to compile source text.
    ScriptValue none[1] = {fc->toValue()};
    ScriptValue f = fc->construct(0, none);
    ASSERT_TRUE(isObjectValue(f));
    ScriptValue callArgs[1] = {kUndefinedValue};
    EXPECT_EQ(objectOf(f)->call(0, callArgs), kUndefinedValue);
    ScriptValue src[2] = {fc->toValue(), key("return 1")};
    EXPECT_EQ(errorOf([&] { fc->construct(1, src); }), "EvalError 1066");
    EXPECT_EQ(errorOf([&] { fc->call(1, src); }), "EvalError 1066");
    // Object called with a value gives it back, without one a new object.
    ClassClosure* object = toplevel->objectClass();
    ScriptValue withValue[2] = {object->toValue(), key("x")};
    EXPECT_EQ(object->call(1, withValue), key("x"));
    ScriptValue plain = object->call(0, withValue);
    EXPECT_EQ(objectOf(plain)->proto(), toplevel->objectPrototype());
    // Class cannot be constructed.
    ScriptValue c[1] = {toplevel->classClass()->toValue()};
    EXPECT_EQ(errorOf([&] { toplevel->classClass()->construct(0, c); }), "TypeError 1115");
    // Boolean of a non-empty string is true, of nothing false.
    ClassClosure* boolean = toplevel->builtinClass(kClassBoolean);
    ScriptValue b[2] = {boolean->toValue(), key("false")};
    EXPECT_EQ(boolean->construct(1, b), kTrueValue);
    EXPECT_EQ(boolean->construct(0, b), kFalseValue);
    // apply: null arguments call with none; a number is refused.
    EXPECT_EQ(callNative(native_Function_apply, {f, kNullObject, kNullObject}), kUndefinedValue);
    EXPECT_EQ(errorOf([&] { callNative(native_Function_apply, {f, kNullObject, intToValue(3)}); }), "TypeError 1116");
}

TEST_F(BuiltinClassesTest, ObjectNatives) {
    ScriptValue cls = toplevel->objectClass()->toValue();
    // Made with a capacity, as literals are: its table records enumerability.
    ScriptObject* o = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    o->setKeyProperty(key("own"), intToValue(1));
    toplevel->objectPrototype()->setKeyProperty(key("inherited"), intToValue(2));
    EXPECT_EQ(callNative(native_Object__hasOwnProperty, {cls, o->toValue(), key("own")}), kTrueValue);
    EXPECT_EQ(callNative(native_Object__hasOwnProperty, {cls, o->toValue(), key("inherited")}), kFalseValue);
    EXPECT_EQ(callNative(native_Object__hasOwnProperty, {cls, kNullObject, key("own")}), kFalseValue);
    EXPECT_EQ(callNative(native_Object__propertyIsEnumerable, {cls, o->toValue(), key("own")}), kTrueValue);
    callNative(native_Object__setPropertyIsEnumerable, {cls, o->toValue(), key("own"), kFalseValue});
    EXPECT_EQ(callNative(native_Object__propertyIsEnumerable, {cls, o->toValue(), key("own")}), kFalseValue);
    EXPECT_EQ(callNative(native_Object__hasOwnProperty, {cls, o->toValue(), key("own")}), kTrueValue);
    EXPECT_EQ(errorOf([&] { callNative(native_Object__setPropertyIsEnumerable, {cls, intToValue(1), key("x"), kFalseValue}); }),
              "ReferenceError 1056");
    ScriptValue proto = toplevel->objectPrototype()->toValue();
    EXPECT_EQ(callNative(native_Object__isPrototypeOf, {cls, proto, intToValue(5)}), kTrueValue);
    EXPECT_EQ(callNative(native_Object__isPrototypeOf, {cls, proto, kNullObject}), kFalseValue);
    EXPECT_EQ(utf8(stringOf(callNative(native_Object__toString, {cls, intToValue(5)}))), "[object Number]");
    EXPECT_EQ(utf8(stringOf(callNative(native_Object__toString, {cls, kTrueValue}))), "[object Boolean]");
    EXPECT_EQ(utf8(stringOf(callNative(native_Object__toString, {cls, o->toValue()}))), "[object Object]");
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// A throw from a script initializer reaches the host's catch frame as an
// Error object that carries the stack trace of the methods it left.
TEST_F(BuiltinClassesTest, AThrowFromAScriptInitializerReachesTheHostWithItsStackTrace) {
    BlockBuilder b;
    b.script({});
    otherBlockHandlers()[int32_t(b.f.scripts[0].init)] = [](MethodEnv* env, int32_t, ScriptValue*) -> ScriptValue {
        env->toplevel()->raiseRangeError(kErrorRangeIndex);
    };
    LoadedBlock lb;
    ScriptEnv* main = loadNativeBlock(b, lb);
    ScriptValue e = thrown([&] { main->initGlobal(); });
    EXPECT_EQ(errorOf(e), "RangeError 1125");
    EXPECT_EQ(main->global(), nullptr);
    auto* error = static_cast<ErrorObject*>(objectOf(e));
    ASSERT_NE(error->stackTrace(), nullptr);
    std::string text = utf8(error->stackTrace()->toString(core));
    EXPECT_EQ(text, "\tat global$init()") << text;
}

}  // namespace
}  // namespace tuvo::test
