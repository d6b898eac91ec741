// The AMF0 coder of legacy values: every marker against bytes built from
// the format's definition by amf0_reference.py, read back to an equal
// value; flvmeta reading what the coder writes; the script-value coder
// writing the same bytes for equal values and reading the legacy coder's;
// hostile input (deep nesting, lying counts, unknown markers) refused
// without harm.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/port/tests/ZoneScope.h"
#include "player/base/CStringHelpers.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/xml/Raz1XmlDocument.h"
#include "player/net/amf0/AMF0Serializer.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/tests/Amf0TestBytes.h"
#include "player/security/SecurityContextTable.h"
#include "tools/tests/TestData.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/TimeZoneData.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/gc/RootedFields.h"

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;

// Two digits per byte with one space between, so expected bytes can be written in the tests as "02
// ff ff" and compared as plain text.
std::string hexOf(const uint8_t* bytes, size_t n) { return testing::amf0HexOf(bytes, n); }
Bytes bytesOf(const std::string& hex) { return testing::amf0HexBytes(hex); }

// The standard output of a command.
std::string outputOf(const std::string& command) {
    // Yields an empty string both when the command can't be started and when it prints nothing;
    // the exit status is not looked at. Callers that depend on the command therefore have to check
    // for emptiness themselves.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, p)) > 0)
            out.append(block, n);
        pclose(p);
    }
    // The line end that a printing program adds would otherwise make the comparison with encoded
    // hex fail.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The bytes the reference encoder builds for JSON value descriptions.
std::string reference(const std::vector<std::string>& values) {
    // Each description becomes one shell argument in single quotes, which leaves the double quotes
    // and backslashes of the JSON alone. A description must not hold a single quote itself, as
    // that would end the argument early.
    std::string command = "/usr/bin/python3 -S '" + test::testDataPath("TUVO_AMF0_REFERENCE") + "'";
    for (const std::string& v : values)
        command += " '" + v + "'";
    return outputOf(command);
}

