// The native half of TextBlock: the block's layout in the font engine (one
// glyph run built from the content the script half flattens, shaped once,
// then broken one line at a time) and its justifier engine.
#pragma once

#include <cstdint>
#include <string>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
struct JustifierEngine;
struct NativeClassEntry;
struct TextBlockLayout;

class TextBlockObject : public ScriptObject {
public:
    static void* create(void* classObject);
    TextBlockObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    ~TextBlockObject() override;

    TextBlockLayout* layout() const { return layout_; }
    JustifierEngine* justifier() const { return justifier_; }
    // The content's raw text the run was built from.
    const std::u16string& text() const { return text_; }

    // Builds and analyses the run from the flattened content (raises the
    // mapped errors); then shapes it.
    void build(PlayerTopScope* scope, ScriptValue elements, int32_t bidiLevel, ScriptValue justifier);
    void shape(PlayerTopScope* scope, bool vertical, bool nonLinearScaling);
    void discard();

private:
    TextBlockLayout* layout_ = nullptr;
    JustifierEngine* justifier_ = nullptr;
    std::u16string text_;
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
