// A generated program of many classes and methods (the shape the benchmark
// compiles, smaller) gives a block that reads back identical and whose every
// method body passes the simulation.

#include "tools/abc/AbcChecker.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"

#include <gtest/gtest.h>

namespace tuvo::as3c {
namespace {

// Returns one package of classes C0, C1 and so on, in chains of three: C0 is a root, C1 extends
// C0, C2 extends C1, and C3 starts the next chain. The text depends only on the count.
std::string generate(int classes) {
    std::string s = "package gen {\n";
    for (int c = 0; c < classes; c++) {
        bool derived = c % 3 != 0;
        std::string name = "C" + std::to_string(c);
        // A derived class declares the same size and work members as its base, and ActionScript
        // wants override on them; a root has nothing to override.
        std::string ov = derived ? "override " : "";
        s += "public class " + name + (derived ? " extends C" + std::to_string(c - 1) : "") + " {\n";
        s += "  private var count:int = " + std::to_string(c) + ";\n";
        // Only roots declare label. It is protected, so work in a derived class reaches it by
        // inheritance, while count is private and can be declared anew in each class.
        if (!derived)
            s += "  protected var label:String = \"" + name + "\";\n";
        s += "  public static var instances:int;\n";
        s += "  public function " + name + "() { super(); instances++; }\n";
        s += "  " + ov + "public function get size():int { return count * 2; }\n";
        s += "  " + ov + "public function set size(v:int):void { count = v / 2; }\n";
        // Packs many statement kinds into one body: continue in a loop, for each, switch, try with
        // catch and finally, and a closure that captures count and rest. Their jumps, scopes and
        // exception ranges are what the simulation has to follow.
        s += "  " + ov + "public function work(n:int, text:String = \"x\", ...rest):String {\n"
             "    var out:String = \"\"; var total:Number = 0;\n"
             "    for (var i:int = 0; i < n; i++) { if (i % 3 == 0) total += i * 1.5; else if (i % 3 == 1) out += text + i; else continue; }\n"
             "    for each (var v:* in [1, 2, n, total]) total += Number(v);\n"
             "    switch (n) { case 0: out = \"zero\"; break; case 1: out = \"one\"; break; default: out += String(total); }\n"
             "    try { out += label.charAt(0) + size; } catch (e:Error) { out = e.message; } finally { total = 0; }\n"
             "    var f:Function = function(k:int):int { return k + count + rest.length; };\n"
             "    return out + f(n) + {a: n, b: out}.a;\n"
             "  }\n";
        s += "}\n";
    }
    return s + "}\n";
}

TEST(GeneratedSource, CompilesToAConsistentBlock) {
    Diagnostics diags;
    std::vector<uint8_t> out;
    bool ok = compileProgram({{"gen.as", generate(60)}}, {}, out, diags);
    // A failure may come without a message, so the list is tested before its first entry is used.
    ASSERT_TRUE(ok) << (diags.messages().empty() ? "" : diags.messages()[0]);
    abc::AbcFile f = abc::readAbc(out);
    EXPECT_EQ(abc::writeAbc(f), out);
    // One instance for each generated class: 60 asked for, 60 in the block.
    EXPECT_EQ(f.instances.size(), 60u);
    auto problems = abc::checkAbc(f);
    EXPECT_TRUE(problems.empty()) << problems[0];
}

} // namespace
} // namespace tuvo::as3c

