/*
 * Runs separate passes over a range of glyph records: break and justification classes, rotation,
 * symbol codes, letter case and baseline offsets. Passes that take a run do nothing once run->err
 * is set. The case pass can add records and returns the new end, which later passes must use.
 * Break analysis has two stages: the justifier engine first marks junctions, then the line breaker
 * starts from those marks. computeBaselineTable prepares the table that applyBaselines consumes;
 * both break analysis and baselines descend into nested groups.
 */
#include "player/fontengine/layout/LayoutPasses.h"

#include <cstring>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LineBreakOpportunities.h"
#include "player/fontengine/layout/LayoutUnicode.h"
#include "player/fontengine/layout/LocaleRecord.h"

namespace tuvo {
namespace {

bool isText(const GlyphRun* run, uint32_t i) { return GlyphRun::kind(run, i) <= kGlyphSubstituteSpace; }
uint32_t rotationOf(const GlyphRecord& g) { return (g.flags & kGlyphRotationMask) >> kGlyphRotationShift; }

void setJustification(GlyphRun* run, uint32_t i, uint32_t cls) {
    run->glyphs[i].flags = (run->glyphs[i].flags & ~kGlyphJustifyMask) | ((cls & 0x7F) << kGlyphJustifyShift);
}

// Classes of one stretch of unmapped text records [a, b).
bool classifyStretch(GlyphRun* run, uint32_t a, uint32_t b, const JustifierEngine* engine) {
    uint32_t n = b - a;
    auto* codes = static_cast<int32_t*>(engineAllocate(run->allocator, n * sizeof(int32_t)));
    auto* lengths = static_cast<int32_t*>(engineAllocate(run->allocator, n * sizeof(int32_t)));
    auto* classes = static_cast<uint8_t*>(engineAllocateZeroed(run->allocator, 2 * size_t(n)));
    bool ok = codes && lengths && classes;
    if (ok) {
        // The junction after each record, for the breaks the classifier
        // decides itself (French spaces before punctuation).
        uint8_t* breaks = classes + n;
        for (uint32_t k = 0; k < n; ++k) {
            codes[k] = static_cast<int32_t>(run->glyphs[a + k].code);
            // The first record counts as a cluster start even when the stretch begins inside a
            // cluster. Clusters of three and one record give lengths 3, 0, 0, 1.
            lengths[k] = GlyphRun::startsCluster(run, a + k) || k == 0
                             ? static_cast<int32_t>(GlyphRun::clusterEnd(run, a + k, b) - (a + k))
                             : 0;
            breaks[k] = static_cast<uint8_t>((run->clusters[a + k + 1].word1 & kJunctionBreakMask) >> kJunctionBreakShift);
        }
        JustifierText text = {codes, lengths, static_cast<int32_t>(n), false, classes, breaks};
        if (engine && engine->classify) engine->classify(engine, &text);
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t& junction = run->clusters[a + k + 1].word1;
            junction = (junction & ~kJunctionBreakMask) | (uint32_t(breaks[k] & 3) << kJunctionBreakShift);
            setJustification(run, a + k, classes[k]);
            // 3 means no narrowed punctuation and stands when the engine has no callback. A
            // quarter-turned record is measured as vertical, which is why rotation is tested per
            // record.
            uint32_t width = 3;
            if (engine && engine->punctuationWidth)
                width = static_cast<uint32_t>(engine->punctuationWidth(engine, codes[k], (rotationOf(run->glyphs[a + k]) & 1) != 0)) & 3;
            run->glyphs[a + k].flags2 = (run->glyphs[a + k].flags2 & ~kGlyphPunctuationWidthMask) | width;
        }
    } else {
        recordEngineError(&run->err, kLayoutPassMemory);
    }
    engineFree(run->allocator, codes);
    engineFree(run->allocator, lengths);
    engineFree(run->allocator, classes);
    return ok;
}

}  // namespace

