// Name resolution picks the namespace the language says: checked on the
// disassembly of small programs, with and without a dependency block.

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace tuvo::as3c {
namespace {

std::string compileToText(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                          std::vector<uint8_t>* bytes = nullptr) {
    Diagnostics diags;
    std::vector<uint8_t> out;
    bool ok = compileProgram(sources, deps, out, diags);
    std::string all;
    for (auto& m : diags.messages())
        all += m + "\n";
    EXPECT_TRUE(ok) << all;
    if (!ok)
        return "";
    if (bytes)
        *bytes = out;
    abc::AbcFile f = abc::readAbc(out);
    auto problems = abc::checkAbc(f);
    EXPECT_TRUE(problems.empty()) << problems[0];
    return abc::disassembleAbc(f);
}

// Finds pattern in text, where "#" in the pattern stands for a number.
bool containsPattern(const std::string& text, const std::string& pattern) {
    std::string re;
    for (char c : pattern) {
        if (c == '#')
            re += "[0-9]+";
        else if (strchr("\\^$.|?*+()[]{}", c))
            re += std::string("\\") + c;
        else
            re += c;
    }
    return std::regex_search(text, std::regex(re));
}

struct Case {
    const char* source;
    std::vector<const char*> expect;   // substrings of the disassembly
    std::vector<const char*> absent;   // must not appear
};

TEST(NameResolution, PicksTheRightNamespace) {
    const Case cases[] = {
        // A private member of the class, read in a method: a qualified name in the class's private namespace.
        {"package a { public class C { private var x:int; public function f():int { return x; } } }",
         {"getproperty # ; private:\"a:C\"::\"x\""}, {}},
        // The same name from a nested function: found on the scope chain, still qualified.
        {"package a { public class C { private var x:int;\n"
         "  public function f():Function { return function():int { return x; }; } } }",
         {"getlex # ; private:\"a:C\"::\"x\""}, {}},
        // A local variable hides the member of the same name.
        {"package a { public class C { public var x:int; public function f():int { var x:int = 2; return x; } } }",
         {"getlocal1"}, {"getproperty"}},
        // An internal class of the package and a public one of another package.
        {"package a { internal class I {} public class P { public function f():Object { return new I(); } } }",
         {"findpropstrict # ; internal:\"a\"::\"I\""}, {}},
        // Protected members of a base class in a subclass.
        {"package a { public class B { protected var p:int; }\n"
         "public class D extends B { public function f():int { return p; } } }",
         {"; protected:\"a:B\"::\"p\""}, {}},
        // Static members: the class's own and a base class's, from an instance method.
        {"package a { public class B { public static var s:int; }\n"
         "public class D extends B { public static var t:int; public function f():int { return s + t; } } }",
         {"getlex # ; package:\"\"::\"s\"", "getlex # ; package:\"\"::\"t\""}, {}},
        // An unknown name is looked up at run time in every open namespace.
        {"package a { public class C { public function f():* { return unknownThing; } } }",
         {"getlex # ; {set 1}::\"unknownThing\""}, {}},
        // Through an interface type: the interface's namespace.
        {"package a { public interface I { function m():void; }\n"
         "public class C implements I { public function m():void {} }\n"
         "public class U { public function f(i:I):void { i.m(); } } }",
         {"callpropvoid # 0 ; namespace:\"a:I\"::\"m\""}, {}},
        // ns::name with a namespace constant, and "use namespace" in a function.
        {"package a { public namespace n = \"urn:n\"; public class C { n var x:int;\n"
         "  public function f():int { return n::x; }\n"
         "  public function g():int { use namespace n; return x; } } }",
         {"getproperty # ; namespace:\"urn:n\"::\"x\""}, {}},
        // "use namespace" and import in a class body hold for all of the class.
        {"package b { public function helper():int { return 1; } }\n"
         "package a { public namespace n = \"urn:n\"; public class C { use namespace n; import b.*;\n"
         "  n var x:int; public function f():int { return x + helper(); } } }",
         {"getproperty # ; namespace:\"urn:n\"::\"x\"", "findpropstrict # ; package:\"b\"::\"helper\""}, {}},
        // Package-level function of another package, imported one by one.
        {"package b { public function helper():int { return 1; } }\n"
         "package a { import b.helper; public class C { public function f():int { return helper(); } } }",
         {"findpropstrict # ; package:\"b\"::\"helper\""}, {}},
        // A file-level definition outside any package is private to its file.
        {"function local():int { return 1; }\ntrace(local());", {"findpropstrict # ; private:\"n.as\"::\"local\""}, {}},
        // Method calls on this use the receiver directly.
        {"package a { public class C { public function g():void {} public function f():void { g(); } } }",
         {"getlocal0", "callpropvoid # 0 ; package:\"\"::\"g\""}, {"findpropstrict"}},
        // An unknown type imported by name keeps its package (loose mode).
        {"import zarvel.display.Sprite;\nvar s:Sprite = new Sprite();",
         {"findpropstrict # ; {set 1}::\"Sprite\"", "trait slot name=# id=0 type=# value=0 ; private:\"n.as\"::\"s\"",
          "multiname qname # # ; # package:\"zarvel.display\"::\"Sprite\""},
         {}},
        // Conversions by the builtin classes become conversion instructions.
        {"var i:int = int(\"3\"); var s:String = String(4); var n:Number = Number(true);",
         {"convert_i", "convert_s", "convert_d"}, {"callproperty"}},
    };
    for (const Case& c : cases) {
        std::string text = compileToText({{"n.as", c.source}}, {});
        for (const char* want : c.expect)
            EXPECT_TRUE(containsPattern(text, want)) << c.source << "\nmissing: " << want << "\n" << text;
        for (const char* no : c.absent)
            EXPECT_EQ(text.find(no), std::string::npos) << c.source << "\nunexpected: " << no << "\n" << text;
    }
}

TEST(NameResolution, ApiVersionedNamespaceCarriesTheMark) {
    // API version 663 is API index 3: the mark U+E294 + 3 = U+E297, in UTF-8 EE 8A 97.
    std::string text = compileToText(
        {{"v.as", "package v { public namespace ext = \"urn:ext\";\n"
                  "[API(\"663\")] public class New {} public class Old {\n"
                  "  [API(\"708\")] ext function later():void {}\n"
                  "  public function caller():void { ext::later(); } } }"}},
        {});
    EXPECT_NE(text.find("string \"v\xEE\x8A\x97\""), std::string::npos) << text;
    EXPECT_NE(text.find("string \"v\""), std::string::npos);
    // 708 is index 48: U+E2C4, EE 8B 84; the call binds to the versioned name.
    EXPECT_TRUE(containsPattern(text, "callpropvoid # 0 ; namespace:\"urn:ext\xEE\x8B\x84\"::\"later\"")) << text;
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"w.as", "package w { [API(\"3\")] public class C {} }"}}, {}, out, diags));
    ASSERT_EQ(diags.messages().size(), 1u);
    EXPECT_EQ(diags.messages()[0], "w.as:1:13: error: API metadata needs an API version from 660 to 742");
}

