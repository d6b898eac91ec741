// The telemetry values that are not plain records: dates, XML, the number
// vectors, arrays with dense and associative parts, vectors of objects and
// dictionaries. Their bytes are checked exactly where the format fixes
// them, decoded by the python reader of tools/telemetry (written apart from
// the writer), and read back by the player's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "player/telemetry/TlmArray.h"
#include "player/telemetry/TlmReader.h"
#include "player/telemetry/TlmValue.h"
#include "player/telemetry/TlmWriter.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"

namespace tuvo {
namespace {

// A session-like writer: object references end with each top-level value.
class StreamWriter final : public TlmWriter {
public:
    StreamWriter() : TlmWriter(&context_) { context_.writeTables = &tables_; }
    void write(const uint8_t* bytes, uint32_t count) override { out.insert(out.end(), bytes, bytes + count); }
    void valueComplete() override { tables_.clearObjects(); }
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

private:
    TlmWriteTables tables_;
    TlmCodecContext context_;
};

template <typename T>
T* held(T* v) {
    v->retain();
    return v;
}

TEST(TlmCollections, DatesXmlAndNumberVectorsEncodeExactly) {
    StreamWriter w;
    TlmDate date(1.0);
    writeDate(w, &date);
    EXPECT_EQ(w.hex(), "08 01 3F F0 00 00 00 00 00 00");
    w.out.clear();
    TlmXml doc("<a/>", 4, true);
    TlmXml e4x("<b/>", 4, false);
    writeXml(w, &doc);
    writeXml(w, &e4x);
    writeXml(w, nullptr);
    EXPECT_EQ(w.hex(), "07 09 3C 61 2F 3E 0B 09 3C 62 2F 3E 01");
    w.out.clear();
    const int32_t ints[] = {-1, 2};
    TlmIntVector iv(ints, 2, false);
    writeIntVector(w, &iv);
    const double doubles[] = {1.0};
    TlmDoubleVector dv(doubles, 1, true);
    writeDoubleVector(w, &dv);
    EXPECT_EQ(w.hex(), "0D 05 00 FF FF FF FF 00 00 00 02 0F 03 01 3F F0 00 00 00 00 00 00");
    EXPECT_EQ(w.valueCount, 6);  // each complex value at the top counts, a null too
}

TEST(TlmCollections, AnArrayWritesItsPairsThenItsDenseValuesWithTheStreamsStrings) {
    StreamWriter w;
    writeString(w, "x");  // the stream's string 0
    TlmArray a;
    writeInt32(a.dense(), 1);
    writeString(a.dense(), "x");
    writeString(a.dense(), "x");  // a reference inside the array's own run
    writeBool(a.associative("k"), true);
    EXPECT_EQ(a.denseCount(), 3u);
    writeArray(w, &a);
    // 06 03 x | 09 07 (3 dense) 03 k 03 01 | 04 01 06 00 06 00: the array's
    // strings are renumbered to the stream's table.
    EXPECT_EQ(w.hex(), "06 03 78 09 07 03 6B 03 01 04 01 06 00 06 00");
}

TEST(TlmCollections, AssociativeKeysWalkToTheEndOnceThenStartAgain) {
    TlmArray a;
    writeInt32(a.associative("one"), 1);
    writeString(a.associative("two"), "2");
    std::vector<std::string> walked;
    for (int i = 0; i < 7; ++i) {
        const char* k = a.nextAssociativeKey();
        walked.push_back(k ? k : "(none)");
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"one", "two", "(none)", "one", "two", "(none)", "one"}));
}

TlmArray* holder(void (*fill)(TlmWriter&)) {
    auto* h = new TlmArray(TlmArray::Kind::Holder);
    fill(h->dense());
    return h;
}

TEST(TlmCollections, DictionaryKeysCompareByKindAndValue) {
    TlmDictionary d;
    TlmArray* two = held(holder([](TlmWriter& w) { writeInt32(w, 2); }));
    TlmArray* twoDouble = held(holder([](TlmWriter& w) { writeDouble(w, 2.0); }));
    TlmArray* twoText = held(holder([](TlmWriter& w) { writeString(w, "2"); }));
    TlmArray* none = held(holder([](TlmWriter& w) { writeString(w, nullptr); }));
    TlmArray* undefinedKey = held(new TlmArray(TlmArray::Kind::Holder));  // holds nothing: undefined
    TlmArray* value = held(holder([](TlmWriter& w) { writeString(w, "v"); }));
    d.set(two, value);
    d.set(twoDouble, value);
    d.set(twoText, value);
    EXPECT_EQ(d.entryCount(), 3u);
    EXPECT_EQ(TlmDictionary::keyOf(two).hash(), TlmDictionary::keyOf(twoText).hash());
    d.set(none, value);
    EXPECT_TRUE(d.contains(undefinedKey));
    d.set(undefinedKey, two);
    EXPECT_EQ(d.entryCount(), 4u);
    EXPECT_EQ(d.get(none), two);
    TlmArray* anotherTwo = held(holder([](TlmWriter& w) { writeInt32(w, 2); }));
    EXPECT_TRUE(d.remove(anotherTwo));
    EXPECT_FALSE(d.contains(two));
    EXPECT_EQ(d.entryCount(), 3u);
    for (TlmArray* h : {two, twoDouble, twoText, none, undefinedKey, value, anotherTwo})
        h->release();
}

