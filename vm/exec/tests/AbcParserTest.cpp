/*
 * Builds small ABC blocks with BlockBuilder, turns them into bytes and loads them through the
 * LoaderTest fixture, then checks either the pool that results or the error raised. errorOf gives
 * 0 when the load raises nothing, so the tables of cases can hold accepted and refused blocks side
 * by side. A defect goes into the builder's structures before they become bytes, or into the bytes
 * themselves where the structures cannot express it. DamagedBlockTest keeps one intact block and
 * loads cut and altered copies of it. The last test reads the text that a verbose parse writes.
 */
#include <functional>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "vm/exec/MethodInfo.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

using AbcParserTest = LoaderTest;

TEST_F(AbcParserTest, VersionCheck) {
    uint32_t v;
    // One byte short of the four-byte header: the answer is 1107 for damaged data, not 1042 for an
    // unsupported version.
    const uint8_t short3[3] = {16, 0, 46};
    EXPECT_EQ(checkAbcVersion(short3, 3, &v), 1107);
    struct Case {
        uint16_t major, minor;
        // For major 47 both ends of the accepted range are tried from each side: 11 and 17 are
        // refused, 12 and 16 pass. 0.0 passes as well.
        int32_t expected;
    } cases[] = {{46, 16, 0}, {46, 15, 1042}, {47, 11, 1042}, {47, 12, 0}, {47, 16, 0}, {47, 17, 1042}, {0, 0, 0}};
    for (const Case& c : cases) {
        // The header holds the minor version first, then the major, each with its low byte first:
        // 46.16 is 16, 0, 46, 0.
        uint8_t b[4] = {uint8_t(c.minor), uint8_t(c.minor >> 8), uint8_t(c.major), uint8_t(c.major >> 8)};
        EXPECT_EQ(checkAbcVersion(b, 4, &v), c.expected) << c.major << "." << c.minor;
        // The version is stored even when it is refused, with the major number in the upper half:
        // 46.16 gives 0x002E0010.
        EXPECT_EQ(v, uint32_t(c.minor) | uint32_t(c.major) << 16);
    }
}

TEST_F(AbcParserTest, UnsupportedVersionNamesMajorAndMinor) {
    BlockBuilder b(46, 15);
    b.script();
    LoadedBlock lb;
    ScriptError e;
    EXPECT_EQ(errorOf([&] { load(b, lb); }, &e), 1042);
    EXPECT_EQ(e.cls, ErrorKind::VerifyError);
    // The error's arguments put the major number first, the reverse of their order in the bytes.
    EXPECT_EQ(e.a1, "46");
    EXPECT_EQ(e.a2, "15");
}

// A block of version 47.16 has a float pool in front of its strings and one of 47.15 has none, so
// the parser must choose by version or it loses its place in everything that follows.
TEST_F(AbcParserTest, FloatPoolOnlyFrom47_16) {
    for (uint16_t minor : {15, 16}) {
        BlockBuilder b(47, minor);
        if (minor == 16)
            b.f.floats = {0.0f, 2.5f};
        b.f.doubles = {0.0, 7.25};
        b.f.ints = {0, -3};
        b.script();
        LoadedBlock lb;
        AbcPool* pool = load(b, lb);
        // Entry 0 counts even where the block has no float pool, hence 1 and not 0 for 47.15.
        EXPECT_EQ(pool->floatCount(), minor == 16 ? 2u : 1u);
        if (minor == 16) {
            EXPECT_EQ(floatOf(pool->floatAt(1)), 2.5f);
        }
        EXPECT_EQ(numberOf(pool->doubleAt(1)), 7.25);
        EXPECT_EQ(pool->ints[1], -3);
        EXPECT_EQ(pool->version(), uint32_t(minor) | 47u << 16);
    }
    // The same bytes read as 47.15 take the float count for the string count.
    BlockBuilder b(47, 16);
    b.f.floats = {0.0f, 2.5f};
    b.script();
    LoadedBlock lb;
    lb.bytes = b.bytes();
    // Byte 0 is the low half of the minor version, so 47.16 becomes 47.15 while the float pool
    // stays in the bytes. The parse then goes astray, and the test asks only for some error, since
    // the id depends on where the misread ends.
    lb.bytes[0] = 15;
    EXPECT_NE(errorOf([&] { loadBytes(lb, 1); }), 0);
}

