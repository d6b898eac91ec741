// The legacy value layer: the interned-string table, number strings, the
// name map, conversions and loose equality, the native class table.
#include <cmath>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/core/CoreGlobals.h"
#include "player/legacy/LegacyStringTable.h"
#include "player/legacy/NameHashMap.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {

// Checks the value layer from its strings upwards: names interned so that equal ones share a
// pointer, maps keyed by those pointers, numbers held as integers or doubles, and then the
// conversions, comparisons and record readers that work on them. The string table and name map
// tests build their own instances, which keeps capacities and counts exact; the others use the
// player's legacy state with its shared caches and fixed names. Conversions that depend on the
// content version run inside a TargetScope, and outside one the root movie's rules apply. The last
// test follows a native function from its class and method numbers to the call itself.
double doubleToUint32(double d);
bool safeToRect(CorePlayer* player, Raz1Value v, SRECT* out);

namespace {

using testing::LegacyPlayer;

class LegacyValues : public LegacyPlayer {};

// Widens each char to one 16-bit unit without decoding, so it is right for ASCII text only. The
// text must end in a zero and must not be null.
std::u16string units(const char* text) {
    std::u16string u;
    for (const char* p = text; *p; ++p)
        u += char16_t(*p);
    return u;
}

TEST_F(LegacyValues, StringTableInternsAndGrows) {
    inPlayer([&] {
        LegacyStringTable table(player->collector());
        // A known starting size makes the capacities checked below exact.
        table.rehash(16);
        WideString* first = nullptr;
        for (int i = 0; i < 12; ++i) {
            std::u16string u = units(("s" + std::to_string(i)).c_str());
            WideString* s = table.intern(u.data(), int32_t(u.size()), StringOrigin::Unicode, StringCase::Sensitive);
            if (!first)
                first = s;
        }
        // Twelve strings fill three quarters of the 16 slots and the inserts alone have not grown
        // the table; the next find does. Growing moves slots, not strings, so pointers such as the
        // one to "s0" stay good.
        EXPECT_EQ(table.capacity(), 16u);
        std::u16string again = units("s0");
        EXPECT_EQ(table.find(again.data(), 2, StringCase::Sensitive), first);  // the lookup grows the table
        EXPECT_EQ(table.capacity(), 32u);
        EXPECT_EQ(table.liveCount(), 12u);
        // Without case, as old content compares.
        std::u16string upper = units("S0");
        EXPECT_EQ(table.find(upper.data(), 2, StringCase::Insensitive), first);
        // The upper-case spelling was never interned: only the search without case finds "s0" for
        // it, and an exact search that misses returns null.
        EXPECT_EQ(table.find(upper.data(), 2, StringCase::Sensitive), nullptr);
        // Array indices of decimal names.
        std::u16string index = units("42"), notIndex = units("042");
        EXPECT_EQ(table.intern(index.data(), 2, StringOrigin::Unicode, StringCase::Sensitive)->arrayIndex(), 42);
        // A leading zero keeps "042" an ordinary name. Index 42 is written "42", so giving both
        // names the same index would merge two different members.
        EXPECT_FALSE(table.intern(notIndex.data(), 3, StringOrigin::Unicode, StringCase::Sensitive)->hasArrayIndex());
    });
}

// Strings nothing refers to any more leave the table at a collection; live
// ones are still found past the tombstones.
TEST_F(LegacyValues, CollectedStringsBecomeTombstones) {
    // Filling, collecting and counting are separate entries into the player, so the results have
    // to live outside them.
    size_t deleted = 0;
    bool found = false;
    inPlayer([&] {
        for (int i = 0; i < 200; ++i)
            player->raz1()->newString(("garbage" + std::to_string(i)).c_str());
    });
    // Skipping the stack keeps leftover pointers from holding the garbage strings. It also means
    // that an object held only by a local would not survive this collection.
    inPlayer([&] { player->collector()->collect(StackScan::Skip); });
    inPlayer([&] {
        deleted = player->raz1()->strings.deletedCount();
        // A fixed name is kept by the player.
        found = player->raz1()->newString("__proto__").string() == player->raz1()->fixedName(kNameProto).string();
    });
    // A lower bound is enough: some of the 200 names may still be held, or their slots may have
    // been taken again.
    EXPECT_GE(deleted, 150u);
    EXPECT_TRUE(found);
}

TEST_F(LegacyValues, IntegerStrings) {
    inPlayer([&] {
        // The pointers are compared: the second call must return the cached string, not an equal
        // new one.
        EXPECT_EQ(player->raz1()->integerString(7).string(), player->raz1()->integerString(7).string());
        EXPECT_EQ(text(player->raz1()->integerString(-12)), "-12");
        EXPECT_EQ(text(player->raz1()->integerString(1000000)), "1000000");
        EXPECT_EQ(player->raz1()->integerStrings.size(), 100u);  // 1000000 is not cached
        // 110 lies just past the 100 entries and within 100 + 25 = 125, so the cache grows to hold
        // it, whereas 1000000 left the size alone.
        player->raz1()->integerString(110);
        EXPECT_EQ(player->raz1()->integerStrings.size(), 125u);  // grown by a quarter
        EXPECT_EQ(text(player->raz1()->numberString(0.1)), "0.1");
        // From 1e21 on a number is written with an exponent, and a positive exponent carries its
        // plus sign.
        EXPECT_EQ(text(player->raz1()->numberString(1e21)), "1e+21");
    });
}

TEST_F(LegacyValues, NameHashMapGrowth) {
    inPlayer([&] {
        NameHashMap map(player->collector(), 8);
        // Only the addresses of these ints are stored in the map and compared; their contents are
        // not read.
        int values[10];
        for (int i = 0; i < 6; ++i)
            map.insert(name(("k" + std::to_string(i)).c_str()).string(), &values[i], NameCase::Sensitive);
        EXPECT_EQ(map.capacity(), 8u);  // 6 x 5 + 5 = 35 is at least 32 only before the seventh
        // The load is checked before the insert. With 5 filled slots 5 x 5 + 5 = 30 stays below 4
        // x 8 = 32; with 6 it is 35, so this seventh insert doubles the map.
        map.insert(name("k6").string(), &values[6], NameCase::Sensitive);
        EXPECT_EQ(map.capacity(), 16u);
        void* v = nullptr;
        EXPECT_TRUE(map.lookup(name("k3").string(), &v, NameCase::Sensitive));
        EXPECT_EQ(v, &values[3]);
        for (int i = 0; i < 5; ++i)
            map.remove(name(("k" + std::to_string(i)).c_str()).string(), NameCase::Sensitive);
        // Removed entries still count as filled: 7 slots are in use, 2 of them live.
        EXPECT_EQ(map.deleted(), 5u);
        int inserted = 0;
        // Five inserts bring the filled slots from 7 to 12, and the sixth triggers the rebuild,
        // which leaves no deleted slots and ends the loop. The bound of 20 stops the loop if no
        // rebuild comes.
        for (int i = 7; map.deleted() != 0 && i < 20; ++i, ++inserted)
            map.insert(name(("k" + std::to_string(i)).c_str()).string(), &values[0], NameCase::Sensitive);
        EXPECT_EQ(inserted, 6);         // 12 filled slots: 65 reaches 64
        EXPECT_EQ(map.capacity(), 16u);  // the rebuild dropped the deleted slots instead of doubling
        // "k5" and "k6" survived the removals, and six names were added since: 2 + 6 = 8.
        EXPECT_EQ(map.liveCount(), 8u);
        // Names that differ only in case: found without case, not with it.
        Raz1Value lower = name("Case"), upper = name("CASE");
        map.insert(lower.string(), &values[9], NameCase::Sensitive);
        EXPECT_TRUE(map.lookup(upper.string(), &v, NameCase::Insensitive));
        EXPECT_FALSE(map.lookup(upper.string(), &v, NameCase::Sensitive));
    });
}

TEST_F(LegacyValues, NumberWords) {
    inPlayer([&] {
        // 268435455 is 2^28 - 1, the largest integer the value word holds; one more is stored as a
        // double. The range is that of a signed 29-bit number, so -2^28 still fits.
        Raz1Value small = Raz1Value::fromInt(268435455, player);
        Raz1Value big = Raz1Value::fromInt(268435456, player);
        EXPECT_EQ(small.tag(), kRaz1TagInteger);
        EXPECT_EQ(small.integerValue(), 268435455);
        EXPECT_EQ(big.tag(), kRaz1TagDouble);
        EXPECT_EQ(big.numberValue(), 268435456.0);
        // Negative zero is a whole number, but an integer has no sign for zero, so it must stay a
        // double.
        EXPECT_EQ(Raz1Value::fromDouble(player, -0.0).tag(), kRaz1TagDouble);
        EXPECT_EQ(Raz1Value::fromInt(-268435456, player).tag(), kRaz1TagInteger);
    });
}

TEST_F(LegacyValues, ConversionsByVersion) {
    inPlayer([&] {
        Raz1Value zero = name("0");
        {
            TargetScope six(player, nullptr, 6);
            // Version 6 judges a string by its number, so "0" is false; under the root movie's
            // rules below it is true, as a string that is not empty.
            EXPECT_FALSE(player->raz1()->toBoolean(zero));
            char* t = player->raz1()->toCString(Raz1Value::undefined());
            EXPECT_STREQ(t, "");
            // The caller owns the text toCString returns and gives it back with systemFree, here
            // only after the comparison has read it.
            systemFree(t);
            EXPECT_EQ(player->raz1()->toNumber(name("0x1A")), 26);
            EXPECT_EQ(player->raz1()->toNumber(name("-0X1a")), -26);
            // A leading zero means octal in version 6, 1 x 8 + 7 = 15. Version 5 knows neither
            // octal nor hexadecimal: it reads 17, and not-a-number for "0x1A".
            EXPECT_EQ(player->raz1()->toNumber(name("017")), 15);
        }
        {
            TargetScope five(player, nullptr, 5);
            EXPECT_TRUE(std::isnan(player->raz1()->toNumber(name("0x1A"))));
            EXPECT_EQ(player->raz1()->toNumber(name("017")), 17);
        }
        EXPECT_TRUE(player->raz1()->toBoolean(zero));
        char* t = player->raz1()->toCString(Raz1Value::undefined());
        EXPECT_STREQ(t, "undefined");
        systemFree(t);
        Raz1Object* f = function([](Raz1NativeCall&) {});
        t = player->raz1()->toCString(Raz1Value::fromObject(f));
        EXPECT_STREQ(t, "[type Function]");
        systemFree(t);
        t = player->raz1()->toCString(Raz1Value::fromObject(player->raz1()->newObject()));
        EXPECT_STREQ(t, "[type Object]");
        systemFree(t);
        EXPECT_EQ(text(player->raz1()->toStringValue(player->raz1()->newNumber(2.5))), "2.5");
        EXPECT_EQ(text(player->raz1()->toStringValue(Raz1Value::fromBool(true))), "true");
    });
}

TEST_F(LegacyValues, LooseEquality) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        // Null equals undefined but not 0. Booleans and strings meet numbers as numbers, so false
        // and "0" are both 0. Not-a-number differs even from itself, and two objects are equal
        // only when they are the same one.
        const struct {
            Raz1Value a, b;
            bool equal;
        } kCases[] = {
            {Raz1Value::undefined(), Raz1Value::null(), true},
            {Raz1Value::fromSmallInt(1), name("1"), true},
            {Raz1Value::fromBool(true), Raz1Value::fromSmallInt(1), true},
            {Raz1Value::fromBool(false), name("0"), true},
            {player->raz1()->newNumber(0.5), name("0.5"), true},
            {player->raz1()->newNumber(std::nan("")), player->raz1()->newNumber(std::nan("")), false},
            {name("a"), name("b"), false},
            {Raz1Value::fromObject(o), Raz1Value::fromObject(o), true},
            {Raz1Value::fromObject(o), Raz1Value::fromObject(player->raz1()->newObject()), false},
            {Raz1Value::null(), Raz1Value::fromSmallInt(0), false},
        };
        for (const auto& c : kCases)
            EXPECT_EQ(player->raz1()->looseEquals(c.a, c.b), c.equal);
        // The result is the whole part modulo 2^32: -1 wraps to 4294967295, and 4294967296.5 loses
        // its fraction and wraps to 0. Not-a-number gives 0.
        EXPECT_EQ(doubleToUint32(-1), 4294967295.0);
        EXPECT_EQ(doubleToUint32(4294967296.5), 0);
        EXPECT_EQ(doubleToUint32(std::nan("")), 0);
    });
}

