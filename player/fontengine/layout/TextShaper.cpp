/*
 * Analyses a run's characters and later replaces them with positioned glyphs. analyzeText stores
 * direction, clusters, words, scripts and kerning in the records and junctions; shapeRun then cuts
 * the run into items of one script and level, and shapeItem prepares the characters, maps them to
 * glyphs and shapes each stretch of one font and size. Feature tables pair tags with conditions; a
 * FeatureList collects the wanted ones, and acceptSpan decides during lookup whether a span
 * qualifies. Records are merged, split and moved on the way, so steps that change the count return
 * the new end, which the caller must use.
 */
#include "player/fontengine/layout/TextShaper.h"

#include <cstring>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/BidiResolver.h"
#include "player/fontengine/layout/LocaleRecord.h"
#include "player/fontengine/layout/FontCache.h"
#include "player/fontengine/layout/LayoutUnicode.h"
#include "player/fontengine/layout/IndicShaper.h"
#include "player/fontengine/layout/LookupDriver.h"
#include "player/fontengine/layout/ShapingFeatures.h"
#include "player/fontengine/layout/WordBoundaries.h"

namespace tuvo {
namespace {

constexpr int32_t kShaperErrorModule = 31;
constexpr int32_t kShaperMemory = engineErrorCode(1, kShaperErrorModule, kEngineOutOfMemory);

// The parameter is an array of five, so a literal must have four characters plus its terminator;
// shorter tags are padded, as in "lao ".
constexpr uint32_t tag(const char (&s)[5]) { return fontTag(s[0], s[1], s[2], s[3]); }

// Relies on the text kinds being numbered up to kGlyphSubstituteSpace, with graphics and groups
// above it.
bool isTextKind(uint32_t kind) { return kind <= kGlyphSubstituteSpace; }

// Grapheme break classes of the character tables.
enum Grapheme : int32_t {
    kGcOther = 0, kGcCR = 1, kGcLF = 2, kGcControl = 3, kGcExtend = 4, kGcL = 5, kGcV = 6, kGcT = 7, kGcLV = 8,
    kGcLVT = 9, kGcPrepend = 10, kGcSpacingMark = 11, kGcRegional = 12, kGcVirama = 14, kGcConsonant = 15,
};

// The first rule that matches decides, so the order matters: CR LF must be tested before the rule
// that breaks around any control. Pairs that match no rule break.
bool graphemeBreakBetween(int32_t before, int32_t after, int32_t beforeCode, int32_t afterCode, int32_t* regionals) {
    if (before == kGcCR && after == kGcLF) return false;
    if (before == kGcCR || before == kGcLF || before == kGcControl) return true;
    if (after == kGcCR || after == kGcLF || after == kGcControl) return true;
    if (before == kGcL && (after == kGcL || after == kGcV || after == kGcLV || after == kGcLVT)) return false;
    if ((before == kGcLV || before == kGcV) && (after == kGcV || after == kGcT)) return false;
    if ((before == kGcLVT || before == kGcT) && after == kGcT) return false;
    if (after == kGcExtend || after == kGcSpacingMark || after == kGcVirama) return false;
    if (before == kGcPrepend) return false;
    // Pairs up regional indicators. With the count starting at 0, four in a row give 1, 2, 3 at
    // their junctions; the odd counts join and the even one breaks, leaving two clusters of two.
    if (before == kGcRegional && after == kGcRegional) return (++*regionals & 1) == 0;
    // A consonant after a virama stays in the cluster only when both characters belong to the same
    // script.
    if (before == kGcVirama && after == kGcConsonant && layoutScript(beforeCode) == layoutScript(afterCode))
        return false;
    return true;
}

// A record starts a cluster when it is the first of the range, when it or the record before it is
// not text, or when the break rules say so.
void analyzeClusters(GlyphRun* run, uint32_t first, uint32_t end) {
    int32_t regionals = 0;
    for (uint32_t i = first; i < end; ++i) {
        ClusterEntry& e = run->clusters[i];
        bool starts = true;
        if (i > first && isTextKind(GlyphRun::kind(run, i)) && isTextKind(GlyphRun::kind(run, i - 1))) {
            int32_t a = static_cast<int32_t>(run->glyphs[i - 1].code), b = static_cast<int32_t>(run->glyphs[i].code);
            int32_t ga = layoutGraphemeBreak(a), gb = layoutGraphemeBreak(b);
            if (ga != kGcRegional) regionals = 0;
            starts = graphemeBreakBetween(ga, gb, a, b, &regionals);
        }
        // A record that continues a cluster loses its caret stop along with the start bit; a
        // starting record's caret bit is left untouched.
        if (starts)
            e.word0 |= kClusterStart;
        else
            e.word0 &= ~(kClusterStart | kClusterCaretStop);
    }
    // The entry after the last record is marked too, so the final cluster has a boundary behind
    // it. The cluster array must therefore reach one entry past the records.
    run->clusters[end].word0 |= kClusterStart;
}

// Word starts: boundaries that fall at the start of a cluster. Non-text
// records count as Other; nested runs are done on their own.
void analyzeWords(GlyphRun* run, uint32_t first, uint32_t end) {
    uint32_t n = end - first;
    // One block serves both arrays: n class bytes, then n + 1 boundary bytes.
    auto* classes = static_cast<uint8_t*>(engineAllocate(run->allocator, 2 * n + 1));
    if (!classes) {
        recordEngineError(&run->err, kShaperMemory);
        return;
    }
    uint8_t* boundary = classes + n;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = first + k;
        classes[k] = isTextKind(GlyphRun::kind(run, i))
                         ? static_cast<uint8_t>(layoutWordBreak(static_cast<int32_t>(run->glyphs[i].code)))
                         : static_cast<uint8_t>(kWordOther);
        // A group counts as one record here while its nested run is analysed by itself. A failure
        // inside lands in the nested run's error word, which shapeRun later copies to the outer
        // run.
        if (GlyphRun::kind(run, i) == kGlyphGroup && run->glyphs[i].slotA) {
            auto* nested = static_cast<GlyphRun*>(run->glyphs[i].slotA);
            analyzeWords(nested, 0, nested->count);
        }
    }
    findWordBoundaries(classes, static_cast<int32_t>(n), boundary);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t& word = run->clusters[first + k].word0;
        // Boundaries inside a cluster are dropped, so the cluster bits must be set before this
        // runs.
        if (boundary[k] && (word & kClusterStart))
            word |= kClusterWordStart;
        else
            word &= ~kClusterWordStart;
    }
    engineFree(run->allocator, classes);
}

// Gives each text cluster one script. Codes 0, 253, 254 and 255 don't count as a script of their
// own; a cluster without a real one takes that of the text before it. With one record per cluster,
// the codes 254, 1, 253, 35 become 1, 1, 1, 35.
void analyzeScripts(GlyphRun* run, uint32_t first, uint32_t end) {
    // Text at the start has nothing before it to inherit from, so it takes the first real script
    // found further on, or Latin when there is none.
    uint32_t firstReal = kScriptLatin;
    for (uint32_t i = first; i < end; ++i) {
        if (!isTextKind(GlyphRun::kind(run, i))) continue;
        uint32_t s = static_cast<uint32_t>(layoutScript(static_cast<int32_t>(run->glyphs[i].code)));
        if (s != 253 && s != 254 && s != 255 && s != 0) {
            firstReal = s;
            break;
        }
    }
    uint32_t previous = firstReal;
    for (uint32_t i = first; i < end;) {
        uint32_t next = GlyphRun::clusterEnd(run, i, end);
        if (!isTextKind(GlyphRun::kind(run, i))) {
            i = next;
            continue;
        }
        uint32_t script = 0;
        for (uint32_t k = i; k < next; ++k) {
            uint32_t s = static_cast<uint32_t>(layoutScript(static_cast<int32_t>(run->glyphs[k].code)));
            // These two codes end the search, so the cluster inherits even if a later record in it
            // has a real script; 253 and 254 are merely skipped.
            if (s == 255 || s == 0) break;
            if (s != 253 && s != 254) {
                script = s;
                break;
            }
        }
        if (!script) script = previous;
        previous = script;
        for (uint32_t k = i; k < next; ++k) GlyphRun::setScript(run, k, script);
        i = next;
    }
}