// Each parser error raised by a minimal defective block.
TEST_F(AbcParserTest, EachVerifyErrorFromAMinimalBadBlock) {
    // The rows name Object, Number and Function as bases. Without the builtins those names would
    // not resolve, and the rows would fail for another reason than the one under test.
    loadBuiltins();
    struct Case {
        const char* what;
        int32_t id;
        // edit works on the builder before the bytes are made; patch, where a row has one, changes
        // the finished bytes.
        std::function<void(BlockBuilder&)> edit;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    uint32_t kObject = 0;
    std::vector<Case> cases = {
        {"option count 0", 1107, [](BlockBuilder& b) {
             // script() also makes the script's initializer, which is method 0 here because
             // nothing was added before it. The edits of methods[0] therefore change that
             // initializer.
             b.script();
             b.f.methods[0].flags = abc::MF_HasOptional;
             b.f.methods[0].paramTypes = {0};
             b.f.methods[0].options = {};
         }},
        {"option count above param count", 1107, [](BlockBuilder& b) {
             b.script();
             b.f.methods[0].flags = abc::MF_HasOptional;
             b.f.methods[0].paramTypes = {0};
             b.f.methods[0].options = {{0, 0x0C}, {0, 0x0C}};
         }},
        {"namespace index out of range", 1032, [](BlockBuilder& b) {
             abc::Multiname m;
             m.kind = abc::MN_QName;
             // The block has far fewer than 40 namespaces. The multiname is wrong by itself,
             // although no trait or instruction uses it.
             m.ns = 40;
             m.name = b.str("x");
             b.f.multinames.push_back(m);
             b.script();
         }},
        {"unknown namespace kind", 1033, [](BlockBuilder& b) {
             b.f.namespaces.push_back(abc::Namespace{0x30, b.str("q")});
             b.script();
         }},
        {"namespace set member 0", 1080, [](BlockBuilder& b) {
             // Set 0 is the empty entry that each pool starts with; the defect is in set 1, whose
             // only member is namespace 0.
             b.f.nsSets = {{}, {0}};
             b.script();
         }},
        {"method index beyond the count", 1027, [](BlockBuilder& b) {
             b.script();
             b.f.scripts[0].init = 9;
         }},
        {"native method in loaded code", 1079, [](BlockBuilder& b) {
             b.script();
             b.method(0, {}, abc::MF_Native);
         }},
        {"trait kind 5", 1045, [](BlockBuilder& b) {
             b.script({BlockBuilder::slot(b.qname("x"))});
             // The trait is built as a valid slot and only its kind is overwritten, so the kind is
             // the one thing wrong with it.
             b.f.scripts[0].traits[0].kind = 5;
         }},
        {"class trait beyond class_count", 1060, [&](BlockBuilder& b) {
             // The block declares no class at all, so index 3 is beyond the count. An index within
             // the count whose class is not read yet gives 1059 instead, as
             // ClassTraitReferencedBeforeDefinition shows.
             b.script({BlockBuilder::classTrait(b.qname("C"), 3)});
         }},
        {"initializer bound twice", 1071, [&](BlockBuilder& b) {
             uint32_t object = b.qname("Object");
             b.cls("A", object);
             b.cls("B", object);
             // A method can belong to one traits only; here the initializer of A is named again as
             // that of B.
             b.f.instances[1].iinit = b.f.instances[0].iinit;
             b.script();
         }},
        {"extends a final class", 1103, [&](BlockBuilder& b) {
             b.cls("N", b.qname("Number"));
             b.script();
         }},
        {"extends Function outside native blocks", 1103, [&](BlockBuilder& b) {
             // The same class is accepted from a native block, see NativeBlockMayExtendFunction.
             b.cls("F", b.qname("Function"));
             b.script();
         }},
        {"interface with a base", 1110, [&](BlockBuilder& b) {
             // A valid interface has base 0; even Object is refused.
             b.cls("I", b.qname("Object"), abc::IF_Interface);
             b.script();
         }},
        {"extends an interface", 1110, [&](BlockBuilder& b) {
             uint32_t i = b.qname("I");
             b.cls("I", 0, abc::IF_Interface);
             b.cls("C", i);
             b.script();
         }},
        {"implements a class", 1111, [&](BlockBuilder& b) {
             uint32_t object = b.qname("Object");
             b.cls("C", object, 0, {object});
             b.script();
         }},
        {"duplicate body", 1121, [](BlockBuilder& b) {
             b.script();
             b.body(0);
             b.body(0);
         }},
        {"body for an interface method", 1122, [&](BlockBuilder& b) {
             uint32_t m = b.method();
             // The trait ties m to an interface, which is what makes the body added below wrong;
             // elsewhere a body for a method trait is accepted.
             b.cls("I", 0, abc::IF_Interface, {}, {BlockBuilder::methodTrait(b.qname("f"), m)});
             b.script();
             b.body(m);
         }},
        {"unknown base class", 1014, [&](BlockBuilder& b) {
             b.cls("C", b.qname("Nowhere"));
             b.script();
         }},
        {"class name not a qualified name", 1033, [&](BlockBuilder& b) {
             b.cls("C", b.qname("Object"));
             abc::Multiname rt;
             rt.kind = abc::MN_RTQName;
             rt.name = b.str("C");
             b.f.multinames.push_back(rt);
             // The class gets an ordinary name first and is then pointed at the name just added,
             // which lacks a namespace because that kind takes it at run time. A class needs its
             // full name when it is defined.
             b.f.instances[0].name = uint32_t(b.f.multinames.size() - 1);
             b.script();
         }},
        {"type name whose base is a type name", 1107, [&](BlockBuilder& b) {
             uint32_t vec = b.qname("Vector");
             abc::Multiname t1;
             t1.kind = abc::MN_TypeName;
             t1.base = vec;
             t1.params = {vec};
             b.f.multinames.push_back(t1);
             abc::Multiname t2 = t1;
             // Only the base is at fault: a type name as a parameter of another is accepted, see
             // NestedTypeNameIsAccepted.
             t2.base = uint32_t(b.f.multinames.size() - 1);
             b.f.multinames.push_back(t2);
             b.script();
         }},
        {"type name chain back to itself", 1107, [&](BlockBuilder& b) {
             uint32_t vec = b.qname("Vector");
             abc::Multiname t1;
             t1.kind = abc::MN_TypeName;
             t1.base = vec;
             // This is the index that t2 will get. If the pool holds 5 names, t1 becomes 5 and
             // names 6, while t2 becomes 6 and names 5. Each entry looks valid alone, so the
             // parser has to notice the circle or it would follow it without end.
             t1.params = {uint32_t(b.f.multinames.size() + 1)};
             b.f.multinames.push_back(t1);
             abc::Multiname t2 = t1;
             t2.params = {uint32_t(b.f.multinames.size() - 1)};
             b.f.multinames.push_back(t2);
             b.script();
         }},
        {"u30 of 2^30", 1107, [](BlockBuilder& b) { b.script(); },
         [](std::vector<uint8_t>& bytes) {
             // The int pool count becomes 0x80 0x80 0x80 0x80 0x04.
             std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 4);
             // Each byte gives 7 bits, low ones first, so the 4 in the fifth byte stands for 4 <<
             // 28, which is 2^30: one more than a u30 can hold.
             head.insert(head.end(), {0x80, 0x80, 0x80, 0x80, 0x04});
             bytes = head;
         }},
        {"block cut in the middle of a u30", 1107, [](BlockBuilder& b) { b.script(); },
         [](std::vector<uint8_t>& bytes) { bytes = {16, 0, 46, 0, 0x80}; }},
        {"string ending exactly at the end", 1107, [](BlockBuilder& b) { b.script(); },
         [](std::vector<uint8_t>& bytes) {
             // int, uint, double empty; one string of 3 bytes, nothing after.
             bytes = {16, 0, 46, 0, 0, 0, 0, 2, 3, 'a', 'b', 'c'};
         }},
        {"count above the bytes left", 1107, [](BlockBuilder& b) { b.script(); },
         [](std::vector<uint8_t>& bytes) { bytes = {16, 0, 46, 0, 100}; }},
    };
    (void)kObject;
    for (const Case& c : cases) {
        BlockBuilder b;
        c.edit(b);
        LoadedBlock lb;
        lb.bytes = b.bytes();
        if (c.patch)
            c.patch(lb.bytes);
        ScriptError e{};
        int32_t id = errorOf([&] { loadBytes(lb, uint32_t(b.f.methods.size()), false, freshDomain()); }, &e);
        EXPECT_EQ(id, c.id) << c.what;
        // After a load without error there is no class to compare; the check of the id has already
        // failed by then.
        if (id) {
            EXPECT_EQ(e.cls, ErrorKind::VerifyError) << c.what;
        }
    }
}

