#pragma once
// The glyph run: the one structure all text layout works on. One record per
// character at first and per glyph after shaping, and beside the records a
// parallel array of cluster entries (one per record plus a closing entry)
// that ties glyphs back to UTF-16 positions of the source text and carries
// the properties of the junction before each record (break opportunity,
// ligature permission, kerning).
//
// Positions, advances and widths are layout units (1/2048 pixel) once a run
// is shaped; during shaping the values written by the layout tables are font
// units. Most records share one read-only default adjustment record; a
// writer gives a record its own copy only when a value really changes.

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

constexpr int32_t kGlyphRunErrorModule = 29;
enum GlyphRunError : int32_t {
    kGlyphRunMemory = engineErrorCode(1, kGlyphRunErrorModule, kEngineOutOfMemory),
    kGlyphRunMalformedText = engineErrorCode(2, kGlyphRunErrorModule, kEngineBadArgument),
    kGlyphRunIndexOutOfRange = engineErrorCode(3, kGlyphRunErrorModule, kEngineIndexBeyondCapacity),
    kGlyphRunTooLong = engineErrorCode(4, kGlyphRunErrorModule, kEngineLimitExceeded),
};

// Record kinds (flags bits 0-2).
enum GlyphKind : uint32_t {
    kGlyphUnmapped = 0,
    kGlyphMapped = 1,
    kGlyphSubstituteSpace = 3,
    kGlyphGroup = 4,
    kGlyphGraphic = 7,
};

// flags
enum GlyphFlagBits : uint32_t {
    kGlyphKindMask = 0x7,
    kGlyphParagraphRtl = 1u << 3,
    kGlyphLevelShift = 4,
    kGlyphLevelMask = 0x7Fu << 4,
    kGlyphTrailing = 1u << 11,
    kGlyphDecimalShift = 12,
    kGlyphRotationShift = 14,
    kGlyphRotationMask = 0x7u << 14,
    kGlyphJustifyShift = 17,
    kGlyphJustifyMask = 0x7Fu << 17,
    kGlyphZeroAdvance = 1u << 24,
    kGlyphControlSpace = 1u << 25,
    kGlyphFromFallback = 1u << 26,
};

// flags2
enum GlyphFlags2Bits : uint32_t {
    kGlyphPunctuationWidthMask = 0x3,
    kGlyphCaseShift = 2,
    kGlyphCaseMask = 0x7u << 2,
    kGlyphTitleForms = 1u << 5,
    kGlyphDigitCaseShift = 6,
    kGlyphDigitWidthShift = 8,
    kGlyphSlashedZero = 1u << 10,
    kGlyphCursiveRoot = 1u << 11,
    kGlyphScriptShift = 12,
    kGlyphScriptMask = 0xFFu << 12,
    kGlyphCategoryShift = 20,
    kGlyphCategoryMask = 0xFFu << 20,
};

// Cluster entry word 0: the UTF-16 position in bits 0-27 and three marks.
enum ClusterWord0Bits : uint32_t {
    kClusterPositionMask = 0x0FFFFFFF,
    kClusterStart = 1u << 29,
    kClusterWordStart = 1u << 30,
    kClusterCaretStop = 1u << 31,
};

// Cluster entry word 1: the junction before the record.
enum ClusterWord1Bits : uint32_t {
    kJunctionLigatureMask = 0xF,  // 1 required, 2 common/contextual, 4 discretionary, 8 historical
    kJunctionBreakShift = 4,
    kJunctionBreakMask = 0x3u << 4,  // 0 undecided, 1 prohibited, 2 allowed, 3 mandatory
    kJunctionLineEnd = 1u << 6,
    kJunctionKerningShift = 7,
    kJunctionKerningMask = 0x3u << 7,  // 0 off, 1 on, 2 automatic
    kJunctionCursiveMember = 1u << 9,
};

struct GlyphRun;
struct LayoutFeatureSet;

struct GlyphAdjustments {
    int32_t baselineShift;
    uint8_t dominantBaseline;
    uint8_t alignmentBaseline;
    uint8_t baselineExtra;
    uint8_t pad;
    GlyphRun* savedGlyphs;
    int32_t savedCount;
    int32_t trackingLeft;
    int32_t trackingRight;
    int32_t baselineOffset;
    // A merged glyph's components: word 0 = n, then n pairs (flags word,
    // cluster entry word 0), then the carried bits of the last record.
    uint32_t* components;
    uint16_t componentNumber;
    uint16_t componentCount;
    int32_t xPlacement;
    int32_t yPlacement;
    int32_t yAdvance;
    int32_t boxLeft;
    int32_t spaceBefore;
    uint16_t variantBits;
};

