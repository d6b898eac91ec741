// Cube textures larger than the GPU's largest cube map: stored halved, the
// halvings a level offset. A recording device shows where each upload
// lands; the OpenGL ES device, with its cube limit lowered, shows what is
// sampled.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/gl/tests/RecordingDevice.h"
#include "player/stage3d/gl/tests/Stage3DScene.h"

namespace tuvo {
namespace {

using testing::kSize;
using testing::KgalAssembler;
using testing::RecordingDevice;
using testing::Scene;

// The first pixel of a recorded level, its bytes in order from the low one.
uint32_t firstPixel(const RecordingDevice::Store& s) {
    return uint32_t(s.bytes[0]) | uint32_t(s.bytes[1]) << 8 | uint32_t(s.bytes[2]) << 16 | uint32_t(s.bytes[3]) << 24;
}

std::vector<uint8_t> solid(int32_t side, uint8_t grey) {
    std::vector<uint8_t> p(size_t(side) * size_t(side) * 4, grey);
    for (size_t i = 3; i < p.size(); i += 4)
        p[i] = 255;
    return p;
}

TEST(CubeHalving, ACubeAboveTheGpuLimitIsStoredHalvedAndAnswersItsRequestedSize) {
    // (GPU's largest cube, requested side): level offset, stored side;
    // 2048 is past every device's cube limit and refused.
    const std::tuple<int32_t, int32_t, int32_t, int32_t> cases[] = {
        {512, 1024, 1, 512}, {256, 1024, 2, 256}, {1024, 1024, 0, 1024}, {512, 512, 0, 512}, {16, 64, 2, 16}};
    for (auto [maxCube, size, offset, stored] : cases) {
        RecordingDevice d(kBlocksEtc2, maxCube);
        Stage3DError e;
        Context3DTextureBase* t = d.createTexture(kResourceCubeTexture, size, size, kFormatBgra, false, 0, e);
        ASSERT_TRUE(t) << maxCube << " " << size << " " << e.id;
        EXPECT_EQ(t->width, size);
        EXPECT_EQ(t->levelOffset, offset) << maxCube << " " << size;
        EXPECT_EQ(t->storedSize(), stored);
        // A 2D texture of the same side is not halved.
        Context3DTextureBase* flat = d.createTexture(kResourceTexture, size, size, kFormatBgra, false, 0, e);
        ASSERT_TRUE(flat);
        EXPECT_EQ(flat->levelOffset, 0);
    }
    RecordingDevice d(kBlocksEtc2, 512);
    Stage3DError e;
    EXPECT_FALSE(d.createTexture(kResourceCubeTexture, 2048, 2048, kFormatBgra, false, 0, e));
    EXPECT_EQ(e.id, 3705);
}

TEST(CubeHalving, AHalvedCubeIsCompleteOnceEveryLogicalLevelOfEveryFaceWasUploaded) {
    RecordingDevice d(kBlocksEtc2, 512);
    Stage3DError e;
    Context3DTextureBase* t = d.createTexture(kResourceCubeTexture, 1024, 1024, kFormatBgra, false, 0, e);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->levels, 11);
    for (int32_t side = 0; side < 6; ++side)
        for (int32_t level = 0; level < 10; ++level) {
            std::vector<uint8_t> p = solid(1024 >> level, uint8_t(level * 10));
            ASSERT_FALSE(d.uploadTextureLevel(t, side, level, p.data(), (1024 >> level) * 4)) << side << level;
        }
    // Level 10 (1 x 1) has no stored counterpart: the texture waits for it.
    EXPECT_FALSE(t->complete(true));
    // Logical level L, halved once, went to stored level L.
    ASSERT_EQ(d.stores.size(), 60u);
    for (size_t i = 0; i < d.stores.size(); ++i) {
        int32_t level = int32_t(i % 10);
        EXPECT_EQ(d.stores[i].side, int32_t(i / 10));
        EXPECT_EQ(d.stores[i].level, level);
        EXPECT_EQ(d.stores[i].width, 512 >> level);
        EXPECT_EQ(d.stores[i].encoding, 0u);
    }
    for (int32_t side = 0; side < 6; ++side) {
        std::vector<uint8_t> p = solid(1, 100);
        EXPECT_FALSE(d.uploadTextureLevel(t, side, 10, p.data(), 4));
    }
    EXPECT_TRUE(t->complete(true));
    // Without streaming levels the tail defines nothing.
    EXPECT_EQ(d.stores.size(), 60u);
}

TEST(CubeHalving, AHalvedLevelIsTheTwoByTwoAverageOfTheUploadedOne) {
    RecordingDevice d(kBlocksEtc2, 512);
    Stage3DError e;
    Context3DTextureBase* t = d.createTexture(kResourceCubeTexture, 1024, 1024, kFormatBgra, false, 0, e);
    ASSERT_TRUE(t);
    // Level 9 (2 x 2): four pixels whose channels average to known values.
    const uint8_t p[16] = {0, 10, 255, 255, 1, 20, 255, 255, 2, 30, 0, 255, 3, 41, 0, 255};
    ASSERT_FALSE(d.uploadTextureLevel(t, 2, 9, p, 8));
    ASSERT_EQ(d.stores.size(), 1u);
    EXPECT_EQ(d.stores[0].width, 1);
    // B (0+1+2+3+2)/4 = 2, G (10+20+30+41+2)/4 = 25, R (510+2)/4 = 128, A
    // 255, handed over as R, G, B, A bytes.
    EXPECT_EQ(firstPixel(d.stores[0]), 0xff021980u);
}

TEST(CubeHalving, CompressedLevelsShiftByTheOffsetAndTheLargestIsIgnored) {
    RecordingDevice d(kBlocksEtc2, 512);
    Stage3DError e;
    Context3DTextureBase* t = d.createTexture(kResourceCubeTexture, 1024, 1024, kFormatCompressed, false, 0, e);
    ASSERT_TRUE(t);
    std::vector<uint8_t> blocks(size_t(1024 / 4) * (1024 / 4) * 8);
    EXPECT_FALSE(d.uploadCompressedLevel(t, 0, 0, kBlocksEtc2, blocks.data(), blocks.size()));
    EXPECT_TRUE(d.stores.empty());
    EXPECT_FALSE(t->missingLevels(0) & 1u);
    EXPECT_FALSE(d.uploadCompressedLevel(t, 0, 1, kBlocksEtc2, blocks.data(), blocks.size() / 4));
    ASSERT_EQ(d.stores.size(), 1u);
    EXPECT_EQ(d.stores[0].level, 0);
    EXPECT_EQ(d.stores[0].width, 512);
    EXPECT_EQ(d.stores[0].encoding, kBlocksEtc2);
}

TEST(CubeHalving, AStreamingCubeFillsItsLastStoredLevelFromTheLargestTailLevel) {
    RecordingDevice d(kBlocksEtc2, 256);
    Stage3DError e;
    // 1024 with offset 2: stored levels 0..8, logical levels 9 and 10 have
    // no counterpart.
    Context3DTextureBase* t = d.createTexture(kResourceCubeTexture, 1024, 1024, kFormatBgra, false, 3, e);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->storedLevels(), 9);
    std::vector<uint8_t> p1 = solid(1, 40), p2 = solid(2, 80);
    ASSERT_FALSE(d.uploadTextureLevel(t, 0, 10, p1.data(), 4));
    ASSERT_EQ(d.stores.size(), 1u);
    EXPECT_EQ(d.stores[0].level, 8);
    EXPECT_EQ(firstPixel(d.stores[0]), 0xff282828u);
    ASSERT_FALSE(d.uploadTextureLevel(t, 0, 9, p2.data(), 8));
    ASSERT_EQ(d.stores.size(), 2u);
    EXPECT_EQ(d.stores[1].level, 8);
    EXPECT_EQ(firstPixel(d.stores[1]), 0xff505050u);
    // A smaller tail level after a larger one defines nothing.
    ASSERT_FALSE(d.uploadTextureLevel(t, 0, 10, p1.data(), 4));
    EXPECT_EQ(d.stores.size(), 2u);
}

