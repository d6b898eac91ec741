#include "player/fontengine/layout/BidiResolver.h"

#include <cstring>

#include "player/fontengine/layout/LayoutUnicode.h"

namespace tuvo {

namespace {

bool isIsolateInitiator(int32_t c) { return c == kBidiLRI || c == kBidiRLI || c == kBidiFSI; }
bool isRemovedByX9(int32_t c) {
    return c == kBidiRLE || c == kBidiLRE || c == kBidiRLO || c == kBidiLRO || c == kBidiPDF || c == kBidiBN;
}
bool isNeutralOrIsolate(int32_t c) {
    return c == kBidiB || c == kBidiS || c == kBidiWS || c == kBidiON || c == kBidiFSI || c == kBidiLRI ||
           c == kBidiRLI || c == kBidiPDI;
}
// Strong direction for N0 and N1: EN and AN count as R. -1 for others.
int32_t strongForNeutrals(int32_t c) {
    if (c == kBidiL) return kBidiL;
    if (c == kBidiR || c == kBidiAL || c == kBidiEN || c == kBidiAN) return kBidiR;
    return -1;
}

// P2/P3 over [start, end): 1 when the first L, R or AL outside isolates is R
// or AL, else 0 (also when there is none, or a B comes first). Characters
// from an isolate initiator to its matching PDI, or to the end when it has
// none, are skipped; a PDI that matches no initiator of the range is a
// neutral like any other and the scan goes on past it. For an FSI the
// caller ends the range at the FSI's matching PDI, so the scan never
// leaves the isolate.
int32_t firstStrongLevel(const uint8_t* classes, int32_t start, int32_t end) {
    int32_t depth = 0;
    for (int32_t i = start; i < end; ++i) {
        int32_t c = classes[i];
        if (isIsolateInitiator(c)) {
            ++depth;
        } else if (c == kBidiPDI) {
            if (depth > 0)
                --depth;
        } else if (c == kBidiB) {
            return 0;
        } else if (depth == 0) {
            if (c == kBidiL) return 0;
            if (c == kBidiR || c == kBidiAL) return 1;
        }
    }
    return 0;
}

struct StackEntry {
    uint8_t level;
    uint8_t override;  // 0, kBidiL or kBidiR
    bool isolate;
};

// Working state of one paragraph; every array holds count entries.
struct Work {
    const uint8_t* original;  // classes as given
    const int32_t* brackets;
    int32_t count;
    int32_t paragraphLevel;
    int32_t* cls;       // current class
    int32_t* level;     // embedding level from the explicit rules
    int32_t* resolved;  // level after the implicit rules
    int32_t* matching;  // isolate initiator <-> its matching PDI, else -1
    int32_t* sequence;  // indices of the current isolating run sequence
    int32_t* runStart;  // per level run: index of its first unit in 'kept'
    int32_t* kept;      // indices of the units that survive X9, in order
    int32_t* pairs;     // bracket pairs: opening, closing positions in 'sequence'
};

void matchIsolates(Work& w) {
    // A stack of open initiators; its depth is bounded by the text length,
    // so the 'sequence' array serves as its storage here.
    int32_t* stack = w.sequence;
    int32_t depth = 0;
    for (int32_t i = 0; i < w.count; ++i) {
        w.matching[i] = -1;
        int32_t c = w.original[i];
        if (isIsolateInitiator(c)) {
            stack[depth++] = i;
        } else if (c == kBidiPDI && depth > 0) {
            // Both ends point at each other: a PDI's slot is free otherwise.
            int32_t initiator = stack[--depth];
            w.matching[initiator] = i;
            w.matching[i] = initiator;
        }
    }
}

void explicitLevels(Work& w) {
    StackEntry stack[kBidiMaxDepth + 2];
    int32_t top = 0;
    stack[0] = {static_cast<uint8_t>(w.paragraphLevel), 0, false};
    int32_t overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
    for (int32_t i = 0; i < w.count; ++i) {
        int32_t c = w.original[i];
        w.cls[i] = c;
        switch (c) {
        case kBidiRLE:
        case kBidiLRE:
        case kBidiRLO:
        case kBidiLRO: {
            bool rtl = c == kBidiRLE || c == kBidiRLO;
            int32_t current = stack[top].level;
            int32_t next = rtl ? (current + 1) | 1 : (current + 2) & ~1;
            w.level[i] = current;
            if (next <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                uint8_t override = c == kBidiRLO ? kBidiR : c == kBidiLRO ? kBidiL : 0;
                stack[++top] = {static_cast<uint8_t>(next), override, false};
            } else if (overflowIsolates == 0) {
                ++overflowEmbeddings;
            }
            break;
        }
        case kBidiRLI:
        case kBidiLRI:
        case kBidiFSI: {
            w.level[i] = stack[top].level;
            if (stack[top].override) w.cls[i] = stack[top].override;
            bool rtl = c == kBidiRLI;
            if (c == kBidiFSI) {
                int32_t end = w.matching[i] >= 0 ? w.matching[i] : w.count;
                rtl = firstStrongLevel(w.original, i + 1, end) == 1;
            }
            int32_t current = stack[top].level;
            int32_t next = rtl ? (current + 1) | 1 : (current + 2) & ~1;
            if (next <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                ++validIsolates;
                stack[++top] = {static_cast<uint8_t>(next), 0, true};
            } else {
                ++overflowIsolates;
            }
            break;
        }
        case kBidiPDI:
            if (overflowIsolates > 0) {
                --overflowIsolates;
            } else if (validIsolates > 0) {
                overflowEmbeddings = 0;
                while (!stack[top].isolate) --top;
                --top;
                --validIsolates;
            }
            w.level[i] = stack[top].level;
            if (stack[top].override) w.cls[i] = stack[top].override;
            break;
        case kBidiPDF:
            w.level[i] = stack[top].level;
            if (overflowIsolates > 0) {
            } else if (overflowEmbeddings > 0) {
                --overflowEmbeddings;
            } else if (!stack[top].isolate && top >= 1) {
                --top;
            }
            break;
        case kBidiB:
            w.level[i] = w.paragraphLevel;
            break;
        case kBidiBN:
            w.level[i] = stack[top].level;
            break;
        default:
            w.level[i] = stack[top].level;
            if (stack[top].override) w.cls[i] = stack[top].override;
            break;
        }
    }
}

// Weak rules over one isolating run sequence of m units.
void weakTypes(Work& w, const int32_t* seq, int32_t m, int32_t sos) {
    int32_t* cls = w.cls;
    // W1
    for (int32_t k = 0; k < m; ++k) {
        if (cls[seq[k]] != kBidiNSM) continue;
        if (k == 0) {
            cls[seq[k]] = sos;
        } else {
            int32_t prev = cls[seq[k - 1]];
            cls[seq[k]] = (isIsolateInitiator(prev) || prev == kBidiPDI) ? kBidiON : prev;
        }
    }
    // W2 and W3 (W3 after W2 has seen every AL).
    int32_t lastStrong = sos;
    for (int32_t k = 0; k < m; ++k) {
        int32_t c = cls[seq[k]];
        if (c == kBidiL || c == kBidiR || c == kBidiAL)
            lastStrong = c;
        else if (c == kBidiEN && lastStrong == kBidiAL)
            cls[seq[k]] = kBidiAN;
    }
    for (int32_t k = 0; k < m; ++k)
        if (cls[seq[k]] == kBidiAL) cls[seq[k]] = kBidiR;
    // W4
    for (int32_t k = 1; k + 1 < m; ++k) {
        int32_t c = cls[seq[k]];
        int32_t before = cls[seq[k - 1]], after = cls[seq[k + 1]];
        if (c == kBidiES && before == kBidiEN && after == kBidiEN)
            cls[seq[k]] = kBidiEN;
        else if (c == kBidiCS && before == after && (before == kBidiEN || before == kBidiAN))
            cls[seq[k]] = before;
    }
    // W5
    for (int32_t k = 0; k < m;) {
        if (cls[seq[k]] != kBidiET) {
            ++k;
            continue;
        }
        int32_t end = k;
        while (end < m && cls[seq[end]] == kBidiET) ++end;
        bool nextToNumber = (k > 0 && cls[seq[k - 1]] == kBidiEN) || (end < m && cls[seq[end]] == kBidiEN);
        if (nextToNumber)
            for (int32_t j = k; j < end; ++j) cls[seq[j]] = kBidiEN;
        k = end;
    }
    // W6
    for (int32_t k = 0; k < m; ++k) {
        int32_t c = cls[seq[k]];
        if (c == kBidiES || c == kBidiET || c == kBidiCS) cls[seq[k]] = kBidiON;
    }
    // W7
    lastStrong = sos;
    for (int32_t k = 0; k < m; ++k) {
        int32_t c = cls[seq[k]];
        if (c == kBidiL || c == kBidiR)
            lastStrong = c;
        else if (c == kBidiEN && lastStrong == kBidiL)
            cls[seq[k]] = kBidiL;
    }
}

// N0 over one sequence: pairs are found with a bounded stack, then resolved
// in the order of their opening brackets.
void bracketPairs(Work& w, const int32_t* seq, int32_t m, int32_t sos, int32_t embedding) {
    if (!w.brackets) return;
    int32_t* cls = w.cls;
    struct Open {
        int32_t pair;
        int32_t position;
    } stack[kBidiBracketStackSize];
    int32_t depth = 0;
    int32_t pairCount = 0;
    for (int32_t k = 0; k < m; ++k) {
        int32_t value = w.brackets[seq[k]];
        if (value == 0 || cls[seq[k]] != kBidiON) continue;
        if ((value & 1) == 0) {
            if (depth == kBidiBracketStackSize) break;
            stack[depth++] = {value >> 1, k};
        } else {
            for (int32_t s = depth - 1; s >= 0; --s) {
                if (stack[s].pair == (value >> 1)) {
                    w.pairs[2 * pairCount] = stack[s].position;
                    w.pairs[2 * pairCount + 1] = k;
                    ++pairCount;
                    depth = s;
                    break;
                }
            }
        }
    }
    // Sort by opening position (insertion sort: pairs arrive nearly sorted).
    for (int32_t i = 1; i < pairCount; ++i) {
        int32_t open = w.pairs[2 * i], close = w.pairs[2 * i + 1];
        int32_t j = i - 1;
        while (j >= 0 && w.pairs[2 * j] > open) {
            w.pairs[2 * j + 2] = w.pairs[2 * j];
            w.pairs[2 * j + 3] = w.pairs[2 * j + 1];
            --j;
        }
        w.pairs[2 * j + 2] = open;
        w.pairs[2 * j + 3] = close;
    }
    int32_t opposite = embedding == kBidiL ? kBidiR : kBidiL;
    for (int32_t p = 0; p < pairCount; ++p) {
        int32_t open = w.pairs[2 * p], close = w.pairs[2 * p + 1];
        bool sawEmbedding = false, sawOpposite = false;
        for (int32_t k = open + 1; k < close; ++k) {
            int32_t s = strongForNeutrals(cls[seq[k]]);
            if (s == embedding) {
                sawEmbedding = true;
                break;
            }
            if (s == opposite) sawOpposite = true;
        }
        int32_t resolved = -1;
        if (sawEmbedding) {
            resolved = embedding;
        } else if (sawOpposite) {
            int32_t before = sos;
            for (int32_t k = open - 1; k >= 0; --k) {
                int32_t s = strongForNeutrals(cls[seq[k]]);
                if (s >= 0) {
                    before = s;
                    break;
                }
            }
            resolved = before == opposite ? opposite : embedding;
        }
        if (resolved >= 0) {
            cls[seq[open]] = resolved;
            cls[seq[close]] = resolved;
        }
    }
}

void neutralTypes(Work& w, const int32_t* seq, int32_t m, int32_t sos, int32_t eos, int32_t embedding) {
    int32_t* cls = w.cls;
    for (int32_t k = 0; k < m;) {
        if (!isNeutralOrIsolate(cls[seq[k]])) {
            ++k;
            continue;
        }
        int32_t end = k;
        while (end < m && isNeutralOrIsolate(cls[seq[end]])) ++end;
        int32_t before = k == 0 ? sos : strongForNeutrals(cls[seq[k - 1]]);
        int32_t after = end == m ? eos : strongForNeutrals(cls[seq[end]]);
        int32_t resolved = (before == after && before >= 0) ? before : embedding;
        for (int32_t j = k; j < end; ++j) cls[seq[j]] = resolved;
        k = end;
    }
}

void implicitLevels(Work& w, const int32_t* seq, int32_t m) {
    for (int32_t k = 0; k < m; ++k) {
        int32_t i = seq[k];
        int32_t c = w.cls[i];
        int32_t level = w.level[i];
        if ((level & 1) == 0) {
            if (c == kBidiR)
                level += 1;
            else if (c == kBidiAN || c == kBidiEN)
                level += 2;
        } else if (c == kBidiL || c == kBidiEN || c == kBidiAN) {
            level += 1;
        }
        w.resolved[i] = level;
    }
}

// The level run holding a kept unit: binary searches over the sorted
// 'kept' and 'runStart' arrays.
int32_t runOfUnit(const Work& w, int32_t keptCount, int32_t runCount, int32_t unit) {
    int32_t lo = 0, hi = keptCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (w.kept[mid] < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t position = lo;
    lo = 0;
    hi = runCount;
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (w.runStart[mid] <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void resolveSequences(Work& w) {
    int32_t keptCount = 0;
    for (int32_t i = 0; i < w.count; ++i)
        if (!isRemovedByX9(w.original[i])) w.kept[keptCount++] = i;
    // Level runs over the kept units.
    int32_t runCount = 0;
    for (int32_t k = 0; k < keptCount; ++k)
        if (k == 0 || w.level[w.kept[k]] != w.level[w.kept[k - 1]]) w.runStart[runCount++] = k;
    for (int32_t r = 0; r < runCount; ++r) {
        int32_t first = w.kept[w.runStart[r]];
        // A run that starts with a matched PDI continues an earlier sequence.
        if (w.original[first] == kBidiPDI && w.matching[first] >= 0) continue;
        int32_t m = 0;
        int32_t run = r;
        for (;;) {
            int32_t runEnd = run + 1 < runCount ? w.runStart[run + 1] : keptCount;
            for (int32_t k = w.runStart[run]; k < runEnd; ++k) w.sequence[m++] = w.kept[k];
            int32_t last = w.kept[runEnd - 1];
            if (!isIsolateInitiator(w.original[last]) || w.matching[last] < 0) break;
            int32_t pdi = w.matching[last];
            int32_t next = runOfUnit(w, keptCount, runCount, pdi);
            // The PDI always starts a run: the isolate's content lies at a
            // higher level, or is empty and the initiator ends this run.
            if (next <= run || w.kept[w.runStart[next]] != pdi) break;
            run = next;
        }
        int32_t firstUnit = w.sequence[0], lastUnit = w.sequence[m - 1];
        int32_t level = w.level[firstUnit];
        int32_t before = w.paragraphLevel;
        for (int32_t i = firstUnit - 1; i >= 0; --i)
            if (!isRemovedByX9(w.original[i])) {
                before = w.level[i];
                break;
            }
        int32_t after = w.paragraphLevel;
        if (!(isIsolateInitiator(w.original[lastUnit]))) {
            for (int32_t i = lastUnit + 1; i < w.count; ++i)
                if (!isRemovedByX9(w.original[i])) {
                    after = w.level[i];
                    break;
                }
        }
        int32_t sos = ((before > level ? before : level) & 1) ? kBidiR : kBidiL;
        int32_t eos = ((after > level ? after : level) & 1) ? kBidiR : kBidiL;
        int32_t embedding = (level & 1) ? kBidiR : kBidiL;
        weakTypes(w, w.sequence, m, sos);
        bracketPairs(w, w.sequence, m, sos, embedding);
        neutralTypes(w, w.sequence, m, sos, eos, embedding);
        implicitLevels(w, w.sequence, m);
    }
}

void resetWhitespace(Work& w) {
    // Units removed by X9 take the level of the unit before them, then L1
    // puts separators and trailing whitespace back at the paragraph level.
    for (int32_t i = 0; i < w.count; ++i)
        if (isRemovedByX9(w.original[i])) w.resolved[i] = i > 0 ? w.resolved[i - 1] : w.paragraphLevel;
    bool trailing = true;  // from the end of the paragraph backwards
    for (int32_t i = w.count - 1; i >= 0; --i) {
        int32_t c = w.original[i];
        if (c == kBidiB || c == kBidiS) {
            w.resolved[i] = w.paragraphLevel;
            trailing = true;
        } else if (c == kBidiWS || isIsolateInitiator(c) || c == kBidiPDI || isRemovedByX9(c)) {
            if (trailing) w.resolved[i] = w.paragraphLevel;
        } else {
            trailing = false;
        }
    }
}

}  // namespace

int32_t bidiParagraphLevel(const uint8_t* classes, int32_t count) {
    return firstStrongLevel(classes, 0, count);
}

int32_t resolveBidiParagraph(const EngineAllocator* allocator, int32_t* errorWord, const uint8_t* classes,
                             const int32_t* brackets, int32_t count, int32_t direction, uint8_t* levels) {
    if (count <= 0) return direction == 1 ? 1 : 0;
    size_t n = static_cast<size_t>(count);
    int32_t* block = static_cast<int32_t*>(engineAllocate(allocator, n * 9 * sizeof(int32_t)));
    if (!block) {
        recordEngineError(errorWord, engineErrorCode(1, kBidiErrorModule, kEngineOutOfMemory));
        std::memset(levels, 0, n);
        return 0;
    }
    Work w{};
    w.original = classes;
    w.brackets = brackets;
    w.count = count;
    w.paragraphLevel = direction == 0 || direction == 1 ? direction : bidiParagraphLevel(classes, count);
    w.cls = block;
    w.level = block + n;
    w.matching = block + 2 * n;
    w.sequence = block + 3 * n;
    w.runStart = block + 4 * n;
    w.kept = block + 5 * n;
    w.resolved = block + 6 * n;
    w.pairs = block + 7 * n;  // two entries per pair, at most n pairs
    matchIsolates(w);
    explicitLevels(w);
    resolveSequences(w);
    resetWhitespace(w);
    for (int32_t i = 0; i < count; ++i) levels[i] = static_cast<uint8_t>(w.resolved[i]);
    engineFree(allocator, block);
    return w.paragraphLevel;
}

void resolveBidiText(const EngineAllocator* allocator, int32_t* errorWord, const uint8_t* classes,
                     const int32_t* brackets, int32_t count, int32_t direction, BidiParagraphs paragraphs,
                     uint8_t* levels, uint8_t* paragraphLevels) {
    const bool singleParagraph = paragraphs == BidiParagraphs::Single;
    int32_t start = 0;
    while (start < count) {
        int32_t end = start;
        if (singleParagraph) {
            end = count;
        } else {
            while (end < count && classes[end] != kBidiB) ++end;
            if (end < count) ++end;
        }
        int32_t paragraph = resolveBidiParagraph(allocator, errorWord, classes + start,
                                                 brackets ? brackets + start : nullptr, end - start, direction,
                                                 levels + start);
        if (paragraphLevels)
            for (int32_t i = start; i < end; ++i) paragraphLevels[i] = static_cast<uint8_t>(paragraph);
        start = end;
    }
}

bool bidiNeedsResolution(int32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

void resolveBidiCodePoints(const EngineAllocator* allocator, int32_t* errorWord, const int32_t* codePoints,
                           int32_t count, int32_t direction, BidiParagraphs paragraphs, uint8_t* levels,
                           uint8_t* paragraphLevels) {
    if (count <= 0) return;
    bool needed = direction == 1;
    for (int32_t i = 0; i < count && !needed; ++i) needed = bidiNeedsResolution(codePoints[i]);
    if (!needed) {
        std::memset(levels, 0, static_cast<size_t>(count));
        if (paragraphLevels) std::memset(paragraphLevels, 0, static_cast<size_t>(count));
        return;
    }
    size_t n = static_cast<size_t>(count);
    auto* classes = static_cast<uint8_t*>(engineAllocate(allocator, n));
    auto* brackets = static_cast<int32_t*>(engineAllocate(allocator, n * sizeof(int32_t)));
    if (!classes || !brackets) {
        engineFree(allocator, classes);
        engineFree(allocator, brackets);
        recordEngineError(errorWord, engineErrorCode(2, kBidiErrorModule, kEngineOutOfMemory));
        std::memset(levels, 0, n);
        if (paragraphLevels) std::memset(paragraphLevels, 0, n);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t c = codePoints[i];
        int32_t cls = layoutBidiClass(c);
        // CR LF ends one paragraph, after the LF; the CR then counts as the
        // whitespace before a separator, which L1 levels the same way.
        if (c == 0x0D && i + 1 < count && codePoints[i + 1] == 0x0A) cls = kBidiWS;
        classes[i] = static_cast<uint8_t>(cls);
        brackets[i] = layoutBracketPair(c);
    }
    resolveBidiText(allocator, errorWord, classes, brackets, count, direction, paragraphs, levels,
                    paragraphLevels);
    engineFree(allocator, classes);
    engineFree(allocator, brackets);
}

void bidiVisualOrder(const uint8_t* levels, int32_t count, int32_t* visualOrder) {
    int32_t highest = 0, lowestOdd = 255;
    for (int32_t i = 0; i < count; ++i) {
        visualOrder[i] = i;
        if (levels[i] > highest) highest = levels[i];
        if ((levels[i] & 1) && levels[i] < lowestOdd) lowestOdd = levels[i];
    }
    for (int32_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (int32_t i = 0; i < count;) {
            if (levels[visualOrder[i]] < level) {
                ++i;
                continue;
            }
            int32_t end = i;
            while (end < count && levels[visualOrder[end]] >= level) ++end;
            for (int32_t a = i, b = end - 1; a < b; ++a, --b) {
                int32_t t = visualOrder[a];
                visualOrder[a] = visualOrder[b];
                visualOrder[b] = t;
            }
            i = end;
        }
    }
}

}  // namespace tuvo
