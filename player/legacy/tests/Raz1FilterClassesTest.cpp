// The legacy filter classes through their natives: constructor defaults,
// the accessors' clamps and steps, gradient entry counts, the convolution
// divisor, clone, and the wrapping of a filter record; the record they
// keep is the one the renderer reads.
#include <cmath>
#include <string>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1Filters.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Native class numbers, the first argument of each native call below. kGradient serves two
// filters, told apart by the constructor's method number, and kFilterBase carries the clone
// method, which is called on a receiver made by another class.
constexpr uint32_t kDropShadow = 1101, kBlur = 1102, kGlow = 1103, kBevel = 1107, kGradient = 1108,
                   kConvolution = 1109, kColorMatrix = 1110, kDisplacement = 1111, kFilterBase = 1112;

// Drives the filters by class and method number, so no script class has to be registered except
// where a test looks one up by name. In this fixture a readable property takes a pair of methods:
// the getter at n and the setter at n + 1.
class LegacyFilters : public LegacyPlayer {
protected:
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv,
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        return testing::callNative(player, cls, method, self, std::move(argv), kind);
    }
    // Runs a constructor on a fresh plain object and returns the call's result, which is the
    // filter the tests go on to use. Method 0 is the usual constructor; 1000 picks the gradient
    // bevel.
    Raz1Value make(uint32_t cls, std::vector<Raz1Value> argv, uint32_t method = 0) {
        return native(cls, method, Raz1Value::fromObject(player->raz1()->newObject()), std::move(argv),
                      Raz1PlayerState::CallKind::Construct);
    }
    // Takes the number straight from the result without converting it, so it suits numeric
    // properties only. Strings and flags are read through native() with text() or booleanValue().
    double get(uint32_t cls, Raz1Value f, uint32_t getter) { return native(cls, getter, f, {}).numberValue(); }
    void set(uint32_t cls, Raz1Value f, uint32_t getter, Raz1Value v) { native(cls, getter + 1, f, {v}); }
    Raz1Value number(double x) { return player->raz1()->newNumber(x); }
    Raz1Value array(std::vector<double> values) {
        Raz1Object* a = player->raz1()->newArray();
        for (double v : values)
            a->push(number(v), 0);
        return Raz1Value::fromObject(a);
    }
    // Reads a script array back in index order. A null object pointer gives an empty vector, so a
    // missing array shows up as a wrong size or content in the comparison.
    std::vector<double> numbers(Raz1Value a) {
        std::vector<double> out;
        Raz1Object* o = a.object();
        for (int32_t i = 0; o && i < o->getLength(); ++i) {
            Raz1Value v;
            o->getElement(i, &v);
            out.push_back(v.numberValue());
        }
        return out;
    }
};

// One round trip through an accessor pair: stored goes in through getter + 1, and readBack is what
// the getter must then answer.
struct AccessorCase {
    const char* name;
    uint32_t getter;  // DropShadowFilter accessor
    double stored;
    double readBack;
};

TEST_F(LegacyFilters, DropShadowAccessorsClampAndStep) {
    // The angle keeps the remainder of a full turn with its sign: 370 gives 10, while -30 stays
    // -30. Alpha is held in steps of 1/255 and cut down: 0.5 x 255 = 127.5 becomes 127, so 127/255
    // comes back and not 0.5. A colour loses everything above its low 24 bits.
    const AccessorCase cases[] = {
        {"angle370", 3, 370, 10},       {"angleMinus30", 3, -30, -30},   {"alphaHalf", 7, 0.5, 127.0 / 255},
        {"alphaAboveOne", 7, 3, 1},     {"strength300", 19, 300, 255},   {"strengthHalf", 19, 0.5, 0.5},
        {"quality20", 9, 20, 15},       {"qualityMinus1", 9, -1, 0},     {"blurAbove255", 15, 300, 255},
        {"blurNegative", 17, -4, 0},    {"distanceUnclamped", 1, -900, -900},
        {"colorLow24Bits", 5, double(0x7F123456), 0x123456},
    };
    inPlayer([&] {
        // Each case gets a new filter, so a value left by one accessor cannot affect the next
        // case.
        for (const AccessorCase& c : cases) {
            Raz1Value f = make(kDropShadow, {});
            set(kDropShadow, f, c.getter, number(c.stored));
            // The tolerance only absorbs floating-point noise. One alpha step is about 0.0039, so
            // a result one step off still fails.
            EXPECT_NEAR(get(kDropShadow, f, c.getter), c.readBack, 1e-9) << c.name;
        }
    });
}