TEST(CubeHalving, TheGpuSamplesTheAveragedFaceOfAHalvedCube) {
    Scene s;
    if (!s.device())
        GTEST_SKIP() << "no EGL context";
    s.device()->setMaxCubeTextureSize(512);
    Stage3DError e;
    Context3DTextureBase* cube = s.device()->createTexture(kResourceCubeTexture, 1024, 1024, kFormatBgra, false, 0, e);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->levelOffset, 1);
    // Face n, every level: a one-texel checkerboard of black and grey
    // 40 * (n + 1); sampled nearest at full size it would show one or the
    // other. A cube is drawn only with all its levels.
    for (int side = 0; side < 6; ++side)
        for (int level = 0; level < cube->levels; ++level) {
            int size = 1024 >> level;
            std::vector<uint8_t> p(size_t(size) * size_t(size) * 4);
            uint8_t grey = uint8_t(40 * (side + 1));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    uint8_t* px = &p[(size_t(y) * size_t(size) + size_t(x)) * 4];
                    uint8_t v = (x + y) % 2 ? grey : 0;
                    px[0] = px[1] = px[2] = v;
                    px[3] = 255;
                }
            ASSERT_FALSE(s.device()->uploadTextureLevel(cube, side, level, p.data(), size * 4));
        }
    KgalAssembler v(kKgalVertex), f(kKgalFragment);
    v.op(kKgalMov, "op", "va0");
    f.op(kKgalMov, "ft1", "fc0").tex("ft0", "ft1", KgalAssembler::sampler(0, 1)).op(kKgalMov, "oc", "ft0");
    s.use(v, f);
    s.device()->setTextureAt(0, cube->id);
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    for (int side = 0; side < 6; ++side) {
        s.device()->setProgramConstantsFromFloats(1, testing::kCubeSideDirections[side], 0, 1);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        EXPECT_EQ(s.device()->drawTriangles(all, 0, -1).id, 0);
        uint32_t half = uint32_t((2 * 40 * (side + 1) + 2) / 4);
        EXPECT_EQ(s.frame()[16 * kSize + 16], 0xff000000u | half << 16 | half << 8 | half) << side;
    }
}

}  // namespace
}  // namespace tuvo