// The builders are public because the lambdas of the case table stand outside the class and reach
// the fixture through a reference. Declaring text(const char*) here hides the inherited text,
// which turns a value into a string, so the using-declaration below brings that one back for the
// tests.
class Amf0LegacyCoder : public testing::LegacyPlayer {
public:
    // The builders the table of cases uses.
    Raz1Value text(const char* t) { return name(t); }
    CorePlayer* legacyPlayer() { return player; }
    Raz1Value number(double x) { return player->raz1()->newNumber(x); }
    Raz1Object* object(std::vector<std::pair<const char*, Raz1Value>> members) {
        Raz1Object* o = player->raz1()->newObject();
        // Attributes 0 leave the member enumerable, which it must be to get written, and members
        // are set in the order given, so a case can check the order of the output.
        for (auto& [n, v] : members)
            o->setMember(name(n), v, 0);
        return o;
    }
    Raz1Object* array(std::vector<Raz1Value> elements) {
        Raz1Object* a = player->raz1()->newArray();
        for (Raz1Value v : elements)
            a->push(v, 0);
        return a;
    }
protected:
    using LegacyPlayer::text;
    // A legacy Date of the time (ms since 1970 UTC).
    Raz1Object* newDate(double t) {
        // The Date is made in two steps: a plain object first, then the native Date constructor
        // called on it as a construct call with the time as its one argument. It is that call
        // which turns the object into a Date, so the object must not be used before it.
        Raz1Object* date = player->raz1()->newObject();
        Raz1Value ctor;
        player->raz1()->makeNativeFunction(103, kDateConstructor, Raz1PlayerState::NativeFunctionKind::Constructor,
                                           &ctor);
        Raz1Value time = number(t);
        player->raz1()->callMethod(ctor.object(), Raz1Value::fromObject(date), 1, &time,
                                   Raz1PlayerState::CallKind::Construct);
        return date;
    }
    std::string encode(Raz1Value v, Amf0Arrays arrays = Amf0Arrays::Ecma, bool* failed = nullptr) {
        // A new serializer for each call means that reference numbers start again at the value
        // being written: in one call the outermost object or array is number 0. The hex covers
        // what was written so far even if the write failed, so a test that cares must pass failed.
        AMF0Serializer w(player, arrays);
        w.writeValue(v);
        if (failed)
            *failed = w.failed();
        return hexOf(w.buffer().bytes(), w.buffer().position());
    }
    // One value read from the bytes; whether the buffer failed and where it
    // stopped.
    Raz1Value decode(const Bytes& b, bool* error = nullptr, size_t* used = nullptr) {
        // Bytes left over behind the value are not an error here. A test that wants the whole
        // input consumed has to compare used with the size of the input.
        AMF0Serializer r(player, b.data(), b.size(), Amf0Arrays::Ecma);
        Raz1Value v = r.readValue();
        if (error)
            *error = r.buffer().error();
        if (used)
            *used = r.buffer().position();
        return v;
    }
    // A value as text, own enumerable members in order.
    std::string shape(Raz1Value value, Raz1Object* top = nullptr, int depth = 0) {
        // Gives a compact form in which every member ends in a comma, such as "{b=s:x,a=n:1,}",
        // while arrays also show their length, as in "[len=2;0=n:1,1=n:2,]". Length and members
        // are shown apart, so an array that is long but has few elements can be told from a full
        // one.
        Raz1Value v = value.resolved();
        switch (v.kind()) {
        case Raz1Kind::Undefined: return "undefined";
        case Raz1Kind::Null: return "null";
        case Raz1Kind::Boolean: return v.booleanValue() ? "true" : "false";
        case Raz1Kind::Integer:
        case Raz1Kind::Double: {
            OwnedCString t(player->raz1()->toCString(v));
            return std::string("n:") + t.get();
        }
        case Raz1Kind::String:
        case Raz1Kind::Interned: return "s:" + text(v);
        default: break;
        }
        Raz1Object* o = v.object();
        if (!o)
            return "clip";
        // Only a link back to the outermost object is named. Any other cycle is ended by the depth
        // check below, which prints "..." from the seventh level under the top. On the outermost
        // call top is null and can't match, since a null object has returned already.
        if (o == top)
            return "<top>";
        if (depth > 6)
            return "...";
        // Dates and XML documents are told by kind before the member walk, because what matters in
        // them is the time or the document text and not their properties.
        if (o->kind() == kRaz1KindDate) {
            OwnedCString t(player->raz1()->toCString(number(legacyDateTime(o))));
            return std::string("date:") + t.get();
        }
        if (o->kind() == kRaz1KindXML) {
            Raz1XmlDocument* document = raz1XmlDocumentOf(v);
            if (!document)
                return "xml:<none>";
            std::u16string units;
            document->serializeDocument(units);
            return "xml:" + std::string(units.begin(), units.end());  // ASCII in these tests
        }
        bool isArray = o->kind() == kRaz1KindArray;
        std::string s = isArray ? "[len=" + std::to_string(o->getLength()) + ";" : "{";
        Raz1PropertyIterator it;
        it.init(o, Raz1PropertyIterator::Direction::Forwards);
        while (Raz1Property* p = it.next()) {
            if (p->attributes() & kRaz1DontEnum)
                continue;
            // The first level passes itself on as top and deeper levels hand the same object down,
            // so "<top>" means the same object at every depth.
            s += text(p->nameValue()) + "=" + shape(p->value(), top ? top : o, depth + 1) + ",";
        }
        return s + (isArray ? "]" : "}");
    }
    // The class registered for a name in the remote content's registry,
    // with a native function of no effect as its constructor.
    Raz1Object* registerClass(const char* symbol) {
        // The prototype is set by hand because a test compares it with the prototype of the object
        // that was read. The name goes into the registry of the security context in force, so a
        // caller must have entered that context first, and must still be in it when it encodes or
        // decodes.
        Raz1Object* cls = function(raz1DispatchEmptyClass);
        Raz1Object* proto = player->raz1()->newObject();
        cls->setMember(player->raz1()->fixedName(kNamePrototype), Raz1Value::fromObject(proto), kRaz1DontEnum);
        EXPECT_TRUE(player->raz1()->registerClass(name(symbol), cls));
        return cls;
    }
};

// The table is built during static initialisation, when there is no player yet. The value is
// therefore a function that the test calls once it is inside the player, while the expected bytes
// and the expected shape are plain data.
struct LegacyCase {
    const char* name;
    std::function<Raz1Value(Amf0LegacyCoder&)> make;
    std::vector<std::string> reference;  // JSON for amf0_reference.py
    Amf0Arrays arrays;
    const char* decoded;  // the shape read back
};

Raz1Value of(Raz1Object* o) { return Raz1Value::fromObject(o); }

