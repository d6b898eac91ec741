// Eager verification: everything reachable from a pool's scripts is
// verified before any of it runs. The programs of the compiler's corpus,
// compiled here, must pass the verifier whole.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"
#include "tools/abc/AbcText.h"
#include "tools/as3c/Compiler.h"
#include "vm/exec/tests/VerifierTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> corpusPrograms() {
    std::vector<std::string> out;
    if (DIR* d = opendir(tuvo::test::testDataPath("TUVO_AS3C_CORPUS").c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".as") == 0 && n.find(".lib.") == std::string::npos)
                out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> compile(const std::string& name, const std::string& text, bool debugInfo = false) {
    std::vector<uint8_t> out;
    as3c::Diagnostics diags;
    as3c::CompileOptions options;
    options.debugInfo = debugInfo;
    EXPECT_TRUE(as3c::compileProgram({{name, text}}, {}, out, diags, options)) << name;
    return out;
}

class EagerVerification : public VerifierTest {
protected:
    // Verifies the pool eagerly; the methods with a body that were not
    // verified.
    std::vector<std::string> verifyEagerly(AbcPool* pool) {
        core->eagerVerify = true;
        VerificationQueue queue(core.get());
        queue.poolPrepared(toplevel(), environmentOf(pool));
        std::vector<std::string> left;
        for (uint32_t i = 0; i < pool->methodCount(); ++i) {
            MethodInfo* m = pool->methodAt(i);
            if (m->body() && !(m->flags() & kMethodVerified))
                left.push_back(utf8(m->name()));
        }
        return left;
    }
    // The error of verifying the block of the text form eagerly, 0 for none.
    int32_t eagerError(const std::string& text) {
        loadVerifierBuiltins();
        LoadedBlock lb;
        AbcPool* pool = loadProgram(abc::assembleAbc(text), lb);
        core->eagerVerify = true;
        VerificationQueue queue(core.get());
        return errorOf([&] { queue.poolPrepared(toplevel(), environmentOf(pool)); });
    }
};

