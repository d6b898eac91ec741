// The AMF0 coders of script values: every marker against bytes worked out
// by hand from the format, each decoded back to an equal value; the
// buffer's records and reads past the end; AMF0 written by another encoder
// (ffmpeg's FLV muxer, onMetaData) read correctly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/tests/ZoneScope.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/net/amf0/Amf0Format.h"
#include "player/net/amf0/RazAMF0Reader.h"
#include "player/net/amf0/RazAMF0Writer.h"
#include "player/net/tests/Amf0TestBytes.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/TimeZoneData.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;

using testing::amf0HexBytes;
using testing::amf0HexOf;

// ---- the buffer and its records ----

TEST(Amf0Buffer, RecordHeadersInBothForms) {
    AMF0OutputBuffer w;
    w.beginRecord(2, Amf0RecordForm::Long);
    for (int i = 0; i < 38; ++i)
        w.pushByte(uint8_t(i));
    w.endRecord();
    // The first two bytes hold the type above six bits of length: 2 << 6 | 0x3f is 00 bf, where
    // 0x3f says that a four-byte length follows, here 0x26 for 38 bytes.
    EXPECT_EQ(amf0HexOf(w.bytes(), 6), "00 bf 00 00 00 26");
    AMF0OutputBuffer s;
    s.beginRecord(3, Amf0RecordForm::Short);
    s.pushBytes("abcde", 5);
    s.endRecord();
    // In the short form the six bits are the length itself: 3 << 6 | 5 is 00 c5.
    EXPECT_EQ(amf0HexOf(s.bytes(), s.position()), "00 c5 61 62 63 64 65");

    uint32_t length = 0;
    // Both forms must read back alike: the type as the result, the payload length through the
    // pointer.
    AMF0OutputBuffer r(w.bytes(), w.position());
    EXPECT_EQ(r.readRecordHeader(&length), 2);
    EXPECT_EQ(length, 38u);
    AMF0OutputBuffer r2(s.bytes(), s.position());
    EXPECT_EQ(r2.readRecordHeader(&length), 3);
    EXPECT_EQ(length, 5u);
}

TEST(Amf0Buffer, AShortRecordThatOutgrowsItsFormGetsTheLongHeader) {
    AMF0OutputBuffer w;
    w.beginRecord(3, Amf0RecordForm::Short);
    // 62 is the longest payload the short form can state, because 63 (0x3f) in the six length bits
    // marks the long form. This payload is one byte too long for the form that was asked for.
    for (int i = 0; i < 63; ++i)
        w.pushByte(uint8_t(i));
    w.endRecord();
    // 2 + 4 + 63 bytes. The four length bytes have to go in ahead of a payload already written, so
    // the checks on the first payload byte, 00, and the last, 62, show that it was moved whole.
    ASSERT_EQ(w.position(), 69u);
    EXPECT_EQ(amf0HexOf(w.bytes(), 7), "00 ff 00 00 00 3f 00");
    EXPECT_EQ(w.bytes()[68], 62);
}

TEST(Amf0Buffer, ReadsPastTheEndAnswerZeroAndSetTheStickyFlag) {
    const uint8_t three[3] = {1, 2, 3};
    AMF0OutputBuffer r(three, 3);
    // Four bytes are asked of three: the answer is zero, not a number made of the bytes that were
    // there.
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_TRUE(r.error());
    EXPECT_EQ(r.position(), 4u);
    EXPECT_EQ(r.readByte(), 0);  // sticky: nothing more is read
    // A string whose length runs past the end.
    const uint8_t shortString[4] = {0, 9, 'a', 'b'};
    AMF0OutputBuffer s(shortString, 4);
    // The length says 9 and two characters follow; the text comes back empty, not as "ab".
    EXPECT_EQ(s.readString(Amf0Length::U16), "");
    EXPECT_TRUE(s.error());
    uint32_t length;
    // With the error flag set a header read answers -1, which no record type in the top ten bits
    // can be.
    EXPECT_EQ(s.readRecordHeader(&length), -1);
}

