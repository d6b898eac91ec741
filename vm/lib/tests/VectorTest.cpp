// The Vector classes' native side on the builtin block: type application,
// construction failures, typed element access and the length limits, and
// elements across collections. The script-visible methods are tested by the
// script programs vector_*.as of tests/scripts.
#include <functional>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/VectorClass.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class VectorTest : public BuiltinScriptTest {
protected:
    void SetUp() override {
        BuiltinScriptTest::SetUp();
        // Vectors store references through barriers of their own: check
        // them after every marking step.
        gc->setVerification(true);
    }
    ClassClosure* builtin(uint32_t n) { return toplevel->builtinClass(n); }
    // Vector.<args...> through the class object's type application.
    ScriptValue apply(std::initializer_list<ScriptValue> params) {
        ClassClosure* vector = builtin(kClassVector);
        ScriptValue args[4] = {vector->toValue()};
        int32_t n = 0;
        for (ScriptValue v : params)
            args[++n] = v;
        return vector->applyType(n, args);
    }
    // "<class name> <id>" of what body throws, or "nothing thrown".
    std::string thrownBy(const std::function<void()>& body) { return errorOf(thrown(body)); }
};

TEST_F(VectorTest, TypeApplicationPicksTheStorageClassesAndMakesOneClassPerElementClass) {
    EXPECT_EQ(apply({builtin(kClassint)->toValue()}), builtin(kClassVector_int)->toValue());
    EXPECT_EQ(apply({builtin(kClassuint)->toValue()}), builtin(kClassVector_uint)->toValue());
    EXPECT_EQ(apply({builtin(kClassNumber)->toValue()}), builtin(kClassVector_double)->toValue());
    EXPECT_EQ(apply({builtin(kClassfloat)->toValue()}), builtin(kClassVector_float)->toValue());
    EXPECT_EQ(apply({kNullObject}), builtin(kClassVector_object)->toValue());
    EXPECT_EQ(apply({kUndefinedValue}), builtin(kClassVector_object)->toValue());
    // Any other class gets a class of its own, made once, named after it,
    // sharing Vector$object's prototype.
    ScriptValue ofError = apply({builtin(kClassError)->toValue()});
    EXPECT_EQ(apply({builtin(kClassError)->toValue()}), ofError);
    auto* c = static_cast<ClassClosure*>(objectOf(ofError));
    EXPECT_NE(ofError, builtin(kClassVector_object)->toValue());
    EXPECT_EQ(utf8(c->instanceTraits()->name()), "Vector.<Error>");
    EXPECT_EQ(c->prototype(), builtin(kClassVector_object)->prototype());
    EXPECT_TRUE(c->instanceTraits()->isSubtypeOf(builtin(kClassVector_object)->instanceTraits()));
    EXPECT_EQ(utf8(builtin(kClassVector_int)->instanceTraits()->name()), "Vector.<int>");
    EXPECT_EQ(utf8(builtin(kClassVector_object)->instanceTraits()->name()), "Vector.<*>");
    // Native code makes typed vectors through the same path.
    VectorObject* v = VectorClass::createVectorOf(toplevel, builtin(kClassError), 3);
    EXPECT_EQ(v->vectorClass(), c);
    EXPECT_EQ(v->length(), 3u);
    EXPECT_EQ(v->getIndexProperty(2), kNullObject);
}


TEST_F(VectorTest, TypeApplicationAndConstructionFailures) {
    ScriptValue i = builtin(kClassint)->toValue();
    EXPECT_EQ(thrownBy([&] { apply({i, builtin(kClassuint)->toValue()}); }), "TypeError 1128");
    EXPECT_EQ(thrownBy([&] { apply({}); }), "TypeError 1128");
    EXPECT_EQ(thrownBy([&] { apply({intToValue(5)}); }), "VerifyError 1107");
    EXPECT_EQ(thrownBy([&] { apply({stringToValue(core->internStringLatin1("int"))}); }), "VerifyError 1107");
    // Vector itself makes no instances.
    EXPECT_EQ(thrownBy([&] {
                  ScriptValue args[1] = {builtin(kClassVector)->toValue()};
                  builtin(kClassVector)->construct(0, args);
              }),
              "TypeError 1007");
    // More than (length, fixed): the constructor's argument count error.
    EXPECT_EQ(thrownBy([&] {
                  ScriptValue args[4] = {builtin(kClassVector_int)->toValue(), intToValue(1), kTrueValue, kTrueValue};
                  builtin(kClassVector_int)->construct(3, args);
              }),
              "ArgumentError 1063");
}


