// What a texture is charged (whole blocks of its format, half again for
// the mip chain, six faces for a cube), the levels a texture still misses
// as they are uploaded, and constants set from doubles and floats within
// the vertex and fragment register files. On the null device, whose
// bookkeeping is the shared one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/TextureFormatInfo.h"

namespace tuvo {
namespace {

// Each case works out its bytes as blocks times block size, times 3/2 for a mipped kind, times 6
// for a cube. The 64 x 64 compressed case has 16 x 16 blocks of 8 bytes, 2048, and is charged
// 3072.
TEST(TextureCharge, WholeBlocksOfTheFormatAndHalfAgainForTheMipChain) {
    struct Case {
        ResourceKind kind;
        int32_t width, height, format;
        int64_t bytes;
    } cases[] = {
        {kResourceTexture, 256, 128, kFormatBgra, 256 * 128 * 4 * 3 / 2},
        {kResourceTexture, 256, 256, kFormatBgrPacked565, 256 * 256 * 2 * 3 / 2},
        // DXT1-sized blocks: 8 bytes per 4 x 4; a 2 x 2 level is one block.
        {kResourceTexture, 64, 64, kFormatCompressed, 16 * 16 * 8 * 3 / 2},
        {kResourceTexture, 2, 2, kFormatCompressed, 8 + 4},
        {kResourceTexture, 8, 4, kFormatCompressedAlpha, 2 * 16 * 3 / 2},
        {kResourceCubeTexture, 32, 32, kFormatBgra, 32 * 32 * 4 * 3 / 2 * 6},
        // A rectangle texture has no mip chain.
        {kResourceRectangleTexture, 100, 30, kFormatBgra, 100 * 30 * 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.kind << " " << k.width << "x" << k.height << " format " << k.format);
        // A new device for each case, so that the total below is this one texture's charge and
        // nothing left from an earlier case.
        std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
        Stage3DError e;
        Context3DTextureBase* t = d->createTexture(k.kind, k.width, k.height, k.format, false, 0, e);
        ASSERT_NE(t, nullptr) << e.id;
        EXPECT_EQ(t->memoryBytes, k.bytes);
        EXPECT_EQ(d->totalGpuMemory(), k.bytes);
    }
}

TEST(TextureCharge, TheLargestTextureOfTheWidestFormatDoesNotWrap) {
    // The format here takes 16 bytes a texel, so level 0 alone is 2^28 * 16 = 2^32 bytes, which 32
    // bits would wrap to 0. The last argument leaves the mip chain out when true; with it the
    // charge is 24 bytes a texel. The cast on the first factor keeps the expected product in 64
    // bits too.
    EXPECT_EQ(textureMemorySize(16384, 16384, 4, true), uint64_t(16384) * 16384 * 16);
    EXPECT_EQ(textureMemorySize(16384, 16384, 4, false), uint64_t(16384) * 16384 * 24);
    EXPECT_EQ(textureMemorySize(64, 64, 0, false), 0u);
    EXPECT_EQ(textureMemorySize(64, 64, 16, false), 0u);
}

TEST(TextureLevels, EveryLevelIsMissingUntilUploaded) {
    std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
    Stage3DError e;
    Context3DTextureBase* t = d->createTexture(kResourceTexture, 256, 128, kFormatBgra, false, 0, e);
    ASSERT_NE(t, nullptr);
    // One bit per level, level 0 lowest: 256 x 128 halves down to 1 x 1 in nine levels, hence nine
    // bits.
    EXPECT_EQ(t->missingLevels(0), 0x1ffu);
    // Sized for level 0, so each smaller level, and the cube's faces further down, can be read
    // from the same buffer.
    std::vector<uint8_t> pixels(256 * 128 * 4, 0x80);
    for (int32_t level = 0; level < 9; ++level) {
        EXPECT_FALSE(t->complete(true)) << level;
        // Without the mip chain asked for, level 0 is enough, so this turns true from the second
        // pass on.
        EXPECT_EQ(t->complete(false), level > 0);
        ASSERT_FALSE(d->uploadTextureLevel(t, 0, level, pixels.data(), std::max(1, 256 >> level) * 4));
        // Levels 0 to `level` are now present and their bits gone: after level 2 the mask loses 7
        // and is 0x1f8.
        EXPECT_EQ(t->missingLevels(0), 0x1ffu & ~((2u << level) - 1)) << level;
    }
    EXPECT_TRUE(t->complete(true));

    Context3DTextureBase* cube = d->createTexture(kResourceCubeTexture, 4, 4, kFormatBgra, false, 0, e);
    ASSERT_NE(cube, nullptr);
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t level = 0; level < 3; ++level) {
            // Checked before each of the 18 uploads, so a single level missing from the last face
            // still leaves the cube incomplete.
            EXPECT_FALSE(cube->complete(true));
            ASSERT_FALSE(d->uploadTextureLevel(cube, face, level, pixels.data(), std::max(1, 4 >> level) * 4));
        }
    EXPECT_TRUE(cube->complete(true));
    EXPECT_EQ(cube->missingLevels(5), 0u);
}

TEST(ProgramConstants, DoublesAndFloatsStayWithinTheRegisterFiles) {
    std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
    std::vector<double> doubles = {0.1, -2.5, 1e30, 3.0, 4.0, 5.0, 6.0, 7.0};
    // Eight doubles fill registers 248 and 249, the last two of the vertex file; the first refused
    // case below starts one register later.
    EXPECT_FALSE(d->setProgramConstantsFromDoubles(0, doubles.data(), 248, 2));
    for (size_t i = 0; i < doubles.size(); ++i)
        EXPECT_EQ(d->state().vertexConstants[248 * 4 + i], float(doubles[i])) << i;
    struct Case {
        int32_t type, first, registers;
        // Type 0 is the vertex file, 1 the fragment file. Registers 198 and 199 end the latter, so
        // a start of 199 passes for one register but not for two.
        bool refused;
    } cases[] = {
        {0, 249, 2, true}, {0, -1, 1, true}, {1, 198, 2, false}, {1, 199, 2, true}, {1, 200, 1, true},
    };
    std::vector<float> floats(8, 1.5f);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.type << " " << k.first << " " << k.registers);
        Stage3DError fromFloats = d->setProgramConstantsFromFloats(k.type, floats.data(), k.first, k.registers);
        Stage3DError fromDoubles = d->setProgramConstantsFromDoubles(k.type, doubles.data(), k.first, k.registers);
        EXPECT_EQ(bool(fromFloats), k.refused);
        EXPECT_EQ(bool(fromDoubles), k.refused);
        if (k.refused) {
            EXPECT_TRUE(fromFloats.range);
            EXPECT_EQ(fromFloats.id, 2006);
            EXPECT_EQ(fromDoubles.id, 2006);
        }
    }
    // The doubles were set after the floats, so the accepted case leaves 0.1 here, not 1.5.
    EXPECT_EQ(d->state().fragmentConstants[198 * 4], float(0.1));
}

}  // namespace
}  // namespace tuvo
