// The interpreter runs programs compiled by as3c (loosely, against the test
// builtin block): values, arithmetic, branches, loops, exceptions, closures,
// classes; interrupts at backward branches, the trace, large frames. Each
// program leaves its results in global variables that the test reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

namespace tuvo::test {
namespace {

// Fixture that runs one program after another on the same core. run and runAssembled both end in
// runBytes, which loads the block and runs its script initializer; g and globals then read the
// variables of the program loaded last. A test therefore has to read its results before it runs
// the next program.
class InterpreterTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        block = makeBlock(kBuiltinClassCount);
        boot(*block);
        // Function objects are made from the Function class.
        toplevel->setFunctionClass(classNamed("Function"));
        // Allows 512 KB below this frame, on a stack that grows downward. Runaway recursion in a
        // script then meets this limit and becomes a script error. The address belongs to the
        // thread running the test, so programs have to run on that thread.
        core->setStackLimit(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 512 * 1024);
    }

    // Compiles and runs the program; "" or the error it threw ("TypeError
    // 1009", or the thrown value's text).
    std::string run(const std::string& source) {
        std::vector<uint8_t> bytes;
        as3c::Diagnostics diags;
        if (!as3c::compileProgram({{"test.as", source}}, {}, bytes, diags)) {
            std::string text;
            for (const std::string& m : diags.messages())
                text += m + "\n";
            // Shows the source along with the compiler's messages, as many programs are put
            // together from table rows. The text returned afterwards matches no expected result,
            // so the caller's own check fails as well.
            ADD_FAILURE() << "does not compile:\n" << source << text;
            return "compile error";
        }
        return runBytes(bytes);
    }
    // Assembles a script initializer whose code (after getlocal0 pushscope)
    // is given; it may store into the globals r1 .. r4 (multinames 1 .. 4).
    std::string runAssembled(const std::string& code) {
        // Multiname n pairs namespace 1 with string n + 1, so "setproperty 1" stores into r1. The
        // given code has to stay within 8 operands, 4 locals and two scopes beyond the one already
        // pushed. It needs no return of its own: execution that falls off its end reaches the
        // returnvoid added here.
        std::string text =
            "version 46 16\n"
            "string \"\"\nstring \"r1\"\nstring \"r2\"\nstring \"r3\"\nstring \"r4\"\n"
            "namespace package 1\n"
            "multiname qname 1 2\nmultiname qname 1 3\nmultiname qname 1 4\nmultiname qname 1 5\n"
            "method ret=0 name=0 flags=0 params=[]\n"
            "script init=0\n"
            "  trait slot name=1 id=1\n  trait slot name=2 id=2\n  trait slot name=3 id=3\n"
            "  trait slot name=4 id=4\n"
            "body method=0 maxstack=8 locals=4 initscope=0 maxscope=3\n"
            "    getlocal0\n    pushscope\n" +
            code + "\n    returnvoid\nend\n";
        return runBytes(abc::assembleAbc(text));
    }
    // Loads the block into a script domain and domain environment of its own, created on top of
    // the builtin ones, and runs its initializer. Returns "" on success, the error's name and
    // number for a thrown object, and the text of any other thrown value, such as "boom" for throw
    // 'boom'.
    std::string runBytes(const std::vector<uint8_t>& bytes) {
        // The record points straight into lb.bytes, so both are kept in blocks for the life of the
        // fixture. Each LoadedBlock is allocated separately, so its address stays the same when
        // the vector grows. The bytes must not be resized once the record is filled in.
        auto& lb = *blocks.emplace_back(std::make_unique<LoadedBlock>());
        lb.bytes = bytes;
        lb.record = std::make_unique<aotInfoRecord>();
        lb.record->abcBytes = lb.bytes.data();
        lb.record->abcLength = lb.bytes.size();
        ScriptDomain* domain = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
        ScriptDomainEnv* denv =
            hold(ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv()));
        ScriptValue failure = thrown([&] {
            ScriptEnv* env = hold(core->handleActionBlock(lb.record.get(), toplevel, domain, denv));
            // Set before the initializer runs, so the globals can be read even if the program
            // throws halfway.
            mainEnv = env;
            env->initGlobal();
        });
        if (!failure)
            return "";
        if (isObjectValue(failure))
            return errorOf(failure);
        return utf8(core->valueToString(failure));
    }
    // A global of the last program, as text.
    std::string g(const char* name) {
        // Needs a program to have been loaded, as mainEnv is null until then.
        ScriptObject* global = mainEnv->global();
        if (!global)
            return "(no global)";
        std::string out;
        // Top-level variables of a file are private to it: try each of the
        // block's namespaces.
        ScriptValue failure = thrown([&] {
            AbcPool* pool = mainEnv->abcEnv()->pool();
            ScriptValue v = toplevel->getPublicProperty(global->toValue(), s(name));
            // Index 0 of the pool is the reserved entry, so the search starts at 1. hasProperty
            // comes first so that a namespace without the name leaves the value found so far. If
            // several namespaces have it, the last one wins.
            for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
                Multiname m(pool->namespaceAt(i), s(name));
                if (toplevel->hasProperty(global->toValue(), m, global->dispatchTable()))
                    v = toplevel->getProperty(global->toValue(), m, global->dispatchTable());
            }
            out = utf8(core->valueToString(v));
        });
        // Looking up the variable or turning its value into text can run script code that throws;
        // that shows as "(error)" and does not end the test.
        return failure ? "(error)" : out;
    }

    // The globals named (separated by blanks), their texts joined by "|".
    std::string globals(const std::string& names) {
        std::string out;
        size_t start = 0;
        while (start < names.size()) {
            // Names are separated by exactly one blank; a second blank would be taken for an empty
            // name. The results keep the order of the names, so "r s" gives the text of r, "|" and
            // the text of s.
            size_t end = names.find(' ', start);
            if (end == std::string::npos)
                end = names.size();
            out += (start ? "|" : "") + g(names.substr(start, end - start).c_str());
            start = end + 1;
        }
        return out;
    }

    std::unique_ptr<TestBlock> block;
    // Owns the bytes and records of the programs run so far, which the loaded blocks refer to.
    std::vector<std::unique_ptr<LoadedBlock>> blocks;
    // The environment of the program loaded last, read by g; it is replaced at the next load.
    ScriptEnv* mainEnv = nullptr;
};

