// The record codes of the SWF file format, and the private code the player
// gives a whole sound file it wraps into a movie.
#pragma once

#include <cstdint>

namespace tuvo {

enum SwfTag : uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagDefineShape = 2,
    kTagFreeCharacter = 3,
    kTagPlaceObject = 4,
    kTagRemoveObject = 5,
    kTagDefineBits = 6,
    kTagDefineButton = 7,
    kTagJpegTables = 8,
    kTagSetBackgroundColor = 9,
    kTagDefineFont = 10,
    kTagDefineText = 11,
    kTagDoAction = 12,
    kTagDefineFontInfo = 13,
    kTagDefineSound = 14,
    kTagStartSound = 15,
    kTagDefineButtonSound = 17,
    kTagSoundStreamHead = 18,
    kTagSoundStreamBlock = 19,
    kTagDefineBitsLossless = 20,
    kTagDefineBitsJpeg2 = 21,
    kTagDefineShape2 = 22,
    kTagDefineButtonCxform = 23,
    kTagProtect = 24,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagDefineShape3 = 32,
    kTagDefineText2 = 33,
    kTagDefineButton2 = 34,
    kTagDefineBitsJpeg3 = 35,
    kTagDefineBitsLossless2 = 36,
    kTagDefineEditText = 37,
    kTagDefineSprite = 39,
    kTagFrameLabel = 43,
    kTagSoundStreamHead2 = 45,
    kTagDefineMorphShape = 46,
    kTagDefineFont2 = 48,
    kTagExportAssets = 56,
    kTagImportAssets = 57,
    kTagEnableDebugger = 58,
    kTagDoInitAction = 59,
    kTagDefineVideoStream = 60,
    kTagVideoFrame = 61,
    kTagDefineFontInfo2 = 62,
    kTagDebugId = 63,
    kTagEnableDebugger2 = 64,
    kTagScriptLimits = 65,
    kTagSetTabIndex = 66,
    kTagFileAttributes = 69,
    kTagPlaceObject3 = 70,
    kTagImportAssets2 = 71,
    kTagDoAbcPlain = 72,  // the body alone: no flags, no name
    kTagDefineFontAlignZones = 73,
    kTagCsmTextSettings = 74,
    kTagDefineFont3 = 75,
    kTagSymbolClass = 76,
    kTagMetadata = 77,
    kTagDefineScalingGrid = 78,
    kTagDoAbc = 82,
    kTagDefineShape4 = 83,
    kTagDefineMorphShape2 = 84,
    kTagPlaceBitmap = 85,  // places a bitmap character directly: id, depth, RECT
    kTagDefineSceneAndFrameLabelData = 86,
    kTagDefineBinaryData = 87,
    kTagDefineFontName = 88,
    kTagStartSound2 = 89,
    kTagDefineBitsJpeg4 = 90,
    kTagDefineFont4 = 91,
    kTagEnableTelemetry = 93,
    kTagPlaceObject4 = 94,
    kTagSoundFile = 1022,  // a whole sound file wrapped by the loader
};

// FileAttributes flags.
enum SwfFileAttributes : uint32_t {
    kAttributeUseNetwork = 0x01,
    kAttributeActionScript3 = 0x08,
    kAttributeHasMetadata = 0x10,
    kAttributeUseGpu = 0x20,
    kAttributeUseDirectBlit = 0x40,
};

// PlaceObject2/3 flag bits (the PlaceObject2 byte in bits 0-7, the second
// PlaceObject3 byte in bits 8-15).
enum PlaceFlags : uint32_t {
    kPlaceMove = 0x0001,
    kPlaceHasCharacter = 0x0002,
    kPlaceHasMatrix = 0x0004,
    kPlaceHasColorTransform = 0x0008,
    kPlaceHasRatio = 0x0010,
    kPlaceHasName = 0x0020,
    kPlaceHasClipDepth = 0x0040,
    kPlaceHasClipActions = 0x0080,
    kPlaceHasFilterList = 0x0100,
    kPlaceHasBlendMode = 0x0200,
    kPlaceHasCacheAsBitmap = 0x0400,
    kPlaceHasClassName = 0x0800,
    kPlaceHasImage = 0x1000,
    kPlaceHasVisible = 0x2000,
    kPlaceOpaqueBackground = 0x4000,
};

}  // namespace tuvo
