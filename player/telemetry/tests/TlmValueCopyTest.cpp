// Copying a self-contained AMF3 value (the VM object coder's output, with
// its own string, class and object tables) into a telemetry stream whose
// tables already hold entries: the python reader, which knows nothing of
// the copy, must read the same value back. Malformed input, externalizable
// objects and nesting past the bound come out as null.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/telemetry/TlmValue.h"
#include "player/telemetry/TlmValueCopy.h"
#include "player/telemetry/TlmWriter.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

constexpr const char* kHolderMembers[] = {"first", "copied"};
const TlmStaticTraits kHolderTraits("Holder", kHolderMembers, 2);

// A record whose second member is the copied value: its first member
// takes string, class and object indexes before the copy, so that a
// reference passed through unchanged would name the wrong entry.
class Holder final : public TlmRecord {
public:
    explicit Holder(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    const TlmTraits* traits() const override { return &kHolderTraits; }
    void writeMembers(TlmWriter& w) const override {
        writeString(w, "x");
        copied = copyAmf3Value(w, bytes_.data(), bytes_.size());
    }
    mutable bool copied = false;

private:
    const std::vector<uint8_t>& bytes_;
};

struct CopyCase {
    const char* name;
    const char* hex;
    const char* decoded;  // the "copied" member as the reader prints it
    bool copied;
};

class TlmValueCopyRead : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TlmValueCopyRead, TheReaderSeesTheValue) {
    const CopyCase& c = GetParam();
    TlmWriteTables tables;
    TlmCodecContext context;
    context.writeTables = &tables;
    TlmByteArray out(&context);
    // A first top-level value fills the string and class tables.
    constexpr const char* kOtherMembers[] = {"y"};
    const TlmStaticTraits other("C", kOtherMembers, 1);
    struct Other final : TlmRecord {
        const TlmTraits* t;
        const TlmTraits* traits() const override { return t; }
        void writeMembers(TlmWriter& w) const override { writeString(w, "z"); }
    } first;
    first.t = &other;
    writeObject(out, &first);
    tables.clearObjects();
    std::vector<uint8_t> input = bytesOf(c.hex);
    Holder holder(input);
    writeObject(out, &holder);
    EXPECT_EQ(holder.copied, c.copied);
    std::vector<uint8_t> stream(out.data(), out.data() + out.length());
    std::vector<std::string> records = testing::decodeTelemetry(stream);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], std::string("{\"$class\": \"Holder\", \"copied\": ") + c.decoded + ", \"first\": \"x\"}");
}

std::string nested(int depth) {
    std::string hex;
    for (int i = 0; i < depth; ++i)
        hex += "090301";
    hex += "01";
    return hex;
}

const std::string kDeep = nested(kTlmCopyMaxDepth + 2);

INSTANTIATE_TEST_SUITE_P(
    Values, TlmValueCopyRead,
    ::testing::Values(
        CopyCase{"Integer", "0401", "1", true}, CopyCase{"NegativeInteger", "04ffffffff", "-1", true},
        CopyCase{"UndefinedIsNull", "00", "null", true}, CopyCase{"FloatIsDouble", "153fc00000", "1.5", true},
        // ["y", "y", "z"]: the second "y" refers to the value's own first
        // string; the stream numbered other strings first.
        CopyCase{"StringReferences", "090701060379060006037a", "{\"array\": [\"y\", \"y\", \"z\"], \"keys\": {}}",
                 true},
        // Two objects of one class: the second names the value's class 0,
        // which in the stream is another class.
        CopyCase{"ClassReferences", "0905010a130344036104010a010402",
                 "{\"array\": [{\"$class\": \"D\", \"a\": 1}, {\"$class\": \"D\", \"a\": 2}], \"keys\": {}}", true},
        // [o, o]: the value's object 1 is the stream's object 2 (the holder
        // is 0, the array 1).
        CopyCase{"ObjectReferences", "0905010a0b01036b0405010a02",
                 "{\"array\": [{\"$class\": \"\", \"k\": 5}, {\"$ref\": 2}], \"keys\": {}}", true},
        CopyCase{"AssociativeArray", "0903036b060376010401", "{\"array\": [1], \"keys\": {\"k\": \"v\"}}", true},
        CopyCase{"Bytes", "0c05abcd", "{\"bytes\": \"abcd\"}", true},
        CopyCase{"Truncated", "0905010a", "null", false}, CopyCase{"BadReference", "0a04", "null", false},
        CopyCase{"Externalizable", "0a07034500", "null", false},
        CopyCase{"TrailingBytes", "040101", "null", false}, CopyCase{"TooDeep", kDeep.c_str(), "null", false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