void assignBreakOpportunities(GlyphRun* run, uint32_t first, uint32_t end, const JustifierEngine* engine) {
    if (run->err || end > run->count || first > end) return;
    for (uint32_t i = first; i < end;) {
        uint32_t kind = GlyphRun::kind(run, i);
        if (kind == kGlyphUnmapped) {
            // Neighbouring unmapped records go to the classifier together, because French spacing
            // looks at the characters on both sides.
            uint32_t j = i + 1;
            while (j < end && GlyphRun::kind(run, j) == kGlyphUnmapped) ++j;
            if (!classifyStretch(run, i, j, engine)) return;
            i = j;
            continue;
        }
        if (kind == kGlyphGroup) {
            // A group's slotA is its own run, which gets its breaks before the group is treated as
            // one unit outside.
            auto* nested = static_cast<GlyphRun*>(run->glyphs[i].slotA);
            if (nested) assignBreakOpportunities(nested, 0, nested->count, engine);
        }
        setJustification(run, i, kind == kGlyphGraphic ? 3 : kind == kGlyphGroup ? 4 : 0);
        ++i;
    }
    uint32_t n = end - first;
    // An empty range has no record to analyse, so its single junction gets value 3 directly; an
    // empty nested group ends here.
    if (n == 0) {
        run->clusters[end].word1 = (run->clusters[end].word1 & ~kJunctionBreakMask) | (3u << kJunctionBreakShift);
        return;
    }
    auto* classes = static_cast<uint8_t*>(engineAllocate(run->allocator, n));
    auto* breaks = static_cast<uint8_t*>(engineAllocate(run->allocator, n));
    if (!classes || !breaks) {
        engineFree(run->allocator, classes);
        engineFree(run->allocator, breaks);
        recordEngineError(&run->err, kLayoutPassMemory);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = first + k;
        uint32_t kind = GlyphRun::kind(run, i);
        int32_t c = static_cast<int32_t>(run->glyphs[i].code);
        int32_t cls;
        // A group breaks like an ideograph and any other non-text record like a contingent break
        // object; the code field is looked up for text alone.
        if (kind == kGlyphGroup)
            cls = kBreakID;
        else if (!isText(run, i))
            cls = kBreakCB;
        else if (engine && engine->lineBreakOverride)
            cls = engine->lineBreakOverride(engine, c);
        else
            cls = lineBreakClassOf(c);
        classes[k] = static_cast<uint8_t>(cls);
        // The junction after record i is the entry of record i + 1.
        breaks[k] = static_cast<uint8_t>((run->clusters[i + 1].word1 & kJunctionBreakMask) >> kJunctionBreakShift);
    }
    // breaks is input as well as output: it carries the values the engine stored in the junctions,
    // such as those of French fixed spaces.
    assignLineBreaks(classes, static_cast<int32_t>(n), breaks);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t& word = run->clusters[first + k + 1].word1;
        word = (word & ~kJunctionBreakMask) | (uint32_t(breaks[k] & 3) << kJunctionBreakShift);
    }
    engineFree(run->allocator, classes);
    engineFree(run->allocator, breaks);
}

void resolveRotation(GlyphRun* run, uint32_t first, uint32_t end, uint32_t wide, uint32_t other) {
    if (run->err) return;
    for (uint32_t i = first; i < end && i < run->count; ++i) {
        GlyphRecord& g = run->glyphs[i];
        // Rotation 4 marks a record whose turn is still open; one with a fixed rotation keeps it.
        if (!isText(run, i) || rotationOf(g) != 4) continue;
        // No character below U+1100 is wide or full-width.
        int32_t width = g.code < 0x1100 ? 0 : unicodeEastAsianWidth(static_cast<int32_t>(g.code));
        uint32_t rotation = (width == 1 || width == 5) ? wide : other;  // F or W
        g.flags = (g.flags & ~kGlyphRotationMask) | ((rotation & 7) << kGlyphRotationShift);
    }
}

void remapSymbolFonts(GlyphRun* run, uint32_t first, uint32_t end) {
    if (run->err) return;
    for (uint32_t i = first; i < end && i < run->count; ++i) {
        GlyphRecord& g = run->glyphs[i];
        auto* font = static_cast<FontFile*>(g.slotB);
        if (GlyphRun::kind(run, i) != kGlyphUnmapped || !font || !FontFile::isSymbolFont(font)) continue;
        int32_t err = 0;
        g.code = FontFile::symbolCharFor(&err, font, g.code);
    }
}

uint32_t applyCaseTransform(GlyphRun* run, uint32_t first, uint32_t end, int32_t mode) {
    if (run->err) return end;
    for (uint32_t i = first; i < end && i < run->count; ++i) {
        if (GlyphRun::kind(run, i) != kGlyphUnmapped) continue;
        GlyphRecord& g = run->glyphs[i];
        // slotA holds a locale for unmapped text but a nested run or a box for other kinds, so the
        // kind test has to come first.
        int32_t flags = localeUsesTurkicCasing(static_cast<const LocaleRecord*>(g.slotA)) ? kCaseTurkic : 0;
        int32_t mapped[3];
        int32_t n = mode == kCaseLower ? toLowerCase(static_cast<int32_t>(g.code), flags, mapped)
                                       : toUpperCase(static_cast<int32_t>(g.code), flags, mapped);
        // Upper case stores 2 and lower case 0. Small capitals are mapped to upper case too, but
        // store 3 just where the mapping changed the character, so digits keep 0.
        uint32_t caseValue = mode == kCaseLower ? 0 : mode == kCaseUpper ? 2 : 0;
        bool changed = n > 1 || (n == 1 && static_cast<uint32_t>(mapped[0]) != g.code);
        if (mode == kCaseSmallCapitals) caseValue = changed ? 3 : 0;
        if (n > 1) {
            uint32_t codes[3];
            for (int32_t k = 0; k < n; ++k) codes[k] = static_cast<uint32_t>(mapped[k]);
            if (!GlyphRun::replaceGlyph(run, i, codes, static_cast<uint32_t>(n))) return end;
            // Indexes the run again, as g may no longer be valid after the run has grown.
            for (int32_t k = 0; k < n; ++k)
                run->glyphs[i + k].flags2 = (run->glyphs[i + k].flags2 & ~kGlyphCaseMask) | (caseValue << kGlyphCaseShift);
            end += static_cast<uint32_t>(n - 1);
            // Skips the new records. With sharp s mapped to SS, n is 2, so end grows by 1 and the
            // next pass looks at the character after the second S.
            i += static_cast<uint32_t>(n - 1);
            continue;
        }
        if (n == 1) g.code = static_cast<uint32_t>(mapped[0]);
        g.flags2 = (g.flags2 & ~kGlyphCaseMask) | (caseValue << kGlyphCaseShift);
    }
    return end;
}

