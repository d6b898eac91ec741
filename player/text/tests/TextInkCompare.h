// The comparison of a stage of text drawn from glyph outlines on the GPU
// test device with the software stage of the same display list.
//
// The test device samples each pixel once (no multisampling) where the
// software path measures exact coverage, so a glyph's edge pixel is inked
// or not on the GPU where software shows it partly covered. The ink of a
// pixel is read from its red channel between the paper's red and the
// text's. Pixels software covers at least 3/4 must be inked on the GPU and
// pixels it covers at most 1/4 must not be, but for a given share of the
// text's pixels; the ink in total agrees within a given share (3% unless
// told), and pixels whose software neighbourhood is uniform agree within 6
// a channel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tuvo::testing {

inline double inkOf(uint32_t pixel, uint8_t paperRed, uint8_t inkRed) {
    double red = double(pixel >> 16 & 0xFF);
    return std::clamp((paperRed - red) / (double(paperRed) - inkRed), 0.0, 1.0);
}

inline void expectSameText(const std::vector<uint32_t>& software, const std::vector<uint32_t>& gpu, int32_t w,
                           int32_t h, uint8_t paperRed, uint8_t inkRed, double share, double inkShare = 0.03) {
    ASSERT_EQ(software.size(), gpu.size());
    ASSERT_EQ(software.size(), size_t(w) * size_t(h));
    auto difference = [](uint32_t p, uint32_t q) {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)));
        return worst;
    };
    int text = 0, wrong = 0, interiorWrong = 0;
    double inkSoftware = 0, inkGpu = 0;
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            uint32_t want = software[size_t(y) * size_t(w) + size_t(x)];
            uint32_t got = gpu[size_t(y) * size_t(w) + size_t(x)];
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && software[size_t(y + dy) * size_t(w) + size_t(x + dx)] == want;
            if (uniform && difference(want, got) > 6)
                ++interiorWrong;
            double a = inkOf(want, paperRed, inkRed), b = inkOf(got, paperRed, inkRed);
            inkSoftware += a;
            inkGpu += b;
            if (a > 0.05 || b > 0.05)
                ++text;
            if ((a >= 0.75 && b <= 0.25) || (a <= 0.25 && b >= 0.75))
                ++wrong;
        }
    EXPECT_EQ(interiorWrong, 0);
    EXPECT_GT(text, 500);
    EXPECT_LT(wrong, text * share) << wrong << " of " << text;
    EXPECT_NEAR(inkGpu, inkSoftware, inkSoftware * inkShare);
}

}  // namespace tuvo::testing
