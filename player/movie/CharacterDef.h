// One character definition of a movie's dictionary: its kind and id, the
// bounds read at definition time, where the rest of its body lies in the
// movie's data, and a kind-specific payload. Shapes, texts, buttons, sounds
// and fonts are parsed in full later by their subsystems.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "player/render/geom/SRECT.h"

namespace tuvo {

class SwfMovie;

enum CharacterKind : uint32_t {
    kCharShape = 0,
    kCharBitmap = 1,
    kCharButton = 2,
    kCharFont = 3,
    kCharStaticText = 4,
    kCharSound = 5,
    kCharSprite = 6,
    kCharMorphShape = 7,
    kCharEditText = 9,
    kCharVideo = 10,
    kCharBitmapWrapper = 12,  // a bitmap placed as a display object (private)
    kCharBinaryData = 13,
    kCharAlias = 96,          // an imported character: `data` is the exporting movie's definition
    kCharEmptyClip = 97,      // an empty clip made at run time (private)
    kCharRootPlaceholder = 98,
};

// Ids the player gives definitions of its own.
enum ReservedCharacterId : uint16_t {
    kIdFreed = 0xfff3,
    kIdBitmapWrapper = 0xfff4,
    kIdPlayerPlaceholder = 0xfff5,
    kIdScriptClip = 0xfffa,  // the one-frame clip behind clips script makes from classes with no symbol
    kIdReplacementClip = 0xfffc,
    kIdRuntimeClip = 0xfffd,
    kIdRootPlaceholder = 0xfffe,
};

// The sound of a DefineSound definition, shared with the stream-sound record
// of a timeline.
struct SoundDescriptor {
    uint32_t format;  // SoundFormat byte: compression << 4 | rate << 2 | 16-bit << 1 | stereo
    const uint8_t* dataBase;  // start of the movie's data
    uint32_t sampleCount;
    const uint8_t* samples;
    uint32_t samplesLength;
    uint16_t seekSamples;  // MP3 latency seek
    bool isStream;
    double duration;  // milliseconds

    uint32_t compression() const { return format >> 4; }
    // Samples per second of the rate field: 5512, 11025, 22050, 44100.
    uint32_t sampleRate() const { return 5512u << ((format >> 2) & 3); }
};

// An alignment-zone record of one glyph of a font.
struct GlyphAlignZone {
    uint32_t zone0;
    uint32_t zone1;
    uint8_t mask;
};

struct CharacterDef {
    enum Flags : uint8_t {
        kPrivateCopy = 0x01,  // belongs to the one instance that made it, not to a dictionary
        kClassBound = 0x02,   // has an entry in its movie's class-binding table
    };

    // The kind-specific payload, cleared at creation.
    union Payload {
        struct {
            uint8_t shapeFlags;  // the DefineShape4 flags byte
        } shape;
        struct {
            void* character;  // the bitmap character object of the bitmap subsystem
        } bitmap;
        struct {
            const uint8_t* soundData;  // DefineButtonSound (the first one wins)
            uint32_t soundLength;
            const uint8_t* cxformData;  // DefineButtonCxform (the first one wins)
            uint32_t cxformLength;
            uint8_t trackFlags;  // DefineButton2 flags (bit 0: track as menu)
        } button;
        struct {
            const uint8_t* infoData;  // DefineFontInfo body
            uint32_t infoLength;
            uint32_t nameToTable;  // bytes from the name to the glyph offset table
            const uint8_t* bodyData;  // the record body after the id
            uint32_t bodyLength;
            SRECT* glyphBounds;  // one per glyph (layout fonts), owned
            std::unordered_map<uint32_t, int16_t>* kerning;  // (code1 << 16 | code2) -> adjustment, owned
            std::unordered_map<uint32_t, GlyphAlignZone>* alignZones;  // glyph code -> zones, owned
            uint32_t csmTableHint;
            const char* fontFileName;  // DefineFont4 name, in place
            const void* engineAllocator;  // the font engine's allocator table (DefineFont4)
            bool isFontFile;
            uint16_t infoTagCode;
            uint16_t glyphCount;
            uint8_t fontFlags;
            uint8_t languageCode;
        } font;
        struct {
            const uint8_t* csmData;  // CSMTextSettings (the last one wins)
            uint32_t csmLength;
        } text;
        SoundDescriptor sound;
        struct {
            uint16_t frameCount;
            uint32_t bodyLength;  // bytes after the frame count
            uint32_t initActionsDone;  // bit 0
        } sprite;
        struct {
            SRECT endBounds;
            SRECT endEdgeBounds;
            uint8_t morphFlags;
        } morph;
        struct {
            const uint8_t** frameData;  // one per frame, owned table
            uint32_t* frameLengths;  // owned table
            uint16_t frameCount;
            uint16_t lastDecodedFrame;
            uint8_t codec;
            uint8_t videoFlags;
        } video;
        struct {
            void* bitmapRef;  // the bitmap reference of a placed bitmap
        } wrapper;
    };

    Payload payload;
    SRECT edgeBounds;
    SRECT bounds;
    const uint8_t* scalingGrid;
    uint32_t scalingGridLength;
    CharacterDef* next;  // in the dictionary bucket (or the freed list)
    SwfMovie* owner;
    char* exportName;  // a systemMalloc copy, or null
    // Where the kind's body starts in the movie's data; for an alias the
    // definition it stands for (see aliasTarget).
    const uint8_t* data;
    int32_t dataLength;  // 0x7fffffff: unknown
    uint32_t kind;
    uint16_t id;
    uint16_t tagCode;  // 255 for generated bitmap wrappers
    uint8_t flags;
    int32_t filePosition;  // offset of `data` from the start of the movie file

    static constexpr int32_t kLengthUnknown = 0x7fffffff;

    // Allocates a cleared definition (system memory; freed by destroy).
    static CharacterDef* create();
    // Clears the payload and the fields, keeping the flag bits other than
    // the private and class-bound ones; links nothing.
    void init(SwfMovie* movieOwner, uint16_t characterId, uint32_t characterKind, uint16_t code);
    // Frees what the definition owns (tables, the export name) and the
    // definition itself.
    static void destroy(CharacterDef* def);
    // Releases what the definition holds, keeping the record.
    void release();

    CharacterDef* aliasTarget() const {
        return kind == kCharAlias ? const_cast<CharacterDef*>(reinterpret_cast<const CharacterDef*>(data)) : nullptr;
    }
    void setAliasTarget(CharacterDef* target) { data = reinterpret_cast<const uint8_t*>(target); }
};

}  // namespace tuvo
