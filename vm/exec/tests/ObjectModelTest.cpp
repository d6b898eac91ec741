#include "vm/exec/tests/ObjectModelTestSupport.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "vm/core/CallStackEntry.h"
#include "vm/core/FrameLink.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/ScriptDomain.h"

namespace tuvo::test {
// Ids of another library's message list (the player's), marked the way such
// a list marks its enum.
enum ObjectModelTestErrorId : int32_t { kTestIOErrorId = 2002, kTestIllegalOperationId = 2037 };
}  // namespace tuvo::test

template <>
inline constexpr bool tuvo::kIsErrorIdList<tuvo::test::ObjectModelTestErrorId> = true;

namespace tuvo::test {
namespace {

// Every class of the numbering table, and a script class Point.
constexpr uint32_t kAll = kBuiltinClassCount;

TEST_F(ObjectModelTest, BootstrapGivesThePrototypeLinksAndRunsEachInitializerOnce) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    ClassClosure* object = toplevel->objectClass();
    ClassClosure* cls = toplevel->classClass();
    ASSERT_TRUE(object && cls);
    EXPECT_EQ(toplevel->global()->proto(), object->prototype());
    EXPECT_EQ(cls->prototype()->proto(), object->prototype());
    EXPECT_EQ(object->proto(), cls->prototype());
    EXPECT_EQ(cls->proto(), cls->prototype());
    EXPECT_EQ(object->prototype()->proto(), nullptr);
    // The class table answers with the class the script stored.
    ClassClosure* error = toplevel->builtinClasses()->lookup(kClassError);
    EXPECT_EQ(error->toValue(), global("Error"));
    EXPECT_EQ(toplevel->builtinClasses()->lookup(kClassError), error);
    EXPECT_EQ(toplevel->builtinClasses()->lookup(kClassObject), object);
    // The prototype of a subclass links to its base's prototype, and knows
    // its constructor without enumerating it.
    ClassClosure* typeError = toplevel->builtinClass(kClassTypeError);
    EXPECT_EQ(typeError->prototype()->proto(), error->prototype());
    EXPECT_EQ(typeError->prototype()->getKeyProperty(key("constructor")), typeError->toValue());
    EXPECT_FALSE(typeError->prototype()->isKeyEnumerable(key("constructor")));
    for (uint32_t i = 0; i < kAll; ++i)
        EXPECT_EQ(classInitCounts()[i], 1) << kBuiltinClassNames[i];
    // A second lookup runs no script again.
    toplevel->builtinClasses()->lookup(kClassDate);
    EXPECT_EQ(classInitCounts()[kClassDate], 1);
    // Builtin types that the table names.
    EXPECT_EQ(core->builtinTraits(kBuiltinXML)->builtinType(), kBuiltinXML);
    EXPECT_FALSE(core->builtinTraits(kBuiltinXML)->isDynamic());
    EXPECT_EQ(utf8(core->builtinTraits(kBuiltinVectorInt)->name()), "Vector.<int>");
    EXPECT_EQ(core->builtinTraits(kBuiltinNull)->builtinType(), kBuiltinNull);
}

TEST_F(ObjectModelTest, DynamicPropertiesByKeyIndexAndName) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    ScriptObject* o = ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype());
    hold(o);
    EXPECT_EQ(o->getKeyProperty(key("missing")), kUndefinedValue);
    o->setKeyProperty(key("a"), intToValue(1));
    EXPECT_EQ(o->getNamedProperty(pub("a")), intToValue(1));
    EXPECT_TRUE(o->hasNamedProperty(pub("a")));
    // "7" and index 7 are one entry; "07" and 2^28 stay strings.
    o->setKeyProperty(key("7"), intToValue(70));
    EXPECT_EQ(o->getIndexProperty(7), intToValue(70));
    EXPECT_TRUE(o->hasIndexProperty(7));
    o->setKeyProperty(key("07"), intToValue(7));
    EXPECT_EQ(o->getIndexProperty(7), intToValue(70));
    o->setIndexProperty(268435456, intToValue(5));
    EXPECT_EQ(o->getKeyProperty(key("268435456")), intToValue(5));
    // Reading an index whose text was never interned gives undefined.
    EXPECT_EQ(o->getIndexProperty(300000001), kUndefinedValue);
    EXPECT_TRUE(o->deleteKeyProperty(key("a")));
    EXPECT_TRUE(o->deleteKeyProperty(key("never")));
    EXPECT_FALSE(o->hasKeyProperty(key("a")));
    // Through the prototype chain.
    toplevel->objectPrototype()->setKeyProperty(key("inherited"), intToValue(9));
    EXPECT_EQ(o->getKeyProperty(key("inherited")), intToValue(9));
    EXPECT_FALSE(o->hasKeyProperty(key("inherited")));
    EXPECT_TRUE(toplevel->hasProperty(o->toValue(), pub("inherited"), o->dispatchTable()));
    // Enumeration: integer keys first; past the end nextValue is null.
    int32_t i = o->nextNameIndex(0);
    EXPECT_EQ(o->nextName(i), stringToValue(core->internStringLatin1("7")));
    EXPECT_EQ(o->nextValue(1000), kNullObject);
}