TEST(Amf0Buffer, GrowsGeometricallyAndRefusesANameItsLengthCannotHold) {
    AMF0OutputBuffer w;
    w.pushByte(1);
    EXPECT_EQ(w.capacity(), 256u);
    // Full, then one byte more: the capacity doubles, past 64 KiB too.
    for (size_t expected = 512; expected <= 262144; expected *= 2) {
        while (w.position() < w.capacity())
            w.pushByte(0);
        w.pushByte(1);
        EXPECT_EQ(w.capacity(), expected);
    }
    // 65536 is one more than a two-byte length can state; 65535, tried below, is the largest that
    // fits.
    std::string name(65536, 'n');
    size_t before = w.position();
    EXPECT_FALSE(w.pushString(name, Amf0Length::U16));
    EXPECT_EQ(w.position(), before);  // nothing of it written
    EXPECT_TRUE(w.pushString(std::string(65535, 'n'), Amf0Length::U16));
    // Two length bytes and the name, starting where the refused one would have: the refusal left
    // the buffer usable.
    EXPECT_EQ(w.position(), before + 2 + 65535);
}

// ---- script values ----

ExecCore* coreOf(PlayerTopScope* top) { return top->core(); }
std::string textOf(String* s) {
    StringUtf8Copy c(s);
    // The length is passed along so that a zero byte inside the text does not end it.
    return std::string(c.c_str(), size_t(c.length()));
}
ScriptValue scriptText(PlayerTopScope* top, const std::string& s) {
    return stringToValue(coreOf(top)->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size())));
}
ScriptObject* plainObjectOf(PlayerTopScope* top) {
    return static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
}
void setMember(PlayerTopScope* top, ScriptValue o, const char* name, ScriptValue v) {
    top->setPublicProperty(o, coreOf(top)->internStringLatin1(name), v);
}
ScriptValue getMember(PlayerTopScope* top, ScriptValue o, const char* name) {
    return top->getPublicProperty(o, coreOf(top)->internStringLatin1(name));
}
Bytes encodeAmf0(PlayerTopScope* top, ScriptValue v, Amf0Arrays arrays = Amf0Arrays::Ecma) {
    // A new writer for each call, so reference indices start from 0 again and no object of an
    // earlier call is written as a reference. The bytes are copied out before the writer goes.
    RazAMF0Writer w(top, 0, arrays);
    w.writeScriptValue(v);
    return Bytes(w.buffer().bytes(), w.buffer().bytes() + w.buffer().position());
}
ScriptValue decodeAmf0(PlayerTopScope* top, const Bytes& bytes, uint8_t* marker = nullptr,
                          size_t* used = nullptr) {
    RazAMF0Reader r(top, bytes.data(), bytes.size());
    ScriptValue v = r.readScriptValue(marker);
    // SIZE_MAX stands for a read that ran past the end, so a test can tell it from one that merely
    // stopped early.
    if (used)
        *used = r.buffer().error() ? SIZE_MAX : r.buffer().position();
    return v;
}


    // A decoded value as text, members in enumeration order (for comparisons).
std::string shapeOf(PlayerTopScope* top, ScriptValue v, int depth = 0) {
    ExecCore* c = coreOf(top);
    if (v == kUndefinedValue)
        return "undefined";
    if (isNull(v))
        return "null";
    if (!isObjectValue(v)) {
        // The prefix keeps apart values that print alike: the integer 3 is "i:3", the text "3" is
        // "s:3". Booleans have none.
        std::string kind = isStringValue(v) ? "s:" : isIntegerValue(v) ? "i:" : isDoubleValue(v) ? "d:" : "";
        return kind + textOf(c->valueToString(v));
    }
    ScriptObject* o = objectOf(v);
    // Ends a cycle that runs through several objects; an object that holds itself directly is
    // caught below as <self>.
    if (depth > 4)
        return "...";
    // Dates are tested before the member walk, which would not show their time.
    if (top->builtinClass(kClassDate)->isInstance(v))
        return "date:" + textOf(c->valueToString(c->doubleToValue(static_cast<DateObject*>(o)->time())));
    std::string s = o->asArray() ? "[" : "{";
    // The length is printed apart from the members because the two can differ: an array of length
    // 5 without members is "[len=5;]".
    if (o->asArray())
        s += "len=" + std::to_string(o->getLength()) + ";";
    // Index 0 starts the walk, and an answer of 0 ends it.
    for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
        ScriptValue member = o->nextValue(i);
        s += textOf(c->valueToString(o->nextName(i))) + "=" +
             (member == v ? std::string("<self>") : shapeOf(top, member, depth + 1)) + ",";
    }
    return s + (o->asArray() ? "]" : "}");
}

