/*
 * Files font names into linked lists indexed by script code or by fallback class, then hands them
 * out one at a time as candidates for a character. Registration comes first: the add functions go
 * through nameAppend, which finds or makes the bucket for a locale and puts the name at its tail.
 * An iterator then borrows the cache, takes the character's class from fallbackClassOf, and uses
 * advance to keep one name pending until both walks run dry. The cache must therefore outlive its
 * iterators, and names must outlive the cache, since lists hold only pointers to them.
 */
#include "player/fontengine/layout/FontCache.h"

#include <initializer_list>

namespace tuvo {
namespace {

// Block starts with their fallback class, ascending; the class of a code
// point is that of the last start not above it.
struct ClassRange {
    // 32 bits wide because the later starts lie above 0xFFFF.
    uint32_t start;
    uint8_t fallbackClass;
};

// The starts must stay ascending, because fallbackClassOf searches by halving. A class may recur:
// 0x0600, 0x0750 and 0x08A0 all give 6, so separate blocks share one list. Each class must stay
// below kFallbackClassCount, or the walk skips its lists.
const ClassRange kClassRanges[] = {
    {0x0000, 0},   {0x0370, 1},   {0x0400, 2},   {0x0530, 3},   {0x0590, 5},   {0x0600, 6},   {0x0700, 7},
    {0x0750, 6},   {0x0780, 8},   {0x07C0, 9},   {0x0800, 74},  {0x08A0, 6},   {0x0900, 10},  {0x0980, 11},
    {0x0A00, 12},  {0x0A80, 13},  {0x0B00, 14},  {0x0B80, 15},  {0x0C00, 16},  {0x0C80, 17},  {0x0D00, 18},
    {0x0D80, 19},  {0x0E00, 20},  {0x0E80, 21},  {0x0F00, 22},  {0x1000, 23},  {0x10A0, 4},   {0x1100, 24},
    {0x1200, 25},  {0x13A0, 26},  {0x1400, 27},  {0x1680, 28},  {0x16A0, 29},  {0x1700, 30},  {0x1720, 31},
    {0x1740, 32},  {0x1760, 33},  {0x1780, 34},  {0x1800, 35},  {0x18B0, 27},  {0x1900, 36},  {0x1950, 37},
    {0x1980, 38},  {0x19E0, 34},  {0x1A00, 39},  {0x1A20, 40},  {0x1AB0, 0},   {0x1B00, 41},  {0x1B80, 42},
    {0x1BC0, 43},  {0x1C80, 2},   {0x1CC0, 42},  {0x1CD0, 10},  {0x1D00, 0},   {0x1F00, 1},   {0x2000, 44},
    {0x2070, 45},  {0x20A0, 46},  {0x20D0, 0},   {0x2100, 45},  {0x2190, 46},  {0x2200, 47},  {0x2300, 46},
    {0x2440, 48},  {0x2460, 60},  {0x2500, 46},  {0x27C0, 47},  {0x27F0, 46},  {0x2800, 49},  {0x2900, 46},
    {0x2980, 47},  {0x2B00, 46},  {0x2C00, 50},  {0x2C60, 0},   {0x2C80, 1},   {0x2D00, 4},   {0x2D30, 51},
    {0x2D80, 25},  {0x2DE0, 2},   {0x2E00, 44},  {0x2E80, 52},  {0x2F00, 53},  {0x2FE0, 73},  {0x2FF0, 54},
    {0x3000, 55},  {0x3040, 56},  {0x3100, 57},  {0x3130, 24},  {0x3190, 58},  {0x31A0, 57},  {0x31C0, 59},
    {0x31F0, 56},  {0x3200, 24},  {0x3220, 60},  {0x3260, 24},  {0x3280, 60},  {0x3300, 55},  {0x3400, 61},
    {0x4DC0, 62},  {0x4E00, 61},  {0xA000, 63},  {0xA4D0, 64},  {0xA500, 65},  {0xA640, 2},   {0xA6A0, 66},
    {0xA700, 0},   {0xA800, 67},  {0xA830, 10},  {0xA840, 68},  {0xA880, 69},  {0xA8E0, 10},  {0xA900, 70},
    {0xA930, 71},  {0xA960, 24},  {0xA980, 71},  {0xA9E0, 23},  {0xAA00, 43},  {0xAB00, 25},  {0xAB30, 0},
    {0xAB70, 26},  {0xABC0, 43},  {0xAC00, 24},  {0xD800, 73},  {0xF900, 61},  {0xFB00, 0},   {0xFB1D, 5},
    {0xFB50, 6},   {0xFE00, 73},  {0xFE10, 72},  {0xFE20, 0},   {0xFE30, 55},  {0xFE70, 6},   {0xFF00, 55},
    {0xFFA0, 24},  {0xFFE0, 55},  {0xFFF0, 73},  {0x10000, 74}, {0x10190, 45}, {0x101D0, 74}, {0x1D000, 91},
    {0x1D100, 74}, {0x1D300, 92}, {0x1D360, 93}, {0x1D380, 74}, {0x1D400, 47}, {0x1D800, 74}, {0x1F000, 94},
    {0x1F030, 95}, {0x1F0A0, 46}, {0x1F100, 60}, {0x1F300, 97}, {0x20000, 96}, {0xE0000, 73}, {0x110000, 73},
};

// Buckets go in at the head, since they are found by locale and their order has no effect, but
// names go in at the tail, so registration order is the order of preference. A name already in the
// bucket is added again, not merged. On a failed allocation the error lands in cache->err and
// false is returned.
bool nameAppend(FontCache* cache, FallbackBucket** list, const LocaleRecord* locale, const FontNameRecord* name) {
    FallbackBucket* bucket = *list;
    while (bucket && bucket->locale != locale) bucket = bucket->next;
    if (!bucket) {
        bucket = static_cast<FallbackBucket*>(engineAllocateZeroed(cache->allocator, sizeof(FallbackBucket)));
        if (!bucket) {
            recordEngineError(&cache->err, kFontCacheMemory);
            return false;
        }
        bucket->locale = locale;
        bucket->next = *list;
        *list = bucket;
    }
    // If this allocation fails, a bucket made just above stays linked with no names, which the
    // walk treats like a missing bucket.
    auto* node = static_cast<FallbackNameNode*>(engineAllocateZeroed(cache->allocator, sizeof(FallbackNameNode)));
    if (!node) {
        recordEngineError(&cache->err, kFontCacheMemory);
        return false;
    }
    node->name = name;
    FallbackNameNode** tail = &bucket->names;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return true;
}

// The callback runs once per node, not once per distinct name, so a record filed in several lists
// is handed over several times.
void freeNames(const EngineAllocator* allocator, FallbackNameNode* node, void (*perName)(const FontNameRecord*)) {
    while (node) {
        // Read before the node is released, as the link lives inside it.
        FallbackNameNode* next = node->next;
        if (perName) perName(node->name);
        engineFree(allocator, node);
        node = next;
    }
}

void freeBuckets(const EngineAllocator* allocator, FallbackBucket* bucket, void (*perName)(const FontNameRecord*)) {
    while (bucket) {
        FallbackBucket* next = bucket->next;
        freeNames(allocator, bucket->names, perName);
        engineFree(allocator, bucket);
        bucket = next;
    }
}

// Null means either no bucket for this locale or an empty one; advance moves on to the parent
// locale in both cases.
FallbackNameNode* bucketFor(FallbackBucket* list, const LocaleRecord* locale) {
    for (; list; list = list->next)
        if (list->locale == locale) return list->names;
    return nullptr;
}

// Moves the walk on until a name is pending or every list is done.
void advance(FallbackFontIterator* it) {
    // Does nothing while a name is pending, so a list is used up before the walk goes on to the
    // next locale.
    while (!it->pending) {
        bool scripts = it->script < kFallbackScriptCount;
        // Keeps the class index within the array once the script phase is over.
        if (!scripts && it->fallbackClass >= kFallbackClassCount) return;
        if (it->cursorDone) {
            // The class phase comes last, so a spent cursor here ends the walk with pending still
            // null, which hasNext reports as the end.
            if (!scripts) return;
            // Switches from script lists to class lists and starts the locale chain again from the
            // requested locale.
            it->script = kFallbackScriptCount;
            it->cursor = it->locale;
            it->cursorDone = false;
            continue;
        }
        FallbackBucket* list = scripts ? it->cache->scripts[it->script] : it->cache->classes[it->fallbackClass];
        it->pending = bucketFor(list, it->cursor);
        // Steps to the parent at once, so that when the pending list runs out, the next call
        // resumes one locale further up.
        it->cursor = parentLocaleRecord(it->cursor);
        if (!it->cursor) it->cursorDone = true;
    }
}

}  // namespace

uint32_t fallbackClassOf(uint32_t c) {
    // A shortcut only: the table's first range gives 0 as well, up to U+036F.
    if (c < 0x100) return 0;
    uint32_t lo = 0, hi = sizeof kClassRanges / sizeof kClassRanges[0];
    // Throughout, the start at lo is not above c, and hi is either the table's end or an entry
    // whose start is above c. U+0905 ends at the entry 0x0900 and gives 10; a value past 0x110000
    // ends at the last entry and gives 73.
    while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (kClassRanges[mid].start <= c)
            lo = mid;
        else
            hi = mid;
    }
    return kClassRanges[lo].fallbackClass;
}