TEST_F(LegacyFilters, ConstructorsTakeTheirDefaults) {
    inPlayer([&] {
        Raz1Value shadow = make(kDropShadow, {});
        ASSERT_EQ(shadow.object()->kind(), 28);
        const FilterRecord* r = legacyFilterRecord(shadow);
        // Stops here on a null record, because the loop below reads through the pointer.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, FilterKind::DropShadow);
        // The record holds plain numbers in every slot: the angle stays in degrees, and the flags
        // at the end are 0 for false.
        const double shadowDefaults[] = {4, 45, 0, 1, 4, 4, 1, 1, 0, 0, 0};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(r->values[i], shadowDefaults[i]) << i;

        Raz1Value glow = make(kGlow, {});
        EXPECT_EQ(get(kGlow, glow, 1), 0xFF0000);
        EXPECT_EQ(get(kGlow, glow, 11), 6);  // blurX
        EXPECT_EQ(get(kGlow, glow, 15), 2);  // strength

        // Given arguments in order; the rest default.
        Raz1Value blur = make(kBlur, {number(10)});
        EXPECT_EQ(get(kBlur, blur, 1), 10);
        EXPECT_EQ(get(kBlur, blur, 3), 4);
        EXPECT_EQ(get(kBlur, blur, 5), 1);

        Raz1Value bevel = make(kBevel, {});
        EXPECT_EQ(get(kBevel, bevel, 5), 0xFFFFFF);
        // The type is set as a string through 24 and read back as one through 23.
        EXPECT_EQ(text(native(kBevel, 23, bevel, {})), "inner");
        // The words are set one after another on the same bevel, so each starts from the type the
        // previous one left: "sideways" arrives while the type is "full".
        for (auto [type, expected] : {std::pair{"outer", "outer"}, {"full", "full"}, {"sideways", "full"},
                                      {"inner", "inner"}}) {
            native(kBevel, 24, bevel, {name(type)});
            EXPECT_EQ(text(native(kBevel, 23, bevel, {})), expected) << type;
        }

        // Only new on a plain object makes a filter.
        Raz1Value plainCall = native(kBlur, 0, Raz1Value::fromObject(player->raz1()->newObject()), {});
        // The default call kind is Call, so this is the constructor run without new; it answers
        // undefined even though the receiver is a plain object.
        EXPECT_TRUE(plainCall.isUndefined());
        Raz1Value onArray = native(kBlur, 0, Raz1Value::fromObject(player->raz1()->newArray()), {},
                                   Raz1PlayerState::CallKind::Construct);
        // The array comes back as it was: its kind is still that of an array, not of a blur
        // filter.
        EXPECT_EQ(onArray.object()->kind(), kRaz1KindArray);
        // An accessor of one class does nothing on another's instance.
        EXPECT_TRUE(native(kGlow, 1, blur, {}).isUndefined());
    });
}

