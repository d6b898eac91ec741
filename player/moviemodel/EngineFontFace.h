// The font engine's side of an engine font definition (DefineFont4, or a
// face the text engine hands in): the data source over the definition's
// bytes, the font file and its glyph scaler (each made once, on demand),
// the outline and bitmap buffers the scaler fills and the reverse
// character map. Owned by the definition's font payload and freed by
// CharacterDef::release; buffers come from the definition's engine
// allocator.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"
#include "player/fontengine/PathSink.h"
#include "player/fontengine/ScanConverter.h"

namespace tuvo {

struct EngineAllocator;
struct FontFile;
struct GlyphScaler;
struct MemoryFontSource;

struct EngineFontFace {
    MemoryFontSource* dataSource = nullptr;
    FontFile* fontFile = nullptr;
    bool ownsFontFile = false;
    bool openFailed = false;    // opening the font file failed once: not tried again
    GlyphScaler* glyphScaler = nullptr;
    bool scalerFailed = false;  // making or preparing the scaler reported an error
    GlyphOutline outline = {};
    int32_t outlineCursor = 0;  // word index into outline.words
    int32_t outlineEnd = 0;
    SPOINT pen = {0, 0};        // twips, while an outline is read
    GlyphBitmap glyphBitmap = {};
    uint16_t* reverseMap = nullptr;  // glyph -> lowest code point, 0xffff for none
    uint32_t reverseCount = 0;
    bool reverseFailed = false;

    // Frees what the face holds (the buffers through the allocator, the
    // scaler, the font file when owned, the data source) and the face.
    static void destroy(EngineFontFace* face, const EngineAllocator* allocator);
};

}  // namespace tuvo