TEST(NameResolution, DependencyBlockDeclarations) {
    // A small "builtin" block: with Object known, the compiler is strict.
    std::vector<uint8_t> lib;
    compileToText({{"lib.as",
                    "package { public class Object {} public class int {} public class String {}\n"
                    "  public class Number {} public class Boolean {} public class Function {}\n"
                    "  public namespace AS3 = \"urn:as3\";\n"
                    "  public function trace(...rest):void {} }\n"
                    "package util { public class Box { public var value:int; protected var secret:int;\n"
                    "  AS3 function open():int { return value; } AS3 function shut():void {}\n"
                    "  public function get size():int { return 1; } } }"}},
                  {}, &lib);
    ASSERT_FALSE(lib.empty());
    std::vector<DependencyBlock> deps{{"lib.abc", lib}};
    std::string text = compileToText(
        {{"app.as", "import util.Box;\nvar b:Box = new Box();\nb.value = 3;\ntrace(b.size);\n"
                    "use namespace AS3;\ntrace(b.open());\n"
                    "class Sub extends Box { public function peek():int { return secret; } }\n"}},
        deps);
    EXPECT_TRUE(containsPattern(text, "setproperty # ; package:\"\"::\"value\"")) << text;
    EXPECT_NE(text.find("; package:\"\"::\"size\""), std::string::npos) << text;
    EXPECT_NE(text.find("; namespace:\"urn:as3\"::\"open\""), std::string::npos) << text;
    // The AS3 namespace of the dependency is open without "use namespace" too.
    std::string plain = compileToText({{"plain.as", "import util.Box;\nnew Box().shut();\n"}}, deps);
    EXPECT_TRUE(containsPattern(plain, "callpropvoid # 0 ; namespace:\"urn:as3\"::\"shut\"")) << plain;
    EXPECT_NE(text.find("; protected:\"util:Box\"::\"secret\""), std::string::npos) << text;
    EXPECT_TRUE(containsPattern(text, "findpropstrict # ; package:\"\"::\"trace\"")) << text;
    // Strict now: unknown names and types, and undeclared properties of sealed classes, are errors.
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"bad.as", "import util.Box;\nvar b:Box = new Box();\nb.nothing = 1;\n"
                                            "var q:Unknown;\nnoSuchName();\nb.open(1);\nnew Box(2);\n"}},
                                deps, out, diags));
    // The dependency's signatures count arguments too.
    std::vector<std::string> want = {
        "bad.as:3:2: error: access of possibly undefined property nothing through a reference with static type util.Box",
        "bad.as:4:7: error: type Unknown was not found",
        "bad.as:5:1: error: access of undefined property noSuchName",
        "bad.as:6:7: error: wrong number of arguments to open: expected 0, got 1",
        "bad.as:7:1: error: wrong number of arguments to Box: expected 0, got 1",
    };
    EXPECT_EQ(diags.messages(), want);
}