TEST_F(InterpreterTest, Arithmetic) {
    // Operands come through function parameters so that nothing is folded
    // at compile time.
    static const struct {
        // Rows that divide 1 by the expression are there to see the sign of a zero: -4 % 2 is -0,
        // which prints as "0", but 1 / -0 is -Infinity.
        const char* expr;
        const char* a;
        const char* b;
        // Compared as text, so 3 and '3' would look the same here; the typeof and === rows look at
        // types.
        const char* result;
    } kCases[] = {
        {"a + b", "1", "2", "3"},
        {"a + b", "2147483647", "1", "2147483648"},
        {"a + b", "9007199254740991", "1", "9007199254740992"},
        {"a + b", "0.5", "0.25", "0.75"},
        {"a + b", "'a'", "1", "a1"},
        {"a + b", "1", "'2'", "12"},
        {"a + b", "true", "1", "2"},
        {"a + b", "null", "1", "1"},
        {"a + b", "undefined", "1", "NaN"},
        {"a - b", "3", "5", "-2"},
        {"a * b", "65536", "65536", "4294967296"},
        {"a * b", "-3", "7", "-21"},
        {"a / b", "5", "2", "2.5"},
        {"a / b", "1", "0", "Infinity"},
        {"a % b", "7", "-3", "1"},
        {"1 / (a % b)", "-4", "2", "-Infinity"},
        {"a % b", "5", "0", "NaN"},
        {"a % b", "5.5", "2", "1.5"},
        {"a * b % 2147483647", "1622650073", "16807", "984943658"},
        {"1 / (a * 65536 % b)", "-65536", "2", "-Infinity"},
        {"a % b", "-1e17", "7", "-5"},
        {"1 / -a", "0", "0", "-Infinity"},
        {"a << b", "1", "31", "-2147483648"},
        {"a >> b", "-8", "1", "-4"},
        {"a >>> b", "-1", "0", "4294967295"},
        {"a >>> b", "-1", "36", "268435455"},
        {"a & b", "12", "10", "8"},
        {"a | b", "12", "10", "14"},
        {"a ^ b", "12", "10", "6"},
        {"~a", "5", "0", "-6"},
        {"-a", "-9007199254740992", "0", "9007199254740992"},
        {"int(a) + int(b)", "2147483647", "1", "2147483648"},
        {"uint(a)", "-1", "0", "4294967295"},
        {"int(a)", "3000000000", "0", "-1294967296"},
        {"int(a)", "NaN", "0", "0"},
        {"Number(a)", "'12.5'", "0", "12.5"},
        {"a < b", "1", "2", "true"},
        {"a < b", "NaN", "2", "false"},
        {"a >= b", "NaN", "2", "false"},
        {"!(a < b)", "NaN", "2", "true"},
        {"a <= b", "'b'", "'a'", "false"},
        {"a > b", "'b'", "'a'", "true"},
        {"a == b", "1", "'1'", "true"},
        {"a === b", "1", "'1'", "false"},
        {"a == b", "null", "undefined", "true"},
        {"a === b", "NaN", "NaN", "false"},
        {"a != b", "0", "false", "false"},
        {"typeof a", "1", "0", "number"},
        {"typeof a", "'x'", "0", "string"},
        {"typeof a", "undefined", "0", "undefined"},
        {"a is int", "3", "0", "true"},
        {"a as int", "'3'", "0", "null"},
    };
    // Some rows need working out. -1 >>> 36 uses only the low five bits of the count, so it shifts
    // by 4 and gives 268435455. int(3000000000) wraps to 3000000000 - 4294967296 = -1294967296.
    // The product 1622650073 * 16807 is past 32 bits but below 2^53, so its remainder must be
    // exact.
    for (const auto& c : kCases) {
        // The arguments are pasted in as source text, so a string operand needs its own quotes in
        // the table.
        std::string src = std::string("function f(a, b) { return ") + c.expr + "; }\nvar r = f(" + c.a + ", " +
                          c.b + ");\n";
        EXPECT_EQ(run(src), "") << c.expr << " with " << c.a << ", " << c.b;
        EXPECT_EQ(g("r"), c.result) << c.expr << " with " << c.a << ", " << c.b;
    }
}

