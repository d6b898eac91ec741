// Constructs that published ActionScript libraries use everywhere: each one
// compiles to a block that checks clean and means what the source says, or
// gets the diagnostic its case names.

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvo::as3c {
namespace {

// What one compilation gave. messages is filled either way; file and text stay empty when it
// failed.
struct Result {
    bool ok = false;
    std::vector<std::string> messages;
    abc::AbcFile file;
    std::string text; // disassembly
};

// Compiles in memory and, on success, reads the block back and runs the checker on it, so a test
// that uses this helper gets the stack and scope checks without asking for them.
Result compile(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps = {},
               const CompileOptions& options = {}) {
    Result r;
    Diagnostics diags;
    std::vector<uint8_t> bytes;
    r.ok = compileProgram(sources, deps, bytes, diags, options);
    r.messages = diags.messages();
    if (r.ok) {
        r.file = abc::readAbc(bytes);
        auto problems = abc::checkAbc(r.file);
        // The message is built only when the expectation fails, so problems[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(problems.empty()) << problems[0];
        r.text = abc::disassembleAbc(r.file);
    }
    return r;
}

// One message a line, for the text shown when an expectation fails.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// The default values of the method whose name ends with name, as text.
std::vector<std::string> defaults(const abc::AbcFile& f, const std::string& name) {
    // The first method that matches wins, so the name asked for must not also be the ending of an
    // earlier method's name in the same block.
    for (const abc::MethodInfo& m : f.methods) {
        const std::string& n = f.strings[m.name];
        // The length is compared first: the sizes are unsigned, and the subtraction would wrap for
        // a name shorter than the one looked for.
        if (n.size() < name.size() || n.compare(n.size() - name.size(), name.size(), name) != 0)
            continue;
        std::vector<std::string> out;
        for (const abc::OptionDetail& o : m.options) {
            char buf[64];
            switch (o.kind) {
            case abc::CK_Int: out.push_back(std::to_string(f.ints[o.value])); break;
            case abc::CK_UInt: out.push_back(std::to_string(f.uints[o.value])); break;
            case abc::CK_Double:
                // 17 significant digits tell any two different doubles apart, and short values
                // stay short: 7 / 2 prints as 3.5.
                snprintf(buf, sizeof buf, "%.17g", f.doubles[o.value]);
                out.push_back(buf);
                break;
            case abc::CK_Utf8: out.push_back("\"" + f.strings[o.value] + "\""); break;
            case abc::CK_True: out.push_back("true"); break;
            case abc::CK_False: out.push_back("false"); break;
            case abc::CK_Null: out.push_back("null"); break;
            case abc::CK_Undefined: out.push_back("undefined"); break;
            // A kind without a case here appears by its number, so the mismatch can be read in the
            // failure text.
            default: out.push_back("kind " + std::to_string(o.kind)); break;
            }
        }
        return out;
    }
    // A missing method gives a list that matches no expected one, and the failure then names the
    // method.
    return {"no method " + name};
}

// The few builtin declarations that make the compiler strict.
const char kStrictBase[] =
    "package { public dynamic class Object {} public final class int { public static const MAX_VALUE:int = 2147483647; }\n"
    "  public final class uint {} public final class String {} public final class Number {}\n"
    "  public final class Boolean {} public class Function {} public dynamic class Class {}\n"
    "  public function trace(...rest):void {} }\n";

// Looks at the folded values in the block, not just at success. For instance 0xFF & ~0x0F is 255 &
// ~15 = 240, 10 % 4 - (2 ^ 3) is 2 - 1 = 1 since ^ is exclusive or, and TWICE + 1 is 10 * 2 + 1 =
// 21.
TEST(LibraryConstructs, ParameterDefaultsThatAreCompileTimeConstants) {
    struct Case {
        const char* source;
        const char* method;
        std::vector<std::string> want;
    } cases[] = {
        // Static constants of the class, unqualified and through the class name; int's own limit.
        {"package a { public class Comparator { public static const ORDER_ASC:String = \"asc\";\n"
         "  private static const BIT:int = 3;\n"
         "  public function sort(order:String = ORDER_ASC, o2:String = Comparator.ORDER_ASC,\n"
         "                       m:int = int.MAX_VALUE, mask:uint = 1 << BIT):void {} } }",
         "sort", {"\"asc\"", "\"asc\"", "2147483647", "8"}},
        // Constant expressions: operators of numbers, strings and Booleans.
        {"function f(a:int = -(1 << 4), b:uint = 0xFF & ~0x0F, c:Number = 7 / 2, d:String = \"v\" + 2,\n"
         "           e:Boolean = !true, g:uint = uint.MAX_VALUE >>> 28, h:Number = -Number.MAX_VALUE,\n"
         "           k:Number = Math.PI * 2, n:int = 10 % 4 - (2 ^ 3)):void {}",
         "f", {"-16", "240", "3.5", "\"v2\"", "false", "15", "-1.7976931348623157e+308", "6.2831853071795862", "1"}},
        // Package constants, imported, and constants that refer to other constants.
        {"package lim { public const LIMIT:int = 10; public const TWICE:int = LIMIT * 2; }\n"
         "package a { import lim.*; public class C { public static const NAME:String = \"n\" + TWICE;\n"
         "  public function g(x:int = TWICE + 1, y:String = NAME, z:* = null):void {} } }",
         "g", {"21", "\"n20\"", "null"}},
        // Conditional and logical operators on constants.
        {"package a { public class D { public static const DEBUG:Boolean = false; public static const TAG:String = \"\";\n"
         "  public function q(x:int = DEBUG ? 1 : 2, y:String = TAG || \"none\", z:Boolean = DEBUG && TAG):void {} } }",
         "q", {"2", "\"none\"", "false"}},
        // A constant of another class through its fully qualified name.
        {"package p.q { public class K { public static const SIZE:uint = 4; } }\n"
         "function h(s:uint = p.q.K.SIZE * 2):void {}",
         "h", {"8"}},
    };
    for (const Case& c : cases) {
        // There is no dependency block and no class Object here, so these cases run in loose mode;
        // even so int.MAX_VALUE and Math.PI must be known.
        Result r = compile({{"d.as", c.source}});
        ASSERT_TRUE(r.ok) << c.source << "\n" << joined(r.messages);
        // Folding must not leave a warning behind either.
        EXPECT_TRUE(r.messages.empty()) << joined(r.messages);
        EXPECT_EQ(defaults(r.file, c.method), c.want) << c.source;
    }
    // Strict: the constants of a dependency block are read from the block.
    Result lib = compile({{"lib.as", std::string(kStrictBase) +
                                         "package lim { public class Limits { public static const TOP:int = 77; }\n"
                                         "  public const NAME:String = \"lim\"; }"}});
    ASSERT_TRUE(lib.ok) << joined(lib.messages);
    // Writing the parsed file gives the bytes of a block again, which the next compilation takes
    // as its dependency in place of the source.
    std::vector<uint8_t> bytes = abc::writeAbc(lib.file);
    // The second source sees only the block: 2147483647 - 1, 77 + 1, and the string lim joined
    // with 77.
    Result r = compile({{"s.as", "import lim.*;\nfunction s(m:int = int.MAX_VALUE - 1, t:int = Limits.TOP + 1,\n"
                                 "           n:String = NAME + lim.Limits.TOP):void {}"}},
                       {{"lib.abc", bytes}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    EXPECT_EQ(defaults(r.file, "s"), (std::vector<std::string>{"2147483646", "78", "\"lim77\""}));
    // What is not a constant stays an error.
    Result bad = compile({{"e.as", "package a { public class C { public static var v:int = 1;\n"
                                    "  public static function k():int { return 1; }\n"
                                    "  public function m(x:int = v, y:int = k(), z:int = Q):void {} } }"}});
    EXPECT_FALSE(bad.ok);
    // A variable, a call and an unknown name are all refused, and in one run: the first error does
    // not hide the next two. The columns point at the default value, not at the parameter.
    EXPECT_EQ(bad.messages, (std::vector<std::string>{
                                "e.as:3:29: error: the default value of parameter x must be a constant",
                                "e.as:3:41: error: the default value of parameter y must be a constant",
                                "e.as:3:53: error: the default value of parameter z must be a constant",
                            }));
    // A constant defined by itself does not hang the compiler.
    Result loop = compile({{"l.as", "package a { public class C { public static const A:int = B; public static const B:int = A;\n"
                                     "  public function m(x:int = A):void {} } }"}});
    // A and B refer to each other. Reaching this line shows that the evaluation ended; the wording
    // of the error is left open.
    EXPECT_FALSE(loop.ok);
}

// Definitions marked internal, or not marked, may follow the package block, and the class inside
// the package may use them although they stand later in the file.
TEST(LibraryConstructs, FilePrivateDefinitionsAfterThePackageBlock) {
    Result r = compile({{"p.as", "package a { public class P { public function f():int { return helper() + new H().v; } } }\n"
                                 "internal class H { public var v:int = 2; }\n"
                                 "internal function helper():int { return 1; }\n"
                                 "class Plain {}\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    // The names live in a private namespace that carries the file's name, which keeps the same
    // name in another file apart.
    EXPECT_NE(r.text.find("private:\"p.as\"::\"H\""), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("private:\"p.as\"::\"helper\""), std::string::npos) << r.text;
    // Outside packages there is nothing to be public, private or protected in.
    Result bad = compile({{"q.as", "package a {}\npublic class X {}\nprivate function y():void {}\n"}});
    EXPECT_EQ(bad.messages, (std::vector<std::string>{
                                "q.as:2:8: error: access attributes are only allowed in packages and classes",
                                "q.as:3:1: error: access attributes are only allowed in packages and classes",
                            }));
}

// In these sources the characters *=, >= and >>= are the end of a type followed by an equals sign.
// A lexer that takes the longest operator would read them wrongly, so the parser has to split
// them.
TEST(LibraryConstructs, AnyTypeBeforeADefaultValue) {
    Result r = compile({{"s.as", "function log(message:*=\"\", id:*=0):String { return String(message) + id; }\n"
                                 "trace(log(\"x\", 1), log());\nvar q:*=3;\n"
                                 "var v:Vector.<int>=null;\nvar w:Vector.<Vector.<int>>=null;\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    // Shows that the equals sign was taken as the start of a default and that the values after it
    // were kept.
    EXPECT_EQ(defaults(r.file, "log"), (std::vector<std::string>{"\"\"", "0"}));
}

// A void return type on a constructor is tolerated with a warning, while another type is an error.
// Both point at column 50, where the type stands.
TEST(LibraryConstructs, ConstructorDeclaredVoid) {
    Result r = compile({{"c.as", "package a { public class C { public function C():void { } } }"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    EXPECT_EQ(r.messages, std::vector<std::string>{"c.as:1:50: warning: a constructor has no return type: void is ignored"});
    Result bad = compile({{"d.as", "package a { public class C { public function C():int { } } }"}});
    EXPECT_EQ(bad.messages, std::vector<std::string>{"d.as:1:50: error: a constructor has no return type"});
}

// return with a call is accepted in a void function if the callee is void as well. The form inside
// try is tried too, where finally still has to run before the function returns.
TEST(LibraryConstructs, ReturnOfAVoidCallInAVoidFunction) {
    Result r = compile({{"v.as", "function g():void {}\nfunction f():void { return g(); }\n"
                                 "function t():void { try { return g(); } finally { trace(1); } }\n"
                                 "package a { public class C { public function m():void {}\n"
                                 "  public function n():void { return m(); } } }\nf();\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    // h returns int, so passing its result on is refused just like the literal 1. Both errors
    // point at the returned expression.
    Result bad = compile({{"w.as", "function h():int { return 1; }\nfunction k():void { return h(); }\n"
                                   "function j():void { return 1; }\n"}});
    EXPECT_EQ(bad.messages, (std::vector<std::string>{
                                "w.as:2:29: error: a function returning void cannot return a value",
                                "w.as:3:28: error: a function returning void cannot return a value",
                            }));
}

// Reaches a static method, a package function, a constant, a constructor and a class value through
// a.b, and expects the same names in the block in loose and strict mode.
TEST(LibraryConstructs, FullyQualifiedNamesInExpressions) {
    const char* lib = "package a.b { public class M { public static function hide():int { return 1; }\n"
                      "  public static const K:int = 3; }\n"
                      "  public function util():int { return 2; } }\n";
    const char* use = "var x:int = a.b.M.hide() + a.b.util() + a.b.M.K;\nvar m:Object = new a.b.M();\n"
                      "var c:Class = a.b.M;\n"
                      // A variable of the same name as the package's first part hides the package.
                      "function local():int { var a:Object = {b: 1}; return a.b; }\n";
    // Loose and strict alike: the package's definitions, never a property chain from a global "a".
    for (bool strict : {false, true}) {
        // In strict mode the base declarations go first as an ordinary source file; defining
        // Object is what makes the compiler strict.
        std::vector<SourceFile> sources;
        if (strict)
            sources.push_back({"base.as", kStrictBase});
        sources.push_back({"lib.as", lib});
        sources.push_back({"use.as", use});
        Result r = compile(sources);
        ASSERT_TRUE(r.ok) << joined(r.messages);
        EXPECT_TRUE(r.messages.empty()) << joined(r.messages);
        // The package appears as the namespace of the name, which shows that a.b was resolved as a
        // package and not read as property b of an object a.
        for (const char* want : {"package:\"a.b\"::\"M\"", "package:\"a.b\"::\"util\""})
            EXPECT_NE(r.text.find(want), std::string::npos) << want << "\n" << r.text;
        // "a" is read only as the local variable (a register), never looked up by name.
        EXPECT_EQ(r.text.find("::\"a\"\n"), std::string::npos) << r.text;
    }
}

// Covers a single import and a whole-package import; in both the qualified name in an expression
// must turn into one lookup in that package.
TEST(LibraryConstructs, FullyQualifiedNamesOfImportedDefinitionsInLooseMode) {
    // Without the block that defines them, the import still says that
    // zarvel.display is a package: its names are looked up qualified.
    Result r = compile({{"i.as", "import zarvel.display.Sprite;\nimport zarvel.events.*;\n"
                                 "var s:Object = new zarvel.display.Sprite();\n"
                                 "trace(zarvel.events.Event.COMPLETE);\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    // The number after constructprop is an index into the block's names, which may change with the
    // compiler, so the pattern leaves it open. The 0 is the argument count.
    EXPECT_TRUE(std::regex_search(r.text, std::regex("constructprop [0-9]+ 0 ; package:\"zarvel.display\"::\"Sprite\"")))
        << r.text;
    EXPECT_NE(r.text.find("package:\"zarvel.events\"::\"Event\""), std::string::npos) << r.text;
    // If the first part were read as a variable, its name would show up as one of its own in the
    // disassembly.
    EXPECT_EQ(r.text.find("::\"zarvel\""), std::string::npos) << r.text;
}

// dynamic is not inherited. K is sealed although its base Object is dynamic, and S is sealed
// although it extends D; only D itself may take the new property free, so it gives no error.
TEST(LibraryConstructs, StrictModeSealedClassWithADynamicBase) {
    std::string src = std::string(kStrictBase) +
                      "package p { public class K { public function m():void { this.nosuch = 1; var k:K = this; trace(k.other); } }\n"
                      "  public dynamic class D { public function m():void { this.free = 1; } }\n"
                      "  public class S extends D { public function n():void { this.sealedHere = 1; } } }\n";
    Result r = compile({{"k.as", src}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              "k.as:5:61: error: access of possibly undefined property nosuch through a reference with static type p.K",
                              "k.as:5:97: error: access of possibly undefined property other through a reference with static type p.K",
                              "k.as:7:61: error: access of possibly undefined property sealedHere through a reference with static type p.S",
                          }));
}

// The definitions still compile, and the warning says what the program will find at run time. It
// stands at the opening bracket and names the variable or class; [Bindable] passes without one.
TEST(LibraryConstructs, EmbedMetadataWarnsNamingTheVariable) {
    Result r = compile({{"e.as", "package a { public class Assets {\n"
                                 "  [Embed(source=\"logo.png\")] public static var Logo:Class;\n"
                                 "  [Bindable] public var plain:int; } }\n"
                                 "[Embed(source=\"icon.png\")] var icon:Class;\n"
                                 "[Embed(source=\"art.swf\", symbol=\"Star\")] class Star {}\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              "e.as:2:3: warning: [Embed] is not supported: assets are not embedded, so Logo stays null",
                              "e.as:4:1: warning: [Embed] is not supported: assets are not embedded, so icon stays null",
                              "e.as:5:1: warning: [Embed] is not supported: assets are not embedded, so class Star has no asset data",
                          }));
}

// The definitions are in a.b, so import a.b.* is accepted, but import a.* is warned of: a package
// does not count as filled because a package below it is.
TEST(LibraryConstructs, ImportsThatNameNothingAreWarnedOf) {
    // Strict (Object is defined): a misspelt import is reported, and the
    // program still compiles.
    Result r = compile({{"lib.as", "package { public class Object {} }\n"
                                   "package a.b { public class C {} public function f():void {} }\n"},
                        {"app.as", "import a.b.C;\nimport a.b.f;\nimport a.b.D;\nimport a.b.*;\nimport a.*;\n"
                                   "package q { import nope.C; }\n"}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    EXPECT_EQ(r.messages, (std::vector<std::string>{
                              "app.as:3:1: warning: import a.b.D: no such definition",
                              "app.as:5:1: warning: import a.*: nothing is defined in package a",
                              "app.as:6:13: warning: import nope.C: no such definition",
                          }));
    // Loose (no Object): imports of blocks the compiler does not have are normal.
    Result loose = compile({{"loose.as", "import zarvel.display.Sprite;\nimport tidewell.core.*;\n"}});
    // Imports of both forms pass in silence here, since without Object nothing tells a misspelt
    // name from one that is defined elsewhere.
    ASSERT_TRUE(loose.ok);
    EXPECT_TRUE(loose.messages.empty()) << joined(loose.messages);
}

// A scratch directory for programs that include files.
class IncludeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the name it chose over the six X characters.
        char tmpl[] = "/tmp/as3c-include-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // The files go first and inc before its parent, since rmdir removes only empty folders. A test
    // that writes to a folder other than inc has to add it here.
    void TearDown() override {
        for (const std::string& f : written_)
            unlink(f.c_str());
        rmdir((dir_ + "/inc").c_str());
        rmdir(dir_.c_str());
    }
    // Writes a file under the scratch directory, notes it for TearDown and returns its full path.
    std::string write(const std::string& name, const std::string& text) {
        // Creates the first folder of the name, one level deep. When it exists already mkdir
        // fails, and that result is ignored on purpose of reuse.
        if (name.find('/') != std::string::npos)
            mkdir((dir_ + "/" + name.substr(0, name.find('/'))).c_str(), 0700);
        std::string path = dir_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(path) << text;
        written_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> written_;
};

// Includes stand in a class body, in a function body, at the top level and in another included
// file. The second half of the test turns to diagnostics.
TEST_F(IncludeTest, IncludedTextStandsWhereTheDirectiveIs) {
    // more.as is looked up beside members.as, so it is inc/more.as and not a file in the scratch
    // directory itself.
    write("inc/members.as", "public function twice():int { return base * 2; }\ninclude \"more.as\"\n");
    write("inc/more.as", "public function thrice():int { return base * 3; }");
    // There is no semicolon after the 4; the end of the line and of the included text must end the
    // statement before return.
    write("body.as", "var local:int = 4\n");
    write("top.as", "function top():int { return 5; }");
    // The source gets its full path as its name, since includes are resolved against that name and
    // not against the working directory.
    std::string main = write("main.as", "package a { public class C { public var base:int = 1;\n"
                                        "  include \"inc/members.as\";\n"
                                        "  public function f():int { include \"body.as\"\n return local + twice() + thrice(); } } }\n"
                                        "include \"top.as\"\ntrace(new a.C().f() + top());\n");
    std::ifstream in(main);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result r = compile({{main, text}});
    ASSERT_TRUE(r.ok) << joined(r.messages);
    for (const char* want : {"\"twice\"", "\"thrice\"", "\"top\""})
        EXPECT_NE(r.text.find(want), std::string::npos) << want;
    // Source positions name the included file and its own lines.
    CompileOptions debug;
    debug.debugInfo = true;
    Result d = compile({{main, text}}, {}, debug);
    ASSERT_TRUE(d.ok) << joined(d.messages);
    EXPECT_NE(d.text.find("; \"" + dir_ + "/top.as\"\n    debugline 1\n"), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("; \"" + dir_ + "/body.as\"\n    debugline 1\n"), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("; \"" + dir_ + "/inc/more.as\"\n"), std::string::npos) << d.text;
    // Diagnostics name the included file and its own lines; a missing file and a cycle are errors.
    write("bad.as", "var ok:int = 1;\nvar broken:int = ;\n");
    // The file is entered once from main2.as; its own directive then finds it still open and is
    // refused.
    write("self.as", "include \"self.as\"\n");
    // inc exists from the first half of the test but is a folder, and /dev/zero would deliver
    // bytes without end. Both are turned down by their file type before anything is read.
    std::string main2 = write("main2.as", "include \"bad.as\"\ninclude \"missing.as\"\ninclude \"self.as\"\n"
                                          "include \"inc\"\ninclude \"/dev/zero\"\n");
    std::ifstream in2(main2);
    std::string text2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    Result bad = compile({{main2, text2}});
    EXPECT_FALSE(bad.ok);
    // The messages are grouped by file, main2.as first, although bad.as is included before the
    // failing directives. A bad include does not stop the parse: the errors after it are still
    // found.
    EXPECT_EQ(bad.messages, (std::vector<std::string>{
                                main2 + ":2:9: error: cannot read the included file " + dir_ + "/missing.as",
                                main2 + ":4:9: error: cannot read the included file " + dir_ + "/inc",
                                main2 + ":5:9: error: cannot read the included file /dev/zero",
                                dir_ + "/bad.as:2:18: error: expected an expression but found ';'",
                                dir_ + "/self.as:1:9: error: " + dir_ + "/self.as includes itself",
                            }));
}

// Covers blocks, functions, class members and plain expressions, with constants of two namespaces,
// and looks in the disassembly for what was kept and what was dropped.
TEST(LibraryConstructs, ConditionalCompilation) {
    CompileOptions options;
    // A value is source text, so a string keeps its quotes inside the C++ literal; without them
    // 1.2 would be a number.
    options.defines = {{"CONFIG::debug", "false"}, {"CONFIG::release", "true"}, {"CONFIG::version", "\"1.2\""},
                       {"CONFIG::level", "3"}, {"TARGET::web", "true"}};
    // probe is defined twice, under debug and under release. The program compiles because the
    // false one is dropped before the two could clash. v is declared inside a release block and
    // used after it, so that block opens no scope of its own.
    Result r = compile({{"c.as", "CONFIG::debug { trace(\"debug-only-block\"); }\n"
                                 "config namespace TARGET;\nTARGET::web { trace(\"web-block\"); }\n"
                                 "CONFIG::release { trace(\"release-block\"); }\n"
                                 "CONFIG::debug function probe():void { trace(\"debug-only-function\"); }\n"
                                 "CONFIG::release function probe():void { trace(\"release-function\"); }\n"
                                 "package a { public class C {\n"
                                 "  CONFIG::debug public function extra():void { trace(\"debug-only-member\"); }\n"
                                 "  public function f():String { if (CONFIG::debug) return \"never\";\n"
                                 "    CONFIG::release { var v:String = CONFIG::version; }\n"
                                 "    return v + CONFIG::level; } } }\n"
                                 "probe();\n"}},
                       {}, options);
    ASSERT_TRUE(r.ok) << joined(r.messages);
    for (const char* want : {"\"release-block\"", "\"release-function\"", "\"1.2\"", "\"web-block\""})
        EXPECT_NE(r.text.find(want), std::string::npos) << want << "\n" << r.text;
    // The shared prefix debug-only finds the dropped block, function and member with one search.
    // CONFIG must be gone as well: the constants become values and are not looked up at run time.
    for (const char* absent : {"debug-only", "CONFIG", "\"extra\""})
        EXPECT_EQ(r.text.find(absent), std::string::npos) << absent << "\n" << r.text;
    // An undefined constant and a value that is not a constant are errors.
    CompileOptions bad;
    // The option itself is accepted with this value; the error comes from the place in the source
    // that uses the constant.
    bad.defines = {{"CONFIG::odd", "a+"}};
    Result e = compile({{"e.as", "CONFIG::missing { trace(1); }\nvar x:* = CONFIG::odd;\n"}}, {}, bad);
    EXPECT_FALSE(e.ok);
    // Both errors come from one run. The first names the option that would define the constant,
    // the second repeats the value that could not be read.
    EXPECT_EQ(e.messages, (std::vector<std::string>{
                              "e.as:1:1: error: CONFIG::missing is not defined (define it with -D CONFIG::missing=VALUE)",
                              "e.as:2:11: error: CONFIG::odd is not true, false, a number or a quoted string: a+",
                          }));
}

} // namespace
} // namespace tuvo::as3c
