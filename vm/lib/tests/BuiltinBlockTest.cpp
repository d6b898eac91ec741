// The builtin block compiled from vm/lib: its classes sit at the numbers of
// the numbering table, its natives are bound, and it loads into a core.
#include "BuiltinClassNumbers.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/tests/LoaderTestSupport.h"
#include "vm/exec/tests/VerifierTestSupport.h"

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {
namespace {

// Runs with the collector's verification on from before the core is made, so loading the block is
// covered too.
class BuiltinBlockTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        gc->setVerification(true);
        core = new ExecCore(gc);
    }
    void TearDown() override {
        // The core was built on the base class's collector, so it goes before the base class tears
        // down.
        delete core;
        GCTest::TearDown();
    }
    ExecCore* core = nullptr;
};

TEST_F(BuiltinBlockTest, LoadsWithEveryClassAtItsNumberAndItsNativesBound) {
    BuiltinBlock block = builtinBlock();
    // The loop below uses this count to index both the name table and the pool's classes, so a
    // mismatch has to end the test.
    ASSERT_EQ(block.classCount, kBuiltinClassCount);
    core->initBuiltinPool(block);
    AbcPool* pool = core->builtinPool();
    ASSERT_EQ(pool->classCount(), kBuiltinClassCount);
    for (uint32_t i = 0; i < kBuiltinClassCount; ++i) {
        Traits* t = pool->classAt(i)->instanceTraits();
        std::string qualified = kBuiltinClassNames[i];
        // Without a dot rfind gives npos, and npos + 1 wraps to 0, so "Object" stays whole while
        // "zarvel.utils.ByteArray" becomes "ByteArray".
        std::string shortName = qualified.substr(qualified.rfind('.') + 1);
        // The Vector specialisations are compared with themselves, because their loaded names
        // differ from the table's: "__AS3__.vec.Vector$int" is loaded as "Vector.<int>". One of
        // them is checked by name below.
        EXPECT_EQ(utf8(t->name()), i >= kClassVector_object && i <= kClassVector_float
                                        ? utf8(t->name())  // renamed Vector.<T>
                                        : shortName)
            << "class " << i;
    }
    // The core's own numbering of builtin types is separate from the class numbers; both must lead
    // to the same traits object.
    EXPECT_EQ(core->builtinTraits(kBuiltinObject), pool->classAt(kClassObject)->instanceTraits());
    EXPECT_EQ(core->builtinTraits(kBuiltinError), pool->classAt(kClassError)->instanceTraits());
    EXPECT_EQ(utf8(core->builtinTraits(kBuiltinVectorInt)->name()), "Vector.<int>");
    // Native classes carry their creation functions; natives their handlers,
    // all through the generic trampoline.
    EXPECT_NE(pool->classAt(kClassError)->creationFunction(), nullptr);
    EXPECT_NE(pool->classAt(kClassTypeError)->creationFunction(), nullptr);
    EXPECT_NE(pool->classAt(kClassDate)->creationFunction(), nullptr);
    EXPECT_NE(pool->classAt(kClassQName)->creationFunction(), nullptr);
    uint32_t natives = 0;
    for (uint32_t i = 0; i < pool->methodCount(); ++i) {
        MethodInfo* m = pool->methodAt(i);
        if (!m->isNative())
            continue;
        // Methods with compiled code also answer true to isNative. The table may be absent, or
        // empty at this method's number; an entry there tells the two kinds apart, and such a
        // method is called through its own invoker.
        if (block.record->methodTable && block.record->methodTable[i]) {
            // Compiled code: its body and the invoker aot made for it.
            EXPECT_EQ(m->handler(), block.record->methodTable[i]);
            EXPECT_EQ(m->thunk(), block.record->invokerTable[i]);
            continue;
        }
        ++natives;
        EXPECT_EQ(m->thunk(), reinterpret_cast<uintptr_t>(&invokeNativeGeneric));
        // A native left on the placeholder handler would load without complaint, so the message
        // names the method.
        EXPECT_NE(m->handler(), reinterpret_cast<uintptr_t>(&nativeNotImplemented)) << utf8(m->name());
    }
    // Shows that the loop met real natives and did not pass by skipping all of them.
    EXPECT_GT(natives, 0u);
}

