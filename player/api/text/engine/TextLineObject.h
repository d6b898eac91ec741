// The native half of TextLine: the line's glyph program (its laid-out
// records, as the font engine encoded them), the measures taken from it and
// the atom queries that replay it. The chain, validity and text range live
// in the script half.
#pragma once

#include <cstdint>
#include <vector>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
struct GlyphRun;
struct LineBreakResult;
struct LineGlyphCallbacks;
struct LineGlyphProgram;
struct NativeClassEntry;

// An inline graphic's box: its element's width and height, layout units.
struct InlineGraphicBox {
    int32_t width = 0, height = 0;
};

// Where the line shows an inline graphic: its pen in the line's
// coordinates (layout units, y up), its turn (the line's and its own) and
// the alpha of its colour.
struct PlacedGraphic {
    uint32_t number;  // the graphic number the block gave it
    int32_t x, y;
    int32_t rotation;
    uint32_t alpha;
};

// One atom (caret unit) of a line in the line's coordinates, layout units
// with y growing downward.
struct TextLineAtom {
    int32_t index = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0, center = 0;
    int32_t textBegin = 0, textEnd = 0;
    int32_t rotation = 0, bidiLevel = 0, wordBoundaryOnLeft = 0;
    uint32_t graphic = 0;  // the graphic number of a graphic atom, else 0
};

enum class AtomSearch { ByPoint, ByTextIndex, ByNumber };

class TextLineObject : public DisplayObject {
public:
    static void* create(void* classObject);
    TextLineObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    ~TextLineObject() override;

    // Encodes the broken line [begin, result end) of the run and takes its
    // measures; the table holds the six baselines, then top and bottom.
    void setUp(PlayerTopScope* scope, GlyphRun* run, uint32_t begin, const LineBreakResult& result,
               const int32_t table[8], int32_t rotation, const std::vector<InlineGraphicBox>& graphicBoxes);
    // An empty line (a reused line emptied).
    void clear();
    bool findAtom(AtomSearch mode, int32_t x, int32_t y, int32_t textIndex, int32_t number, TextLineAtom* out);
    // Replays the program (the iteration depth guards it meanwhile).
    void replay(const LineGlyphCallbacks* callbacks);

    // The event mirrors of the line's regions, and the script half's
    // forwarding of the events the line receives to them.
    void setMirrors(ScriptValue forward, std::vector<EventDispatcherObject*> mirrors);
    OwnerCheck mirrorCheck() const { return mirrorCheck_; }
    bool gcTrace(GC* gc, size_t cursor) override;
    bool hasListenerFor(String* type, OwnerCheck check) override;
    void fireListeners(EventObject* event, OwnerCheck check, ListenerErrors errors = ListenerErrors::Report) override;

    const LineGlyphProgram* program() const { return program_; }
    int32_t rotation() const { return rotation_; }
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }
    int32_t baseline(int32_t i) const { return baselines_[i]; }
    int32_t atomCount() const { return atomCount_; }
    double textWidth() const { return textWidth_; }
    double unjustifiedWidth() const { return unjustifiedWidth_; }
    bool hasTabs() const { return hasTabs_; }
    int32_t graphicsAscent() const { return graphicsAscent_; }
    int32_t graphicsDescent() const { return graphicsDescent_; }
    int32_t deviceGlyphs() const { return deviceGlyphs_; }
    const std::vector<PlacedGraphic>& graphics() const { return graphics_; }
    const std::vector<InlineGraphicBox>& placedGraphicBoxes() const { return graphicBoxes_; }
    int32_t outlineGlyphs() const { return outlineGlyphs_; }
    // Ink bounds and logical rectangle in twips (xmin, ymin, xmax, ymax);
    // bounds are all 0x7ffffff without a glyph.
    const int32_t* bounds() const { return bounds_; }
    const int32_t* logicalRect() const { return logical_; }

private:
    void encodeAndMeasure(GlyphRun* run, uint32_t begin, const LineBreakResult& r,
                          const std::vector<InlineGraphicBox>& graphicBoxes);
    // The node shows the line anew.
    void shown();

    LineGlyphProgram* program_ = nullptr;
    int32_t iterationDepth_ = 0;
    int32_t rotation_ = 0;
    int32_t ascent_ = 0, descent_ = 0;
    int32_t baselines_[6] = {};
    int32_t atomCount_ = 0;
    double textWidth_ = 0, unjustifiedWidth_ = 0;
    bool hasTabs_ = false;
    int32_t graphicsAscent_ = 0, graphicsDescent_ = 0;
    std::vector<PlacedGraphic> graphics_;
    // The boxes of the graphics placed, in the order of graphics_.
    std::vector<InlineGraphicBox> graphicBoxes_;
    int32_t deviceGlyphs_ = 0, outlineGlyphs_ = 0;
    int32_t bounds_[4] = {0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff};
    int32_t logical_[4] = {};
    TextLineAtom atomCache_;
    ValueMember forward_;
    std::vector<EventDispatcherObject*> mirrors_;
    OwnerCheck mirrorCheck_ = OwnerCheck::Off;
};

class TextLineClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextLineClass(DispatchTable* vt);
};

void nativeClass_TextLineClass(NativeClassEntry& e);

}  // namespace tuvo