const LegacyCase kLegacyCases[] = {
    {"Integer", [](Amf0LegacyCoder& f) { return f.number(3); }, {R"({"n":3})"}, Amf0Arrays::Ecma, "n:3"},
    {"Double", [](Amf0LegacyCoder& f) { return f.number(-0.5); }, {R"({"n":-0.5})"}, Amf0Arrays::Ecma,
     "n:-0.5"},
    {"True", [](Amf0LegacyCoder&) { return Raz1Value::fromBool(true); }, {R"({"b":true})"}, Amf0Arrays::Ecma,
     "true"},
    {"False", [](Amf0LegacyCoder&) { return Raz1Value::fromBool(false); }, {R"({"b":false})"}, Amf0Arrays::Ecma,
     "false"},
    {"Text", [](Amf0LegacyCoder& f) { return f.text("h\xc3\xa9"); }, {R"({"s":"h\u00e9"})"},
     Amf0Arrays::Ecma, "s:h\xc3\xa9"},
    {"Null", [](Amf0LegacyCoder&) { return Raz1Value::null(); }, {R"({"null":0})"}, Amf0Arrays::Ecma, "null"},
    {"Undefined", [](Amf0LegacyCoder&) { return Raz1Value::undefined(); }, {R"({"u":0})"}, Amf0Arrays::Ecma,
     "undefined"},
    {"ObjectMembersInOrder",
     [](Amf0LegacyCoder& f) {
         // The names are deliberately out of alphabetical order: sorted output would give a, b, z
         // and fail the comparison.
         return of(f.object({{"b", f.text("x")}, {"a", f.number(1)}, {"z", Raz1Value::null()}}));
     },
     {R"({"o":[["b",{"s":"x"}],["a",{"n":1}],["z",{"null":0}]]})"}, Amf0Arrays::Ecma, "{b=s:x,a=n:1,z=null,}"},
    {"ObjectThatContainsItself",
     [](Amf0LegacyCoder& f) {
         Raz1Object* o = f.object({});
         // The object enters the reference table before its members are written, so its own member
         // finds it there as reference 0.
         o->setMemberByName("me", of(o), 0);
         return of(o);
     },
     {R"({"o":[["me",{"r":0}]]})"}, Amf0Arrays::Ecma, "{me=<top>,}"},
    {"DenseArrayAsEcma", [](Amf0LegacyCoder& f) { return of(f.array({f.number(1), f.number(2)})); },
     {R"({"e":2,"m":[["0",{"n":1}],["1",{"n":2}]]})"}, Amf0Arrays::Ecma, "[len=2;0=n:1,1=n:2,]"},
    {"DenseArrayAsStrict",
     [](Amf0LegacyCoder& f) { return of(f.array({f.number(1), f.number(2)})); },
     {R"({"a":[{"n":1},{"n":2}]})"}, Amf0Arrays::StrictWhenDense, "[len=2;0=n:1,1=n:2,]"},
    {"ArrayWithANamedMemberIsEcmaEvenWhenStrictIsAsked",
     [](Amf0LegacyCoder& f) {
         // The strict form has no place for names, so a single named member is enough to force the
         // ECMA form. The count written is the array length 1 and not the two members that follow.
         Raz1Object* a = f.array({f.number(1)});
         a->setMemberByName("x", Raz1Value::fromBool(true), 0);
         return of(a);
     },
     {R"({"e":1,"m":[["0",{"n":1}],["x",{"b":true}]]})"}, Amf0Arrays::StrictWhenDense, "[len=1;0=n:1,x=true,]"},
    {"SparseArrayHoleIsUndefinedInTheStrictForm",
     [](Amf0LegacyCoder& f) {
         // Setting "1" on an empty array makes its length 2 and leaves index 0 a hole. The strict
         // form lists values by position, so the hole has to be written as undefined, and it reads
         // back as a real element with that value.
         Raz1Object* a = f.array({});
         a->setMemberByName("1", Raz1Value::fromBool(true), 0);
         return of(a);
     },
     {R"({"a":[{"u":0},{"b":true}]})"}, Amf0Arrays::StrictWhenDense, "[len=2;0=undefined,1=true,]"},
    {"TheSameObjectTwiceIsWrittenOnceThenByReference",
     [](Amf0LegacyCoder& f) {
         // The array itself takes reference 0 and the shared object 1, hence the second element is
         // written as {"r":1}.
         Raz1Object* shared = f.object({});
         return of(f.array({of(shared), of(shared)}));
     },
     {R"({"a":[{"o":[]},{"r":1}]})"}, Amf0Arrays::StrictWhenDense, "[len=2;0={},1={},]"},
    {"FunctionsAndHiddenMembersAreLeftOut",
     [](Amf0LegacyCoder& f) {
         Raz1Object* o = f.object({{"kept", f.number(1)}});
         Raz1Value fn;
         // Two separate reasons for leaving a member out are checked: "method" is enumerable but
         // holds a function, "hidden" holds a number but is marked as not enumerable.
         f.legacyPlayer()->raz1()->makeNativeFunction(100, 0, Raz1PlayerState::NativeFunctionKind::Plain, &fn);
         o->setMemberByName("method", fn, 0);
         o->setMemberByName("hidden", f.number(2), kRaz1DontEnum);
         return of(o);
     },
     {R"({"o":[["kept",{"n":1}]]})"}, Amf0Arrays::Ecma, "{kept=n:1,}"},
    {"InheritedMembersFollowOwnOnesEachNameOnce",
     [](Amf0LegacyCoder& f) {
         // Both objects have "shared", and the own value must win and appear once. The format
         // carries no prototype link, so after reading "inherited" is an own member like the
         // other.
         Raz1Object* proto = f.object({{"shared", f.text("proto")}, {"inherited", f.number(7)}});
         Raz1Object* o = f.object({{"shared", f.text("own")}});
         o->setProto(of(proto), 0);
         return of(o);
     },
     {R"({"o":[["shared",{"s":"own"}],["inherited",{"n":7}]]})"}, Amf0Arrays::Ecma, "{shared=s:own,inherited=n:7,}"},
};

