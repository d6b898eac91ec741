#pragma once
// The conversation between the text engine and the layout, for one text
// block: the block's content is built into one glyph run (text, graphics,
// groups, with their element formats, then analysed), shaped once before the
// first line, and then cut into lines, each kept as a LineGlyphProgram.
//
// The text engine describes its content through a LayoutContent table
// (element by element, in content order) and owns the fonts, locale records,
// justifier engine and providers it passes in. Every step checks the run's
// error word and does nothing while it is set; each step returns the word,
// and layoutFailureOf says which script error it stands for.
//
// Sizes, widths and positions are layout units (1/2048 pixel).

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/FontCache.h"
#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/JustifierEngine.h"
#include "player/fontengine/layout/LineBreaker.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/fontengine/layout/LocaleRecord.h"

namespace tuvo {

constexpr int32_t kBlockLayoutErrorModule = 36;

// An element format as the text engine has resolved it.
struct LayoutFormat {
    FontFile* font;  // opened through the session's font context
    int32_t size;    // 0 means 12 pixels
    const LocaleRecord* locale;
    uint32_t color;  // alpha in the top byte, then RGB
    int32_t baselineShift;  // upward positive, as the format gives it
    uint8_t dominantBaseline, alignmentBaseline;
    int32_t trackingLeft, trackingRight;  // 1/2048 of the size
    uint32_t digitCase, digitWidth;
    uint32_t rotation;         // 0..3 quarter turns, 4 automatic
    uint32_t typographicCase;  // flags2 case value kept in the records (title forms, small capitals)
    int32_t caseTransform;     // 0, or the CaseTransform the letters go through
    // The junction before the element's first record.
    uint32_t breakValue;   // 0 leaves it to the break rules
    uint32_t ligatureLevel;
    uint32_t kerning;      // 0 off, 1 on, 2 automatic
    // After the colour in the records' attribute block, for the fallback
    // fonts' lookup: 1 asks for a bold (italic) face.
    int32_t bold, italic;
    // Then how the line draws glyphs of embedded fonts: fitted to the pixel
    // grid (1) or not (0), and as glyph images (0) or as outlines (1).
    int32_t cffHinting, renderingMode;
};

// Where a glyph record's attribute block keeps the format's values: the
// colour word (red, green, blue, alpha bytes), then int32 bold, italic,
// CFF hinting and rendering mode.
enum GlyphAttributeOffset : uint32_t {
    kAttributeColor = 0,
    kAttributeBold = 4,
    kAttributeItalic = 8,
    kAttributeHinting = 12,
    kAttributeRendering = 16,
};

enum LayoutElementKind : int32_t {
    kLayoutText = 0,
    kLayoutGraphic = 1,
    kLayoutGroupBegin = 2,  // the elements up to the matching end form one group
    kLayoutGroupEnd = 3,
};

struct LayoutElement {
    int32_t kind;
    const uint16_t* text;  // text: the block's UTF-16 text and the element's range of it
    int32_t start, end;
    uint32_t graphicId;  // graphic: the identifier drawing callbacks receive
    int32_t width, height;
    LayoutFormat format;  // text and graphic (rotation); a group's own rotation
};

// The text engine's side: its content, element by element.
struct LayoutContent {
    void* context;
    int32_t (*count)(void* context);
    void (*element)(void* context, int32_t index, LayoutElement* element);
};

enum LayoutFailure : int32_t {
    kLayoutOk = 0,
    kLayoutOutOfMemory = 1,  // "The system is out of memory."
    kLayoutInvalidText = 2,  // the text is not well-formed UTF-16
    kLayoutFailed = 3,       // the generic text-engine failure
};
LayoutFailure layoutFailureOf(int32_t err);

enum SymbolFontRemap : int32_t { kKeepSymbolFonts = 0, kRemapSymbolFonts = 1 };

// Line-independent settings of the first line's passes.
struct LayoutShaping {
    JustifierEngine* engine;
    FontCache* cache;       // the session's fallback fonts, or null
    int32_t deviceMetrics;  // 0 for design advances
    uint32_t wideRotation, otherRotation;  // what automatic rotation resolves to
};

// What one line needs besides its width.
struct LayoutLineRequest {
    int32_t width;
    uint32_t flags;  // LineBreakFlags
    JustifierEngine* engine;
    const TabStopProvider* tabs;
    const DecimalTokenProvider* decimals;
    const HyphenationProvider* hyphenation;
    bool vertical;
};

struct TextBlockLayout {
    const EngineAllocator* allocator;
    // 0 run not built, 1 built (analysed), 2 shaped (lines can be cut).
    int32_t state;
    GlyphRun* run;
    uint32_t end;        // of the run's text part; substitutions move it
    uint32_t nextStart;  // where the next line starts

    static TextBlockLayout* create(const EngineAllocator* allocator, int32_t* err);
    static void destroy(TextBlockLayout* layout);
    // The content changed: the run goes at the next build.
    void invalidate();
    // Builds and analyses the run (state 1); returns the error word.
    int32_t build(const LayoutContent* content, int32_t bidi, SymbolFontRemap symbols);
    // Break opportunities, rotation and shaping, once (state 2).
    int32_t shape(const LayoutShaping* shaping);
    // The next line from nextStart: breaks it, sets its baselines and
    // encodes it. Null (err 0) when no text is left; the caller frees the
    // program with freeLineGlyphs.
    LineGlyphProgram* nextLine(const LayoutLineRequest* request, LineBreakResult* result, int32_t* err);
    // Lines are cut again from the first one (a width change).
    void restartLines() { nextStart = 0; }
};

}  // namespace tuvo
