/*
 * Applies the GSUB and GPOS lookups of an OpenType font to a run of glyphs, changing the run in
 * place. applyLayoutFeatures picks the language system, builds a lookup schedule and hands it to
 * runLookups, which walks the range once per distinct lookup and tries its subtables at each
 * visible covered glyph. applySubtable unwraps extensions, checks coverage and dispatches to a
 * handler; context handlers match a sequence and call applySubtable again through
 * applyNestedLookups. State travels in a LookupContext, whose lookup flag and mark filtering set
 * must be in place before glyphs are tested for visibility. Handlers report how far the run's
 * length changed, and the callers shift their range ends by that amount. Nested contexts share one
 * budget by pointer, so a stop at any depth ends the whole run.
 */
#include "player/fontengine/layout/LookupDriver.h"
#include "player/fontengine/layout/TableRead.h"

#include <cstring>

namespace tuvo {

bool PositionList::push(int32_t* err, uint32_t position) { return insert(err, count, position); }

// Inserts position before entry at, which must not exceed count. A full list moves to a block of
// twice the size; if that allocation fails, the error is recorded and the list stays as it was, so
// callers can still read and release it.
bool PositionList::insert(int32_t* err, uint32_t at, uint32_t position) {
    if (count == capacity) {
        uint32_t grown = capacity * 2;
        auto* bigger = static_cast<uint32_t*>(engineAllocate(allocator, grown * sizeof(uint32_t)));
        if (!bigger) {
            recordEngineError(err, kLayoutPositionMemory);
            return false;
        }
        std::memcpy(bigger, data, count * sizeof(uint32_t));
        // The first storage is the array inside the list itself, so it must not go to the
        // allocator; blocks from an earlier growth must.
        if (data != local) engineFree(allocator, data);
        data = bigger;
        capacity = grown;
    }
    std::memmove(data + at + 1, data + at, (count - at) * sizeof(uint32_t));
    data[at] = position;
    ++count;
    return true;
}

// Removes up to n entries from at on. An index past the end does nothing and n is cut to what is
// there, so a caller may pass a count larger than the rest of the list: erasing 5 from entry 2 of
// 4 drops two.
void PositionList::erase(uint32_t at, uint32_t n) {
    if (at >= count) return;
    if (n > count - at) n = count - at;
    std::memmove(data + at, data + at + n, (count - at - n) * sizeof(uint32_t));
    count -= n;
}

// Tells whether the current lookup sees the glyph at index, which must lie inside the run. The
// answer depends on the context's lookupFlag and markFilteringSet, so the same glyph can be
// visible to an outer lookup and hidden from a nested one.
bool glyphVisible(const LookupContext* ctx, int32_t index) {
    return !skipsGlyph(&ctx->defs, ctx->run->glyphs[index].code, ctx->lookupFlag, ctx->markFilteringSet);
}

// The nearest visible index after index and below limit, or -1. The glyph at index itself is not
// considered, and limit is cut to the run's length so that a range end larger than the run cannot
// lead past the glyphs.
int32_t nextVisible(const LookupContext* ctx, int32_t index, int32_t limit) {
    if (limit > static_cast<int32_t>(ctx->run->count)) limit = static_cast<int32_t>(ctx->run->count);
    for (int32_t i = index + 1; i < limit; ++i)
        if (glyphVisible(ctx, i)) return i;
    return -1;
}

// The nearest visible index before index, at or above floor; -1 when none.
static int32_t previousVisible(const LookupContext* ctx, int32_t index, int32_t floor) {
    if (index > static_cast<int32_t>(ctx->run->count)) index = static_cast<int32_t>(ctx->run->count);
    for (int32_t i = index - 1; i >= floor && i >= 0; --i)
        if (glyphVisible(ctx, i)) return i;
    return -1;
}

// Asks the caller's filter whether a match at these positions may be applied, passing the features
// that scheduled the lookup. Without a filter every match passes. Handlers ask before they change
// the run, so a refusal leaves the glyphs untouched.
bool filterAccepts(const LookupContext* ctx, const uint32_t* positions, uint32_t count) {
    if (!ctx->filter || !ctx->filter->accept) return true;
    return ctx->filter->accept(ctx->filter, ctx->run, positions, count, ctx->featurePositions, ctx->featureCount) != 0;
}

// The result for a subtable that did nothing: no length change, and the following glyph as the
// next position. Callers here test applied first and go on to the next subtable.
SubtableResult notApplied(const LookupContext* ctx) { return {0, ctx->position + 1, 0}; }

namespace {

enum class MatchKind { Glyph, Class, Coverage };

// How the values of a rule are compared with glyphs: the k-th value is the
// u16 at values + 2k; a glyph id, a class in classDef, or a coverage
// offset relative to base.
struct Matcher {
    MatchKind kind;
    uint32_t values;
    uint32_t classDef;
    uint32_t base;
};

// Compares a glyph with the k-th value of a rule. With values at 200 and k = 2 the value is read
// at offset 204. For Coverage the value is itself an offset from base, and the glyph's index
// within that coverage does not matter, just that it has one.
bool matches(LookupContext* ctx, const Matcher& m, uint32_t k, uint32_t glyph) {
    uint32_t v = readTableU16(ctx->table, ctx->err, m.values + 2 * k);
    switch (m.kind) {
        case MatchKind::Glyph: return glyph == v;
        case MatchKind::Class: return classOf(ctx->table, ctx->err, glyph, m.classDef) == v;
        case MatchKind::Coverage: return coverageIndex(ctx->table, ctx->err, glyph, m.base + v) != kNotCovered;
    }
    return false;
}

// From the current position (pushed first), each of count values against
// the next visible glyph below limit. Adjacent tells whether no hidden glyph
// lay between the matched ones.
bool matchInputSequence(LookupContext* ctx, const Matcher& m, uint32_t count, int32_t limit, PositionList* out,
                        bool* adjacent) {
    // The current glyph goes in unchecked: its coverage or class has already been tested by the
    // caller, which is why rules pass one value fewer than their input length. On success the list
    // therefore holds count + 1 ascending positions.
    if (!out->push(ctx->err, static_cast<uint32_t>(ctx->position))) return false;
    bool together = true;
    int32_t p = ctx->position;
    for (uint32_t k = 0; k < count; ++k) {
        int32_t q = nextVisible(ctx, p, limit);
        if (q < 0 || !matches(ctx, m, k, ctx->run->glyphs[q].code)) return false;
        // Stays true while each match directly follows the one before. Matches at 4, 5, 6 are
        // adjacent; 4, 5, 7 are not, because a hidden glyph stands at 6.
        together &= q == p + 1;
        if (!out->push(ctx->err, static_cast<uint32_t>(q))) return false;
        p = q;
    }
    if (adjacent) *adjacent = together;
    return true;
}

// Walks backwards from the current glyph, so value 0 belongs to the nearest visible glyph before
// it and later values to glyphs further left. The walk may leave the lookup's range but not pass
// contextStart.
bool matchBacktrack(LookupContext* ctx, const Matcher& m, uint32_t count) {
    int32_t p = ctx->position;
    for (uint32_t k = 0; k < count; ++k) {
        p = previousVisible(ctx, p, ctx->contextStart);
        if (p < 0 || !matches(ctx, m, k, ctx->run->glyphs[p].code)) return false;
    }
    return true;
}

// Matches values against visible glyphs after last, the position of the final input glyph. The
// bound is contextEnd rather than rangeEnd, so lookahead can see glyphs that the lookup may not
// change.
bool matchLookahead(LookupContext* ctx, const Matcher& m, uint32_t count, int32_t last) {
    int32_t p = last;
    for (uint32_t k = 0; k < count; ++k) {
        p = nextVisible(ctx, p, ctx->contextEnd);
        if (p < 0 || !matches(ctx, m, k, ctx->run->glyphs[p].code)) return false;
    }
    return true;
}

// The subtables of the lookup at LOOKUP (COUNT as it declares) whose
// offsets lie inside the table. A damaged lookup that declares more than
// its table holds would have every glyph tried against thousands of
// subtables that read as zeros; the first offset past the end is still
// read, so the reader records the damage as the whole walk would have.
uint32_t subtablesInTable(FontTableReader* t, int32_t* err, uint32_t lookup, uint32_t count) {
    uint64_t length = t->length();
    uint64_t offsets = uint64_t(lookup) + 6;
    // A length of all ones switches the limit off and the declared count is taken as it is.
    if (length == ~uint64_t(0)) return count;
    // The offset array starts 6 bytes into the lookup and takes 2 bytes an entry. With a lookup at
    // 100 in a table of 120 bytes, room is (120 - 106) / 2 = 7, so a declared count of 5000
    // becomes 7 and the read at 120 reports the damage.
    uint64_t room = length > offsets ? (length - offsets) / 2 : 0;
    if (count <= room) return count;
    (void)readTableU16(t, err, offsets + 2 * room);
    return static_cast<uint32_t>(room);
}

// Records the error and raises the stop flag in the shared budget. The loops of nested and outer
// lookups test that flag, so the work unwinds without each level returning an error of its own.
void stopWith(LookupContext* ctx, int32_t code) {
    recordEngineError(ctx->err, code);
    ctx->budget->stopped = true;
}

// Moves the matched positions after entry s along when the lookup applied
// at its position changed the run's length by change: a growth makes room
// for the new glyphs right after it, a shrink drops the entries it took in.
bool followLengthChange(LookupContext* ctx, PositionList* matched, uint32_t s, int32_t change) {
    // Positions {3, 5, 8} with s = 0 and change 2 first become {3, 7, 10}, then 4 and 5 go in
    // after the 3, giving {3, 4, 5, 7, 10}. Shifting comes before inserting, or the new entries
    // would be moved as well.
    uint32_t p = matched->data[s];
    if (change > 0) {
        for (uint32_t k = s + 1; k < matched->count; ++k) matched->data[k] += static_cast<uint32_t>(change);
        for (int32_t k = 1; k <= change; ++k)
            if (!matched->insert(ctx->err, s + static_cast<uint32_t>(k), p + static_cast<uint32_t>(k))) return false;
    } else if (change < 0) {
        // Positions {3, 4, 5, 9} with s = 0 and change -2 lose the 4 and 5, and 9 moves to 7,
        // giving {3, 7}.
        matched->erase(s + 1, static_cast<uint32_t>(-change));
        for (uint32_t k = s + 1; k < matched->count; ++k) {
            int64_t moved = int64_t(matched->data[k]) + change;
            // A moved entry is held at least one above its predecessor, so the list stays strictly
            // ascending even when the shrink took in glyphs other than the listed ones.
            uint32_t floor = matched->data[k - 1] + 1;
            matched->data[k] = moved < floor ? floor : static_cast<uint32_t>(moved);
        }
    }
    return true;
}

// Runs the lookups named by a matched rule, each at the matched position its record selects. It
// works on a copy of the context, so the outer lookup's flag, position and ranges survive; the
// run, error and budget are shared. The result counts as applied even when no nested lookup
// changed anything, because the rule itself matched. matched must not be empty; it is updated here
// but released by the caller.
SubtableResult applyNestedLookups(LookupContext* ctx, uint32_t recordCount, uint32_t records, PositionList* matched) {
    LookupContext copy = *ctx;
    // Nested ligatures must shorten the run at once: the matched positions are shifted by the
    // reported change, and a gap left open would report none.
    copy.gaps = nullptr;
    int32_t last = static_cast<int32_t>(matched->data[matched->count - 1]);
    copy.rangeStart = static_cast<int32_t>(matched->data[0]);
    // A nested lookup may match input no further than the last matched glyph. contextStart and
    // contextEnd keep their outer values, so its backtrack and lookahead still see the surrounding
    // text.
    copy.rangeEnd = last + 1;
    copy.depth = ctx->depth + 1;
    // Lookups can name each other in a circle. The depth limit ends such a chain and stops the
    // whole run instead of recursing on.
    if (copy.depth > kMaxLookupNesting) {
        stopWith(ctx, kLayoutNestingTooDeep);
        return notApplied(ctx);
    }
    FontTableReader* t = ctx->table;
    int32_t total = 0;
    for (uint32_t r = 0; r < recordCount && !ctx->budget->stopped; ++r) {
        uint32_t sequenceIndex = readTableU16(t, ctx->err, records + 4 * r);
        uint32_t lookupIndex = readTableU16(t, ctx->err, records + 4 * r + 2);
        // The index refers to the list as earlier records have left it: after a nested ligature
        // there may be fewer entries than the rule had input glyphs, after a nested expansion
        // more. An index past the end drops this record and the remaining ones.
        if (sequenceIndex >= matched->count) {
            recordEngineError(ctx->err, kLayoutNestedRecordBeyondInput);
            break;
        }
        uint32_t p = matched->data[sequenceIndex];
        if (p >= ctx->run->count || static_cast<int32_t>(p) >= copy.rangeEnd) {
            recordEngineError(ctx->err, kLayoutRecordOutOfRange);
            break;
        }
        // Offset 8 of the GSUB or GPOS header holds the lookup list offset; the list starts with
        // its count, so the lookup offsets begin 2 bytes in and are relative to the list.
        uint32_t lookupList = readTableU16(t, ctx->err, 8);
        uint32_t lookup = lookupList + readTableU16(t, ctx->err, lookupList + 2 + 2 * lookupIndex);
        uint32_t type = readTableU16(t, ctx->err, lookup);
        copy.lookupFlag = readTableU16(t, ctx->err, lookup + 2);
        uint32_t subtables = readTableU16(t, ctx->err, lookup + 4);
        // The mark filtering set follows the subtable offsets, so its place is computed from the
        // declared count. This has to be read before that count is cut down in the next step.
        copy.markFilteringSet =
            (copy.lookupFlag & kLookupUseMarkFilteringSet) ? readTableU16(t, ctx->err, lookup + 6 + 2 * subtables) : 0xFFFF;
        subtables = subtablesInTable(t, ctx->err, lookup, subtables);
        // The nested lookup has flags of its own. If they hide the glyph, this record does nothing
        // and the next one is tried.
        if (!glyphVisible(&copy, static_cast<int32_t>(p))) continue;
        bool grewWithError = false;
        for (uint32_t s = 0; s < subtables; ++s) {
            // Every nested subtable tried costs one operation. Depth alone does not bound the
            // work, since several records at each level multiply.
            if (--ctx->budget->operations < 0) {
                stopWith(ctx, kLayoutOperationBudget);
                break;
            }
            copy.position = static_cast<int32_t>(p);
            SubtableResult res = applySubtable(&copy, type, lookup + readTableU16(t, ctx->err, lookup + 6 + 2 * s));
            if (ctx->budget->stopped) break;
            if (!res.applied) continue;
            // The copy's ends follow the change so that the next record sees correct bounds. The
            // caller's context is left alone; it learns the sum through the returned change.
            copy.rangeEnd += res.change;
            copy.contextEnd += res.change;
            total += res.change;
            // If the list could not grow, its entries no longer line up with the run, so later
            // sequence indexes would point at wrong glyphs. The remaining records are dropped,
            // while the change already made is still reported.
            if (!followLengthChange(ctx, matched, sequenceIndex, res.change)) grewWithError = true;
            if (res.change > 0 && (*ctx->err || ctx->run->err)) grewWithError = true;
            break;
        }
        if (grewWithError) break;
    }
    // The walk resumes after the matched input, wherever its end now is. With the last match at 5
    // and a nested growth of 1, next is 5 + 1 + 1 = 7 and change is 1.
    return {1, last + 1 + total, total};
}

// A rule of a context or chaining subtable whose values are glyphs (format
// 1) or classes (format 2).
SubtableResult contextRuleSet(LookupContext* ctx, uint32_t ruleSet, MatchKind kind, uint32_t inputClassDef,
                              uint32_t backtrackClassDef, uint32_t lookaheadClassDef, bool chaining) {
    // Tries the rules in table order; the first that matches and passes the filter ends the
    // search, so a longer rule must precede a shorter one with the same start to be reached. Cheap
    // failures come first: backtrack is checked before any position list is built.
    FontTableReader* t = ctx->table;
    uint32_t rules = readTableU16(t, ctx->err, ruleSet);
    for (uint32_t r = 0; r < rules; ++r) {
        uint32_t rule = ruleSet + readTableU16(t, ctx->err, ruleSet + 2 + 2 * r);
        uint32_t backtrackCount = 0, backtrack = 0, lookaheadCount = 0, lookahead = 0, at = rule;
        if (chaining) {
            backtrackCount = readTableU16(t, ctx->err, at);
            backtrack = at + 2;
            at = backtrack + 2 * backtrackCount;
        }
        uint32_t inputCount = readTableU16(t, ctx->err, at);
        // An input count includes the first glyph, so zero is malformed and inputCount - 1 would
        // wrap around. An empty chaining rule ends the search of this set, an empty plain rule is
        // merely skipped.
        if (inputCount == 0) {
            recordEngineError(ctx->err, chaining ? kLayoutChainRuleEmpty : kLayoutContextRuleEmpty);
            if (chaining) break;
            continue;
        }
        uint32_t input, records, recordCount;
        if (chaining) {
            input = at + 2;
            at = input + 2 * (inputCount - 1);
            lookaheadCount = readTableU16(t, ctx->err, at);
            lookahead = at + 2;
            at = lookahead + 2 * lookaheadCount;
            recordCount = readTableU16(t, ctx->err, at);
            records = at + 2;
        } else {
            // A plain rule stores its record count before the input values, a chaining rule after
            // the lookahead. A plain rule at 300 with 3 inputs has its two values at 304 and 306
            // and its records at 308.
            recordCount = readTableU16(t, ctx->err, at + 2);
            input = at + 4;
            records = input + 2 * (inputCount - 1);
        }
        if (chaining && !matchBacktrack(ctx, {kind, backtrack, backtrackClassDef, 0}, backtrackCount)) continue;
        // The list may own an allocated block, so each way out of this pass releases it, including
        // a match that failed halfway.
        PositionList matched;
        matched.init(ctx->allocator);
        bool ok = matchInputSequence(ctx, {kind, input, inputClassDef, 0}, inputCount - 1, ctx->rangeEnd, &matched,
                                     nullptr);
        if (ok && chaining)
            ok = matchLookahead(ctx, {kind, lookahead, lookaheadClassDef, 0}, lookaheadCount,
                                static_cast<int32_t>(matched.data[matched.count - 1]));
        if (ok) ok = filterAccepts(ctx, matched.data, matched.count);
        if (ok) {
            SubtableResult res = applyNestedLookups(ctx, recordCount, records, &matched);
            matched.release();
            return res;
        }
        matched.release();
    }
    return notApplied(ctx);
}

// Handles format 3, where the subtable is a single rule and each position has its own coverage,
// with offsets relative to the subtable. There is no common coverage at offset 2, so the first
// input glyph is checked here instead of in applySubtable.
SubtableResult contextCoverage(LookupContext* ctx, bool chaining) {
    FontTableReader* t = ctx->table;
    uint32_t sub = ctx->subtableOffset;
    uint32_t backtrackCount = 0, backtrack = 0, lookaheadCount = 0, lookahead = 0, inputCount, input, recordCount,
             records;
    if (chaining) {
        backtrackCount = readTableU16(t, ctx->err, sub + 2);
        backtrack = sub + 4;
        uint32_t at = backtrack + 2 * backtrackCount;
        inputCount = readTableU16(t, ctx->err, at);
        input = at + 2;
        at = input + 2 * inputCount;
        lookaheadCount = readTableU16(t, ctx->err, at);
        lookahead = at + 2;
        at = lookahead + 2 * lookaheadCount;
        recordCount = readTableU16(t, ctx->err, at);
        records = at + 2;
    } else {
        inputCount = readTableU16(t, ctx->err, sub + 2);
        recordCount = readTableU16(t, ctx->err, sub + 4);
        input = sub + 6;
        records = input + 2 * inputCount;
    }
    if (inputCount == 0) {
        recordEngineError(ctx->err, kLayoutCoverageRuleEmpty);
        return notApplied(ctx);
    }
    // The glyph itself first: it is one search, the backtrack a walk.
    if (coverageIndex(t, ctx->err, ctx->run->glyphs[ctx->position].code, sub + readTableU16(t, ctx->err, input)) ==
        kNotCovered)
        return notApplied(ctx);
    if (chaining && !matchBacktrack(ctx, {MatchKind::Coverage, backtrack, 0, sub}, backtrackCount))
        return notApplied(ctx);
    PositionList matched;
    matched.init(ctx->allocator);
    // The first input coverage has been tested above, so matching starts at the second one, input
    // + 2.
    bool ok = matchInputSequence(ctx, {MatchKind::Coverage, input + 2, 0, sub}, inputCount - 1, ctx->rangeEnd,
                                 &matched, nullptr) &&
              filterAccepts(ctx, matched.data, matched.count);
    if (ok && chaining)
        ok = matchLookahead(ctx, {MatchKind::Coverage, lookahead, 0, sub}, lookaheadCount,
                            static_cast<int32_t>(matched.data[matched.count - 1]));
    SubtableResult res = ok ? applyNestedLookups(ctx, recordCount, records, &matched) : notApplied(ctx);
    matched.release();
    return res;
}

// GSUB handlers.

SubtableResult gsubSingle(LookupContext* ctx, uint32_t format) {
    uint32_t p = static_cast<uint32_t>(ctx->position);
    if (!filterAccepts(ctx, &p, 1)) return notApplied(ctx);
    GlyphRecord& g = ctx->run->glyphs[p];
    uint32_t sub = ctx->subtableOffset;
    // Format 1 adds a delta modulo 65536, which lets an unsigned value act as a negative step:
    // glyph 50 with delta 65534 gives 65584, and the mask leaves 48. Format 2 looks the
    // replacement up by coverage index.
    if (format == 1)
        g.code = (g.code + readTableU16(ctx->table, ctx->err, sub + 4)) & 0xFFFF;
    else
        g.code = readTableU16(ctx->table, ctx->err, sub + 6 + 2 * ctx->coverageIndex);
    return {1, ctx->position + 1, 0};
}

// Replaces one glyph by a sequence. An empty sequence is reported as an error and leaves the glyph
// in place. Three new glyphs at position 4 give next 7 and change 2, so the walk does not apply
// the lookup to its own output.
SubtableResult gsubMultiple(LookupContext* ctx) {
    FontTableReader* t = ctx->table;
    uint32_t sequence = ctx->subtableOffset + readTableU16(t, ctx->err, ctx->subtableOffset + 6 + 2 * ctx->coverageIndex);
    uint32_t count = readTableU16(t, ctx->err, sequence);
    if (count == 0) {
        recordEngineError(ctx->err, kLayoutEmptySequence);
        return notApplied(ctx);
    }
    uint32_t p = static_cast<uint32_t>(ctx->position);
    if (!filterAccepts(ctx, &p, 1)) return notApplied(ctx);
    // The sum is formed in 64 bits and checked before the run is touched. Going over the budget
    // marks the run itself as failed and stops all further lookups, since repeated expansions
    // could otherwise keep multiplying its length.
    if (uint64_t(ctx->run->count) + count - 1 > ctx->budget->maxCount) {
        recordEngineError(&ctx->run->err, kGlyphRunTooLong);
        ctx->budget->stopped = true;
        return notApplied(ctx);
    }
    uint32_t local[64];
    uint32_t* codes = local;
    if (count > 64) {
        codes = static_cast<uint32_t*>(engineAllocate(ctx->allocator, count * sizeof(uint32_t)));
        if (!codes) {
            recordEngineError(ctx->err, kLayoutSequenceMemory);
            return notApplied(ctx);
        }
    }
    for (uint32_t k = 0; k < count; ++k) codes[k] = readTableU16(t, ctx->err, sequence + 2 + 2 * k);
    bool ok = GlyphRun::replaceGlyph(ctx->run, p, codes, count);
    if (codes != local) engineFree(ctx->allocator, codes);
    if (!ok) return notApplied(ctx);
    return {1, ctx->position + static_cast<int32_t>(count), static_cast<int32_t>(count) - 1};
}

// Takes the first alternate of the set. An empty set leaves the glyph as it is and is not an
// error.
SubtableResult gsubAlternate(LookupContext* ctx) {
    FontTableReader* t = ctx->table;
    uint32_t set = ctx->subtableOffset + readTableU16(t, ctx->err, ctx->subtableOffset + 6 + 2 * ctx->coverageIndex);
    if (readTableU16(t, ctx->err, set) == 0) return notApplied(ctx);
    uint32_t p = static_cast<uint32_t>(ctx->position);
    if (!filterAccepts(ctx, &p, 1)) return notApplied(ctx);
    ctx->run->glyphs[p].code = readTableU16(t, ctx->err, set + 2);
    return {1, ctx->position + 1, 0};
}

// Gives the marks between (and right after) the components of a ligature
// about to form the component they belong to.
void numberLigatureMarks(LookupContext* ctx, const PositionList& matched, bool ligatureClass) {
    // Must run before the merge, while the positions in matched still refer to the separate
    // components. With two plain components, a mark after the first gets 0 plus its own number and
    // a mark after the second 1 plus its own, so marks on earlier ligatures keep their relative
    // places.
    GlyphRun* run = ctx->run;
    uint32_t before = 0;  // component counts of the components so far
    for (uint32_t k = 0; k < matched.count; ++k) {
        bool lastComponent = k + 1 == matched.count;
        uint32_t end = lastComponent ? static_cast<uint32_t>(ctx->rangeEnd) : matched.data[k + 1];
        if (end > run->count) end = run->count;
        for (uint32_t i = matched.data[k] + 1; i < end; ++i) {
            if (glyphClassOf(&ctx->defs, run->glyphs[i].code) != kGlyphClassMark) {
                // Between components, a glyph that is not a mark is passed over. After the last
                // one it ends the numbering, because marks beyond it belong to another base.
                if (lastComponent) break;
                continue;
            }
            uint32_t number = ligatureClass ? before + run->glyphs[i].adjustments->componentNumber : 0;
            if (number <= 0xFFFE) GlyphRun::setComponentNumber(run, i, number);
        }
        before += run->glyphs[matched.data[k]].adjustments->componentCount;
    }
}

// Tries the ligatures in table order and forms the first whose components match and whose
// positions the filter accepts. Components hidden from the lookup, such as ignored marks, may
// stand between the matched glyphs and stay in the run.
SubtableResult gsubLigature(LookupContext* ctx) {
    FontTableReader* t = ctx->table;
    GlyphRun* run = ctx->run;
    uint32_t set = ctx->subtableOffset + readTableU16(t, ctx->err, ctx->subtableOffset + 6 + 2 * ctx->coverageIndex);
    uint32_t ligatures = readTableU16(t, ctx->err, set);
    for (uint32_t l = 0; l < ligatures; ++l) {
        uint32_t ligature = set + readTableU16(t, ctx->err, set + 2 + 2 * l);
        uint32_t glyph = readTableU16(t, ctx->err, ligature);
        uint32_t componentCount = readTableU16(t, ctx->err, ligature + 2);
        // The count includes the first glyph, so zero is skipped before componentCount - 1 could
        // wrap around.
        if (componentCount == 0) continue;
        PositionList matched;
        matched.init(ctx->allocator);
        bool adjacent = true;
        if (!matchInputSequence(ctx, {MatchKind::Glyph, ligature + 4, 0, 0}, componentCount - 1, ctx->rangeEnd,
                                &matched, &adjacent) ||
            !filterAccepts(ctx, matched.data, matched.count)) {
            matched.release();
            continue;
        }
        bool ligatureClass = ctx->defs.gdef && glyphClassOf(&ctx->defs, glyph) == kGlyphClassLigature;
        if (ctx->defs.gdef) numberLigatureMarks(ctx, matched, ligatureClass);
        // Summed before the merge, while the components can still be read. A ligature built from a
        // two-part ligature and a single glyph therefore counts 3 components, not 2.
        uint32_t components = 0;
        for (uint32_t k = 0; k < matched.count; ++k)
            components += run->glyphs[matched.data[k]].adjustments->componentCount;
        uint32_t first = matched.data[0];
        int32_t last = static_cast<int32_t>(matched.data[matched.count - 1]);
        uint32_t end = static_cast<uint32_t>(last) + 1;
        // The gap is listed before the merge, so that a merge is never left
        // without its gap when the list cannot grow.
        bool leaveGap = false;
        // A gap is left just for adjacent components of a top-level ligature lookup; elsewhere
        // gaps is null. The pair pushed is the half-open range of slots to remove: components at
        // 10, 11 and 12 list 11 and 13. A one-glyph ligature frees nothing and needs no gap.
        if (adjacent && ctx->gaps && end > first + 1) {
            uint32_t before = ctx->gaps->count;
            leaveGap = ctx->gaps->push(ctx->err, first + 1) && ctx->gaps->push(ctx->err, end);
            // If the second push fails, the first is taken back, so the list stays made of whole
            // pairs and the merge goes ahead without a gap.
            if (!leaveGap) ctx->gaps->count = before;
        }
        bool ok = leaveGap   ? GlyphRun::mergeRangeLeavingGap(run, first, end, glyph)
                  : adjacent ? GlyphRun::mergeRange(run, first, end, glyph)
                             : GlyphRun::mergeList(run, matched.data, matched.count, glyph);
        matched.release();
        if (!ok) {
            if (leaveGap) ctx->gaps->count -= 2;
            return notApplied(ctx);
        }
        uint32_t count = ligatureClass ? components : 1;
        if (count <= 0xFFFE) GlyphRun::setComponentCount(run, first, count);
        // With a gap the run keeps its length for now, so change is 0 and the walk goes on at the
        // first glyph after the components. The shortening is accounted for when the gaps are
        // closed.
        if (leaveGap) return {1, static_cast<int32_t>(end), 0};
        int32_t n = static_cast<int32_t>(componentCount);
        // The walk resumes after the last component's old place, moved left by the n - 1 glyphs
        // removed. Components at 4, 5 and 7 give next 7 - 3 + 2 = 6 and change -2: the ligature is
        // at 4 and the skipped glyph at 5.
        return {1, last - n + 2, 1 - n};
    }
    return notApplied(ctx);
}

bool isContextType(bool gsub, uint32_t type) { return gsub ? (type == 5 || type == 6) : (type == 7 || type == 8); }
bool isChainingType(bool gsub, uint32_t type) { return gsub ? type == 6 : type == 8; }

}  // namespace

// Finds the rule set for the current glyph: by coverage index in format 1, by the glyph's input
// class in format 2. A zero set offset means no rules for that glyph. Formats 1 and 2 rely on
// applySubtable having checked coverage and set coverageIndex; format 3 does not use it.
SubtableResult contextSubtable(LookupContext* ctx, uint32_t format, bool chaining) {
    FontTableReader* t = ctx->table;
    uint32_t sub = ctx->subtableOffset;
    if (format == 3) return contextCoverage(ctx, chaining);
    if (format == 1) {
        uint32_t offset = readTableU16(t, ctx->err, sub + 6 + 2 * ctx->coverageIndex);
        if (offset == 0) return notApplied(ctx);
        return contextRuleSet(ctx, sub + offset, MatchKind::Glyph, 0, 0, 0, chaining);
    }
    uint32_t glyph = ctx->run->glyphs[ctx->position].code;
    uint32_t inputClassDef = sub + readTableU16(t, ctx->err, sub + (chaining ? 6 : 4));
    uint32_t cls = classOf(t, ctx->err, glyph, inputClassDef);
    uint32_t setCount = readTableU16(t, ctx->err, sub + (chaining ? 10 : 6));
    // A class without a rule set is normal: with 4 sets, a glyph of class 6 simply does not match.
    if (cls >= setCount) return notApplied(ctx);
    uint32_t offset = readTableU16(t, ctx->err, sub + (chaining ? 12 : 8) + 2 * cls);
    if (offset == 0) return notApplied(ctx);
    uint32_t backtrackClassDef = chaining ? sub + readTableU16(t, ctx->err, sub + 4) : 0;
    uint32_t lookaheadClassDef = chaining ? sub + readTableU16(t, ctx->err, sub + 8) : 0;
    return contextRuleSet(ctx, sub + offset, MatchKind::Class, inputClassDef, backtrackClassDef, lookaheadClassDef,
                          chaining);
}

namespace {

// Unwraps an extension subtable and checks that the driver handles the
// subtable's type and format; false when it does not.
bool resolveSubtable(FontTableReader* t, int32_t* err, bool gsub, uint32_t* type, uint32_t* offset,
                     uint32_t* format) {
    uint32_t extension = gsub ? 7 : 9;
    if (*type == extension) {
        uint32_t inner = readTableU16(t, err, *offset + 2);
        // The wrapped type may not be an extension again, so one unwrapping is enough and no chain
        // can form. The real subtable's offset is 32 bits wide and relative to the extension
        // subtable, hence the addition.
        if (readTableU16(t, err, *offset) != 1 || inner == extension) return false;
        *offset += t->readU32(err, *offset + 4);
        *type = inner;
    }
    uint32_t f = readTableU16(t, err, *offset);
    *format = f;
    // Types outside these lists are refused, for example GSUB type 8, and applySubtable then
    // reports them as unsupported. Accepting a type here requires a matching handler there, since
    // its switch sends any remaining GSUB type to the ligature code.
    if (isContextType(gsub, *type)) return f >= 1 && f <= 3;
    if (gsub) return (*type == 1 && (f == 1 || f == 2)) || (*type >= 2 && *type <= 4 && f == 1);
    return ((*type == 1 || *type == 2) && (f == 1 || f == 2)) || (*type >= 3 && *type <= 6 && f == 1);
}

}  // namespace

// Tries one subtable at ctx->position and sets the context's subtableOffset and coverageIndex for
// the handler. Both change with each call, nested ones included, which is one reason nested
// lookups run on a copy of the context.
SubtableResult applySubtable(LookupContext* ctx, uint32_t type, uint32_t offset) {
    FontTableReader* t = ctx->table;
    bool gsub = ctx->tableTag == kGsubTag;
    uint32_t format = 0;
    if (!resolveSubtable(t, ctx->err, gsub, &type, &offset, &format)) {
        recordEngineError(ctx->err, kLayoutUnsupportedSubtable);
        return notApplied(ctx);
    }
    ctx->subtableOffset = offset;
    // This comes before the coverage read because format 3 holds a count at offset 2, not a
    // coverage offset.
    if (isContextType(gsub, type) && format == 3) return contextSubtable(ctx, 3, isChainingType(gsub, type));
    uint32_t covered = coverageIndex(t, ctx->err, ctx->run->glyphs[ctx->position].code, offset + readTableU16(t, ctx->err, offset + 2));
    if (covered == kNotCovered) return notApplied(ctx);
    ctx->coverageIndex = covered;
    if (isContextType(gsub, type)) return contextSubtable(ctx, format, isChainingType(gsub, type));
    if (!gsub) return applyPositioning(ctx, type, format);
    switch (type) {
        case 1: return gsubSingle(ctx, format);
        case 2: return gsubMultiple(ctx);
        case 3: return gsubAlternate(ctx);
        default: return gsubLigature(ctx);
    }
}

namespace {

// The type of a lookup with its extension unwrapped (from the first
// subtable).
// The glyphs a subtable can start on lie in [first, last]: the ends of the
// coverage every handled subtable checks first (for context format 3 the
// first input coverage; subtables the driver refuses keep the whole range,
// so that they are tried and report as before). Coverage arrays and ranges
// are sorted, so the ends are the first and last entries.
struct SubtablePlan {
    // The offset as the lookup lists it, with any extension still wrapped, because applySubtable
    // does the unwrapping itself.
    uint32_t offset;
    uint32_t first, last;
    uint32_t coverage;  // absolute offset of the coverage checked first; 0 when unknown
    uint32_t coverageFormat, count;
};
constexpr uint32_t kPlannedSubtables = 64;

// Fills in the plan without reporting anything. It starts from the full glyph range with coverage
// 0 and narrows that just when the coverage reads without error and its ends are in order; on any
// doubt the subtable is still tried for every glyph.
void planSubtable(FontTableReader* t, bool gsub, uint32_t type, uint32_t offset, SubtablePlan* plan) {
    *plan = {offset, 0, 0xFFFFFFFFu, 0, 0, 0};
    int32_t err = 0;  // a damaged subtable is left to the handler to report
    uint32_t format = 0;
    if (!resolveSubtable(t, &err, gsub, &type, &offset, &format)) return;
    uint32_t coverage = offset + readTableU16(t, &err, offset + 2);
    if (isContextType(gsub, type) && format == 3) {
        // The first input coverage; a rule without input is left to report.
        uint32_t input = isChainingType(gsub, type) ? offset + 4 + 2 * readTableU16(t, &err, offset + 2) : offset + 2;
        if (readTableU16(t, &err, input) == 0) return;
        uint32_t first = isChainingType(gsub, type) ? input + 2 : offset + 6;
        coverage = offset + readTableU16(t, &err, first);
    }
    uint32_t coverageFormat = readTableU16(t, &err, coverage);
    uint32_t count = readTableU16(t, &err, coverage + 2);
    uint32_t first, last;
    if (count == 0 || (coverageFormat != 1 && coverageFormat != 2)) return;
    if (coverageFormat == 1) {
        first = readTableU16(t, &err, coverage + 4);
        last = readTableU16(t, &err, coverage + 4 + 2 * (count - 1));
    } else {
        first = readTableU16(t, &err, coverage + 4);
        // A range record takes 6 bytes: first glyph, last glyph, start index. With 3 ranges the
        // last glyph of the last one is at 4 + 12 + 2 = 18 from the coverage.
        last = readTableU16(t, &err, coverage + 4 + 6 * (count - 1) + 2);
    }
    if (!err && first <= last) *plan = {plan->offset, first, last, coverage, coverageFormat, count};
}

// The glyphs of [base, base + span) that some subtable of a lookup covers,
// one bit each: built when a lookup will test more glyphs than its
// coverage tables hold, so that uncovered glyphs cost one bit test.
struct CoverageDigest {
    const EngineAllocator* allocator;
    uint64_t* words;
    uint32_t capacity;  // words
    uint32_t base;

