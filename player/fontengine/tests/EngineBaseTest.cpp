/*
 * Pins exact results of the engine's base helpers: error words, fixed-point arithmetic, bounded
 * strings, small matrices and the growable array. The arithmetic tests run tables of a computed
 * value beside the wanted one, which fixes rounding, saturation and division by zero to the last
 * bit. An array is bound to the caller's error word at init and reports there, and a recorded
 * error stays until the caller clears it. The array tests end with a reset, which brings the
 * capacity back to zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/GrowableArray.h"

namespace tuvo {
namespace {

// A code packs its first argument from bit 16 up, the module in bits 8 to 15 and the kind in the
// low byte: 3, 2 and 6 make 0x30206. The later 0x642B01 must not replace it, so the word still
// names the first failure after a chain of calls.
TEST(EngineBase, FirstErrorWins) {
    recordEngineError(nullptr, 5);  // no word: nothing happens
    int32_t word = 0;
    recordEngineError(&word, engineErrorCode(3, 2, kEngineInconsistentTable));
    recordEngineError(&word, 0x642B01);
    EXPECT_EQ(word, 0x30206);
    EXPECT_EQ(engineErrorKind(word), 6);
    EXPECT_EQ(engineErrorModule(word), 2);
}

// Ties are the delicate cases. -1 times 32768 is -0.5 in 16.16 and rounds up to 0. mulDiv takes
// -7.5 to -7 but, with operands around 1 << 22, takes -1.5 to -2, so negating an input need not
// just negate the result. A zero divisor gives the extreme of the numerator's sign. The units
// helpers count 2048 as one.
TEST(EngineBase, SixteenDotSixteenHelpers) {
    struct Case {
        int32_t got, want;
    } cases[] = {
        {fixedMul(65536, 65536), 65536},
        {fixedMul(-1, 32768), 0},
        {fixedMul(0x7FFFFFFF, 0x7FFFFFFF), INT32_MAX},
        {fixedMul(INT32_MIN, 0x7FFFFFFF), INT32_MIN},
        {fixedDiv(5, 0), INT32_MAX},
        {fixedDiv(-5, 0), INT32_MIN},
        {fixedDiv(1, 2), 32768},
        {fixedDiv(-3, 2), -98304},
        {fixedDiv(0x40000000, 1), INT32_MAX},
        {unitsMul(2048, 3), 3},
        {unitsMul(1, 1024), 1},
        {unitsDiv(3, 2), 3072},
        {mulDiv(3, 5, 2), 8},
        {mulDiv(-3, 5, 2), -7},
        {mulDiv(1, 1, 0), INT32_MAX},
        {mulDiv(-1, 1, 0), INT32_MIN},
        {mulDiv(3 << 21, 1, 1 << 22), 2},
        {mulDiv(-(3 << 21), 1, 1 << 22), -2},
        {mulDiv27(3 << 26, 1, 1 << 27), 2},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// The first differing byte decides a comparison before the lengths do. A copy that exactly fills
// the destination succeeds, so no room is kept for a terminating zero and callers must carry the
// length.
TEST(EngineBase, StringHelpers) {
    EXPECT_EQ(boundedLength(nullptr, 9), 0u);
    EXPECT_EQ(boundedLength("abc", 2), 2u);
    EXPECT_EQ(boundedLength("abc", 9), 3u);
    const uint8_t a[] = {'a', 'b'}, b[] = {'a', 'c', 'd'};
    EXPECT_EQ(compareBounded(a, 2, b, 3), -1);
    EXPECT_EQ(compareBounded(b, 3, a, 2), 1);
    char dst[2];
    EXPECT_EQ(copyChecked(nullptr, 2, "x", 1), -1);
    EXPECT_EQ(copyChecked(dst, 2, "xyz", 3), -2);
    EXPECT_EQ(copyChecked(dst, 2, "xy", 2), 0);
}

// The two wide divisions treat negative ties differently: divWide turns -1.5 into -1, mulDivWide
// into -2. Zero divisors saturate by sign, except in divF2Dot14, which gives 0.
TEST(FixedPoint, RoundingAndSaturation) {
    struct Case {
        int64_t got, want;
    } cases[] = {
        {fixedMul30(1 << 29, 1), 1},
        {fixedMul30(-(1 << 29), 1), 0},
        {fixedDiv30(1, 0), INT32_MAX},
        {fixedDiv30(-1, 0), INT32_MIN},
        {divWide(-3, 2), -1},
        {divWide(3, 2), 2},
        {divWide(int64_t(1) << 62, 3), INT32_MAX},
        {mulDivWide(3, 1, 2), 2},
        {mulDivWide(-3, 1, 2), -2},
        {mulDivWide(1, 1, 0), INT32_MAX},
        {mulF2Dot14(1 << 14, 5), 5},
        {mulF26Dot6(64, 64), 64},
        {mulF26Dot6(-100000, 64), -100000},
        {divF26Dot6(64, 0), INT32_MAX},
        {divF26Dot6(-64, 0), INT32_MIN},
        {divF26Dot6(64, 128), 32},
        {divF2Dot14(1, 0), 0},
        {divF2Dot14(1, 2), 8192},
        {sqrt2Dot30(1 << 30), 1 << 30},
        {sqrt2Dot30(-1), INT32_MIN},
        {sqrtWide((int64_t(3) << 32) * 3 + (int64_t(4) << 32) * 4), 5 << 16},
        {floorToMultipleOf3(-1), -3},
        {ceilToMultipleOf3(-1), 0},
        {ceilToMultipleOf3(4), 6},
        {floorToMultipleOf3(6), 6},
        {log2Exact(64), 6},
        {log2Exact(65), -1},
        {trailingZeros(8), 3},
        {maxAbs(-7, 3), 7},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    WideProduct p = mulWide(-1, 1);
    EXPECT_EQ(p.high, -1);
    EXPECT_EQ(p.low, 0xFFFFFFFFu);
}

TEST(FixedPoint, UnitVectors) {
    int32_t x, y;
    // A zero vector has no direction, so the x axis stands in for it and callers get a unit vector
    // even then.
    normalizeToUnit2Dot14(0, 0, &x, &y);
    EXPECT_EQ(x, 0x4000);
    EXPECT_EQ(y, 0);
    normalizeToUnit2Dot14(3, 4, &x, &y);
    EXPECT_EQ(x, 9830);  // 0.6 in 2.14
    EXPECT_EQ(y, 13107);
    normalizeToUnit2Dot14(-5000000, 0, &x, &y);
    EXPECT_EQ(x, -0x4000);
    EXPECT_EQ(y, 0);
}

TEST(FixedPoint, MatrixPredicates) {
    Matrix2x3 quarter = {0, kFixedOne, -kFixedOne, 0, 0, 0};
    EXPECT_EQ(quarterTurnOf(quarter), 1);
    Matrix2x3 identity = {kFixedOne, 0, 0, kFixedOne, 0, 0};
    EXPECT_EQ(quarterTurnOf(identity), 0);
    EXPECT_TRUE(isIdentity2x2(identity));
    EXPECT_TRUE(isUniformScale(identity));
    EXPECT_FALSE(hasOffDiagonal(identity));
    EXPECT_FALSE(hasOffDiagonal(quarter));  // a pure quarter turn has no scale to skew
    EXPECT_TRUE(hasOffDiagonal(Matrix2x3{kFixedOne, 0, kFixedOne / 4, kFixedOne, 0, 0}));
    Matrix2x3 flip = {-kFixedOne, 0, 0, kFixedOne, 0, 0};
    EXPECT_TRUE(isUnitAxisFlip(flip));
    EXPECT_FALSE(isPositiveAxisScale(flip));
    Matrix2x3 scaled = identity;
    scaleMatrixForSize(72 << 16, 2, 3, &scaled);  // 72 pt at 2 and 3 dots per point
    EXPECT_EQ(scaled.m00, 2 * kFixedOne);
    EXPECT_EQ(scaled.m11, 3 * kFixedOne);
    Matrix2x3 composed;
    // The first matrix is 2.30 and the second 16.16, and the product comes out in 16.16: a half
    // times 4 gives m00 = 2, and a half times 1 gives m10 = 0.5.
    Matrix2x3 m30 = {kFixed30One / 2, 0, 0, kFixed30One / 2, 0, 0};
    Matrix2x3 k = {4 * kFixedOne, 0, kFixedOne, 4 * kFixedOne, 0, 0};
    composeMatrix30(&composed, m30, k);
    EXPECT_EQ(composed.m00, 2 * kFixedOne);
    EXPECT_EQ(composed.m10, kFixedOne / 2);
    EXPECT_EQ(composed.m11, 2 * kFixedOne);
}

TEST(GrowableArray, GrowsGeometricallyAndKeepsContents) {
    int32_t err = 0;
    GrowableArray a;
    GrowableArray::init(&a, defaultEngineAllocator(), &err, sizeof(int));
    std::vector<uint64_t> capacities;
    for (int i = 0; i < 25; i++) {
        GrowableArray::append(&a, &i);
        if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{10, 30}));
    for (int i = 0; i < 25; i++) EXPECT_EQ(a.items<int>()[i], i);
    int x = 99;
    GrowableArray::insertAt(&a, 25, &x);  // at the count: appends
    EXPECT_EQ(a.items<int>()[25], 99);
    GrowableArray::insertAt(&a, 0, &x);
    EXPECT_EQ(a.items<int>()[0], 99);
    EXPECT_EQ(a.items<int>()[1], 0);
    // Index 26 has to go first: with 27 items it is the last, but after removing index 0 it would
    // be out of range.
    GrowableArray::removeAt(&a, 26);  // the last: no move
    GrowableArray::removeAt(&a, 0);
    EXPECT_EQ(a.count, 25u);
    EXPECT_EQ(a.items<int>()[24], 24);
    EXPECT_EQ(err, 0);
    GrowableArray::reset(&a);
    EXPECT_EQ(a.capacity, 0u);
    GrowableArray::append(&a, &x);
    EXPECT_EQ(a.capacity, 10u);
    GrowableArray::reset(&a);
}

TEST(GrowableArray, ResizeReservesExactlyAndBadIndicesReport) {
    int32_t err = 0;
    GrowableArray a;
    GrowableArray::init(&a, defaultEngineAllocator(), &err, 8);
    GrowableArray::resize(&a, 3);
    EXPECT_EQ(a.capacity, 3u);
    EXPECT_EQ(a.growthStep, 10u);
    GrowableArray::at(&a, 3);
    // An index equal to the count is already out of range. The top part of the code differs for
    // each operation below, which tells them apart.
    EXPECT_EQ(err, 0x982B02);
    struct Case {
        void (*op)(GrowableArray*);
        int32_t code;
    } cases[] = {
        {[](GrowableArray* g) { GrowableArray::insertAt(g, 5, "12345678"); }, 0xD62B02},
        {[](GrowableArray* g) { GrowableArray::removeAt(g, 3); }, 0xF72B02},
        {[](GrowableArray* g) { GrowableArray::reserve(g, 1); }, 0x5B2B02},
    };
    for (const Case& c : cases) {
        // Without this the code left by the call before would stay and hide the new one.
        err = 0;
        c.op(&a);
        EXPECT_EQ(err, c.code);
    }
    EXPECT_EQ(a.count, 1u);  // the reserve below the count cut it
    GrowableArray::reset(&a);
}

TEST(GrowableArray, LimitStopsGrowth) {
    int32_t err = 0;
    GrowableArray a;
    GrowableArray::init(&a, defaultEngineAllocator(), &err, 4);
    // Capacity would go from 10 to 30 on the eleventh append. The limit must cut that step to 15,
    // not refuse it, so 15 items fit and the last five appends only report.
    a.limit = 15;
    for (int i = 0; i < 20; i++) GrowableArray::append(&a, &i);
    EXPECT_EQ(a.count, 15u);
    EXPECT_EQ(engineErrorKind(err), kEngineLimitExceeded);
    GrowableArray::reset(&a);
}

}  // namespace
}  // namespace tuvo