TEST_F(AbcParserTest, ClassTraitReferencedBeforeDefinition) {
    loadBuiltins();
    // An instance trait list names a class that is not read yet.
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    // Class 0 is A itself: its instance traits are read while the class is still being defined, so
    // the index is within the count but has nothing behind it yet.
    b.cls("A", object, 0, {}, {BlockBuilder::classTrait(b.qname("c"), 0)});
    b.script();
    LoadedBlock lb;
    ScriptError e;
    EXPECT_EQ(errorOf([&] { load(b, lb); }, &e), 1059);
    EXPECT_EQ(e.a1, "0");
}

TEST_F(AbcParserTest, NativeBlockMayExtendFunction) {
    loadBuiltins();
    BlockBuilder b;
    b.cls("F", b.qname("Function"));
    b.script();
    LoadedBlock lb;
    // The block is the one that the table above refuses with 1103; only the nativeSlots argument
    // differs.
    EXPECT_EQ(errorOf([&] { load(b, lb, /*nativeSlots=*/true); }), 0);
}

// A block with native code keeps its class numbers forever, so a class may
// name an interface the same block declares after it; the class is then a
// subtype of it and of what it extends. Other blocks, and interfaces, may not.
TEST_F(AbcParserTest, NativeBlockClassMayImplementALaterInterface) {
    loadBuiltins();
    struct Case {
        const char* what;
        bool native;
        bool interfaceNamesLater;
        bool laterIsClass;
        int32_t error;
    } cases[] = {
        {"native block, class names a later interface", true, false, false, 0},
        {"loaded block", false, false, false, 1014},
        {"native block, interface names a later interface", true, true, false, 1014},
        {"native block, the later name is a class", true, false, true, 1111},
    };
    for (const Case& c : cases) {
        BlockBuilder b;
        uint32_t object = b.qname("Object");
        // The classes are declared in the order First, Early, Sub, Later. Early names Later ahead
        // of its declaration, Sub gets it through Early, and Later in turn extends First.
        uint32_t first = b.qname("First"), later = b.qname("Later"), sub = b.qname("Sub");
        b.cls("First", 0, abc::IF_Interface);
        if (c.interfaceNamesLater)
            b.cls("Early", 0, abc::IF_Interface, {later});
        else
            b.cls("Early", object, 0, {later});
        b.cls("Sub", b.qname("Early"), 0);
        if (c.laterIsClass)
            b.cls("Later", object, 0);
        else
            b.cls("Later", 0, abc::IF_Interface, {first});
        b.script();
        LoadedBlock lb;
        AbcPool* pool = nullptr;
        ScriptError e{};
        EXPECT_EQ(errorOf([&] { pool = load(b, lb, c.native); }, &e), c.error) << c.what;
        if (c.error || !pool)
            continue;
        Traits* early = pool->resolveTypeName(b.qname("Early"), nullptr);
        Traits* subtype = pool->resolveTypeName(sub, nullptr);
        ASSERT_NE(early, nullptr);
        ASSERT_NE(subtype, nullptr);
        // first is checked too: Early never names it and reaches it only through Later, so the
        // subtypes must include what the later interface itself extends.
        for (uint32_t name : {later, first}) {
            Traits* it = pool->resolveTypeName(name, nullptr);
            ASSERT_NE(it, nullptr);
            EXPECT_TRUE(early->isSubtypeOf(it)) << c.what;
            EXPECT_TRUE(subtype->isSubtypeOf(it)) << c.what;
        }
    }
}