TEST_F(LegacyFilters, HideObjectAndFlagsReadAsBooleans) {
    inPlayer([&] {
        // The last three arguments are inner, knockout and hideObject. Knockout is passed as the
        // number 0 to show that it still reads back as a boolean.
        Raz1Value f = make(kDropShadow, {number(4), number(45), number(0), number(1), number(4), number(4),
                                         number(1), number(1), Raz1Value::fromBool(true), number(0),
                                         Raz1Value::fromBool(true)});
        EXPECT_TRUE(native(kDropShadow, 11, f, {}).booleanValue());   // inner
        EXPECT_FALSE(native(kDropShadow, 13, f, {}).booleanValue());  // knockout
        EXPECT_TRUE(native(kDropShadow, 21, f, {}).booleanValue());   // hideObject
        native(kDropShadow, 22, f, {number(0)});
        EXPECT_FALSE(native(kDropShadow, 21, f, {}).booleanValue());
        // A setter without an argument does nothing.
        native(kDropShadow, 12, f, {});
        EXPECT_TRUE(native(kDropShadow, 11, f, {}).booleanValue());
    });
}

TEST_F(LegacyFilters, GradientEntriesFollowColoursAlphasAndRatios) {
    inPlayer([&] {
        // Twenty entries are more than a gradient keeps, which is 16. The same array also serves
        // as ratios, where all but the first value lie far above 255.
        std::vector<double> twenty(20);
        for (int i = 0; i < 20; ++i)
            twenty[size_t(i)] = 0x010101 * i;
        Raz1Value f = make(kGradient, {number(4), number(45), array(twenty), array({0.5, 0.25}), array(twenty)});
        ASSERT_EQ(f.object()->kind(), 32);
        // The count is the colours' own, cut from 20 to 16. The alpha array has two entries but
        // does not shorten it.
        EXPECT_EQ(numbers(native(kGradient, 5, f, {})).size(), 16u);
        // Alphas: value x 255 rounded, 255 past the array's end.
        std::vector<double> alphas = numbers(native(kGradient, 7, f, {}));
        ASSERT_EQ(alphas.size(), 16u);
        // Rounding goes to the nearest step here: 0.5 x 255 = 127.5 becomes 128 and 0.25 x 255 =
        // 63.75 becomes 64. The drop shadow's alpha is cut down instead and gives 127 for the same
        // 0.5.
        EXPECT_DOUBLE_EQ(alphas[0], 128.0 / 255);
        EXPECT_DOUBLE_EQ(alphas[1], 64.0 / 255);
        EXPECT_EQ(alphas[2], 1);
        // Setting ratios clamps each to 0..255, so 300 becomes 255 and -5 becomes 0. It also sets
        // the entry count for the whole gradient: the four ratios cut the 16 colours to 4.
        native(kGradient, 10, f, {array({0, 300, -5, 128})});
        EXPECT_EQ(numbers(native(kGradient, 9, f, {})), (std::vector<double>{0, 255, 0, 128}));
        EXPECT_EQ(numbers(native(kGradient, 5, f, {})).size(), 4u);
        // Looks at the record itself, so the shorter count is known to be stored there and not
        // just applied by the getters.
        EXPECT_EQ(legacyFilterRecord(f)->lists[1].size(), 4u);
        // A null alpha list makes every entry opaque; a number changes nothing.
        native(kGradient, 8, f, {Raz1Value::null()});
        // The first two alphas were 128/255 and 64/255 until now, so reading 1 four times shows
        // that null really replaced them.
        EXPECT_EQ(numbers(native(kGradient, 7, f, {})), (std::vector<double>(4, 1.0)));
        native(kGradient, 8, f, {number(0)});
        EXPECT_EQ(numbers(native(kGradient, 7, f, {})), (std::vector<double>(4, 1.0)));

        // Same class number, other constructor: the object gets kind 33 instead of 32 and the
        // record is marked as a bevel, while the accessors stay shared.
        Raz1Value bevel = make(kGradient, {}, 1000);
        ASSERT_EQ(bevel.object()->kind(), 33);
        EXPECT_EQ(legacyFilterRecord(bevel)->kind, FilterKind::GradientBevel);
        EXPECT_EQ(text(native(kGradient, 21, bevel, {})), "inner");
    });
}

