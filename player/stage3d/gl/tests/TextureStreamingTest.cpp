// A streaming texture on the OpenGL ES device: an 8 x 8 texture with two
// streaming levels (levels 2 and 3 must come first) is sampled from the
// smallest level from which every level is there, each level its own
// colour; before, mipmapped sampling finds it incomplete (3700) and
// sampling without mip levels finds its base level missing (3713).
#include <gtest/gtest.h>

#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/gl/tests/Stage3DScene.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;
using testing::kSize;
using testing::Scene;

TEST(TextureStreaming, TheSmallestCompleteLevelOnIsSampled) {
    SCENE_AT_LEAST(s, 3);
    Stage3DError e;
    Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 8, 8, kFormatBgra, false, 2, e);
    ASSERT_TRUE(t);
    // Level n: grey 40 * (n + 1).
    auto upload = [&](int32_t level) {
        int32_t side = 8 >> level;
        uint8_t grey = uint8_t(40 * (level + 1));
        std::vector<uint8_t> pixels(size_t(side) * side * 4, grey);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        ASSERT_FALSE(s.device()->uploadTextureLevel(t, 0, level, pixels.data(), side * 4));
    };
    Context3DIndexBuffer* all = nullptr;
    auto draw = [&](uint8_t mipmap) {
        s.useTextureProgram(KgalAssembler::sampler(0, 0, 0, mipmap));
        all = s.rectangle(-1, -1, 1, 1, 0);
        s.device()->setTextureAt(0, t->id);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        return s.device()->drawTriangles(all, 0, -1).id;
    };
    upload(3);
    EXPECT_EQ(t->baseLevel(), -1);
    EXPECT_EQ(draw(1), 3700);
    EXPECT_EQ(draw(0), 3713);
    for (int32_t level : {2, 1}) {
        upload(level);
        EXPECT_EQ(t->baseLevel(), level);
        ASSERT_EQ(draw(1), 0);
        uint32_t grey = uint32_t(40 * (level + 1));
        EXPECT_EQ(s.frame()[size_t(kSize) * 16 + 16], 0xff000000u | grey << 16 | grey << 8 | grey) << level;
    }
    EXPECT_EQ(draw(0), 3713);
    upload(0);
    EXPECT_EQ(t->baseLevel(), 0);
    ASSERT_EQ(draw(0), 0);
    EXPECT_EQ(s.frame()[size_t(kSize) * 16 + 16], 0xff282828u);
}

// The same for a 4 x 4 cube with two streaming levels: every face's
// level 2 first, then level 1, then level 0, each level its own colour on
// every face; the cube is sampled (mipmapped) from the smallest level on
// which all are there.
TEST(TextureStreaming, ACubeIsSampledFromItsSmallestCompleteLevelOn) {
    SCENE_OR_SKIP(s);
    Stage3DError e;
    Context3DTextureBase* cube = s.device()->createTexture(kResourceCubeTexture, 4, 4, kFormatBgra, false, 2, e);
    ASSERT_TRUE(cube);
    KgalAssembler v(kKgalVertex), f(kKgalFragment);
    v.op(kKgalMov, "op", "va0");
    f.op(kKgalMov, "ft1", "fc0").tex("ft0", "ft1", KgalAssembler::sampler(0, 1, 0, 1)).op(kKgalMov, "oc", "ft0");
    s.use(v, f);
    s.device()->setTextureAt(0, cube->id);
    s.device()->setProgramConstantsFromFloats(1, testing::kCubeSideDirections[0], 0, 1);
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    for (int32_t level : {2, 1, 0}) {
        int32_t side = 4 >> level;
        uint8_t grey = uint8_t(40 * (level + 1));
        std::vector<uint8_t> pixels(size_t(side) * side * 4, grey);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        for (int32_t face = 0; face < 6; ++face)
            ASSERT_FALSE(s.device()->uploadTextureLevel(cube, face, level, pixels.data(), side * 4));
        EXPECT_EQ(cube->baseLevel(), level);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        ASSERT_EQ(s.device()->drawTriangles(all, 0, -1).id, 0);
        EXPECT_EQ(s.frame()[size_t(kSize) * 16 + 16], 0xff000000u | uint32_t(grey) << 16 | uint32_t(grey) << 8 | grey)
            << level;
    }
}

}  // namespace
}  // namespace tuvo