class Amf0LegacyTable : public Amf0LegacyCoder, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(Amf0LegacyTable, WritesTheReferenceBytesAndReadsThemBack) {
    const LegacyCase& c = GetParam();
    // Runs outside the player, since it only starts a process. The check for emptiness below keeps
    // a missing interpreter or script from showing up as a wrong encoding.
    std::string expected = reference(c.reference);
    ASSERT_FALSE(expected.empty()) << "the reference encoder did not run";
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Value v = c.make(*this);
        EXPECT_EQ(encode(v, c.arrays), expected);
        // Starts as true so that the check after decoding passes only if decode really stored
        // false.
        bool error = true;
        size_t used = 0;
        // The reader is given the reference bytes and not the output of encode, so a mistake made
        // the same way in both directions can't cancel itself out.
        Bytes b = bytesOf(expected);
        Raz1Value back = decode(b, &error, &used);
        EXPECT_FALSE(error);
        EXPECT_EQ(used, b.size());
        EXPECT_EQ(shape(back), c.decoded);
    });
}

// GoogleTest requires parameter names to be unique and made of letters, digits and underscores, so
// the name of a new case must follow that too.
INSTANTIATE_TEST_SUITE_P(Markers, Amf0LegacyTable, ::testing::ValuesIn(kLegacyCases),
                         [](const ::testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

TEST_F(Amf0LegacyCoder, StringsOfSixtyFourKibibytesAndMoreTakeTheLongMarker) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        // 65535 is the largest length that the two length bytes of the short string marker can
        // hold. One character more needs marker 0c with four length bytes, where 65536 is 00 01 00
        // 00.
        std::string below = encode(name(std::string(65535, 'a').c_str()));
        EXPECT_EQ(below.substr(0, 8), "02 ff ff");
        // Each byte takes three characters of hex text, except that the last has no space behind
        // it. One marker byte, two length bytes and 65535 characters give 65538 bytes, so 3 *
        // 65538 - 1 = 196613.
        EXPECT_EQ(below.size(), 3 * (3u + 65535u) - 1);
        std::string at = encode(name(std::string(65536, 'a').c_str()));
        EXPECT_EQ(at.substr(0, 14), "0c 00 01 00 00");
        Bytes b = bytesOf(at);
        EXPECT_EQ(text(decode(b)), std::string(65536, 'a'));
    });
}

TEST_F(Amf0LegacyCoder, ADateCarriesTheZoneOfItsInstantAndReadsBackAsADate) {
    // The sign in Etc zone names is reversed, so "GMT-2" is ahead of UTC. The date stores the
    // offset as minutes to add to local time to reach UTC: -120, which as 16 bits is 65536 - 120 =
    // 65416, or ff 88.
    test::ZoneScope zone("Etc/GMT-2");  // two hours east of UTC
    setLocalZoneOverride(nullptr);
    std::string expected = reference({R"({"d":0,"z":-120})"});
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* date = newDate(0);
        ASSERT_EQ(date->kind(), kRaz1KindDate);
        EXPECT_EQ(encode(of(date)), expected);
        EXPECT_EQ(expected, "0b 00 00 00 00 00 00 00 00 ff 88");
        // This date has zone 0 while the local zone is still two hours ahead. The time must come
        // back as exactly 86400000, so neither of the two zones may shift it.
        Bytes later = bytesOf(reference({R"({"d":86400000.0,"z":0})"}));
        Raz1Value back = decode(later);
        EXPECT_EQ(shape(back), "date:86400000");
        // The date is of the global Date class.
        Raz1Value dateClass, constructor;
        ASSERT_TRUE(
            player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), "Date", &dateClass, 0, nullptr));
        ASSERT_TRUE(player->raz1()->getMember(back.object(), player->raz1()->fixedName(kNameConstructor), &constructor,
                                              0, nullptr));
        EXPECT_EQ(constructor.object(), dateClass.object());
    });
}

