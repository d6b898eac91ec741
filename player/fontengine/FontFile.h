#pragma once
// One font of one font file: the table readers the engine uses, the global
// metrics read once at open, the chosen character map, and the per-glyph
// queries (glyph ids, advances, side bearings, vertical origins, baselines).
// The outline scalers, the layout code and the text engine reach font data
// only through a FontFile. Values are in font units unless a name says else.

#include <cstdint>

#include "player/fontengine/CharMap.h"
#include "player/fontengine/FontDataSource.h"

namespace tuvo {

// The direction lines run in; a font has one set of baselines for each.
enum class LineAxis : uint8_t { Horizontal, Vertical };

// What a caller asks for when it opens a font by name; the bold and italic
// flags also decide whether the face must be emboldened or slanted.
struct FontRequest {
    const uint16_t* name;
    int32_t nameLength;
    int32_t bold;
    int32_t italic;
};

struct MetricsTable {
    const EngineAllocator* allocator;
    FontTableReader* reader;
    uint32_t longCount;
    uint32_t lastAdvance;

    uint32_t advance(int32_t* err, uint32_t glyph);
    int32_t sideBearing(int32_t* err, uint32_t glyph);
};

struct GlyphBox {
    int32_t xMin, yMin, xMax, yMax;
};

// Global metrics of a font, font units.
struct FontLineMetrics {
    int32_t ascender, descender, lineGap;
};
struct FontScriptMetrics {  // sub- or superscript
    int32_t xSize, ySize, xOffset, yOffset;
};
struct FontLineDecoration {  // underline (position, thickness) or strikeout (position, size)
    int32_t position, size;
};
// The ideographic em box: vertical and horizontal ideographic bottoms,
// then tops.
struct FontIdeographicBox {
    int32_t verticalBottom, horizontalBottom, verticalTop, horizontalTop;
};

struct LocaIndex {
    const EngineAllocator* allocator;
    FontTableReader* glyf;
    FontTableReader* loca;

    // Offset and length of a glyph's data in glyf.
    void glyphLocation(int32_t* err, bool longFormat, uint32_t glyph, uint32_t* start, uint32_t* length);
    GlyphBox glyphBox(int32_t* err, bool longFormat, uint32_t glyph);
};

enum BaselineIndex { kIdeographicTop = 0, kIdeographicCentre, kIdeographicBottom, kRoman, kAscent, kDescent };

struct FontLookupCache;

struct FontFile {
    const EngineAllocator* allocator;
    FontDataSource* source;
    uint32_t fontIndex;
    uint32_t synthesizeBold;
    uint32_t synthesizeItalic;
    void* userData;
    void (*userDataDestructor)(void*);
    CharMap* charMap;
    CharMapSubtable* charMapSubtable;
    VariationSubtable* variationSubtable;
    uint16_t asciiGlyphs[96];
    FontLookupCache* lookupCache;  // glyphs and advances looked up so far
    uint32_t symbolFont;
    MetricsTable* horizontalMetrics;
    MetricsTable* verticalMetrics;
    LocaIndex* locaIndex;
    FontTableReader *cmap, *hmtx, *vmtx, *gsub, *gpos, *gdef, *vorg, *kern, *name, *cff, *loca, *glyf, *hdmx, *cvt,
        *prep, *fpgm, *maxp, *colr, *cpal, *cblc, *cbdt;
    uint32_t headFlags, unitsPerEmValue;
    int32_t xMin, yMin, xMax, yMax;
    uint32_t macStyle, indexToLocFormatValue;
    int32_t ascender, descender, lineGap;
    int32_t subscriptXSize, subscriptYSize, subscriptXOffset, subscriptYOffset;
    int32_t superscriptXSize, superscriptYSize, superscriptXOffset, superscriptYOffset;
    int32_t underlinePosition, underlineThickness, strikeoutPosition, strikeoutSize;
    int32_t xHeight, capHeight;
    uint32_t highContrast;
    int32_t hheaDescenderValue;
    int32_t weightClassValue;
    int32_t italicAngle;
    uint32_t fixedPitch;
    int32_t fsType;
    uint32_t serifStyle;
    uint16_t glyphCountValue;
    int32_t logicalBacktrack;
    int32_t baselines[2][6];  // [horizontal, vertical][baseline]

    static FontFile* open(const EngineAllocator* allocator, int32_t* err, FontDataSource* source,
                          uint32_t fontIndex, const FontRequest* request);
    static void close(FontFile* font);
    static void setUserData(FontFile* font, void* data, void (*destructor)(void*));
    static void* userDataOf(FontFile* font) { return font->userData; }
    static void purgeTableData(FontFile* font);
    static void releaseCharMaps(FontFile* font);

