// The tables of advanced anti-aliasing cutoffs: entry lookup by name and
// style, bracketing records by size, the interpolation and the thickness
// and sharpness adjustment, colour types and the per-text settings read
// from a definition's data.
#include <gtest/gtest.h>

#include <cstring>

#include "player/text/CsmSettingsRegistry.h"

namespace tuvo {
namespace {

TEST(CsmSettingsRegistry, EntriesByNameAndStyle) {
    CsmFontList list;
    list.entryFor("Body", 0).records.push_back({});
    list.entryFor("Body", 3);
    list.entryFor("Other", 1);
    EXPECT_EQ(list.findEntry("Body", 0)->style, 0);
    // Bold and italic fall back to the bold-italic entry, regular never.
    EXPECT_EQ(list.findEntry("Body", 1)->style, 3);
    EXPECT_EQ(list.findEntry("Body", 2)->style, 3);
    EXPECT_EQ(list.findEntry("Other", 0), nullptr);
    EXPECT_EQ(list.findEntry("body", 0), nullptr);  // names compare exactly
    EXPECT_EQ(&list.entryFor("Body", 3), list.findEntry("Body", 3));
    EXPECT_EQ(list.entries.size(), 3u);

    const CsmSettingsRegistry& registry = CsmSettingsRegistry::instance();
    EXPECT_EQ(registry.builtinFonts().entries.size(), 49u);
    EXPECT_NE(registry.builtinFonts().findEntry("Arial", 0), nullptr);
    EXPECT_EQ(registry.builtinFonts().findEntry("arial", 0), nullptr);
    // Built-in sizes are points made pixels.
    const CsmFontEntry* times = registry.builtinFonts().findEntry("Times New Roman", 2);
    ASSERT_NE(times, nullptr);
    EXPECT_FLOAT_EQ(times->records[0].fontSize, 6 * 1.3333334f);
    EXPECT_FLOAT_EQ(times->records[0].insideCutoff, 0.337f);
    EXPECT_FLOAT_EQ(times->records[0].outsideCutoff, -0.437f);
}

TEST(CsmSettingsRegistry, BracketsAndCutoffs) {
    const CsmSettingsRegistry& registry = CsmSettingsRegistry::instance();
    struct Row {
        const char* name;
        int32_t style, colorType;
        float size;
        bool lower, upper;
        float inside, outside;
    };
    const float px = 1.3333334f;
    const Row rows[] = {
        // Between 12 and 20 points of dark Times New Roman: interpolated.
        {"Times New Roman", 0, 0, 16 * px, true, true, 0.54f + (0.65f - 0.54f) * 0.5f, -0.44f + (-0.55f + 0.44f) * 0.5f},
        // Below the smallest size: the upper record alone, unchanged.
        {"Times New Roman", 0, 0, 4, false, true, 0.336f, -0.485f},
        // Above the largest: the lower record alone.
        {"Times New Roman", 0, 1, 40, true, false, 0.4f, -0.8f},
        // On a size exactly: that record is the lower one.
        {"Arial", 0, 1, 12 * px, true, true, 0.44f, -0.5f},
    };
    for (const Row& r : rows) {
        const CsmRecord *lower, *upper;
        registry.findRecords(nullptr, r.name, r.style, r.colorType, r.size, &lower, &upper);
        EXPECT_EQ(lower != nullptr, r.lower) << r.name << " " << r.size;
        EXPECT_EQ(upper != nullptr, r.upper) << r.name << " " << r.size;
        CsmRecord out = computeCsmCutoffs(CsmTextSettings{}, lower, upper, r.size);
        EXPECT_NEAR(out.finalInside, r.inside, 1e-5) << r.name << " " << r.size;
        EXPECT_NEAR(out.finalOutside, r.outside, 1e-5) << r.name << " " << r.size;
    }
    // Nothing found: the fallback record.
    CsmRecord fallback = computeCsmCutoffs(CsmTextSettings{}, nullptr, nullptr, 30);
    EXPECT_FLOAT_EQ(fallback.finalInside, 0.5f);
    EXPECT_FLOAT_EQ(fallback.finalOutside, -0.56f);
}

TEST(CsmSettingsRegistry, ThicknessAndSharpnessAreClamped) {
    CsmRecord base;
    base.insideCutoff = 0.5f;
    base.outsideCutoff = -0.5f;
    struct Row {
        float thickness, sharpness;
        float k, s;
    };
    const Row rows[] = {{300, 0, -0.02f, 0}, {-100, 0, 0.01f, 0}, {0, -1000, 0, -0.04f}, {0, 200, 0, 0.02f}};
    for (const Row& r : rows) {
        CsmTextSettings settings;
        settings.thickness = r.thickness;
        settings.sharpness = r.sharpness;
        CsmRecord out = computeCsmCutoffs(settings, &base, nullptr, 20);
        EXPECT_NEAR(out.finalInside, 0.5f + (r.k - r.s / 2) * 20, 1e-5);
        EXPECT_NEAR(out.finalOutside, -0.5f + (r.k + r.s / 2) * 20, 1e-5);
    }
}

TEST(CsmSettingsRegistry, ColourTypesAndTextSettings) {
    EXPECT_EQ(csmColorTypeOf(0xC8C8C8), kCsmDarkText);  // 200 each: 20000
    EXPECT_EQ(csmColorTypeOf(0xC9C9C9), kCsmLightText);
    EXPECT_EQ(csmColorTypeOf(0xFFFFFF), kCsmLightText);

    uint8_t data[9];
    data[0] = uint8_t(1 << 6 | 2 << 3);
    float thickness = 120, sharpness = -50;
    std::memcpy(data + 1, &thickness, 4);
    std::memcpy(data + 5, &sharpness, 4);
    CsmTextSettings s = CsmTextSettings::fromDefinitionData(data, 9);
    EXPECT_EQ(s.antiAliasType, 1);
    EXPECT_EQ(s.gridFitType, 2);
    EXPECT_EQ(s.thickness, 120);
    EXPECT_EQ(s.sharpness, -50);
    CsmTextSettings shorter = CsmTextSettings::fromDefinitionData(data, 6);
    EXPECT_EQ(shorter.thickness, 120);
    EXPECT_EQ(shorter.sharpness, 0);
    CsmTextSettings none = CsmTextSettings::fromDefinitionData(nullptr, 0);
    EXPECT_EQ(none.antiAliasType, 0);
    EXPECT_EQ(none.gridFitType, 7);

    const CsmSettingsRegistry& registry = CsmSettingsRegistry::instance();
    CsmTextSettings script;  // made by script: by version, default grid fit
    EXPECT_EQ(script.effectiveAntiAliasType(999, 8), 1);
    EXPECT_EQ(script.effectiveAntiAliasType(999, 7), 0);
    EXPECT_EQ(script.effectiveAntiAliasType(0, 10), 0);
    EXPECT_EQ(s.effectiveAntiAliasType(999, 5), 1);
    EXPECT_EQ(script.effectiveGridFitType(registry), 1);
    EXPECT_EQ(s.effectiveGridFitType(registry), 2);
}

}  // namespace
}  // namespace tuvo
