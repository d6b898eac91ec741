// Script pixels to twips: saturation before any integer conversion.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "player/display/TwipConversion.h"

namespace tuvo {
namespace {

TEST(TwipConversion, SaturatesAndMapsNaNToZero) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double pixels;
        int32_t rounded, truncated;
    };
    const Case cases[] = {
        {1.5, 30, 30},
        {0.125, 2, 2},  // 2.5 twips: ties to even
        {0.375, 8, 7},  // 7.5 twips
        {-0.375, -8, -7},
        {std::nan(""), 0, 0},
        {inf, kMaxTwips, kMaxTwips},
        {-inf, -kMaxTwips, -kMaxTwips},
        {1e300, kMaxTwips, kMaxTwips},
        {53687091.2, kMaxTwips, kMaxTwips},  // just beyond the range
        {-107374182.4, -kMaxTwips, -kMaxTwips},
        {53687091.0, 1073741820, 1073741820},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelsToTwips(c.pixels), c.rounded) << c.pixels;
        EXPECT_EQ(pixelsToTwipsTruncated(c.pixels), c.truncated) << c.pixels;
    }
}

}  // namespace
}  // namespace tuvo
