/*
 * Opens a font from a source, gathers its metrics, character maps and optional table readers into
 * one object, and answers glyph, advance, origin and baseline queries from it. Opening reads the
 * headers first, because the baselines are computed from the ascender, descender and em size found
 * there. Errors gather in err and are judged once at the end, where a failed font is closed as a
 * whole. Queries use font units, except the device advance, which is in pixels. The font owns its
 * readers and caches but not the source, which must outlive it.
 */
#include "player/fontengine/FontFile.h"

#include "player/fontengine/FontLookupCache.h"

#include <initializer_list>

namespace tuvo {

namespace {

constexpr int32_t kFontNullSource = 0x1E20603, kFontNoMemory = 0x1C20601, kFontNoHead = 0x1040607;
constexpr int32_t kFontNoCharMap = 0xCC0607, kFontBaselineIndex = 0x5C00603;
constexpr int32_t kHeadVersion = 0x2B1007, kMetricsHeaderVersion = 0x211107;
constexpr int32_t kMetricsNoMemory = 0x2C1201;
constexpr int32_t kLocaMissingPart = 0x260F03, kLocaNoMemory = 0x2D0F01;
constexpr int32_t kVorgNull = 0x251A03, kVorgVersion = 0x2E1A07;
constexpr int32_t kBaseNull = 0x1A0403, kBaseVersion = 0x210407, kBaseNullCoord = 0x810407;
constexpr int32_t kBaseCoordFormat = 0x4F0407;

// round(upem * k / 2048), halves up.
int32_t emFraction(uint32_t upem, int32_t k) { return unitsMul(int32_t(upem), k); }

// Goes through the source's own function pointer, so any kind of source works. Null may mean
// either an absent table or an error, and err decides which.
FontTableReader* openTable(FontFile* f, int32_t* err, uint32_t tag) {
    return f->source->openTable(f->allocator, err, f->source, f->fontIndex, tag);
}

// Takes the pointer by reference and nulls it, so releasing the same member again does nothing.
void releaseReader(FontTableReader*& r) {
    if (r) r->release();
    r = nullptr;
}

// The reader is borrowed: the font releases it, and freeing the metrics table must not.
MetricsTable* createMetricsTable(const EngineAllocator* a, int32_t* err, FontTableReader* reader,
                                 uint32_t longCount) {
    auto* t = static_cast<MetricsTable*>(engineAllocateZeroed(a, sizeof(MetricsTable)));
    if (!t) {
        recordEngineError(err, kMetricsNoMemory);
        return nullptr;
    }
    t->allocator = a;
    t->reader = reader;
    t->longCount = longCount;
    // Long metrics are 4 bytes each, advance then side bearing. With longCount 3 the last advance
    // is at (3 - 1) * 4 = 8; it is kept because all later glyphs share it.
    t->lastAdvance = longCount ? reader->readU16(err, (longCount - 1) * 4ull) : 0;
    if (*err) {
        engineFree(a, t);
        recordEngineError(err, kMetricsNoMemory);
        return nullptr;
    }
    return t;
}

// hhea and vhea share their layout: major version at 0, the long metric
// count at 34.
bool readMetricsHeader(int32_t* err, FontTableReader* table, uint32_t* longCount) {
    if (!table) {
        recordEngineError(err, 0x1A1103);
        return false;
    }
    if (table->readU16(err, 0) != 1) {
        recordEngineError(err, kMetricsHeaderVersion);
        return false;
    }
    *longCount = table->readU16(err, 34);
    return !*err;
}

// Follows the BASE table's chain of offsets: axis, tag list and script list, script, values,
// coordinate. Each offset is relative to the structure that holds it, hence the repeated
// additions. A missing axis, list, tag or script returns false without recording an error, so
// callers can fall back quietly.
bool readBaseCoordinate(int32_t* err, FontTableReader* base, uint32_t scriptTag, uint32_t baselineTag,
                        bool vertical, int32_t* value) {
    *value = 0;
    if (!base) {
        recordEngineError(err, kBaseNull);
        return false;
    }
    if (base->readU16(err, 0) != 1) {
        recordEngineError(err, kBaseVersion);
        return false;
    }
    uint32_t axis = base->readU16(err, vertical ? 6 : 4);
    if (!axis || *err) return false;
    uint32_t tagList = base->readU16(err, axis);
    uint32_t scriptList = base->readU16(err, axis + 2ull);
    if (!tagList || !scriptList || *err) return false;
    tagList += axis;
    scriptList += axis;
    uint32_t tagCount = base->readU16(err, tagList);
    // The position of a tag in this list is also the index of its coordinate in each script's
    // values, so it is kept for the last lookup.
    int32_t tagIndex = -1;
    for (uint32_t i = 0; i < tagCount && !*err; i++)
        if (base->readU32(err, tagList + 2 + 4ull * i) == baselineTag) {
            tagIndex = int32_t(i);
            break;
        }
    if (tagIndex < 0) return false;
    uint32_t scriptCount = base->readU16(err, scriptList);
    int64_t record = -1, fallback = -1;
    const uint32_t dflt = fontTag('D', 'F', 'L', 'T');
    for (uint32_t i = 0; i < scriptCount && !*err; i++) {
        uint32_t tag = base->readU32(err, scriptList + 2 + 6ull * i);
        // A request for the default script takes the first record whatever its tag; any other
        // script needs its own tag or else falls back to a default record.
        if (scriptTag == dflt) {
            record = i;
            break;
        }
        if (tag == scriptTag) {
            record = i;
            break;
        }
        if (tag == dflt && fallback < 0) fallback = i;
    }
    if (record < 0) record = fallback;
    if (record < 0 || *err) return false;
    // Script records take 6 bytes, a 4-byte tag and a 2-byte offset. For record 2 the tag is at
    // scriptList + 14 and the offset at scriptList + 18.
    uint32_t script = scriptList + base->readU16(err, scriptList + 2 + 6ull * record + 4);
    uint32_t values = base->readU16(err, script);
    if (!values || *err) return false;
    values += script;
    // The values start with a default index and a count, 2 bytes each, so the coordinate offsets
    // begin at 4.
    uint32_t coord = base->readU16(err, values + 4 + 2ull * tagIndex);
    if (!coord) {
        recordEngineError(err, kBaseNullCoord);
        return false;
    }
    coord += values;
    uint32_t format = base->readU16(err, coord);
    if (format < 1 || format > 3) {
        recordEngineError(err, kBaseCoordFormat);
        return true;
    }
    *value = base->readS16(err, coord + 2ull);
    return !*err;
}

// Fills both rows of baselines, horizontal then vertical, and needs ascender, descender and
// unitsPerEmValue to be set already. Without a roman entry the horizontal baseline is 0 and the
// vertical one is -descender: with ascender 800 and descender -200, the vertical row gets roman
// 200, ascent 1000 and descent 0.
void readBaselines(FontFile* f, int32_t* err, FontTableReader* base) {
    const uint32_t dflt = fontTag('D', 'F', 'L', 'T');
    for (int dir = 0; dir < 2; dir++) {
        bool vertical = dir == 1;
        int32_t* b = f->baselines[dir];
        int32_t roman;
        if (!base || !readBaseCoordinate(err, base, dflt, fontTag('r', 'o', 'm', 'n'), vertical, &roman))
            roman = vertical ? -f->descender : 0;
        b[kRoman] = roman;
        b[kAscent] = roman + f->ascender;
        b[kDescent] = roman + f->descender;
        if (!base) {
            b[kIdeographicTop] = b[kAscent];
            b[kIdeographicBottom] = b[kDescent];
        } else {
            int32_t v;
            // The ideographic top is taken from its own tag if present, otherwise one em above the
            // ideographic bottom, otherwise from the ascent.
            if (readBaseCoordinate(err, base, dflt, fontTag('i', 'd', 't', 'p'), vertical, &v))
                b[kIdeographicTop] = v;
            else if (readBaseCoordinate(err, base, dflt, fontTag('i', 'd', 'e', 'o'), vertical, &v))
                b[kIdeographicTop] = v + int32_t(f->unitsPerEmValue);
            else
                b[kIdeographicTop] = b[kAscent];
            if (readBaseCoordinate(err, base, dflt, fontTag('i', 'd', 'e', 'o'), vertical, &v))
                b[kIdeographicBottom] = v;
            else
                b[kIdeographicBottom] = b[kDescent];
        }
        // Needs both edges to be final. A top of 880 and a bottom of -120 give 380; odd sums are
        // truncated towards zero.
        b[kIdeographicCentre] = (b[kIdeographicTop] + b[kIdeographicBottom]) / 2;
    }
}

// Reads the font-wide values and replaces those of absent tables with fixed fractions of the em.
// The head table is required, while OS/2, post and hhea may be missing. It has to run before the
// baselines are computed.
void readHeadAndMetrics(FontFile* f, int32_t* err, const FontRequest* request, FontTableReader* hhea) {
    FontTableReader* head = openTable(f, err, fontTag('h', 'e', 'a', 'd'));
    FontTableReader* os2 = openTable(f, err, fontTag('O', 'S', '/', '2'));
    FontTableReader* post = openTable(f, err, fontTag('p', 'o', 's', 't'));
    if (!head) {
        recordEngineError(err, kFontNoHead);
    } else if (head->readU16(err, 0) != 1) {
        recordEngineError(err, kHeadVersion);
    } else {
        f->headFlags = head->readU16(err, 16);
        f->unitsPerEmValue = head->readU16(err, 18);
        f->xMin = head->readS16(err, 36);
        f->yMin = head->readS16(err, 38);
        f->xMax = head->readS16(err, 40);
        f->yMax = head->readS16(err, 42);
        f->macStyle = head->readU16(err, 44);
        f->indexToLocFormatValue = head->readU16(err, 50);
        // A style is synthesized only if it was asked for and the face does not already have it:
        // bit 0 of macStyle is bold, bit 1 italic. Without a request both flags stay 0.
        if (request) {
            if (request->bold && !(f->macStyle & 1)) f->synthesizeBold = 1;
            if (request->italic && !(f->macStyle & 2)) f->synthesizeItalic = 1;
        }
    }
    uint32_t upem = f->unitsPerEmValue;
    int32_t hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0;
    if (hhea) {
        hheaAscender = hhea->readS16(err, 4);
        hheaDescender = hhea->readS16(err, 6);
        hheaLineGap = hhea->readS16(err, 8);
        f->hheaDescenderValue = hheaDescender;
    } else {
        f->hheaDescenderValue = emFraction(upem, -558);
    }
    int32_t typoAscender = os2 ? os2->readS16(err, 68) : 0;
    int32_t typoDescender = os2 ? os2->readS16(err, 70) : 0;
    // The OS/2 typographic values win only if they span a positive height; a pair such as 0 and 0
    // falls through to hhea, and without hhea to the em fractions.
    if (os2 && typoAscender > typoDescender) {
        f->ascender = typoAscender;
        f->descender = typoDescender;
        f->lineGap = os2->readS16(err, 72);
        // A positive typographic descender is negated when hhea shows that descenders are
        // negative: 200 with an hhea value of -250 becomes -200.
        if (hhea && typoDescender > 0 && hheaDescender < 0) f->descender = -typoDescender;
    } else if (hhea) {
        f->ascender = hheaAscender;
        f->descender = hheaDescender;
        f->lineGap = hheaLineGap;
    } else {
        f->ascender = emFraction(upem, 1481);
        f->descender = emFraction(upem, -558);
        f->lineGap = emFraction(upem, 410);
    }
    if (os2) {
        // The unsigned subtraction tests for 5 to 9 in one comparison: 5 gives 0 and 9 gives 4,
        // while 0 to 4 wrap to huge values and fail.
        f->highContrast = (os2->readU8(err, 36) - 5u) < 5u;
        f->serifStyle = os2->readU8(err, 33);
        f->subscriptXSize = os2->readS16(err, 10);
        f->subscriptYSize = os2->readS16(err, 12);
        f->subscriptXOffset = os2->readS16(err, 14);
        f->subscriptYOffset = os2->readS16(err, 16);
        f->superscriptXSize = os2->readS16(err, 18);
        f->superscriptYSize = os2->readS16(err, 20);
        f->superscriptXOffset = os2->readS16(err, 22);
        f->superscriptYOffset = os2->readS16(err, 24);
        f->strikeoutSize = os2->readS16(err, 26);
        f->strikeoutPosition = os2->readS16(err, 28);
        // These two heights exist only from version 2 on, and the length test covers tables that
        // claim the version but are too short. Otherwise they stay 0 and are replaced below.
        if (os2->readU16(err, 0) >= 2 && os2->length() >= 96) {
            f->xHeight = os2->readS16(err, 86);
            f->capHeight = os2->readS16(err, 88);
        }
        f->weightClassValue = int32_t(os2->readU16(err, 4));
        f->fsType = os2->readS16(err, 8);
    } else {
        f->fsType = 0;
        // -1 marks a font with no weight class of its own, as the table's unsigned 16-bit value
        // can never be negative.
        f->weightClassValue = -1;
        f->subscriptXSize = f->superscriptXSize = emFraction(upem, 1229);
        f->subscriptYSize = f->superscriptYSize = emFraction(upem, 1331);
        f->subscriptYOffset = emFraction(upem, 154);
        f->superscriptYOffset = emFraction(upem, 717);
        f->strikeoutPosition = emFraction(upem, 537);
        f->strikeoutSize = emFraction(upem, 102);
    }
    // Also catches a stored zero or negative height. At 1000 units per em the replacements are 438
    // for xHeight and 651 for capHeight.
    if (f->xHeight < 1) f->xHeight = emFraction(upem, 897);
    if (f->capHeight < 1) f->capHeight = emFraction(upem, 1333);
    if (post) {
        f->underlinePosition = post->readS16(err, 8);
        f->underlineThickness = post->readS16(err, 10);
        // The angle is a 16.16 fixed-point number, and reading its first 2 bytes keeps only the
        // whole degrees.
        f->italicAngle = post->readS16(err, 4);
        f->fixedPitch = post->readU32(err, 12);
    } else {
        f->underlinePosition = emFraction(upem, -153);
        f->underlineThickness = emFraction(upem, 102);
    }
    releaseReader(head);
    releaseReader(os2);
    releaseReader(post);
}

// Picks one character map subtable, opens the variation subtable if there is one, and fills the
// ASCII glyph table. A font without a usable subtable is an error, so opening it fails.
void openCharMaps(FontFile* f, int32_t* err) {
    if (*err) return;
    f->cmap = openTable(f, err, fontTag('c', 'm', 'a', 'p'));
    f->charMap = readCharMap(f->allocator, err, f->cmap);
    // Platform and encoding pairs in order of preference: the full Unicode maps come first, then
    // those for the basic plane, and the Windows symbol map last. A font is therefore marked as a
    // symbol font only if no other listed map was found.
    static const uint16_t kPreference[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};
    int32_t chosen = -1;
    for (const auto& pair : kPreference) {
        chosen = CharMap::findEncoding(f->charMap, err, pair[0], pair[1]);
        if (chosen >= 0) {
            f->symbolFont = pair[0] == 3 && pair[1] == 0;
            break;
        }
    }
    if (chosen >= 0) f->charMapSubtable = openCharMapSubtable(f->charMap, err, chosen);
    if (!f->charMapSubtable) recordEngineError(err, kFontNoCharMap);
    int32_t variations = CharMap::findEncoding(f->charMap, err, 0, 5);
    if (variations >= 0) f->variationSubtable = openVariationSubtable(f->charMap, err, variations);
    // The err test also protects the lookup: if no subtable was opened, the error recorded above
    // ends the loop before the null pointer is used. Entry 0 stands for character 32, so 'A' (65)
    // lands in entry 33.
    for (uint32_t c = 32; c < 128 && !*err; c++)
        f->asciiGlyphs[c - 32] = uint16_t(f->charMapSubtable->lookup(f->charMapSubtable, err, c));
    if (*err) FontFile::releaseCharMaps(f);
}

LocaIndex* createLocaIndex(const EngineAllocator* a, int32_t* err, FontTableReader* loca, FontTableReader* glyf) {
    if (!a || !loca || !glyf) {
        recordEngineError(err, kLocaMissingPart);
        return nullptr;
    }
    auto* index = static_cast<LocaIndex*>(engineAllocateZeroed(a, sizeof(LocaIndex)));
    if (!index) {
        recordEngineError(err, kLocaNoMemory);
        return nullptr;
    }
    index->allocator = a;
    // Both readers are borrowed from the font, so freeing the index releases neither.
    index->loca = loca;
    index->glyf = glyf;
    return index;
}

// Records are 4 bytes from offset 8, glyph then origin, and must be sorted by glyph for the binary
// search. A glyph without a record gets the table's default origin.
int32_t vorgOriginY(int32_t* err, FontTableReader* vorg, uint32_t glyph) {
    if (!vorg) {
        recordEngineError(err, kVorgNull);
        return 0;
    }
    if (vorg->readU16(err, 0) != 1) recordEngineError(err, kVorgVersion);
    int32_t origin = vorg->readS16(err, 4);
    // Signed 64-bit bounds let an empty table give hi = -1, which skips the loop and returns the
    // default.
    int64_t lo = 0, hi = int64_t(vorg->readU16(err, 6)) - 1;
    while (lo <= hi && !*err) {
        int64_t mid = (lo + hi) / 2;
        uint32_t g = vorg->readU16(err, 8 + 4 * mid);
        if (g == glyph) return vorg->readS16(err, 8 + 4 * mid + 2);
        if (g < glyph) lo = mid + 1;
        else hi = mid - 1;
    }
    return origin;
}

// Returns a width in pixels, or -1 if the table has no record for this size or glyph or is
// malformed. Errors stay local so that the caller can fall back to scaling the advance.
int32_t hdmxWidth(FontTableReader* hdmx, uint32_t glyph, int32_t ppem) {
    int32_t own = 0;
    int32_t* err = &own;
    if (hdmx->readU16(err, 0) != 0) return -1;
    int32_t count = hdmx->readS16(err, 2);
    int32_t size = hdmx->readS32(err, 4);
    // A record holds the size, the maximum width and then one byte per glyph, so a record size of
    // 100 covers glyphs 0 to 97 at most.
    if (*err || count <= 0 || int64_t(glyph) >= int64_t(size) - 2) return -1;
    int64_t lo = 0, hi = count - 1;
    while (lo <= hi && !*err) {
        int64_t mid = (lo + hi) / 2;
        // Records must be sorted by pixel size for this search. With a record size of 100, record
        // 1 starts at 108 and its width for glyph 5 is at 108 + 2 + 5 = 115.
        uint64_t record = 8 + uint64_t(size) * mid;
        int32_t pixels = int32_t(hdmx->readU8(err, record));
        if (pixels == ppem) {
            int32_t w = int32_t(hdmx->readU8(err, record + 2 + glyph));
            return *err ? -1 : w;
        }
        if (pixels < ppem) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

}  // namespace

uint32_t MetricsTable::advance(int32_t* err, uint32_t glyph) {
    // Glyphs past the long metrics share the last advance, as monospaced fonts use to save space;
    // with a longCount of 0 this returns 0.
    if (glyph >= longCount) return lastAdvance;
    return reader->readU16(err, glyph * 4ull);
}

int32_t MetricsTable::sideBearing(int32_t* err, uint32_t glyph) {
    if (glyph < longCount) return reader->readS16(err, glyph * 4ull + 2);
    // Past the long metrics only 2-byte bearings follow. With longCount 3 and glyph 5 the offset
    // is 10 + 6 = 16, the same as 3 * 4 + (5 - 3) * 2.
    return reader->readS16(err, glyph * 2ull + longCount * 2ull);
}

// A glyph ends where the next one starts, so the entry after it is read too. Equal or descending
// entries give length 0, which callers treat as an empty glyph.
void LocaIndex::glyphLocation(int32_t* err, bool longFormat, uint32_t glyph, uint32_t* start, uint32_t* length) {
    uint32_t s, e;
    if (longFormat) {
        s = loca->readU32(err, glyph * 4ull);
        e = loca->readU32(err, glyph * 4ull + 4);
    } else {
        // The short format stores offsets divided by two: entries 50 and 80 mean start 100 and
        // length 60.
        s = 2 * loca->readU16(err, glyph * 2ull);
        e = 2 * loca->readU16(err, glyph * 2ull + 2);
    }
    *start = s;
    *length = e > s ? e - s : 0;
}

GlyphBox LocaIndex::glyphBox(int32_t* err, bool longFormat, uint32_t glyph) {
    GlyphBox box = {0, 0, 0, 0};
    uint32_t start, length;
    glyphLocation(err, longFormat, glyph, &start, &length);
    if (length == 0 || *err) return box;
    // The box follows the glyph header's 2-byte contour count. Empty glyphs have no header, so
    // they returned a zero box above rather than reading the next glyph's data.
    box.xMin = glyf->readS16(err, start + 2ull);
    box.yMin = glyf->readS16(err, start + 4ull);
    box.xMax = glyf->readS16(err, start + 6ull);
    box.yMax = glyf->readS16(err, start + 8ull);
    return box;
}

FontFile* openFontFile(const EngineAllocator* allocator, int32_t* err, FontDataSource* source, uint32_t fontIndex) {
    // With no request there is no style to compare against, so nothing is synthesized.
    return FontFile::open(allocator, err, source, fontIndex, nullptr);
}

FontFile* FontFile::open(const EngineAllocator* allocator, int32_t* err, FontDataSource* source, uint32_t fontIndex,
                         const FontRequest* request) {
    if (*err) return nullptr;
    if (!source || !source->openTable) {
        recordEngineError(err, kFontNullSource);
        return nullptr;
    }
    auto* f = static_cast<FontFile*>(engineAllocateZeroed(allocator, sizeof(FontFile)));
    if (!f) {
        recordEngineError(err, kFontNoMemory);
        return nullptr;
    }
    // The allocation is zeroed, so every member not yet reached is null and close can take the
    // font apart after a failure at any later step.
    f->allocator = allocator;
    f->source = source;
    f->fontIndex = fontIndex;

    FontTableReader* hhea = openTable(f, err, fontTag('h', 'h', 'e', 'a'));
    uint32_t longCount = 0;
    // Metrics need both the header and its matching table; if either is absent, the metrics
    // pointer stays null and the queries use their fallbacks.
    if (hhea && readMetricsHeader(err, hhea, &longCount)) {
        f->hmtx = openTable(f, err, fontTag('h', 'm', 't', 'x'));
        if (f->hmtx) f->horizontalMetrics = createMetricsTable(allocator, err, f->hmtx, longCount);
    }
    FontTableReader* vhea = openTable(f, err, fontTag('v', 'h', 'e', 'a'));
    if (vhea && readMetricsHeader(err, vhea, &longCount)) {
        f->vmtx = openTable(f, err, fontTag('v', 'm', 't', 'x'));
        if (f->vmtx) f->verticalMetrics = createMetricsTable(allocator, err, f->vmtx, longCount);
    }
    // hhea is passed in, still open, for its ascender, descender and line gap, and is released
    // only at the end.
    readHeadAndMetrics(f, err, request, hhea);
    openCharMaps(f, err);
    f->kern = openTable(f, err, fontTag('k', 'e', 'r', 'n'));
    // An empty kern table is treated as absent, so later code need only test the pointer.
    if (f->kern && f->kern->length() == 0) releaseReader(f->kern);
    f->gdef = openTable(f, err, fontTag('G', 'D', 'E', 'F'));
    FontTableReader* base = openTable(f, err, fontTag('B', 'A', 'S', 'E'));
    readBaselines(f, err, base);
    releaseReader(base);
    if (!*err) {
        f->loca = openTable(f, err, fontTag('l', 'o', 'c', 'a'));
        if (f->loca) f->glyf = openTable(f, err, fontTag('g', 'l', 'y', 'f'));
        // Both loca and glyf are needed for TrueType outlines; if either is missing, the CFF table
        // is tried instead.
        if (f->loca && f->glyf) {
            f->cvt = openTable(f, err, fontTag('c', 'v', 't', ' '));
            f->prep = openTable(f, err, fontTag('p', 'r', 'e', 'p'));
            f->fpgm = openTable(f, err, fontTag('f', 'p', 'g', 'm'));
            f->maxp = openTable(f, err, fontTag('m', 'a', 'x', 'p'));
            f->glyphCountValue = f->maxp ? uint16_t(f->maxp->readU16(err, 4)) : 0;
            f->locaIndex = createLocaIndex(allocator, err, f->loca, f->glyf);
        } else {
            f->cff = openTable(f, err, fontTag('C', 'F', 'F', ' '));
            if (!f->maxp) f->maxp = openTable(f, err, fontTag('m', 'a', 'x', 'p'));
        }
    }
    f->gsub = openTable(f, err, fontTag('G', 'S', 'U', 'B'));
    f->gpos = openTable(f, err, fontTag('G', 'P', 'O', 'S'));
    f->vorg = openTable(f, err, fontTag('V', 'O', 'R', 'G'));
    f->name = openTable(f, err, fontTag('n', 'a', 'm', 'e'));
    f->hdmx = openTable(f, err, fontTag('h', 'd', 'm', 'x'));
    // Colour tables are optional, so their errors go to a separate value and cannot make the whole
    // font fail to open.
    int32_t colourErr = 0;
    f->colr = openTable(f, &colourErr, fontTag('C', 'O', 'L', 'R'));
    f->cpal = openTable(f, &colourErr, fontTag('C', 'P', 'A', 'L'));
    f->cblc = openTable(f, &colourErr, fontTag('C', 'B', 'L', 'C'));
    f->cbdt = openTable(f, &colourErr, fontTag('C', 'B', 'D', 'T'));
    f->logicalBacktrack = -1;
    releaseReader(hhea);
    releaseReader(vhea);
    // The source is left alone on failure and stays with the caller, which must destroy it.
    if (*err) {
        close(f);
        return nullptr;
    }
    return f;
}

// Subtables are closed before the map they came from. The pointers are then nulled, because close
// calls this again after a failed openCharMaps. Cached glyphs came from the released subtable and
// are cleared with it, while cached advances do not depend on it.
void FontFile::releaseCharMaps(FontFile* f) {
    CharMap::closeSubtable(f->charMapSubtable);
    CharMap::closeVariationSubtable(f->variationSubtable);
    CharMap::destroy(f->charMap);
    f->charMapSubtable = nullptr;
    f->variationSubtable = nullptr;
    f->charMap = nullptr;
    FontLookupCache::clear(f->allocator, f->lookupCache, FontLookupCache::kGlyphs);
}

void FontFile::close(FontFile* f) {
    if (!f) return;
    // The destructor runs first, while the font is still whole.
    if (f->userData && f->userDataDestructor) f->userDataDestructor(f->userData);
    engineFree(f->allocator, f->locaIndex);
    // Must come before the readers are released, because the open subtables still use the bytes of
    // the cmap reader.
    releaseCharMaps(f);
    engineFree(f->allocator, f->horizontalMetrics);
    engineFree(f->allocator, f->verticalMetrics);
    FontLookupCache::destroy(f->allocator, f->lookupCache);
    // Every reader kept in the font has to be listed here; one added to the structure but not to
    // this list would leak.
    FontTableReader** readers[] = {&f->cmap, &f->hmtx, &f->vmtx, &f->gsub, &f->gpos, &f->gdef, &f->vorg,
                                   &f->kern, &f->name, &f->cff,  &f->loca, &f->glyf, &f->hdmx, &f->cvt,
                                   &f->prep, &f->fpgm, &f->maxp, &f->colr, &f->cpal, &f->cblc, &f->cbdt};
    for (FontTableReader** r : readers) releaseReader(*r);
    engineFree(f->allocator, f);
}

void FontFile::setUserData(FontFile* f, void* data, void (*destructor)(void*)) {
    // The old data is destroyed before the new is stored, so do not pass the pointer already held
    // if it has a destructor.
    if (f->userData && f->userDataDestructor) f->userDataDestructor(f->userData);
    f->userData = data;
    f->userDataDestructor = destructor;
}

void FontFile::purgeTableData(FontFile* f) {
    // cmap is left alone: the open subtables read through ranges pinned in
    // its bytes, so dropping them would leave those readers dangling. The
    // system source likewise keeps its cmap copy when it releases tables.
    FontTableReader* readers[] = {f->hmtx, f->vmtx, f->gsub, f->gpos, f->gdef, f->vorg, f->kern, f->name,
                                  f->cff,  f->loca, f->glyf, f->hdmx, f->cvt,  f->prep, f->fpgm, f->maxp};
    for (FontTableReader* r : readers)
        if (r) r->dropBytes();
    // Readers forget their pointers before the source releases the memory behind them; the next
    // read fetches the table again.
    if (f->source->releaseTables) f->source->releaseTables(f->source);
}

int32_t FontFile::boldAdvanceExtra(const FontFile* f) {
    // Three percent of the em, truncated: 30 units at 1000 per em and 61 at 2048. The advance
    // queries do not include it, so callers add it themselves.
    return f->synthesizeBold ? int32_t(f->unitsPerEmValue * 3 / 100) : 0;
}

int32_t FontFile::boldStrength(const FontFile* f) {
    if (!f->synthesizeBold) return 0;
    // High-contrast faces are thickened half as much: 10 units rather than 20 at 1000 per em.
    return f->highContrast ? int32_t(f->unitsPerEmValue / 100) : int32_t(f->unitsPerEmValue * 2 / 100);
}

// ASCII is answered from the table filled at opening, and everything else from the lookup cache,
// then the subtable. Glyph 0 means that the character is not mapped.
uint32_t FontFile::glyphForChar(int32_t* err, FontFile* f, uint32_t c) {
    if (c >= 32 && c < 128) return f->asciiGlyphs[c - 32];
    if (!f->charMapSubtable) return 0;
    // A lookup made under an earlier error is neither kept nor answered
    // from what was kept, as it was before there was a cache.
    uint32_t* kept = *err ? nullptr : FontLookupCache::slot(f->allocator, &f->lookupCache, FontLookupCache::kGlyphs, c);
    if (kept && *kept != FontLookupCache::kUnknown) return *kept;
    uint32_t glyph = f->charMapSubtable->lookup(f->charMapSubtable, err, c);
    // Written only if the lookup succeeded; otherwise a failed lookup's result would be served as
    // the answer from then on.
    if (kept && !*err) *kept = glyph;
    return glyph;
}

// Returns a character code, not a glyph. Symbol fonts often map their characters in the private
// use area, so an unmapped 0x41 is tried as 0xF041, 0xF141 and 0xF241. If none is mapped, or c is
// above 255, c is returned unchanged.
uint32_t FontFile::symbolCharFor(int32_t* err, FontFile* f, uint32_t c) {
    if (!f->charMapSubtable || c > 255 || glyphForChar(err, f, c) != 0) return c;
    for (uint32_t high : {0xF000u, 0xF100u, 0xF200u})
        if (glyphForChar(err, f, c | high) != 0) return c | high;
    return c;
}

uint32_t FontFile::glyphForVariation(int32_t* err, FontFile* f, uint32_t c, uint32_t selector) {
    if (!f->variationSubtable) return 0;
    return VariationSubtable::lookup(f->variationSubtable, err, f->charMapSubtable, c, selector);
}

// Works in unscaled font units and uses the same cache rules as glyphForChar, keyed by glyph. A
// font without horizontal metrics gives 0 for every glyph.
int32_t FontFile::advanceWidth(int32_t* err, FontFile* f, uint32_t g) {
    if (!f->horizontalMetrics) return 0;
    uint32_t* kept =
        *err ? nullptr : FontLookupCache::slot(f->allocator, &f->lookupCache, FontLookupCache::kAdvances, g);
    if (kept && *kept != FontLookupCache::kUnknown) return int32_t(*kept);
    uint32_t advance = f->horizontalMetrics->advance(err, g);
    if (kept && !*err) *kept = advance;
    return int32_t(advance);
}
int32_t FontFile::leftSideBearing(int32_t* err, FontFile* f, uint32_t g) {
    return f->horizontalMetrics ? f->horizontalMetrics->sideBearing(err, g) : 0;
}
int32_t FontFile::advanceHeight(int32_t* err, FontFile* f, uint32_t g) {
    // Without vertical metrics each glyph advances by one em.
    return f->verticalMetrics ? int32_t(f->verticalMetrics->advance(err, g)) : int32_t(f->unitsPerEmValue);
}
int32_t FontFile::topSideBearing(int32_t* err, FontFile* f, uint32_t g) {
    return f->verticalMetrics ? f->verticalMetrics->sideBearing(err, g) : 0;
}

// Tries three sources in turn: the VORG table, then the top of the glyph's box plus its top side
// bearing, then the horizontal ideographic top. A yMax of 700 with a bearing of 100 gives 800.
int32_t FontFile::verticalOriginY(int32_t* err, FontFile* f, uint32_t g) {
    if (f->vorg) return vorgOriginY(err, f->vorg, g);
    if (!f->verticalMetrics || !f->locaIndex) return f->baselines[0][kIdeographicTop];
    GlyphBox box = f->locaIndex->glyphBox(err, f->indexToLocFormatValue != 0, g);
    return box.yMax + topSideBearing(err, f, g);
}

int32_t FontFile::deviceAdvanceWidth(int32_t* err, FontFile* f, uint32_t g, int32_t ppem) {
    if (f->hdmx) {
        int32_t w = hdmxWidth(f->hdmx, g, ppem);
        // Stored widths are single bytes from 0 to 255, so -1 cannot be mistaken for one, and a
        // stored 0 is a valid answer.
        if (w != -1) return w;
    }
    int32_t advance = advanceWidth(err, f, g);
    // Avoids dividing by zero when the font declares no em size.
    if (f->unitsPerEmValue == 0) return 0;
    // In 1/2048 pixel, then rounded to whole pixels.
    int32_t units = mulDiv(advance, ppem * 2048, int32_t(f->unitsPerEmValue));
    // Advance 1139 at 16 pixels and 2048 units per em gives 18224, and (18224 + 1024) >> 11 is 9,
    // the rounded form of 8.9 pixels.
    return (units + 1024) >> 11;
}

int32_t FontFile::baseline(int32_t* err, FontFile* f, int32_t index, LineAxis axis) {
    // The index is checked because it goes straight into a row of six values; a bad one records an
    // error and returns 0, which can also be a real baseline.
    if (index < 0 || index > 5) {
        recordEngineError(err, kFontBaselineIndex);
        return 0;
    }
    return f->baselines[axis == LineAxis::Vertical ? 1 : 0][index];
}

}  // namespace tuvo