TEST_F(LegacyFilters, ConvolutionDivisorAndMatrixSize) {
    inPlayer([&] {
        Raz1Value f = make(kConvolution, {number(3), number(3), array(std::vector<double>(9, 1))});
        // No divisor was passed, so nine entries of 1 add up to 9.
        EXPECT_EQ(get(kConvolution, f, 7), 9);  // divisor: the matrix's sum
        EXPECT_EQ(get(kConvolution, f, 17), 0);  // alpha without a colour
        // A given divisor stays; a colour without an alpha is opaque.
        Raz1Value g = make(kConvolution, {number(2), number(2), array({1, 2, 3, 4}), number(2), number(0),
                                          Raz1Value::fromBool(true), Raz1Value::fromBool(true), number(0x10203040)});
        // The matrix adds up to 10, so a divisor of 2 can only be the one passed in.
        EXPECT_EQ(get(kConvolution, g, 7), 2);
        // The top byte 0x10 is dropped from the colour and is not taken as alpha either, since the
        // alpha read next is 1 and not 16/255.
        EXPECT_EQ(get(kConvolution, g, 15), 0x203040);
        EXPECT_EQ(get(kConvolution, g, 17), 1);
        // The sides clamp to 0..15 and size the matrix, missing entries 0.
        set(kConvolution, g, 1, number(40));
        EXPECT_EQ(get(kConvolution, g, 1), 15);
        // One side is now 15 and the other is still 2, so the matrix is read back with 15 x 2 = 30
        // entries.
        EXPECT_EQ(numbers(native(kConvolution, 5, g, {})).size(), 30u);
        set(kConvolution, g, 1, number(3));
        native(kConvolution, 6, g, {array({1, 2})});
        // 3 x 2 = 6 entries: the two given, then zeros. The 3 and 4 from the constructor's matrix
        // do not survive a shorter array.
        EXPECT_EQ(numbers(native(kConvolution, 5, g, {})), (std::vector<double>{1, 2, 0, 0, 0, 0}));
    });
}

TEST_F(LegacyFilters, ColorMatrixDefaultsToIdentityAndFillsWithZeros) {
    inPlayer([&] {
        Raz1Value f = make(kColorMatrix, {});
        // The matrix has four rows of five, so the diagonal sits at 0, 6, 12 and 18, and the fifth
        // column is 0.
        std::vector<double> identity(20, 0);
        for (int i : {0, 6, 12, 18})
            identity[size_t(i)] = 1;
        EXPECT_EQ(numbers(native(kColorMatrix, 1, f, {})), identity);
        // A short array replaces the whole matrix. The ones at 6, 12 and 18 must turn to 0 and not
        // remain from the identity.
        native(kColorMatrix, 2, f, {array({0.5, 2})});
        std::vector<double> set(20, 0);
        set[0] = 0.5;
        set[1] = 2;
        EXPECT_EQ(numbers(native(kColorMatrix, 1, f, {})), set);
    });
}

