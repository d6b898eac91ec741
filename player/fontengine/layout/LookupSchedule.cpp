/*
 * Turns a script, a language and a list of feature tags into the ordered list of lookups to run
 * from a GSUB or GPOS table. selectLanguageSystem walks from the script list to a language system
 * and copies the lookup indices of its features into a set; buildLookupSchedule then picks the
 * requested features out of that set and flattens them into offsets sorted by lookup index. The
 * set has to exist before the schedule, and the caller destroys both. Failures go to the error
 * word, often beside a partial or empty result. The coverage and class searches at the end stand
 * apart and work directly on the table.
 */
#include "player/fontengine/layout/LookupSchedule.h"
#include "player/fontengine/layout/TableRead.h"

namespace tuvo {

namespace {

constexpr uint32_t kTagDFLT = fontTag('D', 'F', 'L', 'T');
// As a language tag this skips the search by tag and goes straight to the script's default
// language system; the upper-case tag above is the fallback script instead.
constexpr uint32_t kTagDflt = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kTagVert = fontTag('v', 'e', 'r', 't');
constexpr uint32_t kTagVrt2 = fontTag('v', 'r', 't', '2');

// Fills one entry from FeatureList record 'index'; an index beyond the
// list, a null Feature offset or a feature without lookups leave it empty,
// and so do a lookup array that runs past the table's end and one that
// would take the set past its budget (each with its code).
void readFeatureLookups(const EngineAllocator* allocator, int32_t* err, FontTableReader* table,
                        uint32_t featureList, uint32_t index, FeatureEntry* entry, uint32_t* budget) {
    *entry = {0, 0, nullptr};
    // The list is a 16-bit count followed by 6-byte records, a 4-byte tag and a 2-byte offset from
    // the list's start. Index 2 has its record at featureList + 14 and its offset field at + 18.
    uint32_t count = readTableU16(table, err, featureList);
    if (index >= count) return;
    uint32_t record = featureList + 2 + 6 * index;
    uint32_t featureOffset = readTableU16(table, err, record + 4);
    if (featureOffset == 0) return;
    uint32_t feature = featureList + featureOffset;
    uint32_t lookupCount = readTableU16(table, err, feature + 2);
    if (lookupCount == 0) return;
    // Computed in 64 bits so that the sum cannot wrap and pass. The indices start 4 bytes into the
    // feature, so three lookups need feature + 10 to lie within the table.
    if (uint64_t(feature) + 4 + 2 * uint64_t(lookupCount) > table->length()) {
        recordEngineError(err, kLayoutLookupIndicesBeyondTable);
        return;
    }
    // The budget is shared by the features of one set. Comparing before subtracting keeps the
    // unsigned remainder from wrapping to a huge allowance.
    if (lookupCount > *budget) {
        recordEngineError(err, kLayoutLookupIndicesBudget);
        return;
    }
    *budget -= lookupCount;
    auto* lookups = static_cast<uint16_t*>(engineAllocate(allocator, lookupCount * sizeof(uint16_t)));
    if (!lookups) {
        recordEngineError(err, kLayoutLookupIndicesMemory);
        return;
    }
    // The indices before i are already in order. For 5, 9, 7 the 9 moves up one slot and 7 lands
    // between them. buildLookupSchedule relies on this order when a single feature contributes.
    for (uint32_t i = 0; i < lookupCount; ++i) {
        auto value = static_cast<uint16_t>(readTableU16(table, err, feature + 4 + 2 * i));
        // Insertion sort: fonts almost always store them ascending already.
        uint32_t j = i;
        while (j > 0 && lookups[j - 1] > value) {
            lookups[j] = lookups[j - 1];
            --j;
        }
        lookups[j] = value;
    }
    // The entry is filled only once its array is complete. Every earlier return leaves tag 0,
    // which no request matches because buildLookupSchedule skips zero tags.
    entry->tag = table->readU32(err, record);
    entry->lookupCount = static_cast<uint16_t>(lookupCount);
    entry->lookups = lookups;
}

// Binary search of count sorted entries; index k's glyph comes from load(k).
// The index of the glyph, or kNotCovered.
template <typename Load>
uint32_t searchGlyphs(uint32_t count, uint32_t glyph, Load load) {
    // Signed bounds matter: a count of 0 makes hi -1 and the loop never runs, and hi may also drop
    // to -1 when the glyph sorts before the first entry.
    int32_t lo = 0, hi = static_cast<int32_t>(count) - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        uint32_t g = load(static_cast<uint32_t>(mid));
        if (glyph < g)
            hi = mid - 1;
        else if (glyph > g)
            lo = mid + 1;
        else
            return static_cast<uint32_t>(mid);
    }
    return kNotCovered;
}

// The same over ranges: range(k, &start, &end) gives record k's inclusive
// glyph range; the record's index or -1.
template <typename Range>
int32_t searchRanges(uint32_t count, uint32_t glyph, Range range) {
    int32_t lo = 0, hi = static_cast<int32_t>(count) - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        uint32_t start, end;
        range(static_cast<uint32_t>(mid), &start, &end);
        if (glyph < start)
            hi = mid - 1;
        else if (glyph > end)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

// Signed binary search over 'count' 6-byte records at 'first' whose first
// two fields are an inclusive glyph range; the record offset or 0.
uint32_t findRangeRecord(FontTableReader* table, int32_t* err, uint32_t first, uint32_t count, uint32_t glyph) {
    int32_t k;
    if (const uint8_t* records = tableSpan(table, first, 6 * uint64_t(count))) {
        // The whole array lies in the table: plain loads.
        k = searchRanges(count, glyph, [records](uint32_t i, uint32_t* start, uint32_t* end) {
            *start = loadU16(records + 6 * i);
            *end = loadU16(records + 6 * i + 2);
        });
    } else {
        // Without a span over the whole array, each probed field goes through the table reader,
        // which gets the error word.
        k = searchRanges(count, glyph, [&](uint32_t i, uint32_t* start, uint32_t* end) {
            *start = readTableU16(table, err, first + 6 * i);
            *end = readTableU16(table, err, first + 6 * i + 2);
        });
    }
    // 0 can stand for "none" because both callers pass a first record that lies 4 bytes past a
    // subtable's start. Record 3 gives first + 18.
    return k < 0 ? 0 : first + 6 * static_cast<uint32_t>(k);
}

}  // namespace

// Accepts null and sets that were only partly built. The allocator is read from the set itself, so
// the set has to be freed last.
void LayoutFeatureSet::destroy(LayoutFeatureSet* set) {
    if (!set) return;
    for (uint32_t i = 0; i < set->featureCount && set->features; ++i) engineFree(set->allocator, set->features[i].lookups);
    engineFree(set->allocator, set->features);
    engineFree(set->allocator, set);
}

void LookupSchedule::destroy(LookupSchedule* schedule) {
    if (!schedule) return;
    engineFree(schedule->allocator, schedule->lookupOffsets);
    engineFree(schedule->allocator, schedule->featurePositions);
    engineFree(schedule->allocator, schedule);
}

// An empty schedule is a plain false, while a missing schedule or allocator also records an error.
bool LookupSchedule::hasLookups(const EngineAllocator* allocator, int32_t* err, const LookupSchedule* schedule) {
    if (!allocator || !schedule) {
        recordEngineError(err, kLayoutHasLookupsWithoutSchedule);
        return false;
    }
    return schedule->count != 0;
}

// An exact match ends the search at once, even if its offset is 0, so such a script does not fall
// back. The DFLT record may come before or after, hence it is only remembered until the scan ends.
// The result is relative to the script list.
uint32_t findScriptOffset(FontTableReader* table, int32_t* err, uint32_t scriptList, uint32_t scriptTag,
                          ScriptFallback fallback) {
    uint32_t count = readTableU16(table, err, scriptList);
    uint32_t dflt = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = scriptList + 2 + 6 * i;
        uint32_t tag = table->readU32(err, record);
        if (tag == scriptTag) return readTableU16(table, err, record + 4);
        if (tag == kTagDFLT && dflt == 0) dflt = readTableU16(table, err, record + 4);
    }
    return fallback == ScriptFallback::Default ? dflt : 0;
}