TEST_F(ObjectModelTest, SealedObjectsAndPrimitivesRaiseTheRightErrors) {
    auto tb = makeBlock(kAll, {{"Sealed", "Object"}});
    boot(*tb);
    ClassClosure* sealed = classNamed("Sealed");
    ScriptValue args[1] = {sealed->toValue()};
    ScriptObject* cls = hold(objectOf(sealed->construct(0, args)));
    EXPECT_EQ(errorOf([&] { cls->getKeyProperty(key("nothere")); }), "ReferenceError 1069");
    EXPECT_EQ(errorOf([&] { cls->setKeyProperty(key("nothere"), kTrueValue); }), "ReferenceError 1056");
    EXPECT_FALSE(cls->deleteKeyProperty(key("nothere")));
    EXPECT_EQ(cls->nextValue(1), kUndefinedValue);
    // A sealed object still finds what its prototype chain has.
    toplevel->objectPrototype()->setKeyProperty(key("shared"), intToValue(3));
    EXPECT_EQ(cls->getKeyProperty(key("shared")), intToValue(3));
    // Primitives read through their class prototypes.
    ScriptValue str = stringToValue(core->newStringLatin1("abc"));
    EXPECT_EQ(toplevel->getProperty(str, pub("shared"), toplevel->toDispatchTable(str)), intToValue(3));
    ScriptValue five = intToValue(5);
    EXPECT_EQ(errorOf([&] { toplevel->getProperty(five, pub("zzz"), toplevel->toDispatchTable(five)); }),
              "ReferenceError 1069");
    EXPECT_EQ(errorOf([&] { toplevel->toDispatchTable(kNullObject); }), "TypeError 1009");
    EXPECT_EQ(errorOf([&] { toplevel->toDispatchTable(kUndefinedValue); }), "TypeError 1010");
    EXPECT_EQ(errorOf([&] { toplevel->setProperty(five, pub("x"), five, toplevel->toDispatchTable(five)); }),
              "ReferenceError 1056");
    // instanceof and in.
    ScriptValue objectCtor = toplevel->objectClass()->toValue();
    EXPECT_EQ(toplevel->instanceOf(kNullObject, objectCtor), kFalseValue);
    EXPECT_EQ(errorOf([&] { toplevel->instanceOf(kUndefinedValue, objectCtor); }), "TypeError 1010");
    EXPECT_EQ(errorOf([&] { toplevel->instanceOf(five, five); }), "TypeError 1040");
    EXPECT_EQ(toplevel->instanceOf(str, objectCtor), kTrueValue);
    EXPECT_EQ(toplevel->in(key("shared"), objectCtor), kTrueValue);
    EXPECT_EQ(toplevel->in(key("absent"), objectCtor), kFalseValue);
}

TEST_F(ObjectModelTest, ScriptClassesConstructCoerceAndTestMembership) {
    auto tb = makeBlock(kAll, {{"Point", "Object"}, {"Point3", "Point"}});
    int inits = 0;
    testHandlers()[int32_t(tb->iinit[kAll])] = [&inits](MethodEnv*, int32_t, ScriptValue*) {
        inits++;
        return kUndefinedValue;
    };
    boot(*tb);
    ClassClosure* point = classNamed("Point");
    ClassClosure* point3 = classNamed("Point3");
    ASSERT_TRUE(point && point3);
    EXPECT_EQ(classInitCounts()[kAll], 1);
    EXPECT_EQ(classInitCounts()[kAll + 1], 1);
    ScriptValue args[1] = {point->toValue()};
    ScriptValue p = point->construct(0, args);
    ASSERT_TRUE(isObjectValue(p));
    hold(objectOf(p));
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(objectOf(p)->proto(), point->prototype());
    ScriptValue args3[1] = {point3->toValue()};
    ScriptValue p3 = point3->construct(0, args3);
    hold(objectOf(p3));
    EXPECT_TRUE(point->isInstance(p3));
    EXPECT_FALSE(point3->isInstance(p));
    EXPECT_EQ(point3->asInstance(p), kNullObject);
    EXPECT_EQ(toplevel->instanceOf(p3, point->toValue()), kTrueValue);
    EXPECT_EQ(toplevel->instanceOf(p, point3->toValue()), kFalseValue);
    // Calling a class coerces its one argument.
    ScriptValue c1[2] = {kUndefinedValue, p3};
    EXPECT_EQ(point->call(1, c1), p3);
    ScriptValue c2[2] = {kUndefinedValue, kUndefinedValue};
    EXPECT_EQ(point->call(1, c2), kNullObject);
    ScriptValue c3[2] = {kUndefinedValue, intToValue(4)};
    EXPECT_EQ(errorOf([&] { point3->call(1, c3); }), "TypeError 1034");
    EXPECT_EQ(errorOf([&] { point->call(0, c3); }), "ArgumentError 1112");
    EXPECT_EQ(errorOf([&] { point->call(2, c3); }), "ArgumentError 1112");
    // A prototype set to null is replaced by Object's at the next creation.
    point->setPrototype(nullptr);
    ScriptValue q = point->construct(0, args);
    EXPECT_EQ(objectOf(q)->proto(), toplevel->objectPrototype());
    EXPECT_EQ(errorOf([&] { point->setPrototypeValue(intToValue(1)); }), "TypeError 1049");
    // Constructing Class itself is no class creation.
    EXPECT_EQ(classInitCounts()[kAll], 1);
}