TEST_F(Amf0LegacyCoder, ATypedObjectIsWrittenWithItsRegisteredNameAndReadAsItsClass) {
    SecurityContext* remote = remoteContext();
    inPlayer([&] {
        // The class registered below belongs to this context, and both encoding and decoding look
        // names up in it, so the scope has to cover the whole body.
        SecurityContextScope context(player, remote);
        TargetScope scope(player, nullptr, 8);
        Raz1Object* cls = registerClass("Point");
        Raz1Object* p = object({{"x", number(1)}});
        // The link to the class is marked as not enumerable, as it would otherwise be a candidate
        // for the member list. The expected bytes hold just the class name and "x".
        p->setMember(player->raz1()->fixedName(kNameConstructor), of(cls), kRaz1DontEnum);
        EXPECT_EQ(encode(of(p)), reference({R"({"t":"Point","m":[["x",{"n":1}]]})"}));
        // Through "__constructor__" as well.
        Raz1Object* q = object({});
        q->setMember(player->raz1()->fixedName(kNameCtorLink), of(cls), kRaz1DontEnum);
        EXPECT_EQ(encode(of(q)), reference({R"({"t":"Point","m":[]})"}));

        Bytes typed = bytesOf(reference({R"({"t":"Point","m":[["y",{"n":2}]]})"}));
        Raz1Value back = decode(typed);
        ASSERT_TRUE(back.isObject());
        Raz1Value constructor;
        ASSERT_TRUE(player->raz1()->getMember(back.object(), player->raz1()->fixedName(kNameConstructor), &constructor,
                                              0, nullptr));
        // Both the constructor link and the prototype are checked, since an object could carry the
        // right constructor and still inherit from the plain Object prototype.
        EXPECT_EQ(constructor.object(), cls);
        Raz1Value proto;
        player->raz1()->getMember(cls, player->raz1()->fixedName(kNamePrototype), &proto, 0, nullptr);
        EXPECT_EQ(back.object()->getProto(), proto.object());
        EXPECT_EQ(shape(back), "{y=n:2,}");

        // A name nobody registered reads as a plain Object.
        Bytes unknown = bytesOf(reference({R"({"t":"Nobody","m":[["y",{"n":2}]]})"}));
        Raz1Value plain = decode(unknown);
        EXPECT_EQ(shape(plain), "{y=n:2,}");
        Raz1Value plainCtor;
        player->raz1()->getMember(plain.object(), player->raz1()->fixedName(kNameConstructor), &plainCtor, 0, nullptr);
        EXPECT_NE(plainCtor.object(), cls);
    });
}

TEST_F(Amf0LegacyCoder, AnXmlDocumentTravelsAsItsText) {
    // The text is already in the form that the document serializer gives, with a space before
    // "/>". Only because of that can the encoded result be compared byte for byte with the input.
    std::string xml = reference({R"({"x":"<a b=\"1\"><c /></a>"})"});
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Value doc = decode(bytesOf(xml));
        ASSERT_TRUE(doc.isObject());
        EXPECT_EQ(doc.object()->kind(), kRaz1KindXML);
        EXPECT_EQ(shape(doc), "xml:<a b=\"1\"><c /></a>");
        EXPECT_EQ(encode(doc), xml);
    });
}

