// The line measure: stretch and shrink by priority band, fill, and the
// spacing each spacing record gives from a distribution.

#include "player/fontengine/layout/LineMeasure.h"

#include <gtest/gtest.h>

namespace tuvo {
namespace {

const SpacingSpec kWordSpace = {0, 1536, 2048, 3072, 0, 0};
const SpacingSpec kLetter = {2, 0, 0, 2048, 2, 2};
const SpacingSpec kBand1 = {1, 2048, 2048, 4096, 1, -1};
const SpacingSpec kBand0 = {0, 2048, 2048, 3072, 0, -1};
const SpacingSpec kWholeBand1 = {0, 0, 0, 2048, 1, -1};
const SpacingSpec kWholeBand0 = {0, 0, 0, 2048, 0, -1};

struct MeasureFixture : ::testing::Test {
    int32_t error = 0;
    LineMeasure* m = LineMeasure::create(defaultEngineAllocator(), &error);
    ~MeasureFixture() override { LineMeasure::destroy(m); }
    void threeWordSpaces() {
        m->addWidth(10000);
        for (int i = 0; i < 3; ++i) m->addSpacing(&kWordSpace, 1000);
    }
};

TEST_F(MeasureFixture, DistributesStretchShrinkAndFill) {
    threeWordSpaces();
    EXPECT_EQ(m->width(), 13000);
    struct Case {
        int32_t target, reached, position, eachSpace;
    } cases[] = {
        {13000, 13000, 0, 1000},      // natural width
        {13750, 13750, 1024, 1250},   // half of the stretch band
        {12400, 12400, -1638, 800},   // 0.8 of the shrink band
        {16000, 16000, 2048, 2000},   // stretch used up, the rest by fill
        {12000, 12250, -2048, 750},   // shrink used up: overflow
    };
    for (const Case& c : cases) {
        DistributionResult r;
        EXPECT_EQ(distributeMeasure(m, c.target, &r, OddBands::Use), c.reached) << c.target;
        EXPECT_EQ(r.position, c.position) << c.target;
        EXPECT_EQ(spacingFor(&r, &kWordSpace, 1000, false), c.eachSpace) << c.target;
        EXPECT_EQ(spacingFor(&r, &kWordSpace, 1000, true), 1000);
    }
    EXPECT_TRUE(measureFits(m, 12250));
    EXPECT_FALSE(measureFits(m, 12249));
}

TEST_F(MeasureFixture, LowerBandsStretchFirstAndOddBandsCanBeSkipped) {
    // Letters (band 2) and a word space (band 0): the space stretches first.
    m->addSpacing(&kLetter, 1000);
    m->addSpacing(&kBand1, 1000);  // band 1
    m->addSpacing(&kBand0, 1000);  // band 0
    EXPECT_EQ(m->width(), 2000);
    DistributionResult r;
    EXPECT_EQ(distributeMeasure(m, 2250, &r, OddBands::Use), 2250);
    EXPECT_EQ(r.position, 1024);
    EXPECT_EQ(spacingFor(&r, &kLetter, 1000, false), 0);
    EXPECT_EQ(distributeMeasure(m, 4000, &r, OddBands::Use), 4000);  // bands 0 and 1 used, half of 2
    EXPECT_EQ(r.position, 2 * 2048 + 1024);
    EXPECT_EQ(spacingFor(&r, &kLetter, 1000, false), 500);
    // Without band 1 the letters take the slack sooner.
    EXPECT_EQ(distributeMeasure(m, 3000, &r, OddBands::Skip), 3000);
    EXPECT_EQ(r.position, 2 * 2048 + 1024);
    EXPECT_EQ(spacingFor(&r, &kLetter, 1000, false), 500);
    // Every band used: the letters' fill takes the rest.
    EXPECT_EQ(distributeMeasure(m, 9000, &r, OddBands::Use), 9000);
    EXPECT_EQ(r.fillPriority, 2);
    EXPECT_EQ(spacingFor(&r, &kLetter, 1000, false), 1000 + 4500);
    EXPECT_EQ(spacingFor(&r, &kBand0, 1000, false), 1500);
}

TEST_F(MeasureFixture, WithoutFillTheLineStaysShort) {
    m->addSpacing(&kBand0, 1000);
    DistributionResult r;
    EXPECT_EQ(distributeMeasure(m, 9000, &r, OddBands::Use), 1500);
    EXPECT_EQ(r.fillPriority, kNoFillPriority);
}

TEST_F(MeasureFixture, BandSegmentsSplitInProportion) {
    // A band added in two halves' worth of segments keeps its total.
    m->addSpacing(&kWholeBand1, 1001);
    m->addSpacing(&kWholeBand0, 3);
    int64_t total = 0;
    for (MeasureSegment* s = m->stretch; s; s = s->next) total += s->amount;
    EXPECT_EQ(total, 1004);
    DistributionResult r;
    EXPECT_EQ(distributeMeasure(m, 1004, &r, OddBands::Use), 1004);
    EXPECT_EQ(r.position, 2 * 2048);
}

TEST_F(MeasureFixture, CopiesAreIndependent) {
    threeWordSpaces();
    LineMeasure* c = LineMeasure::copy(m);
    ASSERT_NE(c, nullptr);
    m->reset();
    DistributionResult r;
    EXPECT_EQ(distributeMeasure(c, 13750, &r, OddBands::Use), 13750);
    EXPECT_EQ(r.position, 1024);
    ASSERT_TRUE(LineMeasure::assign(m, c));
    EXPECT_EQ(m->width(), 13000);
    LineMeasure::destroy(c);
    EXPECT_EQ(distributeMeasure(m, 13750, &r, OddBands::Use), 13750);
}

TEST(LineMeasure, AllocationFailureIsRecorded) {
    EngineAllocator refusing = *defaultEngineAllocator();
    refusing.allocate = [](const EngineAllocator*, size_t) -> void* { return nullptr; };
    int32_t error = 0;
    EXPECT_EQ(LineMeasure::create(&refusing, &error), nullptr);
    EXPECT_EQ(engineErrorModule(error), kLineMeasureErrorModule);
    EXPECT_EQ(engineErrorKind(error), kEngineOutOfMemory);
}

}  // namespace
}  // namespace tuvo