class Amf0ScriptTest : public testing::LaunchedHost {
protected:
    void SetUp() override {
        // The base runs first, because the next line already uses host.
        testing::LaunchedHost::SetUp();
        context = host->player()->contentContexts().rootContext();
    }
    template <class Work>
    void inPlayer(Work work) {
        ASSERT_TRUE(enterPlayer(host->player(), [&] {
            PlayerTopScope* top = host->vmCore()->toplevelForContext(context, nullptr);
            // This assertion returns from the lambda alone, which is enough to keep work from
            // running on a null scope.
            ASSERT_NE(top, nullptr);
            work(top);
        }));
    }
    SecurityContext* context = nullptr;
};

// One row of the table. The value is made by a function because script objects need a player's
// scope, and none exists yet when the table is built. decoded is the shape after the round trip,
// which may differ from what went in: function members, for one, are lost.
struct ValueCase {
    const char* name;
    std::function<ScriptValue(PlayerTopScope*)> make;
    const char* bytes;  // by hand, from the format
    Amf0Arrays arrays;
    const char* decoded;  // the shape read back
};

// A number is marker 00 and the eight bytes of a double, high byte first: 3 is 1.5 times 2, which
// gives 40 08 and six zeros, and it reads back as an integer. The length of a text counts UTF-8
// bytes, so "h\xc3\xa9" has length 3.
const ValueCase kValueCases[] = {
    {"NumberThree", [](PlayerTopScope*) { return intToValue(3); }, "00 40 08 00 00 00 00 00 00", Amf0Arrays::Ecma,
     "i:3"},
    {"NegativeHalf", [](PlayerTopScope* t) { return t->core()->doubleToValue(-0.5); }, "00 bf e0 00 00 00 00 00 00",
     Amf0Arrays::Ecma, "d:-0.5"},
    {"True", [](PlayerTopScope*) { return kTrueValue; }, "01 01", Amf0Arrays::Ecma, "true"},
    {"False", [](PlayerTopScope*) { return kFalseValue; }, "01 00", Amf0Arrays::Ecma, "false"},
    {"Text", [](PlayerTopScope* t) { return scriptText(t, "h\xc3\xa9"); }, "02 00 03 68 c3 a9",
     Amf0Arrays::Ecma, "s:h\xc3\xa9"},
    {"EmptyText", [](PlayerTopScope* t) { return scriptText(t, ""); }, "02 00 00", Amf0Arrays::Ecma, "s:"},
    {"Null", [](PlayerTopScope*) { return kNullObject; }, "05", Amf0Arrays::Ecma, "null"},
    {"Undefined", [](PlayerTopScope*) { return kUndefinedValue; }, "06", Amf0Arrays::Ecma, "undefined"},
    {"PlainObject",
     [](PlayerTopScope* t) {
         // After marker 03 comes the name, 00 01 61, then its value, 00 3f f0 and six zeros for 1.
         // An empty name, 00 00, and 09 close the object.
         ScriptObject* o = plainObjectOf(t);
         setMember(t, o->toValue(), "a", intToValue(1));
         return o->toValue();
     },
     "03 00 01 61 00 3f f0 00 00 00 00 00 00 00 00 09", Amf0Arrays::Ecma, "{a=i:1,}"},
    {"ObjectHoldingItself",
     [](PlayerTopScope* t) {
         // The object must take its reference index before its members are written: the member is
         // then 07 00 00, a reference to index 0. Otherwise writing it would never end. The reader
         // has to enter it just as early to resolve that reference.
         ScriptObject* o = plainObjectOf(t);
         setMember(t, o->toValue(), "me", o->toValue());
         return o->toValue();
     },
     "03 00 02 6d 65 07 00 00 00 00 09", Amf0Arrays::Ecma, "{me=<self>,}"},
    {"DenseArrayAsEcma",
     [](PlayerTopScope* t) {
         // The ECMA form writes the count, then each index as a name: "0" is 00 01 30 and "1" is
         // 00 01 31. It closes like an object.
         ArrayObject* a = newArray(t, 0);
         a->set(0, intToValue(1));
         a->set(1, intToValue(2));
         return a->toValue();
     },
     "08 00 00 00 02 00 01 30 00 3f f0 00 00 00 00 00 00 00 01 31 00 40 00 00 00 00 00 00 00 00 00 09",
     Amf0Arrays::Ecma, "[len=2;0=i:1,1=i:2,]"},
    {"DenseArrayAsStrict",
     [](PlayerTopScope* t) {
         // The strict form has neither names nor an end mark: 1 + 4 bytes for marker and count,
         // then 9 for each number, 23 in all.
         ArrayObject* a = newArray(t, 0);
         a->set(0, intToValue(1));
         a->set(1, intToValue(2));
         return a->toValue();
     },
     "0a 00 00 00 02 00 3f f0 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00", Amf0Arrays::StrictWhenDense,
     "[len=2;0=i:1,1=i:2,]"},
    {"ArrayWithANamedMemberIsEcmaEvenWhenStrictIsAsked",
     [](PlayerTopScope* t) {
         // The strict form has no place for the name x, so the writer falls back to ECMA. The
         // count stays 1, the array's length, although two members follow.
         ArrayObject* a = newArray(t, 0);
         a->set(0, intToValue(1));
         setMember(t, a->toValue(), "x", kTrueValue);
         return a->toValue();
     },
     "08 00 00 00 01 00 01 30 00 3f f0 00 00 00 00 00 00 00 01 78 01 01 00 00 09", Amf0Arrays::StrictWhenDense,
     "[len=1;0=i:1,x=true,]"},
    {"ArrayWhoseOnlyExtraMemberIsAFunctionIsStrict",
     [](PlayerTopScope* t) {
         ArrayObject* a = newArray(t, 0);
         a->set(0, intToValue(1));
         // Any function will do; this one is at hand on the Object prototype. Functions are not
         // written, so the member does not force the ECMA form and is missing from the shape read
         // back.
         ScriptValue proto = getMember(t, t->objectClass()->toValue(), "prototype");
         setMember(t, a->toValue(), "f", getMember(t, proto, "toString"));
         return a->toValue();
     },
     "0a 00 00 00 01 00 3f f0 00 00 00 00 00 00", Amf0Arrays::StrictWhenDense, "[len=1;0=i:1,]"},
    {"SparseArrayHoleIsUndefinedInTheStrictForm",
     [](PlayerTopScope* t) {
         // Index 0 is never set. The strict form gives a value for each index, so the hole goes
         // out as 06 and comes back as a member that holds undefined.
         ArrayObject* a = newArray(t, 0);
         a->set(1, kTrueValue);
         return a->toValue();
     },
     "0a 00 00 00 02 06 01 01", Amf0Arrays::StrictWhenDense, "[len=2;0=undefined,1=true,]"},
};