TEST_F(InterpreterTest, IncrementsAndLocals) {
    // The typed locals wrap and the untyped one does not. For 2147483647, i++ gives -2147483648
    // and ++i gives -2147483647, while n just drops to 2147483646; u goes from 0 to 4294967295.
    // For 1.5, i starts as 1 and ends as 3, and n keeps its fraction and becomes 0.5.
    EXPECT_EQ(run("function f(a) { var i:int = a; i++; ++i; var n = a; n--; var u:uint = 0; u--;\n"
                  "  return i + ',' + n + ',' + u; }\n"
                  "var r = f(2147483647); var s = f(1.5);\n"),
              "");
    EXPECT_EQ(globals("r s"), "-2147483647,2147483646,4294967295|3,0.5,4294967295");
}

TEST_F(InterpreterTest, LoopsLabelsAndSwitch) {
    // The rows i = 0, 1 and 2 each add 0 + 1 + 2 before "continue outer", and i = 3 leaves both
    // loops at j = 0, so total is 9. k runs 7, 4, 1, -2. In the switch, 3 and 5 take the default,
    // and 4 falls through into it, which adds "d-".
    EXPECT_EQ(run("var total = 0; var trail = '';\n"
                  "outer: for (var i = 0; i < 5; i++) {\n"
                  "  for (var j = 0; j < 5; j++) {\n"
                  "    if (j == 3) continue outer;\n"
                  "    if (i == 3) break outer;\n"
                  "    total += j;\n"
                  "  }\n"
                  "}\n"
                  "var k = 10; do { k -= 3; } while (k > 0);\n"
                  "for (var x = 0; x < 6; x++) {\n"
                  "  switch (x) { case 0: trail += 'a'; break; case 1: case 2: trail += 'b'; break;\n"
                  "    case 4: trail += 'd'; default: trail += '-'; }\n"
                  "}\n"
                  "var w = 0; while (true) { if (++w >= 7) break; }\n"),
              "");
    EXPECT_EQ(globals("total k trail w"), "9|-2|abb-d--|7");
}

TEST_F(InterpreterTest, StringSwitchAndConditional) {
    // 'z' matches no case and is true, giving 3; the empty string matches none either but is
    // false, giving 4. The leading '' makes the sums join as text, "1234", where numbers would add
    // up to 10.
    EXPECT_EQ(run("function f(s) { switch (s) { case 'x': return 1; case 'y': return 2; } return s ? 3 : 4; }\n"
                  "var r = '' + f('x') + f('y') + f('z') + f('');\n"),
              "");
    EXPECT_EQ(g("r"), "1234");
}

TEST_F(InterpreterTest, ExceptionsAndFinally) {
    // f(0) logs "n" and "f"; f(2) skips the "n" and logs "c2" and "f". The nested handlers add i +
    // 10 for i = 0, 1, 2, which is 33. In the last try the ReferenceError handler stands first and
    // must be passed over for a TypeError, or id2 would be -1.
    EXPECT_EQ(run("var log = '';\n"
                  "function f(n) { try { if (n > 0) throw n; log += 'n'; } catch (e) { log += 'c' + e; }\n"
                  "  finally { log += 'f'; } return log; }\n"
                  "f(0); f(2);\n"
                  "var caught = 0;\n"
                  "for (var i = 0; i < 3; i++) { try { throw i; } catch (e) { caught += e; try { throw 10; }\n"
                  "  catch (e2) { caught += e2; } } }\n"
                  "var o = null; var id = 0;\n"
                  "try { o.x = 1; } catch (e:TypeError) { id = e.errorID; }\n"
                  "var u = undefined; var id2 = 0;\n"
                  "try { u.x; } catch (e:ReferenceError) { id2 = -1; } catch (e:TypeError) { id2 = e.errorID; }\n"),
              "");
    EXPECT_EQ(globals("log caught id id2"), "nfc2f|33|1009|1010");
}

TEST_F(InterpreterTest, UncaughtErrorsLeaveTheProgram) {
    // With no handler in the program, the error leaves the initializer and comes back as the
    // result of run. The cases are a call on null, a thrown value that is no object, an unknown
    // name, a missing argument and a call of a number.
    EXPECT_EQ(run("var o = null; o.f();\n"), "TypeError 1009");
    EXPECT_EQ(run("throw 'boom';\n"), "boom");
    EXPECT_EQ(run("nowhere = nothing;\n"), "ReferenceError 1065");
    EXPECT_EQ(run("var f = function(a:int, b:int):void {}; f(1);\n"), "ArgumentError 1063");
    EXPECT_EQ(run("var x = 5; x();\n"), "TypeError 1006");
}

