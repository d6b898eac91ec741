// The Vector classes run as script code on the builtin block: every element
// type, fixed vectors, conversions, the methods and prototype functions, and
// the range rules (a length a script asks for never ends the heap).
#include "vm/lib/tests/ScriptTestSupport.h"

#include <functional>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/VectorClass.h"

namespace tuvo::test {
namespace {

class VectorTest : public ScriptTest {
protected:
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
    // "<class name> <id>" of what body throws, or "none".
    std::string thrown(const std::function<void()>& body) {
        CatchFrame frame(core);
        try {
            body();
            return "none";
        } catch (ScriptThrow& t) {
            frame.beginCatch(t);
            ScriptValue v = frame.exception()->value();
            ScriptObject* o = asObject(v);
            if (!o)
                return "a value";
            String* id = core->valueToString(toplevel->getPublicProperty(v, core->internStringLatin1("errorID")));
            return utf8(o->traits()->name()) + " " + utf8(id);
        }
    }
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
    EXPECT_EQ(thrown([&] { apply({i, builtin(kClassuint)->toValue()}); }), "TypeError 1128");
    EXPECT_EQ(thrown([&] { apply({}); }), "TypeError 1128");
    EXPECT_EQ(thrown([&] { apply({intToValue(5)}); }), "VerifyError 1107");
    EXPECT_EQ(thrown([&] { apply({stringToValue(core->internStringLatin1("int"))}); }), "VerifyError 1107");
    // Vector itself makes no instances.
    EXPECT_EQ(thrown([&] {
                  ScriptValue args[1] = {builtin(kClassVector)->toValue()};
                  builtin(kClassVector)->construct(0, args);
              }),
              "TypeError 1007");
    // More than (length, fixed): the constructor's argument count error.
    EXPECT_EQ(thrown([&] {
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
    EXPECT_EQ(thrown([&] { v->getChecked(3); }), "RangeError 1125");
    EXPECT_EQ(thrown([&] { v->setChecked(4, 1); }), "RangeError 1125");
    v->setFixed(true);
    EXPECT_EQ(thrown([&] { v->setChecked(3, 1); }), "RangeError 1125");
    EXPECT_EQ(thrown([&] { v->setLength(1); }), "RangeError 1126");
    // A length past the lists' limit is a RangeError, before any list grows.
    v->setFixed(false);
    EXPECT_EQ(thrown([&] { v->setLength(1u << 27); }), "RangeError 1506");
    EXPECT_EQ(thrown([&] { c->createVector(0xffffffffu, false); }), "RangeError 1506");
    EXPECT_EQ(v->length(), 3u);
    v->setLength((1u << 16) + 3);
    EXPECT_EQ(v->getChecked((1u << 16) + 2), 0);
    v->setLength(1);
    EXPECT_EQ(v->length(), 1u);
}

TEST_F(VectorTest, ConstructsEveryElementTypeWithZeroElements) {
    EXPECT_EQ(run("var a:Vector.<int> = new Vector.<int>(3);\n"
                  "p(a.length); p(a[0] + a[2]);\n"
                  "var b:Vector.<Object> = new Vector.<Object>(2);\n"
                  "p(b[0]); p(b.length);\n"
                  "var c:Vector.<Number> = new Vector.<Number>(1); p(c[0]);\n"
                  "var d:Vector.<uint> = new Vector.<uint>(1); p(d[0]);\n"
                  "var f:Vector.<float> = new Vector.<float>(1); p(f[0]);\n"),
              "3\n0\nnull\n2\n0\n0\n0\n");
}

TEST_F(VectorTest, IntVectorMethodsAndTheirFixedAndRangeRules) {
    EXPECT_EQ(run(
        "var v:Vector.<int> = new Vector.<int>();\n"
        "v.push(1, 2, 3);\n"
        "p(v.join(\",\"));\n"
        "v.insertAt(-1, 9); p(v.join(\",\"));\n"
        "v.insertAt(10, 7); p(v.join(\",\"));\n"
        "v.insertAt(-10, 5); p(v.join(\",\"));\n"
        "p(v.removeAt(-1)); p(v.join(\",\"));\n"
        "attempt(function():void { v.removeAt(5); });\n"
        "p(v.pop()); p(v.shift()); p(v.join(\",\"));\n"
        "var e:Vector.<int> = new Vector.<int>(); p(e.pop());\n"
        "var s:Vector.<Error> = new Vector.<Error>(); p(s.pop());\n"
        "var fx:Vector.<int> = new Vector.<int>(2, true);\n"
        "attempt(function():void { fx.pop(); });\n"
        "attempt(function():void { fx.push(1); });\n"
        "attempt(function():void { fx.length = 5; });\n"
        "attempt(function():void { fx[2] = 1; });\n"
        "fx[1] = 4; p(fx.join(\",\"));\n"
        "v[v.length] = 8; p(v.join(\",\"));\n"
        "attempt(function():void { v[v.length + 1] = 1; });\n"
        "attempt(function():void { var x:* = v[10]; });\n"
        "p(v.indexOf(2)); p(v.lastIndexOf(8));\n"
        "var w:Vector.<int> = new Vector.<int>(); w.push(1, 2, 3, 2);\n"
        "p(w.indexOf(2)); p(w.indexOf(2, 2)); p(w.indexOf(2, -1)); p(w.lastIndexOf(2)); p(w.lastIndexOf(2, 2)); p(w.lastIndexOf(2, -5)); p(w.indexOf(9));\n"
        "p(w.slice(-2).join(\",\")); p(w.slice(3, 1).length);\n"
        "var sp:Vector.<int> = new Vector.<int>(); sp.push(1, 2, 3, 4, 5);\n"
        "p(sp.splice(1, 2).join(\",\")); p(sp.join(\",\"));\n"
        "p(sp.reverse().join(\",\"));\n"
        "p(sp.includes(9)); p(sp.includes(10)); p(sp.isEmpty());\n"),
              "1,2,3\n"
              "1,2,9,3\n"
              "1,2,9,3,7\n"
              "5,1,2,9,3,7\n"
              "7\n"
              "5,1,2,9,3\n"
              "RangeError 1125\n"
              "3\n"
              "5\n"
              "1,2,9\n"
              "0\n"
              "undefined\n"
              "RangeError 1126\n"
              "RangeError 1126\n"
              "RangeError 1126\n"
              "RangeError 1125\n"
              "0,4\n"
              "1,2,9,8\n"
              "RangeError 1125\n"
              "RangeError 1125\n"
              "1\n"
              "3\n"
              "1\n"
              "3\n"
              "3\n"
              "3\n"
              "1\n"
              "-1\n"
              "-1\n"
              "3,2\n"
              "0\n"
              "2,3\n"
              "1,4,5\n"
              "5,4,1\n"
              "false\n"
              "false\n"
              "false\n");
}

TEST_F(VectorTest, LengthsPastTheLimitConversionsAndKeys) {
    EXPECT_EQ(run(
        "attempt(function():void { new Vector.<int>(-1); });\n"
        "attempt(function():void { var v:Vector.<int> = new Vector.<int>(); v.length = 1e9; });\n"
        "attempt(function():void { new Vector.<Number>(134217728); });\n"
        "attempt(function():void { new Vector.<int>(\"3\"); });\n"
        "p(new Vector.<int>(3.7).length);\n"
        "var fx:Vector.<int> = new Vector.<int>(2, true); p(fx.fixed); fx.fixed = false; fx.push(1); p(fx.length);\n"
        "var i:Vector.<int> = new Vector.<int>(); i.push(\"7\", 3.9, -2.5, true); p(i.join(\",\"));\n"
        "var u:Vector.<uint> = new Vector.<uint>(); u.push(-1, 3.5); p(u.join(\",\"));\n"
        "var d:Vector.<Number> = new Vector.<Number>(); d.push(\"1.5\", undefined, null); p(d.join(\",\"));\n"
        "var f:Vector.<float> = new Vector.<float>(); f.push(1.5, undefined); p(f.join(\",\")); p(f.indexOf(1.5));\n"
        "var o:Vector.<*> = new Vector.<*>(); o.push(undefined, null, \"a\"); p(o.join(\",\")); p(o[0] === null);\n"
        "var n:Vector.<Number> = new Vector.<Number>(); n.push(NaN, -0); p(n.indexOf(NaN)); p(n.indexOf(0)); p(n.includes(NaN));\n"
        "var any:* = i; p(any.push(5)); p(any.join(null)); p(any.pop()); p(any.indexOf(3.7)); p(any.indexOf(undefined));\n"
        "var k:Array = []; for (var key:* in i) p(key); for each (var val:* in i) p(val);\n"
        "p(i[\"1\"]); attempt(function():void { var x:* = i[\"1.5\"]; }); attempt(function():void { i[\"-1\"] = 1; }); attempt(function():void { i[\"abc\"] = 1; });\n"
        "p(Vector.<int>(i) === i);\n"
        "attempt(function():void { Vector.<int>(null); });\n"
        "attempt(function():void { Vector.<int>(); });\n"
        "var m:Vector.<int> = i.map(function(x:int, ix:uint, vv:Vector.<int>):int { return x * 2; }); p(m);\n"
        "p(i.filter(function(x:int, ix:uint, vv:Vector.<int>):* { return x > 0 ? true : 1; }).join(\",\"));\n"
        "p(i.every(function(x:int, ix:uint, vv:Vector.<int>):Boolean { return true; })); p(new Vector.<int>().some(function(x:*, y:*, z:*):Boolean { return true; }));\n"),
              "RangeError 1506\n"
              "RangeError 1506\n"
              "RangeError 1506\n"
              "ArgumentError 2005\n"
              "3\n"
              "true\n"
              "3\n"
              "7,3,-2,1\n"
              "4294967295,3\n"
              "1.5,NaN,0\n"
              "1.5,NaN\n"
              "0\n"
              "null,null,a\n"
              "true\n"
              "-1\n"
              "1\n"
              "false\n"
              "5\n"
              "7null3null-2null1null5\n"
              "5\n"
              "1\n"
              "-1\n"
              "0\n"
              "1\n"
              "2\n"
              "3\n"
              "7\n"
              "3\n"
              "-2\n"
              "1\n"
              "3\n"
              "RangeError 1125\n"
              "RangeError 1125\n"
              "ReferenceError 1056\n"
              "true\n"
              "TypeError 1034\n"
              "ArgumentError 1112\n"
              "14,6,-4,2\n"
              "7,3,1\n"
              "true\n"
              "false\n");
}

TEST_F(VectorTest, VectorsOfAClassShareOneClassAndCoerceTheirElements) {
    EXPECT_EQ(run(
        "package { public class Foo { public var n:int; public function Foo(n:int = 0) { this.n = n; } } }\n"
        "package { public class Bar extends Foo {} }\n"
        "var i:Vector.<int> = new Vector.<int>(); i.push(1, 2);\n"
        "var names:String = \"\"; for (var k:String in i) names += k; p(names);\n"
        "var a:Vector.<Foo> = new Vector.<Foo>(); a.push(new Foo(1), new Bar()); p(a.length); p(a[1] is Bar);\n"
        "attempt(function():void { a.push(i); });\n"
        "var a2:Vector.<Foo> = new Vector.<Foo>(); p(Object(a2).constructor === Object(a).constructor);\n"
        "p(a.slice(0, 1)[0].n);\n"
        "var ob:Vector.<Object> = a as Vector.<Object>; p(ob == a);\n"
        "var any:Vector.<*> = new Vector.<*>(); any.push(new Foo(2)); p(Vector.<Foo>(any)[0].n);\n"),
              "01\n"
              "2\n"
              "true\n"
              "TypeError 1034\n"
              "true\n"
              "1\n"
              "true\n"
              "2\n");
}

TEST_F(VectorTest, PrototypeFunctionsCheckTheirReceiverAndConvertTheirArguments) {
    EXPECT_EQ(run(
        "var i:Vector.<int> = new Vector.<int>(); i.push(1, 2, 3, 7);\n"
        "var proto:* = (Vector.<int>).prototype;\n"
        "attempt(function():void { proto.push.call(new Vector.<uint>(), 1); });\n"
        "attempt(function():void { proto.push.call(new Vector.<int>(1, true), 1); });\n"
        "p(proto.join.call(i, null));\n"
        "p(proto.slice.call(i, null, null).join(\",\"));\n"
        "p(proto.lastIndexOf.call(i, 7));\n"
        "p(proto.indexOf.call(i, 3.7));\n"
        "p(proto.indexOf.call(i, undefined));\n"
        "p(proto.map.call(i, function(x:*, y:*, z:*):* { return x + 1; }).join(\",\"));\n"
        "var names:String = \"\"; for (var k:String in proto) names += k; p(names == \"\");\n"
        "var fp:* = (Vector.<float>).prototype; var f:Vector.<float> = new Vector.<float>(); f.push(1.5, 2.5);\n"
        "p(fp.lastIndexOf.call(f, 2.5)); p(fp.indexOf.call(f, 1.5));\n"
        "var d:Vector.<Number> = new Vector.<Number>(1); p((Vector.<Number>).prototype.indexOf.call(d, undefined));\n"),
              "TypeError 1034\n"
              "RangeError 1126\n"
              "1,2,3,7\n"
              "1,2,3,7\n"
              "3\n"
              "2\n"
              "-1\n"
              "2,3,4,8\n"
              "true\n"
              "1\n"
              "0\n"
              "-1\n");
}

// Elements survive collections: object vectors keep their values alive
// through the storage block, typed vectors their numbers outside the heap;
// the collector's verification checks every barrier on the way.
TEST_F(VectorTest, ElementsSurviveCollections) {
    std::string first = run(
        "package { public var kept:Vector.<Object> = new Vector.<Object>(); }\n"
        "package { public var keptNumbers:Vector.<Number> = new Vector.<Number>(); }\n"
        "for (var i:int = 0; i < 20000; i++) {\n"
        "    var x:Object = new Object(); x.n = i; kept.push(x); keptNumbers.push(i + 0.5);\n"
        "}\n"
        "while (kept.length > 10000) kept.shift();\n"
        "kept.length = 15000;\n"
        "p(kept[0].n); p(kept[9999].n); p(kept[10000]); p(keptNumbers[19999]);\n");
    ASSERT_EQ(first, "10000\n19999\nnull\n19999.5\n");
    gc->collect();
    gc->collect();
    EXPECT_EQ(run("p(kept[0].n + kept[9999].n); p(kept.length); p(keptNumbers[0]);\n"),
              first + "29999\n15000\n0.5\n");
}

}  // namespace
}  // namespace tuvo::test
