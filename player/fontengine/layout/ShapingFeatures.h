#pragma once
// The feature lists of the shapers and the standard driver they share: a
// feature is asked for with the condition every record (or inner junction)
// of a span must meet; the driver's filter lets a lookup act on a span only
// when one of the features that own it accepts the span.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"

namespace tuvo {

enum class Condition : uint8_t {
    Always, Case12, Case1, Rotation1, DigitCase1, DigitCase2, DigitWidth1, DigitWidth2, SlashedZero, Case3, Case4,
    Variant, KanaH, KanaV, WidthVariant, ProportionalKana, Italic, Ligature, Kerning, ProportionalH, ProportionalV,
    Form,
    // Complex scripts (categories of IndicShaper.h, joiners in the ligature
    // permission: 0 after ZWNJ, 1 after ZWJ).
    ConsonantsNoJoiner, RephPart, NoJoiner, PreBaseForm, BelowBaseForm, AboveMark, PostBaseForm, NoZwnj, WordStart,
};

struct FeatureSpec {
    char tag[5];
    Condition condition;
    uint8_t value;  // variant number, width variant, ligature bit or joining form
    bool switched;  // dropped when no record of the item meets the condition
};

constexpr uint32_t kMaxShapingFeatures = 48;

// Applies the features through the table (GSUB or GPOS) over [first, end),
// each only to spans that meet its condition. Returns the new end.
uint32_t applyFeatureSpecs(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t tableTag,
                           uint32_t scriptTag, const FeatureSpec* specs, uint32_t count);

// The standard driver over one font run: the standard substitution features
// (and the shaper's), advances, the kerning table, the standard positioning
// features (and the shaper's). Returns the new end.
uint32_t shapeFontRun(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t scriptTag,
                      const FeatureSpec* extraSubstitution, uint32_t substitutionCount,
                      const FeatureSpec* extraPositioning, uint32_t positioningCount);

}  // namespace tuvo
