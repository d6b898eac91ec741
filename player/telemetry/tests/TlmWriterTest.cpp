// The telemetry writer's exact bytes: AMF3 integers at their boundaries,
// numbers, strings and the string table, typed objects and their traits
// references, byte arrays and vectors, and the top-level value counting.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "player/telemetry/TelemetryMemoryRecords.h"
#include "player/telemetry/TlmValue.h"
#include "player/telemetry/TlmWriter.h"

namespace tuvo {
namespace {

// Keeps the written bytes in memory for exact comparison. valueComplete() empties the object table
// but leaves strings and traits numbered, so an object reference reaches only within one top-level
// value, while string and traits references reach across values.
class CollectingWriter final : public TlmWriter {
public:
    explicit CollectingWriter(TlmCodecContext* context) : TlmWriter(context) {}
    void write(const uint8_t* bytes, uint32_t count) override { out.insert(out.end(), bytes, bytes + count); }
    void valueComplete() override {
        completions += 1;
        if (TlmWriteTables* t = tables())
            t->clearObjects();
    }
    std::string hex() const {
        std::string s;
        char b[4];
        for (uint8_t c : out) {
            std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
            s += b;
        }
        return s;
    }
    std::vector<uint8_t> out;
    int completions = 0;
};

// Puts a space before every byte, unlike hex(), so the result can be appended straight after a
// length byte: "ab" gives " 61 62". The loop variable is unsigned because a negative char would
// widen to an int of eight hex digits.
std::string hexOf(const std::string& text) {
    std::string s;
    char b[4];
    for (unsigned char c : text) {
        std::snprintf(b, sizeof b, " %02X", c);
        s += b;
    }
    return s;
}

struct ScalarCase {
    const char* name;
    std::function<void(TlmWriter&)> write;
    const char* bytes;
};

class TlmScalarBytes : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(TlmScalarBytes, EncodeExactly) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    GetParam().write(w);
    EXPECT_EQ(w.hex(), GetParam().bytes);
}

// A U29 carries seven bits in each of its first three bytes, the high bit set while more follow,
// and a full eight in a fourth. 2097152 is 1 << 21, so its bytes hold 0, 64, 0 and 0: 80 C0 80 00.
// A signed integer is cut to 29 bits, so -268435456 becomes 0x10000000 and starts with C0; one
// step past either end it is sent as marker 05 and a big-endian double.
INSTANTIATE_TEST_SUITE_P(
    Writer, TlmScalarBytes,
    ::testing::Values(
        ScalarCase{"U29_127", [](TlmWriter& w) { writeU29(w, 127); }, "7F"},
        ScalarCase{"U29_128", [](TlmWriter& w) { writeU29(w, 128); }, "81 00"},
        ScalarCase{"U29_16383", [](TlmWriter& w) { writeU29(w, 16383); }, "FF 7F"},
        ScalarCase{"U29_16384", [](TlmWriter& w) { writeU29(w, 16384); }, "81 80 00"},
        ScalarCase{"U29_2097151", [](TlmWriter& w) { writeU29(w, 2097151); }, "FF FF 7F"},
        ScalarCase{"U29_2097152", [](TlmWriter& w) { writeU29(w, 2097152); }, "80 C0 80 00"},
        ScalarCase{"U29_268435455", [](TlmWriter& w) { writeU29(w, 268435455); }, "BF FF FF FF"},
        ScalarCase{"Int32Largest29", [](TlmWriter& w) { writeInt32(w, 268435455); }, "04 BF FF FF FF"},
        ScalarCase{"Int32PastU29", [](TlmWriter& w) { writeInt32(w, 268435456); }, "05 41 B0 00 00 00 00 00 00"},
        ScalarCase{"Int32MinusOne", [](TlmWriter& w) { writeInt32(w, -1); }, "04 FF FF FF FF"},
        ScalarCase{"Int32Smallest29", [](TlmWriter& w) { writeInt32(w, -268435456); }, "04 C0 80 80 00"},
        ScalarCase{"Int32BelowU29", [](TlmWriter& w) { writeInt32(w, -268435457); }, "05 C1 B0 00 00 01 00 00 00"},
        ScalarCase{"UInt32Largest", [](TlmWriter& w) { writeUInt32(w, 4294967295u); }, "05 41 EF FF FF FF E0 00 00"},
        ScalarCase{"UInt64Small", [](TlmWriter& w) { writeUInt64(w, 5); }, "04 05"},
        ScalarCase{"Int64Huge", [](TlmWriter& w) { writeInt64(w, int64_t(1) << 40); }, "05 42 70 00 00 00 00 00 00"},
        ScalarCase{"DoubleOneStaysDouble", [](TlmWriter& w) { writeDouble(w, 1.0); }, "05 3F F0 00 00 00 00 00 00"},
        ScalarCase{"BoolTrue", [](TlmWriter& w) { writeBool(w, true); }, "03"},
        ScalarCase{"BoolFalse", [](TlmWriter& w) { writeBool(w, false); }, "02"},
        ScalarCase{"EmptyString", [](TlmWriter& w) { writeString(w, ""); }, "06 01"},
        ScalarCase{"MissingString", [](TlmWriter& w) { writeString(w, nullptr); }, "01"},
        ScalarCase{"RepeatedStringIsAReference",
                   [](TlmWriter& w) {
                       // "ab" takes index 0 and "cd" index 1, because the empty string between
                       // them is written as 06 01 and not numbered. An inline string's header is
                       // length * 2 + 1, here 05, and a reference's is index * 2, so the repeats
                       // come out as 06 00 and 06 02.
                       writeString(w, "ab");
                       writeString(w, "");
                       writeString(w, "cd");
                       writeString(w, "ab");
                       writeString(w, "cd");
                   },
                   "06 05 61 62 06 01 06 05 63 64 06 00 06 02"},
        ScalarCase{"NullObject", [](TlmWriter& w) { writeObject(w, nullptr); }, "01"}),
    [](const ::testing::TestParamInfo<ScalarCase>& info) { return std::string(info.param.name); });

// A ".value" record as the session sends it.
constexpr const char* kMembers[] = {"name", "value"};
const TlmStaticTraits kValue(".value", kMembers, 2);

// writeMembers() has to follow the order of kMembers, since the stream names the members once in
// the traits and then sends bare values. Only the pointers are kept, so the strings must outlive
// the record.
class ValueRecord final : public TlmRecord {
public:
    ValueRecord(const char* name, const char* value) : name_(name), value_(value) {}
    const TlmTraits* traits() const override { return &kValue; }
    void writeMembers(TlmWriter& w) const override {
        writeString(w, name_);
        writeString(w, value_);
    }

private:
    const char* name_;
    const char* value_;
};

TEST(TlmWriter, FirstValueOfASessionAndItsTraitsReference) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    ValueRecord first(".tlm.version", "3,2");
    writeObject(w, &first);
    // Header 23 is two sealed members (2 << 4) with inline traits (3); the class and member names
    // follow without the string marker 06. Lengths are sent as 2n + 1, so the 12 characters of
    // ".tlm.version" give 19 in hex.
    std::string expected = "0A 23 0D" + hexOf(".value") + " 09" + hexOf("name") + " 0B" + hexOf("value") + " 06 19" +
                           hexOf(".tlm.version") + " 06 07" + hexOf("3,2");
    EXPECT_EQ(w.hex(), expected);
    w.out.clear();
    // The next one refers to traits 0 and repeats ".tlm.version" (string
    // index 3: ".value", "name", "value", ".tlm.version").
    ValueRecord second(".tlm.version", "x");
    writeObject(w, &second);
    EXPECT_EQ(w.hex(), "0A 01 06 06 06 03 78");
    EXPECT_EQ(w.valueCount, 2);
    EXPECT_EQ(w.completions, 2);
}

