/*
 * Checks how a method of a loaded block gets its owner and its signature. Each test assembles a
 * block, loads it next to the builtin classes, fetches a MethodInfo by the index the builder
 * returned, then binds or resolves it and reads the resulting MethodShape. Loading alone does not
 * resolve signatures, so type errors show up only at the resolve call. Types are compared by
 * pointer with the core's builtin traits.
 */
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

// The builtins load into the domain that the tests' blocks are later parsed into, so names such as
// int and String in their signatures can be found.
class MethodInfoTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        loadBuiltins();
    }
};

TEST_F(MethodInfoTest, FunctionClosureSignatures) {
    BlockBuilder b;
    uint32_t untyped2 = b.method(0, {0, 0});
    uint32_t none = b.method(0, {});
    uint32_t typed = b.method(0, {b.qname("int"), 0});
    uint32_t withDefault = b.method(b.qname("int"), {b.qname("String"), b.qname("int")}, abc::MF_HasOptional);
    // Entry 0 is a filler, so the option below with index 1 means the value 5. One option for two
    // parameters belongs to the last one, the int.
    b.f.ints = {0, 5};
    b.f.methods[withDefault].options = {{1, abc::CK_Int}};
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    ScopeTypeList* scope = ScopeTypeList::create(gc, core->builtinTraits(kBuiltinObject), nullptr, nullptr, 0,
                                                 nullptr, nullptr);
    MethodInfo* m2 = pool->methodAt(untyped2);
    m2->bindAsFunction(toplevel(), scope);
    EXPECT_TRUE(m2->flags() & kMethodIsFunction);
    // Both bits must be set; a plain truth test of the mask would pass with just one of them.
    EXPECT_EQ(m2->flags() & 0x18u, 0x18u);
    EXPECT_TRUE(m2->extFlags() & kMethodExtAllOptional);
    EXPECT_TRUE(m2->flags() & kMethodAllParamsUntyped);
    MethodShape* s2 = m2->shape();
    EXPECT_EQ(s2->paramCount, 2u);
    // No defaults were declared. Binding as a function makes both untyped parameters optional,
    // with undefined as their value.
    EXPECT_EQ(s2->optionalCount, 2u);
    EXPECT_EQ(s2->defaultValue(0), kUndefinedValue);
    EXPECT_TRUE(s2->takesExtraArgs);
    EXPECT_EQ(m2->declaringScope(), scope);
    EXPECT_EQ(m2->declaringTraits(), core->builtinTraits(kBuiltinObject));

    MethodInfo* m0 = pool->methodAt(none);
    m0->bindAsFunction(toplevel(), scope);
    EXPECT_TRUE(m0->flags() & kMethodIgnoresRest);
    EXPECT_FALSE(m0->extFlags() & kMethodExtAllOptional);

    // A single typed parameter is enough to turn the function leniency off: nothing becomes
    // optional and extra arguments are not ignored.
    MethodInfo* mt = pool->methodAt(typed);
    mt->bindAsFunction(toplevel(), scope);
    EXPECT_FALSE(mt->flags() & kMethodIgnoresRest);
    EXPECT_EQ(mt->shape()->optionalCount, 0u);
    // Parameter 0 is the receiver, so the declared ones start at 1. An untyped parameter has a
    // null type.
    EXPECT_EQ(mt->shape()->paramType(1), core->builtinTraits(kBuiltinInt));
    EXPECT_EQ(mt->shape()->paramType(2), nullptr);
    // The receiver and two parameters at 8 bytes each make 24.
    EXPECT_EQ(mt->shape()->argSize, 24u);

    MethodInfo* md = pool->methodAt(withDefault);
    md->resolveSignature(toplevel());
    MethodShape* sd = md->shape();
    EXPECT_EQ(sd->returnType, core->builtinTraits(kBuiltinInt));
    EXPECT_EQ(sd->optionalCount, 1u);
    // Defaults are numbered from the first optional parameter, so 0 here is the default of the
    // second declared parameter.
    EXPECT_EQ(sd->defaultValue(0), intToValue(5));
    EXPECT_EQ(sd->paramType(0), core->builtinTraits(kBuiltinObject));  // not bound: Object receiver
    EXPECT_TRUE(md->isResolved());
}

