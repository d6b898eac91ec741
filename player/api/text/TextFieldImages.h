// The host of a text field's inline objects on the script side (see
// TextFieldImages.cpp).
#pragma once

#include <string>

#include "player/text/RichEdit.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class DisplayObject;
class LoaderObject;
class PlayerVMCore;
class ScriptObject;
class TextFieldObject;

class TextFieldImages final : public InlineObjectHost {
public:
    explicit TextFieldImages(TextFieldObject* field);
    bool allowsImage(const std::u16string& src) override;
    void load(InlineObject& object) override;
    void place(InlineObject& object, double x, double y) override;
    void remove(InlineObject& object) override;
    // The object's display object while it is still the field's child.
    DisplayObject* childOf(InlineObject& object);
    // The clip that masks it, likewise.
    DisplayObject* maskOf(InlineObject& object);

    // What the Loader of an element reports once its content is in.
    static void contentLoaded(LoaderObject* loader);

private:
    void createSymbolChild(InlineObject& object);
    void loadFromUrl(InlineObject& object);
    bool isCurrent(const InlineObject& object);
    void takeName(InlineObject& object, DisplayObject* child);
    DisplayObject* fieldChild(void* object);
    void makeMaskClip(InlineObject& object, DisplayObject* child);
    void dropMask(InlineObject& object);
    PlayerVMCore* core() const;
    ScriptValue property(ScriptObject* object, const char* name);
    void setProperty(ScriptObject* object, const char* name, ScriptValue value);

    TextFieldObject* field_;
};

}  // namespace tuvo
