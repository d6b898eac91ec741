/*
 * Encodes generated noise images without loss, decodes the result and requires the samples to come
 * back unchanged. Each row of kRoundTrips becomes one test, which passes its EncodeOptions through
 * encodeWithCodec and then hands the file bytes to decodeWithCodec. Both calls return 0 on
 * success, and a failure ends that test before any samples are compared.
 */
#include "player/image/jpegxr/tests/JxrOracle.h"

#include <gtest/gtest.h>

#include <random>

namespace tuvo::jxrtest {
namespace {

class JxrLosslessRoundTrip : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(JxrLosslessRoundTrip, GivesTheInputBack)
{
    const EncodeCase& t = GetParam();
    Image source = noiseImage(t.width, t.height, t.channels, t.maxValue, t.width + t.height);
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeWithCodec(source, t.options, file), 0);
    Image decoded;
    ASSERT_EQ(decodeWithCodec(file, decoded), 0);
    ASSERT_EQ(decoded.samples.size(), source.samples.size());
    size_t mismatches = 0, first = 0;
    // The sizes are known to be equal here, so one index serves both arrays. The post-increment
    // lets only the first mismatch set the index, while later ones are just counted.
    for (size_t i = 0; i < source.samples.size(); i++)
        if (decoded.samples[i] != source.samples[i] && mismatches++ == 0)
            first = i;
    EXPECT_EQ(mismatches, 0u) << "first at " << first << ": " << decoded.samples[first] << " for " << source.samples[first];
}

// The last two numbers are tiles across and down. With 16-pixel macroblocks, 180 x 190 pixels are
// 12 x 12 = 144 macroblocks, so two tile columns hold 72 each, above the 64 named below.
const EncodeCase kRoundTrips[] = {
    {"gray", 40, 24, 1, 255, {0, 0, 0, false, 1, 1}},
    {"gray-frequency", 40, 24, 1, 255, {0, 0, 0, true, 1, 1}},
    {"gray-tiles", 70, 50, 1, 255, {0, 0, 0, false, 2, 2}},
    {"gray-overlap1", 40, 40, 1, 255, {0, 0, 1, false, 1, 1}},
    {"gray-overlap2", 64, 48, 1, 255, {0, 0, 2, true, 2, 1}},
    {"gray-overlap1-hard-tiles", 90, 60, 1, 255, {0, 0, 1, false, 2, 2}},
    {"gray-overlap2-hard-tiles", 90, 60, 1, 255, {0, 0, 2, false, 3, 2}},
    {"gray16-overlap2", 45, 40, 1, 65535, {0, 0, 2, false, 1, 1}},
    {"gray16", 33, 17, 1, 65535, {0, 0, 0, false, 1, 1}},
    {"rgb444", 40, 24, 3, 255, {3, 0, 0, false, 1, 1}},
    {"rgb444-overlap2-frequency", 48, 48, 3, 255, {3, 0, 2, true, 1, 2}},
    {"rgb444-overlap1-hard-tiles", 70, 50, 3, 255, {3, 0, 1, false, 2, 2}},
    {"rgba444", 40, 24, 4, 255, {3, 0, 1, false, 1, 1}},
    {"rgba444-overlap1-tall", 20, 140, 4, 255, {3, 0, 1, false, 1, 1}},
    {"gray-overlap1-tall-hard-tiles", 30, 140, 1, 255, {0, 0, 1, false, 1, 3}},
    {"gray-overlap2-tall-hard-tiles", 30, 140, 1, 255, {0, 0, 2, false, 1, 3}},
    {"rgba444-overlap2-tall", 20, 140, 4, 255, {3, 0, 2, false, 1, 1}},
    {"rgb16-overlap2-tall", 18, 100, 3, 65535, {3, 0, 2, false, 1, 2}},
    // Several tile columns coded side by side row by row (at least 64
    // macroblocks per tile column).
    {"rgba444-overlap2-hard-tile-columns", 180, 190, 4, 255, {3, 0, 2, false, 2, 2}},
    {"gray16-overlap1-hard-tile-columns", 260, 200, 1, 65535, {0, 0, 1, false, 3, 1}},
    {"rgb16", 20, 20, 3, 65535, {3, 0, 0, true, 1, 1}},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, and these names
// contain hyphens.
INSTANTIATE_TEST_SUITE_P(Matrix, JxrLosslessRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace tuvo::jxrtest