TEST_F(LegacyValues, RecordConverters) {
    inPlayer([&] {
        Raz1Object* m = player->raz1()->newObject();
        // Sets a to 2, tx to 1.5 and the rest to 0, and leaves out "ty": one missing field makes
        // the whole conversion fail.
        for (const char* k : {"a", "b", "c", "d", "tx"})
            m->setMemberNumber(k, k[0] == 't' ? 1.5 : (k[0] == 'a' ? 2 : 0));
        SMATRIX matrix;
        EXPECT_FALSE(player->raz1()->toMatrix(Raz1Value::fromObject(m), &matrix));  // no "ty"
        m->setMemberNumber("ty", -0.25);
        ASSERT_TRUE(player->raz1()->toMatrix(Raz1Value::fromObject(m), &matrix));
        // Offsets are scaled from pixels to twips, 20 to the pixel: 1.5 becomes 30 and -0.25
        // becomes -5. The scale factor a is taken as it is.
        EXPECT_EQ(matrix.tx, 30);
        EXPECT_EQ(matrix.ty, -5);
        EXPECT_EQ(matrix.getA(), 2.0);
        Raz1Object* r = player->raz1()->newObject();
        r->setMemberNumber("x", 1.9);
        r->setMemberNumber("y", 2);
        // A width that gives no number must make safeToRect refuse the whole rectangle.
        r->setMember(name("width"), Raz1Value::fromObject(player->raz1()->newObject()), 0);
        r->setMemberNumber("height", 4);
        SRECT rect;
        EXPECT_FALSE(safeToRect(player, Raz1Value::fromObject(r), &rect));
        r->setMemberNumber("width", 10);
        ASSERT_TRUE(safeToRect(player, Raz1Value::fromObject(r), &rect));
        // The fraction of 1.9 is cut off, not rounded. The far edges come from the sizes, 1 + 10 =
        // 11 and 2 + 4 = 6, without the scaling by 20 that matrix offsets get.
        EXPECT_EQ(rect.xmin, 1);
        EXPECT_EQ(rect.xmax, 11);
        EXPECT_EQ(rect.ymax, 6);
        ASSERT_TRUE(player->raz1()->toRectangle(Raz1Value::fromObject(r), &rect));
        EXPECT_EQ(rect.ymin, 2);
    });
}

