/*
 * Takes one line off a glyph run: finds where it ends, settles tab widths and a possible
 * hyphenation, and writes the justification spacing into the glyph records. A LineWalk adds
 * clusters to a LineMeasure; scanLine copies that measure into candidates, and breakLine picks one
 * of them. The walk also writes to the run itself (tab widths, decimal marks, the junction after a
 * tab without a stop), so the last walk decides the state that later steps find. The junctions'
 * break values must be in the run beforehand, and errors are kept in the run's error word.
 */
#include "player/fontengine/layout/LineBreaker.h"

#include <climits>
#include <utility>

#include "player/fontengine/layout/LineBreakOpportunities.h"
#include "player/fontengine/layout/LineMeasure.h"

namespace tuvo {
namespace {

constexpr int32_t kLineBreakerMemory = engineErrorCode(3, kLineMeasureErrorModule, kEngineOutOfMemory);
constexpr int32_t kLineBreakerBadRange = engineErrorCode(4, kLineMeasureErrorModule, kEngineBadArgument);
// The soft hyphens of one word that are tried.
constexpr int32_t kMaxHyphens = 64;

uint32_t justifyClassOf(const GlyphRun* run, uint32_t i) {
    return (run->glyphs[i].flags & kGlyphJustifyMask) >> kGlyphJustifyShift;
}

// The junction before glyph i is kept in the cluster record of i, so the break after a cluster is
// read at that cluster's end index.
uint32_t breakBefore(const GlyphRun* run, uint32_t i) {
    return (run->clusters[i].word1 & kJunctionBreakMask) >> kJunctionBreakShift;
}

struct Cluster {
    uint32_t first, end;
    int32_t cls, size, trackLeft, trackRight, advance;
};

// Requires i below limit, because the last glyph is read at c.end - 1. Class, size and left
// tracking come from the first glyph, right tracking from the last. The advances are summed in 64
// bits and saturated, so a huge sum does not wrap.
Cluster clusterAt(const GlyphRun* run, uint32_t i, uint32_t limit) {
    Cluster c;
    c.first = i;
    c.end = GlyphRun::clusterEnd(run, i, limit);
    c.cls = static_cast<int32_t>(justifyClassOf(run, i));
    c.size = run->glyphs[i].fontSize;
    c.trackLeft = run->glyphs[i].adjustments->trackingLeft;
    c.trackRight = run->glyphs[c.end - 1].adjustments->trackingRight;
    int64_t advance = 0;
    for (uint32_t k = i; k < c.end; ++k) advance += run->glyphs[k].advance;
    c.advance = saturate32(advance);
    return c;
}

// Whether a junction's left-side spacing is left out: between two clusters
// of one class, size and tracking the right side of the first one already
// spaces it.
bool sameSetting(const Cluster& a, const Cluster& b) {
    return a.cls == b.cls && a.size == b.size && a.trackLeft == b.trackLeft && a.trackRight == b.trackRight;
}

// The justifier's answers; without an engine every cluster is plain width.
const SpacingSpec* classSpecOf(const JustifierEngine* e, int32_t cls) {
    return e && e->classSpec ? e->classSpec(e, cls) : nullptr;
}
// side 0: self is the left member of the junction, neighbour follows;
// side 1: self is the right member, neighbour precedes.
const SpacingSpec* pairSpecOf(const JustifierEngine* e, int32_t self, int32_t neighbour, int32_t side) {
    return e && e->pairSpec ? e->pairSpec(e, self, neighbour, side) : nullptr;
}
// Without an engine or this hook tracking counts on both sides of a junction, while the spec
// lookups above fall back to null.
bool tracksAt(const JustifierEngine* e, int32_t self, int32_t neighbour, int32_t side) {
    return e && e->tracks ? e->tracks(e, self, neighbour, side) : true;
}
// A missing hook answers false here and in accepts: nothing is held back as trailing, and no
// second measuring is requested.
bool defers(const JustifierEngine* e, int32_t cls) { return e && e->defers && e->defers(e, cls); }
bool accepts(const JustifierEngine* e, const LineMeasure* m) { return e && e->accepts && e->accepts(e, m); }

// The clusters in [trailingStart, end) belong to the line but are not in the measure; the two are
// equal when nothing was held back at the break.
struct Candidate {
    bool valid;
    uint32_t end;
    uint32_t trailingStart;
    uint32_t breakValue;
    LineMeasure* measure;  // owned copy of the walk's measure at the candidate
};

void dropCandidate(Candidate* c) {
    LineMeasure::destroy(c->measure);
    *c = {};
}

// One walk over the line's clusters, adding them to the measure.
struct LineWalk {
    GlyphRun* run;
    const JustifierEngine* engine;
    const TabStopProvider* tabs;
    const DecimalTokenProvider* decimals;
    int32_t width;
    uint32_t end;  // of the text range, for the decimal token search
    // When false, the walk adds bare advances: no pair spacing, no tracking and no class spec.
    bool spacing;
    LineMeasure* measure;
    bool hasPrevious;
    Cluster previous;  // the last cluster added to the measure
    bool pending;
    uint32_t pendingStart;  // deferred clusters [pendingStart, next cluster)
    // The tab whose centre, end or decimal alignment is still taking width.
    int32_t tabIndex;
    int32_t tabAlignment;
    // What is left of the aligned tab's width; text after the tab can use up this much before it
    // starts to push to the right.
    int32_t tabRemaining;
    int32_t decimalIndex;
    bool sawTab;

