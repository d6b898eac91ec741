/*
 * Checks the codec's arithmetic kernels in isolation: quantiser, block transforms, overlap filters
 * and coded-block-pattern prediction. Three kinds of evidence are used: forward and inverse steps
 * must cancel exactly, the forms that handle many blocks must match the plain ones, and some
 * results must equal fixed numbers. The random generators have constant seeds, so a failure
 * repeats on the next run. Most kernels work in place, which is why the tests copy their input
 * before calling them.
 */
#include "player/image/jpegxr/JxrKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tuvo::jxr {
namespace {

// Index 0 gives step 1 even when scaled with a shift of 1, so the divisor is never zero there.
// Elsewhere the shift doubles a scaled step: index 15 goes from 15 to 30.
TEST(JxrKernels, QuantizerSteps)
{
    struct Case {
        int qp;
        bool scaled;
        int shift;
        int32_t step;
    } cases[] = {{0, false, 0, 1}, {0, true, 1, 1}, {5, false, 0, 2}, {40, false, 0, 12}, {60, false, 0, 28},
                 {70, false, 0, 44}, {20, true, 1, 40}, {15, true, 0, 15}, {15, true, 1, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(quantizerStep(c.qp, c.scaled, c.shift), c.step) << c.qp;
}

// The reciprocal quantiser against plain division, for every possible step
// size (up to 31 << 15), on values around the multiples of the step, the
// largest 31-bit magnitudes and ones whose sum with the offset overflows;
// and the rounding examples of a step of 4.
TEST(JxrKernels, QuantizerMatchesDivision)
{
    // The rule in 32-bit arithmetic that wraps on overflow, as the codec's does.
    auto reference = [](int32_t x, int32_t step, int32_t offset) {
        // Widened to 64 bits because the magnitude of INT32_MIN does not fit in 32.
        int64_t magnitude = x < 0 ? -static_cast<int64_t>(x) : x;
        // The sum may wrap to a negative dividend. For x = 0x7FFFFFFF with step 4 and offset 2 it
        // becomes -2147483647, and the quotient is -536870911 although x is positive.
        auto dividend = static_cast<int32_t>(static_cast<uint32_t>(magnitude + offset));
        int32_t q = dividend / step;
        // Negated in 64 bits, since the quotient itself can be INT32_MIN when the step is 1.
        return static_cast<int32_t>(static_cast<uint32_t>(x < 0 ? -static_cast<int64_t>(q) : q));
    };
    std::mt19937 random(11);
    // Takes each step up to 300 and then every 97th, to keep the run short while still reaching
    // large steps.
    for (int32_t step = 1; step <= (31 << 15); step += step < 300 ? 1 : 97) {
        JxrQuantizer deadZone = JxrQuantizer::deadZone(step), rounded = JxrQuantizer::rounded(step);
        // These eleven edge values must stay in front, and their number must match the offset used
        // for the small array below.
        std::vector<int32_t> xs = {0, 1, -1, step - 1, step, step + 1, 0x7FFFFFFF, -0x7FFFFFFF, INT32_MIN,
                                   0x7FFFFFFF - step, 0x3FFFFFFF};
        for (int i = 0; i < 24; i++) {
            // The limit leaves room for the largest multiple plus 1 and the dead-zone offset
            // without passing 0x7FFFFFFF, so none of these values wraps.
            int32_t k = static_cast<int32_t>(random() % (0x7FFFFFFF / step));
            for (int32_t d : {-2, -1, 0, 1})
                xs.push_back(k * step + d), xs.push_back(-(k * step + d));
        }
        for (int32_t x : xs) {
            ASSERT_EQ(deadZone(x), reference(x, step, (3 * step + 1) / 8)) << x << " / " << step;
            ASSERT_EQ(rounded(x), reference(x, step, step / 2)) << x << " / " << step;
        }
        // Whole arrays: without and with a value whose dividend reaches 2^31.
        std::vector<int32_t> small(xs.begin() + 11, xs.end()), all = xs;
        for (std::vector<int32_t>* values : {&small, &all}) {
            std::vector<int32_t> quantized = *values;
            // Overwrites its input, so it works on a copy and the originals remain for computing
            // the expected values.
            deadZone.quantize(quantized.data(), static_cast<int>(quantized.size()));
            for (size_t i = 0; i < values->size(); i++)
                ASSERT_EQ(quantized[i], reference((*values)[i], step, (3 * step + 1) / 8)) << (*values)[i] << " / " << step;
        }
    }
    // For step 4 the dead-zone offset is (3 * 4 + 1) / 8 = 1: 2 gives 3 / 4 = 0 and 3 gives 4 / 4
    // = 1. The rounded form adds 2, so 2 already gives 1. Negative input is handled by magnitude
    // and gets its sign back afterwards.
    JxrQuantizer deadZone = JxrQuantizer::deadZone(4), rounded = JxrQuantizer::rounded(4);
    EXPECT_EQ(deadZone(2), 0);
    EXPECT_EQ(deadZone(3), 1);
    EXPECT_EQ(deadZone(-3), -1);
    EXPECT_EQ(deadZone(6), 1);
    EXPECT_EQ(rounded(2), 1);
    EXPECT_EQ(rounded(-2), -1);
    EXPECT_EQ(rounded(1), 0);
}

// Both ends are included: a range of 255 has 511 possible remainders, which map to -255..255.
std::vector<int32_t> randomValues(std::mt19937& random, int n, int range)
{
    std::vector<int32_t> v(n);
    for (int32_t& x : v)
        x = static_cast<int32_t>(random() % (2 * range + 1)) - range;
    return v;
}

// Lossless coding depends on this: each inverse must undo its forward step to the last bit,
// rounding included. The array carries on from one pair to the next, so each pair again starts
// from the original values.
TEST(JxrKernels, ForwardThenInverseIsTheIdentity)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; round++) {
        int range = round % 2 ? 255 : 1 << 20;
        std::vector<int32_t> v = randomValues(random, 16, range), original = v;
        forwardCore(v.data());
        inverseCore(v.data());
        EXPECT_EQ(v, original);

        // The pointers refer into v, which must not be resized while they are in use.
        int32_t* p[16];
        for (int i = 0; i < 16; i++)
            p[i] = &v[i];
        forwardOverlap4x4(p);
        inverseOverlap4x4(p);
        EXPECT_EQ(v, original);

        forwardOverlap4(p[0], p[1], p[2], p[3]);
        inverseOverlap4(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(v, original);

        // These small operators work on separate elements, so a single comparison at the end
        // covers them all.
        forwardTwoPoint(v[0], v[1]);
        inverseTwoPoint(v[0], v[1]);
        forwardChromaOverlap2(v[4], v[5]);
        inverseChromaOverlap2(v[4], v[5]);
        forwardChromaOverlap2x2(v[6], v[7], v[8], v[9]);
        inverseChromaOverlap2x2(v[6], v[7], v[8], v[9]);
        // This transform is its own inverse, so applying it twice must restore the values.
        transform2x2(v[10], v[11], v[12], v[13]);
        transform2x2(v[10], v[11], v[12], v[13]);
        EXPECT_EQ(v, original);
        // Stops after the first bad round instead of printing up to 2000 similar reports.
        if (::testing::Test::HasFailure())
            break;
    }
}

// Values taken from the reference decoder (JxrDecApp), by files whose
// samples before the overlap filter were chosen: a line of four across a
// block seam at the image's top edge, and a 4 x 4 group around a block corner
// (raster order).
TEST(JxrKernels, FourBlocksAtOnceMatchOneAtATime)
{
    std::mt19937 random(5);
    for (int round = 0; round < 500; round++) {
        int range = round % 2 ? 255 : 1 << 24;
        // Four independent blocks: the single-block transform fills the expected copy, then one
        // call transforms all the others in place.
        int32_t blocks[4][16], expected[4][16];
        for (int lane = 0; lane < 4; lane++) {
            std::vector<int32_t> v = randomValues(random, 16, range);
            std::copy(v.begin(), v.end(), blocks[lane]);
            std::copy(v.begin(), v.end(), expected[lane]);
            forwardCore(expected[lane]);
        }
        forwardCore4(blocks);
        for (int lane = 0; lane < 4; lane++)
            EXPECT_EQ(std::vector<int32_t>(blocks[lane], blocks[lane] + 16),
                      std::vector<int32_t>(expected[lane], expected[lane] + 16));
    }
}

// Fixed answers catch what a round trip cannot: a forward and an inverse filter that share the
// same deviation would still cancel each other.
TEST(JxrKernels, OverlapOperatorsMatchTheReferenceDecoder)
{
    struct Line {
        int32_t in[4], out[4];
    };
    const Line lines[] = {
        {{40, 0, 0, 0}, {38, -6, 6, 19}},
        {{0, 0, 0, 40}, {17, 7, -7, 40}},
        {{-43, 12, 48, 42}, {-30, 45, 41, 27}},
        {{37, -52, -28, -45}, {9, -80, -38, -22}},
        {{-1686, -838, 1816, -933}, {-2561, -67, 1494, -1267}},
    };
    for (const Line& line : lines) {
        int32_t v[4] = {line.in[0], line.in[1], line.in[2], line.in[3]};
        inverseOverlap4(&v[0], &v[1], &v[2], &v[3]);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], line.out[i]) << "line " << (&line - lines) << ", value " << i;
    }
    struct Group {
        int32_t in[16], out[16];
    };
    const Group groups[] = {
        {{-1942, 1249, 1598, -1317, 1067, 881, -2065, -2807, -2690, 1838, -1218, 1671, 1144, -909, 15, -225},
         {-1559, 786, 1594, -1901, 1310, -113, -2137, -2643, -2008, 2823, -1399, -691, -193, -181, 656, 227}},
        {{-1549, 1511, 1787, -1520, 2555, 495, 1462, -1193, -335, 2014, 295, -696, 1675, 1507, -1168, 1636},
         {-558, 1755, 1925, -1060, 2782, 355, 1846, 250, -812, 2111, 1921, -1738, 1337, 2100, -463, 633}},
    };
    for (const Group& group : groups) {
        int32_t v[16];
        int32_t* p[16];
        for (int i = 0; i < 16; i++) {
            v[i] = group.in[i];
            p[i] = &v[i];
        }
        inverseOverlap4x4(p);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(v[i], group.out[i]) << "group " << (&group - groups) << ", value " << i;
    }
}