// Asks for the exact tag only; a DFLT script does not count as a match. A null table gives false
// without an error.
bool scriptHasTag(const EngineAllocator*, int32_t* err, FontTableReader* table, uint32_t scriptTag) {
    if (!table) return false;
    uint32_t scriptList = readTableU16(table, err, 4);
    uint32_t count = readTableU16(table, err, scriptList);
    for (uint32_t i = 0; i < count; ++i)
        if (table->readU32(err, scriptList + 2 + 6 * i) == scriptTag) return true;
    return false;
}

// The result is the position of the first record with the tag in the whole feature list, the same
// kind of index readFeatureLookups takes. Position 0 is valid, so none is -1.
int32_t findLangSysOffset(FontTableReader* table, int32_t* err, uint32_t featureList, uint32_t featureTag) {
    if (featureList == 0) return -1;
    uint32_t count = readTableU16(table, err, featureList);
    for (uint32_t i = 0; i < count; ++i)
        if (table->readU32(err, featureList + 2 + 6 * i) == featureTag) return static_cast<int32_t>(i);
    return -1;
}

// Null comes back only for missing arguments or when the set itself cannot be allocated. Later
// failures return the zeroed set as far as it was filled, which reads as having no features, so
// callers must look at the error word to tell the cases apart. The caller releases it with
// LayoutFeatureSet::destroy.
LayoutFeatureSet* selectLanguageSystem(const EngineAllocator* allocator, int32_t* err, FontTableReader* table,
                                       uint32_t scriptTag, uint32_t languageTag, bool vertical) {
    if (!allocator || !table) {
        recordEngineError(err, kLayoutSelectWithoutTable);
        return nullptr;
    }
    auto* set = static_cast<LayoutFeatureSet*>(engineAllocateZeroed(allocator, sizeof(LayoutFeatureSet)));
    if (!set) {
        recordEngineError(err, kLayoutFeatureSetMemory);
        return nullptr;
    }
    set->allocator = allocator;
    set->scriptTag = scriptTag;
    set->languageTag = languageTag;
    // The table header holds the offsets of the script, feature and lookup lists at bytes 4, 6 and
    // 8, each from the table's start.
    uint32_t scriptList = readTableU16(table, err, 4);
    uint32_t featureList = readTableU16(table, err, 6);
    set->lookupListOffset = readTableU16(table, err, 8);
    uint32_t scriptOffset = findScriptOffset(table, err, scriptList, scriptTag, ScriptFallback::Default);
    if (scriptOffset == 0) return set;
    uint32_t script = scriptList + scriptOffset;
    uint32_t langSys = 0;
    if (languageTag != kTagDflt) {
        uint32_t count = readTableU16(table, err, script + 2);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t record = script + 4 + 6 * i;
            if (table->readU32(err, record) != languageTag) continue;
            uint32_t offset = readTableU16(table, err, record + 4);
            if (offset != 0) langSys = script + offset;
            break;  // a null offset falls back to the default language system
        }
    }
    // 0 means no language system was chosen yet, either because the default was asked for, the tag
    // is absent or its offset is null. The script's first field is its default; if that is null
    // too, the set stays empty.
    if (langSys == 0) {
        uint32_t offset = readTableU16(table, err, script);
        if (offset == 0) return set;
        langSys = script + offset;
    }
    uint32_t featureCount = readTableU16(table, err, langSys + 4);
    // One spare entry for "vrt2".
    auto* entries = static_cast<FeatureEntry*>(engineAllocateZeroed(allocator, (featureCount + 1) * sizeof(FeatureEntry)));
    if (!entries) {
        recordEngineError(err, kLayoutFeatureEntriesMemory);
        return set;
    }
    // Attached before the loop fills the entries, so destroying the set also reaches their lookup
    // arrays. Zeroed memory makes unfilled entries read as empty.
    set->features = entries;
    set->featureCount = static_cast<uint16_t>(featureCount);
    bool hasVert = false;
    uint32_t budget = kFeatureSetLookupBudget;
    for (uint32_t i = 0; i < featureCount; ++i) {
        uint32_t index = readTableU16(table, err, langSys + 6 + 2 * i);
        readFeatureLookups(allocator, err, table, featureList, index, &entries[i], &budget);
        // The tag is set only for entries that received lookups, so a "vert" feature without any
        // counts as absent and lets "vrt2" step in.
        if (entries[i].tag == kTagVert) hasVert = true;
    }
    if (vertical && !hasVert) {
        // Searches the table's whole feature list, not just the features this language system
        // names.
        int32_t vrt2 = findLangSysOffset(table, err, featureList, kTagVrt2);
        if (vrt2 >= 0) {
            // The count is stored in 16 bits: 65535 features plus one would be stored as 0 and
            // hide them all.
            if (featureCount + 1 > 0xFFFF) {
                recordEngineError(err, kLayoutVrt2CountOverflow);
            } else {
                readFeatureLookups(allocator, err, table, featureList, static_cast<uint32_t>(vrt2),
                                   &entries[featureCount], &budget);
                set->featureCount = static_cast<uint16_t>(featureCount + 1);
            }
        }
    }
    return set;
}