    // Valid for glyphs between the lowest and highest passed to build; the walk tests those ends
    // first. With base 100, glyph 230 is k = 130, bit 2 of word 2.
    bool has(uint32_t glyph) const {
        uint32_t k = glyph - base;
        return (words[k >> 6] >> (k & 63)) & 1;
    }
    void set(uint32_t from, uint32_t to) {  // inclusive glyphs
        for (uint32_t k = from - base, end = to - base; k <= end; ++k) words[k >> 6] |= uint64_t(1) << (k & 63);
    }
    // False when the plans do not allow a digest or memory is short.
    bool build(FontTableReader* t, const SubtablePlan* plans, uint32_t n, uint32_t lowest, uint32_t highest) {
        // One bit a glyph in 64-bit words: glyphs 100 to 300 need (200 >> 6) + 1 = 4 words. The
        // block is kept between lookups and grows when a wider span comes; runLookups frees it at
        // its end.
        uint32_t need = ((highest - lowest) >> 6) + 1;
        if (need > capacity) {
            auto* grown = static_cast<uint64_t*>(engineReallocate(allocator, words, size_t(need) * sizeof(uint64_t)));
            if (!grown) return false;
            words = grown;
            capacity = need;
        }
        std::memset(words, 0, size_t(need) * sizeof(uint64_t));
        base = lowest;
        int32_t err = 0;
        for (uint32_t s = 0; s < n; ++s) {
            const SubtablePlan& p = plans[s];
            for (uint32_t i = 0; i < p.count && !err; ++i) {
                if (p.coverageFormat == 1) {
                    uint32_t g = readTableU16(t, &err, p.coverage + 4 + 2 * i);
                    if (g >= p.first && g <= p.last) set(g, g);
                } else {
                    uint32_t record = p.coverage + 4 + 6 * i;
                    uint32_t from = readTableU16(t, &err, record), to = readTableU16(t, &err, record + 2);
                    // Ranges are cut to the plan's ends, which lie within lowest and highest, so
                    // set stays inside the words even when the table's ranges are not sorted.
                    if (from < p.first) from = p.first;
                    if (to > p.last) to = p.last;
                    if (from <= to) set(from, to);
                }
            }
        }
        // After a read error some covered glyphs may lack their bit and would be skipped wrongly,
        // so the digest is not used then and the walk falls back on the coverage ends.
        return err == 0;
    }
};

// For an extension lookup, reads the wrapped type from the first subtable; a lookup without
// subtables keeps its declared type. Used to choose shortcuts, while applySubtable resolves the
// type again for each subtable.
uint32_t effectiveLookupType(FontTableReader* t, int32_t* err, uint32_t lookup, uint32_t type, uint32_t extension) {
    if (type != extension || readTableU16(t, err, lookup + 4) == 0) return type;
    uint32_t sub = lookup + readTableU16(t, err, lookup + 6);
    return readTableU16(t, err, sub + 2);
}

}  // namespace

// Applies the scheduled lookups in order over [rangeStart, rangeEnd) and returns the range end
// after all length changes. Context bounds may be wider than the range, so that rules can look at
// neighbouring text. Bad arguments are recorded as errors and return rangeEnd unchanged. An error
// in the run or a stopped budget ends the loop between lookups and between glyphs.
int32_t runLookups(const EngineAllocator* allocator, int32_t* err, GlyphRun* run, uint32_t tableTag,
                   FontTableReader* table, FontTableReader* gdef, const GlyphClassCache* classCache,
                   const LookupSchedule* schedule, int32_t contextStart, int32_t contextEnd, int32_t rangeStart,
                   int32_t rangeEnd, const LayoutFilter* filter, bool logicalBacktrack, FontFile* font) {
    if (!allocator || !err || !run || !table || (tableTag != kGsubTag && tableTag != kGposTag) || !schedule) {
        recordEngineError(err, kLayoutDriverBadArgument);
        return rangeEnd;
    }
    if (rangeStart < 0 || rangeEnd > static_cast<int32_t>(run->count) || contextEnd > static_cast<int32_t>(run->count) ||
        contextStart < 0) {
        recordEngineError(err, kLayoutRecordOutOfRange);
        return rangeEnd;
    }
    // The budget scales with the range, with floors so that short texts still get a useful amount.
    // The sums are done in 64 bits and the length is capped before it is narrowed to 32.
    uint64_t length = rangeEnd > rangeStart ? uint64_t(rangeEnd - rangeStart) : 0;
    uint64_t operations = length * kNestedOperationsPerGlyph;
    uint64_t growth = (length > kRunGrowthFloor ? length : kRunGrowthFloor) * kRunGrowthFactor;
    uint64_t maxCount = run->count + growth;
    LayoutBudget budget = {static_cast<int64_t>(operations > kNestedOperationsFloor ? operations : kNestedOperationsFloor),
                           static_cast<uint32_t>(maxCount < 0x0FFFFFFF ? maxCount : 0x0FFFFFFF), false};
    uint32_t savedLimit = run->lengthLimit;
    // The run's own limit is lowered to the budget for this call; a zero limit counts as unset,
    // and a stricter one stays. Both normal exits below must put the saved value back.
    if (!run->lengthLimit || run->lengthLimit > budget.maxCount) run->lengthLimit = budget.maxCount;

    LookupContext ctx = {};
    ctx.run = run;
    ctx.tableTag = tableTag;
    ctx.table = table;
    ctx.err = err;
    uint32_t classMemo[kGlyphClassMemoSize] = {};
    ctx.defs = {gdef, classCache, err, classMemo};
    ctx.coverageIndex = kNotCovered;
    ctx.contextStart = contextStart;
    ctx.contextEnd = contextEnd;
    ctx.rangeStart = rangeStart;
    ctx.rangeEnd = rangeEnd;
    ctx.filter = filter;
    ctx.font = font;
    ctx.logicalBacktrack = logicalBacktrack;
    ctx.allocator = allocator;
    ctx.budget = &budget;

    bool gpos = tableTag == kGposTag;
    SubtablePlan plans[kPlannedSubtables];
    CoverageDigest digest = {allocator, nullptr, 0, 0};
    // Set to 1 once the range has been scanned, whatever the scan found. The finding is kept in
    // allClusterStarts, so later mark lookups reuse it.
    int marksChecked = 0;  // 1: every glyph of the range starts a cluster
    bool allClusterStarts = false;
    uint32_t i = 0;
    while (i < schedule->count && !budget.stopped && !run->err) {
        // Equal lookup offsets stand next to each other when several features name the same
        // lookup. Entries i to j - 1 are run as one lookup, so it is applied once, and the filter
        // receives the whole group's feature positions.
        uint32_t j = i;
        while (j < schedule->count && schedule->lookupOffsets[j] == schedule->lookupOffsets[i]) ++j;
        ctx.featurePositions = schedule->featurePositions + i;
        ctx.featureCount = j - i;
        uint32_t lookup = schedule->lookupOffsets[i];
        i = j;
        uint32_t type = readTableU16(table, err, lookup);
        ctx.lookupFlag = readTableU16(table, err, lookup + 2);
        uint32_t subtables = readTableU16(table, err, lookup + 4);
        ctx.markFilteringSet =
            (ctx.lookupFlag & kLookupUseMarkFilteringSet) ? readTableU16(table, err, lookup + 6 + 2 * subtables) : 0xFFFF;
        subtables = subtablesInTable(table, err, lookup, subtables);
        if (subtables == 0) continue;
        // Mark attachment lookups are skipped when each glyph of the range starts its own cluster.
        // The scan stops at the first glyph that does not.
        if (gpos && isMarkAttachmentType(effectiveLookupType(table, err, lookup, type, 9))) {
            if (!marksChecked) {
                marksChecked = 1;
                allClusterStarts = true;
                for (int32_t k = ctx.rangeStart; k < ctx.rangeEnd && allClusterStarts; ++k)
                    allClusterStarts = GlyphRun::startsCluster(run, static_cast<uint32_t>(k));
            }
            if (allClusterStarts) continue;
        }
        // Most glyphs are covered by no subtable of a lookup: the coverage
        // ends turn them away before any subtable is read.
        uint32_t planned = subtables <= kPlannedSubtables ? subtables : 0;
        // With more subtables than plans, the bounds are left at 0 and the maximum, so the glyph
        // test below lets everything through and the offsets are read from the table during the
        // walk.
        uint32_t lowest = planned ? 0xFFFFFFFFu : 0, highest = 0xFFFFFFFFu;
        bool digested = false;
        if (planned) {
            highest = 0;
            uint64_t entries = 0;
            bool known = true;
            for (uint32_t s = 0; s < planned; ++s) {
                planSubtable(table, !gpos, type, lookup + readTableU16(table, err, lookup + 6 + 2 * s), &plans[s]);
                lowest = plans[s].first < lowest ? plans[s].first : lowest;
                highest = plans[s].last > highest ? plans[s].last : highest;
                known &= plans[s].coverage != 0;
                entries += plans[s].count;
            }
            // The digest is built when it should save more than it costs. A range of 1000 glyphs
            // and 3 subtables makes 3000 tests; with 400 coverage entries and a glyph span of 6400
            // the other side is 800 + 100, so it is built. One plan without a known coverage rules
            // it out, since its glyphs could not be marked.
            uint64_t tests = uint64_t(ctx.rangeEnd - ctx.rangeStart) * planned;
            if (known && lowest <= highest && tests > 2 * entries + ((highest - lowest) >> 6))
                digested = digest.build(table, plans, planned, lowest, highest);
        }
        // Ligatures merged by this walk leave gaps behind the walk (it
        // never reads back), closed together when it ends.
        PositionList gaps;
        gaps.init(allocator);
        // Gaps are open to GSUB ligature lookups, wrapped or not, as they look forward from the
        // current glyph. For other lookups the pointer is null and merges shorten the run at once.
        ctx.gaps = !gpos && effectiveLookupType(table, err, lookup, type, 7) == 4 ? &gaps : nullptr;
        auto closeGaps = [&] {
            if (gaps.count == 0) return;
            int32_t removed = 0;
            // Each pair is a half-open range of slots, so 11 and 13 remove 2. The ligature handler
            // reported no change for these merges, which is why both range ends are corrected here
            // and not during the walk.
            for (uint32_t g = 0; g + 1 < gaps.count; g += 2) removed += static_cast<int32_t>(gaps.data[g + 1] - gaps.data[g]);
            GlyphRun::closeGaps(run, gaps.data, gaps.count / 2);
            ctx.contextEnd -= removed;
            ctx.rangeEnd -= removed;
            gaps.count = 0;
        };
        int32_t position = ctx.rangeStart;
        while (position < ctx.rangeEnd) {
            if (budget.stopped || run->err) break;
            uint32_t glyph = run->glyphs[position].code;
            // The cheapest tests come first. The digest may be asked after the two bounds have
            // passed, since it holds bits for that span alone; visibility comes last because it
            // needs the glyph's class.
            if (glyph < lowest || glyph > highest || (digested && !digest.has(glyph)) || !glyphVisible(&ctx, position)) {
                ++position;
                continue;
            }
            bool applied = false;
            for (uint32_t s = 0; s < subtables; ++s) {
                // The shared bounds cover all subtables together; this one spares the full
                // coverage search in a subtable whose own ends exclude the glyph.
                if (planned && (glyph < plans[s].first || glyph > plans[s].last)) continue;
                ctx.position = position;
                SubtableResult res = applySubtable(
                    &ctx, type, planned ? plans[s].offset : lookup + readTableU16(table, err, lookup + 6 + 2 * s));
                if (budget.stopped) break;
                if (!res.applied) continue;
                applied = true;
                ctx.contextEnd += res.change;
                ctx.rangeEnd += res.change;
                // A handler never leaves the walk where it stood: that would
                // apply the lookup at the same glyph for ever.
                position = res.next > position ? res.next : position + 1;
                // A growth together with an error may have left the run incomplete, so the
                // remaining lookups are abandoned. This exit has to do the same cleaning up as the
                // normal one, including closing the gaps so that no merged slots remain in the
                // run.
                if (res.change > 0 && (*err || run->err)) {
                    closeGaps();
                    gaps.release();
                    run->lengthLimit = savedLimit;
                    engineFree(allocator, digest.words);
                    return ctx.rangeEnd;
                }
                // The first subtable that applies ends the search for this glyph; the others are
                // not tried at the same position.
                break;
            }
            if (!applied) ++position;
        }
        closeGaps();
        gaps.release();
        // The list dies with this pass of the loop, so the context must not keep its address.
        ctx.gaps = nullptr;
    }
    run->lengthLimit = savedLimit;
    engineFree(allocator, digest.words);
    return ctx.rangeEnd;
}

namespace {

bool tagListHas(const uint32_t* tags, uint32_t count, uint32_t tag) {
    for (uint32_t k = 0; k < count; ++k)
        if (tags[k] == tag) return true;
    return false;
}

// Null for a tag other than GSUB and GPOS, and likewise when the font holds no such table; callers
// take that as nothing to apply.
FontTableReader* layoutTable(FontFile* font, uint32_t tableTag) {
    return tableTag == kGsubTag ? font->gsub : tableTag == kGposTag ? font->gpos : nullptr;
}

}  // namespace

// Answers whether any of the given features leads to a lookup, without needing a run. The feature
// set and the schedule are built for this one question and destroyed again. A missing table or a
// failed selection gives false, while a wrong table tag or an empty feature list also records an
// error.
bool layoutHasLookupsFor(FontFile* font, int32_t* err, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                         const uint32_t* featureTags, uint32_t tagCount) {
    if ((tableTag != kGsubTag && tableTag != kGposTag) || tagCount == 0) {
        recordEngineError(err, kLayoutFeaturesBadArgument);
        return false;
    }
    FontTableReader* table = layoutTable(font, tableTag);
    if (!table) return false;
    bool vertical = tableTag == kGsubTag && font->locaIndex && tagListHas(featureTags, tagCount, fontTag('v', 'e', 'r', 't'));
    LayoutFeatureSet* set = selectLanguageSystem(font->allocator, err, table, scriptTag, languageTag, vertical);
    if (!set) return false;
    LookupSchedule* schedule = buildLookupSchedule(font->allocator, err, table, set, featureTags, tagCount);
    bool has = schedule && LookupSchedule::hasLookups(font->allocator, err, schedule);
    LookupSchedule::destroy(schedule);
    LayoutFeatureSet::destroy(set);
    return has;
}

// Applies the given features to part of a run and returns the new end of the range. Errors go to
// run->err, and a run that already carries one is left alone, so several passes can follow each
// other and be checked once at the end. A font without the table returns the range unchanged and
// is not an error.
int32_t applyLayoutFeatures(FontFile* font, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                            const uint32_t* featureTags, uint32_t tagCount, GlyphRun* run, int32_t contextStart,
                            int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd, const LayoutFilter* filter) {
    int32_t err = 0;
    if ((tableTag != kGsubTag && tableTag != kGposTag) || tagCount == 0) {
        recordEngineError(&run->err, kLayoutFeaturesBadArgument);
        return rangeEnd;
    }
    FontTableReader* table = layoutTable(font, tableTag);
    if (!table || run->err) return rangeEnd;
    bool vertical = tableTag == kGsubTag && font->locaIndex && tagListHas(featureTags, tagCount, fontTag('v', 'e', 'r', 't'));
    // The run keeps the selection for the next pass over the same table,
    // script, language and direction.
    int slot = tableTag == kGsubTag ? 0 : 1;
    LayoutFeatureSet* set = run->featureSets[slot];
    uint32_t key[3] = {scriptTag, languageTag, vertical ? 1u : 0u};
    // The table pointer is compared along with the key, because the same script and language
    // select different data in another font. A run used with a second font thus gets a new
    // selection.
    if (!set || run->featureSetTables[slot] != table || std::memcmp(run->featureSetKeys[slot], key, sizeof key) != 0) {
        LayoutFeatureSet::destroy(set);
        set = selectLanguageSystem(run->allocator, &err, table, scriptTag, languageTag, vertical);
        // A selection made with an error is not kept, so the next pass tries again. It then
        // belongs to this call alone, and the comparison near the end finds it differs from the
        // slot and destroys it.
        run->featureSets[slot] = err ? nullptr : set;
        run->featureSetTables[slot] = table;
        std::memcpy(run->featureSetKeys[slot], key, sizeof key);
    }
    // The schedule depends on the feature tags, which are not part of the kept key, so it is built
    // anew for each call even when the selection is reused.
    LookupSchedule* schedule = set ? buildLookupSchedule(run->allocator, &err, table, set, featureTags, tagCount) : nullptr;
    if (schedule && LookupSchedule::hasLookups(run->allocator, &err, schedule)) {
        rangeEnd = runLookups(run->allocator, &err, run, tableTag, table, font->gdef, nullptr, schedule, contextStart,
                              contextEnd, rangeStart, rangeEnd, filter,
                              tableTag == kGsubTag && FontFile::hasLogicalBacktrack(font), font);
    }
    LookupSchedule::destroy(schedule);
    if (set != run->featureSets[slot]) LayoutFeatureSet::destroy(set);
    if (err) recordEngineError(&run->err, err);
    return rangeEnd;
}

}  // namespace tuvo
