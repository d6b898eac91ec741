// The native half of TextField: a display object whose engine (RichEdit)
// holds the text, its formats and its layout, measured by the device-font
// renderer. The display walk reaches the engine through richEdit() (the
// field's render object draws from it).
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/display/DisplayObject.h"
#include "player/display/NodeContent.h"

namespace tuvo {

class DeviceTextRenderer;
class RichEdit;
struct NativeClassEntry;

class TextFieldObject : public DisplayObject {
public:
    static void* create(void* classObject);
    TextFieldObject(DispatchTable* vt, ScriptObject* proto);
    ~TextFieldObject() override;

    RichEdit& richEdit() { return *edit_; }
    // After a change the field shows: fits an autoSize field and marks the
    // node for redrawing.
    void changed();

    bool isInput = false;
    bool condenseWhite = false;
    bool mouseWheelEnabled = false;
    int32_t maxChars = 0;
    int32_t antiAliasType = 3;  // 0 normal, 1 advanced, 3 the movie's default
    int32_t gridFitType = 7;    // 0 none, 1 pixel, 2 subpixel, 7 the default
    float thickness = 0;
    float sharpness = 0;
    uint32_t borderColor = 0xFF000000;
    uint32_t backgroundColor = 0xFFFFFFFF;

private:
    // The field's node measures itself through its layout.
    struct FieldContent final : NodeContent {
        explicit FieldContent(TextFieldObject* field) : field(field) {}
        SRECT localBounds() override;
        TextFieldObject* field;
    };

    std::unique_ptr<DeviceTextRenderer> renderer_;
    std::unique_ptr<RichEdit> edit_;
    FieldContent content_{this};
};

class TextFieldClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextFieldClass(DispatchTable* vt);
};

void nativeClass_TextFieldClass(NativeClassEntry& e);

}  // namespace tuvo
