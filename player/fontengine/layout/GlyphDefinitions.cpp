/*
 * Reads the GDEF table for lookups and caret placement. A class query tries the cached first
 * range, then the memo slot, and only then searches the table, so the answers of both shortcuts
 * must agree with that search. The visibility rule builds on the class query and consults mark
 * sets and attachment classes just for marks. Read failures go to the error word the caller
 * supplies, except while the cache is being probed.
 */
#include "player/fontengine/layout/GlyphDefinitions.h"
#include "player/fontengine/layout/TableRead.h"

#include "player/fontengine/layout/LookupSchedule.h"

namespace tuvo {

namespace {

constexpr uint32_t kGlyphClassDefOffset = 4;
constexpr uint32_t kLigCaretListOffset = 8;
constexpr uint32_t kMarkAttachClassDefOffset = 10;
constexpr uint32_t kMarkGlyphSetsDefOffset = 12;

// The mark glyph sets offset exists from table version 1.2 on; earlier
// tables end their header before it.
uint32_t markGlyphSetsOffset(FontTableReader* gdef, int32_t* err) {
    uint32_t version = gdef->readU32(err, 0);
    return version >= 0x00010002 ? readTableU16(gdef, err, kMarkGlyphSetsDefOffset) : 0;
}

}  // namespace

void GlyphClassCache::destroy(GlyphClassCache* cache) {
    if (cache) engineFree(cache->allocator, cache);
}

GlyphClassCache* createGlyphClassCache(const EngineAllocator* allocator, int32_t* err, FontTableReader* gdef) {
    if (!gdef) return nullptr;
    int32_t local = 0;  // a short table is a font without cache, not an error
    uint32_t classDef = readTableU16(gdef, &local, kGlyphClassDefOffset);
    // The cache needs format 2 with at least one range. Offset 0 means the font has no class
    // definition.
    if (classDef == 0 || readTableU16(gdef, &local, classDef) != 2 || readTableU16(gdef, &local, classDef + 2) == 0 || local)
        return nullptr;
    auto* cache = static_cast<GlyphClassCache*>(engineAllocate(allocator, sizeof(GlyphClassCache)));
    if (!cache) {
        recordEngineError(err, kGlyphClassCacheMemory);
        return nullptr;
    }
    cache->allocator = allocator;
    cache->start = readTableU16(gdef, err, classDef + 4);
    cache->end = readTableU16(gdef, err, classDef + 6);
    cache->glyphClass = readTableU16(gdef, err, classDef + 8);
    return cache;
}

uint32_t glyphClassOf(const GlyphDefinitions* defs, uint32_t glyph) {
    if (!defs->gdef) return kGlyphClassNone;
    // Both range ends are inclusive. This test comes first because it touches neither the memo nor
    // the table.
    if (defs->cache && glyph >= defs->cache->start && glyph <= defs->cache->end) return defs->cache->glyphClass;
    uint32_t* slot = defs->memo ? &defs->memo[glyph % kGlyphClassMemoSize] : nullptr;
    // The key is stored plus one, so that a zeroed slot does not pass for glyph 0. Glyph 300 of
    // class 3 sits in slot 44 as (301 << 8) | 3.
    if (slot && (*slot >> 8) == glyph + 1) return *slot & 0xFF;
    uint32_t classDef = readTableU16(defs->gdef, defs->err, kGlyphClassDefOffset);
    uint32_t cls = classDef == 0 ? kGlyphClassNone : classOf(defs->gdef, defs->err, glyph, classDef);
    // Only a glyph whose key fits 24 bits and a class that fits 8 are remembered; larger values
    // would corrupt each other in the word.
    if (slot && glyph < 0xFFFFFF && cls <= 0xFF) *slot = ((glyph + 1) << 8) | cls;
    return cls;
}

bool skipsGlyph(const GlyphDefinitions* defs, uint32_t glyph, uint32_t flag, uint32_t markFilteringSet) {
    // The mask leaves out the right-to-left bit, which hides nothing.
    if (!defs->gdef || (flag & 0xFF1E) == 0) return false;
    uint32_t cls = glyphClassOf(defs, glyph);
    if (cls == kGlyphClassLigature) return (flag & kLookupIgnoreLigatures) != 0;
    if (cls == kGlyphClassBase) return (flag & kLookupIgnoreBaseGlyphs) != 0;
    // Unclassified glyphs and components stay visible whatever the flag says.
    if (cls != kGlyphClassMark) return false;
    if (flag & kLookupIgnoreMarks) return true;
    FontTableReader* gdef = defs->gdef;
    if (flag & kLookupUseMarkFilteringSet) {
        uint32_t sets = markGlyphSetsOffset(gdef, defs->err);
        // Without any sets no mark can belong to the requested one, so the mark is hidden.
        if (sets == 0) return true;
        if (readTableU16(gdef, defs->err, sets) != 1 || markFilteringSet >= readTableU16(gdef, defs->err, sets + 2)) {
            recordEngineError(defs->err, kMarkGlyphSetBad);
            return true;
        }
        // Set offsets are 32 bits wide and count from the sets table; set 2 has its offset at sets
        // + 12.
        uint32_t coverage = sets + gdef->readU32(defs->err, sets + 4 + 4 * markFilteringSet);
        if (coverageIndex(gdef, defs->err, glyph, coverage) == kNotCovered) return true;
    }
    // A mark found in its filtering set must still pass this test. Flag 0x0300 keeps only
    // attachment class 3.
    uint32_t type = (flag & kLookupMarkAttachmentType) >> 8;
    if (type == 0) return false;
    uint32_t attachDef = readTableU16(gdef, defs->err, kMarkAttachClassDefOffset);
    uint32_t attachClass = attachDef == 0 ? 0 : classOf(gdef, defs->err, glyph, attachDef);
    return attachClass != type;
}

int32_t ligatureCaretsOf(int32_t* err, FontTableReader* gdef, uint32_t glyph, int32_t* values, int32_t capacity) {
    if (!gdef || *err != 0) return 0;
    uint32_t list = readTableU16(gdef, err, kLigCaretListOffset);
    if (list == 0) return 0;
    int32_t ligatureCount = static_cast<int32_t>(readTableU16(gdef, err, list + 2));
    if (ligatureCount <= 0) return 0;
    uint32_t index = coverageIndex(gdef, err, glyph, list + readTableU16(gdef, err, list));
    if (index == kNotCovered) return 0;
    uint32_t ligGlyph = list + readTableU16(gdef, err, list + 4 + 2 * index);
    auto count = static_cast<int32_t>(readTableU16(gdef, err, ligGlyph));
    // Nothing has been written yet, so a caller can ask with capacity 0 and return with a large
    // enough array.
    if (capacity < count) return count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t caret = ligGlyph + readTableU16(gdef, err, ligGlyph + 2 + 2 * static_cast<uint32_t>(i));
        uint32_t format = readTableU16(gdef, err, caret);
        // Formats 1 and 3 both hold the coordinate at byte 2; the device data of format 3 is not
        // applied.
        if (format == 1 || format == 3) {
            values[i] = static_cast<int32_t>(readTableU16(gdef, err, caret + 2));
        } else {
            recordEngineError(err, kCaretValueContourPoint);
            values[i] = 0;
        }
    }
    return *err != 0 ? -1 : count;
}

}  // namespace tuvo
