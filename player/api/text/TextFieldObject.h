// The native half of TextField: a display object whose engine (RichEdit)
// holds the text, its formats and its layout, measured by the device-font
// renderer. The engine and the field's picture are the content of the
// object's display node (TextFieldContent).
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class RichEdit;
class TextFieldContent;
struct NativeClassEntry;

class TextFieldObject : public DisplayObject {
public:
    static void* create(void* classObject);
    TextFieldObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}

    // The field's content lives on its node (which the object holds), so
    // that a field keeps its text, formats and picture however it is
    // reached.
    TextFieldContent& field() { return *field_; }
    RichEdit& richEdit();
    // After a change the field shows: fits an autoSize field, drops its
    // picture and marks the node for redrawing.
    void changed();

    bool isInput = false;
    bool condenseWhite = false;
    bool mouseWheelEnabled = false;
    int32_t antiAliasType = 3;  // 0 normal, 1 advanced, 3 the movie's default
    int32_t gridFitType = 7;    // 0 none, 1 pixel, 2 subpixel, 7 the default
    float thickness = 0;
    float sharpness = 0;

private:
    TextFieldContent* field_ = nullptr;
};

class TextFieldClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextFieldClass(DispatchTable* vt);
};

void nativeClass_TextFieldClass(NativeClassEntry& e);

}  // namespace tuvo