// Every kind in one record, as the python reader and the player's reader
// rebuild it.
class AllKinds final : public TlmRecord {
public:
    AllKinds() {
        writeString(array->dense(), "d");
        writeDouble(array->associative("n"), 0.5);
        writeString(objects->addElement(), "e");
        writeInt32(objects->addElement(), 7);
        TlmArray* key = held(holder([](TlmWriter& w) { writeString(w, "k"); }));
        TlmArray* value = held(holder([](TlmWriter& w) { writeBool(w, false); }));
        dictionary->set(key, value);
        key->release();
        value->release();
    }
    ~AllKinds() override {
        const std::initializer_list<TlmValue*> all{date, xml, ints, uints, doubles, array, objects, dictionary};
        for (TlmValue* v : all)
            v->release();
    }
    const TlmTraits* traits() const override {
        static const char* const kMembers[] = {"date", "xml", "ints", "uints", "doubles", "array", "objects", "dict"};
        static const TlmStaticTraits kTraits("AllKinds", kMembers, 8);
        return &kTraits;
    }
    void writeMembers(TlmWriter& w) const override {
        writeDate(w, date);
        writeXml(w, xml);
        writeIntVector(w, ints);
        writeUIntVector(w, uints);
        writeDoubleVector(w, doubles);
        writeArray(w, array);
        writeObjectVector(w, objects);
        writeDictionary(w, dictionary);
    }

    static constexpr int32_t kInts[2] = {-5, 6};
    static constexpr uint32_t kUInts[1] = {4000000000u};
    static constexpr double kDoubles[2] = {1.5, -2.25};
    TlmDate* date = held(new TlmDate(1000000000000.0));
    TlmXml* xml = held(new TlmXml("<x>1</x>", 8, false));
    TlmIntVector* ints = held(new TlmIntVector(kInts, 2, true));
    TlmUIntVector* uints = held(new TlmUIntVector(kUInts, 1, false));
    TlmDoubleVector* doubles = held(new TlmDoubleVector(kDoubles, 2, false));
    TlmArray* array = held(new TlmArray());
    TlmObjectVector* objects = held(new TlmObjectVector("String", false));
    TlmDictionary* dictionary = held(new TlmDictionary(0, true));
};

TEST(TlmCollections, ThePythonReaderDecodesEveryKind) {
    StreamWriter w;
    AllKinds record;
    writeObject(w, &record);
    writeObject(w, &record);  // the second time: strings and traits as references
    std::vector<std::string> lines = testing::decodeTelemetry(w.out);
    const std::string expected =
        R"({"$class": "AllKinds", "array": {"array": ["d"], "keys": {"n": 0.5}}, "date": {"date": 1000000000000.0}, )"
        R"("dict": {"dictionary": [["k", false]], "weak": true}, "doubles": {"fixed": false, "vector": [1.5, -2.25]}, )"
        R"("ints": {"fixed": true, "vector": [-5, 6]}, )"
        R"("objects": {"fixed": false, "type": "String", "vector": ["e", 7]}, )"
        R"("uints": {"fixed": false, "vector": [4000000000]}, "xml": {"xml": "<x>1</x>"}})";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1], expected);
}

