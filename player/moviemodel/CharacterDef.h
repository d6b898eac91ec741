// One character definition of a movie's dictionary: its kind and id, the
// bounds read at definition time, where the rest of its body lies in the
// movie's data, and a kind-specific payload. Shapes, texts, buttons, sounds
// and fonts are parsed in full later by their subsystems.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/sound/CoreSound.h"

namespace tuvo {

class ShapeEdgeBuilder;
class SwfMovie;
struct EngineAllocator;
struct EngineFontFace;
struct FontFile;
struct GlyphBitmap;
struct GlyphScaler;
struct SCURVE;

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
    kIdScriptShape = 0xfff8,  // the empty shape every script-made Shape of a movie shows
    kIdScriptClip = 0xfffa,  // the one-frame clip behind clips script makes from classes with no symbol
    kIdReplacementClip = 0xfffc,
    kIdRuntimeClip = 0xfffd,
    kIdRootPlaceholder = 0xfffe,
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
            const EngineAllocator* engineAllocator;  // the font engine's allocator table (engine fonts)
            EngineFontFace* engineFace;  // the font engine's side of an engine font, made on demand; owned
            uint32_t fontId;             // 24 bits: the engine font's identifier (a hash of its font file)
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
        CoreSound sound;  // the DefineSound definition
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

    // ---- Engine fonts: DefineFont4 definitions (their data is a font file)
    // and faces the text engine hands in, drawn through the font engine.
    // The face is opened on first use and kept until release.

    // Turns a cleared definition (one with no engine face) into an engine
    // font over an open font file (not owned); its id is a hash of the
    // file's address.
    void initEngineFont(const EngineAllocator* allocator, FontFile* file);
    // The identifier initEngineFont gives the fonts over a file.
    static uint32_t engineFontId(const void* file);
    // The font file: given at creation, or opened from a DefineFont4
    // definition's data; null without data or when it is no font (a
    // failure is remembered).
    FontFile* fontFile() const;
    // The glyph scaler of the font file (made once); null when it cannot
    // be made. Sets glyphCount from the file.
    GlyphScaler* glyphScaler() const;
    // The glyph of a character code; 0xffff without a font file, on an
    // engine error or when the font maps the code to no glyph.
    uint16_t glyphIndex(uint32_t code) const;
    // The lowest code point (of 0 to 0xffff) that maps to a glyph; 0xffff
    // when none does or the glyph is past the font's glyphs. The reverse
    // map is made on first use.
    uint16_t glyphToCode(uint32_t glyph) const;

    // Reading a glyph's outline: begin with the scaler's transform (its
    // linear part, 16.16 pixels per em; y is turned to point down), then
    // take segments in twips of that output (optionally transformed) until
    // kSegmentsEnd. Not thread-safe: drawGlyph brackets both under the
    // engine-font lock.
    enum OutlineStep : int { kSegmentCurve = 0, kSegmentMoveTo = 1, kSegmentsEnd = 128 };
    bool beginGlyphOutline(uint32_t glyph, const SMATRIX& matrix);
    int nextOutlineSegment(const SMATRIX* matrix, SCURVE& out);
    // Adds a glyph's outline at 20480 twips per em, placed by the matrix,
    // to the edges (under the builder's current fill; glyphs fill by the
    // non-zero rule). False when the glyph cannot be read.
    bool drawGlyph(ShapeEdgeBuilder& edges, uint32_t glyph, const SMATRIX& matrix) const;
    // Renders a glyph's coverage into the definition's bitmap buffer
    // (glyphBitmap) with the matrix as the scaler takes it (linear part per
    // em and translation in 16.16 pixels, y up), the render mode
    // (GlyphRenderMode) and hinting when asked; true when the engine
    // reported no error.
    enum class GlyphHinting : uint8_t { Off, On };
    bool renderGlyphBitmap(uint32_t glyph, const SMATRIX& matrix, int32_t renderMode, GlyphHinting hinting);
    const GlyphBitmap* glyphBitmap() const;

    CharacterDef* aliasTarget() const {
        return kind == kCharAlias ? const_cast<CharacterDef*>(reinterpret_cast<const CharacterDef*>(data)) : nullptr;
    }
    void setAliasTarget(CharacterDef* target) { data = reinterpret_cast<const uint8_t*>(target); }
};

}  // namespace tuvo
