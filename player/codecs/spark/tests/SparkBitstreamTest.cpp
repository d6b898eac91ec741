#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkBlock.h"
#include "player/codecs/spark/SparkDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

using namespace tuvo;

namespace {

class SparkTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        acquireClipTable();
        acquireQuantTable();
        acquireSorensonTables();
        acquireSparkEncodeTables();
    }
    void TearDown() override
    {
        releaseSparkEncodeTables();
        releaseSorensonTables();
        releaseQuantTable();
        releaseClipTable();
    }
};

// Writes fields MSB first into a byte vector.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int bits = 0;
    void put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            if (bits % 8 == 0) {
                bytes.push_back(0);
            }
            if ((v >> i) & 1) {
                bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            }
            bits++;
        }
    }
};


TEST_F(SparkTables, StartCodeAndHeaderCases)
{
    SparkBitStream s;
    uint8_t two[2] = {0, 0};
    int version = -1;
    bitStreamAttach(&s, two, 2, 16, 0);
    EXPECT_EQ(readPictureStartCode(&s, version), 0);
    uint8_t three[3] = {0x00, 0x00, 0x80};
    bitStreamAttach(&s, three, 3, 24, 0);
    EXPECT_EQ(readPictureStartCode(&s, version), 1);
    EXPECT_EQ(version, 0);

    struct Case {
        int sizeCode;
        int width, height;  // written for size codes 0 and 1
        SparkResult result;
        int expectWidth, expectHeight, padW, padH;
    };
    const Case cases[] = {
        {0, 100, 60, kSparkOk, 100, 60, 112, 64},
        {1, 40000, 16, kSparkOk, 40000, 16, 40000, 16},
        {7, 0, 0, kSparkBadData, 0, 0, 0, 0},
        {0, 0, 60, kSparkBadData, 0, 0, 0, 0},
        {3, 0, 0, kSparkOk, 176, 144, 176, 144},
        {5, 0, 0, kSparkOk, 320, 240, 320, 240},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.put(1, 17);
        w.put(1, 5);
        w.put(7, 8);
        w.put(static_cast<uint32_t>(c.sizeCode), 3);
        if (c.sizeCode == 0) {
            w.put(static_cast<uint32_t>(c.width), 8);
            w.put(static_cast<uint32_t>(c.height), 8);
        } else if (c.sizeCode == 1) {
            w.put(static_cast<uint32_t>(c.width), 16);
            w.put(static_cast<uint32_t>(c.height), 16);
        }
        w.put(1, 2);
        w.put(0, 1);
        w.put(5, 5);
        w.put(1, 1);  // extra information: one byte, then the end
        w.put(0xAB, 8);
        w.put(0, 1);
        w.put(0, 16);
        bitStreamAttach(&s, w.bytes.data(), static_cast<int>(w.bytes.size()), w.bits + 16, 0);
        ASSERT_EQ(readPictureStartCode(&s, version), 1);
        EXPECT_EQ(version, 1);
        SparkPictureHeader h;
        EXPECT_EQ(readPictureHeader(&s, h), c.result) << c.sizeCode;
        if (c.result == kSparkOk) {
            EXPECT_EQ(h.width, c.expectWidth);
            EXPECT_EQ(h.height, c.expectHeight);
            EXPECT_EQ(h.paddedWidth, c.padW);
            EXPECT_EQ(h.paddedHeight, c.padH);
            EXPECT_EQ(h.temporalReference, 7);
            EXPECT_EQ(h.pictureType, 1);
            EXPECT_EQ(h.quantizer, 5);
            EXPECT_EQ(s.position, static_cast<uint32_t>(w.bits - 16 + 16 - 16));
        }
    }
}

