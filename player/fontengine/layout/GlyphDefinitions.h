#pragma once
// Glyph definitions (the GDEF table): glyph classes, mark attachment classes,
// mark glyph sets and ligature caret positions, and the rule by which a
// lookup's flag hides glyphs from it. A font with GDEF keeps the first range
// of a range-format glyph class definition cached, which answers the
// common glyphs without a table search.

#include <cstdint>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"

namespace tuvo {

enum GlyphClass : uint32_t {
    kGlyphClassNone = 0,
    kGlyphClassBase = 1,
    kGlyphClassLigature = 2,
    kGlyphClassMark = 3,
    kGlyphClassComponent = 4,
};

enum LookupFlagBits : uint32_t {
    kLookupRightToLeft = 0x0001,
    kLookupIgnoreBaseGlyphs = 0x0002,
    kLookupIgnoreLigatures = 0x0004,
    kLookupIgnoreMarks = 0x0008,
    kLookupUseMarkFilteringSet = 0x0010,
    kLookupMarkAttachmentType = 0xFF00,
};

enum GlyphDefinitionError : int32_t {
    kGlyphClassCacheMemory = 0x2E51401,
    kMarkGlyphSetBad = 0x31D1407,
    kCaretValueContourPoint = 0x8C01404,
};

struct GlyphClassCache {
    const EngineAllocator* allocator;
    uint32_t start, end, glyphClass;  // the first range record

    static void destroy(GlyphClassCache* cache);
};

// Null without error when the definition is not a non-empty range format;
// null with 0x2E51401 when memory runs out.
GlyphClassCache* createGlyphClassCache(const EngineAllocator* allocator, int32_t* err, FontTableReader* gdef);

// What a lookup consults: the font's GDEF reader (null without GDEF), its
// class cache (may be null) and the error word.
struct GlyphDefinitions {
    FontTableReader* gdef;
    const GlyphClassCache* cache;
    int32_t* err;
    // Optional: kGlyphClassMemoSize words remembering recent answers
    // (((glyph + 1) << 8) | class at glyph % size), all zero at first.
    uint32_t* memo = nullptr;
};
constexpr uint32_t kGlyphClassMemoSize = 256;

uint32_t glyphClassOf(const GlyphDefinitions* defs, uint32_t glyph);
// Whether a lookup with this flag (and mark filtering set, used when the
// flag asks for one) must not see the glyph.
bool skipsGlyph(const GlyphDefinitions* defs, uint32_t glyph, uint32_t lookupFlag, uint32_t markFilteringSet);
// The caret count of a ligature glyph; values are written only when
// capacity suffices. -1 when an error was recorded meanwhile.
int32_t ligatureCaretsOf(int32_t* err, FontTableReader* gdef, uint32_t glyph, int32_t* values, int32_t capacity);

}  // namespace tuvo