namespace tuvo::as3c {
namespace {

// Compiles one source with and without debug info; the same searches serve both runs, since their
// outcome is compared with the flag.
TEST(DebugInfo, LinesAndFileWhenAsked) {
    const std::string src = "function f(a:int):int {\n  var b:int = a + 1;\n\n  return b;\n}\ntrace(f(1));\n";
    for (bool debug : {false, true}) {
        Diagnostics diags;
        std::vector<uint8_t> out;
        CompileOptions options;
        options.debugInfo = debug;
        ASSERT_TRUE(compileProgram({{"dbg.as", src}}, {}, out, diags, options));
        abc::AbcFile f = abc::readAbc(out);
        EXPECT_TRUE(abc::checkAbc(f).empty());
        std::string text = abc::disassembleAbc(f);
        EXPECT_EQ(text.find("debugline 2\n") != std::string::npos, debug) << text;
        EXPECT_EQ(text.find("debugline 4\n") != std::string::npos, debug) << text;
        EXPECT_EQ(text.find("debugline 3\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("debugfile") != std::string::npos, debug) << text;
    }
}

} // namespace
} // namespace tuvo::as3c

namespace tuvo::as3c {
namespace {

// One class order and its outcome. An empty error means the compilation must succeed with
// expectNames; otherwise expectNames is not looked at.
struct OrderCase {
    std::vector<std::string> order;
    std::vector<std::string> expectNames; // class names by index
    std::string error;
};

// Compiles src with each case's class order: the first message must be the
// case's error, or the block must number its classes as the case says.
void checkClassOrders(const std::string& src, const std::vector<OrderCase>& cases) {
    for (const OrderCase& c : cases) {
        Diagnostics diags;
        std::vector<uint8_t> out;
        CompileOptions options;
        options.classOrder = c.order;
        bool ok = compileProgram({{"o.as", src}}, {}, out, diags, options);
        if (!c.error.empty()) {
            EXPECT_FALSE(ok);
            ASSERT_FALSE(diags.messages().empty());
            EXPECT_EQ(diags.messages()[0], c.error);
            continue;
        }
        ASSERT_TRUE(ok) << (diags.messages().empty() ? "" : diags.messages()[0]);
        abc::AbcFile f = abc::readAbc(out);
        // Stops here on a different count, because the loop below indexes expectNames by the
        // block's classes.
        ASSERT_EQ(f.instances.size(), c.expectNames.size());
        for (size_t i = 0; i < f.instances.size(); i++)
            EXPECT_EQ(f.strings[f.multinames[f.instances[i].name].name], c.expectNames[i]);
        EXPECT_TRUE(abc::checkAbc(f).empty());
    }
}

// Listed classes take the first indexes and the rest follow: with p.C and p.A listed, B gets index
// 2. B extends A, so listing B first is an error.
TEST(ClassOrder, FixedNumberingAndItsErrors) {
    checkClassOrders("package p { public class A {} public class B extends A {} public class C {} }\n",
                     {
                         {{}, {"A", "B", "C"}, ""},
                         {{"p.C", "p.A"}, {"C", "A", "B"}, ""},
                         {{"p.C", "p.A", "p.B"}, {"C", "A", "B"}, ""},
                         {{"p.B", "p.A"}, {}, "as3c: error: the class order puts p.B before p.A, which it depends on"},
                         {{"p.Nope"}, {}, "as3c: error: the class order names p.Nope, which is not a class of the sources"},
                         {{"p.A", "p.A"}, {}, "as3c: error: the class order names p.A twice"},
                     });
}

// A fixed order grows only at its end: a class may come before an interface
// it implements when the order lists that interface too; an interface still
// follows the interfaces it extends, and an unlisted interface comes first.
TEST(ClassOrder, AClassMayPrecedeAListedInterface) {
    checkClassOrders("package p { public interface I {} public interface J extends I {}\n"
                     "public class C implements J {} public class D implements I {} }\n",
                     {
                         {{"p.C", "p.I", "p.J"}, {"C", "I", "J", "D"}, ""},
                         {{"p.I", "p.C", "p.J"}, {"I", "C", "J", "D"}, ""},
                         {{"p.C", "p.J", "p.I"}, {}, "as3c: error: the class order puts p.J before p.I, which it depends on"},
                         {{"p.D", "p.J"}, {}, "as3c: error: the class order puts p.D before p.I, which it depends on"},
                     });
}

} // namespace
} // namespace tuvo::as3c