TEST_F(AbcParserTest, OptionCountEqualToParamCountIsAccepted) {
    BlockBuilder b;
    b.script();
    b.f.methods[0].flags = abc::MF_HasOptional;
    b.f.methods[0].paramTypes = {0, 0};
    // Two options for two parameters is the upper limit: every parameter is optional. One more is
    // refused with 1107.
    b.f.methods[0].options = {{0, 0x0C}, {0, 0x0C}};
    LoadedBlock lb;
    EXPECT_EQ(errorOf([&] { load(b, lb); }), 0);
}

TEST_F(AbcParserTest, NestedTypeNameIsAccepted) {
    BlockBuilder b;
    uint32_t vec = b.qname("Vector");
    uint32_t x = b.qname("x");
    abc::Multiname inner;
    inner.kind = abc::MN_TypeName;
    inner.base = vec;
    inner.params = {x};
    b.f.multinames.push_back(inner);
    abc::Multiname outer = inner;
    // The inner type name is the parameter here and the base stays a plain name.
    outer.params = {uint32_t(b.f.multinames.size() - 1)};
    b.f.multinames.push_back(outer);
    b.script();
    LoadedBlock lb;
    EXPECT_EQ(errorOf([&] { load(b, lb); }), 0);
}

TEST_F(AbcParserTest, StringsAreMadeOnFirstUseAndKept) {
    BlockBuilder b;
    uint32_t s = b.str("lazy string");
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    EXPECT_TRUE(pool->stringIsLazy(s));
    String* first = pool->stringAt(s);
    EXPECT_FALSE(pool->stringIsLazy(s));
    EXPECT_EQ(utf8(first), "lazy string");
    // This compares pointers: the second call must give the same String, not an equal one made
    // again.
    EXPECT_EQ(pool->stringAt(s), first);
    // The pool holds a counted reference: a reap does not free it.
    gc->zct().reap(StackScan::Conservative);
    EXPECT_EQ(utf8(pool->stringAt(s)), "lazy string");
    EXPECT_EQ(pool->stringAt(0), core->strings()->emptyString());
}