TEST_F(ObjectModelTest, MethodClosuresKeepTheirReceiverAndAreShared) {
    BlockBuilder probe;
    auto tb = makeBlock(kAll, {{"Counter", "Object"}});
    // Counter.prototype-less method "self" returning its receiver.
    BlockBuilder& b = tb->b;
    uint32_t m = b.method();
    b.f.methods[m].flags |= 0x20;
    b.f.instances[kAll].traits.push_back(BlockBuilder::methodTrait(b.qname("self"), m));
    tb->methods.insert(tb->methods.end() - 1, {reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                                               reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(m), 0});
    testHandlers()[int32_t(m)] = [](MethodEnv*, int32_t, ScriptValue* argv) { return argv[0]; };
    boot(*tb);
    ClassClosure* counter = classNamed("Counter");
    ScriptValue args[1] = {counter->toValue()};
    ScriptValue o = counter->construct(0, args);
    hold(objectOf(o));
    DispatchTable* table = objectOf(o)->dispatchTable();
    ScriptValue f1 = toplevel->getProperty(o, pub("self"), table);
    ScriptValue f2 = toplevel->getProperty(o, pub("self"), table);
    ASSERT_TRUE(isObjectValue(f1));
    EXPECT_EQ(f1, f2);
    MethodClosure* mc = objectOf(f1)->asMethodClosure();
    ASSERT_NE(mc, nullptr);
    // Called with another receiver, it still runs on its own.
    ScriptValue call[1] = {intToValue(99)};
    EXPECT_EQ(mc->call(0, call), o);
    EXPECT_EQ(errorOf([&] { mc->construct(0, call); }), "TypeError 1064");
    // Calling by binding reaches the method directly.
    ScriptValue call2[1] = {kUndefinedValue};
    EXPECT_EQ(callProperty(toplevel, o, pub("self"), 0, call2), o);
    // A method is no assignable property.
    EXPECT_EQ(errorOf([&] { toplevel->setProperty(o, pub("self"), o, table); }), "ReferenceError 1037");
    // Argument counts are checked by the native trampoline.
    ScriptValue many[3] = {o, o, o};
    EXPECT_EQ(errorOf([&] { table->methodEnv(0)->invoke(2, many); }), "ArgumentError 1063");
    MethodClosure* weak = mc->weakCopy();
    EXPECT_TRUE(weak->isAlive());
    EXPECT_EQ(weak->call(0, call), o);
}

// A native whose C++ containers cannot get memory (std::bad_alloc, or
// std::length_error for a size beyond what a container can hold) raises
// MemoryError 1000 in the script instead of ending the process; the chains
// of frames and call-stack entries are as they were before the call, even
// when the failure unwound a compiled frame, which leaves its link behind.
TEST_F(ObjectModelTest, AllocationFailureInANativeBecomesMemoryError) {
    auto tb = makeBlock(kAll, {{"Grower", "Object"}});
    BlockBuilder& b = tb->b;
    uint32_t grow = b.method(), reserve = b.method();
    for (uint32_t m : {grow, reserve}) {
        b.f.methods[m].flags |= 0x20;
        tb->methods.insert(tb->methods.end() - 1, {reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                                                   reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(m), 0});
    }
    b.f.instances[kAll].traits.push_back(BlockBuilder::methodTrait(b.qname("grow"), grow));
    b.f.instances[kAll].traits.push_back(BlockBuilder::methodTrait(b.qname("reserve"), reserve));
    static FrameLink* leftBehind = nullptr;
    testHandlers()[int32_t(grow)] = [](MethodEnv* env, int32_t, ScriptValue*) -> ScriptValue {
        // What a compiled frame unwound by a C++ exception leaves: its link.
        static FrameLink dead(nullptr, nullptr);
        leftBehind = env->frameChain()->top;
        env->frameChain()->top = &dead;
        throw std::bad_alloc();
    };
    testHandlers()[int32_t(reserve)] = [](MethodEnv*, int32_t, ScriptValue*) -> ScriptValue {
        std::vector<uint64_t> v;
        v.reserve(v.max_size() + 1);
        return kUndefinedValue;
    };
    boot(*tb);
    ClassClosure* grower = classNamed("Grower");
    ScriptValue args[1] = {grower->toValue()};
    ScriptValue o = grower->construct(0, args);
    hold(objectOf(o));
    FrameLink* top = core->frameTop();
    CallStackEntry* stack = core->callStack();
    for (const char* name : {"grow", "reserve"}) {
        ScriptValue call[1] = {o};
        EXPECT_EQ(errorOf([&] { callProperty(toplevel, o, pub(name), 0, call); }), "MemoryError 1000") << name;
        EXPECT_EQ(core->frameTop(), top) << name;
        EXPECT_EQ(core->callStack(), stack) << name;
    }
    EXPECT_EQ(leftBehind, top);
}

