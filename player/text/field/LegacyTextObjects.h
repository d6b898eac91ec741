// What the legacy text dispatchers share: the legacy text-format object
// (a TextFormatRecord kept as the native data of an object of the text
// format kind), the legacy object of a text field's node, and the value
// conversions the three dispatchers use.
//
// The dispatchers raise no script errors: a wrong receiver, a missing or
// unusable argument leaves the result undefined and changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/Raz1NativeTable.h"
#include "player/text/TextFormatRecord.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class Raz1Object;
class RichEdit;
class TextFieldContent;
enum class TextMarkup : uint8_t;

// The native peer of a legacy TextFormat: the record (its tab stops go with
// it when the object dies).
class LegacyTextFormat final : public Raz1NativePeer {
public:
    TextFormatRecord record;
};

// The record of a legacy text-format object, or null for any other value.
TextFormatRecord* legacyTextFormatRecord(Raz1Value value);
// A new object of the text-format kind holding a copy of the record; its
// prototype is the global class "TextFormat" when the global object has it.
Raz1Object* newLegacyTextFormat(CorePlayer* player, const TextFormatRecord& record);

// The legacy object of a text field's node (a clip object of the text-field
// kind, made on first use and kept by the node), or null for other nodes.
Raz1Object* legacyTextFieldObject(CorePlayer* player, DisplayNode* node);
// The node and content of a text-field object whose node is alive; null
// otherwise.
DisplayNode* legacyTextFieldNode(Raz1Object* object);
TextFieldContent* legacyTextFieldContent(Raz1Object* object);

// The style sheet a legacy text field is linked to (undefined without one).
Raz1Value legacyFieldStyleSheet(Raz1Object* field);
// Sets a field's whole text (plain or HTML) with its style sheet's styles
// at hand; false when nothing changed.
bool setLegacyFieldText(CorePlayer* player, Raz1Object* field, const std::u16string& text, TextMarkup markup);
// Applies a field's style sheet anew (its HTML source set again).
void reapplyLegacyStyleSheet(CorePlayer* player, Raz1Object* field);
// After a change that shows: the field fits its autoSize and its node is
// marked for redrawing.
void legacyFieldChanged(DisplayNode* node, TextFieldContent* content);

// Conversions of the legacy dispatchers.
// The text of a value (ToString) as UTF-16.
std::u16string legacyUnits(CorePlayer* player, Raz1Value value);
// A new string value of UTF-16 units.
Raz1Value legacyString(CorePlayer* player, const std::u16string& units);
// ToNumber rounded to the nearest integer, ties to even; NaN gives 0 and
// values beyond int32 stop at its ends.
int32_t legacyRoundedInt(CorePlayer* player, Raz1Value value);
// Object arguments become primitives before anything changes: index i to
// a string when `textArguments` has bit i set, to a number when
// `numberArguments` has it; other arguments stay as they are (formats,
// arrays, style sheets and Booleans are read as objects).
void legacyPrimitiveArguments(Raz1NativeCall& call, uint32_t textArguments, uint32_t numberArguments);

}  // namespace tuvo