struct GlyphRecord {
    uint32_t code;  // code point until mapped, then the glyph id in its font
    uint32_t flags;
    uint8_t attributes[32];  // the text engine's, copied unchanged
    GlyphAdjustments* adjustments;  // never null: private or the shared default
    int32_t advance;
    int32_t boxWidth;
    int32_t fontSize;
    int32_t spaceAfter;
    void* slotA;  // text: LocaleRecord; group: nested GlyphRun; graphic: owned box of four int32
    void* slotB;  // text: FontFile; group: owned metrics block of eight int32
    void* fallbackRegistry;
    uint32_t flags2;
    uint32_t reserved;
};

struct ClusterEntry {
    uint32_t word0;
    uint32_t word1;
};

// Reads one code point at *index and moves it on: -1 at the end, -2 for
// malformed text.
using TextDecoder = int32_t (*)(const uint16_t* units, int32_t* index, int32_t count);

struct GlyphRun {
    int32_t err;
    uint32_t count;
    uint32_t capacity;
    const EngineAllocator* allocator;
    GlyphRecord* glyphs;
    ClusterEntry* clusters;  // capacity + 1 entries; entry [count] closes the run
    int32_t baseDirection;   // 0 left to right, 1 right to left, -1 from the text
    int32_t trackingFlag;
    int32_t lastSubstitution;
    // The most records the run may hold; 0 for no bound. Every operation
    // that adds records refuses past it with kGlyphRunTooLong.
    uint32_t lengthLimit;
    // Cluster-start entries of the whole run (nested runs and ligature
    // components included), collected by the first boundary query and
    // dropped by every change of the run's structure.
    uint32_t* boundaries;
    uint32_t boundaryCount;
    // Entries at or past this index hold no line-end mark; all ones when
    // not known (every change of the run's structure forgets it).
    uint32_t lineEndBound;
    // The language system last selected for the run's shaping, one per
    // layout table (0 GSUB, 1 GPOS), kept while the next selection asks
    // for the same table, script, language and direction: the features of
    // one item are applied in many passes over one selection. Owned.
    LayoutFeatureSet* featureSets[2];
    const void* featureSetTables[2];
    uint32_t featureSetKeys[2][3];  // script tag, language tag, vertical

    static GlyphRun* create(const EngineAllocator* allocator, int32_t* err, int32_t baseDirection);
    static void destroy(GlyphRun* run);
    static bool reserve(GlyphRun* run, uint32_t capacity);
    static void appendText(GlyphRun* run, const uint16_t* text, int32_t start, int32_t end, TextDecoder decoder,
                           int32_t firstPosition);
    // Appends one record of the given kind with a fresh cluster entry at the
    // position; returns its index or -1.
    static int32_t appendRecord(GlyphRun* run, uint32_t code, uint32_t kind, uint32_t position);

    // Copy-on-write access to a record's adjustments; null (and the run's
    // error word set) when memory runs out or the index is outside the run.
    static GlyphAdjustments* writableAdjustments(GlyphRun* run, uint32_t index);
    static const GlyphAdjustments* adjustments(const GlyphRun* run, uint32_t index) {
        return run->glyphs[index].adjustments;
    }
    static void setComponentNumber(GlyphRun* run, uint32_t index, uint32_t value);
    static void setComponentCount(GlyphRun* run, uint32_t index, uint32_t value);
    static void setTracking(GlyphRun* run, uint32_t index, int32_t left, int32_t right);
    // Adds to the placements, the advance and the vertical advance.
    static void adjust(GlyphRun* run, uint32_t index, int32_t dx, int32_t dy, int32_t advance, int32_t yAdvance);
    static void setPositions(GlyphRun* run, uint32_t index, int32_t xPlacement, int32_t yPlacement, int32_t advance,
                             int32_t yAdvance);