TEST_F(SparkTables, WriterChoosesSizeCodes)
{
    struct Case {
        int w, h, code;
    } cases[] = {{128, 96, 4}, {160, 120, 6}, {176, 144, 3}, {320, 240, 5}, {352, 288, 2}, {255, 255, 0}, {256, 144, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(64);
        SparkBitStream s;
        bitStreamAttach(&s, buffer.data(), 64, 0, 0);
        SparkPictureHeader h;
        h.width = c.w;
        h.height = c.h;
        h.quantizer = 9;
        writePictureHeader(h, &s);
        SparkBitStream r;
        bitStreamAttach(&r, buffer.data(), 64, s.limit, 0);
        int version;
        ASSERT_EQ(readPictureStartCode(&r, version), 1);
        EXPECT_EQ(version, 1);
        EXPECT_EQ(readBits(&r, 8), 0u);
        EXPECT_EQ(static_cast<int>(readBits(&r, 3)), c.code);
        r.position -= 11;
        SparkPictureHeader back;
        ASSERT_EQ(readPictureHeader(&r, back), kSparkOk);
        EXPECT_EQ(back.width, c.w);
        EXPECT_EQ(back.height, c.h);
        EXPECT_EQ(back.quantizer, 9);
        EXPECT_EQ(static_cast<int>(r.position), s.limit);
    }
}

TEST_F(SparkTables, QuantizationTables)
{
    const int16_t* dq = clipTable();
    EXPECT_EQ(dq[2 * 2048 + 1], 5);
    EXPECT_EQ(dq[3 * 2048 + 1], 9);
    EXPECT_EQ(dq[31 * 2048 + 1000], 2047);
    EXPECT_EQ(dq[31 * 2048 - 1000], -2048);
    EXPECT_EQ(dq[5 * 2048], 0);
    const int16_t* q = quantTable();
    EXPECT_EQ(q[4 * 4096 + 10], 1);
    EXPECT_EQ(q[4 * 4096 + 9], 0);
    EXPECT_EQ(q[4 * 4096 - 10], -1);
}

TEST_F(SparkTables, EveryCodeRoundTrips)
{
    // Every symbol of every table, and escapes of both sizes, read back as
    // written; version-1 escape with level bits 100 0000 0000 is -1024.
    std::vector<uint8_t> buffer(4096);
    SparkBitStream w;
    bitStreamAttach(&w, buffer.data(), 4096, 0, 0);
    const VlcEncodeTable* enc = sparkEncodeTables();
    const int counts[kSparkTableCount] = {9, 21, 16, 64, 103};
    const int firsts[kSparkTableCount] = {0, 0, 0, -32, 0};
    for (int t = 0; t < kSparkTableCount; t++) {
        for (int i = 0; i < counts[t]; i++) {
            writeVlc(firsts[t] + i, enc[t], &w);
        }
    }
    CoefficientEvent events[] = {{0, 0, 1}, {1, 40, -3}, {0, 30, 1}, {0, 2, 63}, {1, 0, -64}, {0, 5, 100}, {1, 63, -1024}};
    for (const CoefficientEvent& e : events) {
        writeTransformCoefficient(e, &w);
    }
    ASSERT_EQ(takeBitStreamError(&w), kSparkOk);
    SparkBitStream r;
    bitStreamAttach(&r, buffer.data(), 4096, w.limit, 0);
    const VlcTree* trees = sparkTrees();
    for (int t = 0; t < kSparkTableCount; t++) {
        for (int i = 0; i < counts[t]; i++) {
            int symbol = -999;
            ASSERT_TRUE(readVlc(trees[t], &r, symbol));
            EXPECT_EQ(symbol, firsts[t] + i) << "table " << t;
        }
    }
    for (const CoefficientEvent& e : events) {
        int last, run, level;
        ASSERT_TRUE(readTransformCoefficient(&r, 1, last, run, level));
        EXPECT_EQ(last, e.last);
        EXPECT_EQ(run, e.run);
        EXPECT_EQ(level, e.level);
    }
    EXPECT_EQ(static_cast<int>(r.position), w.limit);
    // Reading beyond the data: error 4, position unchanged.
    uint32_t at = r.position;
    EXPECT_EQ(readBits(&r, 8), 0u);
    EXPECT_EQ(r.position, at);
    EXPECT_EQ(takeBitStreamError(&r), kSparkReadPastEnd);
}

TEST_F(SparkTables, WritingPastCapacityFails)
{
    uint8_t buffer[4] = {0x55, 0x55, 0x55, 0x55};
    SparkBitStream w;
    bitStreamAttach(&w, buffer, 4, 0, 0);  // capacity 32 - 24 = 8 bits
    writeBits(&w, 0xFF, 8);
    writeBits(&w, 1, 1);
    EXPECT_EQ(w.limit, 8);
    EXPECT_EQ(buffer[1], 0x55);
    EXPECT_EQ(takeBitStreamError(&w), kSparkWriteFull);
}

TEST(SparkBlock, InverseTransformCases)
{
    int32_t c[64] = {};
    c[0] = 20;
    int16_t r[64];
    inverseDctToResidual(c, r, 8);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[63], 3);
    c[0] = -20;
    inverseDctToResidual(c, r, 8);
    EXPECT_EQ(r[27], -2);
    // A flat block through the forward transform gives 8v at DC only, and
    // back again gives the block.
    int16_t flat[64];
    for (int16_t& v : flat) {
        v = 200;
    }
    int32_t f[64];
    forwardDct(flat, f);
    EXPECT_EQ(f[0], 1600);
    for (int i = 1; i < 64; i++) {
        EXPECT_EQ(f[i], 0);
    }
    int16_t back[64];
    inverseDctToSamples(f, back);
    EXPECT_EQ(back[9], 200);
}

