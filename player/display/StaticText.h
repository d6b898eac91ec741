// StaticText: the one walk over the glyph records of a static text
// (DefineText, DefineText2; node kind 4) that reading, selecting,
// hit-testing and describing the text build on, the per-character selection
// a static text can carry, and the extraction of its characters as UTF-16.
//
// Units: glyph cells are in font units (1024 to the em, 20480 for fonts of
// DefineFont3); a visit's matrix maps them to the space of the caller's
// matrix (the node's parent without one); points are twips.
//
// Every operation answers false, 0 or -1 for a node that is no static text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayNode;
struct CharacterDef;

// What the walk hands its visitor for every glyph.
struct GlyphVisit {
    DisplayNode* node;
    const CharacterDef* font;
    uint32_t color;  // as read: RGB (DefineText) or RGBA (DefineText2), red highest
    int32_t glyphIndex;
    int32_t charIndex;   // among all glyphs of the text, from 0
    int32_t indexInRun;  // within its text record, from 0
    uint32_t height;     // the record's text height, twips
    int32_t advance;     // twips
    SMATRIX matrix;      // glyph space to the caller's space
    uint8_t selected;    // the glyph's selection byte
};

// The selection a snapshot made in a static text: one byte per character
// (non-zero: selected) and the highlight colour (0xAARRGGBB).
struct TextSelection {
    static constexpr int32_t kDefaultColor = -256;  // opaque yellow
    int32_t color = kDefaultColor;
    std::vector<uint8_t> flags;
    int32_t selectedCount = 0;
    uint32_t length() const { return static_cast<uint32_t>(flags.size()); }
};

// One glyph described for scripts (getTextRunInfo): the values in pixels,
// the linear part of the glyph matrix per em of the text height.
struct GlyphRunInfo {
    bool hasFont = false;
    std::string font;  // the font's name as stored (bytes of the movie)
    uint32_t color = 0;
    int32_t indexInRun = 0;
    double height = 0;
    double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
    bool selected = false;
    bool hasCorners = false;
    double corners[4][2] = {};  // (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin)
};

class StaticText {
public:
    // Returns true to go on with the walk.
    using Visitor = std::function<bool(const GlyphVisit&)>;

    // Walks every glyph of the node's text under `matrix` (the node's own
    // matrix when null). False when the visitor stopped the walk, a font is
    // missing, no font or a font without outlines (DefineFont4), or the
    // records end early; true when they ended.
    static bool forEachGlyph(DisplayNode* node, const SMATRIX* matrix, const Visitor& visitor);

    // The glyph's layout cell in font units: {0, advance, -ascent, descent};
    // false for a font without layout data, a glyph it does not hold, or
    // data that end early.
    static bool glyphCell(const CharacterDef* font, int32_t glyphIndex, SRECT& out);

    // Adds the glyph's cell, widened by 32 units on each side and
    // transformed by the visit's matrix, to `accumulator`.
    static void addGlyphBounds(const GlyphVisit& visit, SRECT& accumulator);

    // The device bounds of the highlighted glyphs under `matrix`; empty when
    // nothing is selected.
    static SRECT highlightBounds(DisplayNode* node, const SMATRIX& matrix);

    // ---- selection ----
    // A record of `length` characters (an existing one of another length is
    // replaced, its colour kept).
    static TextSelection* ensureSelection(DisplayNode* node, uint32_t length);
    static void setSelectColor(DisplayNode* node, uint32_t length, int32_t color);
    // Selects or clears first..last (inclusive); nothing for a range outside
    // the record.
    static void setSelected(DisplayNode* node, uint32_t length, uint32_t first, uint32_t last, bool value);
    static bool anySelected(DisplayNode* node, uint32_t first, uint32_t last);

    // (x, y) in the space of the node's parent, twips. The index (base +
    // glyph) of the glyph whose cell holds the point, or -1. With `best`,
    // the glyph whose cell centre lies nearest gives *nearest when its
    // squared distance is below *best, which it then becomes.
    static int32_t hitTestNearPos(DisplayNode* node, int32_t x, int32_t y, int32_t base, int32_t* nearest,
                                  int32_t* best);

    // Appends the glyphs first..last (inclusive) to `out`; false when the
    // node has no player, or a font name is cut short (a content error).
    static bool getTextRunInfo(DisplayNode* node, int32_t first, int32_t last, std::vector<GlyphRunInfo>& out);

    // The characters of glyphs first..last (clamped to the text) as UTF-16.
    // With a separator, it goes between text records that start a new row
    // (a record lower than the previous one by more than its height), and
    // *separatorUsed says whether one was put in. False when a record names
    // no usable font or a code lies outside its font; a text without glyphs
    // reads as the empty string.
    static bool extractStaticText(DisplayNode* node, uint32_t first, uint32_t last, const std::u16string* separator,
                                  std::u16string& out, bool* separatorUsed = nullptr);

    // The name of a font definition: a length byte and that many bytes (of
    // the DefineFontInfo record, or after the flags and language bytes of
    // DefineFont2/3). False when the definition stores none; *cutShort when
    // the bytes end before the name does.
    static bool fontName(const CharacterDef* font, std::string& out, bool* cutShort);
};

}  // namespace tuvo