// Answers with the method number it was called with, so the caller can see which number reached
// the handler.
void recordMethod(Raz1NativeCall& call) { call.result = Raz1Value::fromSmallInt(int32_t(call.methodNumber)); }

TEST_F(LegacyValues, NativeClassTable) {
    inPlayer([&] {
        // The -7 is a marker: for an unknown class makeNativeFunction must leave its output
        // untouched, so callers have to set it beforehand.
        Raz1Value unknown = Raz1Value::fromSmallInt(-7);
        player->raz1()->makeNativeFunction(1104, 0, Raz1PlayerState::NativeFunctionKind::Plain, &unknown);
        EXPECT_EQ(unknown.integerValue(), -7);  // 1104 is not a class
        uintptr_t cached = 0;
        EXPECT_TRUE(player->raz1()->nativeClassIndexCache.lookup(1104, &cached));
        // A failed search is cached too, as -1. The map holds unsigned words, so the value has to
        // be cast back to signed to be recognised.
        EXPECT_EQ(intptr_t(cached), -1);
        // This time the class number is already in the cache as a miss, and the output must stay
        // untouched on that path as well.
        player->raz1()->makeNativeFunction(1104, 0, Raz1PlayerState::NativeFunctionKind::Plain, &unknown);
        EXPECT_EQ(unknown.integerValue(), -7);
        Raz1Value a, b;
        player->raz1()->makeNativeFunction(2150, 3, Raz1PlayerState::NativeFunctionKind::Plain, &a);
        player->raz1()->makeNativeFunction(2151, 3, Raz1PlayerState::NativeFunctionKind::Plain, &b);
        ASSERT_TRUE(a.isObject() && b.isObject());
        // Two class numbers may share one handler. The method number travels with the function
        // object as its native data.
        EXPECT_EQ(a.object()->callHandler(), b.object()->callHandler());
        EXPECT_EQ(a.object()->nativeData(), 3u);
        // "ASnative" and "ASconstructor" on the global object.
        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Value asnative, asconstructor;
        ASSERT_TRUE(player->raz1()->getMember(global, name("ASnative"), &asnative, 0, nullptr));
        ASSERT_TRUE(player->raz1()->getMember(global, name("ASconstructor"), &asconstructor, 0, nullptr));
        // The arguments are the class number and then the method number, so the function made
        // carries 2 as its native data.
        Raz1Value args[2] = {Raz1Value::fromSmallInt(250), Raz1Value::fromSmallInt(2)};
        Raz1Value plain = player->raz1()->callMethod(asnative.object(), Raz1Value::undefined(), 2, args);
        ASSERT_TRUE(plain.isObject());
        EXPECT_TRUE(plain.object()->isCallable());
        EXPECT_EQ(plain.object()->nativeData(), 2u);
        // This is what separates the two globals: a function from ASnative has no prototype, while
        // ASconstructor adds one whose "constructor" leads back to the function.
        EXPECT_EQ(plain.object()->findMember(name("prototype"), NameCase::Sensitive), nullptr);
        Raz1Value ctor = player->raz1()->callMethod(asconstructor.object(), Raz1Value::undefined(), 2, args);
        ASSERT_TRUE(ctor.isObject());
        Raz1Value proto, back;
        ASSERT_TRUE(player->raz1()->getMember(ctor.object(), name("prototype"), &proto, 0, nullptr));
        ASSERT_TRUE(player->raz1()->getMember(proto.object(), name("constructor"), &back, 0, nullptr));
        EXPECT_EQ(back.object(), ctor.object());
        // With the class number alone no function is made and the call returns undefined.
        EXPECT_TRUE(player->raz1()->callMethod(asnative.object(), Raz1Value::undefined(), 1, args).isUndefined());
        // A call reaches the dispatch with the method number and arguments.
        Raz1Object* f = function(recordMethod, 77);
        // 77 was given when the function was made, not in the call, and comes back through the
        // handler as the result.
        EXPECT_EQ(player->raz1()->callMethod(f, Raz1Value::undefined(), 0, nullptr).integerValue(), 77);
    });
}

}  // namespace
}  // namespace tuvo