TEST_F(ObjectModelTest, RaisersThrowTheirClassWithTheId) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    Multiname n = pub("x");
    struct Case {
        std::function<void()> raise;
        const char* expected;
    } cases[] = {
        {[&] { toplevel->raiseError(kErrorOutOfMemory); }, "Error 1000"},
        {[&] { toplevel->raiseTypeError(kErrorTypeCoercion, s("a"), s("b")); }, "TypeError 1034"},
        {[&] { toplevel->raiseTypeErrorNamed(kErrorCallOfNonFunction, "f"); }, "TypeError 1006"},
        {[&] { toplevel->raiseNullArgumentError("p"); }, "TypeError 2007"},
        {[&] { toplevel->raiseArgumentError(kErrorArgumentCount); }, "ArgumentError 1063"},
        {[&] { toplevel->raiseArgumentErrorNamed(kErrorInvalidParameter, "x"); }, "ArgumentError 2004"},
        {[&] { toplevel->raiseRangeError(kErrorInvalidRange); }, "RangeError 1506"},
        {[&] { toplevel->raiseReferenceError(kErrorUndefinedVariable, n); }, "ReferenceError 1065"},
        {[&] { toplevel->raiseReferenceErrorNamed(kErrorPropertyNotFound, s("y")); }, "ReferenceError 1069"},
        {[&] { toplevel->raiseVerifyError(kErrorCorruptAbc); }, "VerifyError 1107"},
        {[&] { toplevel->raiseIOError(kTestIOErrorId); }, "IOError 2002"},
        {[&] { toplevel->raiseMemoryError(kErrorOutOfMemory); }, "MemoryError 1000"},
        {[&] { toplevel->raiseEOFError(kErrorEndOfFile); }, "EOFError 2030"},
        {[&] { toplevel->raiseIllegalOperationError(kTestIllegalOperationId); }, "IllegalOperationError 2037"},
        {[&] { core->loader()->raise(toplevel, ErrorKind::RangeError, kErrorArrayIndexNotInteger); },
         "RangeError 1005"},
    };
    for (auto& c : cases)
        EXPECT_EQ(errorOf(c.raise), c.expected);
    // Traced verification reports a failure and raises it all the same.
    core->setVerboseSwitches(kVerboseVerify);
    EXPECT_EQ(errorOf([&] { toplevel->raiseVerifyError(kErrorCorruptAbc); }), "VerifyError 1107");
    EXPECT_NE(console.text_.find("VERIFY FAILED: Error #1107"), std::string::npos);
    core->setVerboseSwitches(0);
    // A made-up argument count is refused before anything is sized by it
    // (the Error constructors take a rest parameter).
    ClassClosure* error = toplevel->builtinClass(kClassError);
    ScriptValue few[3] = {kUndefinedValue, kUndefinedValue, kUndefinedValue};
    EXPECT_EQ(errorOf([&] { error->instanceTable()->initEnv()->invoke(int32_t(kMaxCallArguments) + 1, few); }),
              "Error 1000");
    // The message is the table's text with the arguments.
    ScriptValue e = thrown([&] { toplevel->raiseTypeError(kErrorTypeCoercion, s("7"), s("Foo")); });
    ScriptValue message = toplevel->getPublicProperty(e, s("message"));
    EXPECT_EQ(utf8(core->valueToString(message)).rfind("Error #1034", 0), 0u);
}

TEST_F(ObjectModelTest, BlocksWithoutOptionalClassesBootAndRaiseWithTheirError) {
    // Up to Error only: the raisers of missing classes fall back to Error.
    auto tb = makeBlock(kClassError + 1);
    boot(*tb);
    EXPECT_EQ(errorOf([&] { toplevel->raiseTypeError(kErrorNullObject); }), "Error 1009");
    EXPECT_EQ(toplevel->builtinClasses()->lookupIfPresent(kClassTypeError), nullptr);
}

TEST_F(ObjectModelTest, ObjectLiteralKeepsTheFirstValueOfARepeatedKey) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    MethodEnv* env = toplevel->mainEnv();
    ScriptValue pairs[6] = {key("a"), intToValue(1), key("b"), intToValue(2), key("a"), intToValue(3)};
    ScriptObject* o = env->newObject(pairs, 3);
    EXPECT_EQ(o->getKeyProperty(key("a")), intToValue(1));
    EXPECT_EQ(o->getKeyProperty(key("b")), intToValue(2));
    ScriptValue bad[2] = {kNullString, intToValue(1)};
    EXPECT_EQ(errorOf([&] { env->newObject(bad, 1); }), "TypeError 1009");
}

