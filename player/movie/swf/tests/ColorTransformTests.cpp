/*
 * Checks the arithmetic of color transforms: deriving the flags, concatenating two transforms, and
 * applying one to packed ARGB values and to spans of 16-bit channels. Multipliers are 8.8 fixed
 * point, so 256 keeps a channel and 128 halves it. The flags are stored beside the fields and do
 * not follow them by themselves, so after changing fields the tests call updateFlags before they
 * concatenate or apply.
 */
#include "player/base/ColorTransform.h"

#include <gtest/gtest.h>

namespace tuvo {
namespace {

SCXFORM multipliers(int16_t m) {
    // The offsets keep their default of zero, so the flags come out as multipliers only, or as
    // identity for 256.
    SCXFORM x;
    x.alphaMultiplier = x.redMultiplier = x.greenMultiplier = x.blueMultiplier = m;
    x.updateFlags();
    return x;
}

TEST(ColorTransform, FlagsFollowTheFields) {
    SCXFORM x;
    EXPECT_EQ(x.flags, SCXFORM::kIdentity);
    x.redOffset = 1;
    x.updateFlags();
    EXPECT_EQ(x.flags, SCXFORM::kOffsets);
    // One below 256 is already a multiplier that counts.
    x.alphaMultiplier = 255;
    x.updateFlags();
    EXPECT_EQ(x.flags, SCXFORM::kOffsets | SCXFORM::kMultipliers);
}

TEST(ColorTransform, ConcatAppliesTheChildFirst) {
    SCXFORM half = multipliers(128);
    SCXFORM quarter;
    SCXFORM::concat(quarter, half, half);
    EXPECT_EQ(quarter.redMultiplier, 64);
    EXPECT_EQ(quarter.flags, SCXFORM::kMultipliers);

    SCXFORM offset;
    offset.redOffset = 10;
    offset.updateFlags();
    SCXFORM r;
    SCXFORM::concat(r, half, offset);
    EXPECT_EQ(r.redOffset, 5);  // 128 * 10 >> 8
    EXPECT_EQ(r.redMultiplier, 128);
    EXPECT_EQ(r.flags, SCXFORM::kMultipliers | SCXFORM::kOffsets);

    // Identity on either side gives the other unchanged.
    SCXFORM identity;
    SCXFORM::concat(r, identity, offset);
    EXPECT_EQ(r, offset);
    SCXFORM::concat(r, offset, identity);
    EXPECT_EQ(r, offset);

    // Applying the concatenation equals applying child then parent, where
    // nothing clamps in between.
    SCXFORM parent;
    parent.greenMultiplier = 200;
    parent.greenOffset = 7;
    parent.updateFlags();
    SCXFORM child;
    child.greenMultiplier = 300;
    child.greenOffset = -20;
    child.updateFlags();
    SCXFORM both;
    SCXFORM::concat(both, parent, child);
    uint32_t viaBoth = both.applyToArgb(0xff00a000);
    // Stepwise, green 160 becomes 187 - 20 = 167, then 130 + 7 = 137. The two routes drop
    // fractions at different points, hence the tolerance of one.
    uint32_t stepwise = parent.applyToArgb(child.applyToArgb(0xff00a000));
    EXPECT_NEAR(static_cast<int>(viaBoth >> 8 & 0xff), static_cast<int>(stepwise >> 8 & 0xff), 1);

    // Products are kept as 16-bit values, not clamped.
    SCXFORM big = multipliers(0x4000);
    SCXFORM::concat(r, big, big);
    // 0x10000000 >> 8 is 0x100000, whose low 16 bits are zero, so the multiplier wraps to 0.
    EXPECT_EQ(r.redMultiplier, static_cast<int16_t>((0x4000 * 0x4000) >> 8));
}

TEST(ColorTransform, ApplyClampsEachChannel) {
    SCXFORM x;
    x.redMultiplier = 512;
    x.greenOffset = -300;
    x.blueOffset = 40;
    x.alphaMultiplier = 128;
    x.updateFlags();
    // Alpha 255 * 128 >> 8 = 127, red 256 clamps to 255, green 112 - 300 clamps to 0, and blue is
    // 96 + 40 = 136.
    EXPECT_EQ(x.applyToArgb(0xff807060), 0x7fff0088u);
    SCXFORM identity;
    EXPECT_EQ(identity.applyToArgb(0x12345678), 0x12345678u);

    Color16 span[2] = {Color16::fromArgb(0xff807060), Color16::fromArgb(0x10101010)};
    x.applyToSpan(span, 2);
    EXPECT_EQ(span[0].argb(), 0x7fff0088u);
    EXPECT_EQ(span[1].argb(), 0x08200038u);

    // Offsets only: the multipliers are not applied.
    SCXFORM offsets;
    // A zero multiplier would wipe out red if it were used; with the offset flag alone, 0x10 + 5 =
    // 0x15 remains.
    offsets.redMultiplier = 0;
    offsets.redOffset = 5;
    offsets.flags = SCXFORM::kOffsets;
    Color16 c = Color16::fromArgb(0xff100000);
    offsets.applyToSpan(&c, 1);
    EXPECT_EQ(c.red, 0x15);
}

TEST(ColorTransform, AlphaFadeOnly) {
    SCXFORM x;
    // The identity counts as a fade too.
    EXPECT_TRUE(x.isAlphaFadeOnly());
    x.alphaMultiplier = 100;
    EXPECT_TRUE(x.isAlphaFadeOnly());
    x.alphaMultiplier = 300;
    EXPECT_FALSE(x.isAlphaFadeOnly());
    x.alphaMultiplier = -20;  // as an unsigned 16-bit value it is large
    EXPECT_FALSE(x.isAlphaFadeOnly());
    x.alphaMultiplier = 100;
    x.alphaOffset = 1;
    EXPECT_FALSE(x.isAlphaFadeOnly());
}

TEST(ColorTransform, PremultiplyAndArgb) {
    Color16 c = Color16::fromArgb(0x80ff4020);
    c.premultiply();
    // Alpha 0x80 acts as the factor 129, so red 255 becomes 128; a factor of 128 would give 127.
    EXPECT_EQ(c.red, (129 * 255) >> 8);
    EXPECT_EQ(c.green, (129 * 0x40) >> 8);
    EXPECT_EQ(SRGB::fromArgb(0x80ff4020).argb(), 0x80ff4020u);
    EXPECT_EQ(SRGB::fromArgb(0x80ff4020).red, 0xff);
}

}  // namespace
}  // namespace tuvo
