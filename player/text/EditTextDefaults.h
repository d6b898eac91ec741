// The default formats a text field takes from its DefineEditText record:
// font (by id, or by class name for second-generation script), height,
// colour and layout; a field without a font falls back to the device font
// "Times New Roman" at 12 pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "player/text/TextMarkup.h"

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

// What the lifecycle of a field reads of its DefineEditText record (from
// the flags word): the flags as stored, the limits and layout, the bound
// variable's name and the initial text (8-bit text as stored). Missing
// values read as 0; `complete` is false when the record ended early.
struct EditTextRecord {
    uint32_t flags = 0;
    int32_t maxLength = 0;
    bool hasLayout = false;
    int32_t align = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    std::string variableName;
    bool hasText = false;
    std::string text;
    bool complete = true;
};

// DefineEditText flag bits (as read little-endian) that the readers test.
enum EditTextRecordFlags : uint32_t {
    kEditRecordHasFont = 0x1,
    kEditRecordHasMaxLength = 0x2,
    kEditRecordHasTextColor = 0x4,
    kEditRecordHasText = 0x80,
    kEditRecordHasLayout = 0x2000,
    kEditRecordAutoSize = 0x4000,
    kEditRecordHasFontClass = 0x8000,
};

// The font class name is present only with second-generation script (and
// no font id).
EditTextRecord readEditTextRecord(const uint8_t* bytes, size_t length, bool secondGenerationScript);

// Resets the caret formats from the record that starts at the flags word
// (bytes may be null for a field made by script). para may be null. Reads
// never go past length: missing values read as 0.
void applyEditTextDefaults(const uint8_t* bytes, size_t length, uint32_t swfVersion, TextMarkup markup,
                           const EditTextFontSource& fonts, ECharFormat& charFormat, EParaFormat* para);

}  // namespace tuvo