TEST_F(ObjectModelTest, FindDefinitionRunsAScriptOnceAndRetriesAfterAThrow) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    // A second block with a class defined by its first (not main) script,
    // whose initializer throws the first time.
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    uint32_t lateName = b.qname("Late");
    uint32_t c = b.cls("Late", object);
    b.script({BlockBuilder::classTrait(lateName, c)});
    b.script({});
    int runs = 0;
    otherBlockHandlers()[int32_t(b.f.scripts[0].init)] = [&runs](MethodEnv* env, int32_t, ScriptValue*) {
        if (++runs == 1)
            env->toplevel()->raiseRangeError(kErrorRangeIndex);
        return kUndefinedValue;
    };
    LoadedBlock lb;
    ScriptEnv* main = loadNativeBlock(b, lb);
    Multiname late = pub("Late");
    // The definition cache: a failed lookup leaves the name's cell empty, a
    // successful one fills it, and the filled cell answers without a lookup.
    DefinitionCache* cache = main->abcEnv()->definitionCache();
    EXPECT_EQ(errorOf([&] { finddefCached(main, lateName); }), "RangeError 1125");
    EXPECT_EQ(cache->cell(lateName), nullptr);
    ScriptObject* g = finddefCached(main, lateName);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cache->cell(lateName), g);
    EXPECT_EQ(main->findDefinition(late), g);
    EXPECT_EQ(finddefCached(main, lateName), g);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(errorOf([&] { main->findDefinition(pub("Nowhere")); }), "ReferenceError 1065");
    EXPECT_EQ(main->findProperty(nullptr, 0, pub("Nowhere"), NameLookup::Lenient), kUndefinedValue);
}

TEST_F(ObjectModelTest, GlobalNamesResolveAlongTheDomainChainThroughTheCache) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    ScriptDomain* parent = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
    ScriptDomainEnv* parentEnv = hold(ScriptDomainEnv::create(core->loader(), parent, nullptr));
    ScriptDomain* child = hold(ScriptDomain::create(core->loader(), parent));
    ScriptDomainEnv* childEnv = hold(ScriptDomainEnv::create(core->loader(), child, parentEnv));
    // One script per block, defining a variable for each name.
    auto define = [](BlockBuilder& b, std::vector<std::string> names) {
        std::vector<abc::Trait> traits;
        for (const std::string& n : names)
            traits.push_back(BlockBuilder::slot(b.qname(n)));
        b.script(traits);
    };
    BlockBuilder pb, cb, lb;
    define(pb, {"Shared", "OnlyParent"});
    define(cb, {"Shared", "OnlyChild"});
    define(lb, {"Late", "OnlyChild"});
    uint32_t shared = cb.qname("Shared"), late = cb.qname("Late"), onlyParent = cb.qname("OnlyParent");
    LoadedBlock pl, cl, ll;
    ScriptEnv* parentMain = loadNativeBlock(pb, pl, parent, parentEnv);
    ScriptEnv* childMain = loadNativeBlock(cb, cl, child, childEnv);
    ScriptObject* pg = parentMain->findDefinition(pub("OnlyParent"));
    ScriptObject* cg = childMain->findDefinition(pub("OnlyChild"));
    ASSERT_NE(pg, cg);
    // The first definition along the chain wins: the parent's, from the
    // child's code too; through the cell and without it alike.
    DefinitionCache* cache = childMain->abcEnv()->definitionCache();
    EXPECT_EQ(childMain->findDefinition(pub("Shared")), pg);
    EXPECT_EQ(finddefCached(childMain, shared), pg);
    EXPECT_EQ(cache->cell(shared), pg);
    const Multiname& onlyParentName = childMain->abcEnv()->pool()->precomputedMultinames()->at(onlyParent);
    EXPECT_EQ(childMain->findProperty(nullptr, 0, onlyParentName, NameLookup::Strict, -1, onlyParent), pg->toValue());
    EXPECT_EQ(cache->cell(onlyParent), pg);
    EXPECT_EQ(errorOf([&] { parentMain->findDefinition(pub("OnlyChild")); }), "ReferenceError 1065");
    // A name no block defines yet: the failed lookups leave its cell empty,
    // and a block loaded later defines it.
    const Multiname& lateName = childMain->abcEnv()->pool()->precomputedMultinames()->at(late);
    EXPECT_EQ(errorOf([&] { finddefCached(childMain, late); }), "ReferenceError 1065");
    EXPECT_EQ(childMain->findProperty(nullptr, 0, lateName, NameLookup::Lenient, -1, late), cg->toValue());
    EXPECT_EQ(cache->cell(late), nullptr);
    ScriptEnv* lateMain = loadNativeBlock(lb, ll, child, childEnv);
    ScriptValue found = childMain->findProperty(nullptr, 0, lateName, NameLookup::Strict, -1, late);
    ASSERT_TRUE(isObjectValue(found));
    ScriptObject* lg = objectOf(found);
    EXPECT_EQ(cache->cell(late), lg);
    EXPECT_EQ(lateMain->findDefinition(pub("Late")), lg);
    // The later block's second definition of OnlyChild loses to the first.
    EXPECT_EQ(lateMain->findDefinition(pub("OnlyChild")), cg);
    EXPECT_EQ(childMain->findDefinition(pub("OnlyChild")), cg);
    // By name alone, and in the base chain only.
    EXPECT_EQ(core->findScriptEnvByName(childEnv, core->internStringLatin1("OnlyChild")), childMain);
    EXPECT_EQ(core->findScriptEnvByName(childEnv, core->internStringLatin1("Nowhere")), nullptr);
    EXPECT_EQ(core->findScriptEnvInBase(childEnv, pub("Shared")), parentMain);
    EXPECT_EQ(core->findScriptEnvInBase(childEnv, pub("OnlyChild")), nullptr);
    EXPECT_EQ(core->findScriptEnvInBase(parentEnv, pub("Shared")), nullptr);
}

