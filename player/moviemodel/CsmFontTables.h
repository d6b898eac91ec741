// The tables of advanced anti-aliasing as a movie keeps them (its scripts
// install them: TextRenderer) and as the built-in ones are kept
// (player/text/CsmSettingsRegistry.h): for a font and its style, rows of
// cutoffs by text size and whether the text is light or dark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuvo {

// One row of a table. Sizes are pixels; cutoffs are distances in pixels
// (negative outside the outline).
struct CsmRecord {
    float fontSize = 16.0f;
    int32_t colorType = 0;  // 1 light text, 0 dark text
    float insideCutoff = 0.5f;
    float outsideCutoff = -0.56f;
    float scale = 1.0f;
    float finalInside = 0;
    float finalOutside = 0;
};

enum CsmColorType : int32_t { kCsmDarkText = 0, kCsmLightText = 1 };

// 0 regular, 1 bold, 2 italic, 3 bold italic.
struct CsmFontEntry {
    std::string name;  // compared exactly (case counts)
    int32_t style = 0;
    std::vector<CsmRecord> records;

    // Among the records of a colour type: `lower` the one with the largest
    // size not above `size` (the later of equal sizes), `upper` the one with
    // the smallest size above it (the earlier of equal sizes).
    void findBracket(int32_t colorType, float size, const CsmRecord** lower, const CsmRecord** upper) const;
};

struct CsmFontList {
    std::vector<std::unique_ptr<CsmFontEntry>> entries;

    // The first entry of name and style; for a style other than 0 without
    // one, the last entry of that name with style 3.
    CsmFontEntry* findEntry(const std::string& name, int32_t style) const;
    // The entry of name and style, made (empty) when there is none.
    CsmFontEntry& entryFor(const std::string& name, int32_t style);
};

}  // namespace tuvo
