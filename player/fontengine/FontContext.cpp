/*
 * Answers font requests from a linked list of fonts already opened; on a miss it opens a system
 * source, builds a font over it and links both in as one entry. The two public open calls share
 * one routine and differ only in whether a cached font with synthetic styling may be returned. An
 * entry owns its name copy, its source and its font, and the font is closed before the source its
 * readers point to. Callers receive borrowed pointers, which stay good until the context is
 * destroyed.
 */
#include "player/fontengine/FontContext.h"

#include <cstring>

namespace tuvo {

namespace {

// The lengths are compared first, so memcmp never runs past the end of a shorter name.
bool sameRequest(const CachedFont* c, const FontRequest& r) {
    return c->nameLength == r.nameLength && c->bold == r.bold && c->italic == r.italic &&
           std::memcmp(c->name, r.name, sizeof(uint16_t) * size_t(r.nameLength)) == 0;
}

// Whether a cached face with synthesized bold or italic may answer a request.
enum class FaceChoice : uint8_t { AnyFace, RealFaceOnly };

FontFile* open(int32_t* err, FontContext* context, const FontRequest& asked, FaceChoice choice) {
    const bool realFacesOnly = choice == FaceChoice::RealFaceOnly;
    // Lookup and storage both use the mapped request, so two names that map to the same name and
    // styles share one entry.
    FontRequest request = context->alias ? FontNameAlias::mapName(context->alias, asked) : asked;
    for (CachedFont* c = context->fonts; c; c = c->next) {
        if (!sameRequest(c, request)) continue;
        // Only cached entries are tested here; a font opened further down is returned whichever
        // way its styles came out.
        if (realFacesOnly && (c->font->synthesizeBold || c->font->synthesizeItalic)) continue;
        return c->font;
    }
    // A cache hit is returned even if err was already set on entry; only opening a new font stops
    // here.
    if (*err) return nullptr;
    SystemFontSource* source = openSystemFont(context->allocator, err, request);
    FontFile* font = source ? FontFile::open(context->allocator, err, &source->base, source->faceIndex, &request)
                            : nullptr;
    if (*err) {
        FontFile::close(font);
        if (source) source->base.destroy(&source->base);
        return nullptr;
    }
    auto* entry = static_cast<CachedFont*>(engineAllocateZeroed(context->allocator, sizeof(CachedFont)));
    // An empty name still asks for one unit, so the null check below need not tell an empty name
    // from a failed allocation.
    uint16_t* name = entry ? static_cast<uint16_t*>(engineAllocate(
                                 context->allocator, sizeof(uint16_t) * size_t(request.nameLength ? request.nameLength : 1)))
                           : nullptr;
    if (!entry || !name) {
        recordEngineError(err, engineErrorCode(entry ? 2 : 1, kFontContextModule, kEngineOutOfMemory));
        engineFree(context->allocator, entry);
        FontFile::close(font);
        source->base.destroy(&source->base);
        return nullptr;
    }
    std::memcpy(name, request.name, sizeof(uint16_t) * size_t(request.nameLength));
    *entry = {name, request.nameLength, request.bold, request.italic, &source->base, font, context->fonts};
    context->fonts = entry;
    return font;
}

}  // namespace

FontContext* FontContext::create(const EngineAllocator* allocator, int32_t* err) {
    if (*err) return nullptr;
    auto* c = static_cast<FontContext*>(engineAllocateZeroed(allocator, sizeof(FontContext)));
    if (!c) {
        recordEngineError(err, engineErrorCode(3, kFontContextModule, kEngineOutOfMemory));
        return nullptr;
    }
    c->allocator = allocator;
    c->alias = FontNameAlias::create(allocator, err);
    return c;
}

FontFile* FontContext::openFont(int32_t* err, FontContext* context, const FontRequest& request) {
    return open(err, context, request, FaceChoice::AnyFace);
}

FontFile* FontContext::openRealFace(int32_t* err, FontContext* context, const FontRequest& request) {
    return open(err, context, request, FaceChoice::RealFaceOnly);
}

void FontContext::purge(FontContext* context) {
    // The fonts stay open and listed, so pointers handed out remain usable and their tables are
    // fetched again on the next read.
    for (CachedFont* c = context->fonts; c; c = c->next) FontFile::purgeTableData(c->font);
}

void FontContext::destroy(FontContext* context) {
    if (!context) return;
    while (context->fonts) {
        CachedFont* c = context->fonts;
        context->fonts = c->next;
        engineFree(context->allocator, c->name);
        FontFile::close(c->font);
        c->source->destroy(c->source);
        engineFree(context->allocator, c);
    }
    FontNameAlias::destroy(context->alias);
    engineFree(context->allocator, context);
}

}  // namespace tuvo
