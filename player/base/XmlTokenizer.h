// XmlTokenizer: the player's small XML tokenizer over 8-bit text (UTF-8 or
// a code page: bytes are passed through). It hands out tags (start, end,
// empty-element) with their attributes, text runs, CDATA sections, XML
// declarations and processing instructions, and DOCTYPE declarations;
// comments are skipped. Entity references (the five named ones and
// numeric ones) are decoded in text and attribute values; an unknown one
// is kept as written. Names are compared by the caller, exactly.
//
// The text ends at its first NUL byte or its length. A construct cut off
// by the end is reported as incomplete, so a reader of text that is still
// arriving can tell "not yet" from "wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tuvo {

struct XmlToken {
    enum class Kind : uint8_t { StartTag, EndTag, EmptyTag, Text, CData, Declaration, Doctype };
    Kind kind = Kind::Text;
    std::string name;  // tags: the element's name
    std::string text;  // text and CDATA: the content; declarations: the whole inner text
    std::vector<std::pair<std::string, std::string>> attributes;

    bool isTag() const { return kind == Kind::StartTag || kind == Kind::EndTag || kind == Kind::EmptyTag; }
    // The value of the attribute of that exact name, or null.
    const std::string* attribute(const char* attributeName) const;
};

// Whether text runs made only of blanks (tab, line feed, carriage return,
// space) are handed out.
enum class XmlBlankText : uint8_t { Keep, Skip };

class XmlTokenizer {
public:
    enum Result : int32_t {
        kToken = 0,
        kEnd = 1,         // the text ended between tokens
        kIncomplete = 2,  // the text ended inside a construct
        kMalformed = 3,
    };

    XmlTokenizer(const char* text, size_t length, XmlBlankText blanks);
    // The next token; after a result other than kToken every call repeats
    // it.
    Result next(XmlToken& token);

private:
    Result tag(XmlToken& token);
    Result fail(Result r) { return sticky_ = r; }
    bool startsWith(const char* prefix) const;
    // Finds terminator from `from` units past the position (past the
    // construct's opening, which may hold the terminator's first
    // characters: "<?>"); the offset after it, or npos.
    size_t find(const char* terminator, size_t from) const;

    const char* text_;
    size_t length_;
    size_t at_ = 0;
    XmlBlankText blanks_;
    Result sticky_ = kToken;
};

// Decodes the entity references of raw XML text (what the tokenizer does
// to text and attribute values).
std::string decodeXmlEntities(const char* text, size_t length);

}  // namespace tuvo
