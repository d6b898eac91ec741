// The default formats a text field takes from its DefineEditText record:
// font (by id, or by class name for second-generation script), height,
// colour and layout; a field without a font falls back to the device font
// "Times New Roman" at 12 pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tuvo {

struct ECharFormat;
struct EParaFormat;

// What a field's font character says about the face.
struct EditTextFont {
    enum class Kind : uint8_t { Missing, Outline, Info, Compact };
    Kind kind = Kind::Missing;
    std::string name;   // the face name as stored (UTF-8 from SWF 6)
    uint8_t flags = 0;  // DefineFont2/3: its flags byte; DefineFontInfo: its info flags byte
};

// Finds the font character of an id, or of a class name (empty id 0).
struct EditTextFontSource {
    std::function<EditTextFont(uint16_t id)> byId;
    std::function<EditTextFont(const std::string& className)> byClass;
    bool secondGenerationScript = true;
};

enum class FieldMarkup : uint8_t { Plain, Html };

// Resets the caret formats from the record that starts at the flags word
// (bytes may be null for a field made by script). para may be null. Reads
// never go past length: missing values read as 0.
void applyEditTextDefaults(const uint8_t* bytes, size_t length, uint32_t swfVersion, FieldMarkup markup,
                           const EditTextFontSource& fonts, ECharFormat& charFormat, EParaFormat* para);

}  // namespace tuvo