// Turns the automatic setting 2 into 0 or 1; junctions already set to 0 or 1 are left alone.
// Automatic kerning comes on between two text records when neither has one of the scripts tagged
// "hani" or "kana". The scripts must be known by now.
void resolveKerning(GlyphRun* run, uint32_t first, uint32_t end) {
    auto han = [](uint32_t s) { return s == 24 || s == 27 || s == 28 || s == 30; };
    for (uint32_t i = first; i < end; ++i) {
        if (GlyphRun::kerning(run, i) != 2) continue;
        bool on = i > first && isTextKind(GlyphRun::kind(run, i)) && isTextKind(GlyphRun::kind(run, i - 1)) &&
                  !han(GlyphRun::script(run, i)) && !han(GlyphRun::script(run, i - 1));
        run->clusters[i].word1 = (run->clusters[i].word1 & ~kJunctionKerningMask) |
                                 ((on ? 1u : 0u) << kJunctionKerningShift);
    }
}

// Resolves embedding levels for the range and stores one per record. The second allocation holds
// two arrays of n bytes: the record levels, then the level of the paragraph each record belongs
// to.
void analyzeBidi(GlyphRun* run, uint32_t first, uint32_t end) {
    uint32_t n = end - first;
    if (n == 0) return;
    auto* codes = static_cast<int32_t*>(engineAllocate(run->allocator, n * sizeof(int32_t)));
    auto* levels = static_cast<uint8_t*>(engineAllocate(run->allocator, 2 * n));
    if (!codes || !levels) {
        engineFree(run->allocator, codes);
        engineFree(run->allocator, levels);
        recordEngineError(&run->err, kShaperMemory);
        return;
    }
    // Graphics and groups enter as U+FFFC, the object replacement character, so each takes one
    // position among the characters.
    for (uint32_t k = 0; k < n; ++k)
        codes[k] = isTextKind(GlyphRun::kind(run, first + k)) ? static_cast<int32_t>(run->glyphs[first + k].code) : 0xFFFC;
    resolveBidiCodePoints(run->allocator, &run->err, codes, static_cast<int32_t>(n), run->baseDirection,
                          BidiParagraphs::Split, levels, levels + n);
    for (uint32_t k = 0; k < n; ++k) {
        GlyphRun::setLevel(run, first + k, levels[k]);
        uint32_t& f = run->glyphs[first + k].flags;
        // An odd paragraph level means right to left.
        f = (levels[n + k] & 1) ? (f | kGlyphParagraphRtl) : (f & ~kGlyphParagraphRtl);
    }
    engineFree(run->allocator, codes);
    engineFree(run->allocator, levels);
}

}  // namespace

// The order is fixed by what the passes read: word starts need cluster starts, scripts are
// assigned cluster by cluster, and automatic kerning looks at scripts. The bounds test also keeps
// end - first from wrapping in the passes.
void analyzeText(GlyphRun* run, uint32_t first, uint32_t end) {
    if (run->err || end > run->count || first > end) return;
    analyzeBidi(run, first, end);
    if (run->err) return;
    analyzeClusters(run, first, end);
    if (first < end) analyzeWords(run, first, end);
    analyzeScripts(run, first, end);
    resolveKerning(run, first, end);
}

// Several codes may share a tag, as 27, 28 and 30 do with "kana". A code that isn't listed gets
// "DFLT".
uint32_t openTypeScriptTag(uint32_t code) {
    static const struct {
        uint32_t code;
        char tag[5];
    } kTags[] = {{1, "arab"},  {2, "armn"},  {4, "bng2"},  {5, "bopo"},  {6, "brai"},  {9, "cans"},  {10, "cher"},
                 {13, "cyrl"}, {14, "dev2"}, {16, "ethi"}, {17, "geor"}, {20, "grek"}, {21, "gjr2"}, {22, "gur2"},
                 {23, "hang"}, {24, "hani"}, {26, "hebr"}, {27, "kana"}, {28, "kana"}, {30, "kana"}, {32, "khmr"},
                 {33, "knd2"}, {34, "lao "}, {35, "latn"}, {38, "mlm2"}, {39, "mong"}, {40, "mymr"}, {42, "ogam"},
                 {43, "ory2"}, {47, "runr"}, {49, "sinh"}, {51, "syrc"}, {55, "tml2"}, {56, "tel2"}, {59, "thaa"},
                 {60, "thai"}, {61, "tibt"}};
    for (const auto& t : kTags)
        if (t.code == code) return tag(t.tag);
    return tag("DFLT");
}

