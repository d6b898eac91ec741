// XmlTokenizer: the player's small XML tokenizer over 8-bit text (UTF-8, or
// a code page: bytes are passed through). It hands out one token at a time:
// element tags with their attributes (an end tag is an element whose name
// begins with "/"), text runs, CDATA sections, the XML declaration and a
// DOCTYPE; comments are skipped. It checks no nesting. Entity references
// in names, values and texts are decoded: character references, and names
// from the caller's entity table (kXmlEntities: the five of XML); one that
// does not decode is kept as written.
//
// The rules follow the SWF version of the content that supplied the text:
// up to version 5 a character reference is written as one byte (below 256)
// or two (high byte first), later as UTF-8, or, with the use-code-page
// setting, as those bytes read in the system code page; below version 7 a
// line break inside a quoted attribute value is refused.
//
// The text ends at its first NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// An entity table: entries of one character followed by the entity's name
// and a NUL, ended by an entry whose character is NUL ("&amp\0<lt\0\0").
extern const char kXmlEntities[];

struct XmlAttribute {
    std::string name;
    std::string value;
};

// One token.
struct XmlTag {
    enum Type : int32_t { kNone = 0, kElement = 1, kText = 3, kXmlDeclaration = 4, kDoctype = 5, kCData = 6 };
    Type type = kNone;
    // An element: its name ("/a" for the end tag of a); a text: the text;
    // a declaration or DOCTYPE: all of it, "<" to ">"; CDATA: its content.
    std::string text;
    // An element that ends with "/>".
    bool empty = false;
    // The element's attributes, the last written first.
    std::vector<XmlAttribute> attributes;

    void clear();
    // The value of the first attribute (in the list's order) whose name is
    // `name` without regard to ASCII case, or null.
    const std::string* attribute(const char* name) const;
};

class XmlTokenizer {
public:
    enum Result : int32_t {
        kToken = 0,
        kEnd = -1,                     // the end of the text (or no text)
        kUnterminatedCData = -2,
        kUnterminatedDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedTag = -6,
        kOutOfMemory = -7,             // never given: an allocation failure aborts the heap
        kBadAttributeValue = -8,       // unterminated, or holding "<" (or, below version 7, a line break)
    };

    XmlTokenizer() = default;
    XmlTokenizer(const XmlTokenizer&) = delete;
    XmlTokenizer& operator=(const XmlTokenizer&) = delete;

    // Starts over at the beginning of text: with copy the tokenizer keeps a
    // copy of it, else the caller keeps it alive. skipWhite leaves out the
    // texts of blanks (space, tab, CR, LF) between tags.
    void setSource(const char* text, int32_t swfVersion, bool useCodePage, bool copy, bool skipWhite);
    // The next token into tag (cleared first), decoding named references
    // through the entity table; kToken, or the code of where it stopped.
    Result next(XmlTag& tag, const char* entities = kXmlEntities);
    // Whether the scan stopped at the end of the text: a construct the
    // text ends inside (more text could complete it).
    bool stoppedAtEnd() const;

private:
    Result element(XmlTag& tag, const char* entities);
    // The text from..to with its entity references decoded.
    std::string decoded(const char* from, const char* to, const char* entities) const;
    void appendCharacter(std::string& out, uint32_t code) const;

    std::string copy_;
    const char* text_ = nullptr;
    const char* at_ = nullptr;
    bool skipWhite_ = false;
    int32_t swfVersion_ = 0;
    bool useCodePage_ = false;
};

}  // namespace tuvo
