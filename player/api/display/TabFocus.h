// Which display objects take the keyboard focus by the Tab key: the focus
// class of an object (a button, a text field, a container or another) and
// its tabEnabled property. The stage's tab order (player/stage/TabOrder.h)
// walks the display list with them.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayObject;

enum class FocusClass : uint8_t { Button, TextField, Container, Other };

FocusClass focusClassOf(DisplayObject* o);
// The object's tabEnabled: as set, else true for buttons, input text fields
// and sprites in button mode.
bool tabEnabledOf(DisplayObject* o);
// Whether the object takes part in the tab order: buttons and selectable
// text fields by their tabEnabled; sprites when they have a tabIndex or set
// tabEnabled, then by their tabEnabled.
bool takesTabFocus(DisplayObject* o);

}  // namespace tuvo