// The builtin block passes the verifier: the block is loaded without its
// compiled code and every body reachable from its scripts is verified, the
// way a run with every method interpreted meets it.
TEST_F(BuiltinBlockTest, ReachableBodiesVerify) {
    BuiltinBlock block = builtinBlock();
    aotInfoRecord interpreted{};
    copyRecordWithoutCode(*block.record, &interpreted);
    // Only this local copy of the block is pointed at the record without code; the record that
    // builtinBlock supplied stays as it was.
    block.record = &interpreted;
    char here;
    // The address of a local stands for the current stack depth. The stack grows downwards, so the
    // limit lies 512 KiB below it.
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
    Toplevel* held[1] = {};
    // Makes the held slot a root before anything is stored there, so the toplevel stays alive
    // through collections during the long verification.
    RootRegion root(gc, held, sizeof held);
    uint32_t verified = 0;
    CatchFrame frame(core);
    try {
        core->initBuiltinPool(block);
        held[0] = core->initToplevel();
        // An empty string means no body failed. A walk that reached nothing would give the same,
        // which is why the count is checked at the end.
        EXPECT_EQ(failedBodies(core->loader(), held[0], held[0]->abcEnv(), verified), "");
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ADD_FAILURE() << "the block raised an error while it was verified";
    }
    EXPECT_GT(verified, 100u);
    // Reached after a caught script error too. The checks before it are EXPECT rather than ASSERT,
    // since an ASSERT would return and leave the copied record unreleased.
    releaseCompiledRecord(&interpreted);
}

// Stored blocks and native tables name builtin classes by number, so the
// numbering only grows at its end: these numbers were handed out and keep
// their classes. Interfaces appended later are still implemented by older
// classes (ByteArray by IDataInput2 and IDataOutput2).
TEST_F(BuiltinBlockTest, NumbersOnceHandedOutNeverChange) {
    static const char* const kHandedOut[] = {
        "Object", "Class", "Function", "Namespace", "Boolean", "Number", "int", "uint", "float", "String", "Array",
        "__AS3__.vec.Vector", "__AS3__.vec.Vector$object", "__AS3__.vec.Vector$int", "__AS3__.vec.Vector$uint",
        "__AS3__.vec.Vector$double", "__AS3__.vec.Vector$float", "MethodClosure", "Math", "Error", "DefinitionError",
        "EvalError", "RangeError", "ReferenceError", "SecurityError", "SyntaxError", "TypeError", "URIError",
        "VerifyError", "UninitializedError", "ArgumentError", "zarvel.errors.IOError", "zarvel.errors.MemoryError",
        "zarvel.errors.IllegalOperationError", "zarvel.errors.EOFError", "Date", "JSON", "RegExp", "XML", "XMLList",
        "zarvel.utils.Dictionary", "zarvel.utils.Proxy", "QName", "zarvel.utils.IDataInput",
        "zarvel.utils.IDataOutput", "zarvel.utils.ByteArray", "zarvel.utils.IExternalizable", "zarvel.utils.Endian",
        "zarvel.utils.CompressionAlgorithm", "zarvel.net.ObjectEncoding", "zarvel.net.IDynamicPropertyOutput",
        "zarvel.net.IDynamicPropertyWriter", "zarvel.net.DynamicPropertyOutput", "zarvel.concurrent.Mutex",
        "zarvel.concurrent.Condition", "zarvel.errors.ScriptTimeoutError", "zarvel.errors.StackOverflowError",
        "zarvel.errors.InvalidSWFError", "zarvel.utils.ObjectInput", "zarvel.utils.ObjectOutput", "TimeZone",
        "zarvel.utils.IDataInput2", "zarvel.utils.IDataOutput2"};
    // At least, not equal: classes may be appended without touching this list. It also keeps the
    // loop inside the name table.
    ASSERT_GE(kBuiltinClassCount, std::size(kHandedOut));
    for (uint32_t i = 0; i < std::size(kHandedOut); ++i)
        EXPECT_STREQ(kBuiltinClassNames[i], kHandedOut[i]) << "class " << i;

    BuiltinBlock block = builtinBlock();
    core->initBuiltinPool(block);
    AbcPool* pool = core->builtinPool();
    Traits* bytes = pool->classAt(kClassByteArray)->instanceTraits();
    // The class has a lower number than an interface it implements, so loading cannot rely on
    // interfaces coming first.
    EXPECT_LT(kClassByteArray, kClassIDataInput2);
    for (uint32_t i : {kClassIDataInput, kClassIDataOutput, kClassIDataInput2, kClassIDataOutput2}) {
        Traits* it = pool->classAt(i)->instanceTraits();
        EXPECT_TRUE(it->isInterface()) << kBuiltinClassNames[i];
        EXPECT_TRUE(bytes->isSubtypeOf(it)) << kBuiltinClassNames[i];
    }
    EXPECT_TRUE(pool->classAt(kClassIDataInput2)->instanceTraits()->isSubtypeOf(
        pool->classAt(kClassIDataInput)->instanceTraits()));
    // The older ObjectInput does not gain the appended interface.
    EXPECT_FALSE(pool->classAt(kClassObjectInput)->instanceTraits()->isSubtypeOf(
        pool->classAt(kClassIDataInput2)->instanceTraits()));
}