namespace {

// The order of the entries does not set the order of substitution, since lookups run in
// lookup-list order. The number is compared with a variant or width field, or is a ligature bit: a
// junction permission of 3 admits "rlig", "liga" and "clig" but neither "dlig" nor "hlig". Entries
// marked true are left out when nothing in the run asks for them.
const FeatureSpec kSubstitutionFeatures[] = {
    {"case", Condition::Case12, 0, true},       {"titl", Condition::Case1, 0, true},
    {"ccmp", Condition::Always, 0, false},      {"locl", Condition::Always, 0, false},
    {"vert", Condition::Rotation1, 0, false},   {"lnum", Condition::DigitCase1, 0, true},
    {"onum", Condition::DigitCase2, 0, true},   {"pnum", Condition::DigitWidth1, 0, true},
    {"tnum", Condition::DigitWidth2, 0, true},  {"zero", Condition::SlashedZero, 0, true},
    {"c2sc", Condition::Case3, 0, true},        {"smcp", Condition::Case4, 0, true},
    {"jp78", Condition::Variant, 1, true},      {"jp83", Condition::Variant, 2, true},
    {"jp90", Condition::Variant, 3, true},      {"jp04", Condition::Variant, 4, true},
    {"expt", Condition::Variant, 5, true},      {"hojo", Condition::Variant, 6, true},
    {"nlck", Condition::Variant, 7, true},      {"trad", Condition::Variant, 8, true},
    {"tnam", Condition::Variant, 9, true},      {"simp", Condition::Variant, 10, true},
    {"hkna", Condition::KanaH, 0, true},        {"vkna", Condition::KanaV, 0, true},
    {"fwid", Condition::WidthVariant, 1, true}, {"hwid", Condition::WidthVariant, 2, true},
    {"qwid", Condition::WidthVariant, 3, true}, {"twid", Condition::WidthVariant, 4, true},
    {"pwid", Condition::WidthVariant, 5, true}, {"pkna", Condition::ProportionalKana, 0, true},
    {"ital", Condition::Italic, 0, true},       {"rlig", Condition::Ligature, 1, true},
    {"liga", Condition::Ligature, 2, true},     {"clig", Condition::Ligature, 2, true},
    {"dlig", Condition::Ligature, 4, true},     {"hlig", Condition::Ligature, 8, true},
};

// shapeFontRun passes the length of this table as the literal 6, so the two must change together.
const FeatureSpec kPositioningFeatures[] = {
    {"cpsp", Condition::Case12, 0, true},       {"palt", Condition::ProportionalH, 0, false},
    {"vpal", Condition::ProportionalV, 0, false}, {"mark", Condition::Always, 0, false},
    {"mkmk", Condition::Always, 0, false},      {"kern", Condition::Kerning, 0, true},
};

// Joining forms kept in the category field of Arabic records.
enum JoiningForm : uint8_t { kFormIsolated = 0, kFormInitial = 1, kFormMedial = 2, kFormFinal = 3, kFormTransparent = 4 };

// The forms are not switched, because PropertySummary does not look at categories; acceptSpan
// sorts the spans out. shapeItem passes the lengths of this table and the next three as literals.
const FeatureSpec kArabicSubstitution[] = {
    {"init", Condition::Form, kFormInitial, false}, {"medi", Condition::Form, kFormMedial, false},
    {"fina", Condition::Form, kFormFinal, false},   {"isol", Condition::Form, kFormIsolated, false},
    {"calt", Condition::Always, 0, false},          {"cswh", Condition::Always, 0, false},
    {"mset", Condition::Always, 0, false},
};
const FeatureSpec kArabicPositioning[] = {{"curs", Condition::Always, 0, false}};
const FeatureSpec kTibetanSubstitution[] = {{"abvs", Condition::Always, 0, false}, {"blws", Condition::Always, 0, false}};
const FeatureSpec kTibetanPositioning[] = {{"abvm", Condition::Always, 0, false}, {"blwm", Condition::Always, 0, false}};

// The 36 standard substitutions and the 7 Arabic ones make 43, within the 48 slots.
// FeatureList::add stops at the limit without an error, so longer tables need a larger limit.
constexpr uint32_t kMaxFeatures = kMaxShapingFeatures;

uint32_t rotationOf(const GlyphRecord& g) { return (g.flags & kGlyphRotationMask) >> kGlyphRotationShift; }
uint32_t caseOf(const GlyphRecord& g) { return (g.flags2 & kGlyphCaseMask) >> kGlyphCaseShift; }

// Tests what can be seen on one record. The conditions on the junctions between records are tested
// by junctionMeets.
bool recordMeets(const GlyphRun* run, uint32_t i, Condition c, uint32_t value) {
    const GlyphRecord& g = run->glyphs[i];
    // Bits 0 to 3 are the variant number, bit 4 kana forms, bits 5 to 7 the width variant, bit 8
    // proportional kana, bit 9 proportional widths and bit 10 italic. The value 0x43, for example,
    // means variant 3 ("jp90") and width variant 2 ("hwid").
    uint32_t variants = g.adjustments->variantBits;
    switch (c) {
        case Condition::Always: return true;
        case Condition::Case12: return caseOf(g) == 1 || caseOf(g) == 2;
        case Condition::Case1: return caseOf(g) == 1 || (g.flags2 & kGlyphTitleForms);
        case Condition::Rotation1: return rotationOf(g) == 1;
        case Condition::DigitCase1: return ((g.flags2 >> kGlyphDigitCaseShift) & 3) == 1;
        case Condition::DigitCase2: return ((g.flags2 >> kGlyphDigitCaseShift) & 3) == 2;
        case Condition::DigitWidth1: return ((g.flags2 >> kGlyphDigitWidthShift) & 3) == 1;
        case Condition::DigitWidth2: return ((g.flags2 >> kGlyphDigitWidthShift) & 3) == 2;
        case Condition::SlashedZero: return (g.flags2 & kGlyphSlashedZero) != 0;
        case Condition::Case3: return caseOf(g) == 3;
        case Condition::Case4: return caseOf(g) == 4;
        case Condition::Variant: return (variants & 0xF) == value;
        case Condition::KanaH: return rotationOf(g) == 0 && (variants & 0x10);
        case Condition::KanaV: return rotationOf(g) == 1 && (variants & 0x10);
        case Condition::WidthVariant: return ((variants >> 5) & 7) == value;
        case Condition::ProportionalKana: return (variants & 0x100) != 0;
        case Condition::Italic: return (variants & 0x400) != 0;
        case Condition::ProportionalH: return rotationOf(g) == 0 && (variants & 0x200);
        case Condition::ProportionalV: return rotationOf(g) == 1 && (variants & 0x200);
        case Condition::Form: return GlyphRun::category(run, i) == value;
        case Condition::ConsonantsNoJoiner: {
            uint32_t type = GlyphRun::category(run, i) & 7;
            return type == 1 || type == 2;
        }
        // Looks at bits 0, 1, 2 and 4 and ignores the rest: 0x11 and 0x51 pass, 0x15 does not.
        case Condition::RephPart: return (GlyphRun::category(run, i) & 0x17) == 0x11;
        // The mask takes the low three bits and the top two. With a low value of 1, a top value of
        // 3 is matched here, 1 under BelowBaseForm and 2 under PostBaseForm. The 0x37 masks nearby
        // use bits 4 and 5 in place of the top two.
        case Condition::PreBaseForm: return (GlyphRun::category(run, i) & 0xC7) == 0xC1;
        case Condition::BelowBaseForm:
            return (GlyphRun::category(run, i) & 0xC7) == 0x41 || (GlyphRun::category(run, i) & 0x37) == 0x35;
        case Condition::AboveMark: return (GlyphRun::category(run, i) & 0x37) == 0x24;
        case Condition::PostBaseForm:
            return (GlyphRun::category(run, i) & 0xC7) == 0x81 || (GlyphRun::category(run, i) & 0x37) == 0x14;
        case Condition::WordStart: return (run->clusters[i].word0 & kClusterWordStart) != 0;
        // Nothing to test on the record itself; spanMeets goes on to the junctions.
        case Condition::Ligature:
        case Condition::Kerning:
        case Condition::NoJoiner:
        case Condition::NoZwnj: return true;
    }
    return false;
}

// ConsonantsNoJoiner is tested twice, on the records through recordMeets and on the junctions
// through junctionMeets.
bool isJunctionCondition(Condition c) {
    return c == Condition::Ligature || c == Condition::Kerning || c == Condition::NoJoiner || c == Condition::NoZwnj ||
           c == Condition::ConsonantsNoJoiner;
}

// Judges the junction in front of record i. A permission of 0 follows a ZWNJ and 1 a ZWJ, so the
// no-joiner conditions need more than 1, while NoZwnj also accepts 1.
bool junctionMeets(const GlyphRun* run, uint32_t i, Condition c, uint32_t value) {
    uint32_t permission = GlyphRun::ligaturePermission(run, i);
    switch (c) {
        case Condition::Ligature: return (permission & value) != 0;
        case Condition::Kerning: return GlyphRun::kerning(run, i) == 1;
        case Condition::NoJoiner:
        case Condition::ConsonantsNoJoiner: return permission > 1;
        case Condition::NoZwnj: return permission != 0;
        default: return true;
    }
}

// base must stay the first member: the driver hands acceptSpan a pointer to it, which is cast back
// to the whole filter. specs[k] belongs to the tag at position k of the FeatureList.
struct FeatureFilter {
    LayoutFilter base;
    const FeatureSpec* specs[kMaxFeatures];
};

// Needs at least one position. For positions 3 and 5, records 3 and 5 must meet the condition, and
// for junction conditions so must junctions 4 and 5; the junction before record 3 lies outside the
// span.
bool spanMeets(const GlyphRun* run, const uint32_t* positions, uint32_t count, const FeatureSpec* spec) {
    for (uint32_t k = 0; k < count; ++k)
        if (!recordMeets(run, positions[k], spec->condition, spec->value)) return false;
    if (isJunctionCondition(spec->condition))
        for (uint32_t i = positions[0] + 1; i <= positions[count - 1]; ++i)
            if (!junctionMeets(run, i, spec->condition, spec->value)) return false;
    return true;
}

// Returns 1 when at least one feature that contributed the lookup accepts the span. The feature
// positions index the tag list given to the driver, and so specs as well.
int acceptSpan(const LayoutFilter* self, const GlyphRun* run, const uint32_t* positions, uint32_t count,
               const uint32_t* featurePositions, uint32_t featureCount) {
    if (count == 0) return 0;
    // A substitute space anywhere between the first and last position, even one the lookup
    // skipped, rejects the span: its width was chosen by mapCluster and is not the glyph's own.
    for (uint32_t i = positions[0]; i <= positions[count - 1] && i < run->count; ++i)
        if (GlyphRun::kind(run, i) == kGlyphSubstituteSpace) return 0;
    const auto* filter = reinterpret_cast<const FeatureFilter*>(self);
    for (uint32_t f = 0; f < featureCount; ++f) {
        uint32_t at = featurePositions[f];
        if (at < kMaxFeatures && filter->specs[at] && spanMeets(run, positions, count, filter->specs[at])) return 1;
    }
    return 0;
}

// Which values of the switching properties occur in [first, end): one pass
// over the records instead of one per feature.
struct PropertySummary {
    uint32_t cases;          // bit per typographic case value
    bool titleForms;
    uint32_t digitCases;     // bit per digit case
    uint32_t digitWidths;    // bit per digit width
    bool slashedZero;
    uint32_t variants;       // bit per East Asian variant
    uint32_t widthVariants;  // bit per width variant
    bool kanaH, kanaV, proportionalKana, italic;
    uint32_t ligatures;      // ligature permissions of the inner junctions, ORed
    bool kerning;            // some inner junction has kerning on

    void collect(const GlyphRun* run, uint32_t first, uint32_t end) {
        *this = {};
        for (uint32_t i = first; i < end; ++i) {
            const GlyphRecord& g = run->glyphs[i];
            // Case 4, for example, sets bit 0x10, which is the bit wants tests to keep "smcp".
            cases |= 1u << caseOf(g);
            titleForms |= (g.flags2 & kGlyphTitleForms) != 0;
            digitCases |= 1u << ((g.flags2 >> kGlyphDigitCaseShift) & 3);
            digitWidths |= 1u << ((g.flags2 >> kGlyphDigitWidthShift) & 3);
            slashedZero |= (g.flags2 & kGlyphSlashedZero) != 0;
            uint32_t v = g.adjustments->variantBits;
            // Records without variant bits add nothing, not even bit 0; the tables ask for no
            // variant or width number 0.
            if (v) {
                variants |= 1u << (v & 0xF);
                widthVariants |= 1u << ((v >> 5) & 7);
                kanaH |= rotationOf(g) == 0 && (v & 0x10);
                kanaV |= rotationOf(g) == 1 && (v & 0x10);
                proportionalKana |= (v & 0x100) != 0;
                italic |= (v & 0x400) != 0;
            }
            // The junction before the first record is left out, as spanMeets does not test it
            // either.
            if (i > first) {
                ligatures |= GlyphRun::ligaturePermission(run, i);
                kerning |= GlyphRun::kerning(run, i) == 1;
            }
        }
    }

