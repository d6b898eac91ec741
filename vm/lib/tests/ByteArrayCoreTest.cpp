// The byte storage under ByteArray: capacity and growth rules, borrowed
// bytes, domain-memory users, the guarded fields, the counted blocks.
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/ByteArrayCompression.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/exec/ReferenceVisitor.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

// Exercises the byte storage of ByteArray objects directly from C++, with no script in between.
// Each fixture test takes storage from a new ByteArray made by the booted Toplevel, applies
// operations to it and then compares length, capacity, position and data pointer. Refusals are
// caught as "ClassName id" text by errorOf, so the state left behind can be checked in the same
// test. The last test needs no VM: it checks reference counts on a plain counted record.
class ByteArrayCoreTest : public BuiltinScriptTest {
protected:
    // The returned reference points into a garbage-collected object, so that object is put in one
    // of the test's 64 rooted slots first; holding the reference alone would not keep it alive.
    ByteArrayCore& fresh() {
        ScriptValue v = toplevel->builtinClass(kClassByteArray)->newInstance();
        return keep(static_cast<ByteArrayObject*>(objectOf(v)))->bytes();
    }
};

// Records every move it is told of.
class RecordingSubscriber : public DomainMemorySubscriber {
public:
    // Only notes the pointer and never reads through it, so a stale one is harmless to compare.
    void domainMemoryMoved(uint8_t* data, uint32_t length) override {
        lastData = data;
        lastLength = length;
        ++calls;
    }
    uint8_t* lastData = nullptr;
    uint32_t lastLength = 0;
    int calls = 0;
};

TEST_F(ByteArrayCoreTest, CapacityGrowthRules) {
    ByteArrayCore& a = fresh();
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.byteOrder(), kBigEndian);
    EXPECT_EQ(a.objectEncoding(), 3u);
    a.writeByte(1);
    EXPECT_EQ(a.length(), 1u);
    EXPECT_EQ(a.capacity(), 4096u);

    ByteArrayCore& exact = fresh();
    // The setter allocates exactly what is asked for, unlike the write above, where one byte took
    // 4096.
    exact.setLengthFromSetter(10);
    EXPECT_EQ(exact.capacity(), 10u);
    // Growth by writes never takes less than 4096 bytes, and doubles.
    exact.setPosition(10);
    // Length and capacity are both 10, so this write needs an eleventh byte; twice 10 is 20, below
    // the floor, hence 4096.
    exact.writeByte(1);
    EXPECT_EQ(exact.capacity(), 4096u);
    std::vector<uint8_t> block(4097, 7);
    ByteArrayCore& doubling = fresh();
    doubling.write(block.data(), 4096);
    EXPECT_EQ(doubling.capacity(), 4096u);
    // The first write left the position at 4096 with the block full, so this byte is number 4097
    // and the capacity doubles.
    doubling.write(block.data(), 1);
    EXPECT_EQ(doubling.capacity(), 8192u);

    // Very large setter lengths round to 24 MiB steps, also downwards.
    ByteArrayCore& large = fresh();
    // One step is 0x1800000 bytes; a single byte more needs a second step, 0x3000000.
    large.setLengthFromSetter(0x1800001);
    EXPECT_EQ(large.capacity(), 0x3000000u);
    large.setLengthFromSetter(0x1800000);
    EXPECT_EQ(large.capacity(), 0x1800000u);
    // Clearing gives up the block as well as the length.
    large.clear();
    EXPECT_EQ(large.capacity(), 0u);
}

