/*
 * Publishes one ABC block as a compiled record and loads it through a reference to its digest,
 * checking which references are refused, when a core gets its existing pool back and when a pool's
 * pair leaves the record. The fixture builds the block, the record, the one-entry table and the
 * reference in SetUp; a test may alter them before it calls loadReference. The pairs between
 * pairsStart and pairsEnd tie a core to its pool, and poolOfBlock searches the record for them.
 * The last test skips the table and parses its own record with a NativeInitializer.
 */
#include "vm/exec/MethodInfo.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

class CompiledBlockTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        BlockBuilder b;
        b.script();
        b.body(0);
        app.bytes = b.bytes();
        app.record = std::make_unique<aotInfoRecord>();
        sha1(app.bytes, app.record->digest);
        // The record holds bare pointers into app.bytes and app.methodTable, so neither vector may
        // reallocate while the record is in use.
        app.record->abcBytes = app.bytes.data();
        app.record->abcLength = app.bytes.size();
        // A zero entry leaves the method uncompiled: it keeps its parsed body.
        app.methodTable.assign(1, 0);
        app.record->methodTable = app.methodTable.data();
        app.record->methodCount = 1;
        table[0] = app.record.get();
        setCompiledBlockTable(table, 1);
        // Four zero bytes and the 20 digest bytes make 24, so digest byte n sits at index 4 + n.
        reference.assign(4, 0);
        reference.insert(reference.end(), app.record->digest, app.record->digest + 20);
    }
    void TearDown() override {
        // The table is a member of this fixture and must be withdrawn before the fixture goes
        // away, or the loader would keep a dangling pointer.
        setCompiledBlockTable(nullptr, 0);
        LoaderTest::TearDown();
    }
    AbcPool* loadReference(const std::vector<uint8_t>& ref, LoaderCore* c = nullptr) {
        return parseAbcBlock(c ? c : core.get(), ref.data(), ref.size(), toplevel(), domain, nullptr, 82);
    }
    size_t pairCount() const { return size_t(app.record->pairsEnd - app.record->pairsStart); }

    LoadedBlock app;
    aotInfoRecord* table[1] = {};
    std::vector<uint8_t> reference;
};

// The record layouts are fixed by static assertions beside them; the
// reference a block is named by is made at run time.
TEST_F(CompiledBlockTest, ReferenceIs24Bytes) {
    EXPECT_EQ(reference.size(), 24u);
}

TEST_F(CompiledBlockTest, ReferenceLengthMustBeExactly24) {
    // 23 cuts off the last digest byte; 25 adds a zero behind a complete reference, so there only
    // the length can be the reason for the refusal.
    for (size_t length : {23u, 25u}) {
        std::vector<uint8_t> ref = reference;
        ref.resize(length, 0);
        ScriptError e;
        EXPECT_EQ(errorOf([&] { loadReference(ref); }, &e), 1107) << length;
        EXPECT_EQ(e.cls, ErrorKind::VerifyError);
    }
    EXPECT_EQ(pairCount(), 0u);
}

TEST_F(CompiledBlockTest, UnknownDigestIsRefused) {
    std::vector<uint8_t> ref = reference;
    // Index 10 is digest byte 6, so the length and the four leading zeros stay right and only the
    // digest differs.
    ref[10] ^= 0xFF;
    EXPECT_EQ(errorOf([&] { loadReference(ref); }), 1107);
    EXPECT_EQ(findCompiledBlock(ref.data(), ref.size()), nullptr);
    EXPECT_EQ(findCompiledBlock(reference.data(), reference.size()), app.record.get());
}

TEST_F(CompiledBlockTest, FullBlockWithoutBindingInformationIsRefused) {
    EXPECT_EQ(errorOf([&] { loadReference(app.bytes); }), 1107);
}

TEST_F(CompiledBlockTest, SamePoolForTheSameCoreAndANewOneForAnother) {
    AbcPool* p1 = loadReference(reference);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(loadReference(reference), p1);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), p1);
    EXPECT_EQ(p1->record(), app.record.get());
    EXPECT_EQ(p1->methodAt(0)->body() != nullptr, true);
    {
        // The inner block ends this core's life before the pairs are counted again.
        LoaderTestCore other(gc);
        AbcPool* p2 = loadReference(reference, &other);
        EXPECT_NE(p2, p1);
        EXPECT_EQ(poolOfBlock(app.record.get(), &other), p2);
        EXPECT_EQ(pairCount(), 2u);
    }
    // The second core went away: its pair is gone, the first one stays.
    EXPECT_EQ(pairCount(), 1u);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), p1);
}

