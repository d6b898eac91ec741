// The two format records of the text field engine, the character format
// (face, size, colour, style, links, spacing, and the metrics the renderer
// fills in) and the paragraph format (alignment, margins, indents, leading,
// tab stops, bullet, per-line image margins), with the equality and hashing
// their interning tables use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// Style flags of a character format.
enum CharFormatFlags : uint32_t {
    kCharBold = 0x1,
    kCharItalic = 0x2,
    kCharUnderline = 0x8,
    kCharShiftJis = 0x40,
    kCharKerning = 0x100,
    kCharMetricsValid = 0x4000,
};

enum ParagraphAlign : int32_t {
    kAlignLeft = 0,
    kAlignRight = 1,
    kAlignCenter = 2,
    kAlignJustify = 3,
};

// The face a character format names, and for a field that uses embedded
// fonts the font character found for it (0 when none). The name is kept in
// the form of the content that set it: below SWF 6 in that content's 8-bit
// encoding (name8), from SWF 6 in UTF-8 (nameUtf8); at most one is set, at
// most 127 bytes (a longer name is cut there, perhaps inside a character).
// It may list several faces separated by commas. Names compare byte by
// byte, so a face set by old content is another face than the same one set
// by newer content.
class EFont {
public:
    void setName(const char* text, int32_t swfVersion);
    static bool equals(const EFont& a, const EFont& b) { return a.name8_ == b.name8_ && a.nameUtf8_ == b.nameUtf8_; }
    friend bool operator==(const EFont& a, const EFont& b) { return equals(a, b) && a.fontId == b.fontId; }

    const std::string& name8() const { return name8_; }
    const std::string& nameUtf8() const { return nameUtf8_; }
    // The name in UTF-8, as the system's fonts are looked up by it and the
    // formats give it back: nameUtf8, or name8 read in the system's code
    // page.
    const std::string& faceName() const { return name8_.empty() ? nameUtf8_ : name8AsUtf8_; }

    uint16_t fontId = 0;

private:
    std::string name8_, nameUtf8_;
    std::string name8AsUtf8_;
};

struct ECharFormat {
    EFont font;
    char target[32] = {};   // at most 31 characters, always terminated
    std::string url;
    std::string linkExtra;  // the second string kept beside the link
    uint32_t flags = 0;
    uint32_t color = 0xFF000000;  // 0xAARRGGBB, alpha always 0xFF
    int32_t size = -240;          // twips, stored negated (12 px is -240)
    int32_t letterSpacing = 0;    // twips
    // Filled by the renderer while kCharMetricsValid is clear; layout units.
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t tabUnit = -1;

    void setTarget(const char* text);
    // Names the face (EFont::setName) and lets the metrics found for the
    // face it named go.
    void setFontName(const std::string& text, int32_t swfVersion) {
        font.setName(text.c_str(), swfVersion);
        invalidateMetrics();
    }
    // The same from text in units: below SWF 6 its legacy bytes (a unit of
    // 256 or more two of them), from SWF 6 its UTF-8.
    void setFontName(const std::u16string& units, int32_t swfVersion);
    // The face name as units of the text of the content that set it (the
    // inverse of the above).
    std::u16string fontNameUnits() const;
    void setColor(uint32_t rgb) { color = 0xFF000000u | rgb; }
    int32_t sizeTwips() const { return -size; }
    void invalidateMetrics() { flags &= ~uint32_t(kCharMetricsValid); }
    bool metricsValid() const { return (flags & kCharMetricsValid) != 0; }

    // Equal as the interning table compares: the target without regard to
    // ASCII case, the metrics flag and the metrics themselves ignored.
    bool sameFormat(const ECharFormat& other) const;
    size_t hash() const;
};

struct EParaFormat {
    std::vector<int32_t> tabStops;  // pixels
    int32_t align = kAlignLeft;
    // Extra left and right margins (twips) of each display line beside a
    // floating image; 0 for none.
    std::vector<uint16_t> leftExtra;
    std::vector<uint16_t> rightExtra;
    int32_t leftMargin = 0;   // twips
    int32_t rightMargin = 0;  // twips
    int32_t indent = 0;       // twips, first line of a paragraph only
    int32_t leading = 0;      // twips, may be negative
    uint32_t blockIndent = 0; // twips
    uint8_t bullet = 0;

    bool sameFormat(const EParaFormat& other) const;
    size_t hash() const;
    // No extra margins, margins, indents, leading or tab stops (alignment
    // not looked at).
    bool isDefault() const;
};

}  // namespace tuvo