TEST_F(Amf0LegacyCoder, FlvmetaReadsWhatTheCoderWrites) {
    std::string written;
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* date = newDate(86400000);
        Raz1Object* ecma = array({number(3)});
        // The named member puts this array into the ECMA form although strict arrays are asked
        // for, so one metadata object shows flvmeta both kinds: "list" as strict and "map" as
        // ECMA.
        ecma->setMemberByName("w", name("x"), 0);
        Raz1Object* meta = object({{"n", number(1.5)},
                                   {"s", name("hello")},
                                   {"b", Raz1Value::fromBool(true)},
                                   {"z", Raz1Value::null()},
                                   {"list", of(array({number(1), name("x")}))},
                                   {"map", of(ecma)},
                                   {"o", of(object({{"k", Raz1Value::fromBool(false)}}))},
                                   {"d", of(date)}});
        AMF0Serializer w(player, Amf0Arrays::StrictWhenDense);
        // The data of an FLV script tag is a name followed by a value. Both are written through
        // one serializer, so they end up one behind the other in the same buffer.
        w.writeValue(name("onMetaData"));
        w.writeValue(of(meta));
        // The length is given explicitly because the encoded bytes contain zeros, at which a plain
        // C string would end. The copy also outlives the serializer, which goes away with the
        // lambda.
        written.assign(reinterpret_cast<const char*>(w.buffer().bytes()), w.buffer().position());
    });
    // One script tag in an FLV file: the 9-byte header, the first previous
    // tag size, the tag (type 18, 24-bit size, time, stream 0), its size.
    std::string flv("FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    uint32_t n = uint32_t(written.size());
    // The header is 11 bytes: type, three bytes of data size, four of time and three of stream
    // number. The data size counts the payload alone, whereas the size field after the tag counts
    // header and payload together.
    std::string tag = {char(18), char(n >> 16), char(n >> 8), char(n), 0, 0, 0, 0, 0, 0, 0};
    tag += written;
    uint32_t t = uint32_t(tag.size());
    flv += tag + std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
    char dir[] = "/tmp/tuvo-amf0-legacy-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/meta.flv";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(flv.data(), 1, flv.size(), f);
        std::fclose(f);
    }
    // Error output is merged in so that a missing flvmeta or a rejected file shows its message in
    // the failed comparison instead of an empty string.
    std::string json = outputOf("flvmeta -D -j '" + path + "' 2>&1");
    // Removed before the comparison, so the directory goes away whether or not the test passes.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(json, R"({"n":1.5,"s":"hello","b":true,"z":null,"list":[1,"x"],"map":{"0":3,"w":"x"},)"
                    R"("o":{"k":false},"d":"1970-01-02T00:00:00"})");
}

TEST_F(Amf0LegacyCoder, TheScriptValueCoderAgreesBothWays) {
    std::string legacyBytes;
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        // The script coder orders an object's members its own way: one
        // member each, in an array, keeps the order of both the same.
        Raz1Object* values = array({number(1.5), name("x"), Raz1Value::fromBool(true), Raz1Value::null(),
                                    of(array({number(1), name("y")})), of(object({{"a", number(-2)}}))});
        // Kept outside the lambda because the script half runs in a separate entry into the
        // player, after the legacy values' scope has ended.
        legacyBytes = encode(of(values), Amf0Arrays::StrictWhenDense);
    });
    SecurityContext* root = remoteContext();
    ASSERT_TRUE(enterPlayer(player, [&] {
        PlayerTopScope* top = host->vmCore()->toplevelForContext(root, nullptr);
        ASSERT_NE(top, nullptr);
        ExecCore* core = top->core();
        auto set = [&](ScriptValue target, const char* n, ScriptValue v) {
            top->setPublicProperty(target, core->internStringLatin1(n), v);
        };
        // Mirrors the legacy array element by element. Integers are used here where the legacy
        // side has numbers, which makes no difference to the bytes: AMF0 has one number form, an
        // eight-byte double.
        ArrayObject* values = newArray(top, 0);
        values->set(0, core->doubleToValue(1.5));
        values->set(1, stringToValue(core->internStringLatin1("x")));
        values->set(2, kTrueValue);
        values->set(3, kNullObject);
        ArrayObject* list = newArray(top, 0);
        list->set(0, intToValue(1));
        list->set(1, stringToValue(core->internStringLatin1("y")));
        values->set(4, list->toValue());
        ScriptValue o = static_cast<ObjectClass*>(top->objectClass())->createPlainObject()->toValue();
        set(o, "a", intToValue(-2));
        values->set(5, o);
        RazAMF0Writer w(top, 0, Amf0Arrays::StrictWhenDense);
        w.writeScriptValue(values->toValue());
        EXPECT_EQ(hexOf(w.buffer().bytes(), w.buffer().position()), legacyBytes);

        // Now the other direction: the script reader gets bytes that the legacy coder produced,
        // and must use up all of them without an error.
        Bytes b = bytesOf(legacyBytes);
        RazAMF0Reader r(top, b.data(), b.size());
        ScriptValue back = r.readScriptValue();
        EXPECT_FALSE(r.buffer().error());
        EXPECT_EQ(r.buffer().position(), b.size());
        ASSERT_TRUE(isObjectValue(back));
        ScriptObject* a = objectOf(back);
        ASSERT_EQ(a->getLength(), 6u);
        EXPECT_EQ(core->valueToNumber(a->getIndexProperty(0)), 1.5);
        EXPECT_EQ(a->getIndexProperty(2), kTrueValue);
        EXPECT_TRUE(isNull(a->getIndexProperty(3)));
        EXPECT_EQ(objectOf(a->getIndexProperty(4))->getLength(), 2u);
        EXPECT_EQ(core->valueToNumber(top->getPublicProperty(a->getIndexProperty(5), core->internStringLatin1("a"))), -2);
    }));
}

// ---- hostile input ----