// The transform on whole rows of 16-bit lanes must give exactly what the
// 64-bit butterfly gives, for blocks real streams carry and for the extreme
// ones a damaged stream can (which leave 16 bits after the first pass).
struct TransformCase {
    const char* name;
    int coded;      // nonzero coefficients placed
    int magnitude;  // largest |coefficient|
};

class SparkTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(SparkTransform, MatchesThe64BitButterfly)
{
    const TransformCase& c = GetParam();
    std::mt19937 random(7);
    for (int block = 0; block < 2000; block++) {
        int32_t coefficients[64] = {};
        for (int k = 0; k < c.coded; k++) {
            int at = c.coded == 64 ? k : static_cast<int>(random() % 64);
            int v = static_cast<int>(random() % (2 * c.magnitude + 1)) - c.magnitude;
            coefficients[at] = std::clamp(v, -2048, 2047);
        }
        if (block == 0) {
            for (int k = 0; k < 64; k++) {
                coefficients[k] = (k * 5 % 3 == 0) ? 2047 : -2048;
            }
        }
        int16_t expected[64], residual[64];
        inverseDctReference(coefficients, expected);
        inverseDctToResidual(coefficients, residual, 8);
        uint8_t pixels[8 * 12];
        inverseDctToPixels(coefficients, pixels, 12);
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(residual[i], expected[i]) << "block " << block << " sample " << i;
            ASSERT_EQ(pixels[(i / 8) * 12 + i % 8], std::clamp<int>(expected[i], 0, 255))
                << "block " << block << " sample " << i;
        }
    }
}

const TransformCase kTransformCases[] = {
    {"dc_only", 1, 2047},       {"sparse_small", 6, 40},   {"sparse_large", 4, 2048},
    {"dense_moderate", 64, 120}, {"dense_full_range", 64, 2048},
};

