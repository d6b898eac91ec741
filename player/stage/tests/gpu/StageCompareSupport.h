// What the tests that draw a whole stage through the GPU display and
// through the software render pass share: the window GL display on an EGL
// test device, the two pictures of a player's stage (straight A R G B),
// and their comparison.
//
// Interior pixels (whose 3 x 3 neighbourhood is uniform in the software
// picture) must agree within 6 per channel: the GPU blends in 8-bit fixed
// point with its own rounding (one step per blend), where the software
// path rounds once per span. Edges are sampled once per pixel on the GPU
// (the test device has no multisampling) against exact area coverage in
// software, so an edge pixel takes the colour of one side or the other:
// it must lie, per channel and within 8, in the range its software 3 x 3
// neighbourhood spans, which holds both sides. Only hairlines, which the
// software pass spreads over two pixels at partial coverage, fall outside;
// fewer than 1% of the stage's pixels may.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderPass.h"
#include "player/display/StageView.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/stage/StagePicture.h"

namespace tuvo {

inline uint32_t straightArgb(const uint8_t* bgra) {
    uint32_t a = bgra[3];
    auto channel = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    return a << 24 | channel(bgra[2]) << 16 | channel(bgra[1]) << 8 | channel(bgra[0]);
}

inline int channelDifference(uint32_t p, uint32_t q) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>(p >> shift & 0xff) - static_cast<int>(q >> shift & 0xff)));
    return worst;
}

class StageCompareTest : public ::testing::Test {
protected:
    static constexpr int32_t kStageWidth = 160, kStageHeight = 120;

    void SetUp() override {
        egl = openTestEgl();
        if (!egl)
            GTEST_SKIP() << "no EGL device";
        host = std::make_unique<TestStageHost>(egl.get(), kStageWidth, kStageHeight);
        display.reset(GlScreenSurface::create(host.get(), kStageWidth, kStageHeight));
        ASSERT_NE(display, nullptr);
    }

    // The software picture of the player's stage (straight A R G B).
    std::vector<uint32_t> softwarePicture(test::MoviePlayer& p) {
        StagePicture picture;
        p.enter([&] { picture.draw(p.player->displayList(), p.root()->frameRect, kStageWidth, kStageHeight); });
        return picture.picture().pixels;
    }

    // The same stage laid out alike, drawn whole through the GPU display.
    std::vector<uint32_t> gpuPicture(test::MoviePlayer& p) {
        std::vector<uint32_t> out;
        p.enter([&] {
            DisplayList* list = p.player->displayList();
            list->setStageSize(kStageWidth, kStageHeight);
            list->setView(p.root()->frameRect, SRECT{0, kStageWidth, 0, kStageHeight},
                          qualityAntiAliasShift(p.player->frameSettings().stageQuality()), list->viewFlags);
            list->dirty.invalidateAll(list->aaFactor);
            EXPECT_TRUE(renderToDisplay(list, nullptr, display.get()));
        });
        std::unique_ptr<PixelSurface> shot(display->snapshot(nullptr));
        if (!shot || !shot->lock(nullptr, 0))
            return out;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out.push_back(straightArgb(shot->pixels() + static_cast<int64_t>(y) * shot->rowBytes() + 4 * x));
        shot->unlock(kUnlockNoUpload);
        return out;
    }

    // A headless player's display list as it stands (laid out by its own
    // stage), drawn whole through the GPU display; empty when it could not
    // be read back.
    std::vector<uint32_t> gpuPictureOfPlayer(CorePlayer* player) {
        std::vector<uint32_t> out;
        bool entered = enterPlayer(player, [&] {
            DisplayList* list = player->displayList();
            list->dirty.invalidateAll(list->aaFactor);
            EXPECT_TRUE(renderToDisplay(list, nullptr, display.get()));
        });
        EXPECT_TRUE(entered);
        std::unique_ptr<PixelSurface> shot(display->snapshot(nullptr));
        if (!entered || !shot || !shot->lock(nullptr, 0))
            return out;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out.push_back(straightArgb(shot->pixels() + static_cast<int64_t>(y) * shot->rowBytes() + 4 * x));
        shot->unlock(kUnlockNoUpload);
        return out;
    }

    static void expectSameStage(const std::vector<uint32_t>& software, const std::vector<uint32_t>& gpu,
                                const std::string& what = "") {
        ASSERT_EQ(gpu.size(), software.size()) << what;
        int interiorWrong = 0, edgeWrong = 0, worstInterior = 0;
        std::string firstWrong;
        auto at = [&](int32_t x, int32_t y) { return software[size_t(y) * kStageWidth + size_t(x)]; };
        for (int32_t y = 1; y + 1 < kStageHeight; ++y)
            for (int32_t x = 1; x + 1 < kStageWidth; ++x) {
                uint32_t want = at(x, y);
                uint32_t got = gpu[size_t(y) * kStageWidth + size_t(x)];
                bool uniform = true;
                bool inRange = true;
                for (int shift = 0; shift < 32; shift += 8) {
                    int low = 255, high = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            uint32_t q = at(x + dx, y + dy);
                            uniform = uniform && q == want;
                            low = std::min(low, static_cast<int>(q >> shift & 0xff));
                            high = std::max(high, static_cast<int>(q >> shift & 0xff));
                        }
                    int v = static_cast<int>(got >> shift & 0xff);
                    inRange = inRange && v >= low - 8 && v <= high + 8;
                }
                if (uniform) {
                    int d = channelDifference(want, got);
                    worstInterior = std::max(worstInterior, d);
                    if (d > 6 && ++interiorWrong == 1)
                        firstWrong = std::to_string(x) + "," + std::to_string(y);
                } else if (!inRange) {
                    ++edgeWrong;
                }
            }
        EXPECT_EQ(interiorWrong, 0) << what << ": first at " << firstWrong << ", worst " << worstInterior;
        EXPECT_LT(edgeWrong, kStageWidth * kStageHeight / 100) << what << ": " << edgeWrong;
    }

    std::unique_ptr<EglSharedContext> egl;
    std::unique_ptr<TestStageHost> host;
    std::unique_ptr<GlScreenSurface> display;
};

}  // namespace tuvo