TEST_F(VectorTest, TypedElementAccessFollowsTheIndexRules) {
    auto* c = static_cast<IntVectorClass*>(builtin(kClassVector_int));
    auto* v = static_cast<IntVectorObject*>(c->createVector(2, false));
    v->setChecked(2, 7);  // at the length: appends
    EXPECT_EQ(v->length(), 3u);
    EXPECT_EQ(v->getChecked(2), 7);
    EXPECT_EQ(thrownBy([&] { v->getChecked(3); }), "RangeError 1125");
    EXPECT_EQ(thrownBy([&] { v->setChecked(4, 1); }), "RangeError 1125");
    v->setFixed(true);
    EXPECT_EQ(thrownBy([&] { v->setChecked(3, 1); }), "RangeError 1125");
    EXPECT_EQ(thrownBy([&] { v->setLength(1); }), "RangeError 1126");
    // A length past the lists' limit is a RangeError, before any list grows.
    v->setFixed(false);
    EXPECT_EQ(thrownBy([&] { v->setLength(1u << 27); }), "RangeError 1506");
    EXPECT_EQ(thrownBy([&] { c->createVector(0xffffffffu, false); }), "RangeError 1506");
    EXPECT_EQ(v->length(), 3u);
    v->setLength((1u << 16) + 3);
    EXPECT_EQ(v->getChecked((1u << 16) + 2), 0);
    v->setLength(1);
    EXPECT_EQ(v->length(), 1u);
}


// Content made before the fixes: names that are numbers but no index are
// reference errors (switch 2 off), concat puts later arguments first (bug
// 504525) and map answers undefined (bug 574600).
TEST_F(VectorTest, CompatibilityOfOlderContent) {
    CompatibilityFlags* flags = core->defaultCompatibilityFlags();
    flags->low = uint16_t(flags->low & ~((1u << 2) | (1u << 3) | (1u << 12)));
    EXPECT_EQ(run("var v:Vector.<int> = new Vector.<int>(); v.push(1, 2);\n"
                  "function attempt(f:Function):void { try { f(); } catch (e:Error) { p(e.errorID); } }\n"
                  "attempt(function():void { var x:* = v[\"1.5\"]; });\n"
                  "attempt(function():void { var x:* = v[\"-1\"]; });\n"
                  "attempt(function():void { v[\"1.5\"] = 1; });\n"
                  "p(\"1.5\" in v); p(\"-1\" in v); p(\"1\" in v);\n"
                  "var b:Vector.<int> = new Vector.<int>(); b.push(3);\n"
                  "var c:Vector.<int> = new Vector.<int>(); c.push(4);\n"
                  "p(v.concat(b, c));\n"
                  "p(v.map(function(x:int, i:uint, w:Vector.<int>):int { return x; }));\n"),
              "1069\n1069\n1056\nfalse\nfalse\ntrue\n1,2,4,3\nundefined\n");
}

// Elements survive collections: object vectors keep their values alive
// through their storage block, typed vectors their numbers outside the heap.
TEST_F(VectorTest, ElementsSurviveCollections) {
    EXPECT_EQ(run("var kept:Vector.<Object> = new Vector.<Object>();\n"
                  "var numbers:Vector.<Number> = new Vector.<Number>();\n"
                  "for (var i:int = 0; i < 20000; i++) {\n"
                  "    var x:Object = new Object(); x.n = i; kept.push(x); numbers.push(i + 0.5);\n"
                  "}\n"
                  "while (kept.length > 10000) kept.shift();\n"
                  "kept.length = 15000;\n"
                  "Object.prototype.keptForTest = kept;\n"
                  "Object.prototype.keptNumbersForTest = numbers;\n"
                  "p(kept[0].n); p(kept[9999].n); p(kept[10000]); p(numbers[19999]);\n"),
              "10000\n19999\nnull\n19999.5\n");
    gc->collect();
    gc->collect();
    EXPECT_EQ(run("var o:Object = {}; var k:* = o.keptForTest; var d:* = o.keptNumbersForTest;\n"
                  "p(k[0].n + k[9999].n); p(k.length); p(d[0]);\n"),
              "29999\n15000\n0.5\n");
}

}  // namespace
}  // namespace tuvo::test