INSTANTIATE_TEST_SUITE_P(Cases, SparkTransform, ::testing::ValuesIn(kTransformCases),
                         [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// Whole-row prediction against the per-pixel rounding rules of each
// half-pixel position, for both block sizes and with a residual added.
TEST(SparkBlock, HalfPixelPredictionEveryPosition)
{
    const int stride = 48;
    std::vector<uint8_t> plane(stride * 48);
    std::mt19937 random(3);
    for (uint8_t& p : plane) {
        p = static_cast<uint8_t>(random());
    }
    auto expectedAt = [&](int x, int y, int vx, int vy, int r, int i) {
        const uint8_t* a = plane.data() + (y + (vy >> 1) + r) * stride + x + (vx >> 1) + i;
        const uint8_t* c = a + stride;
        switch ((vx & 1) | ((vy & 1) << 1)) {
        case 0: return static_cast<int>(a[0]);
        case 1: return (a[0] + a[1] + 1) >> 1;
        case 2: return (a[0] + c[0] + 1) >> 1;
        default: return (a[0] + a[1] + c[0] + c[1] + 2) >> 2;
        }
    };
    int16_t residual[8 * 16];
    for (int16_t& v : residual) {
        v = static_cast<int16_t>(static_cast<int>(random() % 700) - 350);
    }
    residual[5] = 32767;
    residual[6] = -32768;
    for (int vy = -5; vy <= 5; vy++) {
        for (int vx = -5; vx <= 5; vx++) {
            for (int size : {8, 16}) {
                uint8_t out[16 * 20] = {};
                predictBlockSized(plane.data(), stride, 12, 12, vx, vy, out, 20, size);
                for (int r = 0; r < size; r++) {
                    for (int i = 0; i < size; i++) {
                        ASSERT_EQ(out[r * 20 + i], expectedAt(12, 12, vx, vy, r, i))
                            << "size " << size << " vector " << vx << "," << vy << " at " << r << "," << i;
                    }
                    EXPECT_EQ(out[r * 20 + size], 0) << "wrote past the block";
                }
            }
            uint8_t out[8 * 20] = {};
            predictBlockAddResidual(plane.data(), stride, 12, 12, vx, vy, out, residual, 16, 20);
            for (int r = 0; r < 8; r++) {
                for (int i = 0; i < 8; i++) {
                    int v = std::clamp(expectedAt(12, 12, vx, vy, r, i) + residual[r * 16 + i], 0, 255);
                    ASSERT_EQ(out[r * 20 + i], v) << "residual, vector " << vx << "," << vy << " at " << r << "," << i;
                }
            }
        }
    }
}

TEST(SparkBlock, PredictionAndChromaVectors)
{
    std::vector<uint8_t> plane(32 * 32);
    for (int i = 0; i < 32 * 32; i++) {
        plane[i] = static_cast<uint8_t>(i * 7);
    }
    uint8_t out[64];
    predictBlock(plane.data(), 32, 8, 8, -1, 0, out, 8);
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            int a = plane[(8 + r) * 32 + 8 + i - 1], b = plane[(8 + r) * 32 + 8 + i];
            EXPECT_EQ(out[r * 8 + i], (a + b + 1) >> 1);
        }
    }
    EXPECT_EQ(chromaVectorOne(3), 1);
    EXPECT_EQ(chromaVectorOne(-3), -1);
    EXPECT_EQ(chromaVectorOne(4), 2);
    EXPECT_EQ(chromaVectorOne(-4), -2);
    EXPECT_EQ(chromaVectorFour(13), 1);
    EXPECT_EQ(chromaVectorFour(-18), -2);
}

TEST(SparkBlock, DeblockEdge)
{
    uint8_t a = 100, b = 100, c = 110, d = 110;
    deblockEdge(deblockStrength(8), a, b, c, d);  // strength 4
    EXPECT_EQ(a, 101);
    EXPECT_EQ(b, 103);
    EXPECT_EQ(c, 107);
    EXPECT_EQ(d, 109);
    a = 100, b = 100, c = 160, d = 160;
    deblockEdge(4, a, b, c, d);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(c, 160);
    EXPECT_EQ(d, 160);
}