    void reset() {
        measure->reset();
        hasPrevious = false;
        pending = false;
        tabIndex = -1;
        sawTab = false;
    }

    // A junction takes up to four amounts: the pair spec seen from the left member, its right
    // tracking, the pair spec seen from the right member, and that one's left tracking. Tracking
    // is scaled by the font size. applySpacing repeats these conditions when it writes the
    // spacing, so a change here has to be made there too.
    void addJunction(const Cluster& p, const Cluster& c) {
        measure->addSpacing(pairSpecOf(engine, p.cls, c.cls, 0), p.size);
        if (tracksAt(engine, p.cls, c.cls, 0)) measure->addWidth(unitsMul(p.trackRight, p.size));
        if (!sameSetting(p, c)) measure->addSpacing(pairSpecOf(engine, c.cls, p.cls, 1), c.size);
        if (tracksAt(engine, c.cls, p.cls, 1)) measure->addWidth(unitsMul(c.trackLeft, c.size));
    }

    // Pays for text after an aligned tab out of the tab's own width. With a centre tab 1000 wide,
    // a cluster adding 300 takes 150 off the tab, leaving it 850 wide, and the line grows by 150
    // instead of 300.
    void reduceTab(const Cluster& c, int32_t added) {
        int32_t share = 0;
        uint32_t mark = 0;
        switch (tabAlignment) {
        case kTabCenter: share = added / 2; break;
        case kTabEnd: share = added; break;
        default:  // decimal
            // With decimalIndex 12, a cluster [10, 12) counts in full, [12, 13) by half, and [13,
            // 14) not at all, which puts the middle of the decimal cluster on the stop as long as
            // the tab has width to give.
            if (c.end <= static_cast<uint32_t>(decimalIndex)) {
                share = added;
                mark = 1;
            } else if (c.first <= static_cast<uint32_t>(decimalIndex)) {
                share = added / 2;
                mark = 2;
            }
            // The mark is written even when it is 0, so a value left by an earlier walk does not
            // stay on a cluster that now follows the decimal.
            for (uint32_t k = c.first; k < c.end; ++k)
                run->glyphs[k].flags = (run->glyphs[k].flags & ~(3u << kGlyphDecimalShift)) | (mark << kGlyphDecimalShift);
            break;
        }
        // The cap keeps the tab from going below zero width; after that, further text moves past
        // the alignment point.
        int32_t r = share < tabRemaining ? share : tabRemaining;
        if (r <= 0) return;
        tabRemaining -= r;
        run->glyphs[tabIndex].advance -= r;
        run->glyphs[tabIndex].boxWidth -= r;
        measure->addWidth(-r);
    }

    void addMeasured(const Cluster& c) {
        // Read before the junction is added, so that junction spacing as well as the advance comes
        // out of an aligned tab.
        int32_t before = measure->width();
        if (spacing && hasPrevious) addJunction(previous, c);
        const SpacingSpec* spec = spacing ? classSpecOf(engine, c.cls) : nullptr;
        if (spec)
            measure->addSpacing(spec, c.advance);
        else
            measure->addWidth(c.advance);
        if (tabIndex >= 0) reduceTab(c, measure->width() - before);
        previous = c;
        hasPrevious = true;
    }