// Null is returned only for missing arguments or when the schedule itself cannot be allocated;
// other failures return an empty one. Two passes over the tags first size the work list and then
// fill it.
LookupSchedule* buildLookupSchedule(const EngineAllocator* allocator, int32_t* err, FontTableReader* table,
                                    const LayoutFeatureSet* set, const uint32_t* featureTags, uint32_t tagCount) {
    if (!allocator || !set || !table) {
        recordEngineError(err, kLayoutScheduleWithoutSet);
        return nullptr;
    }
    auto* schedule = static_cast<LookupSchedule*>(engineAllocateZeroed(allocator, sizeof(LookupSchedule)));
    if (!schedule) {
        recordEngineError(err, kLayoutScheduleMemory);
        return nullptr;
    }
    schedule->allocator = allocator;
    // The contributing entry of each requested tag, and the total.
    uint64_t total = 0;
    uint32_t contributing = 0;
    for (uint32_t t = 0; t < tagCount; ++t) {
        if (featureTags[t] == 0) continue;
        for (uint32_t f = 0; f < set->featureCount; ++f) {
            // The first entry with the tag decides, even if a later one shares it. The filling
            // pass below must choose the same way, or n would differ from the total the work list
            // was sized for.
            if (set->features[f].tag != featureTags[t]) continue;
            if (set->features[f].lookupCount > 0) {
                total += set->features[f].lookupCount;
                ++contributing;
            }
            break;
        }
    }
    if (total == 0) return schedule;
    // Work list of (lookup index << 32 | feature position).
    auto* work = static_cast<uint64_t*>(engineAllocate(allocator, total * sizeof(uint64_t)));
    if (!work) {
        recordEngineError(err, kLayoutScheduleWorkMemory);
        return schedule;
    }
    uint32_t n = 0;
    for (uint32_t t = 0; t < tagCount; ++t) {
        if (featureTags[t] == 0) continue;
        for (uint32_t f = 0; f < set->featureCount; ++f) {
            const FeatureEntry& e = set->features[f];
            if (e.tag != featureTags[t]) continue;
            // The low half keeps the position in the caller's tag list, not in the set. Lookup 7
            // requested by the tag at position 2 becomes 0x700000002.
            for (uint32_t k = 0; k < e.lookupCount; ++k) work[n++] = (uint64_t(e.lookups[k]) << 32) | t;
            break;
        }
    }
    // One contributing feature is already ascending from readFeatureLookups, so only two or more
    // need merging.
    if (contributing >= 2) {
        // Stable by lookup index: equal lookups keep the caller's order.
        for (uint32_t i = 1; i < n; ++i) {
            // Only the upper halves are compared. If tag 0 brings lookup 5 and tag 1 brings 3 and
            // 5, the order becomes 3 for tag 1, 5 for tag 0, 5 for tag 1; a shared lookup stays
            // listed once per tag.
            uint64_t v = work[i];
            uint32_t j = i;
            while (j > 0 && (work[j - 1] >> 32) > (v >> 32)) {
                work[j] = work[j - 1];
                --j;
            }
            work[j] = v;
        }
    }
    schedule->lookupOffsets = static_cast<uint32_t*>(engineAllocate(allocator, n * sizeof(uint32_t)));
    schedule->featurePositions = static_cast<uint32_t*>(engineAllocate(allocator, n * sizeof(uint32_t)));
    // The two arrays are parallel, so they are kept or dropped together. Clearing the pointers
    // stops LookupSchedule::destroy from freeing them a second time, and count is still 0.
    if (!schedule->lookupOffsets || !schedule->featurePositions) {
        recordEngineError(err, kLayoutScheduleArraysMemory);
        engineFree(allocator, schedule->lookupOffsets);
        engineFree(allocator, schedule->featurePositions);
        schedule->lookupOffsets = schedule->featurePositions = nullptr;
        engineFree(allocator, work);
        return schedule;
    }
    uint32_t lookupList = set->lookupListOffset;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t index = static_cast<uint32_t>(work[i] >> 32);
        // The list is a 16-bit count followed by 16-bit offsets from its own start, so index 3 is
        // read at lookupList + 8. The stored sum is an offset from the table's start.
        schedule->lookupOffsets[i] = lookupList + readTableU16(table, err, lookupList + 2 + 2 * index);
        schedule->featurePositions[i] = static_cast<uint32_t>(work[i] & 0xFFFFFFFF);
    }
    // Set last, so a nonzero count implies that both arrays are filled.
    schedule->count = n;
    engineFree(allocator, work);
    return schedule;
}

