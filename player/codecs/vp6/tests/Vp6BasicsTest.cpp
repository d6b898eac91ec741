/*
 * Checks the VP6 bool decoder, the Huffman tree builder, the decoder handle's refusals and the
 * inverse transform. The first three tests use small hand-made inputs. The transform test runs
 * once per table entry and holds the vector transform to the scalar one, sample by sample, on
 * pseudo-random blocks.
 */
#include "player/codecs/vp6/Vp6BoolDecoder.h"
#include "player/codecs/vp6/Vp6Context.h"
#include "player/codecs/vp6/Vp6Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace tuvo;

TEST(Vp6BoolDecoder, LiteralsOfAFreshDecoder)
{
    const uint8_t low[4] = {0x5A, 0xC3, 0x00, 0x00};
    Vp6BoolDecoder d;
    vp6StartBoolDecoder(d, low, low + 4);
    // A literal of no bits must consume nothing, or the next read would not return the whole first
    // byte.
    EXPECT_EQ(vp6ReadLiteral(d, 0), 0u);
    EXPECT_EQ(vp6ReadLiteral(d, 8), 0x5Au);
    EXPECT_EQ(d.range, 256u);
    EXPECT_EQ(vp6ReadLiteral(d, 8), 0xC3u);
    const uint8_t high[2] = {0x80, 0x00};
    // Starting again on the same object must drop the position and range left by the earlier
    // reads.
    vp6StartBoolDecoder(d, high, high + 2);
    EXPECT_EQ(vp6ReadEquiprobableBit(d), 1);
    EXPECT_EQ(d.range, 254u);
}

TEST(Vp6Huffman, EqualWeightsMergeTheLastInsertedFirst)
{
    uint32_t w[12];
    for (uint32_t& x : w) {
        x = 5;
    }
    // Twelve leaves take eleven merges of two entries each, hence 22 entries. A leaf n is stored
    // as 2n + 1, so leaves 11 and 10 appear as 23 and 21.
    uint16_t tree[22];
    vp6BuildHuffmanTree(tree, w, 12);
    // The first merge (written at the last pair) takes leaves 11 and 10.
    EXPECT_EQ(tree[20], 2 * 11 + 1);
    EXPECT_EQ(tree[21], 2 * 10 + 1);
    // The builder works on the caller's weights: zeros are expected to be raised to 1 in place.
    uint32_t zero[12] = {};
    vp6BuildHuffmanTree(tree, zero, 12);
    for (uint32_t x : zero) {
        EXPECT_EQ(x, 1u);
    }
}

TEST(Vp6Decoder, HandleBasics)
{
    EXPECT_EQ(destroyVp6Decoder(nullptr), 0);
    VideoCodecHandle* h = createVp6Decoder(nullptr);
    ASSERT_NE(h, nullptr);
    int w = 0, hh = 0;
    // An inter frame before any key frame is refused.
    const uint8_t inter[8] = {0x80 | (10 << 1), 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vp6ParseFrameHeader(h, inter, 8, &w, &hh), kVp6HeaderRefused);
    EXPECT_EQ(vp6DecodeFrame(h, inter, 8), kVp6NoFrame);
    EXPECT_EQ(vp6ConvertFrame(h, nullptr, 0, 0, nullptr, nullptr), kVp6NoFrame);
    // Version 9 and interlaced key frames are refused.
    const uint8_t v9[8] = {0x00, 9 << 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vp6ParseFrameHeader(h, v9, 8, &w, &hh), kVp6HeaderRefused);
    // Keeps to version 6 and sets only the low bit, so the refusal is due to the interlace flag
    // and not to the version.
    const uint8_t interlaced[8] = {0x00, (6 << 3) | 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vp6ParseFrameHeader(h, interlaced, 8, &w, &hh), kVp6HeaderRefused);
    EXPECT_EQ(vp6SetPostProcessing(h, -1, 0), 0);
    EXPECT_EQ(h->postProcessing, 0u);
    destroyVp6Decoder(h);
}

// The 16-bit vector transform against the 32-bit one, over blocks of
// ordinary magnitude and blocks either side of the size where the vector path
// hands over (dequantised values near 5,000, first-pass values past it).
struct Vp6TransformCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int coded;      // nonzero coefficients
    int magnitude;  // largest |coefficient|
    int factor;     // dequantisation factor
    bool positive;  // every coefficient positive: the outputs' worst case
};

class Vp6Transform : public ::testing::TestWithParam<Vp6TransformCase> {};

TEST_P(Vp6Transform, MatchesThe32BitTransform)
{
    const Vp6TransformCase& c = GetParam();
    // The fixed seed gives every run the same blocks, so a reported block number can be
    // reproduced.
    std::mt19937 random(11);
    int16_t factors[64];
    std::fill_n(factors, 64, static_cast<int16_t>(c.factor));
    for (int block = 0; block < 3000; block++) {
        int16_t coefficients[64] = {};
        for (int k = 0; k < c.coded; k++) {
            // Sparse cases may draw a position twice, so coded is an upper bound there; 64 fills
            // each position once.
            int at = c.coded == 64 ? k : static_cast<int>(random() % 64);
            int v = static_cast<int>(random() % (2 * c.magnitude + 1)) - c.magnitude;
            // Positive cases span 1 to magnitude + 1, so 38 with factor 130 reaches 39 * 130 =
            // 5070.
            coefficients[at] = static_cast<int16_t>(c.positive ? std::abs(v) + 1 : v);
        }
        // The transform clears its input, which is checked below, so the scalar one gets its own
        // copy.
        int16_t copy[64];
        std::memcpy(copy, coefficients, sizeof copy);
        int16_t expected[64], residual[64];
        vp6TransformBlockScalar(copy, factors, expected);
        vp6TransformBlock(coefficients, factors, 63, residual);
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(residual[i], expected[i]) << "block " << block << " sample " << i;
            ASSERT_EQ(coefficients[i], 0) << "coefficient left behind at " << i;
        }
    }
}

// The products place each case: 40 * 125 = 5000 sits at the hand-over, 60 * 120 = 7200 lies past
// it, and 190 * 376 = 71440 no longer fits in 16 bits.
const Vp6TransformCase kVp6TransformCases[] = {
    {"sparse_ordinary", 5, 20, 136, false},
    {"dense_ordinary", 64, 6, 136, false},
    {"dc_at_the_hand_over", 1, 40, 125, false},
    {"sparse_past_the_hand_over", 3, 60, 120, false},
    {"dense_large", 64, 200, 376, false},
    {"products_past_16_bits", 1, 190, 376, false},
    {"first_pass_past_it", 8, 38, 130, false},
    {"all_positive_near_the_hand_over", 64, 38, 130, true},
    {"all_positive_past_it", 64, 55, 130, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Vp6Transform, ::testing::ValuesIn(kVp6TransformCases),
                         [](const ::testing::TestParamInfo<Vp6TransformCase>& info) {
                             return std::string(info.param.name);
                         });
