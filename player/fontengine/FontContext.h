#pragma once
// The engine's cache of fonts opened by name: names are mapped through the
// alias record, opened as system fonts, and every font opened stays until
// the context is destroyed (its table data may be purged meanwhile).

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/SystemFontSource.h"

namespace tuvo {

struct CachedFont {
    uint16_t* name;
    int32_t nameLength;
    int32_t bold, italic;
    FontDataSource* source;
    FontFile* font;
    CachedFont* next;
};

struct FontContext {
    const EngineAllocator* allocator;
    FontNameAlias* alias;
    CachedFont* fonts;  // newest first

    static FontContext* create(const EngineAllocator* allocator, int32_t* err);
    static FontFile* openFont(int32_t* err, FontContext* context, const FontRequest& request);
    // As openFont, but a cached font that synthesizes bold or italic is
    // passed over: for callers that want a real face.
    static FontFile* openRealFace(int32_t* err, FontContext* context, const FontRequest& request);
    static void purge(FontContext* context);
    static void destroy(FontContext* context);
};

constexpr int kFontContextModule = 28;

}  // namespace tuvo