// An object holding two members that are the same transient object.
class Pair final : public TlmValue {
public:
    explicit Pair(TlmValue* inner) : inner_(inner) {}
    const TlmTraits* traits() const override {
        static constexpr const char* members[] = {"a", "b"};
        static const TlmStaticTraits traits("P", members, 2);
        return &traits;
    }
    void writeMembers(TlmWriter& w) const override {
        writeObject(w, inner_);
        writeObject(w, inner_);
    }

private:
    TlmValue* inner_;
};

class Leaf final : public TlmValue {
public:
    explicit Leaf(bool transient) : transient_(transient) {}
    const TlmTraits* traits() const override {
        static const TlmStaticTraits traits("L", nullptr, 0);
        return &traits;
    }
    bool isTransient() const override { return transient_; }

private:
    bool transient_;
};

// The second leaf tells the two cases apart: 05 is an inline object using traits index 1 (1 << 2 |
// 1), and 02 is a reference to object index 1 (1 << 1). Each pass needs new tables, or the names
// P, a, b and L would already be sent as references.
TEST(TlmWriter, TransientObjectsAreInlineEveryTimeAndStoredOnesAreReferences) {
    for (bool transient : {true, false}) {
        TlmWriteTables tables;
        TlmCodecContext context{&tables};
        CollectingWriter w(&context);
        Leaf leaf(transient);
        Pair pair(&leaf);
        writeObject(w, &pair);
        // Strings: "P" 0, "a" 1, "b" 2, "L" 3. Objects: the pair 0, the
        // leaf 1 (stored or reserved), a second inline leaf 2.
        std::string head = "0A 23 03 50 03 61 03 62 0A 03 03 4C";
        EXPECT_EQ(w.hex(), transient ? head + " 0A 05" : head + " 0A 02") << transient;
        // Object indices start again with the next top-level value.
        EXPECT_EQ(tables.findObject(&pair), -1);
    }
}