// The profiler's visitor is shown the bytes' block as the collector
// accounts it.
TEST_F(ByteArrayCoreTest, TheProfilersVisitorSeesTheBlock) {
    struct Visitor : ReferenceVisitor {
        const void* block = nullptr;
        size_t bytes = 0;
        void visitTable(ScriptObject*, ValueHashtable*) override {}
        void visitNative(ScriptObject*, const void* b, size_t n) override {
            block = b;
            bytes = n;
        }
    } visitor;
    ScriptValue v = toplevel->builtinClass(kClassByteArray)->newInstance();
    auto* a = keep(static_cast<ByteArrayObject*>(objectOf(v)));
    a->bytes().setLengthFromSetter(3000);
    a->visitReferences(visitor);
    EXPECT_EQ(visitor.block, a->bytes().data());
    // The accounted size may exceed the 3000 bytes asked for, so it is compared exactly with the
    // storage's own figure and only bounded from below by the request.
    EXPECT_EQ(visitor.bytes, a->bytes().accountedCapacity());
    EXPECT_GE(visitor.bytes, 3000u);
}

TEST_F(ByteArrayCoreTest, RefusedSizesChangeNothing) {
    ByteArrayCore& a = fresh();
    a.writeInt(0x01020304);
    EXPECT_EQ(errorOf([&] { a.setLengthFromSetter(0xFFFFE000u); }), "MemoryError 1000");
    EXPECT_EQ(errorOf([&] { a.ensureCapacity(0xFFFFFFFFu); }), "MemoryError 1000");
    // A position far past the length is accepted; only the write is refused. Its end would be
    // 0xFFFFFFFF + 1, which wraps to 0 in 32 bits, so a wrapped sum would look like a tiny size.
    a.setPosition(0xFFFFFFFFu);
    EXPECT_EQ(errorOf([&] { a.writeByte(1); }), "MemoryError 1000");
    EXPECT_EQ(errorOf([&] { a.bytePointerAt(0xFFFFFFFFu); }), "MemoryError 1000");
    EXPECT_EQ(a.length(), 4u);
    EXPECT_EQ(a.position(), 0xFFFFFFFFu);
    // The default order is big endian, so the lowest byte of 0x01020304 is the last of the four.
    EXPECT_EQ(a.data()[3], 4);
    // Reading past the length: EOFError, nothing moves.
    a.setPosition(2);
    uint8_t out[4];
    // Two bytes remain from position 2 to length 4, and three are asked for.
    EXPECT_EQ(errorOf([&] { a.read(out, 3); }), "EOFError 2030");
    EXPECT_EQ(a.position(), 2u);
}

TEST_F(ByteArrayCoreTest, BorrowedBytesAreCopiedOnTheFirstWrite) {
    static const uint8_t kAsset[] = {1, 2, 3, 4, 5};
    ByteArrayCore& a = fresh();
    a.setCopyOnWriteData(nullptr, kAsset, sizeof kAsset);
    EXPECT_TRUE(a.isBorrowed());
    EXPECT_EQ(a.data(), kAsset);
    // Borrowed bytes are not the array's own memory, so none are accounted to it.
    EXPECT_EQ(a.accountedCapacity(), 0u);
    EXPECT_EQ(a.readUnsignedShort(), 0x0102);
    a.setPosition(1);
    a.writeByte(9);
    EXPECT_FALSE(a.isBorrowed());
    EXPECT_NE(a.data(), kAsset);
    EXPECT_EQ(kAsset[1], 2);
    EXPECT_EQ(a.data()[1], 9);
    // The copy must take all five bytes and not just the written one, so the last byte is checked
    // too.
    EXPECT_EQ(a.data()[4], 5);
    EXPECT_EQ(a.length(), 5u);
    // A second borrower still sees the asset's own bytes.
    ByteArrayCore& b = fresh();
    b.setCopyOnWriteData(nullptr, kAsset, sizeof kAsset);
    EXPECT_EQ(b.data()[1], 2);
    // Asking for a writable pointer is enough to make the copy, even if nothing is then written.
    b.dataForWrite();
    EXPECT_FALSE(b.isBorrowed());
}