TEST_F(LegacyFilters, DisplacementMapModesPointAndBitmap) {
    inPlayer([&] {
        Raz1Value f = make(kDisplacement, {});
        EXPECT_EQ(text(native(kDisplacement, 13, f, {})), "wrap");
        // Mode names are matched with their case. "CLAMP" is set while the mode is "color" and
        // reads back as "wrap", so an unknown word falls back to the default and does not leave
        // the old mode in place.
        for (auto [mode, expected] : {std::pair{"clamp", "clamp"}, {"ignore", "ignore"}, {"color", "color"},
                                      {"CLAMP", "wrap"}}) {
            native(kDisplacement, 14, f, {name(mode)});
            EXPECT_EQ(text(native(kDisplacement, 13, f, {})), expected) << mode;
        }
        set(kDisplacement, f, 9, number(1e6));
        // The scale is limited to 65535 either way, so a million is cut to the limit and keeps its
        // sign.
        EXPECT_EQ(get(kDisplacement, f, 9), 65535);
        set(kDisplacement, f, 11, number(-1e6));
        EXPECT_EQ(get(kDisplacement, f, 11), -65535);
        // The point is read from "x" and "y".
        Raz1Object* point = player->raz1()->newObject();
        // Only x is set. The missing y has to come out as 0, and the two halves land in different
        // places of the record: x in values[1], y in pointY.
        point->setMemberNumber("x", 7);
        native(kDisplacement, 4, f, {Raz1Value::fromObject(point)});
        EXPECT_EQ(legacyFilterRecord(f)->values[1], 7);
        EXPECT_EQ(legacyFilterRecord(f)->pointY, 0);
        // Without a Point class there is no point object to answer with.
        EXPECT_TRUE(native(kDisplacement, 3, f, {}).isUndefined());

        // The map: a valid legacy BitmapData only; the record holds it.
        auto* bitmap = new BitmapDataCore;
        ASSERT_TRUE(bitmap->construct(4, 4, true, 0));
        Raz1Object* legacyBitmap = player->raz1()->newObject();
        // Builds the script side of a bitmap by hand: the kind marks the object as a BitmapData,
        // the native data points to the core, and the handler is the one that releases such a
        // peer.
        legacyBitmap->setKind(kRaz1KindBitmapData);
        legacyBitmap->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
        legacyBitmap->setNativeHandler(&Raz1Geometry::releaseBitmapDataPeer);
        // The plain object goes first, while the map is still empty, so a null map afterwards
        // shows that it was refused.
        native(kDisplacement, 2, f, {Raz1Value::fromObject(player->raz1()->newObject())});
        EXPECT_EQ(legacyFilterRecord(f)->map(), nullptr);
        native(kDisplacement, 2, f, {Raz1Value::fromObject(legacyBitmap)});
        EXPECT_EQ(legacyFilterRecord(f)->map(), bitmap);
        // One reference belongs to the script object and one to the filter's record; the test
        // takes none for itself.
        EXPECT_EQ(bitmap->references(), 2);
    });
}

TEST_F(LegacyFilters, CloneIsIndependentOfItsSource) {
    inPlayer([&] {
        // A prototype made for this test, so that finding it on the copy shows it was taken from
        // the source object.
        Raz1Object* proto = player->raz1()->newObject();
        Raz1Value blur = make(kBlur, {number(8)});
        blur.object()->setProto(Raz1Value::fromObject(proto), 0);
        // Clone is called through the base class number, and the copy still gets the receiver's
        // own kind, 29 for a blur.
        Raz1Value copy = native(kFilterBase, 1, blur, {});
        ASSERT_TRUE(copy.isObject());
        EXPECT_EQ(copy.object()->kind(), 29);
        EXPECT_EQ(copy.object()->getProto(), proto);
        set(kBlur, copy, 1, number(2));
        // Both sides are read after the change: the copy has to take the 2 and the source has to
        // keep its 8, which fails if they share one record.
        EXPECT_EQ(get(kBlur, copy, 1), 2);
        EXPECT_EQ(get(kBlur, blur, 1), 8);
        // Not a filter: nothing.
        EXPECT_TRUE(native(kFilterBase, 1, Raz1Value::fromObject(player->raz1()->newObject()), {}).isUndefined());
    });
}