// An override of a dependency block's method keeps its signature, vector
// and accessor types included, as the loader requires.
TEST(NameResolution, OverridesOfDependencyMethodsKeepTheirSignatures) {
    std::vector<uint8_t> lib;
    compileToText({{"lib.as",
                    "package { public class Object {} public class int {} public class String {}\n"
                    "  public class Number {} public class Boolean {} }\n"
                    "package __AS3__.vec { public final class Vector {} }\n"
                    "package shapes { public class Shape {\n"
                    "  public function scale(by:Number, steps:Vector.<int> = null):Shape { return this; }\n"
                    "  public function get name():String { return \"\"; }\n"
                    "  public function set name(v:String):void {} } }"}},
                  {}, &lib);
    ASSERT_FALSE(lib.empty());
    std::vector<DependencyBlock> deps{{"lib.abc", lib}};
    compileToText({{"good.as", "import shapes.Shape;\nclass Square extends Shape {\n"
                               "  override public function scale(by:Number, steps:Vector.<int> = null):Shape { return this; }\n"
                               "  override public function get name():String { return \"square\"; }\n}\n"}},
                  deps);
    Diagnostics diags;
    std::vector<uint8_t> out;
    EXPECT_FALSE(compileProgram({{"bad.as", "import shapes.Shape;\nclass Square extends Shape {\n"
                                            "  override public function scale(by:Number, steps:Vector.<Number> = null):Shape { return this; }\n"
                                            "  override public function set name(v:Object):void {}\n}\n"}},
                                deps, out, diags));
    std::vector<std::string> want = {
        "bad.as:3:3: error: method scale overrides a method of shapes.Shape with another signature: parameter 2 is "
        "Vector.<int> there, Vector.<Number> here",
        "bad.as:4:3: error: method name overrides a method of shapes.Shape with another signature: the setter's "
        "parameter 1 is String there, Object here",
    };
    EXPECT_EQ(diags.messages(), want);
}

// Compiling the root classes themselves (Object defined in the sources):
// strict, and a class initializer sees the members of Class.
TEST(NameResolution, RootClassesInTheSources) {
    std::string text = compileToText(
        {{"root.as", "package {\n"
                     "public namespace AS3 = \"urn:as3\";\n"
                     "public dynamic class Object { AS3 native function hasOwnProperty(V:* = undefined):Boolean;\n"
                     "  private static native function _setPropertyIsEnumerable(o, name:String, e:Boolean):void;\n"
                     "  public static function _dontEnumPrototype(proto:Object):void {\n"
                     "    for (var name:String in proto) _setPropertyIsEnumerable(proto, name, false); }\n"
                     "  internal static function _init():void {\n"
                     "    prototype.hasOwnProperty = function(V:* = undefined):Boolean { return this.AS3::hasOwnProperty(V); };\n"
                     "    _dontEnumPrototype(prototype); } }\n"
                     "public class Class { public native function get prototype():*; }\n"
                     "public class Boolean {} public class String {} public class int {}\n"
                     "public class Number {} public class uint {} public class Array {}\n"
                     "public dynamic class Function { public static function createEmptyFunction():Function {\n"
                     "  return function():* {}; } }\n"
                     "}\n"
                     "package __AS3__.vec { public final class Vector { }\n"
                     "  public dynamic final class Vector$int { public native function get length():uint; } }\n"
                     "package { public class Use { public function f():uint {\n"
                     "  var v:Vector.<int> = new Vector.<int>(); var w:Vector.<int> = new <int>[1];\n"
                     "  return v.length + w.length; } } }\n"}},
        {});
    EXPECT_TRUE(containsPattern(text, "getlex # ; package:\"\"::\"prototype\"")) << text;
    EXPECT_TRUE(containsPattern(text, "getlex # ; package:\"__AS3__.vec\"::\"Vector\"")) << text;
    // Object is class 0 even though the sources declare an interface first.
    std::vector<uint8_t> bytes;
    compileToText({{"o.as", "package { public interface IFirst {} public class Object {} }"}}, {}, &bytes);
    abc::AbcFile f = abc::readAbc(bytes);
    ASSERT_EQ(f.instances.size(), 2u);
    EXPECT_EQ(f.strings[f.multinames[f.instances[0].name].name], "Object");
    EXPECT_TRUE(containsPattern(text, "callproperty # 1 ; namespace:\"urn:as3\"::\"hasOwnProperty\"")) << text;
}

TEST(NameResolution, BadDependencyBlockIsAnError) {
    Diagnostics diags;
    std::vector<uint8_t> out;
    std::vector<DependencyBlock> deps{{"broken.abc", {0x10, 0x00, 0x2E, 0x00, 0x05}}};
    EXPECT_FALSE(compileProgram({{"a.as", "trace(1);"}}, deps, out, diags));
    ASSERT_EQ(diags.messages().size(), 1u);
    EXPECT_EQ(diags.messages()[0].rfind("broken.abc:1:1: error: cannot read the dependency block", 0), 0u)
        << diags.messages()[0];
}

} // namespace
} // namespace tuvo::as3c