TEST_F(MethodInfoTest, BindingRules) {
    BlockBuilder b;
    uint32_t m = b.method();
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    MethodInfo* mi = pool->methodAt(m);
    Traits* object = core->builtinTraits(kBuiltinObject);
    Traits* cls = core->builtinTraits(kBuiltinClass);
    EXPECT_TRUE(mi->bindToTraits(object));
    // The refusal is only written to the console under this switch, so it is on just for the call
    // whose message is checked.
    core->verbose = kVerboseTraits;
    EXPECT_FALSE(mi->bindToTraits(cls));
    core->verbose = 0;
    // The first binding stands after the refused one.
    EXPECT_EQ(mi->declaringTraits(), object);
    EXPECT_NE(core->stream.out.find(" was already bound to Object"), std::string::npos) << core->stream.out;
    // A method bound as a method cannot become a function.
    ScopeTypeList* scope = ScopeTypeList::create(gc, object, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(errorOf([&] { mi->bindAsFunction(toplevel(), scope); }), 1107);
    // The refused function binding leaves the method usable: it still resolves, with its owner as
    // receiver type.
    mi->resolveSignature(toplevel());
    EXPECT_EQ(mi->shape()->paramType(0), object);
}

TEST_F(MethodInfoTest, ShapesAreRebuiltFromTheBlock) {
    BlockBuilder b;
    uint32_t m = b.method(b.qname("String"), {b.qname("int")});
    b.script();
    b.body(m);
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    MethodInfo* mi = pool->methodAt(m);
    MethodShape* s = mi->shape();
    EXPECT_EQ(s->returnType, core->builtinTraits(kBuiltinString));
    EXPECT_EQ(s->maxStack, 1);
    EXPECT_EQ(s->localCount, 1);
    EXPECT_EQ(s->scopeDepth, 1);
    // One local, one scope entry and one stack entry, as set by body(), add up to 3.
    EXPECT_EQ(s->frameSize, 3);
    ASSERT_NE(s->code, nullptr);
    EXPECT_EQ(s->code[0], 0xD0);  // getlocal0
    EXPECT_FALSE(mi->isResolved());  // shape() does not resolve
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using VoidTypeTest = LoaderTest;

TEST_F(VoidTypeTest, VoidOnlyAsAReturnType) {
    loadBuiltins();
    // The builtin block has no void class, so the type is made by hand. It needs its name and
    // namespace before registration, which files it under them, and must be registered before the
    // test's block looks it up.
    Traits* voidType = Traits::create(core.get(), builtinPool, nullptr, 0, 0, nullptr, kTraitsSingleton);
    voidType->setName(core->text("void"), core->publicNamespace(0));
    voidType->setBuiltinType(kBuiltinVoid);
    core->setBuiltinTraits(kBuiltinVoid, voidType);
    registerDomainTraits(builtinPool, voidType->name(), voidType->ns(), voidType);
    BlockBuilder b;
    uint32_t returnsVoid = b.method(b.qname("void"));
    uint32_t takesVoid = b.method(0, {b.qname("void")});
    b.script();
    LoadedBlock lb;
    // The block loads although one method takes void; the error comes when that method's signature
    // is resolved.
    AbcPool* pool = load(b, lb);
    pool->methodAt(returnsVoid)->resolveSignature(toplevel());
    EXPECT_EQ(pool->methodAt(returnsVoid)->shape()->returnType, voidType);
    ScriptError e;
    EXPECT_EQ(errorOf([&] { pool->methodAt(takesVoid)->resolveSignature(toplevel()); }, &e), 1022);
    EXPECT_EQ(e.cls, ErrorKind::VerifyError);
}

}  // namespace
}  // namespace tuvo::test