TEST_F(InterpreterTest, ClosuresAndActivations) {
    // c and d come from separate calls of counter, so each has its own n: three calls of c reach 3
    // while the first call of d gives 1. inner reads a from the activation of outer, 7 * 3 = 21.
    EXPECT_EQ(run("function counter() { var n = 0; return function() { return ++n; }; }\n"
                  "var c = counter(); c(); c(); var r = c();\n"
                  "var d = counter(); var s = d();\n"
                  "function outer(a) { function inner(b) { return a * b; } return inner(3); }\n"
                  "var t = outer(7);\n"
                  // A named function expression finds itself in the with-scope
                  // the script's initializer made for it.
                  "var fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); }; var u = fact(5);\n"),
              "");
    EXPECT_EQ(globals("r s t u"), "3|1|21|120");
}

TEST_F(InterpreterTest, ParametersRestAndDefaults) {
    // A default fills in only for an argument that is left out, and c has no declared type, so
    // f(1, 2, 3) keeps the number 3 in place of 'z'. The rest array starts after the named
    // parameter: rest[0] is 2 and rest[1] is 3, which makes 6 with a.
    EXPECT_EQ(run("function f(a, b = 10, c = 'z') { return a + ':' + b + ':' + c; }\n"
                  "var r1 = f(1); var r2 = f(1, 2); var r3 = f(1, 2, 3);\n"
                  "function g(a, ...rest) { return a + rest[0] + rest[1]; }\n"
                  "var r4 = g(1, 2, 3);\n"
                  "function h() { return arguments[0] + arguments[1]; }\n"
                  "var r5 = h(4, 5);\n"),
              "");
    EXPECT_EQ(globals("r1 r2 r3 r4 r5"), "1:10:z|1:2:z|1:2:3|6|9");
}

TEST_F(InterpreterTest, ObjectsArraysAndEnumeration) {
    // The loops run while o still has a, b and c. The order matters: after "o.d = 4" and "delete
    // o.a" there would still be three names, but the sum would be 9, not 6. Writing a[3] extends
    // the array by one element, and a[idx] and o[key] take their index and name from variables.
    EXPECT_EQ(run("var o = {a: 1, b: 2, c: 3}; var sum = 0; var names = 0;\n"
                  "for (var k in o) names++;\n"
                  "for each (var v in o) sum += v;\n"
                  "o.d = 4; delete o.a; var has = ('a' in o) + ',' + ('d' in o);\n"
                  "var a = [5, 6, 7]; var second = a[1]; a[3] = 8; var idx = 2; var third = a[idx];\n"
                  "var key = 'b'; var viaName = o[key];\n"),
              "");
    EXPECT_EQ(globals("names sum has second third viaName"), "3|6|false,true|6|7|2");
}

TEST_F(InterpreterTest, ClassesInheritanceAndAccessors) {
    // Creating b runs A's constructor through super(5), so count ends at 2 and b.describe() wraps
    // the inherited text to "B/A5". The setter stores half its value: after b.twice = 40, b.x is
    // 20. a is no B, so "is" gives false and "as" gives null.
    EXPECT_EQ(run("class A { var x:int; static var count:int = 0;\n"
                  "  function A(x:int) { this.x = x; count++; }\n"
                  "  function describe():String { return 'A' + x; }\n"
                  "  function get twice():int { return x * 2; }\n"
                  "  function set twice(v:int):void { x = v / 2; } }\n"
                  "class B extends A { function B() { super(5); }\n"
                  "  override function describe():String { return 'B/' + super.describe(); } }\n"
                  "interface I { function name():String; }\n"
                  "class C implements I { public function name():String { return 'c'; } }\n"
                  "var a = new A(3); var b = new B();\n"
                  "var r = a.describe() + ' ' + b.describe() + ' ' + b.twice;\n"
                  "b.twice = 40; var r2 = b.x; var n = A.count;\n"
                  "var i:I = new C(); var r3 = i.name();\n"
                  "var r4 = (b is A) + ',' + (a is B) + ',' + (b instanceof B) + ',' + (a as B);\n"),
              "");
    EXPECT_EQ(globals("r r2 n r3 r4"), "A3 B/A5 10|20|2|c|true,false,true,null");
}