TEST_F(AbcParserTest, SameCoreGetsTheSamePool) {
    BlockBuilder b;
    b.script();
    LoadedBlock lb;
    AbcPool* p1 = load(b, lb);
    // A second initializer for the same record and core must find the pool that the first load
    // made, so that both work with the same methods and traits.
    NativeInitializer again(core.get(), lb.record.get(), 0, 0);
    AbcPool* p2 = again.parse(domain, toplevel());
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(poolOfBlock(lb.record.get(), core.get()), p1);
    EXPECT_EQ(p1->methodNumberBase(), 0);
}

TEST_F(AbcParserTest, MethodNamesAndFlags) {
    loadBuiltins();
    BlockBuilder b;
    uint32_t getter = b.method();
    // This name must not show up: for a method bound by a trait, the name is made from the class,
    // the accessor kind and the trait, here "C/get x".
    b.f.methods[getter].name = b.str("ignored");
    uint32_t c = b.cls("C", b.qname("Object"), 0, {},
                       {BlockBuilder::methodTrait(b.qname("x"), getter, abc::TK_Getter, abc::TA_Final)});
    b.script({BlockBuilder::classTrait(b.qname("C"), c)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    MethodInfo* m = pool->methodAt(getter);
    EXPECT_TRUE(m->flags() & kMethodGetter);
    EXPECT_TRUE(m->flags() & kMethodFinal);
    EXPECT_TRUE(m->flags() & kMethodBoundToTraits);
    EXPECT_EQ(utf8(m->name()), "C/get x");
    Traits* ct = pool->classAt(c);
    EXPECT_EQ(utf8(ct->name()), "C$");
    EXPECT_EQ(utf8(ct->initializer()->name()), "C$cinit");
    EXPECT_EQ(utf8(ct->instanceTraits()->initializer()->name()), "C");
    EXPECT_EQ(utf8(pool->scriptAt(0)->initializer()->name()), "global$init");
    EXPECT_TRUE(ct->initializer()->flags() & kMethodStaticInit);
    // The setting is read at each call of name(), so the method named above now answers with its
    // number alone.
    core->keepsMethodNames = false;
    EXPECT_EQ(utf8(pool->methodAt(getter)->name()), "MethodInfo-" + std::to_string(getter));
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Holds the bytes of one valid block that fills many sections (pools, a namespace set, an
// interface, a class, optional values, bodies), so that a cut or a changed byte can land in each
// of them.
class DamagedBlockTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        loadBuiltins();
        BlockBuilder b;
        // Numbers are stored 7 bits to a byte, so 1 << 20 takes three bytes and 4000000000 takes
        // five. Damage can then fall inside a number as well as between two.
        b.f.ints = {0, -7, 1 << 20};
        b.f.uints = {0, 4000000000u};
        b.f.doubles = {0, 1.5};
        uint32_t pkg = b.ns(abc::NS_Package, "p");
        b.f.nsSets = {{}, {b.publicNs, pkg}};
        abc::Multiname inSet;
        inSet.kind = abc::MN_Multiname;
        inSet.name = b.str("x");
        inSet.nsSet = 1;
        b.f.multinames.push_back(inSet);
        uint32_t f = b.method(b.qname("int"), {b.qname("String"), 0}, abc::MF_HasOptional);
        // One option for two parameters covers the last one; its value is entry 1 of the int pool,
        // -7.
        b.f.methods[f].options = {{1, abc::CK_Int}};
        uint32_t im = b.method();
        uint32_t i = b.cls("I", 0, abc::IF_Interface, {}, {BlockBuilder::methodTrait(b.qname("g"), im)});
        uint32_t c = b.cls("C", b.qname("Object"), 0, {b.qname("I")},
                           {BlockBuilder::slot(b.qname("s"), b.qname("int"), 0, 1, abc::CK_Int),
                            BlockBuilder::methodTrait(b.qname("f"), f), BlockBuilder::methodTrait(b.qname("g"), b.method())});
        b.script({BlockBuilder::classTrait(b.qname("I"), i), BlockBuilder::classTrait(b.qname("C"), c)});
        b.body(f);
        b.body(b.f.scripts[0].init);
        good = b.bytes();
        // loadBytes takes the method count as an argument, so the count of the intact block is
        // kept and also passed for damaged copies, whose own count may no longer be readable.
        methods = uint32_t(b.f.methods.size());
    }
    // Loads a copy of the bytes and gives the error id, 0 for none. cls has a meaning only when
    // the id is not 0, since it is written in both cases.
    int32_t tryLoad(const std::vector<uint8_t>& bytes, ErrorKind* cls) {
        LoadedBlock lb;
        lb.bytes = bytes;
        ScriptError e{};
        int32_t id = errorOf(
            [&] {
                AbcPool* pool = loadBytes(lb, methods, false, freshDomain());
                // Some damage shows only when the types of slots and methods are resolved, after
                // the parse has succeeded, so resolution is part of the attempt.
                for (uint32_t k = 0; k < pool->classCount(); ++k)
                    pool->classAt(k)->instanceTraits()->resolveAll(toplevel());
            },
            &e);
        *cls = e.cls;
        return id;
    }
    std::vector<uint8_t> good;
    uint32_t methods = 0;
};

TEST_F(DamagedBlockTest, TheIntactBlockLoads) {
    ErrorKind cls;
    // The control for the tests below: if this block failed to load, their refusals would prove
    // nothing.
    EXPECT_EQ(tryLoad(good, &cls), 0);
}

// Every read checks its bounds first: each cut of the block is refused with
// a VerifyError, never read past.
TEST_F(DamagedBlockTest, EveryTruncationIsRefused) {
    // From the empty block up to one that lacks just its last byte.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        ErrorKind cls = ErrorKind::RangeError;
        int32_t id = tryLoad(cut, &cls);
        EXPECT_NE(id, 0) << n;
        EXPECT_EQ(cls, ErrorKind::VerifyError) << n;
    }
}

// Single-byte changes either load or raise a VerifyError (or the
// ReferenceError of an ambiguous name); none crashes.
TEST_F(DamagedBlockTest, MutatedBytesLoadOrRaise) {
    // The fixed seed gives the same changes in each run, so the k printed by a failure is enough
    // to repeat it.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps (bit 0 simply alternates),
        // so they are dropped.
        return seed >> 8;
    };
    int refused = 0;
    for (int k = 0; k < 3000; ++k) {
        std::vector<uint8_t> bytes = good;
        // The four version bytes are left alone; a change there would mostly end in 1042 before
        // anything else is read.
        size_t pos = 4 + next() % (bytes.size() - 4);
        bytes[pos] = uint8_t(next());
        if (k % 3 == 0) {
            size_t pos2 = 4 + next() % (bytes.size() - 4);
            // The high bit says that a number goes on in the next byte, so this change often
            // shifts where all later fields begin.
            bytes[pos2] = uint8_t(0x80 | next());
        }
        ErrorKind cls = ErrorKind::VerifyError;
        int32_t id = tryLoad(bytes, &cls);
        if (id) {
            ++refused;
            EXPECT_TRUE(cls == ErrorKind::VerifyError || cls == ErrorKind::ReferenceError) << k << " " << id;
        }
    }
    // Keeps the loop from passing when no change has any effect.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using ParseTraceTest = LoaderTest;

TEST_F(ParseTraceTest, VerboseParseWritesTheSections) {
    loadBuiltins();
    BlockBuilder b;
    b.f.ints = {0, -5};
    b.f.doubles = {0, 1.5};
    uint32_t m = b.method();
    uint32_t c = b.cls("C", b.qname("Object"), 0, {},
                       {BlockBuilder::slot(b.qname("x"), b.qname("int")),
                        BlockBuilder::methodTrait(b.qname("f"), m, abc::TK_Method, abc::TA_Final)});
    b.script({BlockBuilder::classTrait(b.qname("C"), c)});
    // Set after the builtins are loaded, so their parse does not write to the stream.
    core->verbose = kVerboseParse;
    LoadedBlock lb;
    load(b, lb, false, freshDomain());
    core->verbose = 0;
    const std::string& out = core->stream.out;
    // Each piece is searched for on its own, so neither order nor further lines matter. The four
    // methods are f (0), the two initializers of C and the script's initializer, which is why
    // init_index is 3.
    for (const char* line : {"major=46 minor=16\n", ":cpool_int[1]=int -5\n", ":cpool_double[1]=double 1.5\n",
                             ":cpool_string[1]=utf8 \n", ":cpool_ns[1]=namespace \n", "method_count=4\n",
                             "metadata_count=0\n", "class_count=1\n", ":instance[0] C extends Object",
                             " cinit_index=", "script_count=1\n", ":script[0] init_index=3\n", "bodies_count=0\n",
                             "        trait_count=2\n", "            slot name=x slot_id=0 value_index=0 type=int\n",
                             " disp_id=0 (ignored) method_index=0 attr=final\n", "            class name=C slot_id=0 type=C$\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n---\n" << out;
}

}  // namespace
}  // namespace tuvo::test