void computeBaselineTable(int32_t* err, FontFile* font, int32_t size, int32_t dominant, LineAxis axis,
                          int32_t table[6]) {
    uint32_t upem = FontFile::unitsPerEm(font);
    for (int32_t k = 0; k < 6; ++k) {
        int32_t value = font ? FontFile::baseline(err, font, k, axis) : 0;
        // Font units are scaled to the size: 500 at size 20 with 1000 units per em gives 10.
        table[k] = upem ? mulDiv(value, size, static_cast<int32_t>(upem)) : 0;
    }
    if (dominant < 0 || dominant > 5) dominant = kRoman;
    // The copy is needed because the loop sets table[dominant] itself to 0, and later entries
    // would then lose their shift.
    int32_t base = table[dominant];
    for (int32_t k = 0; k < 6; ++k) table[k] -= base;
}

void applyBaselines(GlyphRun* run, uint32_t first, uint32_t end, const int32_t table[6]) {
    if (run->err) return;
    for (uint32_t i = first; i < end && i < run->count; ++i) {
        GlyphRecord& g = run->glyphs[i];
        const GlyphAdjustments* a = g.adjustments;
        uint32_t kind = GlyphRun::kind(run, i);
        uint32_t rotation = rotationOf(g) & 3;
        int32_t own = 0;
        uint32_t alignment = a->alignmentBaseline < 6 ? a->alignmentBaseline : 3;
        int32_t offset;
        if (kind == kGlyphGroup) {
            const auto* metrics = static_cast<const int32_t*>(g.slotB);
            auto* nested = static_cast<GlyphRun*>(g.slotA);
            if (rotation & 1) {
                // A turned group is centred on baseline 1 by half its total advance, with the sign
                // set by the direction of the turn: a sum of 100 gives -50 for rotation 1 and +50
                // for rotation 3.
                int32_t sum = 0;
                for (uint32_t k = 0; nested && k < nested->count; ++k) sum += nested->glyphs[k].advance;
                offset = table[1] + (rotation == 1 ? -sum / 2 : sum / 2);
            } else {
                int32_t second = metrics ? metrics[1] : 0;
                offset = table[1] + (rotation == 2 ? -second : second);
            }
            // The group's metrics serve as the baseline table of its content, so they must hold
            // six values.
            if (nested && metrics) applyBaselines(nested, 0, nested->count, metrics);
        } else {
            if (kind == kGlyphGraphic) {
                const auto* box = static_cast<const int32_t*>(g.slotA);
                int32_t l = box ? box[0] : 0, r = box ? box[1] : 0, t = box ? box[2] : 0, b = box ? box[3] : 0;
                rotateBox(static_cast<int32_t>(rotation), &l, &r, &t, &b);
                // Alignments 0 and 4 use the top of the turned box, 1 its middle and the rest its
                // bottom.
                own = alignment == 0 || alignment == 4 ? t : alignment == 1 ? (t + b) / 2 : b;
            } else if (rotation & 1) {
                own = alignment == 0 ? g.advance : alignment == 1 ? g.advance / 2 : 0;
            } else {
                auto* font = static_cast<FontFile*>(g.slotB);
                uint32_t upem = FontFile::unitsPerEm(font);
                int32_t err = 0;
                if (font && upem)
                    own = mulDiv(FontFile::baseline(&err, font, static_cast<int32_t>(alignment), LineAxis::Horizontal), g.fontSize,
                                 static_cast<int32_t>(upem));
            }
            uint32_t dominant = a->dominantBaseline < 6 ? a->dominantBaseline : 3;
            // Moves the record's own baseline onto the dominant one: a shift of 2, a table value
            // of 5 and an own value of 3 give 4.
            offset = a->baselineShift + table[dominant] - own;
        }
        // writableAdjustments is asked for just when the offset differs, and a null result leaves
        // the record as it was.
        if (offset == a->baselineOffset) continue;
        if (GlyphAdjustments* w = GlyphRun::writableAdjustments(run, i)) w->baselineOffset = offset;
    }
}

}  // namespace tuvo