// Bodies that only return are called without a frame once they have run:
// every call still checks its arguments, coerces its result and gives the
// slots of a new object their declared values.
TEST_F(InterpreterTest, BodiesThatOnlyReturnKeepTheirChecks) {
    // Each loop makes three passes, so the later calls take the short way and must give what the
    // first one gave. Without a return statement, void gives undefined, int gives 0 and String
    // gives null. The surplus argument in f(1) has to be rejected with 1063 each time, even though
    // the body of none has nothing to run.
    EXPECT_EQ(run("class A { var n:Number = 1.5; var s:String = 'x'; function A() {} }\n"
                  "class B extends A { var k:int = 3; }\n"
                  "var made = '';\n"
                  "for (var i = 0; i < 3; i++) { var b = new B(); made += b.n + b.s + b.k + (b is A) + ','; }\n"
                  "function none():void {}\n"
                  "function typed():int {}\n"
                  "function named():String {}\n"
                  "var results = '';\n"
                  "for (i = 0; i < 3; i++) results += none() + ':' + typed() + ':' + named() + ',';\n"
                  "var errors = '';\n"
                  "var f = none;\n"
                  "for (i = 0; i < 3; i++) { try { f(1); } catch (e) { errors += e.errorID + ','; } }\n"),
              "");
    EXPECT_EQ(globals("made results errors"),
              "1.5x3true,1.5x3true,1.5x3true,|undefined:0:null,undefined:0:null,undefined:0:null,|1063,1063,1063,");
}

// Coercions the interpreter decides without a call give what the
// conversion gives: ints past the int and uint ranges wrap, null stays
// null for class types and becomes a value of its own for primitives.
TEST_F(InterpreterTest, CoercionsOfParametersAndResults) {
    // 4294967297 is 2^32 + 1 and wraps to 1, -2147483649 wraps to 2147483647, and 4294967296 as a
    // uint is 0. null becomes 0 for Number and int but stays null for String and K. The second
    // pass repeats the calls once they have already run. A plain object is no K, hence 1034.
    EXPECT_EQ(run("class K {}\n"
                  "function i(x:int):int { return x; }\n"
                  "function u(x:uint):uint { return x; }\n"
                  "function k(x:K):K { return x; }\n"
                  "function n(x:Number):Number { return x; }\n"
                  "function t(x:String):String { return x; }\n"
                  "var r = '';\n"
                  "for (var j = 0; j < 2; j++)\n"
                  "  r += i(4294967297) + ',' + i(-2147483649) + ',' + u(-1) + ',' + u(4294967296) + ',' +\n"
                  "       k(null) + ',' + (k(new K()) is K) + ',' + n(null) + ',' + t(null) + ',' + i(null) + ';';\n"
                  "var bad = '';\n"
                  "try { k({}); } catch (e) { bad = e.errorID; }\n"),
              "");
    EXPECT_EQ(globals("r bad"), "1,2147483647,4294967295,0,null,true,0,null,0;1,2147483647,4294967295,0,null,true,0,null,0;|1034");
}

// A construction site keeps the class it found only while the variable
// holds it: a variable given another class, or a value that constructs
// nothing, is seen at the next construction.
TEST_F(InterpreterTest, ConstructionSitesFollowTheirVariable) {
    // Each pass constructs once through the variable C and once through the slot of holder, adding
    // two letters. The class changes between the second and third pass at the same two sites, so a
    // class remembered from P would show up as extra p's. The number 5 constructs nothing and
    // raises 1007 both ways.
    EXPECT_EQ(run("class P { var tag:String = 'p'; }\n"
                  "class Q { var tag:String = 'q'; }\n"
                  "class H { var C:Object; }\n"
                  "var C:Object = P;\n"
                  "var holder = new H();\n"
                  "var tags = '';\n"
                  "for (var i = 0; i < 4; i++) {\n"
                  "  C = holder.C = i < 2 ? P : Q;\n"
                  "  tags += new C().tag + new holder.C().tag;\n"
                  "}\n"
                  "var failed = '';\n"
                  "C = holder.C = 5;\n"
                  "try { new C(); } catch (e) { failed += e.errorID; }\n"
                  "try { new holder.C(); } catch (e) { failed += ',' + e.errorID; }\n"),
              "");
    EXPECT_EQ(globals("tags failed"), "ppppqqqq|1007,1007");
}

// Numbers a frame computes and passes to a method the loop calls through
// its inline cache, or to a construction, outlive the frame.
TEST_F(InterpreterTest, NumbersPassedToCachedCallsOutliveTheFrame) {
    // The values have fractions, so they cannot be stored as small integers. w passes through the
    // constructor and v through the method put. scribble runs after fill has returned and computes
    // other numbers, so a box still referring to the old frame could show them. Eighths and
    // quarters are exact in binary, which keeps the expected text exact.
    EXPECT_EQ(run("class Box { var v:*; var w:*; function Box(w:*) { this.w = w; }\n"
                  "  function put(x:*):void { v = x; } }\n"
                  "function fill(n:int):Array { var out:Array = [];\n"
                  "  for (var i:int = 0; i < n; i++) { var b:Box = new Box(i * 0.5 + 0.125); b.put(i * 0.5 + 0.25);\n"
                  "    out[i] = b; } return out; }\n"
                  "function scribble(n:Number):Number { var a:Number = n * 1.5, b:Number = a * 2.5; return a + b; }\n"
                  "var boxes:Array = fill(3);\n"
                  "scribble(7.75); scribble(3.25);\n"
                  "var r = '';\n"
                  "for (var i:int = 0; i < 3; i++) r += boxes[i].v + '/' + boxes[i].w + ',';\n"),
              "");
    EXPECT_EQ(g("r"), "0.25/0.125,0.75/0.625,1.25/1.125,");
}

