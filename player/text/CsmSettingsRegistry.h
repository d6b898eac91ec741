// The tables of advanced anti-aliasing: for a font, its style, the text's
// size in pixels and whether the text is light or dark, the inside and
// outside cutoffs of the distance-field rasterizer. Built-in tables for
// common faces live in the process-wide registry; scripts install their
// own per movie (TextRenderer). Also the per-text settings record
// (anti-alias type, grid fit, thickness, sharpness) read from a text
// definition's CSMTextSettings data, and the lookup that turns all of this
// into one pair of cutoffs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/moviemodel/CsmFontTables.h"
#include "player/text/CsmGlyphCaches.h"

namespace tuvo {

// The process-wide registry with the built-in tables.
class CsmSettingsRegistry {
public:
    static CsmSettingsRegistry& instance();

    const CsmFontList& builtinFonts() const { return builtin_; }
    // The records bracketing a size: a movie's own table for the font
    // and style (installed by its scripts) first, then the built-in ones.
    void findRecords(const CsmFontList* movieTables, const std::string& name, int32_t style, int32_t colorType,
                     float size, const CsmRecord** lower, const CsmRecord** upper) const;
    // The glyph outline and image caches.
    CsmGlyphCaches& glyphCaches() { return glyphCaches_; }
    // 999 means "none": the default grid fit (pixel).
    int32_t gridFitOverride = 999;
    // Moves whenever a script changes a movie's tables or switches, so that
    // pictures of text drawn before are drawn again.
    uint32_t settingsGeneration = 0;
    int32_t displayMode = 0;

private:
    CsmSettingsRegistry();
    void loadBuiltinTables();
    CsmFontList builtin_;
    CsmGlyphCaches glyphCaches_;
};

// Light text: 30 R + 59 G + 11 B above 20000 (channels 0 to 255).
int32_t csmColorTypeOf(uint32_t rgb);

// The per-text settings of advanced anti-aliasing.
struct CsmTextSettings {
    enum AntiAliasType : int32_t { kNormal = 0, kAdvanced = 1, kBySwfVersion = 3 };
    enum GridFitType : int32_t { kGridNone = 0, kGridPixel = 1, kGridSubpixel = 2, kGridDefault = 7 };
    int32_t antiAliasType = kBySwfVersion;
    int32_t gridFitType = kGridDefault;
    float thickness = 0;
    float sharpness = 0;

    // From a definition's CSMTextSettings body (null: none).
    static CsmTextSettings fromDefinitionData(const uint8_t* data, uint32_t length);
    // The movie's switch (999: unset) wins, then the record's own type,
    // then the movie's version (advanced above 7).
    int32_t effectiveAntiAliasType(int32_t movieSwitch, int32_t swfVersion) const;
    int32_t effectiveGridFitType(const CsmSettingsRegistry& registry) const;
};

// The cutoffs for a run: interpolated between the bracketing records (or
// the one found), then moved by the text's thickness and sharpness.
CsmRecord computeCsmCutoffs(const CsmTextSettings& settings, const CsmRecord* lower, const CsmRecord* upper, float size);

// The frame loop's aging of the glyph caches (FrameLoop.h).
void ageCsmGlyphCaches(double nowMs);

}  // namespace tuvo
