#include "player/api/bitmap/LibraryBitmaps.h"

#include <string>

#include "player/api/bitmap/BitmapDataCore.h"
#include "player/core/PlayerTopScope.h"
#include "player/image/CharacterPixels.h"
#include "player/image/PixelBuffer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

CharacterDef* librarySymbolOf(MethodEnv* env, ScriptObject* object) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    StringUtf8Copy text(object->traits()->formatName());
    std::string name(text.c_str(), size_t(text.length()));
    // "pkg::Name" is bound as "pkg.Name".
    if (size_t at = name.find("::"); at != std::string::npos)
        name.replace(at, 2, ".");
    for (SwfMovie* movie : {scope->rootObject()}) {
        if (!movie)
            continue;
        if (CharacterDef* def = movie->characterForClass(name.c_str()))
            return def;
    }
    return nullptr;
}

bool copyDecodedPixels(PixelBuffer& pixels, BitmapDataCore& core) {
    int32_t width = pixels.width(), height = pixels.height();
    if (!core.isValid() || core.width() != width || core.height() != height)
        return false;
    PixelLock lock(pixels, false);
    if (!pixels.published())
        return false;
    // An opaque bitmap's stored alpha is 255 whatever its data held.
    uint32_t opaque = core.transparent() ? 0 : 0xFF000000u;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = core.row(y);
        if (pixels.format() == kPixelArgb32) {
            const auto* in = reinterpret_cast<const uint32_t*>(pixels.rowAt(y));
            for (int32_t x = 0; x < width; ++x)
                out[x] = in[x] | opaque;
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            ExpandedPixel p = pixels.readPixel(x, y);
            out[x] = (uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue) | opaque;
        }
    }
    return true;
}

BitmapDataCore* coreFromLibraryBitmap(const CharacterDef* def) {
    if (!def || def->kind != kCharBitmap || !def->data || def->dataLength == CharacterDef::kLengthUnknown)
        return nullptr;
    // The core shows the definition's decoded pixels in place until it is
    // written to.
    SharedPixels* pixels = shareCharacterPixels(const_cast<CharacterDef*>(def));
    if (!pixels)
        return nullptr;
    auto* core = new BitmapDataCore();
    core->share(pixels);
    pixels->release();
    return core;
}

}  // namespace tuvo