    // Whether a switched feature stays on.
    bool wants(const FeatureSpec& spec) const {
        // Answers for the run as a whole: a single matching record keeps the feature, and
        // acceptSpan still tests each span. The cases below must agree with recordMeets and
        // junctionMeets, or a feature would be dropped although some span could use it.
        if (!spec.switched) return true;
        switch (spec.condition) {
            // Mask 0x6 covers case values 1 and 2.
            case Condition::Case12: return (cases & 0x6) != 0;
            case Condition::Case1: return (cases & 0x2) || titleForms;
            case Condition::DigitCase1: return (digitCases & 0x2) != 0;
            case Condition::DigitCase2: return (digitCases & 0x4) != 0;
            case Condition::DigitWidth1: return (digitWidths & 0x2) != 0;
            case Condition::DigitWidth2: return (digitWidths & 0x4) != 0;
            case Condition::SlashedZero: return slashedZero;
            case Condition::Case3: return (cases & 0x8) != 0;
            case Condition::Case4: return (cases & 0x10) != 0;
            case Condition::Variant: return (variants >> spec.value) & 1;
            case Condition::KanaH: return kanaH;
            case Condition::KanaV: return kanaV;
            case Condition::WidthVariant: return (widthVariants >> spec.value) & 1;
            case Condition::ProportionalKana: return proportionalKana;
            case Condition::Italic: return italic;
            case Condition::Ligature: return (ligatures & spec.value) != 0;
            case Condition::Kerning: return kerning;
            default: return true;
        }
    }
};

// The features for one pass over a table: tags goes to the lookup driver, and filter goes along to
// judge its spans. It must go through clearFeatures before use.
struct FeatureList {
    uint32_t tags[kMaxFeatures];
    FeatureFilter filter;
    uint32_t count;
    bool summarized;
    PropertySummary summary;

    void add(const GlyphRun* run, uint32_t first, uint32_t end, const FeatureSpec* specs, uint32_t n) {
        for (uint32_t k = 0; k < n && count < kMaxFeatures; ++k) {
            // The records are scanned when the first switched feature turns up and the result is
            // reused, so the add calls on one list must be given the same range.
            if (specs[k].switched && !summarized) {
                summary.collect(run, first, end);
                summarized = true;
            }
            if (specs[k].switched && !summary.wants(specs[k])) continue;
            tags[count] = tag(specs[k].tag);
            filter.specs[count++] = &specs[k];
        }
    }
};

// Zeroing also forgets the summary and empties specs, whose null entries acceptSpan skips.
void clearFeatures(FeatureList* list) {
    std::memset(list, 0, sizeof *list);
    list->filter.base.accept = acceptSpan;
}

// Arabic joining: the form of each record from its joining type and its
// non-transparent neighbours.
void prepareArabic(GlyphRun* run, uint32_t first, uint32_t end) {
    // The numbers are matched against the result of unicodeJoiningType. A causing character joins
    // on both sides, like a dual-joining one.
    enum { kNone = 0, kCausing = 1, kTransparent = 2, kDual = 3, kLeft = 4, kRight = 5 };
    auto joinsForward = [](int32_t t) { return t == kDual || t == kLeft || t == kCausing; };
    auto joinsBackward = [](int32_t t) { return t == kDual || t == kRight || t == kCausing; };
    int32_t previous = -1;  // the last non-transparent record
    int32_t previousType = kNone;
    for (uint32_t i = first; i < end; ++i) {
        int32_t type = unicodeJoiningType(static_cast<int32_t>(run->glyphs[i].code));
        // Transparent characters do not become the previous record, so letters on both sides of a
        // mark still join.
        if (type == kTransparent) {
            GlyphRun::setCategory(run, i, kFormTransparent);
            continue;
        }
        GlyphRun::setCategory(run, i, kFormIsolated);
        // When two neighbours join, the later one becomes final and the earlier one is upgraded.
        // Three dual-joining letters go isolated; initial, final; then initial, medial, final.
        if (previous >= 0 && joinsBackward(type) && joinsForward(previousType)) {
            uint32_t p = static_cast<uint32_t>(previous);
            uint32_t pf = GlyphRun::category(run, p);
            GlyphRun::setCategory(run, p, pf == kFormFinal ? kFormMedial : kFormInitial);
            GlyphRun::setCategory(run, i, kFormFinal);
        }
        previous = static_cast<int32_t>(i);
        previousType = type;
    }
    // shapeFontRun sets the advance of the marks flagged here to 0.
    for (uint32_t i = first; i < end; ++i) {
        if (layoutIsNonspacingMark(static_cast<int32_t>(run->glyphs[i].code))) run->glyphs[i].flags |= kGlyphZeroAdvance;
    }
}

// Sara am (and its Lao twin) becomes nikhahit and sara aa, the nikhahit
// moving before the tone marks in front of it; Thai characters keep their
// low byte as category. Returns the new end.
uint32_t prepareThai(GlyphRun* run, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end && !run->err; ++i) {
        uint32_t c = run->glyphs[i].code;
        if (c == 0x0E33 || c == 0x0EB3) {
            uint32_t base = c & ~0xFFu;
            const uint32_t codes[2] = {base | 0x4D, base | 0x32};
            if (!GlyphRun::replaceGlyph(run, i, codes, 2)) return end;
            ++end;
            uint32_t to = i;
            // The first part moves in front of the tone marks. A Thai consonant, U+0E48 and U+0E33
            // end up as the consonant, U+0E4D, U+0E48 and U+0E32.
            while (to > first && run->glyphs[to - 1].code >= (base | 0x48) && run->glyphs[to - 1].code <= (base | 0x4B))
                --to;
            if (to < i) GlyphRun::moveGlyphs(run, i, i + 1, to);
            // Steps over the second part of the split, so the loop goes on with the next original
            // character.
            ++i;
        }
    }
    // A separate pass after the splitting, so the new records get a category too and the moved
    // ones get theirs in the final order.
    for (uint32_t i = first; i < end; ++i) {
        uint32_t c = run->glyphs[i].code;
        if (c >= 0x0E01 && c <= 0x0E4F) GlyphRun::setCategory(run, i, c & 0xFF);
    }
    return end;
}

// The order of Tibetan marks within a stack; characters not in it sort first.
int32_t tibetanMarkClass(uint32_t c) {
    if (c == 0x0F39) return 1;
    if (c >= 0x0F90 && c <= 0x0FBC) return 2;
    switch (c) {
    case 0x0F71: return 3;
    case 0x0F74: return 4;
    case 0x0F84: return 5;
    case 0x0F72: case 0x0F7A: case 0x0F7B: case 0x0F7C: case 0x0F7D: case 0x0F7E: case 0x0F80: return 6;
    case 0x0F82: case 0x0F83: return 7;
    case 0x0F86: case 0x0F87: return 8;
    case 0x0F18: case 0x0F35: case 0x0F37: case 0x0F7F: case 0x0FC6: return 9;
    default: return 0;
    }
}