TEST_F(EagerVerification, CorpusProgramsVerifyWhole) {
    loadVerifierBuiltins();
    std::vector<std::string> programs = corpusPrograms();
    ASSERT_FALSE(programs.empty());
    for (const std::string& name : programs) {
        for (bool debugInfo : {false, true}) {
            SCOPED_TRACE(name + (debugInfo ? " with debug information" : ""));
            std::ifstream in(tuvo::test::testDataPath("TUVO_AS3C_CORPUS") + "/" + name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // The shapes of the builtin library declare native methods, which
            // only the builtin block may have.
            if (text.str().find("[native(") != std::string::npos)
                continue;
            core->containsDebugInfo = false;
            std::vector<uint8_t> bytes = compile(name, text.str(), debugInfo);
            ASSERT_FALSE(bytes.empty());
            LoadedBlock lb;
            AbcPool* pool = nullptr;
            ScriptError e;
            ASSERT_EQ(errorOf([&] { pool = loadProgram(bytes, lb); }, &e), 0) << e.a1;
            std::vector<std::string> left;
            int32_t id = errorOf([&] { left = verifyEagerly(pool); }, &e);
            EXPECT_EQ(id, 0) << e.a1 << " " << e.a2;
            std::string names;
            for (const std::string& n : left)
                names += n + " ";
            EXPECT_TRUE(left.empty()) << "not reached: " << names;
            EXPECT_EQ(core->containsDebugInfo, debugInfo);
        }
    }
}

TEST_F(EagerVerification, OffDoesNothing) {
    loadVerifierBuiltins();
    LoadedBlock lb;
    AbcPool* pool =
        loadProgram(compile("a.as", "class A { function f():int { return 1; } }\nvar a:A = new A();\n"), lb);
    VerificationQueue queue(core.get());
    queue.poolPrepared(toplevel(), environmentOf(pool));
    for (uint32_t i = 0; i < pool->methodCount(); ++i)
        EXPECT_FALSE(pool->methodAt(i)->flags() & kMethodVerified);
}

TEST_F(EagerVerification, ClassesAndClosuresAreReachedOnce) {
    loadVerifierBuiltins();
    LoadedBlock lb;
    AbcPool* pool = loadProgram(
        compile("b.as",
                "interface I { function g():int; }\n"
                "class A implements I {\n"
                "  public static function s():int { return 2; }\n"
                "  public function g():int { var k:int = 2; var h = function():int { return k; }; return h(); }\n"
                "}\n"
                "var a:A = new A();\n"
                "var h = function():int { return 3; };\n"),
        lb);
    core->eagerVerify = true;
    // The verifier trace shows each verification.
    core->verbose = kVerboseVerify;
    VerificationQueue queue(core.get());
    ScriptError e;
    ASSERT_EQ(errorOf([&] { queue.poolPrepared(toplevel(), environmentOf(pool)); }, &e), 0) << e.a1 << " " << e.a2;
    for (uint32_t i = 0; i < pool->methodCount(); ++i) {
        if (pool->methodAt(i)->body()) {
            EXPECT_TRUE(contains(core->stream.out, "\ntypecheck " + utf8(pool->methodAt(i)->name()) + "\n"));
        }
    }
    // Everything reached is verified once: a second pass over the same
    // pool verifies nothing.
    size_t traced = core->stream.out.size();
    queue.poolPrepared(toplevel(), environmentOf(pool));
    EXPECT_EQ(core->stream.out.size(), traced);
    core->verbose = 0;
    for (uint32_t i = 0; i < pool->methodCount(); ++i) {
        MethodInfo* m = pool->methodAt(i);
        SCOPED_TRACE(utf8(m->name()));
        if (m->body()) {
            EXPECT_TRUE(m->flags() & kMethodVerified);
            EXPECT_TRUE(m->flags() & kMethodEagerVerified);
            EXPECT_FALSE(m->flags() & kMethodEagerQueued);
        } else {
            // The interface's method: interfaces are never queued.
            EXPECT_FALSE(m->flags() & (kMethodEagerVerified | kMethodEagerQueued));
        }
    }
    EXPECT_EQ(queue.pendingMethodCount(), 0u);
}

TEST_F(EagerVerification, AFailureStopsThePassWithItsError) {
    loadVerifierBuiltins();
    BlockBuilder b;
    b.script();
    addBody(b, {0x29, 0x47}, 1, 1, 1);
    LoadedBlock lb;
    AbcPool* pool = loadProgram(b.bytes(), lb);
    core->eagerVerify = true;
    VerificationQueue queue(core.get());
    EXPECT_EQ(errorOf([&] { queue.poolPrepared(toplevel(), environmentOf(pool)); }), 1024);
    EXPECT_TRUE(pool->methodAt(0)->flags() & kMethodVerifyFailed);
}

// A block in text form and the error its eager verification raises.
struct BlockCase {
    const char* label;
    std::string text;
    int32_t error;
};

// A class is made with its base class as the innermost scope, and every
// place that makes it agrees on its scopes; blocks that break either rule
// are refused as corrupt. The blocks are the compiler's output with the
// script initializer's instructions changed in their text form.
TEST_F(EagerVerification, NewclassNeedsItsBaseClassAsTheInnermostScope) {
    const std::string program = "class A {}\nclass B extends A {}\nvar b:B = new B();\n";
    const std::string text = abc::disassembleAbc(abc::readAbc(compile("nc.as", program)));
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            t.replace(at, from.size(), to);
        // Room for the added instructions' stack and scopes.
        at = t.find("maxstack=2");
        return at == std::string::npos ? t : t.replace(at, 10, "maxstack=4");
    };
    const std::string baseA = "    getlex 3 ; private:\"nc.as\"::\"A\"\n    pushscope\n";
    const std::string objectScope = "    getlex 4 ; package:\"\"::\"Object\"\n    pushscope\n";
    const std::string makeA = "    getlex 4 ; package:\"\"::\"Object\"\n    newclass 0\n    popscope\n";
    const BlockCase cases[] = {
        {"as compiled", replaced("", ""), 0},
        // B made with Object's class where A's belongs.
        {"another class innermost", replaced(baseA, objectScope), 1107},
        // B made with A as the innermost scope but Object's class missing
        // below it: the base rule alone holds.
        {"base innermost, fewer scopes", replaced(objectScope + baseA, "    getlex 3\n    pushscope\n    nop\n"), 0},
        // A made a second time under one more scope than the first.
        {"two places disagree",
         replaced(makeA, makeA + objectScope + objectScope + "    getlex 4\n    newclass 0\n    pop\n    popscope\n"
                                                                "    popscope\n"),
         1107},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(eagerError(c.text), c.error);
    }
}

// A nested function is made with the same scopes wherever it is made, but
// a function that makes itself sees one scope more the second time.
TEST_F(EagerVerification, NestedFunctionsAgreeOnTheirScopesExceptInsideThemselves) {
    auto block = [](const std::string& init, const std::string& nested) {
        return "version 46 16\n"
               "method ret=0 name=0 flags=0 params=[]\n"
               "method ret=0 name=0 flags=0 params=[]\n"
               "method ret=0 name=0 flags=0 params=[]\n"
               "script init=0\n"
               "body method=0 maxstack=1 locals=1 initscope=0 maxscope=2\n"
               "    getlocal0\n    pushscope\n" +
               init +
               "    returnvoid\nend\n"
               "body method=1 maxstack=1 locals=1 initscope=1 maxscope=2\n"
               "    getlocal0\n    pushscope\n" +
               nested +
               "    returnvoid\nend\n"
               "body method=2 maxstack=1 locals=1 initscope=1 maxscope=2\n    returnvoid\nend\n";
    };
    const std::string make1 = "    newfunction 1\n    pop\n", make2 = "    newfunction 2\n    pop\n";
    const std::string deeper = "    getlocal0\n    pushscope\n";
    const BlockCase cases[] = {
        {"made once", block(make1, ""), 0},
        {"made inside itself", block(make1, make1), 0},
        {"made twice alike", block(make2 + make2, ""), 0},
        {"made twice under other scopes", block(make2 + deeper + make2, ""), 1107},
        {"made by another function under other scopes", block(make1 + make2, make2), 1107},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(eagerError(c.text), c.error);
    }
}

}  // namespace
}  // namespace tuvo::test