FontCache* FontCache::create(const EngineAllocator* allocator, int32_t* err, FallbackFontOwner* owner) {
    // The zeroed block stands in for a constructor: every list starts empty and err starts at 0.
    auto* cache = static_cast<FontCache*>(engineAllocateZeroed(allocator, sizeof(FontCache)));
    if (!cache) {
        recordEngineError(err, kFontCacheMemory);
        return nullptr;
    }
    cache->allocator = allocator;
    cache->owner = owner;
    return cache;
}

void FontCache::addScriptFallback(FontCache* cache, uint32_t script, const LocaleRecord* locale,
                                  const FontNameRecord* name) {
    // An out-of-range code is dropped without recording an error.
    if (script >= kFallbackScriptCount) return;
    nameAppend(cache, &cache->scripts[script], locale, name);
}

void FontCache::addClassFallback(FontCache* cache, uint32_t fallbackClass, const LocaleRecord* locale,
                                 const FontNameRecord* name) {
    if (fallbackClass >= kFallbackClassCount) return;
    nameAppend(cache, &cache->classes[fallbackClass], locale, name);
}

// Releases the lists before the cache that holds their heads. Null is accepted, and perName may be
// null when the names need no handling.
void FontCache::destroy(FontCache* cache, void (*perName)(const FontNameRecord*)) {
    if (!cache) return;
    freeNames(cache->allocator, cache->leading, perName);
    for (FallbackBucket* list : cache->scripts) freeBuckets(cache->allocator, list, perName);
    for (FallbackBucket* list : cache->classes) freeBuckets(cache->allocator, list, perName);
    engineFree(cache->allocator, cache);
}