// Stores into int and uint slots that a site serves wrap as ToInt32 does,
// and values of other kinds are still converted.
TEST_F(InterpreterTest, IntSlotStoresThroughSitesWrap) {
    // m + 2 is 2147483649, which reads as -2147483647 in an int and unchanged in a uint. -m - 3 is
    // -2147483650 and wraps to 2147483646 in both, and m + m + 3 is 2^32 + 1, so 1. The same
    // stores then receive a fraction, a string and a boolean, so a site that has served ints must
    // still convert these.
    EXPECT_EQ(run("class C { var i:int; var u:uint; }\n"
                  "var c = new C();\n"
                  "var gi:int, gu:uint;\n"
                  // Sums of ints: integer words past the 32-bit range.
                  "var m = 2147483647;\n"
                  "var values = [m + 2, -1, -m - 3, m + m + 3, 7.9, '12', true];\n"
                  "var r = '', q = '';\n"
                  "for (var k = 0; k < 7; k++) {\n"
                  "  c.i = values[k]; c.u = values[k]; r += c.i + ':' + c.u + ',';\n"
                  "  gi = values[k]; gu = values[k]; q += gi + ':' + gu + ','; }\n"),
              "");
    // The first half comes from the slots of a class instance, the second from the script's own
    // typed variables; both must give the same values.
    EXPECT_EQ(globals("r q"), "-2147483647:2147483649,-1:4294967295,2147483646:2147483646,1:1,7:7,12:12,1:1,|"
                              "-2147483647:2147483649,-1:4294967295,2147483646:2147483646,1:1,7:7,12:12,1:1,");
}

TEST_F(InterpreterTest, TypedSlotsCoerce) {
    // The string '2.5' has to become a number when it is stored: the sum is then 2.5 + 7 = 9.5,
    // whereas a string left in the slot would give "2.57". A String slot that was not assigned
    // reads as null.
    EXPECT_EQ(run("class P { var n:Number = 1; var s:String; var i:int; }\n"
                  "var p = new P(); p.n = '2.5'; p.i = 7.9; var r = p.n + p.i + ',' + p.s;\n"),
              "");
    EXPECT_EQ(g("r"), "9.5,null");
}

TEST_F(InterpreterTest, AnInterruptFromAnotherThreadStopsAnEndlessLoop) {
    std::atomic<bool> stop{false};
    // The loop has no exit of its own, so the program ends only when the interpreter sees the
    // request made by this thread. If it didn't look at backward branches, run would not return
    // and the test would hang.
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        core->requestInterrupt(kInterruptTimeout);
        stop = true;
    });
    std::string result = run("var n = 0; while (true) { n++; }\n");
    // The thread has to be joined before it goes out of scope, since destroying a joinable
    // std::thread ends the process. Joining also makes sure that stop has been set before it is
    // checked.
    watchdog.join();
    EXPECT_TRUE(stop);
    EXPECT_EQ(result, "ScriptTimeoutError 1502");
}

TEST_F(InterpreterTest, DeepRecursionRaisesStackOverflow) {
    // The "+ 1" leaves work to do after the inner call, so each level needs its frame until the
    // limit from SetUp is reached.
    EXPECT_EQ(run("function f(n) { return f(n + 1) + 1; } f(0);\n"), "Error 1023");
    // The core is usable afterwards.
    EXPECT_EQ(run("function f(n) { return n <= 1 ? 1 : n * f(n - 1); } var r = f(10);\n"), "");
    // 10! = 3628800, computed by another recursion on the same core after the overflow.
    EXPECT_EQ(g("r"), "3628800");
}

TEST_F(InterpreterTest, LargeFramesWorkLikeSmallOnes) {
    // More than 4000 bytes of registers: the frame lives in scratch memory,
    // which is released on return and when an exception passes.
    std::string src = "function big(a) { ";
    // 600 variables of 8 bytes each take 4800 bytes, which is past the threshold. Fewer variables
    // could let the frame drop back to the small kind, and the test would no longer reach the
    // scratch memory.
    for (int i = 0; i < 600; ++i)
        src += "var v" + std::to_string(i) + " = a + " + std::to_string(i) + "; ";
    // Both ways out are taken: big(1) returns 1 + 600 = 601, and big(-1) throws v599 = 598. Fifty
    // throws in a row add up to 29900, each leaving a large frame by an exception.
    src += "if (a < 0) throw v599; return v0 + v599; }\n"
           "var r = big(1); var r2 = 0; for (var i = 0; i < 50; i++) { try { big(-1); } catch (e) { r2 += e; } }\n";
    EXPECT_EQ(run(src), "");
    EXPECT_EQ(globals("r r2"), "601|29900");
}