// The picture's filter (edges in lanes, those across columns four rows at
// once, written from the source into the target in one pass) against
// the one-line filter applied pixel by pixel in the same order: first every
// macroblock's horizontal edges (its middle row, then its top but in the
// first row), then its vertical ones, the chroma planes at the macroblock
// edges only. Random pixels and quantizers (0 moves nothing), in place and
// into another picture (whose pixels start as none of the source's).
// Sizes whose rows end in each way the filter's sweeps meet: 80 (luma and
// chroma rows ending part-way through a 32-byte step), 176, a single
// macroblock, and 1,280 (720p, whole steps but for the last two columns).
TEST(SparkBlock, DeblockPictureFiltersAsTheLineFilterDoesPixelByPixel)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{80, 48}, {176, 32}, {16, 16}, {1280, 32}};
    std::mt19937 random(7);
    for (int round = 0; round < 24; round++) {
        const int kWidth = sizes[round % 4].width, kHeight = sizes[round % 4].height;
        const int kLumaStride = kWidth + 16, kChromaStride = kWidth / 2 + 8;
        const int kColumns = kWidth / 16, kRows = kHeight / 16;
        std::array<std::vector<uint8_t>, 3> planes = {std::vector<uint8_t>(kLumaStride * kHeight),
                                                      std::vector<uint8_t>(kChromaStride * kHeight / 2),
                                                      std::vector<uint8_t>(kChromaStride * kHeight / 2)};
        for (int c = 0; c < 3; c++) {
            // Blocks of 8 at levels a step apart (the steps the filter
            // smooths, some too large for it) with a little noise, near
            // black and white too, where b and c clamp.
            int stride = c == 0 ? kLumaStride : kChromaStride;
            int base = round % 3 == 0 ? 4 : (round % 3 == 1 ? 120 : 250);
            for (size_t i = 0; i < planes[c].size(); i++) {
                int x = int(i) % stride, y = int(i) / stride;
                int level = base + (((x / 8 + y / 8 + round) % 4) - 2) * (round % 7 * 4 + 2) + int(random() % 5) - 2;
                planes[c][i] = uint8_t(std::clamp(level, 0, 255));
            }
        }
        std::vector<int32_t> quantizers(kColumns * kRows);
        for (int32_t& q : quantizers) {
            q = int32_t(random() % 32);
        }
        auto expected = planes;
        auto edge = [&](std::vector<uint8_t>& plane, int stride, int x, int y, bool across, int strength) {
            uint8_t* p = plane.data() + y * stride + x;
            ptrdiff_t step = across ? stride : 1;
            deblockEdge(strength, p[-2 * step], p[-step], p[0], p[step]);
        };
        for (int mby = 0; mby < kRows; mby++) {
            for (int mbx = 0; mbx < kColumns; mbx++) {
                int s = deblockStrength(quantizers[mby * kColumns + mbx]);
                for (int i = 0; i < 16; i++) {
                    edge(expected[0], kLumaStride, mbx * 16 + i, mby * 16 + 8, true, s);
                }
                if (mby > 0) {
                    for (int i = 0; i < 16; i++) {
                        edge(expected[0], kLumaStride, mbx * 16 + i, mby * 16, true, s);
                    }
                    for (int c = 1; c < 3; c++) {
                        for (int i = 0; i < 8; i++) {
                            edge(expected[c], kChromaStride, mbx * 8 + i, mby * 8, true, s);
                        }
                    }
                }
            }
        }
        for (int mby = 0; mby < kRows; mby++) {
            for (int mbx = 0; mbx < kColumns; mbx++) {
                int s = deblockStrength(quantizers[mby * kColumns + mbx]);
                for (int i = 0; i < 16; i++) {
                    edge(expected[0], kLumaStride, mbx * 16 + 8, mby * 16 + i, false, s);
                }
                if (mbx > 0) {
                    for (int i = 0; i < 16; i++) {
                        edge(expected[0], kLumaStride, mbx * 16, mby * 16 + i, false, s);
                    }
                    for (int c = 1; c < 3; c++) {
                        for (int i = 0; i < 8; i++) {
                            edge(expected[c], kChromaStride, mbx * 8, mby * 8 + i, false, s);
                        }
                    }
                }
            }
        }
        bool inPlace = round / 4 % 2 == 0;
        auto targets = planes;
        if (!inPlace) {
            // Into another picture, every pixel shown comes from the copy.
            for (auto& plane : targets) {
                std::fill(plane.begin(), plane.end(), uint8_t(0x5a));
            }
        }
        const uint8_t* source[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        uint8_t* target[3] = {targets[0].data(), targets[1].data(), targets[2].data()};
        if (inPlace) {
            for (int c = 0; c < 3; c++) {
                source[c] = target[c];
            }
        }
        deblockPicture(source, target, kLumaStride, kChromaStride, kWidth, kHeight, quantizers.data(),
                       kColumns * kRows);
        ASSERT_NE(expected, planes) << "the filter moved no pixel in round " << round;
        for (int c = 0; c < 3; c++) {
            int stride = c == 0 ? kLumaStride : kChromaStride;
            int width = c == 0 ? kWidth : kWidth / 2, height = c == 0 ? kHeight : kHeight / 2;
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    ASSERT_EQ(int(targets[c][y * stride + x]), int(expected[c][y * stride + x]))
                        << "round " << round << " plane " << c << " at " << x << "," << y;
                }
            }
        }
    }
}

