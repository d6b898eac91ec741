// The placement record that every producer of display objects fills:
// timelines (PlaceObject tags), buttons, legacy attach calls, script
// construction and loaded content.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/FilterRecord.h"

namespace tuvo {

class Timeline;
struct CharacterDef;

struct PlaceInfo {
    // Bits 0-7: the PlaceObject2 flag byte; 8-15: the PlaceObject3 byte.
    enum Flags : uint32_t {
        kMove = 0x0001,
        kHasCharacter = 0x0002,
        kHasMatrix = 0x0004,
        kHasColorTransform = 0x0008,
        kHasRatio = 0x0010,
        kHasName = 0x0020,
        kHasClipDepth = 0x0040,
        kHasClipActions = 0x0080,
        kHasFilterList = 0x0100,
        kHasBlendMode = 0x0200,
        kHasCacheAsBitmap = 0x0400,
        kHasClassName = 0x0800,
        kHasImage = 0x1000,
        kHasVisible = 0x2000,
        kOpaqueBackground = 0x4000,
        kNewMovieInstance = 0x10000,
        kCreatedByScriptPlace = 0x20000,
    };

    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    uint32_t flags = 0;
    CharacterDef* def = nullptr;
    Timeline* placingTimeline = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t scriptPlaced = 0;
    bool hasName = false;
    std::string name;  // the instance name (UTF-8)
    // Legacy clip-event actions of the record (bytes to the record's end).
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    int32_t clipActionsFilePosition = 0;
    int32_t swfVersion = 0;
    uint8_t blendMode = 1;
    // The filters of the record (kHasFilterList; not owned: the reader of
    // the record keeps them while the placement runs). Null with the flag
    // clears the node's filters.
    const FilterList* filterList = nullptr;
    uint8_t cacheAsBitmap = 0;
    uint8_t visible = 1;
    uint32_t backgroundColor = 0;
    // PlaceObject4: the AMF3 bytes of the auxiliary object.
    const uint8_t* auxData = nullptr;
    int32_t auxLength = 0;
};

}  // namespace tuvo