    static uint32_t sourceKind(const FontFile* f) { return f->source->kind; }
    static bool hasCffOutlines(const FontFile* f) { return f->cff != nullptr; }
    static bool hasGsub(const FontFile* f) { return f->gsub != nullptr; }
    static bool hasGpos(const FontFile* f) { return f->gpos != nullptr; }
    static bool hasKernTable(const FontFile* f) { return f->kern != nullptr; }
    static bool hasVerticalMetrics(const FontFile* f) { return f->vmtx != nullptr; }
    static bool isSymbolFont(const FontFile* f) { return f->symbolFont != 0; }
    static uint32_t unitsPerEm(const FontFile* f) { return f ? f->unitsPerEmValue : 0; }
    static int32_t weightClass(const FontFile* f) { return f->weightClassValue; }
    static uint32_t indexToLocFormat(const FontFile* f) { return f->indexToLocFormatValue; }
    static bool forcesIntegerPpem(const FontFile* f) { return (f->headFlags & 8) != 0; }
    static int32_t hheaDescender(const FontFile* f) { return f->hheaDescenderValue; }
    static uint32_t glyphCount(const FontFile* f) { return f->glyphCountValue; }
    // The global metrics read at open (head, hhea or OS/2, post).
    static GlyphBox boundingBox(const FontFile* f) { return {f->xMin, f->yMin, f->xMax, f->yMax}; }
    static FontLineMetrics lineMetrics(const FontFile* f) { return {f->ascender, f->descender, f->lineGap}; }
    static FontScriptMetrics subscriptMetrics(const FontFile* f) {
        return {f->subscriptXSize, f->subscriptYSize, f->subscriptXOffset, f->subscriptYOffset};
    }
    static FontScriptMetrics superscriptMetrics(const FontFile* f) {
        return {f->superscriptXSize, f->superscriptYSize, f->superscriptXOffset, f->superscriptYOffset};
    }
    static FontLineDecoration underlineMetrics(const FontFile* f) {
        return {f->underlinePosition, f->underlineThickness};
    }
    static FontLineDecoration strikeoutMetrics(const FontFile* f) { return {f->strikeoutPosition, f->strikeoutSize}; }
    static FontIdeographicBox ideographicBox(const FontFile* f) {
        return {f->baselines[1][kIdeographicBottom], f->baselines[0][kIdeographicBottom],
                f->baselines[1][kIdeographicTop], f->baselines[0][kIdeographicTop]};
    }
    // Whether the face is emboldened or slanted to stand for the style asked.
    static bool synthesizesBold(const FontFile* f) { return f->synthesizeBold != 0; }
    static bool synthesizesItalic(const FontFile* f) { return f->synthesizeItalic != 0; }
    // The readers the outline scalers read directly (null when absent); they
    // stay open with the font.
    static FontTableReader* cffTable(const FontFile* f) { return f->cff; }
    static FontTableReader* maxpTable(const FontFile* f) { return f->maxp; }
    static FontTableReader* glyfTable(const FontFile* f) { return f->glyf; }
    static FontTableReader* fpgmTable(const FontFile* f) { return f->fpgm; }
    static FontTableReader* prepTable(const FontFile* f) { return f->prep; }
    static FontTableReader* locaTable(const FontFile* f) { return f->loca; }
    static FontTableReader* cvtTable(const FontFile* f) { return f->cvt; }
    static FontTableReader* hdmxTable(const FontFile* f) { return f->hdmx; }
    static int32_t boldAdvanceExtra(const FontFile* f);
    static int32_t boldStrength(const FontFile* f);

    static uint32_t glyphForChar(int32_t* err, FontFile* font, uint32_t codePoint);
    static uint32_t symbolCharFor(int32_t* err, FontFile* font, uint32_t codePoint);
    static uint32_t glyphForVariation(int32_t* err, FontFile* font, uint32_t codePoint, uint32_t selector);
    static int32_t advanceWidth(int32_t* err, FontFile* font, uint32_t glyph);
    static int32_t leftSideBearing(int32_t* err, FontFile* font, uint32_t glyph);
    static int32_t advanceHeight(int32_t* err, FontFile* font, uint32_t glyph);
    static int32_t topSideBearing(int32_t* err, FontFile* font, uint32_t glyph);
    static int32_t verticalOriginY(int32_t* err, FontFile* font, uint32_t glyph);
    static int32_t deviceAdvanceWidth(int32_t* err, FontFile* font, uint32_t glyph, int32_t ppem);
    static int32_t baseline(int32_t* err, FontFile* font, int32_t index, LineAxis axis);

    // The family names of the name table handed to a callback, Windows
    // records first; Mac Roman only when no Windows record exists.
    struct FamilyNameCallback {
        int (*call)(FamilyNameCallback* self, const uint16_t* units, int32_t count, int bold, int italic);
    };
    static int familyName(int32_t* err, FontFile* font, FamilyNameCallback* callback);
    static int hasLogicalBacktrack(FontFile* font);
};

FontFile* openFontFile(const EngineAllocator* allocator, int32_t* err, FontDataSource* source, uint32_t fontIndex);

// Name table helpers.
using NameRecordVisitor = int (*)(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
                                  const uint8_t* bytes, uint32_t length, void* state);
int forEachNameRecord(int32_t* err, const TableRange* range, uint32_t nameId, NameRecordVisitor visitor,
                      void* state);
const uint8_t* findNameString(const TableRange* range, int32_t* err, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* length);
int32_t decodeNameString(int32_t* err, const uint8_t* bytes, uint32_t length, bool macRoman, uint16_t* out,
                         int32_t capacity);

// Colour and bitmap glyphs (COLR/CPAL and CBLC/CBDT). Failures never reach
// the caller's error word: they show as 0 or as a status.
uint32_t colrBaseGlyph(FontFile* font, uint32_t glyph, uint32_t* layerCount);
uint32_t colrLayer(FontFile* font, uint32_t layerIndex);
uint32_t cpalColor(FontFile* font, uint32_t paletteIndex);
// The index subtable that holds a glyph's bitmap (0: none) and, when asked,
// the pixels per em of its strike.
uint32_t cblcFindGlyph(FontFile* font, uint32_t glyph, uint32_t* indexInSubtable, uint32_t* strikePpem = nullptr);
struct BitmapGlyphMetrics {
    int32_t width, height, bearingX, top, imageFormat, dataLength;
};
uint32_t cbdtGlyphMetrics(FontFile* font, uint32_t subtableOffset, uint32_t indexInSubtable, BitmapGlyphMetrics* out);
int32_t cbdtGlyphData(FontFile* font, uint32_t dataOffset, const BitmapGlyphMetrics& metrics, uint8_t* destination,
                      uint32_t length);

}  // namespace tuvo
