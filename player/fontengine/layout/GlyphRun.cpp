/*
 * Stores a run of glyphs as two parallel arrays, records and cluster entries, with one closing
 * entry after the last record. Text is appended first; substitutions then merge, replace, move or
 * group records, and every such step has to keep the two arrays in line and drop the cached
 * boundary list. Records share one constant set of adjustments until a value is written, when they
 * get a private copy. Failures are kept in the run's error word, and most editing operations
 * refuse to start once it is set. A merge that leaves a gap must be followed by closing the gaps.
 */
#include "player/fontengine/layout/GlyphRun.h"

#include "player/fontengine/layout/LookupSchedule.h"

#include <algorithm>
#include <cstring>

namespace tuvo {
namespace {

// Shared by address among all records without changes of their own. It must not be written through
// the pointer in a record, nor freed.
constexpr GlyphAdjustments kDefaultAdjustments = {0, 3, 3, 0, 0, nullptr, 0, 0, 0, 0, nullptr, 0, 1, 0, 0, 0, 0, 0, 0};

// A fresh entry: a caret stop at the position, every ligature level up to
// the common ones allowed, kerning automatic.
constexpr uint32_t kFreshJunction = 0x3 | (2u << kJunctionKerningShift);
// The entries of records added by a substitution: all ligatures allowed, no
// break inside, kerning on.
constexpr uint32_t kInnerJunction = 0xF | (1u << kJunctionBreakShift) | (1u << kJunctionKerningShift);

// Compares addresses, not contents: a private copy with equal values still counts as private and
// must be freed.
bool isDefault(const GlyphAdjustments* a) { return a == &kDefaultAdjustments; }

void freeAdjustments(const EngineAllocator* allocator, GlyphAdjustments* a) {
    if (isDefault(a)) return;
    engineFree(allocator, a->components);
    if (a->savedGlyphs) GlyphRun::destroy(a->savedGlyphs);
    engineFree(allocator, a);
}

// Releases what a record owns and leaves it with shared adjustments and empty slots, so a second
// call finds nothing to free. A graphic owns its first slot, a group its nested run and its
// metrics. Slots of other kinds are only cleared, as the record does not own what they point to.
void freeRecordParts(const EngineAllocator* allocator, GlyphRecord* record) {
    freeAdjustments(allocator, record->adjustments);
    record->adjustments = const_cast<GlyphAdjustments*>(&kDefaultAdjustments);
    uint32_t kind = record->flags & kGlyphKindMask;
    if (kind == kGlyphGraphic) {
        engineFree(allocator, record->slotA);
    } else if (kind == kGlyphGroup) {
        if (record->slotA) GlyphRun::destroy(static_cast<GlyphRun*>(record->slotA));
        engineFree(allocator, record->slotB);
    }
    record->slotA = record->slotB = nullptr;
}

// A private copy of the adjustments, without the component list and the
// saved glyphs (those stay with their owner).
GlyphAdjustments* copyAdjustments(GlyphRun* run, const GlyphAdjustments* from) {
    auto* a = static_cast<GlyphAdjustments*>(engineAllocate(run->allocator, sizeof(GlyphAdjustments)));
    if (!a) {
        recordEngineError(&run->err, kGlyphRunMemory);
        return nullptr;
    }
    *a = *from;
    // Sharing these two pointers would free them twice, once with each owner.
    a->components = nullptr;
    a->savedGlyphs = nullptr;
    a->savedCount = 0;
    return a;
}

// What is known about the run's structure goes when the structure changes.
void forgetBoundaries(GlyphRun* run) {
    engineFree(run->allocator, run->boundaries);
    run->boundaries = nullptr;
    run->boundaryCount = 0;
    run->lineEndBound = ~0u;
}

// Makes room for the wanted number of records in total, not for that many more. It also drops the
// boundary list, so callers that go through here need not do so themselves. A lengthLimit of 0
// means no limit other than the fixed one.
bool roomFor(GlyphRun* run, uint64_t wanted) {
    forgetBoundaries(run);
    if (run->lengthLimit && wanted > run->lengthLimit) {
        recordEngineError(&run->err, kGlyphRunTooLong);
        return false;
    }
    if (wanted > 0x0FFFFFFF) {
        recordEngineError(&run->err, kGlyphRunTooLong);
        return false;
    }
    if (wanted <= run->capacity) return true;
    // Exact growth is what the data model asks for, but a run filled one
    // record at a time would then copy quadratically; grow by half again.
    uint64_t capacity = wanted + wanted / 2;
    // Near the fixed limit the extra half is given up in favour of the exact size. Normally 101
    // wanted records reserve 151.
    if (capacity > 0x0FFFFFFF) capacity = wanted;
    return GlyphRun::reserve(run, static_cast<uint32_t>(capacity));
}

// Whether closing a gap keeps the entry of its first record, for the record
// after the gap to take.
enum class FirstEntry : uint8_t { Remove, Keep };

// Removes records [first, end) and their entries (all of them, or all but
// the first's).
void closeGap(GlyphRun* run, uint32_t first, uint32_t end, FirstEntry entry) {
    // Frees nothing; the records in the gap must have been released or handed to another owner
    // before.
    forgetBoundaries(run);
    uint32_t n = end - first;
    std::memmove(run->glyphs + first, run->glyphs + end, (run->count - end) * sizeof(GlyphRecord));
    uint32_t entryFirst = entry == FirstEntry::Keep ? first + 1 : first;
    // The count includes the closing entry. Removing records 1 and 2 of 5 moves records 3 and 4
    // down, but entries 3, 4 and 5. With Keep the move starts one entry later, so the gap's first
    // entry stays and the one of the record after the gap is dropped.
    std::memmove(run->clusters + entryFirst, run->clusters + entryFirst + n,
                 (run->count + 1 - entryFirst - n) * sizeof(ClusterEntry));
    run->count -= n;
}

}  // namespace

const GlyphAdjustments* defaultGlyphAdjustments() { return &kDefaultAdjustments; }

GlyphRun* GlyphRun::create(const EngineAllocator* allocator, int32_t* err, int32_t baseDirection) {
    auto* run = static_cast<GlyphRun*>(engineAllocateZeroed(allocator, sizeof(GlyphRun)));
    if (!run) {
        recordEngineError(err, kGlyphRunMemory);
        return nullptr;
    }
    run->allocator = allocator;
    run->baseDirection = baseDirection;
    run->lastSubstitution = -1;
    run->glyphs = static_cast<GlyphRecord*>(engineAllocateZeroed(allocator, sizeof(GlyphRecord)));
    // Two entries for a capacity of one record: even an empty run has its closing entry.
    run->clusters = static_cast<ClusterEntry*>(engineAllocateZeroed(allocator, 2 * sizeof(ClusterEntry)));
    if (!run->glyphs || !run->clusters) {
        recordEngineError(err, kGlyphRunMemory);
        // Works on a half-built run, because its count is still 0 and no record is visited.
        destroy(run);
        return nullptr;
    }
    run->capacity = 1;
    run->clusters[0].word0 = 0;
    run->clusters[0].word1 = kFreshJunction;
    return run;
}

void GlyphRun::destroy(GlyphRun* run) {
    if (!run) return;
    for (uint32_t i = 0; i < run->count; ++i) freeRecordParts(run->allocator, &run->glyphs[i]);
    engineFree(run->allocator, run->glyphs);
    engineFree(run->allocator, run->clusters);
    engineFree(run->allocator, run->boundaries);
    for (LayoutFeatureSet* set : run->featureSets) LayoutFeatureSet::destroy(set);
    engineFree(run->allocator, run);
}

// Never shrinks. Pointers into either array are stale after a successful growth.
bool GlyphRun::reserve(GlyphRun* run, uint32_t capacity) {
    if (capacity <= run->capacity) return true;
    auto* glyphs = static_cast<GlyphRecord*>(
        engineReallocate(run->allocator, run->glyphs, uint64_t(capacity) * sizeof(GlyphRecord)));
    if (!glyphs) {
        recordEngineError(&run->err, kGlyphRunMemory);
        return false;
    }
    // Stored at once, since the old block is gone. If the second allocation fails, the capacity
    // keeps its old value and the run remains usable with a larger record array than it knows of.
    run->glyphs = glyphs;
    // One entry more than records, for the closing entry.
    auto* clusters = static_cast<ClusterEntry*>(
        engineReallocate(run->allocator, run->clusters, (uint64_t(capacity) + 1) * sizeof(ClusterEntry)));
    if (!clusters) {
        recordEngineError(&run->err, kGlyphRunMemory);
        return false;
    }
    run->clusters = clusters;
    run->capacity = capacity;
    return true;
}

namespace {

// Writes a fresh record at the end of a run that has room for it.
void putRecord(GlyphRun* run, uint32_t code, uint32_t kind, uint32_t position) {
    uint32_t i = run->count;
    GlyphRecord& r = run->glyphs[i];
    // Reserved memory is not initialised, so slots and flags have to be cleared before any code
    // looks at them.
    std::memset(&r, 0, sizeof r);
    r.code = code;
    r.flags = kind & kGlyphKindMask;
    r.adjustments = const_cast<GlyphAdjustments*>(&kDefaultAdjustments);
    r.fontSize = 2048;
    r.flags2 = (255u << kGlyphScriptShift) | 3;
    run->clusters[i].word0 = (position & kClusterPositionMask) | kClusterCaretStop;
    run->clusters[i].word1 = kFreshJunction;
    run->count = i + 1;
    // Writes the closing entry ahead of time, which the next record overwrites. For a single
    // append it carries that record's position; appendText corrects it at the end of the text.
    run->clusters[i + 1].word0 = position & kClusterPositionMask;
    run->clusters[i + 1].word1 = kFreshJunction;
}

}  // namespace

// Returns the index of the new record, or -1 when the run already has an error or cannot grow.
int32_t GlyphRun::appendRecord(GlyphRun* run, uint32_t code, uint32_t kind, uint32_t position) {
    if (run->err || !roomFor(run, uint64_t(run->count) + 1)) return -1;
    putRecord(run, code, kind, position);
    return static_cast<int32_t>(run->count - 1);
}

void GlyphRun::appendText(GlyphRun* run, const uint16_t* text, int32_t start, int32_t end, TextDecoder decoder,
                          int32_t firstPosition) {
    if (run->err) return;
    uint64_t codePoints = 0;
    // The first pass only counts and checks. Malformed text is thus found before a record is
    // written, and one reservation serves the whole text. The decoder answers -1 at the end and
    // another negative value for malformed input.
    for (int32_t i = start;;) {
        int32_t c = decoder(text, &i, end);
        if (c == -1) break;
        if (c < 0) {
            recordEngineError(&run->err, kGlyphRunMalformedText);
            return;
        }
        ++codePoints;
    }
    if (!roomFor(run, run->count + codePoints)) return;
    for (int32_t i = start;;) {
        // Taken before the decoder moves on, so a character of two units gets the position of its
        // first unit. With firstPosition 10 and start 4, a character at index 6 gets position 12.
        int32_t at = i;
        int32_t c = decoder(text, &i, end);
        if (c < 0) break;
        putRecord(run, static_cast<uint32_t>(c), kGlyphUnmapped, static_cast<uint32_t>(firstPosition + at - start));
    }
    // The closing entry gets the position just after the text, not that of the last character.
    run->clusters[run->count].word0 = static_cast<uint32_t>(firstPosition + end - start) & kClusterPositionMask;
    run->clusters[run->count].word1 = kFreshJunction;
}

// The gate for changing adjustments: it gives the record a private copy on the first write and
// returns the same copy afterwards. Returns null with an error recorded for a bad index or when
// memory runs out.
GlyphAdjustments* GlyphRun::writableAdjustments(GlyphRun* run, uint32_t index) {
    if (index >= run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return nullptr;
    }
    GlyphRecord& r = run->glyphs[index];
    if (!isDefault(r.adjustments)) return r.adjustments;
    GlyphAdjustments* a = copyAdjustments(run, r.adjustments);
    if (a) r.adjustments = a;
    return a;
}

void GlyphRun::setComponentNumber(GlyphRun* run, uint32_t index, uint32_t value) {
    // An unchanged value must not cost a private copy. A bad index fails this test and is reported
    // by writableAdjustments.
    if (index < run->count && run->glyphs[index].adjustments->componentNumber == value) return;
    if (GlyphAdjustments* a = writableAdjustments(run, index)) a->componentNumber = static_cast<uint16_t>(value);
}

void GlyphRun::setComponentCount(GlyphRun* run, uint32_t index, uint32_t value) {
    if (index < run->count && run->glyphs[index].adjustments->componentCount == value) return;
    if (GlyphAdjustments* a = writableAdjustments(run, index)) a->componentCount = static_cast<uint16_t>(value);
}

// Unlike the neighbouring setters, this one ignores a bad index without an error.
void GlyphRun::setTracking(GlyphRun* run, uint32_t index, int32_t left, int32_t right) {
    if (index >= run->count) return;
    const GlyphAdjustments* now = run->glyphs[index].adjustments;
    // Set before the comparison below, and not cleared here when tracking goes back to zero.
    if (left || right) run->trackingFlag = 1;
    if (now->trackingLeft == left && now->trackingRight == right) return;
    if (GlyphAdjustments* a = writableAdjustments(run, index)) {
        a->trackingLeft = left;
        a->trackingRight = right;
    }
}

// Adds to the present values, whereas setPositions replaces them.
void GlyphRun::adjust(GlyphRun* run, uint32_t index, int32_t dx, int32_t dy, int32_t advance, int32_t yAdvance) {
    if (index >= run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return;
    }
    // The horizontal advance lives in the record itself, so plain kerning leaves the shared
    // adjustments in place.
    run->glyphs[index].advance += advance;
    if (!dx && !dy && !yAdvance) return;
    if (GlyphAdjustments* a = writableAdjustments(run, index)) {
        a->xPlacement += dx;
        a->yPlacement += dy;
        a->yAdvance += yAdvance;
    }
}

void GlyphRun::setPositions(GlyphRun* run, uint32_t index, int32_t xPlacement, int32_t yPlacement, int32_t advance,
                            int32_t yAdvance) {
    if (index >= run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return;
    }
    run->glyphs[index].advance = advance;
    const GlyphAdjustments* now = run->glyphs[index].adjustments;
    // Checked after the advance is stored, so that a change of the advance alone needs no private
    // copy.
    if (now->xPlacement == xPlacement && now->yPlacement == yPlacement && now->yAdvance == yAdvance) return;
    if (GlyphAdjustments* a = writableAdjustments(run, index)) {
        a->xPlacement = xPlacement;
        a->yPlacement = yPlacement;
        a->yAdvance = yAdvance;
    }
}

// Puts n glyphs in place of one. The first takes over the record with its cluster entry and
// component list; the others copy its properties but begin no cluster and offer no caret stop.
// With n == 0 the glyph is removed.
bool GlyphRun::replaceGlyph(GlyphRun* run, uint32_t index, const uint32_t* codes, uint32_t n) {
    if (run->err) return false;
    if (index >= run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    if (n == 0) return removeGlyph(run, index);
    if (!roomFor(run, uint64_t(run->count) + n - 1)) return false;
    // Copies first, so that running out of memory leaves the run unchanged.
    GlyphAdjustments* copies[64];
    GlyphAdjustments** adjusted = copies;
    if (n - 1 > 64) {
        adjusted = static_cast<GlyphAdjustments**>(engineAllocate(run->allocator, (n - 1) * sizeof(void*)));
        if (!adjusted) {
            recordEngineError(&run->err, kGlyphRunMemory);
            return false;
        }
    }
    const GlyphAdjustments* source = run->glyphs[index].adjustments;
    bool ok = true;
    // Makes n - 1 copies, as the first glyph keeps the original adjustments; for n == 1 the loop
    // does not run.
    for (uint32_t k = 0; k + 1 < n; ++k) {
        adjusted[k] = isDefault(source) ? const_cast<GlyphAdjustments*>(source) : copyAdjustments(run, source);
        if (!adjusted[k]) {
            // Only the copies made so far are released; shared adjustments among them are left
            // alone by freeAdjustments.
            for (uint32_t j = 0; j < k; ++j) freeAdjustments(run->allocator, adjusted[j]);
            ok = false;
            break;
        }
    }
    if (ok) {
        uint32_t tail = run->count - index - 1;
        std::memmove(run->glyphs + index + n, run->glyphs + index + 1, tail * sizeof(GlyphRecord));
        // Moves one element more than the records do, for the closing entry. With 5 records, index
        // 1 and n = 3, records 2 to 4 go to 4 to 6 and entries 2 to 5 go to 4 to 7.
        std::memmove(run->clusters + index + n, run->clusters + index + 1, (tail + 1) * sizeof(ClusterEntry));
        GlyphRecord& first = run->glyphs[index];
        first.code = codes[0];
        for (uint32_t k = 1; k < n; ++k) {
            GlyphRecord& r = run->glyphs[index + k];
            r = first;
            r.code = codes[k];
            r.adjustments = adjusted[k - 1];
            // A group or graphic owns its slots, so only the first record may keep them; otherwise
            // they would be freed more than once. For other kinds the copied slots are wanted.
            if ((r.flags & kGlyphKindMask) == kGlyphGroup || (r.flags & kGlyphKindMask) == kGlyphGraphic)
                r.slotA = r.slotB = nullptr;
            run->clusters[index + k].word0 = 0;
            run->clusters[index + k].word1 = kInnerJunction;
        }
        run->count += n - 1;
    }
    if (adjusted != copies) engineFree(run->allocator, adjusted);
    return ok;
}

namespace {

// Builds the list by which a merged glyph remembers the cluster starts inside it. Word 0 is the
// number of pairs, each pair is a carried bit and a cluster entry, and one last carried word
// follows. Three plain records of which the second and third start clusters give 2 pairs in 6
// words. Success with a null list means there is nothing to remember.
bool buildComponents(GlyphRun* run, const uint32_t* indices, uint32_t n, uint32_t** out) {
    *out = nullptr;
    uint64_t pairs = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const GlyphRecord& r = run->glyphs[indices[k]];
        if (r.adjustments->components) pairs += r.adjustments->components[0];
        // The first record's entry is not counted, because it stays in the run as the merged
        // glyph's own entry.
        if (k > 0 && (run->clusters[indices[k]].word0 & (kClusterStart | kClusterWordStart))) ++pairs;
    }
    if (pairs == 0) return true;
    if (pairs > 0x0FFFFFFF) {
        recordEngineError(&run->err, kGlyphRunTooLong);
        return false;
    }
    // The count, two words for each pair and the closing word.
    auto* words = static_cast<uint32_t*>(engineAllocate(run->allocator, (2 * pairs + 2) * sizeof(uint32_t)));
    if (!words) {
        recordEngineError(&run->err, kGlyphRunMemory);
        return false;
    }
    words[0] = static_cast<uint32_t>(pairs);
    uint64_t w = 1;
    uint32_t carried = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const GlyphRecord& r = run->glyphs[indices[k]];
        uint32_t entry = run->clusters[indices[k]].word0;
        if (k > 0 && (entry & (kClusterStart | kClusterWordStart))) {
            words[w++] = carried;
            words[w++] = entry;
            carried = 0;
        }
        if (const uint32_t* own = r.adjustments->components) {
            // The list of a record that was merged before is taken over pair by pair, so the
            // result stays flat however often glyphs are merged. What was carried so far goes into
            // its first pair.
            for (uint32_t c = 0; c < own[0]; ++c) {
                words[w++] = carried | own[1 + 2 * c];
                words[w++] = own[2 + 2 * c];
                carried = 0;
            }
        } else {
            // Bit 0 gets set when a record since the last pair has bit 25 of its flags clear.
            carried |= (~r.flags >> 25) & 1;
        }
    }
    words[w] = carried;
    *out = words;
    return true;
}

// Makes the record at indices[0] the merged glyph; the caller removes the
// others.
bool mergeInto(GlyphRun* run, const uint32_t* indices, uint32_t n, uint32_t code) {
    uint32_t* components = nullptr;
    // Built before anything is released, because it reads the old lists, the first record's
    // included. A failure here leaves the run as it was.
    if (!buildComponents(run, indices, n, &components)) return false;
    bool zeroAdvance = true;
    // The merged glyph has zero advance only if all its parts had; a single spacing part is enough
    // to clear the flag.
    for (uint32_t k = 0; k < n; ++k) zeroAdvance &= (run->glyphs[indices[k]].flags & kGlyphZeroAdvance) != 0;
    GlyphRecord& r = run->glyphs[indices[0]];
    // A merge inside one cluster has no list and thus leaves the shared adjustments in place.
    if (components || r.adjustments->components) {
        GlyphAdjustments* a = GlyphRun::writableAdjustments(run, indices[0]);
        if (!a) {
            engineFree(run->allocator, components);
            return false;
        }
        engineFree(run->allocator, a->components);
        a->components = components;
    }
    r.code = code;
    r.flags = zeroAdvance ? (r.flags | kGlyphZeroAdvance) : (r.flags & ~kGlyphZeroAdvance);
    return true;
}

}  // namespace

