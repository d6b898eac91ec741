#pragma once
// The registry of fallback fonts: lists of font names filed under a script
// code or under a fallback class of Unicode blocks, each list keyed by
// locale. A FallbackFontIterator walks the candidates for one character:
// the script's lists for the request's locale, its language and the root,
// then the same for the character's class; the host opens each name
// through the owner's callback, and a name no font answers is skipped.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/LocaleRecord.h"

namespace tuvo {

constexpr int32_t kFontCacheErrorModule = 54;
constexpr int32_t kFontCacheMemory = engineErrorCode(1, kFontCacheErrorModule, kEngineOutOfMemory);
constexpr uint32_t kFallbackScriptCount = 126;
constexpr uint32_t kFallbackClassCount = 98;

// Static data: the text is never copied.
struct FontNameRecord {
    const uint16_t* text;
    int32_t length;
};

// The host object handed to FontCache::create; its first field opens a
// named font (null when no font has that name). A host whose platform can
// name a font for a character also answers the second: it is asked, after
// every named candidate failed, for a font that holds the cluster's first
// character (null when it knows none).
struct FallbackFontOwner {
    FontFile* (*open)(FallbackFontOwner* owner, const EngineAllocator* allocator, int32_t* err,
                      const FontNameRecord* name, void* userData) = nullptr;
    FontFile* (*openCovering)(FallbackFontOwner* owner, const EngineAllocator* allocator, int32_t* err,
                              uint32_t codePoint, void* userData) = nullptr;
};

struct FallbackNameNode {
    const FontNameRecord* name;
    FallbackNameNode* next;
};

struct FallbackBucket {
    const LocaleRecord* locale;  // compared by identity
    FallbackNameNode* names;
    FallbackBucket* next;
};

struct FontCache {
    int32_t err;
    const EngineAllocator* allocator;
    FallbackFontOwner* owner;
    FallbackNameNode* leading;
    FallbackBucket* scripts[kFallbackScriptCount];
    FallbackBucket* classes[kFallbackClassCount];

    static FontCache* create(const EngineAllocator* allocator, int32_t* err, FallbackFontOwner* owner);
    static void addScriptFallback(FontCache* cache, uint32_t script, const LocaleRecord* locale,
                                  const FontNameRecord* name);
    static void addClassFallback(FontCache* cache, uint32_t fallbackClass, const LocaleRecord* locale,
                                 const FontNameRecord* name);
    static void destroy(FontCache* cache, void (*perName)(const FontNameRecord*));
};

// The device's fallback table, in its registration order.
void registerDeviceFallbacks(FontCache* cache);

// 0 below U+0100; else the class of the Unicode block holding the character.
uint32_t fallbackClassOf(uint32_t codePoint);

struct FallbackFontIterator {
    const EngineAllocator* allocator;
    int32_t err;  // the open callback's; never passed on
    FontCache* cache;
    uint32_t script;  // kFallbackScriptCount once the script lists are done
    uint32_t fallbackClass;
    FallbackNameNode* pending;
    const LocaleRecord* locale;
    const LocaleRecord* cursor;
    bool cursorDone;
    void* userData;

    static FallbackFontIterator* create(FontCache* cache, uint32_t script, uint32_t codePoint,
                                        const LocaleRecord* locale, void* userData, int32_t* err);
    static bool hasNext(FallbackFontIterator* it);
    // The next candidate's font, or null when it could not be opened.
    static FontFile* next(FallbackFontIterator* it);
    static void destroy(FallbackFontIterator* it);
};

}  // namespace tuvo