// The first candidate is already pending on return, so hasNext can be asked before any call to
// next. Failure to allocate goes to the caller's err, while errors from opening fonts go to the
// iterator's own.
FallbackFontIterator* FallbackFontIterator::create(FontCache* cache, uint32_t script, uint32_t codePoint,
                                                   const LocaleRecord* locale, void* userData, int32_t* err) {
    auto* it = static_cast<FallbackFontIterator*>(engineAllocateZeroed(cache->allocator, sizeof(FallbackFontIterator)));
    if (!it) {
        recordEngineError(err, kFontCacheMemory);
        return nullptr;
    }
    it->allocator = cache->allocator;
    it->cache = cache;
    // Any code out of range becomes the marker for finished script lists, so the walk begins with
    // the class.
    it->script = script < kFallbackScriptCount ? script : kFallbackScriptCount;
    it->fallbackClass = fallbackClassOf(codePoint);
    it->locale = locale ? locale : rootLocaleRecord();
    it->cursor = it->locale;
    it->userData = userData;
    advance(it);
    return it;
}

bool FallbackFontIterator::hasNext(FallbackFontIterator* it) { return it && it->pending; }

// Null does not mean the end, since a name that fails to open also gives null; loop on hasNext.
// Names are not deduplicated across phases: with script 60 and U+0E01 (class 20), the device table
// yields Thonburi and Arial Unicode MS from the script, then both again from the class.
FontFile* FallbackFontIterator::next(FallbackFontIterator* it) {
    if (!it || !it->pending) return nullptr;
    const FontNameRecord* name = it->pending->name;
    it->pending = it->pending->next;
    // Moves on before opening, so the candidate is consumed whatever the callback returns, and
    // hasNext is already right for the following one.
    advance(it);
    FallbackFontOwner* owner = it->cache->owner;
    if (!owner || !owner->open) return nullptr;
    return owner->open(owner, it->allocator, &it->err, name, it->userData);
}

void FallbackFontIterator::destroy(FallbackFontIterator* it) {
    if (it) engineFree(it->allocator, it);
}