// Merges and closes the gap in one step. For several merges in a row, leaving the gaps and closing
// them together saves moving the tail each time.
bool GlyphRun::mergeRange(GlyphRun* run, uint32_t first, uint32_t end, uint32_t code) {
    if (!mergeRangeLeavingGap(run, first, end, code)) return false;
    closeGap(run, first + 1, end, FirstEntry::Remove);
    return true;
}

// Afterwards the run's count is unchanged and records first + 1 up to end are emptied but still in
// place. The caller must remove them, with closeGap or closeGaps, before the run is read as text.
bool GlyphRun::mergeRangeLeavingGap(GlyphRun* run, uint32_t first, uint32_t end, uint32_t code) {
    if (run->err) return false;
    if (first >= end || end > run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    uint32_t local[64];
    uint32_t* indices = local;
    uint32_t n = end - first;
    if (n > 64) {
        indices = static_cast<uint32_t*>(engineAllocate(run->allocator, n * sizeof(uint32_t)));
        if (!indices) {
            recordEngineError(&run->err, kGlyphRunMemory);
            return false;
        }
    }
    for (uint32_t k = 0; k < n; ++k) indices[k] = first + k;
    bool ok = mergeInto(run, indices, n, code);
    if (indices != local) engineFree(run->allocator, indices);
    if (!ok) return false;
    forgetBoundaries(run);
    // Comes after the merge, which still needs the component lists of these records.
    for (uint32_t i = first + 1; i < end; ++i) freeRecordParts(run->allocator, &run->glyphs[i]);
    return true;
}

// Takes the gaps as ascending pairs of start and end and moves each stretch between them once.
// With 10 records and bounds 2, 4, 6, 7, records 4 and 5 go to 2 and 3, records 7 to 9 go to 4 to
// 6, and the count becomes 7. The records in the gaps must be released already.
void GlyphRun::closeGaps(GlyphRun* run, const uint32_t* bounds, uint32_t gapCount) {
    if (gapCount == 0) return;
    forgetBoundaries(run);
    // Records and their entries share indices; entry [count] closes the run
    // and moves with the last stretch.
    uint32_t write = bounds[0];
    for (uint32_t k = 0; k < gapCount; ++k) {
        uint32_t from = bounds[2 * k + 1];
        uint32_t to = k + 1 < gapCount ? bounds[2 * k + 2] : run->count;
        std::memmove(run->glyphs + write, run->glyphs + from, (to - from) * sizeof(GlyphRecord));
        std::memmove(run->clusters + write, run->clusters + from, (to - from) * sizeof(ClusterEntry));
        write += to - from;
    }
    // The stretches carry one entry for each record, so the closing entry is moved on its own,
    // while the old count still tells where it is.
    run->clusters[write] = run->clusters[run->count];
    run->count = write;
}

bool GlyphRun::mergeList(GlyphRun* run, const uint32_t* indices, uint32_t n, uint32_t code) {
    if (run->err) return false;
    for (uint32_t k = 0; k < n; ++k) {
        // The indices must ascend strictly; a duplicate would merge a record with itself and then
        // remove it.
        if (indices[k] >= run->count || (k > 0 && indices[k] <= indices[k - 1])) {
            recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
            return false;
        }
    }
    if (n == 0 || !mergeInto(run, indices, n, code)) return false;
    // Goes from the last index down to the second, so that the indices still to come stay valid.
    // For 2, 5 and 7, record 7 goes first and 5 still names the same record.
    for (uint32_t k = n; k-- > 1;) {
        freeRecordParts(run->allocator, &run->glyphs[indices[k]]);
        closeGap(run, indices[k], indices[k] + 1, FirstEntry::Remove);
    }
    return true;
}

bool GlyphRun::removeGlyph(GlyphRun* run, uint32_t index) {
    if (index >= run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    freeRecordParts(run->allocator, &run->glyphs[index]);
    // The entry at the start of the run outlives its record and passes to the next one. Elsewhere,
    // and for the last remaining record, the entry goes with the record.
    closeGap(run, index, index + 1, index == 0 && run->count > 1 ? FirstEntry::Keep : FirstEntry::Remove);
    return true;
}

// Moves the first one or two records of the range so that they begin at index to; a longer range
// still moves two. A single record moves without its entry, since entries belong to places in the
// run. Of a pair, the second entry moves along, which keeps the junction inside the pair.
bool GlyphRun::moveGlyphs(GlyphRun* run, uint32_t from, uint32_t end, uint32_t to) {
    if (from >= end || end > run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    uint32_t m = end - from >= 2 ? 2 : 1;
    if (to + m > run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    if (to == from) return true;
    forgetBoundaries(run);
    GlyphRecord moved[2] = {run->glyphs[from], m == 2 ? run->glyphs[from + 1] : GlyphRecord{}};
    // Readable even when from is the last record, because the closing entry follows it.
    ClusterEntry second = run->clusters[from + 1];
    if (to < from) {
        // The records passed over move up by m. Moving record 4 to index 1 turns records 1 to 3
        // into 2 to 4, and the free place takes the saved one.
        std::memmove(run->glyphs + to + m, run->glyphs + to, (from - to) * sizeof(GlyphRecord));
        if (m == 2) std::memmove(run->clusters + to + 2, run->clusters + to + 1, (from - to) * sizeof(ClusterEntry));
    } else {
        // Moving towards the end closes the place left behind first. The check of to + m against
        // the count keeps the source of this move inside the array.
        std::memmove(run->glyphs + from, run->glyphs + from + m, (to - from) * sizeof(GlyphRecord));
        if (m == 2) std::memmove(run->clusters + from + 1, run->clusters + from + 2, (to - from) * sizeof(ClusterEntry));
    }
    run->glyphs[to] = moved[0];
    if (m == 2) {
        run->glyphs[to + 1] = moved[1];
        run->clusters[to + 1] = second;
    }
    return true;
}

// Replaces a range by one group record that owns the range as a nested run. The nested records
// keep their adjustments and components; the group gets a copy of the first one's adjustments
// without a component list.
bool GlyphRun::makeGroup(GlyphRun* run, uint32_t first, uint32_t end) {
    if (run->err) return false;
    if (first >= end || end > run->count) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return false;
    }
    uint32_t n = end - first;
    GlyphRun* nested = create(run->allocator, &run->err, run->baseDirection);
    if (!nested) return false;
    auto* metrics = static_cast<int32_t*>(engineAllocateZeroed(run->allocator, 8 * sizeof(int32_t)));
    GlyphAdjustments* groupAdjustments = isDefault(run->glyphs[first].adjustments)
                                             ? const_cast<GlyphAdjustments*>(&kDefaultAdjustments)
                                             : copyAdjustments(run, run->glyphs[first].adjustments);
    // Everything that can fail is done before a record moves, so a failure leaves the run
    // unchanged.
    if (!metrics || !groupAdjustments || !reserve(nested, n)) {
        if (groupAdjustments) freeAdjustments(run->allocator, groupAdjustments);
        engineFree(run->allocator, metrics);
        destroy(nested);
        recordEngineError(&run->err, kGlyphRunMemory);
        return false;
    }
    std::memcpy(nested->glyphs, run->glyphs + first, n * sizeof(GlyphRecord));
    // The extra entry is the one after the range; it serves as the nested run's closing entry.
    std::memcpy(nested->clusters, run->clusters + first, (n + 1) * sizeof(ClusterEntry));
    nested->count = n;
    nested->trackingFlag = run->trackingFlag;
    GlyphRecord group = run->glyphs[first];
    group.flags = (group.flags & ~kGlyphKindMask) | kGlyphGroup;
    group.adjustments = groupAdjustments;
    group.slotA = nested;
    group.slotB = metrics;
    group.code = 0;
    // Overwritten without release, since the nested run now owns what the old record pointed to.
    // The same holds for the records the next call closes over.
    run->glyphs[first] = group;
    closeGap(run, first + 1, end, FirstEntry::Remove);
    return true;
}

namespace {

// Counts (out null) or writes the boundary entries of the run.
uint32_t collectBoundaries(const GlyphRun* run, uint32_t* out, uint32_t at, uint32_t depth) {
    // Covers the entries of records but not the closing one, so the end of the text is not a
    // boundary in the list.
    for (uint32_t i = 0; i < run->count; ++i) {
        const GlyphRecord& g = run->glyphs[i];
        // A group contributes the boundaries of its nested run in place of its own entry. At a
        // nesting depth of 64 it is treated as a plain record, which bounds the recursion.
        if ((g.flags & kGlyphKindMask) == kGlyphGroup && g.slotA && depth < 64) {
            at = collectBoundaries(static_cast<const GlyphRun*>(g.slotA), out, at, depth + 1);
            continue;
        }
        uint32_t entry = run->clusters[i].word0;
        if (entry & kClusterStart) {
            if (out) out[at] = entry;
            ++at;
        }
        // The starts hidden inside a merged glyph are found in the second word of each pair that
        // buildComponents wrote.
        if (const uint32_t* c = g.adjustments->components) {
            for (uint32_t k = 0; k < c[0]; ++k) {
                if (!(c[2 + 2 * k] & kClusterStart)) continue;
                if (out) out[at] = c[2 + 2 * k];
                ++at;
            }
        }
    }
    return at;
}

// Builds the list on first use and keeps it until forgetBoundaries drops it. False means no
// boundaries or no memory, and only the second records an error.
bool boundaryList(GlyphRun* run) {
    if (run->boundaries) return true;
    uint32_t n = collectBoundaries(run, nullptr, 0, 0);
    if (n == 0) return false;
    run->boundaries = static_cast<uint32_t*>(engineAllocate(run->allocator, n * sizeof(uint32_t)));
    if (!run->boundaries) {
        recordEngineError(&run->err, kGlyphRunMemory);
        return false;
    }
    // The second walk takes the same path as the counting one and therefore fills exactly n words.
    collectBoundaries(run, run->boundaries, 0, 0);
    // Scattered ligature components can list positions out of order; the
    // searches need them ascending.
    std::sort(run->boundaries, run->boundaries + n,
              [](uint32_t a, uint32_t b) { return (a & kClusterPositionMask) < (b & kClusterPositionMask); });
    run->boundaryCount = n;
    return true;
}

}  // namespace

namespace {

// Whether a boundary at the position itself counts as past it.
enum class BoundaryMatch : uint8_t { Above, AtOrAbove };

// Index of the first boundary whose position is above position (at or
// above it with BoundaryMatch::AtOrAbove).
uint32_t boundaryIndex(const GlyphRun* run, int32_t position, BoundaryMatch match) {
    // For boundaries at 0, 3 and 7 and position 3 the result is 2 with Above and 1 with AtOrAbove.
    const bool inclusive = match == BoundaryMatch::AtOrAbove;
    uint32_t lo = 0, hi = run->boundaryCount;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        int32_t at = static_cast<int32_t>(run->boundaries[mid] & kClusterPositionMask);
        if (inclusive ? at < position : at <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// Finds the nearest cluster or word start strictly after the position. With boundaries at 0, 3 and
// 7, position 3 gives 7, and position 7 gives -1. A run with fewer than two boundaries has nowhere
// to go and gives -1 as well.
int32_t GlyphRun::nextBoundary(GlyphRun* run, int32_t position, bool words) {
    if (!boundaryList(run) || run->boundaryCount < 2) return -1;
    uint32_t want = words ? kClusterWordStart : kClusterStart;
    for (uint32_t k = boundaryIndex(run, position, BoundaryMatch::Above); k < run->boundaryCount; ++k)
        if (run->boundaries[k] & want) return static_cast<int32_t>(run->boundaries[k] & kClusterPositionMask);
    return -1;
}

int32_t GlyphRun::previousBoundary(GlyphRun* run, int32_t position, bool words) {
    if (!boundaryList(run) || run->boundaryCount < 2) return -1;
    uint32_t want = words ? kClusterWordStart : kClusterStart;
    // The index is that of the first boundary at or above the position, and the loop steps down
    // before it looks, so the position itself is not returned.
    for (uint32_t k = boundaryIndex(run, position, BoundaryMatch::AtOrAbove); k-- > 0;)
        if (run->boundaries[k] & want) return static_cast<int32_t>(run->boundaries[k] & kClusterPositionMask);
    return -1;
}

uint32_t GlyphRun::clusterEnd(const GlyphRun* run, uint32_t index, uint32_t limit) {
    uint32_t i = index + 1;
    while (i < limit && !(run->clusters[i].word0 & kClusterStart)) ++i;
    // Limits the result also when index + 1 is already past the limit.
    return i < limit ? i : limit;
}

// Stops at record 0 even if its entry carries no start flag.
uint32_t GlyphRun::clusterStart(const GlyphRun* run, uint32_t index) {
    while (index > 0 && !(run->clusters[index].word0 & kClusterStart)) --index;
    return index;
}

// Compares the second slots as pointers, so equal content behind two addresses ends the stretch.
uint32_t GlyphRun::fontRunEnd(const GlyphRun* run, uint32_t index, uint32_t limit) {
    uint32_t i = index + 1;
    while (i < limit && run->glyphs[i].slotB == run->glyphs[index].slotB) ++i;
    return i < limit ? i : limit;
}

uint32_t GlyphRun::sizeRunEnd(const GlyphRun* run, uint32_t index, uint32_t limit) {
    uint32_t i = index + 1;
    while (i < limit && run->glyphs[i].fontSize == run->glyphs[index].fontSize) ++i;
    return i < limit ? i : limit;
}

namespace {

// A deep copy of another run's text record: private adjustments with a
// component list of their own.
bool copyTextRecord(GlyphRun* run, const GlyphRecord& from, GlyphRecord* to) {
    *to = from;
    // Set before anything can fail, so that the target does not point at the other run's
    // adjustments. A cleanup that frees the target then does no harm.
    to->adjustments = const_cast<GlyphAdjustments*>(&kDefaultAdjustments);
    if (isDefault(from.adjustments)) return true;
    GlyphAdjustments* a = copyAdjustments(run, from.adjustments);
    if (!a) return false;
    if (const uint32_t* c = from.adjustments->components) {
        // The same size that buildComponents allocated: the count, the pairs and the closing word.
        size_t words = 2 * size_t(c[0]) + 2;
        a->components = static_cast<uint32_t*>(engineAllocate(run->allocator, words * sizeof(uint32_t)));
        if (!a->components) {
            engineFree(run->allocator, a);
            recordEngineError(&run->err, kGlyphRunMemory);
            return false;
        }
        std::memcpy(a->components, c, words * sizeof(uint32_t));
    }
    to->adjustments = a;
    return true;
}

// The highest index below limit whose record holds kept records, or -1.
int32_t lastSubstitutionBelow(const GlyphRun* run, uint32_t limit) {
    for (uint32_t i = std::min(limit, run->count); i-- > 0;) {
        const GlyphAdjustments* a = run->glyphs[i].adjustments;
        if (a->savedGlyphs) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// Replaces a range by copies of another run's records and keeps the old ones for
// restoreSubstitutions. Returns the index after the inserted records, or end when nothing was
// replaced. An empty range is allowed and makes this an insertion.
uint32_t GlyphRun::substituteRange(GlyphRun* run, uint32_t index, uint32_t end, const GlyphRun* other,
                                   uint32_t otherFirst, uint32_t otherEnd) {
    if (run->err) return end;
    bool valid = index <= end && end <= run->count && other && otherFirst < otherEnd && otherEnd <= other->count;
    // Kinds above this limit are refused, because copyTextRecord copies slots as plain pointers
    // and a group or graphic owns what its slots hold.
    for (uint32_t k = otherFirst; valid && k < otherEnd; ++k) valid = kind(other, k) <= kGlyphSubstituteSpace;
    if (!valid) {
        recordEngineError(&run->err, kGlyphRunIndexOutOfRange);
        return end;
    }
    uint32_t n = otherEnd - otherFirst, removed = end - index;
    if (!roomFor(run, uint64_t(run->count) - removed + n)) return end;
    GlyphRun* kept = create(run->allocator, &run->err, run->baseDirection);
    if (!kept) return end;
    auto* copies = static_cast<GlyphRecord*>(engineAllocate(run->allocator, n * sizeof(GlyphRecord)));
    bool ok = copies && reserve(kept, removed ? removed : 1);
    uint32_t made = 0;
    for (; ok && made < n; ++made) ok = copyTextRecord(run, other->glyphs[otherFirst + made], &copies[made]);
    // The first copy has to hold the kept run, so it needs adjustments of its own even when all
    // values are the defaults.
    if (ok && isDefault(copies[0].adjustments)) {
        copies[0].adjustments = copyAdjustments(run, &kDefaultAdjustments);
        ok = copies[0].adjustments != nullptr;
        // Puts a valid pointer back, as the cleanup below reads through the adjustments of every
        // copy.
        if (!ok) copies[0].adjustments = const_cast<GlyphAdjustments*>(&kDefaultAdjustments);
    }
    if (!ok) {
        recordEngineError(&run->err, kGlyphRunMemory);
        // made also counts the copy that failed; its adjustments are the shared ones, so freeing
        // it does nothing.
        for (uint32_t k = 0; copies && k < made; ++k) freeAdjustments(run->allocator, copies[k].adjustments);
        engineFree(run->allocator, copies);
        destroy(kept);
        return end;
    }
    copies[0].adjustments->savedGlyphs = kept;
    // Tells the way back how many records from here on stand in for the kept ones.
    copies[0].adjustments->savedCount = static_cast<int32_t>(n);
    // The replaced records move, with their entries, into the kept run.
    std::memcpy(kept->glyphs, run->glyphs + index, removed * sizeof(GlyphRecord));
    // Includes the entry after the range, which closes the kept run.
    std::memcpy(kept->clusters, run->clusters + index, (removed + 1) * sizeof(ClusterEntry));
    kept->count = removed;
    kept->trackingFlag = run->trackingFlag;
    // Saved now, because the entry at index is overwritten below by one of the other run.
    uint32_t junctionBefore = run->clusters[index].word1;
    std::memmove(run->glyphs + index + n, run->glyphs + end, (run->count - end) * sizeof(GlyphRecord));
    std::memmove(run->clusters + index + n, run->clusters + end, (run->count - end + 1) * sizeof(ClusterEntry));
    std::memcpy(run->glyphs + index, copies, n * sizeof(GlyphRecord));
    std::memcpy(run->clusters + index, other->clusters + otherFirst, n * sizeof(ClusterEntry));
    // The junction before the range belongs to the text around it.
    run->clusters[index].word1 = junctionBefore;
    engineFree(run->allocator, copies);
    if (run->lastSubstitution > static_cast<int32_t>(index))
        run->lastSubstitution += static_cast<int32_t>(n) - static_cast<int32_t>(removed);
    else
        run->lastSubstitution = static_cast<int32_t>(index);
    run->count = run->count - removed + n;
    return index + n;
}

int32_t GlyphRun::restoreSubstitutions(GlyphRun* run, uint32_t from) {
    // Returns at once when no substitution is recorded at from or after it; a lastSubstitution of
    // -1 always ends here.
    if (run->err || run->lastSubstitution < static_cast<int32_t>(from)) return 0;
    int64_t delta = 0;
    // Works from the end backwards, so that a change in length does not shift the places still to
    // be visited.
    for (uint32_t i = std::min(static_cast<uint32_t>(run->lastSubstitution) + 1, run->count); i-- > from;) {
        GlyphAdjustments* a = run->glyphs[i].adjustments;
        if (!a->savedGlyphs) continue;
        GlyphRun* kept = a->savedGlyphs;
        // Limited to the records that are left, as the run may have become shorter since the
        // substitution.
        uint32_t n = std::min(static_cast<uint32_t>(std::max(a->savedCount, 1)), run->count - i);
        uint32_t back = kept->count;
        if (!roomFor(run, uint64_t(run->count) - n + back)) return static_cast<int32_t>(delta);
        // Detached first; otherwise freeRecordParts would destroy the kept run together with the
        // record that holds it.
        a->savedGlyphs = nullptr;
        a->savedCount = 0;
        for (uint32_t k = i; k < i + n; ++k) freeRecordParts(run->allocator, &run->glyphs[k]);
        std::memmove(run->glyphs + i + back, run->glyphs + i + n, (run->count - i - n) * sizeof(GlyphRecord));
        std::memmove(run->clusters + i + back, run->clusters + i + n, (run->count - i - n + 1) * sizeof(ClusterEntry));
        std::memcpy(run->glyphs + i, kept->glyphs, back * sizeof(GlyphRecord));
        // Copies the entries of the records but not the kept run's closing one; the entry after
        // the range is the run's own and was moved just before.
        std::memcpy(run->clusters + i, kept->clusters, back * sizeof(ClusterEntry));
        run->count = run->count - n + back;
        kept->count = 0;  // its records are back in the run
        destroy(kept);
        // Sums up the change in length for the caller. Bringing back 3 records for 1 adds 2.
        delta += int64_t(back) - n;
    }
    // Everything from here on is restored, so the next candidate can only lie below from.
    run->lastSubstitution = lastSubstitutionBelow(run, from);
    return static_cast<int32_t>(delta);
}

}  // namespace tuvo
