// Shared by the movie compiler's parts (private to tools/moviec): the
// characters of a description, its blocks, and the writer of the movie.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "tools/moviec/Description.h"
#include "tools/moviec/MovieCompiler.h"
#include "tools/moviec/ShapeEncoder.h"

namespace tuvo::moviec {

enum class CharacterKind { Shape, Morph, Sprite, Button, Font, Text, EditText, Bitmap, Sound, Binary, Video, Imported };

// A directive with, for the keywords that open a block, the directives up
// to its `end`.
struct Item {
    const Directive* directive = nullptr;
    std::vector<const Directive*> body;
    bool isBlock = false;
};

// One glyph of an embedded font: its outline in twips of a 1024-pixel em
// (y down, origin on the baseline) and its advance.
struct Glyph {
    uint32_t code = 0;
    std::vector<ShapePath> outline;
    int32_t advance = 0;
    SRECT bounds = SRECT::empty();
    uint32_t fileGlyph = 0;  // the glyph's index in the font file (what a DefineFont4 text names)
};

// The code points of UTF-8 text (malformed bytes are taken one by one).
std::vector<uint32_t> utf8CodePoints(const std::string& text);

struct FontData {
    std::string fontName;  // the name the movie gives the font
    std::string path;
    bool bold = false;
    bool italic = false;
    bool wholeFile = false;      // DefineFont4: the file itself
    std::set<uint32_t> chars;    // characters the movie's texts use
    // Loaded when the font is written (for DefineFont4 too, whose texts
    // name the file's own glyph indices).
    std::vector<Glyph> glyphs;   // in code order
    std::map<uint32_t, int> glyphOf;
    int32_t ascent = 0, descent = 0, leading = 0;  // twips of the 1024-pixel em
};

struct SoundData {
    uint8_t format = 0;  // SoundFormat byte: compression << 4 | rate << 2 | 16-bit << 1 | stereo
    uint32_t sampleCount = 0;
    uint32_t sampleRate = 0;
    uint16_t seekSamples = 0;
    std::vector<uint8_t> data;  // MP3 frames or PCM samples
    // MP3 frames: start offset in `data`, length and samples.
    struct Frame {
        size_t offset;
        size_t length;
        uint32_t samples;
    };
    std::vector<Frame> frames;
    bool isMp3() const { return (format >> 4) == 2; }
    int channels() const { return (format & 1) ? 2 : 1; }
    int bytesPerSample() const { return (format & 2) ? 2 : 1; }
};

struct Character {
    std::string name;
    uint16_t id = 0;
    CharacterKind kind = CharacterKind::Shape;
    SourceLocation where;
    std::string className;  // bound through SymbolClass
    std::string baseClass;  // a stub class is generated when set
    std::vector<SymbolChild> children;
    int font = -1;   // index into fonts
    int sound = -1;  // index into sounds
};

// A timeline being written: the main timeline or a sprite's.
struct TimelineState {
    bool isMain = false;
    bool frameOpen = false;
    int frames = 0;           // frames closed so far
    int emptyFramesAfter = 0; // count= of the open frame, minus one
    // Stream sound: the sound and how far it has been written.
    int streamSound = -1;
    uint32_t streamFirstFrame = 0;
    size_t streamNextFrame = 0;    // next MP3 frame, or next PCM sample
    uint64_t streamSamplesWritten = 0;
};

struct Compiler {
    const CompileOptions& options;
    std::vector<Directive> directives;
    std::vector<Item> items;
    std::vector<Character> characters;
    std::map<std::string, size_t> characterByName;
    std::set<uint16_t> usedIds;
    // Every id below it is taken: the search for a free id starts here.
    uint16_t firstFreeId = 1;
    std::vector<FontData> fonts;
    std::vector<SoundData> sounds;
    std::vector<LibrarySymbol> symbols;

    // The movie directive.
    int version = 10;
    SRECT frameRect{0, 550 * 20, 0, 400 * 20};
    double frameRate = 24;
    uint32_t background = 0xffffffff;
    bool hasBackground = false;
    std::string compression = "none";
    uint32_t fileAttributes = 0;
    bool hasAttributes = false;
    std::string documentClass;
    // Main timeline labels and scenes (frame, name), for AS3 movies.
    std::vector<std::pair<uint32_t, std::string>> labels;
    std::vector<std::pair<uint32_t, std::string>> scenes;
    int mainFrameCount = 0;

    SwfWriter w;

    explicit Compiler(const CompileOptions& o) : options(o) {}

    bool actionScript3() const { return (fileAttributes & kAttributeActionScript3) != 0; }

    // Pass 1: the block structure, ids and kinds, the characters texts use,
    // library symbols' children.
    void declare();
    // Pass 2: the tags.
    void emit();

    // Characters.
    Character& declareCharacter(const Directive& d, CharacterKind kind);
    const Character& characterNamed(const Word& w) const;
    const Character& characterOfKind(const Word& w, std::initializer_list<CharacterKind> kinds,
                                     const char* expected) const;

    // Top-level directives other than blocks and timeline commands.
    bool emitMovieDirective(const Directive& d);
    // Timeline commands (main timeline and sprites); false when `d` is not one.
    bool emitTimelineCommand(const Directive& d, TimelineState& t);
    void openFrame(TimelineState& t);
    void closeFrame(TimelineState& t);
    void finishTimeline(TimelineState& t);

    // Definitions (each writes its tag).
    void emitShape(const Item& item);
    void emitMorph(const Item& item);
    void emitSprite(const Item& item);
    void emitButton(const Item& item);
    void emitFont(const Directive& d);
    void emitText(const Item& item);
    void emitEditText(const Directive& d);
    void emitBitmap(const Directive& d);
    void emitSound(const Directive& d);
    void emitBinary(const Directive& d);
    void emitImport(const Directive& d);
    void emitScale9(const Directive& d);

    // Pieces shared by several directives.
    // A morph shape's styles give a start and an end value.
    enum class ShapeKind : uint8_t { Plain, Morph };
    void parseStyles(const std::vector<const Directive*>& body, std::vector<FillStyle>& fills,
                     std::vector<LineStyle>& lines, ShapeKind shape);
    void writePlace(const Directive& d, TimelineState& t, bool move, bool replace);
    void writeFilters(const std::vector<const Word*>& filters);
    int blendModeValue(const Word& w) const;
    void writeStreamHead(const Directive& d, TimelineState& t);
    void writeStreamBlock(TimelineState& t);

    // Fonts, sounds and texts.
    void collectTextChars();
    void loadFontGlyphs(FontData& font, const SourceLocation& where);
    SoundData loadSound(const std::string& path, const SourceLocation& where);
    SoundData codedSound(const Directive& d, const Word& file);

    // Library symbols: children of sprites and the SymbolClass entries.
    std::string instanceType(const Character& c) const;
    void collectSymbols();
    void writeSymbolClass();
    void writeSceneData();
    void writeScriptReference(const Directive* scriptDirective);
    void writeFrameScripts();
    const Directive* scriptDirective = nullptr;
    bool scriptWritten = false;
    std::vector<std::pair<uint16_t, std::string>> pendingSymbolClasses;
    int32_t frameCountOffset = 0;
    void writeMovieHeader();

    CompiledMovie finish();
};

}  // namespace tuvo::moviec