class Amf0ValueTable : public Amf0ScriptTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(Amf0ValueTable, WritesTheBytesWorkedOutByHandAndReadsThemBack) {
    const ValueCase& c = GetParam();
    inPlayer([&](PlayerTopScope* top) {
        ScriptValue v = c.make(top);
        Bytes written = encodeAmf0(top, v, c.arrays);
        // The expected text is turned into bytes and printed again, so both sides have the same
        // layout and a mismatch shows as hex.
        EXPECT_EQ(amf0HexOf(written.data(), written.size()), amf0HexOf(amf0HexBytes(c.bytes).data(), amf0HexBytes(c.bytes).size()));
        size_t used = 0;
        ScriptValue back = decodeAmf0(top, written, nullptr, &used);
        // Equal only if the reader took the whole of what was written and never ran past its end.
        EXPECT_EQ(used, written.size());
        EXPECT_EQ(shapeOf(top, back), c.decoded);
    });
}

// Row names become part of the test names, so googletest needs each to be unique and without
// blanks.
INSTANTIATE_TEST_SUITE_P(Markers, Amf0ValueTable, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(Amf0ScriptTest, StringsOfSixtyFourKibibytesAndMoreTakeTheLongMarker) {
    inPlayer([&](PlayerTopScope* top) {
        // Marker and two-byte length make 3 bytes, and 65535 is the largest length they can state.
        // One byte more takes marker 0c with a four-byte length, 5 bytes in front of the text.
        Bytes below = encodeAmf0(top, scriptText(top, std::string(65535, 'a')));
        ASSERT_EQ(below.size(), 3u + 65535u);
        EXPECT_EQ(amf0HexOf(below.data(), 3), "02 ff ff");
        Bytes at = encodeAmf0(top, scriptText(top, std::string(65536, 'a')));
        ASSERT_EQ(at.size(), 5u + 65536u);
        EXPECT_EQ(amf0HexOf(at.data(), 5), "0c 00 01 00 00");
        // 70,000 bytes of two-byte characters.
        std::string wide;
        // 35,000 characters would fit the short form if characters were counted; 0x00011170 is
        // 70,000, the count of bytes.
        for (int i = 0; i < 35000; ++i)
            wide += "\xc3\xa9";
        Bytes w = encodeAmf0(top, scriptText(top, wide));
        EXPECT_EQ(amf0HexOf(w.data(), 5), "0c 00 01 11 70");
        EXPECT_EQ(textOf(coreOf(top)->valueToString(decodeAmf0(top, w))), wide);
    });
}

TEST_F(Amf0ScriptTest, ADateCarriesTheZoneOfItsInstant) {
    test::ZoneScope zone("Etc/GMT-2");  // two hours east of UTC
    setLocalZoneOverride(nullptr);
    inPlayer([&](PlayerTopScope* top) {
        auto* dates = static_cast<DateClass*>(top->builtinClass(kClassDate));
        Bytes b = encodeAmf0(top, dates->createDate(0)->toValue());
        // Marker 0b, eight bytes of time, here 0, and a signed 16-bit zone in minutes. The zone is
        // UTC minus local time, so two hours east is -120, which is ff 88.
        EXPECT_EQ(amf0HexOf(b.data(), b.size()), "0b 00 00 00 00 00 00 00 00 ff 88");
        // The zone does not shift the time: the instant reads back as 0.
        EXPECT_EQ(shapeOf(top, decodeAmf0(top, b)), "date:0");
    });
}

TEST_F(Amf0ScriptTest, TheSameObjectTwiceIsWrittenOnceThenByReference) {
    inPlayer([&](PlayerTopScope* top) {
        ScriptObject* shared = plainObjectOf(top);
        ArrayObject* a = newArray(top, 0);
        a->set(0, shared->toValue());
        a->set(1, shared->toValue());
        Bytes b = encodeAmf0(top, a->toValue(), Amf0Arrays::StrictWhenDense);
        // The array takes index 0, the object 1.
        EXPECT_EQ(amf0HexOf(b.data(), b.size()), "0a 00 00 00 02 03 00 00 09 07 00 01");
        ScriptValue back = decodeAmf0(top, b);
        ScriptObject* o = objectOf(back);
        // Both slots must hold one and the same object; two equal copies would not do.
        EXPECT_EQ(o->getIndexProperty(0), o->getIndexProperty(1));
    });
}

TEST_F(Amf0ScriptTest, ATypedObjectReadsAsItsRegisteredClassOrAsAPlainObject) {
    inPlayer([&](PlayerTopScope* top) {
        // 10, alias "E", member x = 1, end.
        Bytes b = amf0HexBytes("10 00 01 45 00 01 78 00 3f f0 00 00 00 00 00 00 00 00 09");
        ScriptValue plain = decodeAmf0(top, b);
        // Without a registration the alias is dropped and the members land on a plain object.
        EXPECT_TRUE(top->objectClass()->isInstance(plain));
        EXPECT_EQ(shapeOf(top, plain), "{x=i:1,}");
    });
    // Registered by script code (a registration belongs to the code that
    // made it).
    run("import zarvel.net.registerClassAlias; registerClassAlias('E', Error);");
    inPlayer([&](PlayerTopScope* top) {
        // The same bytes as above, so the registration alone makes the difference.
        Bytes b = amf0HexBytes("10 00 01 45 00 01 78 00 3f f0 00 00 00 00 00 00 00 00 09");
        ClassClosure* error = top->builtinClass(kClassError);
        ScriptValue typed = decodeAmf0(top, b);
        EXPECT_TRUE(error->isInstance(typed));
        EXPECT_EQ(numberOf(getMember(top, typed, "x")), 1);
        // Written again: marker 16 with the alias.
        Bytes again = encodeAmf0(top, typed);
        // Only the marker and the alias are compared; the members that follow are left open.
        EXPECT_EQ(amf0HexOf(again.data(), 4), "10 00 01 45");
    });
}

// One row of input given as bytes, with no writer involved, so it can hold markers and damage that
// the value table does not produce.
struct ReadCase {
    const char* name;
    const char* bytes;
    const char* decoded;
    size_t used;  // SIZE_MAX: the buffer's error flag is set
};

// Reference 5 finds no entry, yet its two index bytes are used. Marker 0e leaves the following 01
// 01 unread. The long text holds 4 bytes, of which the 3 of the byte order mark are dropped, while
// 1 + 4 + 4 = 9 count as used. An ECMA count of 5 without members gives length 5. Negative zero
// prints as 0, so the "d:" prefix is what shows it was not made an integer.
const ReadCase kReadCases[] = {
    {"ReferencePastTheTableIsUndefined", "07 00 05", "undefined", 3},
    {"MarkerFourteenTakesOnlyItsByte", "0e 01 01", "undefined", 1},
    {"UnsupportedIsUndefined", "0d", "undefined", 1},
    {"AnyNonZeroBooleanByteIsTrue", "01 07", "true", 2},
    {"ByteOrderMarkOfALongStringIsDropped", "0c 00 00 00 04 ef bb bf 61", "s:a", 9},
    {"MovieClipNameReadsAsText", "04 00 02 5f 6d", "s:_m", 5},
    {"ObjectCutShortKeepsTheMembersRead", "03 00 01 61 01 01 00 01 62 00 3f", "{a=true,}", SIZE_MAX},
    {"StrictArrayCountBeyondTheDataStopsAtTheEnd", "0a ff ff ff ff 01 01", "[len=1;0=true,]", SIZE_MAX},
    {"EcmaArrayTakesTheCountAsItsLength", "08 00 00 00 05 00 00 09", "[len=5;]", 8},
    {"NegativeZeroStaysADouble", "00 80 00 00 00 00 00 00 00", "d:0", 9},
};

class Amf0ReadTable : public Amf0ScriptTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Amf0ReadTable, ReadsWhatOtherWritersAndDamagedDataHold) {
    const ReadCase& c = GetParam();
    inPlayer([&](PlayerTopScope* top) {
        size_t used = 0;
        ScriptValue v = decodeAmf0(top, amf0HexBytes(c.bytes), nullptr, &used);
        // In the rows cut short, what was read whole is kept: the object keeps a and drops b,
        // whose number has one byte of eight. The strict array claims ffffffff values, but reading
        // must stop when the data ends, so its length is 1.
        EXPECT_EQ(shapeOf(top, v), c.decoded);
        // For the rows cut short this is SIZE_MAX, so the damage has to be reported beside the
        // partial value.
        EXPECT_EQ(used, c.used);
    });
}