// Tibetan vowel signs made of two or three parts are split into them, and
// the marks after the first record of a cluster of three or more are put in
// mark order (stably), so that fonts see one spelling of each stack.
// Returns the new end.
uint32_t prepareTibetan(GlyphRun* run, uint32_t first, uint32_t end) {
    struct Split {
        uint32_t from;
        uint32_t parts[3];
        uint32_t n;
    };
    static const Split kSplits[] = {
        {0x0F73, {0x0F71, 0x0F72}, 2},         {0x0F75, {0x0F71, 0x0F74}, 2},
        {0x0F76, {0x0FB2, 0x0F80}, 2},         {0x0F77, {0x0FB2, 0x0F71, 0x0F80}, 3},
        {0x0F78, {0x0FB3, 0x0F80}, 2},         {0x0F79, {0x0FB3, 0x0F71, 0x0F80}, 3},
        {0x0F81, {0x0F71, 0x0F80}, 2},
    };
    for (uint32_t i = first; i < end && !run->err; ++i) {
        for (const Split& split : kSplits) {
            if (run->glyphs[i].code != split.from) continue;
            if (!GlyphRun::replaceGlyph(run, i, split.parts, split.n)) return end;
            // Splitting U+0F77 into three parts adds two records, so both end and i move by two
            // and the parts are not examined again.
            end += split.n - 1;
            i += split.n - 1;
            break;
        }
    }
    for (uint32_t s = first; s < end && !run->err;) {
        uint32_t e = GlyphRun::clusterEnd(run, s, end);
        // A cluster of two has a single record after its first, so there is nothing to sort.
        if (e - s >= 3) {
            // Insertion sort by moving single records; entries stay put.
            for (uint32_t k = s + 2; k < e; ++k) {
                // Only a strictly greater class is passed, which keeps equal marks in place. A
                // base followed by U+0F72 and U+0F71 becomes the base, U+0F71, U+0F72.
                int32_t cls = tibetanMarkClass(run->glyphs[k].code);
                uint32_t to = k;
                while (to > s + 1 && tibetanMarkClass(run->glyphs[to - 1].code) > cls) --to;
                if (to < k) GlyphRun::moveGlyphs(run, k, k + 1, to);
            }
        }
        s = e;
    }
    return end;
}

// Marks on presentation forms for Thai fonts without a substitution table:
// above vowels and tone marks move left after tall consonants, tone marks
// without an above vowel move down, below vowels move down after
// descenders, and consonants with a removable descender lose it.
void thaiFallbackForms(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font) {
    enum { kOther, kConsonant, kAscender, kDescender, kRemovable };
    auto consonantClass = [](uint32_t c) {
        if (c == 0x0E1B || c == 0x0E1D || c == 0x0E1F || c == 0x0E2C) return kAscender;
        if (c == 0x0E0E || c == 0x0E0F || c == 0x0E24 || c == 0x0E26) return kDescender;
        if (c == 0x0E0D || c == 0x0E10) return kRemovable;
        if (c >= 0x0E01 && c <= 0x0E2E) return kConsonant;
        return kOther;
    };
    auto aboveVowel = [](uint32_t c) { return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E37) || c == 0x0E47 || c == 0x0E4D; };
    auto toneMark = [](uint32_t c) { return (c >= 0x0E48 && c <= 0x0E4C) || c == 0x0E4E; };
    // State of the current consonant: its class, its index, and whether a vowel has been seen
    // above it. Marks are judged by it, so the text must keep a vowel before the tone mark.
    int base = kOther;
    uint32_t baseIndex = 0;
    bool sawAbove = false;
    int32_t err = 0;
    for (uint32_t i = first; i < end; ++i) {
        GlyphRecord& g = run->glyphs[i];
        uint32_t c = g.code, form = 0;
        int cls = consonantClass(c);
        if (cls != kOther) {
            base = cls;
            baseIndex = i;
            sawAbove = false;
            continue;
        }
        if (aboveVowel(c)) {
            // After a tall consonant, U+0E34 to U+0E37 map to U+F701 to U+F704; the other three
            // vowels have forms of their own.
            if (base == kAscender)
                form = c == 0x0E31 ? 0xF710 : c == 0x0E47 ? 0xF712 : c == 0x0E4D ? 0xF711 : 0xF701 + (c - 0x0E34);
            sawAbove = true;
        } else if (c >= 0x0E48 && c <= 0x0E4C) {
            // U+0E48 becomes U+F713 over a tall consonant with an above vowel and U+F705 without
            // one. Over another consonant it becomes U+F70A when no vowel is above, and otherwise
            // stays as it is.
            if (base == kAscender)
                form = (sawAbove ? 0xF713 : 0xF705) + (c - 0x0E48);
            else if (base != kOther && !sawAbove)
                form = 0xF70A + (c - 0x0E48);
        } else if (c >= 0x0E38 && c <= 0x0E3A) {
            if (base == kDescender) form = 0xF718 + (c - 0x0E38);
            if (base == kRemovable) {
                // Here the consonant already passed changes and not the vowel: U+0E0D becomes
                // U+F70F and U+0E10 becomes U+F700.
                GlyphRecord& consonant = run->glyphs[baseIndex];
                uint32_t plain = consonant.code == 0x0E0D ? 0xF70F : 0xF700;
                if (FontFile::glyphForChar(&err, font, plain)) consonant.code = plain;
            }
        } else if (!toneMark(c)) {
            // Any other character ends the influence of the consonant, so marks after it keep
            // their codes.
            base = kOther;
        }
        // A form is taken only if the font has a glyph for it. Lookup errors stay in the local
        // word and do not stop the run.
        if (form && FontFile::glyphForChar(&err, font, form)) g.code = form;
    }
}

// As at the end of prepareArabic, marks are flagged so that shapeFontRun gives them no advance.
void prepareHebrew(GlyphRun* run, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i)
        if (layoutIsNonspacingMark(static_cast<int32_t>(run->glyphs[i].code))) run->glyphs[i].flags |= kGlyphZeroAdvance;
}

// Control characters: line ends and tabs become spaces (the rest of their
// cluster zero-advance spaces); other controls and default-ignorables join
// the record before them when nothing may break between the two, else they
// become zero-advance spaces. The junction after a joiner takes the
// shaper's permission for it. Records at odd levels take their mirrored
// character. Returns the new end.
uint32_t prepareControls(GlyphRun* run, uint32_t first, uint32_t end, uint32_t zwjPermission,
                         uint32_t zwnjPermission) {
    for (uint32_t i = first; i < end && !run->err; ++i) {
        GlyphRecord& g = run->glyphs[i];
        // Works on characters, so it must run before mapItem turns codes into glyph ids; records
        // already mapped are passed over.
        if (GlyphRun::kind(run, i) != kGlyphUnmapped) continue;
        uint32_t c = g.code;
        bool lineControl = c == 9 || c == 10 || c == 13 || c == 0x2028 || c == 0x2029 || c == 0x85;
        if (lineControl) {
            g.code = 0x20;
            // CR and LF form one cluster, so the pair ends up as one space with width and one
            // without.
            uint32_t clusterEnd = GlyphRun::clusterEnd(run, i, end);
            for (uint32_t k = i + 1; k < clusterEnd; ++k) {
                run->glyphs[k].code = 0x20;
                run->glyphs[k].flags |= kGlyphZeroAdvance | kGlyphControlSpace;
            }
            i = clusterEnd - 1;
        } else if (c < 0x20 || layoutIsDefaultIgnorable(static_cast<int32_t>(c))) {
            if ((c == 0x200D || c == 0x200C) && i + 1 <= end) {
                // The junction after the joiner, which exists even behind the last record. A
                // permission of 0xF lets every ligature feature value pass, 0 none.
                uint32_t& word = run->clusters[i + 1].word1;
                word = (word & ~kJunctionLigatureMask) | (c == 0x200D ? zwjPermission : zwnjPermission);
            }
            bool joins = i > first && isTextKind(GlyphRun::kind(run, i - 1)) &&
                         GlyphRun::level(run, i - 1) == GlyphRun::level(run, i) &&
                         ((run->clusters[i].word1 & kJunctionBreakMask) >> kJunctionBreakShift) == 1;
            // The merged record keeps the code of the one before. Both end and i drop by one: a
            // joiner at 5 merges into 4, and the loop's increment then returns to 5, now the
            // record that followed it.
            if (joins && GlyphRun::mergeRange(run, i - 1, i + 1, run->glyphs[i - 1].code)) {
                --end;
                --i;
                continue;
            }
            g.code = 0x20;
            g.flags |= kGlyphZeroAdvance | kGlyphControlSpace;
        } else if (GlyphRun::level(run, i) & 1) {
            // No character from U+00BC to U+0F39 has a mirror: the Hebrew
            // and Arabic letters skip the table.
            if (c < 0xBC || c >= 0x0F3A)
                g.code = static_cast<uint32_t>(unicodeMirror(static_cast<int32_t>(c)));
        }
    }
    return end;
}

// Spaces that can be imitated when the font lacks them. At a size of 24576, U+2009 with divisor 8
// is 3072 units wide. With tryFirst set, the advance of that character is used if the font has it:
// U+2007 is as wide as the digit 0.
struct SpecialSpace {
    uint32_t code;
    uint32_t tryFirst;
    uint32_t divisor;  // width = size / divisor; 0: no width
};