TEST_F(Amf0LegacyCoder, NestingBeyondTheBoundFailsTheReadWithoutExhaustingTheStack) {
    std::string deep;
    // Each round opens an object (03) and names its first member "a" (00 01 61), whose value is
    // the object of the next round. That costs four bytes per level, so a small input reaches any
    // depth.
    for (uint32_t i = 0; i < kAmf0MaxDepth + 50; ++i)
        deep += "03 00 01 61 ";
    deep += "05";
    std::string shallow;
    for (uint32_t i = 0; i < 10; ++i)
        shallow += "03 00 01 61 ";
    shallow += "05";
    // The ten objects opened above each need an end of their own, an empty name and then 09. The
    // deep input leaves them out, since reading is expected to stop long before it could get
    // there.
    for (int i = 0; i < 10; ++i)
        shallow += " 00 00 09";
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        bool error = false;
        Raz1Value v = decode(bytesOf(deep), &error);
        EXPECT_TRUE(error);
        EXPECT_TRUE(v.isObject());  // what was read so far
        Raz1Value ok = decode(bytesOf(shallow), &error);
        EXPECT_FALSE(error);
        EXPECT_TRUE(ok.isObject());
    });
}

TEST_F(Amf0LegacyCoder, LyingCountsAndUnknownMarkersEndQuietly) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        bool error = false;
        size_t used = 0;
        // A strict array that claims four thousand million elements and
        // holds one.
        Raz1Value a = decode(bytesOf("0a ff ff ff ff 01 01"), &error);
        // The input ends after the one boolean, so the loop over 4294967295 claimed elements must
        // stop at the buffer's error and not at the count. The element that was read stays in the
        // array.
        EXPECT_TRUE(error);
        ASSERT_TRUE(a.isObject());
        Raz1Value first;
        EXPECT_TRUE(a.object()->getElement(0, &first));
        EXPECT_TRUE(first.booleanValue());
        // An ECMA array of the largest length whose "length" member then
        // cuts it to nothing: the cut meets the one element there is.
        Raz1Value e = decode(bytesOf("08 7f ff ff ff 00 01 35 01 01 00 06 6c 65 6e 67 74 68 00 "
                                     "00 00 00 00 00 00 00 00 00 00 09"),
                             &error, &used);
        // The count claims 2147483647, and the members are "5" = true and then "length" = 0.
        // Shortening the array has to drop element 5 without stepping through the whole claimed
        // length. The input is well formed, so no error is raised.
        EXPECT_FALSE(error);
        EXPECT_EQ(shape(e), "[len=0;]");
        // A reference past the table, marker 14 (nothing behind it), a
        // marker this format does not know.
        EXPECT_TRUE(decode(bytesOf("07 00 05"), &error).isUndefined());
        // An index with no entry in the reference table gives undefined but leaves the buffer
        // intact, so reading could go on behind it.
        EXPECT_FALSE(error);
        Bytes b = bytesOf("0e 00 40 08 00 00 00 00 00 00");
        AMF0Serializer r(player, b.data(), b.size(), Amf0Arrays::Ecma);
        EXPECT_TRUE(r.readValue().isUndefined());
        // Just the marker byte was consumed. The same reader therefore finds the number behind it,
        // 40 08 followed by six zero bytes, which is 3 as a double.
        EXPECT_EQ(r.buffer().position(), 1u);
        EXPECT_EQ(shape(r.readValue()), "n:3");
        EXPECT_TRUE(decode(bytesOf("2a 00"), &error, &used).isUndefined());
        EXPECT_EQ(used, 1u);
        // An AMF3 value cannot be skipped: the read gives up.
        decode(bytesOf("11 04 01"), &error);
        // Reading on behind such a value would take its contents for AMF0 markers, so the buffer
        // is put into the failed state.
        EXPECT_TRUE(error);
        // A member list cut short keeps what came before the cut.
        Raz1Value cut = decode(bytesOf("03 00 01 61 01 01 00 01 62 02 00 09 61"), &error);
        // Member "b" announces nine characters but one is left. It is dropped as a whole, while
        // "a", completed before it, remains.
        EXPECT_TRUE(error);
        EXPECT_EQ(shape(cut), "{a=true,}");
    });
}

