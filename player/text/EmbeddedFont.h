// A classic embedded font (DefineFont, DefineFont2, DefineFont3) as a text
// field measures and draws it: the code table, the layout's ascent, descent
// and advances, the kerning pairs and the glyph outlines, all read from the
// definition's own bytes. Glyph units are those of the font's em square:
// 1024 per em, 20480 for DefineFont3; an advance in twips is
// advance × size / em.
//
// Fonts of DefineFont4 (compact font files) have no code table here: every
// character maps to no glyph, so a field measures their runs as 0 wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tuvo {

class FontGlyphShapes;
class SwfMovie;
struct CharacterDef;
struct CsmGlyphOutline;

// One piece of a glyph outline in em units, y down: a straight line or a
// quadratic curve from (x0, y0) through the control (cx, cy) to (x1, y1).
struct OutlineEdge {
    float x0, y0, cx, cy, x1, y1;
    bool straight;
};

class EmbeddedFont {
public:
    // A view of a font definition; none when it is not a classic font with
    // a readable offset table.
    static std::unique_ptr<EmbeddedFont> open(const CharacterDef* def);
    ~EmbeddedFont();
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    const CharacterDef* definition() const { return def_; }
    int32_t emSquare() const { return em_; }
    bool hasLayout() const { return hasLayout_; }
    bool hasCodeTable() const { return codeTable_ >= 0; }
    // The small-text flag: advances and pen positions snap to whole pixels.
    bool snapsToPixels() const { return snap_; }
    int32_t ascent() const { return ascent_; }    // em units
    int32_t descent() const { return descent_; }  // em units

    // The glyph of a UTF-16 unit (bisection of the sorted code table); -1
    // when the font has none.
    int32_t glyphOf(uint32_t unit) const;
    // The advance of a glyph in em units (0 without layout data).
    int32_t advanceOf(int32_t glyph) const;
    // The kerning of a pair of units in em units (0 without a pair).
    int32_t kerningOf(uint32_t left, uint32_t right) const;
    // The edges of a glyph (read once, then kept); null when its records
    // do not lie inside the font's data or cannot be read.
    const std::vector<OutlineEdge>* outlineOf(int32_t glyph);
    // The outline of a unit as the advanced anti-aliasing caches take it:
    // 1024 units per em, y up (null without a glyph or outline).
    std::unique_ptr<CsmGlyphOutline> csmOutlineOf(uint32_t unit);
    // A hash of the definition's bytes, so that equal fonts share cached
    // glyph images.
    uint32_t contentHash();
    // The GPU meshes of the glyphs drawn so far (FontGlyphShapes builds
    // them).
    FontGlyphShapes& glyphShapes();

private:
    EmbeddedFont() = default;
    int64_t glyphOffset(int32_t glyph) const;

    const CharacterDef* def_ = nullptr;
    int32_t em_ = 1024;
    int32_t glyphCount_ = 0;
    int32_t codeTable_ = -1;
    int32_t advanceTable_ = -1;
    bool wideCodes_ = false;
    bool wideOffsets_ = false;
    bool hasLayout_ = false;
    bool snap_ = false;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    uint32_t hash_ = 0;
    bool hashed_ = false;
    std::unordered_map<int32_t, std::unique_ptr<std::vector<OutlineEdge>>> outlines_;
    std::unique_ptr<FontGlyphShapes> shapes_;
};

// The fonts a field may draw with, opened once per definition: the field's
// own movie first, then the root movie of the player.
class EmbeddedFontSource {
public:
    void setMovies(SwfMovie* own, SwfMovie* root) {
        own_ = own;
        root_ = root;
        byName_.clear();
    }
    SwfMovie* movie() const { return own_ ? own_ : root_; }
    // The embedded font of a face name (UTF-8) and style (bit 0 bold, bit
    // 1 italic); null when no movie defines a classic font of that name
    // with layout data.
    EmbeddedFont* find(const std::string& name, uint32_t style);

private:
    SwfMovie* own_ = nullptr;
    SwfMovie* root_ = nullptr;
    std::unordered_map<const CharacterDef*, std::unique_ptr<EmbeddedFont>> fonts_;
    // Name and style to the font found for them.
    std::unordered_map<std::string, EmbeddedFont*> byName_;
};

}  // namespace tuvo