// The filter of marked macroblocks against the whole picture's filter: the
// marked macroblocks of the target (which starts as none of the source's
// pixels) get exactly the whole filter's pixels, every other pixel is left
// alone. Marks alone, in runs with gaps of one to three (the runs that
// share a strip and those that do not), at the picture's corners and
// sides, every one and none, on 720p rows and on narrow pictures.
TEST(SparkBlock, MarkedMacroblocksFilterAsTheWholePictureDoes) {
    struct Marks {
        const char* name;
        int width, height;
        std::vector<int> marked;  // macroblock indices, row by row; -1 every one
    };
    const Marks cases[] = {
        {"one inside", 80, 48, {6}},
        {"corners", 80, 48, {0, 4, 10, 14}},
        {"gaps of one, two, three", 1280, 48, {82, 84, 87, 91, 92, 160}},
        {"a diagonal band", 1280, 64, {3, 4, 84, 85, 165, 166, 246, 247}},
        {"right side", 1280, 32, {79, 158, 159}},
        {"every one", 176, 32, {-1}},
        {"none", 176, 32, {}},
        {"a single macroblock", 16, 16, {0}},
    };
    std::mt19937 random(11);
    for (const Marks& c : cases) {
        const int kLumaStride = c.width + 32, kChromaStride = c.width / 2 + 32;
        const int kColumns = c.width / 16, kRows = c.height / 16;
        std::array<std::vector<uint8_t>, 3> source = {std::vector<uint8_t>(kLumaStride * c.height),
                                                      std::vector<uint8_t>(kChromaStride * c.height / 2),
                                                      std::vector<uint8_t>(kChromaStride * c.height / 2)};
        for (auto& plane : source) {
            for (size_t i = 0; i < plane.size(); i++) {
                // Blocky levels with noise, so that most edges move.
                plane[i] = uint8_t(100 + ((i / 8 + i / 4096) % 3) * 12 + random() % 7);
            }
        }
        std::vector<int32_t> quantizers(kColumns * kRows);
        for (int32_t& q : quantizers) {
            q = int32_t(1 + random() % 31);
        }
        std::vector<uint8_t> marks(quantizers.size(), 0);
        for (int m : c.marked) {
            if (m < 0) {
                std::fill(marks.begin(), marks.end(), 1);
            } else {
                marks[size_t(m)] = 1;
            }
        }
        auto whole = source, marked = source;
        for (auto& plane : marked) {
            std::fill(plane.begin(), plane.end(), uint8_t(0x5a));
        }
        const uint8_t* from[3] = {source[0].data(), source[1].data(), source[2].data()};
        uint8_t* wholeTo[3] = {whole[0].data(), whole[1].data(), whole[2].data()};
        uint8_t* markedTo[3] = {marked[0].data(), marked[1].data(), marked[2].data()};
        deblockPicture(from, wholeTo, kLumaStride, kChromaStride, c.width, c.height, quantizers.data(),
                       kColumns * kRows);
        std::vector<uint8_t> scratch(sparkDeblockScratchBytes(kLumaStride, kChromaStride), 0xa5);
        deblockMarkedMacroblocks(from, markedTo, kLumaStride, kChromaStride, c.width, c.height, quantizers.data(),
                                 kColumns * kRows, marks.data(), scratch.data());
        ASSERT_NE(whole, source) << c.name << ": the filter moved no pixel";
        for (int p = 0; p < 3; p++) {
            int stride = p == 0 ? kLumaStride : kChromaStride, size = p == 0 ? 16 : 8;
            for (int y = 0; y < c.height * size / 16; y++) {
                for (int x = 0; x < c.width * size / 16; x++) {
                    bool mark = marks[size_t(y / size * kColumns + x / size)] != 0;
                    int expected = mark ? whole[p][y * stride + x] : 0x5a;
                    ASSERT_EQ(int(marked[p][y * stride + x]), expected)
                        << c.name << " plane " << p << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(SparkVectors, PredictionRules)
{
    // 3 columns, 2 rows of macroblocks; every vector slot filled.
    std::vector<int32_t> v(6 * 8, 0);
    auto set = [&](int mb, int block, int x, int y) {
        v[mb * 8 + 2 * block] = x;
        v[mb * 8 + 2 * block + 1] = y;
    };
    set(0, 1, 4, 6);     // left of macroblock 1, block 1
    set(3, 1, 2, -2);    // left of macroblock 4
    set(1, 2, 10, 0);    // above macroblock 4, block 2
    set(2, 2, -6, 8);    // above-right of macroblock 4, block 2
    int px, py;
    // First row: the prediction is the left candidate.
    predictMotionVector(v.data(), 3, 1, 0, 0, px, py);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 6);
    predictMotionVector(v.data(), 3, 1, 1, 0, px, py);
    EXPECT_EQ(px, 2);  // median(2, 10, -6)
    EXPECT_EQ(py, 0);  // median(-2, 0, 8)
    // Last column: the above-right candidate is zero.
    set(1, 2, 0, 0);
    set(4, 1, 5, 5);
    set(2, 2, 9, 9);
    predictMotionVector(v.data(), 3, 2, 1, 0, px, py);
    EXPECT_EQ(px, 5 + 9 + 0 - 9 - 0);
}

}  // namespace