// The row forms work on four blocks (or groups) at once in vector lanes and
// the rest one by one: every count and position gives what the one-block
// operators give, on values up to the full 32-bit range (wrapping).
TEST(JxrKernels, RowFormsMatchTheOneBlockOperators)
{
    std::mt19937 random(17);
    // Counts 1 to 9 cover full batches of four with every possible remainder, up to two batches
    // and one left over.
    for (uint32_t count = 1; count <= 9; count++) {
        for (int32_t range : {300, 1 << 20, 0}) {
            // A range of 0 stands for any 32-bit pattern.
            auto value = [&] {
                return range ? static_cast<int32_t>(random() % (2 * range)) - range : static_cast<int32_t>(random());
            };
            // The start column varies from 1 to 3, so it is never a multiple of four. Spare
            // columns remain on both sides, and comparing the whole buffer shows any write outside
            // the blocks.
            uint32_t x = 1 + count % 3, width = x + 4 * count + 2;
            std::vector<int32_t> rows(4 * width), expected;
            for (int32_t& v : rows)
                v = value();

            expected = rows;
            for (uint32_t k = 0; k < count; k++) {
                int32_t* group[16];
                // Maps raster index i to row i / 4 and column i % 4 of group k. For count 4, x is
                // 2 and width 20, so k = 1 and i = 6 give 20 + 2 + 4 + 2 = 28.
                for (int i = 0; i < 16; i++)
                    group[i] = &expected[(i / 4) * width + x + 4 * k + i % 4];
                inverseOverlap4x4(group);
            }
            std::vector<int32_t> overlapped = rows;
            int32_t* overlappedLines[4];
            for (int r = 0; r < 4; r++)
                overlappedLines[r] = overlapped.data() + r * width;
            inverseOverlap4x4Row(overlappedLines, x, count);
            EXPECT_EQ(overlapped, expected) << "overlap, " << count << " groups";

            // The first dimension has to cover the largest count of the loop.
            int32_t blocks[9][16];
            for (uint32_t k = 0; k < count; k++)
                for (int32_t& v : blocks[k])
                    v = value();
            expected = rows;
            for (uint32_t k = 0; k < count; k++) {
                // The transform works in place, so it gets a copy and inverseCoreRow still
                // receives the untouched coefficients.
                int32_t block[16];
                std::copy(blocks[k], blocks[k] + 16, block);
                inverseCore(block);
                for (int i = 0; i < 16; i++)
                    expected[(i / 4) * width + x + 4 * k + i % 4] = block[i];
            }
            std::vector<int32_t> transformed = rows;
            int32_t* transformedLines[4];
            for (int r = 0; r < 4; r++)
                transformedLines[r] = transformed.data() + r * width;
            inverseCoreRow(blocks, count, transformedLines, x);
            EXPECT_EQ(transformed, expected) << "core, " << count << " blocks";
        }
    }
}

