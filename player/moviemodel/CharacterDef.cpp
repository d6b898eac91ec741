/*
 * Makes, resets and tears down character definitions, with the kind deciding which payload member
 * is live. A record comes zeroed from create, is filled by init and ends in destroy, which runs
 * release before it frees the memory. init overwrites owned pointers without freeing them, so a
 * definition that holds anything must go through release first.
 */
#include "player/moviemodel/CharacterDef.h"
#include "player/sound/SoundMixerCore.h"

#include <cstring>

#include "player/fontengine/EngineBase.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/EngineFontFace.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

CharacterDef* CharacterDef::create() {
    auto* def = static_cast<CharacterDef*>(systemMalloc(sizeof(CharacterDef), SystemZero));
    def->bounds = SRECT::empty();
    def->edgeBounds = SRECT::empty();
    def->dataLength = kLengthUnknown;
    return def;
}

void CharacterDef::init(SwfMovie* movieOwner, uint16_t characterId, uint32_t characterKind, uint16_t code) {
    std::memset(&payload, 0, sizeof payload);
    owner = movieOwner;
    exportName = nullptr;
    data = nullptr;
    dataLength = kLengthUnknown;
    kind = characterKind;
    id = characterId;
    tagCode = code;
    // The other flag bits survive, and next is left alone, so a record that is linked somewhere
    // stays linked.
    flags &= static_cast<uint8_t>(~(kPrivateCopy | kClassBound));
    filePosition = 0;
    bounds = SRECT::empty();
    edgeBounds = SRECT::empty();
    scalingGrid = nullptr;
    scalingGridLength = 0;
}

void CharacterDef::release() {
    if (kind == kCharFont) {
        systemFree(payload.font.glyphBounds);
        delete payload.font.kerning;
        delete payload.font.alignZones;
        payload.font.glyphBounds = nullptr;
        payload.font.kerning = nullptr;
        payload.font.alignZones = nullptr;
        // The fallback must match allocatorOf in the engine font code, which picks the allocator
        // the scaler is created with.
        EngineFontFace::destroy(payload.font.engineFace,
                                payload.font.engineAllocator ? payload.font.engineAllocator : defaultEngineAllocator());
        payload.font.engineFace = nullptr;
    } else if (kind == kCharBitmap) {
        // Pixels that others still share are decoded now if missing, which reads data and owner,
        // so both must still be valid.
        releaseCharacterPixels(this);
    } else if (kind == kCharSound) {
        // No channel reads the data once it goes.
        stopSoundsOfOwner(this);
    } else if (kind == kCharVideo) {
        systemFree(payload.video.frameData);
        systemFree(payload.video.frameLengths);
        payload.video.frameData = nullptr;
        payload.video.frameLengths = nullptr;
    }
    systemFree(exportName);
    exportName = nullptr;
}

void CharacterDef::destroy(CharacterDef* def) {
    if (!def)
        return;
    def->release();
    systemFree(def);
}

}  // namespace tuvo