TEST_F(ObjectModelTest, ABlockWithoutScriptsIsRefused) {
    auto tb = makeBlock(kAll);
    boot(*tb);
    BlockBuilder b;
    LoadedBlock lb;
    EXPECT_EQ(errorOf([&] { loadNativeBlock(b, lb); }), "VerifyError 1047");
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using ObjectModelDeathTest = ObjectModelTest;

// A bad class number is an integrity stop, never a store through a stray
// address.
TEST_F(ObjectModelDeathTest, ABadBuiltinClassNumberStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto tb = makeBlock(kClassError + 1);
    boot(*tb);
    EXPECT_DEATH(toplevel->builtinClasses()->lookup(kClassError + 1), "");
    EXPECT_DEATH(toplevel->builtinClasses()->lookup(100000), "");
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Access through each kind of binding, and the errors of the wrong kind.
TEST_F(ObjectModelTest, PropertyAccessByEveryKindOfBinding) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Shape", "Object"}, {"Circle", "Shape"}});
    BlockBuilder& b = tb->b;
    auto& traits = b.f.instances[kBuiltinClassCount].traits;
    traits.push_back(BlockBuilder::slot(b.qname("v"), 0, 1));
    abc::Trait c = BlockBuilder::slot(b.qname("c"), 0, 2);
    c.kind = abc::TK_Const;
    traits.push_back(c);
    uint32_t getter = b.method(), setter = b.method(0, {0}), method = b.method();
    traits.push_back(BlockBuilder::methodTrait(b.qname("g"), getter, abc::TK_Getter));
    traits.push_back(BlockBuilder::methodTrait(b.qname("s"), setter, abc::TK_Setter));
    traits.push_back(BlockBuilder::methodTrait(b.qname("m"), method));
    for (uint32_t m : {getter, setter, method}) {
        b.f.methods[m].flags |= 0x20;
        tb->methods.insert(tb->methods.end() - 1, {reinterpret_cast<uintptr_t>(&dispatchTestHandler), 0,
                                                   reinterpret_cast<uintptr_t>(&invokeNativeGeneric), int32_t(m), 0});
    }
    ScriptValue stored = kUndefinedValue;
    testHandlers()[int32_t(getter)] = [](MethodEnv*, int32_t, ScriptValue*) { return intToValue(42); };
    testHandlers()[int32_t(setter)] = [&stored](MethodEnv*, int32_t, ScriptValue* argv) {
        stored = argv[1];
        return kUndefinedValue;
    };
    boot(*tb);
    ClassClosure* shape = classNamed("Shape");
    ScriptValue args[1] = {shape->toValue()};
    ScriptValue o = shape->construct(0, args);
    hold(objectOf(o));
    DispatchTable* t = objectOf(o)->dispatchTable();
    // Variable, constant, getter, setter.
    toplevel->setProperty(o, pub("v"), intToValue(5), t);
    EXPECT_EQ(toplevel->getProperty(o, pub("v"), t), intToValue(5));
    EXPECT_EQ(errorOf([&] { toplevel->setProperty(o, pub("c"), intToValue(1), t); }), "ReferenceError 1074");
    EXPECT_EQ(toplevel->getProperty(o, pub("g"), t), intToValue(42));
    EXPECT_EQ(errorOf([&] { toplevel->setProperty(o, pub("g"), intToValue(1), t); }), "ReferenceError 1074");
    toplevel->setProperty(o, pub("s"), intToValue(9), t);
    EXPECT_EQ(stored, intToValue(9));
    EXPECT_EQ(errorOf([&] { toplevel->getProperty(o, pub("s"), t); }), "ReferenceError 1077");
    // The constant is written by the class's own initializer only.
    EXPECT_EQ(errorOf([&] { toplevel->mainEnv()->initProperty(o, pub("c"), intToValue(1), t); }),
              "ReferenceError 1074");
    // Calls and construction through the wrong kind.
    ScriptValue callArgs[1] = {o};
    EXPECT_EQ(errorOf([&] { callProperty(toplevel, o, pub("v"), 0, callArgs); }), "TypeError 1006");
    EXPECT_EQ(callProperty(toplevel, o, pub("m"), 0, callArgs), kUndefinedValue);
    EXPECT_EQ(errorOf([&] { constructPropertyByBinding(toplevel, pub("m"), 0, callArgs, t); }), "TypeError 1064");
    callArgs[0] = o;
    // The current content version constructs whatever the slot holds: a
    // number is no constructor.
    ASSERT_TRUE(core->currentCompatibilityFlags()->isSet(1));
    EXPECT_EQ(errorOf([&] { constructPropertyByBinding(toplevel, pub("v"), 0, callArgs, t); }), "TypeError 1007");
    // Deletion: a bound name is not deleted; a primitive cannot be asked.
    MethodEnv* env = toplevel->mainEnv();
    EXPECT_EQ(env->deleteProperty(o, pub("v")), kFalseValue);
    EXPECT_EQ(errorOf([&] { env->deleteProperty(intToValue(5), pub("x")); }), "ReferenceError 1120");
    EXPECT_EQ(errorOf([&] { env->deleteProperty(kNullObject, pub("x")); }), "TypeError 1009");
    // Name lookup: a name defined nowhere is the global object, or 1065.
    ScriptValue global = toplevel->global()->toValue();
    EXPECT_EQ(env->findProperty(&global, 1, pub("nowhere"), NameLookup::Lenient), global);
    EXPECT_EQ(errorOf([&] { env->findProperty(&global, 1, pub("nowhere"), NameLookup::Strict); }), "ReferenceError 1065");
    EXPECT_EQ(env->findProperty(&global, 1, pub("Shape"), NameLookup::Strict), global);
    // Through the base of a subclass's method: Circle's initializer.
    ClassClosure* circle = classNamed("Circle");
    ScriptValue cargs[1] = {circle->toValue()};
    ScriptValue co = circle->construct(0, cargs);
    MethodEnv* init = circle->instanceTable()->initEnv();
    EXPECT_EQ(init->getSuper(co, pub("g")), intToValue(42));
    init->setSuper(co, pub("s"), intToValue(11));
    EXPECT_EQ(stored, intToValue(11));
    ScriptValue superArgs[1] = {co};
    EXPECT_EQ(init->callSuper(pub("m"), 0, superArgs), kUndefinedValue);
    EXPECT_EQ(errorOf([&] { init->callSuper(pub("nothing"), 0, superArgs); }), "ReferenceError 1070");
    EXPECT_EQ(errorOf([&] { init->getSuper(co, pub("nothing")); }), "ReferenceError 1069");
    EXPECT_EQ(errorOf([&] { init->setSuper(co, pub("nothing"), co); }), "ReferenceError 1056");
}

// for-in over a primitive walks its class prototype and ends with null.
TEST_F(ObjectModelTest, EnumerationOverAPrimitiveWalksItsPrototypeChain) {
    auto tb = makeBlock(kBuiltinClassCount);
    boot(*tb);
    toplevel->builtinClass(kClassString)->prototype()->setKeyProperty(key("extra"), intToValue(1));
    ScriptValue object = stringToValue(core->newStringLatin1("abc"));
    int32_t index = 0;
    MethodEnv* env = toplevel->mainEnv();
    std::vector<std::string> names;
    while (env->hasNext2(&object, &index))
        names.push_back(utf8(stringOf(objectOf(object)->nextName(index))));
    EXPECT_EQ(names, std::vector<std::string>{"extra"});
    EXPECT_EQ(object, kNullObject);
    EXPECT_EQ(index, 0);
}

}  // namespace
}  // namespace tuvo::test