    // Something measured now follows the clusters held back, so they count after all. They are
    // added in text order before it, which keeps the previous cluster right for the next junction.
    void flushPending(uint32_t upTo) {
        if (!pending) return;
        pending = false;
        for (uint32_t i = pendingStart; i < upTo;) {
            Cluster p = clusterAt(run, i, upTo);
            addMeasured(p);
            i = p.end;
        }
    }

    void addTab(Cluster c) {
        sawTab = true;
        // Ends the alignment of an earlier tab; otherwise this tab's junction spacing would be
        // taken out of that tab's width.
        tabIndex = -1;
        GlyphRecord& tab = run->glyphs[c.first];
        // The record can still hold a width from an earlier walk. Clearing it makes the pen below
        // the place where the tab starts, junction spacing included.
        tab.advance = tab.boxWidth = 0;
        c.advance = 0;
        addMeasured(c);
        int32_t pen = measure->width();
        TabStop stop = {0, kTabStart};
        bool found = tabs && tabs->nextStop && tabs->nextStop(tabs->context, pen, &stop);
        int32_t tabWidth;
        int32_t alignment = kTabStart;
        // A stop exactly at the line width still counts, and one behind the pen gives a tab of
        // width 0. Pen 700, stop 1000 and width 1000 give a tab 300 wide.
        if (found && stop.position <= width) {
            tabWidth = stop.position > pen ? stop.position - pen : 0;
            alignment = stop.alignment;
        } else {
            // No stop on the line: the tab runs to the line's end, and the
            // line may end after it.
            tabWidth = width - pen;
            // The new value stays in the run, and scanLine reads this junction right after the tab
            // is measured, so the break is available in the same walk. Allowed and mandatory
            // values are left as they are.
            uint32_t& junction = run->clusters[c.end].word1;
            if (((junction & kJunctionBreakMask) >> kJunctionBreakShift) == kBreakProhibited)
                junction = (junction & ~kJunctionBreakMask) | (uint32_t(kBreakAllowed) << kJunctionBreakShift);
            if (tabWidth < 1)
                tabWidth = tabs && tabs->zeroWidthTakesPixel && tabs->zeroWidthTakesPixel(tabs->context) ? 2048 : 0;
        }
        tab.advance = tab.boxWidth = tabWidth;
        measure->addWidth(tabWidth);
        if (alignment == kTabCenter || alignment == kTabEnd || alignment == kTabDecimal) {
            tabIndex = static_cast<int32_t>(c.first);
            tabAlignment = alignment;
            tabRemaining = tabWidth;
            if (alignment == kTabDecimal) {
                // The search starts after the tab and runs to the walk's end, which breakLine must
                // therefore move whenever a substitution changes the text's length. If no usable
                // index comes back, the text is aligned by its end instead.
                decimalIndex = decimals && decimals->find ? decimals->find(decimals->context, run, c.end, end) : -1;
                if (decimalIndex < static_cast<int32_t>(c.end)) tabAlignment = kTabEnd;
            }
        }
    }

    // Clusters of a deferred class stay out of the measure until another cluster or a tab follows.
    // If the line ends first, they become its trailing part and do not make it too wide.
    void measureCluster(const Cluster& c) {
        if (c.cls == kJustifyClassTab) {
            flushPending(c.first);
            addTab(c);
            return;
        }
        if (defers(engine, c.cls)) {
            if (!pending) {
                pending = true;
                pendingStart = c.first;
            }
            return;
        }
        flushPending(c.first);
        addMeasured(c);
    }

