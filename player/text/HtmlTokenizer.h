// The tag tokenizer of a text field's HTML import: the markup as a sequence
// of tags (a name with attributes in source order) and text runs, entities
// decoded (the named ones the field writes, and decimal and hexadecimal
// character references). Comments, processing instructions and declarations
// are skipped; a "<" that starts no tag is text; an unterminated tag at the
// end is dropped. With white space condensed, each run of spaces, tabs and
// line breaks in text becomes one space.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tuvo {

enum class WhiteSpace : uint8_t { Keep, Condense };

struct HtmlToken {
    enum class Kind : uint8_t { Text, Tag };
    Kind kind = Kind::Text;
    std::u16string name;  // a tag's name as written ("/p" for a closing tag)
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::u16string text;

    // The value of an attribute named without regard to ASCII case, or null.
    const std::u16string* attribute(const char* name) const;
    // The tag's name is `name` without regard to ASCII case.
    bool is(const char* name) const;
};

class HtmlTokenizer {
public:
    HtmlTokenizer(const char16_t* units, int64_t count, WhiteSpace whiteSpace);
    // The next token; false at the end.
    bool next(HtmlToken& out);

private:
    bool readTag(HtmlToken& out);
    void skipTo(const char16_t* terminator);
    void readText(HtmlToken& out);

    const char16_t* at_;
    const char16_t* end_;
    WhiteSpace whiteSpace_;
};

// Decodes the entities of a run of markup.
std::u16string decodeEntities(const char16_t* units, size_t count);
// ASCII-case-insensitive equality of UTF-16 text and ASCII text.
bool equalsAsciiNoCase(const std::u16string& text, const char* ascii);

}  // namespace tuvo