TEST_F(InterpreterTest, VerboseInterpTracesEachInstruction) {
    // The switch is on only while the program runs and is cleared before the checks. They look for
    // pieces of the trace, not their order or number, so other output in the console text does no
    // harm.
    core->setVerboseSwitches(kVerboseInterp);
    EXPECT_EQ(run("function f(a) { return a + 1; } var r = f(1);\n"), "");
    core->setVerboseSwitches(0);
    const std::string& text = console.text_;
    EXPECT_NE(text.find("interp "), std::string::npos);
    EXPECT_NE(text.find("exit "), std::string::npos);
    EXPECT_NE(text.find("                          ["), std::string::npos);
    EXPECT_NE(text.find(":returnvalue"), std::string::npos);
    EXPECT_NE(text.find(":add"), std::string::npos);
}

TEST_F(InterpreterTest, AssembledValuesAndSwitches) {
    static const struct {
        // Most rows push local 0 first as the object that the final "setproperty 1" stores into,
        // so the value computed in between must be the single operand left above it.
        const char* code;
        const char* r1;
    } kCases[] = {
        // pushshort keeps the low 16 bits, sign-extended.
        {"getlocal0\n pushshort 32769\n setproperty 1", "-32767"},
        {"getlocal0\n pushshort 65535\n setproperty 1", "-1"},
        // lookupswitch: a negative index takes the default, the case count
        // the last case.
        {"getlocal0\n pushbyte -1\n lookupswitch D [A B]\nA:\n pushstring \"a\"\n jump E\nB:\n"
         " pushstring \"b\"\n jump E\nD:\n pushstring \"d\"\nE:\n setproperty 1",
         "d"},
        {"getlocal0\n pushbyte 1\n lookupswitch D [A B]\nA:\n pushstring \"a\"\n jump E\nB:\n"
         " pushstring \"b\"\n jump E\nD:\n pushstring \"d\"\nE:\n setproperty 1",
         "b"},
        {"getlocal0\n pushbyte 2\n lookupswitch D [A B]\nA:\n pushstring \"a\"\n jump E\nB:\n"
         " pushstring \"b\"\n jump E\nD:\n pushstring \"d\"\nE:\n setproperty 1",
         "d"},
        // 32-bit arithmetic of a double box beyond int32: saturated, then
        // wrapped; add_i goes through ToInt32.
        {"getlocal0\n pushdouble #3000000000\n increment_i\n setproperty 1", "-2147483648"},
        {"getlocal0\n pushdouble #3000000000\n pushbyte 0\n add_i\n setproperty 1", "-1294967296"},
        {"getlocal0\n pushbyte -1\n pushbyte 0\n urshift\n setproperty 1", "4294967295"},
        {"getlocal0\n pushbyte 0\n negate\n pushbyte 1\n swap\n divide\n setproperty 1", "-Infinity"},
        {"getlocal0\n pushbyte -4\n pushbyte 2\n modulo\n pushbyte 1\n swap\n divide\n setproperty 1",
         "-Infinity"},
        {"getlocal0\n pushbyte 3\n sxi1\n setproperty 1", "-1"},
        {"getlocal0\n pushshort 200\n sxi8\n setproperty 1", "-56"},
        // ifnlt branches when a NaN is involved, iflt does not.
        {"getlocal0\n pushnan\n pushbyte 1\n ifnlt Y\n pushstring \"n\"\n jump E\nY:\n pushstring \"y\"\n"
         "E:\n setproperty 1",
         "y"},
        {"getlocal0\n pushnan\n pushbyte 1\n iflt Y\n pushstring \"n\"\n jump E\nY:\n pushstring \"y\"\n"
         "E:\n setproperty 1",
         "n"},
        {"getlocal0\n pushbyte 1\n pushbyte 2\n swap\n subtract\n setproperty 1", "1"},
        {"getlocal0\n pushbyte 5\n setlocal1\n kill 1\n getlocal1\n setproperty 1", "undefined"},
        // The enumeration opcodes over an object made by newobject.
        {"getlocal0\n pushstring \"k\"\n pushbyte 7\n newobject 1\n setlocal1\n getlocal1\n pushbyte 0\n"
         " hasnext\n setlocal2\n getlocal1\n getlocal2\n nextname\n pushstring \":\"\n add\n getlocal1\n"
         " getlocal2\n nextvalue\n add\n setproperty 1",
         "k:7"},
        // A script initializer's captured chain holds its global object: the
        // global scope stays that object when another one is pushed at depth 0.
        {"popscope\n pushstring \"a\"\n pushbyte 9\n newobject 1\n pushscope\n getlocal0\n getglobalscope\n"
         " getlocal0\n strictequals\n setproperty 1",
         "true"},
        // Domain memory: the last word is readable, one byte further is not.
        {"pushshort 4660\n pushshort 1020\n si32\n getlocal0\n pushshort 1020\n li16\n setproperty 1", "4660"},
        {"getlocal0\n pushshort 1020\n li32\n setproperty 1", "0"},
    };
    // Worked values from the table: 32769 - 65536 is -32767; 3000000000 saturates to 2147483647,
    // and the increment wraps it to -2147483648; sxi1 of 3 keeps the low bit and extends it to -1;
    // sxi8 of 200 is 200 - 256 = -56. The last row reads 0 where the row before stored 4660,
    // because each program has a domain environment of its own.
    for (const auto& c : kCases) {
        EXPECT_EQ(runAssembled(c.code), "") << c.code;
        EXPECT_EQ(g("r1"), c.r1) << c.code;
    }
    // A word at 1021 covers bytes 1021 to 1024, and the last valid one is 1023. The lines after it
    // try a negative address and a store of one byte just past the end; the store pushes its value
    // first and its address second.
    EXPECT_EQ(runAssembled("pushshort 1021\n li32\n pop"), "RangeError 1506");
    EXPECT_EQ(runAssembled("pushbyte -1\n li8\n pop"), "RangeError 1506");
    EXPECT_EQ(runAssembled("pushbyte 1\n pushshort 1024\n si8"), "RangeError 1506");
    // Neither null nor undefined can become a scope, and the error number tells them apart. In the
    // next line local 1 has not been assigned, so it is undefined.
    EXPECT_EQ(runAssembled("pushnull\n coerce_a\n pushscope"), "TypeError 1009");
    EXPECT_EQ(runAssembled("getlocal1\n pushscope"), "TypeError 1010");
    // Enumerating null or undefined past position 0.
    EXPECT_EQ(runAssembled("pushnull\n pushbyte 1\n nextname\n pop"), "TypeError 1009");
    EXPECT_EQ(runAssembled("getlocal1\n pushbyte 2\n nextvalue\n pop"), "TypeError 1010");
    // At position 0 null raises nothing, unlike position 1 above, so the check must look at the
    // position as well as the object.
    EXPECT_EQ(runAssembled("pushnull\n pushbyte 0\n nextname\n pop"), "");
}