const SpecialSpace kSpecialSpaces[] = {
    {0x00A0, 0x20, 1}, {0x2000, 0, 2}, {0x2001, 0, 1}, {0x2002, 0, 2},  {0x2003, 0, 1}, {0x2004, 0, 3},
    {0x2005, 0, 4},    {0x2006, 0, 6}, {0x2007, 0x30, 1}, {0x2008, 0x2E, 1}, {0x2009, 0, 8}, {0x200A, 0, 24},
    {0x200B, 0, 0},    {0x202F, 0, 8}, {0x205F, 0, 5},  {0x3000, 0, 1},
};

// Converts font units to layout units, rounding to the nearest with halves away from zero for both
// signs. A value of 500 at size 24576 with 1000 units per em gives 12288. With 0 units per em the
// value comes back unscaled, which avoids the division.
int32_t scaleToSize(int32_t value, int32_t size, uint32_t unitsPerEm) {
    if (value == 0 || unitsPerEm == 0) return value;
    int64_t v = int64_t(value) * size;
    int64_t d = unitsPerEm;
    return saturate32(v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d));
}

// The glyphs of characters met while mapping one item, by font and
// character (direct-mapped): text repeats its characters, and the character
// map's search is the costly part of mapping.
struct CharGlyphCache {
    struct Entry {
        const FontFile* font;
        uint32_t code;
        uint32_t glyph;
    };
    Entry entries[256] = {};

    uint32_t glyphFor(int32_t* err, FontFile* font, uint32_t code) {
        // Entries start with a null font, so a first lookup misses. Two keys that fall on the same
        // slot replace each other.
        Entry& e = entries[(code ^ (reinterpret_cast<uintptr_t>(font) >> 6)) & 255];
        if (e.font == font && e.code == code) return e.glyph;
        int32_t own = 0;
        uint32_t glyph = FontFile::glyphForChar(&own, font, code);
        // A failed lookup is reported but not stored, so it is tried again next time. A glyph of
        // 0, the font lacking the character, is stored like any other.
        if (own) {
            recordEngineError(err, own);
        } else {
            e = {font, code, glyph};
        }
        return glyph;
    }
};

// Maps the cluster [i, next) with the font; false when it cannot.
bool mapCluster(GlyphRun* run, int32_t* err, uint32_t i, uint32_t next, FontFile* font,
                CharGlyphCache* cache = nullptr) {
    // A single character is tried directly, then as a special space. A longer cluster is tried as
    // a base with a variation selector, then character by character, then composed into one
    // character.
    GlyphRecord& g = run->glyphs[i];
    if (next - i == 1) {
        uint32_t glyph = cache ? cache->glyphFor(err, font, g.code) : FontFile::glyphForChar(err, font, g.code);
        if (glyph) {
            g.code = glyph;
            g.flags = (g.flags & ~kGlyphKindMask) | kGlyphMapped;
            return true;
        }
        for (const SpecialSpace& s : kSpecialSpaces) {
            if (s.code != g.code) continue;
            uint32_t space = FontFile::glyphForChar(err, font, 0x20);
            int32_t width = s.divisor ? g.fontSize / static_cast<int32_t>(s.divisor) : 0;
            // The advance comes in font units and is scaled here, as the division above already
            // gives layout units.
            if (s.tryFirst) {
                if (uint32_t other = FontFile::glyphForChar(err, font, s.tryFirst))
                    width = scaleToSize(FontFile::advanceWidth(err, font, other), g.fontSize, FontFile::unitsPerEm(font));
            }
            g.code = space;
            g.advance = width;
            // This kind tells shapeFontRun, scaleFontRun and applyDeviceAdvances to keep the width
            // set here.
            g.flags = (g.flags & ~kGlyphKindMask) | kGlyphSubstituteSpace;
            return true;
        }
        return false;
    }
    if (isVariationSelector(static_cast<int32_t>(run->glyphs[i + 1].code))) {
        uint32_t glyph = FontFile::glyphForVariation(err, font, g.code, run->glyphs[i + 1].code);
        if (glyph && GlyphRun::mergeRange(run, i, i + 2, glyph)) {
            run->glyphs[i].flags = (run->glyphs[i].flags & ~kGlyphKindMask) | kGlyphMapped;
            return true;
        }
    }
    uint32_t glyphs[32];
    // Glyphs are collected first and written when the font has every one. A font that fails thus
    // leaves the characters in place for the next font to try. Clusters of more than 32 records
    // are not mapped this way.
    bool all = next - i <= 32;
    for (uint32_t k = i; k < next && all; ++k) {
        glyphs[k - i] = cache ? cache->glyphFor(err, font, run->glyphs[k].code)
                              : FontFile::glyphForChar(err, font, run->glyphs[k].code);
        all = glyphs[k - i] != 0;
    }
    if (all) {
        for (uint32_t k = i; k < next; ++k) {
            run->glyphs[k].code = glyphs[k - i];
            run->glyphs[k].flags = (run->glyphs[k].flags & ~kGlyphKindMask) | kGlyphMapped;
        }
        return true;
    }
    int32_t codes[32];
    if (next - i <= 32) {
        for (uint32_t k = i; k < next; ++k) codes[k - i] = static_cast<int32_t>(run->glyphs[k].code);
        // As a last resort the font is asked for one character that stands for the whole cluster;
        // on success the records merge into one and the run gets shorter.
        int32_t composed = composeSequence(codes, static_cast<int32_t>(next - i));
        uint32_t glyph = composed > 0 ? FontFile::glyphForChar(err, font, static_cast<uint32_t>(composed)) : 0;
        if (glyph && GlyphRun::mergeRange(run, i, next, glyph)) {
            run->glyphs[i].flags = (run->glyphs[i].flags & ~kGlyphKindMask) | kGlyphMapped;
            return true;
        }
    }
    return false;
}

// Tries the fallback fonts of the registry for the cluster; true when one
// mapped it (its records then take that font and the fallback mark).
bool mapWithFallback(GlyphRun* run, FontCache* cache, uint32_t i, uint32_t* next) {
    if (!cache) return false;
    GlyphRecord& g = run->glyphs[i];
    // Errors met while trying fallback fonts stay in this local word, so a bad fallback font does
    // not stop the run.
    int32_t err = 0;
    FallbackFontIterator* it =
        FallbackFontIterator::create(cache, GlyphRun::script(run, i), g.code,
                                     static_cast<const LocaleRecord*>(g.slotA), g.attributes, &err);
    bool mapped = false;
    while (!mapped && FallbackFontIterator::hasNext(it)) {
        FontFile* font = FallbackFontIterator::next(it);
        if (!font) continue;
        // A composition inside mapCluster shortens the run; the drop in the count is taken off
        // next, so the caller learns where the cluster now ends.
        uint32_t before = run->count;
        if (!mapCluster(run, &err, i, *next, font)) continue;
        *next -= before - run->count;
        for (uint32_t k = i; k < *next; ++k) {
            // Recording the font here makes shapeItem shape these records as a stretch of their
            // own.
            run->glyphs[k].slotB = font;
            run->glyphs[k].flags |= kGlyphFromFallback;
        }
        mapped = true;
    }
    FallbackFontIterator::destroy(it);
    return mapped;
}

// The platform's font for the cluster's first character, when every named
// fallback failed; its records then take that font and the fallback mark.
bool mapWithCoveringFont(GlyphRun* run, FontCache* cache, uint32_t i, uint32_t* next) {
    // The callback is optional. It chooses a font by the first character, but the cluster counts
    // as mapped only if mapCluster succeeds for the whole of it.
    FallbackFontOwner* owner = cache ? cache->owner : nullptr;
    if (!owner || !owner->openCovering) return false;
    GlyphRecord& g = run->glyphs[i];
    int32_t err = 0;
    FontFile* font = owner->openCovering(owner, cache->allocator, &err, g.code, g.attributes);
    uint32_t before = run->count;
    if (!font || !mapCluster(run, &err, i, *next, font)) return false;
    *next -= before - run->count;
    for (uint32_t k = i; k < *next; ++k) {
        run->glyphs[k].slotB = font;
        run->glyphs[k].flags |= kGlyphFromFallback;
    }
    return true;
}