    // Structural operations; each returns false (with the error word set)
    // when it could not be done, leaving the run as it was.
    static bool replaceGlyph(GlyphRun* run, uint32_t index, const uint32_t* codes, uint32_t n);
    static bool mergeRange(GlyphRun* run, uint32_t first, uint32_t end, uint32_t code);
    // mergeRange without closing the gap: records first + 1 .. end - 1 lose
    // their parts but stay where they are until closeGaps removes them, so
    // that a pass merging ligatures one after another moves the rest of the
    // run once instead of once per ligature. Nothing may read the gap.
    static bool mergeRangeLeavingGap(GlyphRun* run, uint32_t first, uint32_t end, uint32_t code);
    // Removes the gaps [bounds[2k], bounds[2k + 1]) (ascending, disjoint,
    // none empty) with their cluster entries, in one pass over the run.
    static void closeGaps(GlyphRun* run, const uint32_t* bounds, uint32_t gapCount);
    static bool mergeList(GlyphRun* run, const uint32_t* indices, uint32_t n, uint32_t code);
    static bool removeGlyph(GlyphRun* run, uint32_t index);
    static bool moveGlyphs(GlyphRun* run, uint32_t from, uint32_t end, uint32_t to);
    static bool makeGroup(GlyphRun* run, uint32_t first, uint32_t end);

    // Puts copies of other's records [otherFirst, otherEnd) (text records
    // only) in place of records [index, end), which move into a kept run
    // held by the first copy's adjustments together with the number of
    // copies. Returns the new end (index + copies), or end with the error
    // word set when it could not be done (the run is then unchanged).
    static uint32_t substituteRange(GlyphRun* run, uint32_t index, uint32_t end, const GlyphRun* other,
                                    uint32_t otherFirst, uint32_t otherEnd);
    // Undoes every substitution at or after from, the last first; returns
    // the change in the record count.
    static int32_t restoreSubstitutions(GlyphRun* run, uint32_t from);

    // The smallest cluster-start (words: word-start) character position
    // after position, -1 when none; previousBoundary the largest before it.
    static int32_t nextBoundary(GlyphRun* run, int32_t position, bool words);
    static int32_t previousBoundary(GlyphRun* run, int32_t position, bool words);

    static uint32_t clusterEnd(const GlyphRun* run, uint32_t index, uint32_t limit);
    static uint32_t clusterStart(const GlyphRun* run, uint32_t index);
    static uint32_t fontRunEnd(const GlyphRun* run, uint32_t index, uint32_t limit);
    static uint32_t sizeRunEnd(const GlyphRun* run, uint32_t index, uint32_t limit);

    static uint32_t kind(const GlyphRun* run, uint32_t i) { return run->glyphs[i].flags & kGlyphKindMask; }
    static uint32_t level(const GlyphRun* run, uint32_t i) {
        return (run->glyphs[i].flags & kGlyphLevelMask) >> kGlyphLevelShift;
    }
    static void setLevel(GlyphRun* run, uint32_t i, uint32_t level) {
        run->glyphs[i].flags = (run->glyphs[i].flags & ~kGlyphLevelMask) | ((level & 0x7F) << kGlyphLevelShift);
    }
    static uint32_t script(const GlyphRun* run, uint32_t i) {
        return (run->glyphs[i].flags2 & kGlyphScriptMask) >> kGlyphScriptShift;
    }
    static void setScript(GlyphRun* run, uint32_t i, uint32_t script) {
        run->glyphs[i].flags2 = (run->glyphs[i].flags2 & ~kGlyphScriptMask) | ((script & 0xFF) << kGlyphScriptShift);
    }
    static uint32_t category(const GlyphRun* run, uint32_t i) {
        return (run->glyphs[i].flags2 & kGlyphCategoryMask) >> kGlyphCategoryShift;
    }
    static void setCategory(GlyphRun* run, uint32_t i, uint32_t category) {
        run->glyphs[i].flags2 =
            (run->glyphs[i].flags2 & ~kGlyphCategoryMask) | ((category & 0xFF) << kGlyphCategoryShift);
    }
    static bool startsCluster(const GlyphRun* run, uint32_t i) { return (run->clusters[i].word0 & kClusterStart) != 0; }
    static uint32_t position(const GlyphRun* run, uint32_t i) { return run->clusters[i].word0 & kClusterPositionMask; }
    static uint32_t ligaturePermission(const GlyphRun* run, uint32_t i) {
        return run->clusters[i].word1 & kJunctionLigatureMask;
    }
    static uint32_t kerning(const GlyphRun* run, uint32_t i) {
        return (run->clusters[i].word1 & kJunctionKerningMask) >> kJunctionKerningShift;
    }
};

// The read-only adjustments every record starts with.
const GlyphAdjustments* defaultGlyphAdjustments();

}  // namespace tuvo