// insertAt and removeAt exist for code of API version 708 on, includes and
// isEmpty from 740, on Array and on every Vector specialisation; older code
// does not see them.
TEST_F(BuiltinBlockTest, NewerArrayAndVectorMethodsCarryTheirApiVersions) {
    core->initBuiltinPool(builtinBlock());
    AbcPool* pool = core->builtinPool();
    // Versions are kept as offsets from kFirstApiVersion; -1 stands for a method without a mark.
    const struct {
        const char* name;
        int32_t apiIndex;
    } marked[] = {{"insertAt", 708 - kFirstApiVersion},
                  {"removeAt", 708 - kFirstApiVersion},
                  {"includes", 740 - kFirstApiVersion},
                  {"isEmpty", 740 - kFirstApiVersion},
                  {"push", -1}};
    for (uint32_t c : {kClassArray, kClassVector_object, kClassVector_int, kClassVector_uint, kClassVector_double,
                       kClassVector_float}) {
        TraitsBindings* bindings = pool->classAt(c)->instanceTraits()->bindings();
        MultinameBindingTable* names = bindings->names();
        for (const auto& m : marked) {
            SCOPED_TRACE(std::string(kBuiltinClassNames[c]) + " " + m.name);
            Namespace* ns = nullptr;
            // The namespace is what is being looked for, so the table is walked by name alone.
            // Index 0 both starts the walk and ends it.
            for (uint32_t i = names->nextIndex(0); i; i = names->nextIndex(i))
                if (utf8(names->keyAt(i)) == m.name)
                    ns = names->namespaceAt(i);
            ASSERT_NE(ns, nullptr);
            String* name = core->internStringLatin1(m.name);
            // Looks the name up as code of the given version would: a public namespace with the
            // same URI but that version, interned before the search. A result of 0 means that code
            // does not see the method.
            auto at = [&](int32_t version) {
                return bindings->findBinding(
                    name, core->internNamespace(Namespace::create(gc, kUndefinedValue, ns->uri(), kNamespacePublic,
                                                                  version)));
            };
            if (m.apiIndex < 0) {
                EXPECT_NE(at(0), 0u);  // unmarked: every version sees it
                continue;
            }
            EXPECT_EQ(ns->apiVersion(), m.apiIndex);
            // Tests both sides of the boundary and the newest version: for insertAt, 707 finds
            // nothing, 708 finds it, and so does the last one known.
            EXPECT_EQ(at(m.apiIndex - 1), 0u);
            EXPECT_NE(at(m.apiIndex), 0u);
            EXPECT_NE(at(VMCore::kApiCount - 1), 0u);
        }
    }
}

}  // namespace
}  // namespace tuvo::test
