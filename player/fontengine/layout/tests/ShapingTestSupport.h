#pragma once
// Shaping real fonts for the layout tests: a font file opened from its
// bytes, text shaped by our pipeline, and the same text shaped by hb-shape
// (HarfBuzz's command-line tool, the oracle; never linked).

#include <cstdint>
#include <string>
#include <vector>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"

namespace tuvo::test {

// The system fonts the layout tests shape with (Debian's fonts-dejavu-core).
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct LoadedFont {
    std::vector<uint8_t> bytes;
    MemoryFontSource* source = nullptr;
    FontFile* font = nullptr;
    int32_t err = 0;

    explicit LoadedFont(const std::string& path);
    ~LoadedFont();
    LoadedFont(const LoadedFont&) = delete;
    LoadedFont& operator=(const LoadedFont&) = delete;
};

struct ShapedGlyph {
    uint32_t glyph;
    int32_t cluster;  // -1: a record without a source position of its own
    int32_t xOffset, yOffset, xAdvance, yAdvance;
    bool operator==(const ShapedGlyph&) const = default;
};

std::u16string utf16Of(const std::string& utf8);

// A run of the text with every record on the font at a size of one em, so
// that shaped values stay in font units.
GlyphRun* runOfText(FontFile* font, const std::u16string& text, int32_t direction);
// The run's records in logical order.
std::vector<ShapedGlyph> shapedGlyphs(const GlyphRun* run);
// Our whole pipeline: analysis, then shaping.
std::vector<ShapedGlyph> shapeWithEngine(FontFile* font, const std::string& utf8, int32_t* err);

// hb-shape's glyphs in logical order (right-to-left output is reversed);
// extra holds further hb-shape options. Empty when hb-shape did not run.
std::vector<ShapedGlyph> shapeWithHarfBuzz(const std::string& fontPath, const std::string& utf8,
                                           const std::string& features, const std::string& extra = "");

// For scripts whose shaping reorders records: our cluster entries stay where
// they stand (so positions along the run ascend) while HarfBuzz merges the
// clusters of a reordered syllable. Checks that ours ascend, then clears
// the clusters on both sides; false when they do not ascend.
bool clearReorderedClusters(std::vector<ShapedGlyph>& ours, std::vector<ShapedGlyph>& expected);

std::string describe(const std::vector<ShapedGlyph>& glyphs);

}  // namespace tuvo::test
