// The native half of TextBlock: the block's layout in the font engine (one
// glyph run built from the content the script half flattens, shaped once,
// then broken one line at a time) and its justifier engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
struct InlineGraphicBox;
struct GlyphRun;
struct JustifierEngine;
struct LayoutElement;
struct NativeClassEntry;
struct TextBlockLayout;

class TextBlockObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // Out of line: the members' element types are complete only there.
    TextBlockObject(DispatchTable* vt, ScriptObject* proto);
    ~TextBlockObject() override;

    TextBlockLayout* layout() const { return layout_; }
    JustifierEngine* justifier() const { return justifier_; }
    // The content's raw text the run was built from.
    const std::u16string& text() const { return text_; }
    // The boxes of the inline graphics of the run, by graphic number less
    // one (layout units).
    const std::vector<InlineGraphicBox>& graphicBoxes() const { return graphicBoxes_; }

    // Builds and analyses the run from the flattened content (raises the
    // mapped errors); then shapes it.
    void build(PlayerTopScope* scope, ScriptValue elements, int32_t bidiLevel, ScriptValue justifier);
    void shape(PlayerTopScope* scope, bool vertical, bool nonLinearScaling);
    void discard();

    // A run of the text [first, softHyphen) of the block's run with a hyphen
    // in place of the soft hyphen, built and shaped as the block's own
    // run; null when the part holds anything but text.
    GlyphRun* hyphenatedPart(int32_t first, int32_t softHyphen);

private:
    TextBlockLayout* layout_ = nullptr;
    JustifierEngine* justifier_ = nullptr;
    std::u16string text_;
    std::vector<InlineGraphicBox> graphicBoxes_;
    // The content as the run was built from it (text ranges in text_), the
    // base direction, and the shaping settings.
    std::vector<LayoutElement> elements_;
    int32_t bidiLevel_ = 0;
    bool vertical_ = false, nonLinearScaling_ = false;
    PlayerTopScope* scope_ = nullptr;
};

class TextBlockClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextBlockClass(DispatchTable* vt);
};

void nativeClass_TextBlockClass(NativeClassEntry& e);

// Pixels to layout units (1/2048 pixel), rounded, saturating at the int32
// limits; NaN is 0.
int32_t layoutUnitsOf(double pixels);

}  // namespace tuvo