INSTANTIATE_TEST_SUITE_P(Input, Amf0ReadTable, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// ---- another encoder: ffmpeg's FLV muxer ----

// The script data tag of an FLV file: its body is the AMF0 string
// "onMetaData" and an ECMA array of the stream's properties.
Bytes firstScriptTag(const Bytes& flv) {
    if (flv.size() < 13 || flv[0] != 'F' || flv[1] != 'L' || flv[2] != 'V')
        return {};
    size_t at = 13;  // header (9) and the first previous-tag size (4)
    // A tag header is 11 bytes; requiring them all keeps the reads of type and size inside the
    // file.
    while (at + 11 <= flv.size()) {
        uint8_t type = flv[at];
        // The body size is 24 bits, high byte first: 00 01 02 is 258.
        size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
        // A body that runs past the end of the file gives nothing instead of a partial tag.
        if (at + 11 + size > flv.size())
            return {};
        if (type == 18)
            return Bytes(flv.begin() + long(at + 11), flv.begin() + long(at + 11 + size));
        // Header, body and the four-byte size that follows each tag: a body of 100 bytes moves on
        // by 115.
        at += 11 + size + 4;
    }
    return {};
}

TEST_F(Amf0ScriptTest, ReadsTheMetadataFfmpegWritesIntoAnFlvFile) {
    // mkdtemp replaces the six X in place, so this has to be a writable array.
    char dir[] = "/tmp/tuvo-amf0-flv-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/tone.flv";
    // One second of a mono tone as 16-bit PCM with a title; the properties checked below follow
    // from these options. ffmpeg has to be on the path, or the test fails.
    std::string command = "ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:duration=1 -c:a pcm_s16le "
                          "-metadata title=Tuvo -f flv '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg could not write the file";
    Bytes flv;
    // If the file cannot be opened, flv stays empty, firstScriptTag gives nothing and the
    // assertion on tag fails.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            flv.insert(flv.end(), block, block + n);
        std::fclose(f);
    }
    // Removed once the bytes are in memory and before the assertions below, so that a failure
    // there leaves nothing behind.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    Bytes tag = firstScriptTag(flv);
    ASSERT_FALSE(tag.empty());
    inPlayer([&](PlayerTopScope* top) {
        // One reader takes both values, so the array is read from where the name ended.
        RazAMF0Reader r(top, tag.data(), tag.size());
        uint8_t marker = 0;
        ScriptValue name = r.readScriptValue(&marker);
        EXPECT_EQ(marker, kAmf0String);
        EXPECT_EQ(textOf(coreOf(top)->valueToString(name)), "onMetaData");
        ScriptValue meta = r.readScriptValue(&marker);
        EXPECT_EQ(marker, kAmf0EcmaArray);
        EXPECT_FALSE(r.buffer().error());
        // Nothing of the tag is left over, so the array's end mark was found where the other
        // encoder put it.
        EXPECT_EQ(r.buffer().position(), tag.size());
        // The muxer's duration may differ a little from the second asked for, hence the tolerance.
        EXPECT_NEAR(numberOf(getMember(top, meta, "duration")), 1.0, 0.05);
        EXPECT_EQ(numberOf(getMember(top, meta, "audiosamplerate")), 44100);
        EXPECT_EQ(getMember(top, meta, "stereo"), kFalseValue);
        EXPECT_EQ(numberOf(getMember(top, meta, "audiocodecid")), 3);  // linear PCM, little-endian
        EXPECT_EQ(textOf(coreOf(top)->valueToString(getMember(top, meta, "title"))), "Tuvo");
        // The encoder's text changes with the ffmpeg in use, so only its type is checked.
        EXPECT_TRUE(isStringValue(getMember(top, meta, "encoder")));
    });
}

}  // namespace
}  // namespace tuvo
