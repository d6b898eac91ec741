// XmlTokenizer: cuts an 8-bit text into XML tokens one at a time (element
// tags with their attributes, text runs, CDATA sections, the XML
// declaration and a DOCTYPE), forgivingly: nesting is not checked, end
// tags are tags whose name begins with "/", comments are skipped, and
// entity references are decoded by the caller's table. What it does
// depends on the SWF version of the content the text came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/XmlScanner.h"

namespace tuvo {

// One token: its type (1 element tag, 3 text, 4 XML declaration, 5 DOCTYPE,
// 6 CDATA), its text (name, text or content), whether the tag ended with
// "/>", and its attributes, newest first (so in reverse document order).
struct XmlTag {
    struct Attribute {
        std::string name;
        std::string value;
    };
    int32_t type = 0;
    bool empty = false;
    std::string text;
    std::vector<Attribute> attributes;

    void clear() {
        type = 0;
        empty = false;
        text.clear();
        attributes.clear();
    }
    // The value of the first attribute of that name, ASCII case ignored.
    const std::string* attribute(const char* name) const;
    // That value as a decimal integer (the legacy parser, not strict);
    // false when absent or without digits.
    bool attributeInt(const char* name, int32_t* out) const;
    bool attributeNumber(const char* name, double* out) const;
};

// The entity table: entries of one character, the entity name and a NUL,
// ended by an entry whose character is NUL ("&lt\0" ... "\0").
class XmlTokenizer {
public:
    // copy: the tokenizer keeps a copy of the text (else the caller keeps
    // it alive); useCodePage: numeric references are characters of the
    // system code page (from SWF 6).
    void setSource(const char* text, int32_t swfVersion, bool useCodePage, bool copy, bool skipWhite);
    // Runs of white space in text tokens become one blank.
    void setCondenseWhite(bool on) { condenseWhite_ = on; }
    // 0 for a token, or an XmlScanResult failure (-1 at the end).
    int32_t next(XmlTag& tag, const char* entities);

private:
    std::string decode(const char* text, size_t length, const char* entities) const;

    std::string owned_;
    const char* text_ = nullptr;
    size_t length_ = 0;
    int32_t swfVersion_ = 0;
    bool useCodePage_ = false;
    bool condenseWhite_ = false;
    bool skipWhite_ = false;
    size_t position_ = 0;
};

}  // namespace tuvo
