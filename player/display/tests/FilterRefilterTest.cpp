// Filters run again over part of a picture: after a change inside a
// rectangle of the source, refilterArea brings the old result to exactly
// what running the filters over the whole new source gives, for each kind
// that works near its pixels and for chains; the kinds that read the whole
// picture have no dependency.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "player/display/FilterPixels.h"
#include "player/display/tests/FilterCases.h"

namespace tuvo {
namespace {

using test::FilterCase;
using test::filterCases;
using test::paintBoxes;
using test::record;

class FilterRefilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterRefilter, MatchesAWholeRun) {
    const FilterCase& c = GetParam();
    FilterDependency dependency;
    ASSERT_TRUE(filterDependency(c.filters, dependency));
    std::mt19937 random(7);
    const int32_t w = c.width, h = c.height;
    std::vector<uint32_t> source(size_t(w) * size_t(h), 0);
    paintBoxes(source, w, h, 8, 8, w - 8, h - 8, random);
    std::vector<uint32_t> filtered = source;
    applyFilters(c.filters, filtered.data(), w, h);
    // The change: the rectangle cleared and painted anew.
    for (int32_t y = c.y0; y < c.y1; ++y)
        for (int32_t x = c.x0; x < c.x1; ++x)
            source[size_t(y) * size_t(w) + size_t(x)] = 0;
    paintBoxes(source, w, h, c.x0, c.y0, c.x1, c.y1, random);
    std::vector<uint32_t> expected = source;
    applyFilters(c.filters, expected.data(), w, h);
    ASSERT_NE(expected, filtered) << "the change must show";
    int32_t written[4];
    refilterArea(c.filters, dependency, source.data(), filtered.data(), w, h, c.x0, c.y0, c.x1, c.y1, written);
    EXPECT_EQ(test::differingPixels(expected, filtered, w), "");
    // It wrote around the change, not the whole picture (unless small).
    EXPECT_LE(written[0], c.x0);
    EXPECT_GE(written[1], c.x1);
    if (w * h > 10000) {
        EXPECT_LT(int64_t(written[1] - written[0]) * (written[3] - written[2]), int64_t(w) * h);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilterRefilter, ::testing::ValuesIn(filterCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A displacement map and a shader kernel read anywhere: a list holding one
// is always run whole.
TEST(FilterRefilter, FiltersThatReadTheWholePictureHaveNoDependency) {
    FilterDependency d;
    EXPECT_FALSE(filterDependency({record(FilterKind::Blur, {4, 4, 1}), record(FilterKind::DisplacementMap, {})}, d));
    EXPECT_FALSE(filterDependency({record(FilterKind::Shader, {})}, d));
    EXPECT_TRUE(filterDependency({}, d));
    EXPECT_EQ(d.x, 0);
}

}  // namespace
}  // namespace tuvo