TEST_F(InterpreterTest, AnInterruptFromAnotherThreadReachesALookupswitchLoop) {
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        core->requestInterrupt(kInterruptTimeout);
    });
    // The only way back to L is the lookupswitch itself: index 0 selects L and the default is L
    // too. No jump or conditional branch takes part, so this opcode has to check for interrupts on
    // its own. The returnvoid added after the code is not reached.
    std::string result = runAssembled("L:\n label\n pushbyte 0\n lookupswitch L [L]");
    watchdog.join();
    EXPECT_EQ(result, "ScriptTimeoutError 1502");
}

TEST(InterpreterKinds, ValueKindSatisfies) {
    EXPECT_TRUE(valueKindSatisfies(intToValue(3), kBuiltinNumber));
    // An int word satisfies Number but not int, so false does not mean that the value would be
    // refused by that type. It only means that its kind alone does not settle the question.
    EXPECT_FALSE(valueKindSatisfies(intToValue(3), kBuiltinInt));
    EXPECT_TRUE(valueKindSatisfies(kNullObject, kBuiltinNull));
    EXPECT_FALSE(valueKindSatisfies(kUndefinedValue, kBuiltinObject));
    EXPECT_TRUE(valueKindSatisfies(kTrueValue, kBuiltinBoolean));
    EXPECT_FALSE(valueKindSatisfies(kTrueValue, kBuiltinNumber));
    EXPECT_FALSE(valueKindSatisfies(intToValue(1), kBuiltinNone));
}

// Every tag against every builtin type: the value words of each kind
// satisfy exactly the types listed (the nulls of every kind are null).
TEST(InterpreterKinds, ValueKindSatisfiesExactlyItsTypes) {
    // One value word with the complete list of types it satisfies. A type left out of the list is
    // a claim as well: the function must return false for it.
    struct Row {
        ScriptValue value;
        std::vector<uint32_t> types;
    };
    // 0x1000 stands in for an address and points at nothing real. Its low bits are clear, which
    // leaves room for the tag, and it is not zero, so the word does not count as null. The
    // function has to decide from the word alone; following the pointer would read memory that is
    // not an object.
    const Row rows[] = {
        {kNullValue, {kBuiltinNull}},
        {kNullObject, {kBuiltinNull}},
        {kNullString, {kBuiltinNull}},
        {kNullNamespace, {kBuiltinNull}},
        {uint64_t(0x1000) | kTagObject, {kBuiltinObject}},
        {uint64_t(0x1000) | kTagString, {kBuiltinObject, kBuiltinString}},
        {uint64_t(0x1000) | kTagNamespace, {kBuiltinObject, kBuiltinNamespace}},
        {kUndefinedValue, {}},
        {kFalseValue, {kBuiltinObject, kBuiltinBoolean}},
        {intToValue(-7), {kBuiltinObject, kBuiltinNumber}},
        {uint64_t(0x1000) | kTagDouble, {kBuiltinObject, kBuiltinNumber}},
    };
    for (const Row& row : rows)
        for (uint32_t type = 0; type < 32; ++type) {
            bool listed = std::find(row.types.begin(), row.types.end(), type) != row.types.end();
            EXPECT_EQ(valueKindSatisfies(row.value, type), listed) << "value " << row.value << " type " << type;
        }
}

}  // namespace
}  // namespace tuvo::test
