#pragma once
// The layout tables GSUB and GPOS share: script list, language systems,
// feature list and lookup list, coverage tables and class definitions. A
// request (table, script, language, feature tags) becomes a LookupSchedule,
// the lookups to run in lookup-list order, each with the position of the
// requested feature that contributed it.
//
// Offsets are bytes from the start of the GSUB or GPOS table; every read
// goes through the table's bounded reader, so malformed data yields zeros
// and error codes, never reads outside the table.

#include <cstdint>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"

namespace tuvo {

constexpr int32_t kOpenTypeErrorModule = 20;
constexpr uint32_t kNotCovered = 0xFFFF;

// Error codes of the layout tables (module 20).
enum LayoutTableError : int32_t {
    kLayoutSelectWithoutTable = 0x16D1403,
    kLayoutFeatureSetMemory = 0x1741401,
    kLayoutFeatureEntriesMemory = 0x1211401,
    kLayoutLookupIndicesMemory = 0x9A1401,
    kLayoutVrt2CountOverflow = 0x1511407,
    kLayoutVrt2Memory = 0x1581401,
    kLayoutScheduleWithoutSet = 0x1B01403,
    kLayoutScheduleMemory = 0x1B71401,
    kLayoutScheduleWorkMemory = 0x1DD1401,
    kLayoutScheduleArraysMemory = 0x1FD1401,
    kLayoutHasLookupsWithoutSchedule = 0x2231403,
    kLayoutCoverageFormat = 0x2951404,
    kLayoutClassFormat = 0x2C81404,
    kLayoutLookupIndicesBeyondTable = 0x9F1406,
    kLayoutLookupIndicesBudget = 0xA0140F,
};

// Lookup indices one feature set may copy in all. A language system may name
// one feature many times; without a bound a small font could make the set
// copy gigabytes.
constexpr uint32_t kFeatureSetLookupBudget = 1u << 20;

struct FeatureEntry {
    uint32_t tag;          // 0 for an entry left empty
    uint16_t lookupCount;
    uint16_t* lookups;     // ascending, owned
};

// The features of one language system.
struct LayoutFeatureSet {
    uint32_t lookupListOffset;
    uint32_t scriptTag;
    uint32_t languageTag;
    uint16_t featureCount;
    FeatureEntry* features;
    const EngineAllocator* allocator;

    static void destroy(LayoutFeatureSet* set);
};

struct LookupSchedule {
    uint32_t count;
    uint32_t* lookupOffsets;     // absolute offset of each scheduled lookup
    uint32_t* featurePositions;  // position in the caller's tag list of the contributing feature
    const EngineAllocator* allocator;

    static bool hasLookups(const EngineAllocator* allocator, int32_t* err, const LookupSchedule* schedule);
    static void destroy(LookupSchedule* schedule);
};

// Whether the ScriptList holds exactly this tag (no "DFLT" fallback).
bool scriptHasTag(const EngineAllocator* allocator, int32_t* err, FontTableReader* table, uint32_t scriptTag);
// Whether a "DFLT" script stands in for a missing one.
enum class ScriptFallback : uint8_t { None, Default };
// The script table's offset relative to the ScriptList, 0 when absent; with
// ScriptFallback::Default, a "DFLT" script stands in for a missing one.
uint32_t findScriptOffset(FontTableReader* table, int32_t* err, uint32_t scriptListOffset, uint32_t scriptTag,
                          ScriptFallback fallback);
// The features of the language system for script and language; "dflt"
// picks the default language system. With vertical set and no "vert"
// feature, the font's first "vrt2" feature is added under its own tag.
LayoutFeatureSet* selectLanguageSystem(const EngineAllocator* allocator, int32_t* err, FontTableReader* table,
                                       uint32_t scriptTag, uint32_t languageTag, bool vertical);
LookupSchedule* buildLookupSchedule(const EngineAllocator* allocator, int32_t* err, FontTableReader* table,
                                    const LayoutFeatureSet* set, const uint32_t* featureTags, uint32_t tagCount);
uint32_t coverageIndex(FontTableReader* table, int32_t* err, uint32_t glyph, uint32_t coverageOffset);
uint32_t classOf(FontTableReader* table, int32_t* err, uint32_t glyph, uint32_t classDefOffset);
// Index of the first FeatureRecord with the tag, -1 when none.
int32_t findLangSysOffset(FontTableReader* table, int32_t* err, uint32_t featureListOffset, uint32_t featureTag);

}  // namespace tuvo