#include "vm/exec/TypeDescription.h"

namespace tuvo::test {
namespace {

TEST_F(ObjectModelTest, QualifiedClassAndSuperclassNames) {
    auto tb = makeBlock(kBuiltinClassCount);
    boot(*tb);
    auto name = [&](ScriptValue v) { return utf8(describeTypeName(toplevel, v)); };
    auto base = [&](ScriptValue v) {
        String* s = describeBaseName(toplevel, v);
        return s ? utf8(s) : std::string("(none)");
    };
    EXPECT_EQ(name(kUndefinedValue), "void");
    EXPECT_EQ(name(kNullObject), "null");
    EXPECT_EQ(name(intToValue(3)), "int");
    EXPECT_EQ(name(stringToValue(core->newStringLatin1("x"))), "String");
    ClassClosure* io = toplevel->builtinClass(kClassIOError);
    EXPECT_EQ(name(io->toValue()), "zarvel.errors::IOError");
    EXPECT_EQ(base(io->toValue()), "Error");
    ScriptValue e = thrown([&] { toplevel->raiseEOFError(kErrorEndOfFile); });
    EXPECT_EQ(name(e), "zarvel.errors::EOFError");
    EXPECT_EQ(base(toplevel->objectClass()->toValue()), "(none)");
}

}  // namespace
}  // namespace tuvo::test

#include "bytecode/OpcodeTable.h"
#include "vm/exec/InstructionDump.h"