TEST_F(CompiledBlockTest, CompiledMethodsGetTheirCodeAddress) {
    // The entry is written before the load because the method takes its handler from it while the
    // pool is made.
    app.methodTable[0] = 0x1234;
    AbcPool* pool = loadReference(reference);
    MethodInfo* m = pool->methodAt(0);
    EXPECT_EQ(m->handler(), 0x1234u);
    // No invoker of its own: the general one.
    EXPECT_EQ(m->thunk(), NativeInitializer::generalInvoker);
    // Without this, the comparison above would also hold if both values were zero.
    EXPECT_NE(m->thunk(), 0u);
    EXPECT_TRUE(m->flags() & kMethodNative);
    EXPECT_FALSE(m->flags() & kMethodInterpretHint);
    EXPECT_TRUE(m->extFlags() & kMethodExtNativeConstructed);
    // Compiled bodies keep no body position.
    EXPECT_EQ(m->body(), nullptr);
}

TEST_F(CompiledBlockTest, FailedParseIsNeverHandedOut) {
    // Damage the block behind the record: the parse fails.
    app.bytes.resize(app.bytes.size() - 3);
    // Shrinking a vector does not move its data, so only the length needs updating. The digest
    // stays the one from SetUp, and the reference still matches it.
    app.record->abcLength = app.bytes.size();
    EXPECT_EQ(errorOf([&] { loadReference(reference); }), 1107);
    EXPECT_EQ(pairCount(), 0u);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), nullptr);
}

// Kept out of line so that the returned pool pointer can only linger in a frame that is gone by
// the time the caller collects.
__attribute__((noinline)) void loadAndDrop(CompiledBlockTest* t, ScriptDomain* d, LoaderCore* c,
                                           const std::vector<uint8_t>& ref) {
    // The toplevel is a made-up non-null address and no object, so this works only while loading
    // does not dereference it.
    parseAbcBlock(c, ref.data(), ref.size(), reinterpret_cast<Toplevel*>(uintptr_t(0x10)), d, nullptr, 82);
    (void)t;
}

TEST_F(CompiledBlockTest, DestroyedPoolIsRemovedFromTheRecord) {
    AbcPool* pool = loadReference(reference);
    EXPECT_EQ(pairCount(), 1u);
    delete pool;  // runs the finalizer as a sweep would
    EXPECT_EQ(pairCount(), 0u);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), nullptr);
}

TEST_F(CompiledBlockTest, DeadPoolIsRemovedFromTheRecord) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's fake stack frames are conservative roots";
#endif
    loadAndDrop(this, ScriptDomain::create(core.get(), nullptr), core.get(), reference);
    EXPECT_EQ(pairCount(), 1u);
    // Stack words count as roots, so a stale copy of the pool pointer below this frame could keep
    // the pool alive.
    clearStackBelow();
    gc->collect();
    gc->collect();
    EXPECT_EQ(pairCount(), 0u);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), nullptr);
    // Referencing the block again parses it afresh.
    AbcPool* again = loadReference(reference);
    EXPECT_EQ(poolOfBlock(app.record.get(), core.get()), again);
}

TEST_F(CompiledBlockTest, NativeTablesBindHandlers) {
    BlockBuilder b;
    b.script();
    uint32_t nm = b.method(0, {}, abc::MF_Native);
    LoadedBlock lb;
    lb.bytes = b.bytes();
    lb.record = std::make_unique<aotInfoRecord>();
    lb.record->abcBytes = lb.bytes.data();
    lb.record->abcLength = lb.bytes.size();
    // The first entry gives handler 0xABC and thunk 0xDEF to method nm; the entry with method
    // index -1 ends the list.
    NativeMethodEntry methods[] = {{0xABC, 0, 0xDEF, int32_t(nm), 0}, {0, 0, 0, -1, 0}};
    NativeInitializer ni(core.get(), lb.record.get(), 2, 0);
    ni.addMethods(methods);
    AbcPool* pool = ni.parse(domain, toplevel());
    EXPECT_TRUE(pool->allowsNativeCode());
    EXPECT_EQ(pool->methodAt(nm)->handler(), 0xABCu);
    EXPECT_EQ(pool->methodAt(nm)->thunk(), 0xDEFu);
    EXPECT_TRUE(pool->methodAt(nm)->flags() & kMethodNativeHint);
}

}  // namespace
}  // namespace tuvo::test