    // Copies the measure, because the walk goes on changing its own. A candidate's measure is
    // created on first use and overwritten by later takes.
    bool take(Candidate* c, uint32_t at, uint32_t breakValue) {
        if (!c->measure) c->measure = LineMeasure::create(run->allocator, &run->err);
        if (!c->measure || !LineMeasure::assign(c->measure, measure)) return false;
        c->valid = true;
        c->end = at;
        c->trailingStart = pending ? pendingStart : at;
        c->breakValue = breakValue;
        return true;
    }
};

struct Scan {
    Candidate best, emergency, overflow;
    bool reachedEnd;
};

void dropScan(Scan* s) {
    dropCandidate(&s->best);
    dropCandidate(&s->emergency);
    dropCandidate(&s->overflow);
    s->reachedEnd = false;
}

// Measures clusters from first until the scan rules stop it, recording the
// best fitting break, the emergency one and the first one that overflows.
void scanLine(LineWalk* w, uint32_t first, uint32_t end, uint32_t flags, Scan* s) {
    GlyphRun* run = w->run;
    w->reset();
    for (uint32_t i = first; i < end && !run->err;) {
        Cluster c = clusterAt(run, i, end);
        w->measureCluster(c);
        uint32_t e = c.end;
        bool atEnd = e >= end;
        i = e;
        // The cluster's width is already counted, but a line cannot end where there is no caret
        // stop.
        if (!atEnd && !(run->clusters[e].word0 & kClusterCaretStop)) continue;
        // The end of the range counts as a mandatory break whatever its record holds, so a scan
        // that runs through finds either a best or an overflowing candidate.
        uint32_t value = atEnd ? uint32_t(kBreakMandatory) : breakBefore(run, e);
        // Until a permitted break has fitted, prohibited and undecided junctions are still looked
        // at as emergency ends.
        if (value < kBreakAllowed && s->best.valid) continue;
        bool fits = measureFits(w->measure, w->width);
        // Keeps the latest position that fits. With kLineAlwaysFits the first caret stop is taken
        // even when it is too wide, so that the line can hold something.
        if (!s->best.valid && (fits || ((flags & kLineAlwaysFits) && !s->emergency.valid)))
            if (!w->take(&s->emergency, e, value)) return;
        if (value >= kBreakAllowed) {
            // A prohibited junction beyond the width does not stop the scan, so the overflow ends
            // at a permitted break. With width 100, plain clusters of 30 and breaks allowed after
            // the second and fifth, best is taken at 60 and overflow at 150.
            if (!fits) {
                w->take(&s->overflow, e, value);
                return;
            }
            if (!w->take(&s->best, e, value)) return;
        }
        if (value == kBreakMandatory) {
            s->reachedEnd = true;
            return;
        }
    }
}

// A permitted break that fits wins. Otherwise the emergency end is used unless an overflow of the
// same or smaller width exists, since breaking inside a word would then gain no room.
Candidate* chooseCandidate(Scan* s) {
    if (s->best.valid) return &s->best;
    if (s->emergency.valid &&
        (!s->overflow.valid || s->reachedEnd || s->emergency.measure->width() < s->overflow.measure->width()))
        return &s->emergency;
    return s->overflow.valid ? &s->overflow : nullptr;
}

// Measures every cluster of [first, stop) into c, a candidate ending at stop.
bool measureLine(LineWalk* w, uint32_t first, uint32_t stop, Candidate* c) {
    // Starting over recomputes the tab widths for exactly this range, so clusters after stop no
    // longer narrow them.
    w->reset();
    for (uint32_t i = first; i < stop && !w->run->err;) {
        Cluster cluster = clusterAt(w->run, i, stop);
        w->measureCluster(cluster);
        i = cluster.end;
    }
    uint32_t value = stop < w->run->count ? breakBefore(w->run, stop) : uint32_t(kBreakMandatory);
    return !w->run->err && w->take(c, stop, value);
}

// Asks the justifier which of two candidates to take; 1 the first.
int32_t chooseBetween(GlyphRun* run, const JustifierEngine* engine, const Candidate* a, const Candidate* b,
                      int32_t width) {
    // The first candidate is the default: breakLine then keeps its choice over the overflow, and
    // prefers a fitting hyphen trial to the current one.
    if (!engine || !engine->chooseBreak) return 1;
    auto* classes = static_cast<uint8_t*>(engineAllocate(run->allocator, run->count + 1));
    if (!classes) {
        recordEngineError(&run->err, kLineBreakerMemory);
        return 1;
    }
    // Rebuilt for each question, because substitutions change the run's length and classes between
    // hyphen trials.
    for (uint32_t i = 0; i < run->count; ++i) classes[i] = static_cast<uint8_t>(justifyClassOf(run, i));
    BreakCandidate first = {a->measure, static_cast<int32_t>(a->end)};
    BreakCandidate second = {b->measure, static_cast<int32_t>(b->end)};
    int32_t secondResult = 0;
    int32_t answer = engine->chooseBreak(engine, &first, &second, width, classes, static_cast<int32_t>(run->count),
                                         &secondResult);
    engineFree(run->allocator, classes);
    return answer;
}

// Puts the provider's hyphenated part in place of [wordFirst, hyphen];
// returns the end of the part or -1.
int64_t substituteHyphen(GlyphRun* run, const HyphenationProvider* h, uint32_t wordFirst, uint32_t hyphen) {
    GlyphRun* part = h->hyphenate(h->context, run, wordFirst, hyphen);
    if (!part) return -1;
    int64_t newEnd = -1;
    if (!part->err && part->count > 0) {
        bool textOnly = true;
        // One record of a kind above kGlyphSubstituteSpace is enough to refuse the whole part.
        for (uint32_t k = 0; k < part->count; ++k) textOnly &= GlyphRun::kind(part, k) <= kGlyphSubstituteSpace;
        if (textOnly) newEnd = GlyphRun::substituteRange(run, wordFirst, hyphen + 1, part, 0, part->count);
    }
    // The part belongs to this function and is destroyed whether or not it was used.
    GlyphRun::destroy(part);
    return run->err ? -1 : newEnd;
}

void setSpaceBefore(GlyphRun* run, uint32_t i, int32_t value) {
    // A writable record is requested only when the value changes; if none is returned, the old
    // value stays.
    if (run->glyphs[i].adjustments->spaceBefore == value) return;
    if (GlyphAdjustments* a = GlyphRun::writableAdjustments(run, i)) a->spaceBefore = value;
}

// Writes the space justification adds around each measured cluster of the
// line [first, measuredEnd); the trailing part gets none.
void applySpacing(LineWalk* w, uint32_t first, uint32_t measuredEnd, uint32_t lineEnd, const DistributionResult* r) {
    GlyphRun* run = w->run;
    const JustifierEngine* e = w->engine;
    uint32_t lastTab = first;
    bool tab = false;
    for (uint32_t i = first; i < measuredEnd; ++i)
        if (justifyClassOf(run, i) == kJustifyClassTab) {
            lastTab = i;
            tab = true;
        }
    bool hasPrevious = false;
    Cluster previous = {};
    for (uint32_t i = first; i < measuredEnd;) {
        Cluster c = clusterAt(run, i, measuredEnd);
        int32_t before = 0, after = 0;
        if (w->spacing && c.cls != kJustifyClassTab) {
            // The last tab's width was computed from the pen position the walk measured, so
            // different spacing before that tab would move the text after it off its stop.
            bool fixed = tab && c.first < lastTab;
            if (hasPrevious) {
                if (!sameSetting(previous, c)) before += spacingFor(r, pairSpecOf(e, c.cls, previous.cls, 1), c.size, fixed);
                if (tracksAt(e, c.cls, previous.cls, 1)) before += unitsMul(c.trackLeft, c.size);
            }
            if (c.end < measuredEnd) {
                int32_t next = static_cast<int32_t>(justifyClassOf(run, c.end));
                after += spacingFor(r, pairSpecOf(e, c.cls, next, 0), c.size, fixed);
                if (tracksAt(e, c.cls, next, 0)) after += unitsMul(c.trackRight, c.size);
            }
            // spacingFor is given the advance as its base, and the glyphs already carry that
            // advance, so only the difference is written: 1100 for an advance of 1000 adds 100.
            if (const SpacingSpec* spec = classSpecOf(e, c.cls)) after += spacingFor(r, spec, c.advance, fixed) - c.advance;
        }
        setSpaceBefore(run, c.first, before);
        // The space goes on the cluster's last glyph and the others get 0, so a cluster is not
        // pulled apart and old values are cleared.
        for (uint32_t k = c.first; k < c.end; ++k) run->glyphs[k].spaceAfter = k + 1 == c.end ? after : 0;
        previous = c;
        hasPrevious = true;
        i = c.end;
    }
    for (uint32_t i = measuredEnd; i < lineEnd; ++i) {
        setSpaceBefore(run, i, 0);
        run->glyphs[i].spaceAfter = 0;
    }
}

}  // namespace

// Returns the end of the text, which moves when substitutions are undone or made; the caller has
// to go on with that value, not with the end it passed in. On an error the result describes an
// empty line at first.
uint32_t breakLine(GlyphRun* run, uint32_t first, uint32_t end, int32_t width, uint32_t flags, JustifierEngine* engine,
                   const TabStopProvider* tabs, const DecimalTokenProvider* decimals,
                   const HyphenationProvider* hyphenation, LineBreakResult* result) {
    LineBreakResult out = {first, first, 0, 0, 0, 0};
    if (result) *result = out;
    if (run->err) return end;
    if (first > end || end > run->count) {
        recordEngineError(&run->err, kLineBreakerBadRange);
        return end;
    }
    int32_t mode = engine ? engine->lineJustification : kJustifyNone;
    bool spacing = true;
    // An engine that asks for remeasuring gets a plain first pass, unless the run has tracking,
    // which a plain pass would leave out.
    if (engine && engine->remeasure && engine->remeasure(engine)) spacing = run->trackingFlag != 0;

    // Soft-hyphen substitutions of earlier attempts at this line go first.
    end = static_cast<uint32_t>(int64_t(end) + GlyphRun::restoreSubstitutions(run, first));
    if (run->err) return end;
    if (first == end) return end;

    LineWalk w = {};
    w.run = run;
    w.engine = engine;
    w.tabs = tabs;
    w.decimals = decimals;
    w.width = width;
    w.end = end;
    w.spacing = spacing;
    w.measure = LineMeasure::create(run->allocator, &run->err);
    if (!w.measure) return end;
    Scan scan = {};
    Candidate hyphenated = {};
    uint32_t newEnd = end;
    scanLine(&w, first, end, flags, &scan);
    Candidate* chosen = run->err ? nullptr : chooseCandidate(&scan);

    // Lines measured plainly first are measured again with spacing when the
    // justifier wants the room it gives.
    if (chosen && !spacing) {
        bool endsMandatory = chosen->breakValue == kBreakMandatory;
        bool endsText = chosen->end >= end;
        // With an overflow on a justified line, either candidate can call for the second pass.
        // Without one, only the chosen line is asked about, and not when the mode leaves that line
        // unjustified.
        bool again;
        if (scan.overflow.valid && mode != kJustifyNone)
            again = accepts(engine, chosen->measure) || accepts(engine, scan.overflow.measure);
        else
            again = accepts(engine, chosen->measure) && mode != kJustifyNone &&
                    !(mode == kJustifyAllButMandatoryBreaks && endsMandatory) &&
                    !(mode == kJustifyAllButLast && endsText);
        if (again) {
            w.spacing = spacing = true;
            // scanLine relies on clear valid flags: a leftover best would hide emergency ends, and
            // a leftover overflow would describe the plain widths.
            dropScan(&scan);
            scanLine(&w, first, end, flags, &scan);
            chosen = run->err ? nullptr : chooseCandidate(&scan);
        }
    }

    // Stretch the short line or shrink the long one.
    if (chosen && mode != kJustifyNone && scan.overflow.valid && chosen != &scan.overflow &&
        chooseBetween(run, engine, chosen, &scan.overflow, width) == 0)
        chosen = &scan.overflow;

    if (chosen && hyphenation && hyphenation->softHyphens && hyphenation->hyphenate &&
        !(flags & kLineNoHyphenation) && scan.overflow.valid && chosen->end < scan.overflow.end) {
        // The word to split starts at the chosen end and lies before the overflowing break;
        // hyphens outside that stretch are skipped.
        uint32_t wordFirst = chosen->end;
        uint32_t hyphens[kMaxHyphens];
        int32_t n = hyphenation->softHyphens(hyphenation->context, run, wordFirst, scan.overflow.end, hyphens,
                                             kMaxHyphens);
        int32_t best = -1;
        Candidate trial = {};
        for (int32_t k = 0; k < n && k < kMaxHyphens && !run->err; ++k) {
            if (hyphens[k] < wordFirst || hyphens[k] >= scan.overflow.end) continue;
            int64_t partEnd = substituteHyphen(run, hyphenation, wordFirst, hyphens[k]);
            if (partEnd < 0) continue;
            // Replacing [wordFirst, hyphen] shifts the text's end by the change in length: with
            // end 100, hyphen 40 and a part ending at 43, the new end is 102.
            w.end = static_cast<uint32_t>(int64_t(end) + partEnd - (hyphens[k] + 1));
            const Candidate* current = best >= 0 ? &hyphenated : chosen;
            bool better = measureLine(&w, first, static_cast<uint32_t>(partEnd), &trial) &&
                          measureFits(trial.measure, width) && chooseBetween(run, engine, &trial, current, width) == 1;
            // The positions in hyphens refer to the unsubstituted run, so each trial is undone
            // before the next one.
            GlyphRun::restoreSubstitutions(run, wordFirst);
            if (better) {
                best = static_cast<int32_t>(hyphens[k]);
                // Swapping hands over the better measure without a copy and leaves the old one in
                // trial for reuse.
                std::swap(hyphenated, trial);
            }
        }
        dropCandidate(&trial);
        w.end = end;
        if (best >= 0 && !run->err) {
            // The trials were all undone, so the winner is substituted once more, this time to
            // stay, and measured again on the final run.
            int64_t partEnd = substituteHyphen(run, hyphenation, wordFirst, static_cast<uint32_t>(best));
            if (partEnd >= 0) {
                newEnd = static_cast<uint32_t>(int64_t(end) + partEnd - (best + 1));
                w.end = newEnd;
                if (measureLine(&w, first, static_cast<uint32_t>(partEnd), &hyphenated)) {
                    chosen = &hyphenated;
                    out.replay = 1;
                }
            }
        }
    }

    if (chosen && !run->err) {
        // Tabs aligned by what followed them may have been narrowed by
        // clusters past the chosen end: measure the chosen line alone.
        if (w.sawTab && chosen != &hyphenated) {
            // Saved first because measureLine overwrites the candidate. Its break value comes from
            // the junction record when stop is inside the run, while the scan may have counted the
            // same place as mandatory.
            uint32_t trailing = chosen->trailingStart, at = chosen->end, value = chosen->breakValue;
            if (measureLine(&w, first, at, chosen)) {
                chosen->trailingStart = trailing;
                chosen->breakValue = value;
            }
        }
        // Marks of earlier attempts after the line start go; lines broken in
        // order leave none, so the walk usually ends at once.
        uint32_t marked = run->lineEndBound < run->count + 1 ? run->lineEndBound : run->count + 1;
        // Starts after first, because a mark at first itself is the end of the line before.
        for (uint32_t i = first + 1; i < marked; ++i) run->clusters[i].word1 &= ~kJunctionLineEnd;
        run->clusters[chosen->end].word1 |= kJunctionLineEnd;
        run->lineEndBound = chosen->end + 1;

        int32_t natural = chosen->measure->width();
        bool endsText = chosen->end >= newEnd;
        bool endsMandatory = chosen->breakValue == kBreakMandatory;
        // A short line that is not to be justified keeps its natural width. One at or over the
        // width still aims for it: with width 1000 in an unjustified mode, 800 stays 800, while
        // 1040 is distributed towards 1000.
        int32_t target = width;
        if ((mode == kJustifyNone || (mode == kJustifyAllButLast && endsText) ||
             (mode == kJustifyAllButMandatoryBreaks && endsMandatory)) &&
            natural < width)
            target = natural;
        DistributionResult distribution;
        int32_t reached = distributeMeasure(chosen->measure, target, &distribution, OddBands::Use);
        applySpacing(&w, first, chosen->trailingStart, chosen->end, &distribution);

        // Groups set their own spacing, unjustified and unbounded.
        if (engine) engine->lineJustification = kJustifyNone;
        for (uint32_t i = first; i < chosen->end && !run->err; ++i) {
            // The loop covers the groups on this line, trailing part included; a group after the
            // break is left to the line that holds it.
            if (GlyphRun::kind(run, i) != kGlyphGroup || !run->glyphs[i].slotA) continue;
            auto* nested = static_cast<GlyphRun*>(run->glyphs[i].slotA);
            LineBreakResult ignored;
            breakLine(nested, 0, nested->count, INT32_MAX, flags | kLineNoHyphenation, engine, tabs, decimals, nullptr,
                      &ignored);
            if (nested->err) recordEngineError(&run->err, nested->err);
        }
        // Nested calls read the mode from the shared engine, so it is put back even when a group
        // failed and ended the loop.
        if (engine) engine->lineJustification = mode;

        out.trailingStart = chosen->trailingStart;
        out.lineEnd = chosen->end;
        out.naturalWidth = natural;
        out.width = reached;
        out.hasTabs = 0;
        for (uint32_t i = first; i < chosen->end; ++i)
            if (justifyClassOf(run, i) == kJustifyClassTab) out.hasTabs = 1;
    }
    // The chosen pointer refers into these candidates, so they are released after its last use, on
    // the error path too.
    dropScan(&scan);
    dropCandidate(&hyphenated);
    LineMeasure::destroy(w.measure);
    if (run->err) return end;
    if (result) *result = out;
    return newEnd;
}

}  // namespace tuvo