namespace tuvo::test {
namespace {

TEST_F(ObjectModelTest, InstructionDumpLines) {
    auto tb = makeBlock(kClassError + 1);
    boot(*tb);
    AbcPool* pool = core->builtinPool();
    uint8_t error = uint8_t(tb->qnames[kClassError]);
    uint8_t errorString = uint8_t(tb->b.str("Error"));
    struct Case {
        std::vector<uint8_t> code;
        intptr_t offset;
        const char* expected;
    } cases[] = {
        {{OP_pushbyte, 0xFB}, 0, "pushbyte -5"},
        {{OP_getproperty, error}, 0, "getproperty Error"},
        {{OP_getproperty, 0}, 0, "getproperty invalid multiname index 0"},
        {{OP_callproperty, error, 2}, 0, "callproperty Error 2"},
        {{OP_jump, 0x10, 0, 0}, 20, "jump 40"},
        {{OP_iffalse, 0xFC, 0xFF, 0xFF}, 20, "iffalse 20"},
        {{OP_pushint, 3}, 0, "pushint invalid index=3"},
        {{OP_pushdouble, 0}, 0, "pushdouble invalid_index=0"},
        {{OP_pushstring, errorString}, 0, "pushstring \"Error\""},
        {{OP_newclass, uint8_t(kClassError)}, 0, "newclass Error$"},
        {{OP_newclass, 100}, 0, ""},
        {{OP_lookupswitch, 8, 0, 0, 1, 4, 0, 0, 12, 0, 0}, 10, "lookupswitch default:18 maxcase:1 14 22"},
        {{OP_lookupswitch, 8, 0, 0, 5, 4, 0, 0}, 10, "lookupswitch default:18 maxcase:5 14 invalid"},
        {{OP_getlocal, 3}, 0, "getlocal 3"},
        {{OP_returnvoid}, 0, "returnvoid"},
    };
    for (const Case& c : cases) {
        StringStream out;
        TextWriter w(&out);
        printInstruction(w, c.code.data(), c.code.data() + c.code.size(), c.code[0], c.offset, pool);
        EXPECT_EQ(out.out, c.expected);
    }
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// A script class of another block cannot extend a restricted native class;
// one of the same block can.
TEST_F(ObjectModelTest, RestrictedNativeClassesCannotBeExtendedFromAnotherBlock) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Inside", "Date"}});
    NativeClassEntry restricted{};
    restricted.classIndex = int32_t(kClassDate);
    restricted.restricted = 1;
    tb->classes.insert(tb->classes.end() - 1, restricted);
    boot(*tb);
    ClassClosure* inside = classNamed("Inside");
    ScriptValue args[1] = {inside->toValue()};
    EXPECT_TRUE(isObjectValue(inside->construct(0, args)));

    BlockBuilder b;
    uint32_t outsideName = b.qname("Outside");
    uint32_t c = b.cls("Outside", b.qname("Date"));
    b.script({BlockBuilder::classTrait(outsideName, c)});
    ClassClosure* outside = nullptr;
    otherBlockHandlers()[int32_t(b.f.scripts[0].init)] = [&outside, this](MethodEnv* env, int32_t,
                                                                         ScriptValue* argv) {
        ClassClosure* date = toplevel->builtinClass(kClassDate);
        AbcPool* pool = env->method()->pool();
        ScriptValue stack[1] = {argv[0]};
        outside = env->newClass(pool->classAt(0), date, env->scope(), stack, 1);
        return kUndefinedValue;
    };
    LoadedBlock lb;
    ScriptEnv* main = loadNativeBlock(b, lb);
    main->initGlobal();
    ASSERT_NE(outside, nullptr);
    ScriptValue args2[1] = {outside->toValue()};
    EXPECT_EQ(errorOf([&] { outside->construct(0, args2); }), "ArgumentError 2012");
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Objects that die by their count (a reap) release their slots and tables;
// those that stay reachable keep their properties through collections.
TEST_F(ObjectModelTest, ObjectsSurviveCollectionsAndDieByCount) {
    auto tb = makeBlock(kBuiltinClassCount, {{"Cell", "Object"}});
    boot(*tb);
    ClassClosure* cell = classNamed("Cell");
    // The survivors hang off one root object, counted (a root word does not
    // count, and a reap frees what nothing counts).
    ScriptObject* root = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype(), 4));
    root->incrementRef();
    ScriptValue previous = kNullObject;
    for (int i = 0; i < 3000; ++i) {
        ScriptValue args[1] = {cell->toValue()};
        ScriptObject* o = objectOf(cell->construct(0, args));
        o->setKeyProperty(key("next"), previous);
        o->setKeyProperty(key("name"), stringToValue(core->intToString(i)));
        if (i % 100 == 0)
            root->setIndexProperty(uint32_t(i / 100), o->toValue());
        previous = i % 7 == 0 ? o->toValue() : kNullObject;
        if (i % 500 == 0)
            gc->zct().reap(StackScan::Conservative);
    }
    previous = kNullObject;
    clearStackBelow();
    gc->collect();
    gc->zct().reap(StackScan::Skip);
    gc->collect();
    for (uint32_t k = 0; k < 30; ++k) {
        ScriptValue v = root->getIndexProperty(k);
        ASSERT_TRUE(isObjectValue(v)) << k;
        EXPECT_EQ(utf8(core->valueToString(objectOf(v)->getKeyProperty(key("name")))), std::to_string(k * 100));
    }
    root->decrementRef();
}

// Long-lived users of the fixture (the fuzz targets) set it up again every
// few thousand inputs: each set-up starts with an empty held-root array, so
// more set-ups than the array has entries never overflow it.
TEST(ObjectModelFixture, SettingUpAgainStartsWithNoHeldObjects) {
    struct Fixture : ObjectModelTest {
        void TestBody() override {}
        void cycle() {
            SetUp();
            hold(core->newStringLatin1("held"));
            TearDown();
        }
    } fixture;
    for (int i = 0; i < 300; ++i)
        fixture.cycle();
}

}  // namespace
}  // namespace tuvo::test
