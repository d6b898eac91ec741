#include "player/codecs/vp6/Vp6BoolDecoder.h"
#include "player/codecs/vp6/Vp6Context.h"
#include "player/codecs/vp6/Vp6Decoder.h"

#include <gtest/gtest.h>

using namespace tuvo;

TEST(Vp6BoolDecoder, LiteralsOfAFreshDecoder)
{
    const uint8_t low[4] = {0x5A, 0xC3, 0x00, 0x00};
    Vp6BoolDecoder d;
    vp6StartBoolDecoder(d, low, low + 4);
    EXPECT_EQ(vp6ReadLiteral(d, 0), 0u);
    EXPECT_EQ(vp6ReadLiteral(d, 8), 0x5Au);
    EXPECT_EQ(d.range, 256u);
    EXPECT_EQ(vp6ReadLiteral(d, 8), 0xC3u);
    const uint8_t high[2] = {0x80, 0x00};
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
    uint16_t tree[22];
    vp6BuildHuffmanTree(tree, w, 12);
    // The first merge (written at the last pair) takes leaves 11 and 10.
    EXPECT_EQ(tree[20], 2 * 11 + 1);
    EXPECT_EQ(tree[21], 2 * 10 + 1);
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
    const uint8_t interlaced[8] = {0x00, (6 << 3) | 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(vp6ParseFrameHeader(h, interlaced, 8, &w, &hh), kVp6HeaderRefused);
    EXPECT_EQ(vp6SetPostProcessing(h, -1, 0), 0);
    EXPECT_EQ(h->postProcessing, 0u);
    destroyVp6Decoder(h);
}
