// The metric filter: prefixes and deeper overrides, the pattern endings,
// pruning back to the bare root, the generation that invalidates cached
// answers, and the case-blind cache.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/telemetry/MetricFilter.h"

namespace tuvo {
namespace {

struct FilterCase {
    const char* name;
    std::vector<std::pair<const char*, bool>> settings;
    std::vector<std::pair<const char*, bool>> answers;
};

class MetricFilterAnswers : public ::testing::TestWithParam<FilterCase> {};

TEST_P(MetricFilterAnswers, FromTheTree) {
    MetricFilter f;
    for (const auto& [pattern, on] : GetParam().settings)
        f.setEnabled(pattern, on);
    for (const auto& [name, expected] : GetParam().answers)
        EXPECT_EQ(f.lookup(name), expected) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Filter, MetricFilterAnswers,
    ::testing::Values(
        FilterCase{"NoSettingEverythingPasses", {}, {{".tlm.doplay", true}, {"x", true}}},
        FilterCase{"DisabledPrefix", {{".3d", false}}, {{".3d.as.Context3D.clear", false}, {".tlm.doplay", true}, {".3d", false}}},
        FilterCase{"DeeperOverride",
                   {{".3d", false}, {".3d.as", true}},
                   {{".3d.as.Context3D.clear", true}, {".3d.resource.count.texture", false}}},
        FilterCase{"StarEndingIsTheBarePrefix", {{".3d.*", false}}, {{".3d.x", false}, {".3dx", true}, {".tlm", true}}},
        FilterCase{"DotEndingIsTheBarePrefix", {{".3d.", false}}, {{".3d.x", false}}},
        FilterCase{"RootOffThenOneOn", {{"*", false}, {".tlm.doplay", true}}, {{".tlm.doplay", true}, {".tlm.x", false}, {"a", false}}},
        FilterCase{"RootOnDeletesDeeperSettings", {{".3d", false}, {"*", true}}, {{".3d.as", true}}},
        FilterCase{"ReDisableDeletesTheOverride",
                   {{".3d", false}, {".3d.as", true}, {".3d", false}},
                   {{".3d.as.Context3D.clear", false}}},
        FilterCase{"SegmentsMatchWhole", {{".tl", false}, {".tlmx", false}}, {{".tlm.doplay", true}, {".tl.a", false}}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(MetricFilter, GenerationCountsOnlyChanges) {
    MetricFilter f;
    EXPECT_EQ(f.generation(), 0);
    f.setEnabled("*", true);  // the root's own flag: nothing changes
    EXPECT_EQ(f.generation(), 0);
    f.setEnabled(".tlm.doplay", false);
    EXPECT_EQ(f.generation(), 1);
    f.setEnabled(".tlm.doplay", false);
    EXPECT_EQ(f.generation(), 1);
    uint64_t grown = f.memoryUsed();
    // Enabling it again prunes doplay, tlm and the empty segment: the
    // tree is the bare root again.
    f.setEnabled(".tlm.doplay", true);
    EXPECT_EQ(f.generation(), 2);
    MetricFilter fresh;
    EXPECT_EQ(f.memoryUsed(), fresh.memoryUsed());
    EXPECT_GT(grown, f.memoryUsed());
}

TEST(MetricFilter, CachedAnswersFollowTheGenerationAndIgnoreCase) {
    MetricFilter f;
    static const char* name = ".3d.as.Context3D.clear";
    static const char* other = ".3D.AS.context3d.CLEAR";
    f.setEnabled(".3d", false);
    EXPECT_FALSE(f.lookupCached(name));
    // The cache is case-blind, the tree is not: the first spelling's answer.
    EXPECT_FALSE(f.lookupCached(other));
    EXPECT_TRUE(f.lookup(other));
    f.setEnabled(".3d.as", true);
    EXPECT_TRUE(f.lookupCached(name));
    f.setEnabled("*", true);
    EXPECT_TRUE(f.lookupCached(name));
    f.setEnabled(".tlm", false);  // unrelated: recomputed, same answer
    EXPECT_TRUE(f.lookupCached(name));
}

TEST(MetricFilter, APatternOfTooManySegmentsIsIgnored) {
    MetricFilter f;
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += ".a";
    f.setEnabled(deep.c_str(), false);
    EXPECT_EQ(f.generation(), 0);
    EXPECT_TRUE(f.lookup(deep.c_str()));
}

}  // namespace
}  // namespace tuvo