// Maps every unmapped cluster of [first, end) with the record's own font,
// then the record's own fallback registry, then the shared one; a cluster
// no font maps shows the own font's missing glyph. Returns the new end
// (compositions shorten the item).
uint32_t mapItem(GlyphRun* run, uint32_t first, uint32_t end, FontCache* shared) {
    // Lives for this one call and serves the records' own fonts; the fallback attempts look glyphs
    // up without it.
    CharGlyphCache cache;
    for (uint32_t i = first; i < end && !run->err;) {
        uint32_t next = GlyphRun::clusterEnd(run, i, end);
        if (GlyphRun::kind(run, i) != kGlyphUnmapped) {
            i = next;
            continue;
        }
        auto* font = static_cast<FontFile*>(run->glyphs[i].slotB);
        int32_t err = 0;
        // The count before mapping shows how many records were merged away. If a cluster of two
        // ending at 7 becomes one record, clusterEnd is 6 and end drops by one as well.
        uint32_t before = run->count;
        bool mapped = font && mapCluster(run, &err, i, next, font, &cache);
        uint32_t clusterEnd = next - (before - run->count);
        if (!mapped)
            mapped = mapWithFallback(run, static_cast<FontCache*>(run->glyphs[i].fallbackRegistry), i, &clusterEnd) ||
                     mapWithFallback(run, shared, i, &clusterEnd) || mapWithCoveringFont(run, shared, i, &clusterEnd);
        if (!mapped) {
            for (uint32_t k = i; k < clusterEnd; ++k) {
                // Each record is looked up by itself, so characters the own font has still show
                // and the others get its glyph 0. Without a font the code is 0.
                run->glyphs[k].code = font ? FontFile::glyphForChar(&err, font, run->glyphs[k].code) : 0;
                run->glyphs[k].flags = (run->glyphs[k].flags & ~kGlyphKindMask) | kGlyphMapped;
            }
        }
        end -= before - run->count;
        i = clusterEnd;
    }
    return end;
}

}  // namespace

// Runs one list of features over one table and nothing else: no standard features, advances or
// kerning. The language comes from the first record. Without the table, or with no feature left
// after the filter, the range is returned unchanged.
uint32_t applyFeatureSpecs(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t tableTag,
                           uint32_t scriptTag, const FeatureSpec* specs, uint32_t count) {
    FeatureList list;
    clearFeatures(&list);
    list.add(run, first, end, specs, count);
    FontTableReader* table = tableTag == kGsubTag ? font->gsub : font->gpos;
    if (!table || !list.count || run->err) return end;
    uint32_t languageTag = localeLanguageTag(static_cast<const LocaleRecord*>(run->glyphs[first].slotA));
    return static_cast<uint32_t>(applyLayoutFeatures(font, tableTag, scriptTag, languageTag, list.tags, list.count,
                                                     run, static_cast<int32_t>(first), static_cast<int32_t>(end),
                                                     static_cast<int32_t>(first), static_cast<int32_t>(end),
                                                     &list.filter.base));
}

// Expects mapped records of one font. Substitution comes first because it decides which glyphs
// need advances; kerning and positioning then adjust those advances. Apart from substitute spaces,
// values stay in font units until scaleFontRun.
uint32_t shapeFontRun(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t scriptTag,
                      const FeatureSpec* extraSubstitution, uint32_t substitutionCount,
                      const FeatureSpec* extraPositioning, uint32_t positioningCount) {
    uint32_t languageTag = localeLanguageTag(static_cast<const LocaleRecord*>(run->glyphs[first].slotA));
    FeatureList list;
    clearFeatures(&list);
    list.add(run, first, end, kSubstitutionFeatures, sizeof kSubstitutionFeatures / sizeof kSubstitutionFeatures[0]);
    list.add(run, first, end, extraSubstitution, substitutionCount);
    int32_t e = static_cast<int32_t>(end);
    if (FontFile::hasGsub(font) && list.count)
        e = applyLayoutFeatures(font, kGsubTag, scriptTag, languageTag, list.tags, list.count, run,
                                static_cast<int32_t>(first), e, static_cast<int32_t>(first), e, &list.filter.base);
    if (run->err) return static_cast<uint32_t>(e);
    end = static_cast<uint32_t>(e);
    int32_t err = 0;
    for (uint32_t i = first; i < end; ++i) {
        GlyphRecord& g = run->glyphs[i];
        // Each record starts as the root of its own chain and outside any other. Cursive
        // positioning may change this, and settleCursiveChains reads the result.
        g.flags2 |= kGlyphCursiveRoot;
        run->clusters[i].word1 &= ~kJunctionCursiveMember;
        if (GlyphRun::kind(run, i) == kGlyphSubstituteSpace) continue;
        uint32_t rotation = rotationOf(g);
        // Records turned by an odd number of quarter turns advance by the glyph's height.
        int32_t advance = (rotation & 1) ? FontFile::advanceHeight(&err, font, g.code) : FontFile::advanceWidth(&err, font, g.code);
        if (g.flags & kGlyphZeroAdvance) advance = 0;
        g.advance = advance;
        g.boxWidth = advance;
        uint32_t width = g.flags2 & kGlyphPunctuationWidthMask;
        // A glyph one em wide is narrowed to half an em unless its width code is 3. With 1000
        // units per em the advance becomes 500, and the first adjustment is -500 for code 0, -250
        // for code 1 and none for code 2; boxWidth stays 1000.
        if (advance == static_cast<int32_t>(FontFile::unitsPerEm(font)) && width != 3) {
            if (width == 0) GlyphRun::adjust(run, i, -advance / 2, 0, 0, 0);
            if (width == 1) GlyphRun::adjust(run, i, -advance / 4, 0, 0, 0);
            g.advance = advance / 2;
        }
    }
    bool someKerning = false;
    for (uint32_t i = first + 1; i < end && !someKerning; ++i) someKerning = GlyphRun::kerning(run, i) == 1;
    const uint32_t kernTag = tag("kern");
    // The old kerning table is used only when the font has no "kern" lookups in GPOS for this
    // script and language, so a pair is not kerned twice.
    if (someKerning && FontFile::hasKernTable(font) &&
        !layoutHasLookupsFor(font, &err, kGposTag, scriptTag, languageTag, &kernTag, 1)) {
        KernTable* kern = readKernTable(run->allocator, &err, font->kern);
        for (uint32_t i = first; kern && i + 1 < end; ++i) {
            // The junction between records i and i + 1 is stored at i + 1.
            if (GlyphRun::kerning(run, i + 1) != 1) continue;
            int32_t x = 0, y = 0;
            KernTable::pairAdjustment(kern, &err, run->glyphs[i].code, run->glyphs[i + 1].code, &x, &y);
            if (x || y) GlyphRun::adjust(run, i, 0, 0, x, y);
        }
        KernTable::destroy(kern);
    }
    // Substitution may have changed the range, so the list is emptied and the records are
    // summarised again for positioning.
    clearFeatures(&list);
    list.add(run, first, end, kPositioningFeatures, 6);
    list.add(run, first, end, extraPositioning, positioningCount);
    if (FontFile::hasGpos(font) && list.count)
        applyLayoutFeatures(font, kGposTag, scriptTag, languageTag, list.tags, list.count, run,
                            static_cast<int32_t>(first), static_cast<int32_t>(end), static_cast<int32_t>(first),
                            static_cast<int32_t>(end), &list.filter.base);
    return end;
}

namespace {

// Vertical advances along a cursive chain become vertical placements
// relative to the chain's root (the record that no cursive attachment
// detached), so that the root stays on the baseline and the chain does not
// advance vertically.
void settleCursiveChains(GlyphRun* run, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end;) {
        // A chain reaches as far as the junctions carry the member bit; a record on its own is
        // left as it is.
        uint32_t j = i + 1;
        while (j < end && (run->clusters[j].word1 & kJunctionCursiveMember)) ++j;
        if (j - i > 1) {
            // Finds the height of the root above the start of the chain. Vertical advances of 10,
            // 20 and 0 with the root last give 30, so the placements shift by -30, -20 and 0. If
            // no record is marked, rootY stays 0 and the first record acts as the root.
            int64_t y = 0, rootY = 0;
            for (uint32_t k = i; k < j; ++k) {
                if (run->glyphs[k].flags2 & kGlyphCursiveRoot) {
                    rootY = y;
                    break;
                }
                y += run->glyphs[k].adjustments->yAdvance;
            }
            y = 0;
            for (uint32_t k = i; k < j; ++k) {
                // Read before it is cleared below, since the following records still need it in
                // the sum.
                int32_t own = run->glyphs[k].adjustments->yAdvance;
                int32_t shift = saturate32(y - rootY);
                if (shift || own) {
                    GlyphAdjustments* w = GlyphRun::writableAdjustments(run, k);
                    if (!w) return;
                    w->yPlacement += shift;
                    w->yAdvance = 0;
                }
                y += own;
            }
        }
        i = j;
    }
}

