// What the code context of content decides: the compatibility switches its
// version gives (the Array length rule of bug 661330), and the contexts the
// player finds callbacks and objects by.
#include "vm/exec/InstructionRoutines.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

// The context of content of one version.
class VersionContext : public CodeContext {
public:
    VersionContext(GC* gc, int32_t version) : flags(CompatibilityFlags::create(gc, version)), root(gc, &flags, sizeof flags) {}
    CompatibilityFlags* compatibilityFlags() override { return flags; }
    int32_t apiVersion() override { return 0; }
    CompatibilityFlags* flags;
    RootRegion root;
};

class CodeContextTest : public BuiltinScriptTest {};

// Content from version 6 on has the fix of bug 661330: a length that is no
// uint is RangeError 2108; older content gets the uint conversion.
TEST_F(CodeContextTest, ArrayLengthAssignmentFollowsTheContentVersion) {
    const char* program =
        "var a:Array = [1, 2];\n"
        "var minus:* = -1;\n"
        "try { a.length = minus; p(a.length); } catch (e:RangeError) { p(e.errorID); }\n"
        "a.length = 1; p(a.length + ' ' + a[1]);\n";
    VersionContext old(gc, 5), current(gc, 6);
    codeContext = &old;
    EXPECT_EQ(run(program), "4294967295\n1 undefined\n");
    codeContext = &current;
    EXPECT_EQ(run(program), "2108\n1 undefined\n");
    codeContext = nullptr;
}

// A function's context is its block's; an object's is that of its class's
// block; Functions and null have none as objects.
TEST_F(CodeContextTest, OriginContextsOfFunctionsAndObjects) {
    VersionContext context(gc, 37);
    codeContext = &context;
    ASSERT_EQ(run("class Thing {}\n"
                  "var thing:Thing = new Thing();\n"
                  "var plain:Object = {};\n"
                  "var closure:Function = function():void {};\n"),
              "");
    codeContext = nullptr;
    // The program's variables, in whatever namespace the compiler gave them.
    auto get = [&](const char* name) -> ScriptObject* {
        ScriptObject* g = lastScript->global();
        AbcPool* pool = lastScript->abcEnv()->pool();
        for (uint32_t i = 1; i < pool->namespaceCount(); ++i) {
            Multiname m(pool->namespaceAt(i), s(name));
            if (toplevel->hasProperty(g->toValue(), m, g->dispatchTable()))
                return asObject(toplevel->getProperty(g->toValue(), m, g->dispatchTable()));
        }
        return nullptr;
    };
    ScriptObject* thing = get("thing");
    ScriptObject* closure = get("closure");
    ScriptObject* plain = get("plain");
    ASSERT_TRUE(thing && closure && plain);
    EXPECT_TRUE(isOriginContextFunction(closure));
    EXPECT_FALSE(isOriginContextFunction(thing));
    EXPECT_FALSE(isOriginContextFunction(nullptr));
    EXPECT_EQ(originContextOfSpecialFunction(closure), &context);
    EXPECT_EQ(originContextOfSpecialFunction(thing), nullptr);
    EXPECT_EQ(originContextOfFunction(thing), &context);
    EXPECT_EQ(originContextOfFunction(closure), nullptr);
    EXPECT_EQ(originContextOfFunction(nullptr), nullptr);
    // A plain Object's class comes from the builtin block, read without a
    // context.
    EXPECT_EQ(originContextOfFunction(plain), nullptr);
}

}  // namespace
}  // namespace tuvo::test