TEST(JxrKernels, CoreTransformFrequencies)
{
    int32_t flat[16];
    // A constant block must end up in the first coefficient alone: sixteen nines add up to 144,
    // and a quarter of that is 36.
    for (int32_t& x : flat)
        x = 9;
    forwardCore(flat);
    EXPECT_EQ(flat[0], 36);
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(flat[i], 0) << i;

    // One block rises from left to right and the other from top to bottom. Their main
    // coefficients, 1 and 4, fix which index direction holds the horizontal frequencies.
    int32_t rows[16], columns[16];
    for (int i = 0; i < 16; i++) {
        rows[i] = 40 * (i % 4);
        columns[i] = 40 * (i / 4);
    }
    forwardCore(rows);
    forwardCore(columns);
    auto largest = [](const int32_t* v) {
        // Starts at 1 to leave out the mean in coefficient 0, which would otherwise win.
        int best = 1;
        for (int i = 2; i < 16; i++)
            if (std::abs(v[i]) > std::abs(v[best]))
                best = i;
        return best;
    };
    EXPECT_EQ(largest(rows), 1);
    EXPECT_EQ(largest(columns), 4);
}

TEST(JxrKernels, CbpModelAndPrediction)
{
    CbpModel model;
    // Cleared by hand so that the numbers show a single update. The two extremes, 16 and 0, mirror
    // each other: one counter goes to 13 and the other to -3, and the mode changes from 2 to 1.
    model.zeros = model.ones = 0;
    model.update(16);
    EXPECT_EQ(model.zeros, 13);
    EXPECT_EQ(model.ones, -3);
    EXPECT_EQ(model.mode, 2);
    model.zeros = model.ones = 0;
    model.update(0);
    EXPECT_EQ(model.zeros, -3);
    EXPECT_EQ(model.ones, 13);
    EXPECT_EQ(model.mode, 1);

    std::mt19937 random(3);
    for (int bits : {16, 8, 4})
        for (int round = 0; round < 300; round++) {
            // Each side adapts its own model as it goes, so both must start equal and remain
            // equal, or later patterns would be predicted differently. The remainder of the round
            // number tries modes 0, 1 and 2 in turn.
            CbpModel encoder, decoder;
            encoder.mode = decoder.mode = round % 3;
            uint32_t actual = random() & ((1u << bits) - 1);
            uint32_t neighbour = random() & 1;
            uint32_t coded = predictCbpEncode(encoder, actual, bits, neighbour);
            EXPECT_EQ(predictCbpDecode(decoder, coded, bits, neighbour), actual) << bits << " " << actual;
            EXPECT_EQ(encoder.zeros, decoder.zeros);
        }
}

} // namespace
} // namespace tuvo::jxr