TEST_F(ByteArrayCoreTest, DomainMemoryUsersHearOfMovesAndPinTheLength) {
    ByteArrayCore& a = fresh();
    auto* user = new (gc) RecordingSubscriber();
    keep(user);
    a.setLengthFromSetter(1023);
    // A subscriber needs at least 1024 bytes; at 1023 the call answers false and throws nothing.
    EXPECT_FALSE(a.subscribe(user));
    a.setLengthFromSetter(1024);
    ASSERT_TRUE(a.subscribe(user));
    // Subscribing itself reports the current bytes once, so a user has a valid pointer before any
    // move.
    EXPECT_EQ(user->calls, 1);
    EXPECT_EQ(user->lastData, a.data());
    EXPECT_EQ(user->lastLength, 1024u);
    EXPECT_EQ(errorOf([&] { a.setLengthFromSetter(1023); }), "RangeError 1506");
    EXPECT_EQ(errorOf([&] { a.clear(); }), "RangeError 1506");
    EXPECT_EQ(errorOf([&] { compressBytes(a, CompressionAlgorithm::Zlib); }), "ArgumentError 3735");
    EXPECT_EQ(a.length(), 1024u);
    // A growth that moves the bytes is reported.
    a.setLengthFromSetter(100000);
    EXPECT_EQ(user->lastData, a.data());
    EXPECT_EQ(user->lastLength, 100000u);
    a.unsubscribe(user);
    // With no user left the shrink is allowed, and the recorded length stays at 100000 because
    // nobody is told.
    a.setLengthFromSetter(10);
    EXPECT_EQ(user->lastLength, 100000u);
}

TEST_F(ByteArrayCoreTest, ReplacementPutsTheOldStorageBack) {
    ByteArrayCore& a = fresh();
    a.writeUTFBytes(s("old content"));
    a.setPosition(4);
    const uint8_t* before = a.data();
    ByteArrayCore::Storage old = a.detachStorage();
    EXPECT_EQ(a.length(), 0u);
    a.writeUTFBytes(s("new"));
    a.restore(old);
    // The same pointer shows that the old block itself came back, with its length and position,
    // and not a copy of its bytes.
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(a.length(), 11u);
    EXPECT_EQ(a.position(), 4u);
}

// The death test runs its statement in a child process, so the damaged block never reaches this
// process or its TearDown.
TEST_F(ByteArrayCoreTest, CorruptedGuardsStopTheProcess) {
    ByteArrayCore& a = fresh();
    a.writeByte(1);
    ByteBufferBlock* block = a.block();
    // Flip the capacity word (4096, found in the block's memory).
    EXPECT_DEATH(
        {
            auto* words = reinterpret_cast<uint32_t*>(block);
            for (size_t i = 0; i < sizeof(ByteBufferBlock) / 4; ++i)
                if (words[i] == 4096u)
                    words[i] = 1u << 30;
            (void)a.capacity();
        },
        "");
}

// A counted record that notes its destruction.
class CountedRecord final : public AtomicRefObject {
public:
    explicit CountedRecord(int* destroyed) : destroyed_(destroyed) {}

protected:
    void destroy() override {
        // The counter is raised before the delete, since the pointer to it is a member of the
        // object being freed.
        ++*destroyed_;
        delete this;
    }

private:
    int* destroyed_;
};

TEST(AtomicRefObjectTest, DestroyedOnceByTheLastRelease) {
    int destroyed = 0;
    auto* r = new CountedRecord(&destroyed);
    EXPECT_EQ(r->refCount(), 0);
    {
        AtomicRef<CountedRecord> holder(r);
        EXPECT_EQ(r->refCount(), 1);
        // Setting the object already held keeps it.
        holder.set(r);
        // A set that released the old object before retaining the new one would take the count
        // from 1 to 0 here and destroy the record.
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(r->refCount(), 1);
        AtomicRef<CountedRecord> second(r);
        EXPECT_EQ(r->refCount(), 2);
    }
    // Leaving the scope takes the count from 2 to 1 to 0, and only the last step destroys; r
    // dangles from here on.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace tuvo::test