TEST(TlmCollections, ThePlayersReaderRebuildsEveryKind) {
    using Kind = TlmReadValue::Kind;
    StreamWriter w;
    AllKinds record;
    writeObject(w, &record);
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    ASSERT_EQ(r.read(w.out.data(), w.out.size(), &v), w.out.size());
    ASSERT_EQ(v->kind, Kind::Object);
    EXPECT_EQ(v->member("date")->kind, Kind::Date);
    EXPECT_EQ(v->member("date")->number, 1000000000000.0);
    EXPECT_EQ(v->member("xml")->kind, Kind::Xml);
    EXPECT_EQ(v->member("xml")->text, "<x>1</x>");
    EXPECT_FALSE(v->member("xml")->boolean);
    EXPECT_EQ(v->member("ints")->kind, Kind::IntVector);
    EXPECT_EQ(v->member("ints")->numbers, (std::vector<double>{-5, 6}));
    EXPECT_TRUE(v->member("ints")->boolean);
    EXPECT_EQ(v->member("uints")->kind, Kind::UIntVector);
    EXPECT_EQ(v->member("uints")->numbers, (std::vector<double>{4000000000.0}));
    EXPECT_EQ(v->member("doubles")->numbers, (std::vector<double>{1.5, -2.25}));
    const TlmReadValue* array = v->member("array");
    ASSERT_EQ(array->kind, Kind::Array);
    ASSERT_EQ(array->values.size(), 1u);
    EXPECT_EQ(array->values[0]->text, "d");
    ASSERT_EQ(array->keys, (std::vector<std::string>{"n"}));
    EXPECT_EQ(array->associativeValues[0]->number, 0.5);
    const TlmReadValue* objects = v->member("objects");
    ASSERT_EQ(objects->kind, Kind::ObjectVector);
    EXPECT_EQ(objects->text, "String");
    ASSERT_EQ(objects->values.size(), 2u);
    EXPECT_EQ(objects->values[1]->integer, 7);
    const TlmReadValue* dict = v->member("dict");
    ASSERT_EQ(dict->kind, Kind::Dictionary);
    EXPECT_TRUE(dict->boolean);
    ASSERT_EQ(dict->values.size(), 2u);
    EXPECT_EQ(dict->values[0]->text, "k");
    EXPECT_EQ(dict->values[1]->kind, Kind::Boolean);
}

TEST(TlmCollections, AReferenceToADateReadsTheDate) {
    // [date, <ref 1>]: the array is object 0, the date object 1.
    const std::vector<uint8_t> in = {0x09, 0x05, 0x01, 0x08, 0x01, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x08, 0x02};
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    ASSERT_EQ(r.read(in.data(), in.size(), &v), in.size());
    ASSERT_EQ(v->values.size(), 2u);
    EXPECT_EQ(v->values[1]->kind, TlmReadValue::Kind::Date);
    EXPECT_EQ(v->values[1]->number, 1.0);
}

struct ShortInput {
    const char* name;
    std::vector<uint8_t> bytes;
};

class TlmCollectionsShort : public ::testing::TestWithParam<ShortInput> {};

TEST_P(TlmCollectionsShort, AreIncomplete) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    EXPECT_EQ(r.read(GetParam().bytes.data(), GetParam().bytes.size(), &v), 0u);
    EXPECT_EQ(r.error(), kTlmReadIncomplete);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TlmCollectionsShort,
    ::testing::Values(
        // Ten entries announced, five bytes left: refused before any is read.
        ShortInput{"DictionaryOfTenWithFiveBytes", {0x11, 0x15, 0x00, 0x04, 0x01, 0x04, 0x02}},
        ShortInput{"IntVectorShortOfItsElements", {0x0D, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01}},
        ShortInput{"DoubleVectorWithoutItsFlag", {0x0F, 0x03}},
        ShortInput{"DateShortOfItsTime", {0x08, 0x01, 0x3F, 0xF0}},
        ShortInput{"XmlShortOfItsText", {0x0B, 0x09, '<', 'a'}}),
    [](const ::testing::TestParamInfo<ShortInput>& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t asInt32;
    uint32_t asUInt32;
};

class TlmReadNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TlmReadNumbers, TruncateAndSaturate) {
    TlmReader r;
    std::shared_ptr<TlmReadValue> v;
    ASSERT_EQ(r.read(GetParam().bytes.data(), GetParam().bytes.size(), &v), GetParam().bytes.size());
    EXPECT_EQ(readInt32(*v), GetParam().asInt32);
    EXPECT_EQ(readUInt32(*v), GetParam().asUInt32);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TlmReadNumbers,
    ::testing::Values(NumberCase{"MinusOneInteger", {0x04, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 536870911u},
                      NumberCase{"TwoPointNine", {0x05, 0x40, 0x07, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, 2, 2u},
                      NumberCase{"MinusTwoPointNine", {0x05, 0xC0, 0x07, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, -2, 0u},
                      NumberCase{"TenToThe30", {0x05, 0x46, 0x29, 0x3E, 0x59, 0x39, 0xA0, 0x8C, 0xEA}, INT32_MAX,
                                 UINT32_MAX},
                      NumberCase{"MinusTenToThe30", {0x05, 0xC6, 0x29, 0x3E, 0x59, 0x39, 0xA0, 0x8C, 0xEA}, INT32_MIN,
                                 0u},
                      NumberCase{"NotANumber", {0x05, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, 0, 0u},
                      NumberCase{"AString", {0x06, 0x03, '7'}, 0, 0u}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