// Moves a shaped stretch from font units to layout units. It must run exactly once per stretch,
// because a second pass would scale the scaled values again.
void scaleFontRun(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font) {
    uint32_t upem = FontFile::unitsPerEm(font);
    for (uint32_t i = first; i < end; ++i) {
        GlyphRecord& g = run->glyphs[i];
        // These spaces got their width in layout units when they were mapped.
        if (GlyphRun::kind(run, i) == kGlyphSubstituteSpace) continue;
        int32_t size = g.fontSize;
        g.advance = scaleToSize(g.advance, size, upem);
        g.boxWidth = scaleToSize(g.boxWidth, size, upem);
        const GlyphAdjustments* a = g.adjustments;
        // Records with nothing to scale do not ask for a writable adjustment block.
        if (!a->xPlacement && !a->yPlacement && !a->yAdvance && !a->boxLeft) continue;
        GlyphAdjustments* w = GlyphRun::writableAdjustments(run, i);
        if (!w) return;
        w->xPlacement = scaleToSize(w->xPlacement, size, upem);
        w->yPlacement = scaleToSize(w->yPlacement, size, upem);
        w->yAdvance = scaleToSize(w->yAdvance, size, upem);
        w->boxLeft = scaleToSize(w->boxLeft, size, upem);
    }
}

// With device metrics, a font's device advances (its hdmx widths, whole
// pixels at the size's pixel count) replace the design advances of
// horizontal glyphs; what positioning added to an advance stays. The pixel
// count is deviceMetrics x size / (72 x 2048), rounded; the device advance
// becomes layout units at the record's own size.
void applyDeviceAdvances(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, int32_t deviceMetrics) {
    uint32_t upem = FontFile::unitsPerEm(font);
    int32_t err = 0;
    for (uint32_t i = first; i < end; ++i) {
        GlyphRecord& g = run->glyphs[i];
        if (GlyphRun::kind(run, i) == kGlyphSubstituteSpace || (g.flags & kGlyphZeroAdvance) || (rotationOf(g) & 1))
            continue;
        // 147456 is 72 x 2048, and 73728 is half of it for rounding. With deviceMetrics 96 and
        // size 24576 the result is 16 pixels.
        int64_t ppem = (int64_t(deviceMetrics) * g.fontSize + 73728) / 147456;
        if (ppem <= 0 || ppem > 0xFFFF) continue;
        int32_t design = FontFile::advanceWidth(&err, font, g.code);
        // Narrowed East Asian punctuation keeps its design width.
        if (design == static_cast<int32_t>(upem) && (g.flags2 & kGlyphPunctuationWidthMask) != 3) continue;
        int32_t pixels = FontFile::deviceAdvanceWidth(&err, font, g.code, static_cast<int32_t>(ppem));
        // On an error the remaining records keep their design advances.
        if (err) return;
        // Nine device pixels at 16 pixels and size 24576 become 13824 layout units. The difference
        // from the scaled design advance is then added, which keeps kerning; g.advance must
        // therefore be scaled already.
        int32_t device = saturate32(int64_t(pixels) * g.fontSize / ppem);
        int32_t delta = device - scaleToSize(design, g.fontSize, upem);
        g.advance += delta;
        g.boxWidth += delta;
    }
}

// Shapes records of one script and level. The preparation steps work on characters and may
// reorder, split or replace them, so they come before mapItem; after it, code holds a glyph id.
uint32_t shapeItem(GlyphRun* run, uint32_t first, uint32_t end, uint32_t script, FontCache* cache,
                   int32_t deviceMetrics) {
    if (script == kScriptArabic) prepareArabic(run, first, end);
    if (script == kScriptHebrew) prepareHebrew(run, first, end);
    if (script == kScriptThai || script == kScriptLao) {
        end = prepareThai(run, first, end);
        auto* font = static_cast<FontFile*>(run->glyphs[first].slotB);
        // Replaces characters by presentation forms, and only for Thai in a font without
        // substitutions. The first record's font decides for the whole item.
        if (font && !FontFile::hasGsub(font) && script == kScriptThai) thaiFallbackForms(run, first, end, font);
    }
    if (script == kScriptTibetan) end = prepareTibetan(run, first, end);
    if (isIndicScript(script)) end = prepareIndic(run, first, end, script);
    // Arabic joiners allow no ligature either way; elsewhere ZWJ allows all.
    end = prepareControls(run, first, end, script == kScriptArabic ? 0 : 0xF, 0);
    end = mapItem(run, first, end, cache);
    for (uint32_t i = first; i < end && !run->err;) {
        // Stretches are cut after mapping because fallback fonts may have split the item.
        uint32_t sizeEnd = GlyphRun::sizeRunEnd(run, i, GlyphRun::fontRunEnd(run, i, end));
        auto* font = static_cast<FontFile*>(run->glyphs[i].slotB);
        if (font) {
            uint32_t shapedEnd;
            if (script == kScriptArabic)
                shapedEnd = shapeFontRun(run, i, sizeEnd, font, openTypeScriptTag(script), kArabicSubstitution, 7,
                                         kArabicPositioning, 1);
            else if (script == kScriptTibetan)
                shapedEnd = shapeFontRun(run, i, sizeEnd, font, openTypeScriptTag(script), kTibetanSubstitution, 2,
                                         kTibetanPositioning, 2);
            else if (isIndicScript(script))
                shapedEnd = shapeIndic(run, i, sizeEnd, font, script);
            else
                shapedEnd = shapeFontRun(run, i, sizeEnd, font, openTypeScriptTag(script), nullptr, 0, nullptr, 0);
            // If a stretch from 10 to 14 comes back ending at 13, an item end of 20 becomes 19.
            end = end + shapedEnd - sizeEnd;
            sizeEnd = shapedEnd;
            // The order matters: chains are settled in font units, then everything is scaled, and
            // device advances correct the scaled values.
            settleCursiveChains(run, i, sizeEnd);
            scaleFontRun(run, i, sizeEnd, font);
            if (deviceMetrics && font->hdmx) applyDeviceAdvances(run, i, sizeEnd, font, deviceMetrics);
        }
        i = sizeEnd;
    }
    return end;
}

}  // namespace

// Returns the new end of the range. An invalid range, or a run with an error set, is returned
// untouched.
uint32_t shapeRun(GlyphRun* run, uint32_t first, uint32_t end, FontCache* cache, int32_t deviceMetrics) {
    if (run->err || end > run->count) return end;
    for (uint32_t i = first; i < end && !run->err;) {
        uint32_t kind = GlyphRun::kind(run, i);
        if (kind == kGlyphGraphic) {
            const auto* box = static_cast<const int32_t*>(run->glyphs[i].slotA);
            // The box from appendGraphic holds left and right first, so the advance is the
            // element's width.
            if (box) run->glyphs[i].advance = run->glyphs[i].boxWidth = box[1] - box[0];
            ++i;
            continue;
        }
        if (kind == kGlyphGroup) {
            auto* nested = static_cast<GlyphRun*>(run->glyphs[i].slotA);
            if (nested) {
                // A group's nested run is shaped as a whole, and the group's record then advances
                // by the sum. An error inside is copied to the outer run, which stops the loop.
                shapeRun(nested, 0, nested->count, cache, deviceMetrics);
                int32_t sum = 0;
                for (uint32_t k = 0; k < nested->count; ++k) sum += nested->glyphs[k].advance;
                run->glyphs[i].advance = run->glyphs[i].boxWidth = sum;
                if (nested->err) recordEngineError(&run->err, nested->err);
            }
            ++i;
            continue;
        }
        uint32_t script = GlyphRun::script(run, i), level = GlyphRun::level(run, i);
        uint32_t j = i + 1;
        // An item extends over neighbouring text records as long as script and level stay the
        // same; graphics and groups end it.
        while (j < end && isTextKind(GlyphRun::kind(run, j)) && GlyphRun::script(run, j) == script &&
               GlyphRun::level(run, j) == level)
            ++j;
        uint32_t before = run->count;
        uint32_t itemEnd = shapeItem(run, i, j, script, cache, deviceMetrics);
        // The change in the run's count covers everything shapeItem split or merged, so end keeps
        // pointing behind the same last record.
        end = end + run->count - before;
        i = itemEnd;
    }
    return end;
}

}  // namespace tuvo