// An object of the given members, each a short string: member i is "m<i>"
// with the value "v<i>-<tag>".
Bytes objectOfStrings(int members, int tag) {
    Bytes b{kAmf0Object};
    auto pushText = [&](const std::string& t) {
        // The length goes out high byte first in 16 bits, so a text must stay below 65536 bytes;
        // these have a handful.
        b.push_back(uint8_t(t.size() >> 8));
        b.push_back(uint8_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };
    for (int i = 0; i < members; ++i) {
        pushText("m" + std::to_string(i));
        b.push_back(kAmf0String);
        pushText("v" + std::to_string(i) + "-" + std::to_string(tag));
    }
    // An empty name, two zero length bytes, followed by the end marker closes the object.
    b.insert(b.end(), {0, 0, kAmf0ObjectEnd});
    return b;
}

struct HeldValues {
    Raz1ValueMember values[4];
};

// Reads in a frame of its own, so that once it returns the value is held by
// the root alone.
__attribute__((noinline)) void readIntoRoot(CorePlayer* player, const Bytes& b, Raz1ValueMember& slot) {
    // The serializer lives in this frame too, so whatever it refers to is gone from the live stack
    // when the function returns. Inlining would put it into the caller's frame, where a leftover
    // pointer could keep the object alive and hide a missing mark.
    AMF0Serializer r(player, b.data(), b.size(), Amf0Arrays::Ecma);
    slot.set(nullptr, r.readValue());
}

// Overwrites the stack below the caller: no stale word there keeps what
// the reads made.
__attribute__((noinline)) void clearStackBelow() {
    // Volatile keeps the compiler from dropping writes to a buffer that nobody reads. The clearing
    // reaches as far as the size of this array, so it must cover the frames that the read used.
    volatile char buffer[16384];
    for (size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = 0;
}

TEST_F(Amf0LegacyCoder, ObjectsOfManyMembersKeepThemThroughFullCollections) {
    // Past 64 members an object's property array is a big block of the
    // collector, which the object holds by the word after the block's start;
    // with the objects held from a root only, each read is followed by a
    // full collection and every member must still be there afterwards.
    constexpr int kMembers = 200;
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        RootedFields<HeldValues> held(player->collector());
        // Every round collects again with the earlier objects still rooted, so the first object
        // has to survive four collections and the last one.
        for (int round = 0; round < 4; ++round) {
            readIntoRoot(player, objectOfStrings(kMembers, round), held->values[round]);
            clearStackBelow();
            player->collector()->collect();
        }
        for (int round = 0; round < 4; ++round) {
            Raz1Object* o = held->values[round].get().object();
            ASSERT_NE(o, nullptr) << round;
            // Guards the premise of the test: with a smaller capacity the members would not lie in
            // a big block, and the loop below would pass without exercising that case.
            ASSERT_GE(o->capacity(), 128u) << "the array is a big block";
            int intact = 0;
            for (int i = 0; i < kMembers; ++i) {
                std::string member = "m" + std::to_string(i);
                Raz1Property* p = o->findMemberExact(player->raz1()->newString(member.c_str()));
                // The value holds both the member number and the round, for example "v7-2", so a
                // property block that was freed and reused by a later object is noticed as well as
                // a lost one.
                if (p && text(p->value()) == "v" + std::to_string(i) + "-" + std::to_string(round))
                    ++intact;
            }
            EXPECT_EQ(intact, kMembers) << "object " << round;
        }
    });
}

TEST_F(Amf0LegacyCoder, TheWriterRefusesTooDeepAndTooLargeValues) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* outer = object({});
        Raz1Object* o = outer;
        // Each object holds the next as its member "a", a chain ten levels beyond the bound. No
        // object occurs twice, so references can't shorten it.
        for (uint32_t i = 0; i < kAmf0MaxDepth + 10; ++i) {
            Raz1Object* inner = object({});
            o->setMemberByName("a", of(inner), 0);
            o = inner;
        }
        bool failed = false;
        encode(of(outer), Amf0Arrays::Ecma, &failed);
        EXPECT_TRUE(failed);
        // Within the bound it is written.
        Raz1Object* small = object({{"a", of(object({{"b", number(1)}}))}});
        encode(of(small), Amf0Arrays::Ecma, &failed);
        EXPECT_FALSE(failed);

        // A strict array whose length is far above its elements stops at
        // the write limit instead of writing every hole.
        Raz1Object* holes = array({number(1)});
        // The length grows to 100 million while one element exists. A hole costs one byte for the
        // undefined marker, so without a limit the output would be around 100 MB.
        holes->setLength(100000000, Raz1Object::MissingLength::Make);
        AMF0Serializer w(player, Amf0Arrays::StrictWhenDense);
        w.setWriteLimit(40960);
        w.writeValue(of(holes));
        EXPECT_TRUE(w.failed());
        // The limit need not be met to the byte: a result slightly above 40960 is accepted, but
        // the write has to stop within a few dozen bytes of it.
        EXPECT_LT(w.buffer().position(), 41000u);
    });
}

}  // namespace
}  // namespace tuvo