class DynamicEmpty final : public TlmValue {
public:
    class Traits final : public TlmTraits {
    public:
        const char* className() const override { return "D"; }
        uint32_t memberCount() const override { return 0; }
        const char* memberName(uint32_t) const override { return nullptr; }
        bool isDynamic() const override { return true; }
    };
    const TlmTraits* traits() const override {
        static Traits traits;
        return &traits;
    }
};

TEST(TlmWriter, DynamicObjectWithoutPropertiesEndsWithTheEmptyName) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    DynamicEmpty d;
    writeObject(w, &d);
    // 0B is no sealed members, the dynamic bit (8) and inline traits (3); 03 44 is the class name
    // "D".
    EXPECT_EQ(w.hex(), "0A 0B 03 44 01");
}

TEST(TlmWriter, ByteArraysAndVectors) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    const uint8_t raw[] = {1, 2, 3};
    TlmByteArray wrapper(raw, 3);
    writeByteArray(w, &wrapper);
    EXPECT_EQ(w.hex(), "0C 07 01 02 03");
    w.out.clear();
    const uint32_t elements[] = {1, 0xFFFFFFFFu};
    TlmUIntVector v(elements, 2, true);
    writeUIntVector(w, &v);
    // 05 counts two elements (2 << 1 | 1), 01 marks the vector as fixed, and the elements follow
    // as big-endian 32-bit words, not packed as U29.
    EXPECT_EQ(w.hex(), "0E 05 01 00 00 00 01 FF FF FF FF");
}

TEST(TlmWriter, ScalarsAtTheTopCountWithoutCompletingAndNestedOnesDoNotCount) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    writeBool(w, true);
    writeInt32(w, 3);
    // A boolean or integer raises valueCount without calling valueComplete(); a string or object
    // does both. The two strings inside the record below are members, so the record adds one to
    // each count, giving 4 and 2.
    EXPECT_EQ(w.valueCount, 2);
    EXPECT_EQ(w.completions, 0);
    writeString(w, "s");
    EXPECT_EQ(w.valueCount, 3);
    EXPECT_EQ(w.completions, 1);
    ValueRecord r("a", "b");
    writeObject(w, &r);
    EXPECT_EQ(w.valueCount, 4);
    EXPECT_EQ(w.completions, 2);
}

TEST(TlmByteArray, OwnedGrowthAndWrapperLimit) {
    TlmByteArray owned;
    uint8_t one = 7;
    owned.write(&one, 1);
    // Growth leaves spare room: one byte makes a capacity of 2, and four bytes in all make 6. The
    // read below asks for 8 bytes and gets the 4 that were written.
    EXPECT_EQ(owned.capacity(), 2u);
    const uint8_t three[] = {1, 2, 3};
    owned.write(three, 3);
    EXPECT_EQ(owned.capacity(), 6u);
    EXPECT_EQ(owned.length(), 4u);
    uint8_t back[8] = {};
    EXPECT_EQ(owned.read(back, 8), 4u);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[3], 3);
    EXPECT_EQ(owned.available(), 0u);

    uint8_t outside[10] = {};
    TlmByteArray wrapper(outside, 10);
    // The wrapper already covers all ten bytes of the outside array and cannot grow, so this write
    // is dropped and the length stays 10.
    wrapper.write(&one, 1);
    EXPECT_EQ(wrapper.length(), 10u);
    EXPECT_TRUE(wrapper.isWrapper());
}

TEST(TlmWriter, ASampleWithoutTickTimesWritesNullAndOneWithThemAFixedVector) {
    TlmWriteTables tables;
    TlmCodecContext context{&tables};
    CollectingWriter w(&context);
    const uint32_t stack[] = {3, 1};
    const uint64_t times[] = {1, 2};
    TlmSampleRecord none;
    none.time = 5;
    none.stack = stack;
    none.depth = 2;
    none.tickTimeCount = 4;  // a count without an array is still null
    none.writeMembers(w);
    // time, numticks, null, then the stack: 0E, U29(2 << 1 | 1), fixed 01.
    EXPECT_EQ(w.hex(), "04 05 04 00 01 0E 05 01 00 00 00 03 00 00 00 01");
    w.out.clear();
    TlmSampleRecord two;
    two.ticks = 2;
    two.tickTimes = times;
    two.tickTimeCount = 2;
    two.writeMembers(w);
    // Each tick time is sent as a big-endian double, so 1 and 2 become 3F F0 and 40 00 with zeros
    // after them, behind the count 05 and the fixed flag 01. The last 01 is the null for the
    // stack, which this sample leaves unset.
    EXPECT_EQ(w.hex(), "04 00 04 02 0F 05 01 3F F0 00 00 00 00 00 00 40 00 00 00 00 00 00 00 01");
}

}  // namespace
}  // namespace tuvo
