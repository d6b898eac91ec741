#pragma once
// Applying the lookups of GSUB and GPOS to a glyph run. One driver serves
// both tables: it walks a lookup schedule, and at every position of the
// range tries the subtables of the lookup until one applies. Substitution
// handlers change the run's records (and its length); positioning handlers
// change their advances and placements (font units). Context and chaining
// rules run nested lookups over the glyphs they matched.
//
// Hostile fonts: nested lookups may nest only kMaxLookupNesting deep, all
// the work of one call is bounded by an operation budget that grows with
// the range, and the run may not grow past a multiple of the range's
// length; each ends in an error code in the driver's error word, the run
// staying consistent. Matched positions are moved along when a nested lookup
// changes the run's length, and a position outside the run is an error code.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphDefinitions.h"
#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/LookupSchedule.h"

namespace tuvo {

constexpr uint32_t kGsubTag = fontTag('G', 'S', 'U', 'B');
constexpr uint32_t kGposTag = fontTag('G', 'P', 'O', 'S');

enum LookupDriverError : int32_t {
    kLayoutFeaturesBadArgument = 0x38D0603,
    kLayoutDriverBadArgument = 0x8461403,
    kLayoutUnsupportedSubtable = 0x81B1404,
    kLayoutEmptySequence = 0x37A1407,
    kLayoutSequenceMemory = 0x38E1401,
    kLayoutPositionMemory = 0x40A1401,
    kLayoutContextRuleEmpty = 0x6401407,
    kLayoutChainRuleEmpty = 0x68D1407,
    kLayoutCoverageRuleEmpty = 0x70B1407,
    kLayoutNestedRecordBeyondInput = 0x5D61407,
    kLayoutAnchorFormat = 0x52C1407,
    kLayoutNestingTooDeep = engineErrorCode(0x8A0, kOpenTypeErrorModule, kEngineLimitExceeded),
    kLayoutOperationBudget = engineErrorCode(0x8A1, kOpenTypeErrorModule, kEngineLimitExceeded),
    kLayoutRecordOutOfRange = engineErrorCode(0x8A2, kOpenTypeErrorModule, kEngineIndexBeyondCapacity),
};

// How deep nested lookups may call nested lookups.
constexpr uint32_t kMaxLookupNesting = 8;
// Subtable tries of nested lookups per glyph of the range (at least the
// floor in all): a well-made font needs a handful per glyph.
constexpr uint64_t kNestedOperationsPerGlyph = 256;
constexpr uint64_t kNestedOperationsFloor = 8192;
// The run may grow to this many times the range's length (at least the
// floor) through substitutions of one call.
constexpr uint32_t kRunGrowthFactor = 32;
constexpr uint32_t kRunGrowthFloor = 1024;

// Asked before a handler changes anything: the run positions it is about to
// change and the positions, in the caller's feature-tag list, of the
// features that own the lookup. 0 refuses (the subtable is not applied).
struct LayoutFilter {
    int (*accept)(const LayoutFilter* self, const GlyphRun* run, const uint32_t* positions, uint32_t count,
                  const uint32_t* featurePositions, uint32_t featureCount);
};

struct LayoutBudget {
    int64_t operations;  // left for nested lookups
    uint32_t maxCount;   // the most records the run may hold
    bool stopped;        // a limit was reached: every level returns at once
};

struct LookupContext {
    GlyphRun* run;
    uint32_t tableTag;
    FontTableReader* table;
    int32_t* err;
    GlyphDefinitions defs;
    int32_t position;
    uint32_t coverageIndex;
    int32_t contextStart, contextEnd;
    int32_t rangeStart, rangeEnd;
    uint32_t subtableOffset;
    uint32_t lookupFlag;
    uint32_t markFilteringSet;
    const LayoutFilter* filter;
    const uint32_t* featurePositions;
    uint32_t featureCount;
    FontFile* font;  // for the logical-backtrack question (GSUB)
    bool logicalBacktrack;
    const EngineAllocator* allocator;
    uint32_t depth;
    LayoutBudget* budget;
    // Set while the driver walks a ligature lookup at its own level: merges
    // of adjacent glyphs leave their gaps here (pairs of record bounds)
    // and the driver closes them all when the walk ends. Null otherwise.
    struct PositionList* gaps;
};

struct SubtableResult {
    int32_t applied;
    int32_t next;
    int32_t change;
};

// Growable list of run positions: 64 inline, more from the allocator.
struct PositionList {
    uint32_t local[64];
    uint32_t* data;
    uint32_t count;
    uint32_t capacity;
    const EngineAllocator* allocator;

    void init(const EngineAllocator* a) {
        data = local;
        count = 0;
        capacity = 64;
        allocator = a;
    }
    void release() {
        if (data != local) engineFree(allocator, data);
        data = local;
    }
    bool push(int32_t* err, uint32_t position);
    bool insert(int32_t* err, uint32_t at, uint32_t position);
    void erase(uint32_t at, uint32_t n);
};

// The new range end.
int32_t runLookups(const EngineAllocator* allocator, int32_t* err, GlyphRun* run, uint32_t tableTag,
                   FontTableReader* table, FontTableReader* gdef, const GlyphClassCache* classCache,
                   const LookupSchedule* schedule, int32_t contextStart, int32_t contextEnd, int32_t rangeStart,
                   int32_t rangeEnd, const LayoutFilter* filter, bool logicalBacktrack, FontFile* font);

// Whether any lookup of the table would run for the request.
bool layoutHasLookupsFor(FontFile* font, int32_t* err, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                         const uint32_t* featureTags, uint32_t tagCount);
// Applies the features through the font's table; codes recorded on the way
// reach the run's error word. Returns the new range end.
int32_t applyLayoutFeatures(FontFile* font, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                            const uint32_t* featureTags, uint32_t tagCount, GlyphRun* run, int32_t contextStart,
                            int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd, const LayoutFilter* filter);

// Shared by the handlers of both tables.
SubtableResult applySubtable(LookupContext* ctx, uint32_t lookupType, uint32_t subtableOffset);
bool glyphVisible(const LookupContext* ctx, int32_t index);
// The next visible index after index and below limit, -1 when none.
int32_t nextVisible(const LookupContext* ctx, int32_t index, int32_t limit);
bool filterAccepts(const LookupContext* ctx, const uint32_t* positions, uint32_t count);
SubtableResult notApplied(const LookupContext* ctx);
SubtableResult contextSubtable(LookupContext* ctx, uint32_t format, bool chaining);

// GPOS handlers (GlyphPositioning.cpp).
SubtableResult applyPositioning(LookupContext* ctx, uint32_t type, uint32_t format);
bool isMarkAttachmentType(uint32_t gposType);

// The legacy kerning table.
struct KernSubtable {
    int32_t format;
    uint32_t start;
    uint32_t data;  // 0 when the subtable is not used
    int32_t lastPair;
};

struct KernTable {
    const EngineAllocator* allocator;
    FontTableReader* reader;
    uint32_t count;
    KernSubtable* subtables;

    static void destroy(KernTable* table);
    static void pairAdjustment(const KernTable* table, int32_t* err, uint32_t left, uint32_t right, int32_t* x,
                               int32_t* y);
};

enum KernTableError : int32_t {
    kKernHeaderVersion = 0x4B1307,
    kKernTableMemory = 0x5B1301,
    kKernSubtableMemory = 0x631301,
};

KernTable* readKernTable(const EngineAllocator* allocator, int32_t* err, FontTableReader* kern);

}  // namespace tuvo