// Format 1 lists glyphs, and the position found is the index itself. The searches need ascending
// entries; an unsorted table can miss a glyph, but the search still ends.
uint32_t coverageIndex(FontTableReader* table, int32_t* err, uint32_t glyph, uint32_t coverage) {
    uint32_t format = readTableU16(table, err, coverage);
    uint32_t count = readTableU16(table, err, coverage + 2);
    if (format == 1) {
        if (const uint8_t* glyphs = tableSpan(table, coverage + 4, 2 * uint64_t(count)))
            return searchGlyphs(count, glyph, [glyphs](uint32_t k) { return loadU16(glyphs + 2 * k); });
        return searchGlyphs(count, glyph,
                            [&](uint32_t k) { return readTableU16(table, err, coverage + 4 + 2 * k); });
    }
    if (format == 2) {
        uint32_t record = findRangeRecord(table, err, coverage + 4, count, glyph);
        if (record == 0) return kNotCovered;
        // The record's third field is the index of the range's first glyph. A range 10 to 20 with
        // index 5 gives glyph 13 the index 5 + 13 - 10 = 8, kept to 16 bits.
        return (readTableU16(table, err, record + 4) + glyph - readTableU16(table, err, record)) & 0xFFFF;
    }
    recordEngineError(err, kLayoutCoverageFormat);
    return kNotCovered;
}

// Glyphs the definition does not list belong to class 0, which is also the answer for an unknown
// format, there with an error recorded.
uint32_t classOf(FontTableReader* table, int32_t* err, uint32_t glyph, uint32_t classDef) {
    uint32_t format = readTableU16(table, err, classDef);
    if (format == 1) {
        uint32_t start = readTableU16(table, err, classDef + 2);
        uint32_t count = readTableU16(table, err, classDef + 4);
        // Testing glyph < start first keeps the unsigned subtraction from wrapping. With start 30
        // and count 4, glyph 32 reads its class at classDef + 10 and glyph 34 is already outside.
        if (glyph < start || glyph - start >= count) return 0;
        return readTableU16(table, err, classDef + 6 + 2 * (glyph - start));
    }
    if (format == 2) {
        uint32_t count = readTableU16(table, err, classDef + 2);
        uint32_t record = findRangeRecord(table, err, classDef + 4, count, glyph);
        return record == 0 ? 0 : readTableU16(table, err, record + 4);
    }
    recordEngineError(err, kLayoutClassFormat);
    return 0;
}

}  // namespace tuvo