TEST_F(LegacyFilters, WrappingARecordNeedsTheClassUnderZarvelFilters) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        FilterRecord record;
        record.kind = FilterKind::Glow;
        record.values[0] = 0x00FF00;
        Raz1Value plain;
        // With no class registered yet the result is still an object, but a plain one without a
        // filter's kind.
        player->raz1()->wrapNativeFilter(record, plain);
        ASSERT_TRUE(plain.isObject());
        EXPECT_EQ(plain.object()->kind(), kRaz1KindObject);

        Raz1Object* global = player->raz1()->currentGlobalObject();
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* filters = player->raz1()->newObject();
        Raz1Value glowClass;
        // Makes a function for the same native constructor that make() calls. It must be reachable
        // as zarvel.filters.GlowFilter from the global object before the next wrap.
        player->raz1()->makeNativeFunction(kGlow, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &glowClass);
        global->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("filters", Raz1Value::fromObject(filters), 0);
        filters->setMemberByName("GlowFilter", glowClass, 0);
        Raz1Value wrapped;
        // The same record is wrapped again and now becomes a glow, so the class is looked up at
        // each wrap and the earlier miss is not remembered.
        player->raz1()->wrapNativeFilter(record, wrapped);
        ASSERT_EQ(wrapped.object()->kind(), 30);
        EXPECT_EQ(get(kGlow, wrapped, 1), 0x00FF00);
        // Its own copy of the record.
        record.values[0] = 0;
        EXPECT_EQ(get(kGlow, wrapped, 1), 0x00FF00);
    });
}

TEST_F(LegacyFilters, FilterListsAreCopiedFromArraysAndMadeBackInOrder) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Value blur = make(kBlur, {number(8)});
        Raz1Value glow = make(kGlow, {number(0x00FF00)});
        Raz1Object* a = player->raz1()->newArray();
        a->push(number(3), 0);
        a->push(Raz1Value::fromObject(player->raz1()->newObject()), 0);
        a->push(blur, 0);
        a->push(glow, 0);
        // Whatever the list held goes; a number and a plain object are skipped.
        FilterList list(3);
        setFromRaz1Array(list, Raz1Value::fromObject(a));
        // Four elements went in and two records come out, with the skipped ones leaving no gaps:
        // the blur moves from index 2 to 0.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].kind, FilterKind::Blur);
        EXPECT_EQ(list[0].values[0], 8);
        EXPECT_EQ(list[1].kind, FilterKind::Glow);
        EXPECT_EQ(list[1].values[0], 0x00FF00);
        // A copy: a later change of the script object does not reach it.
        set(kBlur, blur, 1, number(2));
        EXPECT_EQ(list[0].values[0], 8);
        // A value that is not an array empties the list; the two records from before do not stay.
        setFromRaz1Array(list, number(4));
        EXPECT_TRUE(list.empty());

        // Both classes are put in place before the list is turned back into an array, because a
        // record whose class cannot be found becomes a plain object.
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* filters = player->raz1()->newObject();
        Raz1Value blurClass, glowClass;
        player->raz1()->makeNativeFunction(kBlur, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &blurClass);
        player->raz1()->makeNativeFunction(kGlow, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &glowClass);
        player->raz1()->currentGlobalObject()->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("filters", Raz1Value::fromObject(filters), 0);
        filters->setMemberByName("BlurFilter", blurClass, 0);
        filters->setMemberByName("GlowFilter", glowClass, 0);
        list.clear();
        // Glow goes in before blur, the reverse of the first array, so a result in that earlier
        // order would fail the kind checks below.
        list.push_back(*legacyFilterRecord(glow));
        list.push_back(*legacyFilterRecord(blur));
        Raz1Value back = toRaz1Array(player, list);
        ASSERT_TRUE(back.isObject());
        ASSERT_EQ(back.object()->getLength(), 2);
        Raz1Value first, second;
        ASSERT_TRUE(back.object()->getElement(0, &first));
        ASSERT_TRUE(back.object()->getElement(1, &second));
        EXPECT_EQ(first.object()->kind(), 30);
        EXPECT_EQ(second.object()->kind(), 29);
        // The array holds a newly made object, not the one the record came from. Its first value
        // is 2, not 8, because the record was copied after the script object had been changed.
        EXPECT_NE(second.object(), blur.object());
        EXPECT_EQ(get(kBlur, second, 1), 2);
    });
}

}  // namespace
}  // namespace tuvo
