// The value a script TextFormat holds, and the formatting core behind it:
// reading the format of a range of a field (fields that differ inside the
// range come back unset), writing the set fields into every character of a
// range, and the field's default (caret) format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/PlayerStrings.h"

namespace tuvo {

class RichEdit;
struct ECharFormat;
struct EParaFormat;

enum TextFormatFields : uint32_t {
    kFormatFont = 0x1,
    kFormatSize = 0x2,
    kFormatColor = 0x4,
    kFormatBold = 0x8,
    kFormatItalic = 0x10,
    kFormatUnderline = 0x20,
    kFormatUrl = 0x40,
    kFormatTarget = 0x80,
    kFormatAlign = 0x100,
    kFormatLeftMargin = 0x200,
    kFormatRightMargin = 0x400,
    kFormatIndent = 0x800,
    kFormatLeading = 0x1000,
    kFormatBlockIndent = 0x2000,
    kFormatTabStops = 0x4000,
    kFormatBullet = 0x8000,
    kFormatKerning = 0x20000,
    kFormatLetterSpacing = 0x40000,
    kFormatCharacterFields = kFormatFont | kFormatSize | kFormatColor | kFormatBold | kFormatItalic |
                             kFormatUnderline | kFormatUrl | kFormatTarget | kFormatKerning | kFormatLetterSpacing,
    kFormatParagraphFields = kFormatAlign | kFormatLeftMargin | kFormatRightMargin | kFormatIndent | kFormatLeading |
                             kFormatBlockIndent | kFormatTabStops | kFormatBullet,
};

enum TextFormatDisplayKind : int32_t { kDisplayBlock = 0, kDisplayInline = 1, kDisplayNone = 2, kDisplayOther = 3 };
// The script names of the alignment codes (0 left, 1 right, 2 center,
// 3 justify) and of the display kinds block, inline and none.
inline constexpr PlayerStringIndex kTextAlignNames[] = {kPlayerStrLeft, kPlayerStrRight, kPlayerStrCenter,
                                                        kPlayerStrJustify};
inline constexpr PlayerStringIndex kTextDisplayNames[] = {kPlayerStrBlock, kPlayerStrInline, kPlayerStrNone};

// Whether font sizes above 127 pixels are cut to 127.
enum class FontSizeCap : uint8_t { Cap127, Uncapped };

// The largest font size any path stores (pixels), with or without the cap.
constexpr int32_t kMaxFontSizePixels = 65535;

struct TextFormatRecord {
    std::vector<int32_t> tabStops;  // pixels
    std::u16string font;
    int32_t size = 0;   // pixels (points)
    int32_t color = 0;  // RGB
    std::u16string url;
    std::u16string target;
    uint8_t bold = 0, italic = 0, underline = 0;
    int32_t align = 0;
    int32_t leftMargin = 0, rightMargin = 0, indent = 0, blockIndent = 0, leading = 0;  // pixels
    uint8_t bullet = 0;
    uint32_t setMask = 0;
    int32_t display = kDisplayBlock;
    uint8_t kerning = 0;
    double letterSpacing = 0;  // pixels

    bool has(uint32_t field) const { return (setMask & field) != 0; }
    void clear(uint32_t field) { setMask &= ~field; }
    void mark(uint32_t field) { setMask |= field; }

    // The name up to the first control character, DEL, quote, angle bracket
    // or backslash, at most 64 units.
    void setFont(const char16_t* name, size_t length);
    // "left", "center", "right" or "justify" without regard to ASCII case
    // set the alignment; any other name leaves the record as it was.
    void setAlignFromName(const char16_t* name, size_t length);

    // The format of [begin, end): a field stays set only where the range
    // agrees on it.
    void mergeRange(RichEdit& edit, int64_t begin, int64_t end);
    // Writes the set fields into every character of [begin, end) and lays
    // the field out again from the paragraph before.
    void applyToRange(RichEdit& edit, int64_t begin, int64_t end, FontSizeCap cap) const;
    // The caret formats, every field set.
    void readDefault(RichEdit& edit);
    void applyAsDefault(RichEdit& edit, FontSizeCap cap) const;

    // The face is named as content of `swfVersion` names it (EFont).
    void applyToCharFormat(ECharFormat& format, FontSizeCap cap, uint32_t swfVersion) const;
    void applyToParaFormat(EParaFormat& format) const;
};

// value × 20 saturated to int32 (script values are already integers; a
// product beyond the range keeps its sign at the limit).
int32_t pixelsToTwipsSaturated(int32_t pixels);

}  // namespace tuvo
