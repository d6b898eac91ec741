// The telemetry reader: values of each kind, references to strings and
// descriptors across values, and its errors: malformed input, a value
// that is not all there yet (read again later, with the tables as before),
// a refused class, and nesting past the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/telemetry/TlmReader.h"

namespace tuvo {
namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(uint8_t(b));
    return out;
}

// A value that refers to itself, or to an array it lies in, would own
// itself and never be freed: such a reference reads as an opaque value,
// while a reference to a value read before (two members sharing one
// object) is that value.
TEST(TlmReader, ReferencesToAnOpenValueBreakTheCycle) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    // {a: <itself>}, a dynamic object of no class.
    std::vector<uint8_t> in = bytesOf({0x0A, 0x0B, 0x01, 0x03, 'a', 0x0A, 0x00, 0x01});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    ASSERT_NE(v->member("a"), nullptr);
    EXPECT_EQ(v->member("a")->kind, TlmReadValue::Kind::Other);
    // [<itself>]
    in = bytesOf({0x09, 0x03, 0x01, 0x09, 0x00});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    ASSERT_EQ(v->values.size(), 1u);
    EXPECT_EQ(v->values[0]->kind, TlmReadValue::Kind::Other);
    // [{}, <the same {}>]: one object, shared.
    in = bytesOf({0x09, 0x05, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x02});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    ASSERT_EQ(v->values.size(), 2u);
    EXPECT_EQ(v->values[0], v->values[1]);
    EXPECT_EQ(v->values[1]->kind, TlmReadValue::Kind::Object);
}

TEST(TlmReader, ScalarsStringsArraysAndObjects) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    std::vector<uint8_t> in = bytesOf({0x04, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), 5u);
    EXPECT_EQ(v->kind, TlmReadValue::Kind::Integer);
    EXPECT_EQ(v->integer, -1);
    in = bytesOf({0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), 9u);
    EXPECT_EQ(v->number, 1.0);
    // An object {a: "x"} of class "C", then one referring to its traits
    // and to the string "x".
    in = bytesOf({0x0A, 0x13, 0x03, 'C', 0x03, 'a', 0x06, 0x03, 'x'});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    EXPECT_EQ(v->kind, TlmReadValue::Kind::Object);
    EXPECT_EQ(v->text, "C");
    ASSERT_NE(v->member("a"), nullptr);
    EXPECT_EQ(v->member("a")->text, "x");
    in = bytesOf({0x0A, 0x01, 0x06, 0x04});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    EXPECT_EQ(v->text, "C");
    EXPECT_EQ(v->member("a")->text, "x");
    // An array of two dense values.
    in = bytesOf({0x09, 0x05, 0x01, 0x03, 0x01});
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    ASSERT_EQ(v->values.size(), 2u);
    EXPECT_TRUE(v->values[0]->boolean);
    EXPECT_EQ(v->values[1]->kind, TlmReadValue::Kind::Null);
}

TEST(TlmReader, AnIncompleteValueLeavesTheTablesAsTheyWere) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    std::vector<uint8_t> whole = bytesOf({0x0A, 0x13, 0x03, 'C', 0x03, 'a', 0x06, 0x03, 'x'});
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        EXPECT_EQ(r.read(whole.data(), cut, &v), 0u) << cut;
        EXPECT_EQ(r.error(), kTlmReadIncomplete) << cut;
    }
    ASSERT_EQ(r.read(whole.data(), whole.size(), &v), whole.size());
    // The strings of the failed tries were not numbered: "x" is index 2.
    std::vector<uint8_t> ref = bytesOf({0x06, 0x04});
    ASSERT_EQ(r.read(ref.data(), ref.size(), &v), 2u);
    EXPECT_EQ(v->text, "x");
}

struct BadInput {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t error;
};

class TlmReaderErrors : public ::testing::TestWithParam<BadInput> {};

TEST_P(TlmReaderErrors, AreReported) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    EXPECT_EQ(r.read(GetParam().bytes.data(), GetParam().bytes.size(), &v), 0u);
    EXPECT_EQ(r.error(), GetParam().error);
}

std::vector<uint8_t> nestedArrays(int depth) {
    std::vector<uint8_t> out;
    for (int i = 0; i < depth; ++i) {
        out.push_back(0x09);
        out.push_back(0x03);
        out.push_back(0x01);
    }
    out.push_back(0x01);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TlmReaderErrors,
    ::testing::Values(BadInput{"UnknownMarker", bytesOf({0x20}), kTlmReadMalformed},
                      BadInput{"StringReferenceNeverSent", bytesOf({0x06, 0x08}), kTlmReadMalformed},
                      BadInput{"TraitsReferenceNeverSent", bytesOf({0x0A, 0x05}), kTlmReadMalformed},
                      BadInput{"HugeStringLength", bytesOf({0x06, 0xBF, 0xFF, 0xFF, 0xFF}), kTlmReadMalformed},
                      BadInput{"ExternalizableClass", bytesOf({0x0A, 0x07, 0x03, 'E'}), kTlmReadRefusedClass},
                      BadInput{"NestedPastTheLimit", nestedArrays(TlmReader::kMaxDepth + 2), kTlmReadMalformed},
                      BadInput{"TruncatedDouble", bytesOf({0x05, 0x3F}), kTlmReadIncomplete}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Seeded random and mutated inputs: every one is read or refused with an
// error, never past its end (the address sanitizer's run checks the rest).
TEST(TlmReader, RandomAndMutatedInputsAreReadOrRefused) {
    std::vector<uint8_t> valid = bytesOf({0x0A, 0x13, 0x03, 'C', 0x03, 'a', 0x09, 0x05, 0x01, 0x06, 0x03, 'x', 0x04, 0x7F});
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> in = valid;
        if (round % 2) {
            in.resize(1 + next() % 40);
            for (uint8_t& b : in)
                b = uint8_t(next());
        } else {
            for (int k = 0; k < 3; ++k)
                in[next() % in.size()] = uint8_t(next());
        }
        TlmReader r;
        std::shared_ptr<TlmReadValue> v;
        size_t n = r.read(in.data(), in.size(), &v);
        if (n == 0)
            EXPECT_NE(r.error(), kTlmReadOk);
        else
            EXPECT_LE(n, in.size());
    }
}

}  // namespace
}  // namespace tuvo