namespace {

// The array's size includes the terminator, hence the minus one: "Thonburi" takes 18 bytes, 9
// units, and has length 8. Text and record have static storage, so the cache can keep bare
// pointers to them.
#define FALLBACK_NAME(id, text)                        \
    constexpr char16_t id##Text[] = u"" text;          \
    const FontNameRecord id = {reinterpret_cast<const uint16_t*>(id##Text), sizeof(id##Text) / 2 - 1};

FALLBACK_NAME(kTimes, "Times New Roman")
FALLBACK_NAME(kGothicNeo, "AppleSDGothicNeo-Regular")
FALLBACK_NAME(kArialUnicode, "Arial Unicode MS")
FALLBACK_NAME(kThonburi, "Thonburi")
FALLBACK_NAME(kEmoji, "Apple Color Emoji")
FALLBACK_NAME(kHeitiTC, "Heiti TC")
FALLBACK_NAME(kHeitiSC, "Heiti SC")
FALLBACK_NAME(kHiragino, "Hiragino Kaku Gothic ProN")
FALLBACK_NAME(kHeitiJ, "Heiti J")
FALLBACK_NAME(kHeitiK, "Heiti K")
FALLBACK_NAME(kBangla, "Bangla Sangam MN")
FALLBACK_NAME(kGurmukhi, "Gurmukhi MN")
FALLBACK_NAME(kGujarati, "Gujarati Sangam MN")
FALLBACK_NAME(kOriya, "Oriya Sangam MN")
FALLBACK_NAME(kTamil, "Tamil Sangam MN")
FALLBACK_NAME(kTelugu, "Telugu Sangam MN")
FALLBACK_NAME(kKannada, "Kannada Sangam MN")
FALLBACK_NAME(kMalayalam, "Malayalam Sangam MN")
FALLBACK_NAME(kDevanagari, "Devanagari Sangam MN")

#undef FALLBACK_NAME

const LocaleRecord* localeOf(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return findLocaleRecord(text, n);
}

}  // namespace

// Within one list and locale, the order of these calls decides which font is tried first, so
// moving a line can change the chosen font.
void registerDeviceFallbacks(FontCache* cache) {
    const LocaleRecord* root = rootLocaleRecord();
    for (uint32_t script : {1u, 13u, 20u, 26u, 35u}) FontCache::addScriptFallback(cache, script, root, &kTimes);
    FontCache::addScriptFallback(cache, 23, root, &kGothicNeo);
    FontCache::addScriptFallback(cache, 23, root, &kTimes);
    for (uint32_t script : {2u, 17u}) FontCache::addScriptFallback(cache, script, root, &kArialUnicode);
    FontCache::addScriptFallback(cache, 60, root, &kThonburi);
    FontCache::addScriptFallback(cache, 60, root, &kArialUnicode);
    FontCache::addScriptFallback(cache, 34, root, &kArialUnicode);
    for (uint32_t c : {0u, 1u, 2u, 5u, 6u}) FontCache::addClassFallback(cache, c, root, &kTimes);
    FontCache::addClassFallback(cache, 20, root, &kThonburi);
    FontCache::addClassFallback(cache, 20, root, &kArialUnicode);
    FontCache::addClassFallback(cache, 21, root, &kArialUnicode);
    for (uint32_t c : {47u, 46u}) FontCache::addClassFallback(cache, c, root, &kTimes);
    FontCache::addClassFallback(cache, 97, root, &kEmoji);
    // Buckets match by record identity, so each of these locales needs its own registration.
    const LocaleRecord* chineseTraditional[] = {localeOf("zh_HK"), localeOf("zh_TW"), localeOf("zh_MO")};
    const LocaleRecord* chineseSimplified = localeOf("zh_CN");
    const LocaleRecord* japanese = localeOf("ja");
    const LocaleRecord* korean = localeOf("ko");
    // For class 61 and "ja", the walk offers Hiragino and Heiti J, then the root's Times, Heiti
    // TC, Heiti SC and Hiragino once it gets there.
    for (uint32_t c : {44u, 45u, 46u, 47u, 60u, 56u, 55u, 61u, 96u, 52u}) {
        for (const LocaleRecord* locale : chineseTraditional) FontCache::addClassFallback(cache, c, locale, &kHeitiTC);
        FontCache::addClassFallback(cache, c, chineseSimplified, &kHeitiSC);
        FontCache::addClassFallback(cache, c, japanese, &kHiragino);
        FontCache::addClassFallback(cache, c, japanese, &kHeitiJ);
        FontCache::addClassFallback(cache, c, korean, &kGothicNeo);
        FontCache::addClassFallback(cache, c, korean, &kHeitiK);
        for (const FontNameRecord* name : {&kTimes, &kHeitiTC, &kHeitiSC, &kHiragino})
            FontCache::addClassFallback(cache, c, root, name);
    }
    FontCache::addClassFallback(cache, 57, chineseSimplified, &kHeitiSC);
    FontCache::addClassFallback(cache, 57, root, &kHeitiTC);
    for (uint32_t c : {58u, 53u}) FontCache::addClassFallback(cache, c, root, &kHiragino);
    // Comes after the loop above so that Arial Unicode MS is the last resort: class 60 at the root
    // tries Times, Heiti TC, Heiti SC and Hiragino before it.
    for (uint32_t c : {6u, 48u, 45u, 44u, 47u, 46u, 60u}) FontCache::addClassFallback(cache, c, root, &kArialUnicode);
    const FontNameRecord* indic[] = {&kBangla, &kGurmukhi, &kGujarati, &kOriya, &kTamil, &kTelugu, &kKannada, &kMalayalam};
    // The array follows class order: U+0980 has class 11 and takes entry 0, Bangla, while U+0D00
    // has class 18 and takes entry 7, Malayalam.
    for (uint32_t c = 11; c <= 18; ++c) FontCache::addClassFallback(cache, c, root, indic[c - 11]);
    FontCache::addClassFallback(cache, 10, root, &kDevanagari);
}

}  // namespace tuvo
