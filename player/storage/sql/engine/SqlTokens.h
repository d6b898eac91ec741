// The tokens of a script's SQL text, as far as the runtime reads statements
// itself (which column a value is stored into, where a clause begins): words,
// quoted names, strings, numbers, blobs, parameters and punctuation, each
// with its place in the text, blanks and comments left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

enum class SqlTokenKind : uint8_t { Word, QuotedName, String, Number, Blob, Parameter, Punct };

struct SqlToken {
    SqlTokenKind kind;
    // A word as written, a quoted name without its quotes, a parameter with
    // its prefix; a punctuation character alone.
    std::u16string text;
    // Where the token lies in the text, in UTF-16 units.
    int32_t begin = 0;
    int32_t end = 0;

    bool isWord(const char* w) const;
    bool isPunct(char16_t c) const { return kind == SqlTokenKind::Punct && text[0] == c; }
    bool isName() const { return kind == SqlTokenKind::Word || kind == SqlTokenKind::QuotedName; }
};

// The tokens of the text's first statement (up to a ';' outside
// parentheses); statementEnd is where that statement ends (the ';', or the
// text's end). With WholeText, every token of the text, each ';' one too
// (a trigger's body holds several statements). False for text the scan
// cannot follow (an unterminated quote).
enum class SqlTokenScope : uint8_t { FirstStatement, WholeText };
bool tokenizeSql(const char16_t* text, int32_t units, std::vector<SqlToken>& out, int32_t* statementEnd = nullptr,
                 SqlTokenScope scope = SqlTokenScope::FirstStatement);

// Names compare as the engine compares them: ASCII letters without case.
bool sameSqlName(const std::u16string& a, const std::u16string& b);
bool sameSqlName(const std::u16string& a, const char* b);

// A name as the engine reads it back from its own text: between double
// quotes, each quote inside doubled.
std::u16string quotedSqlName(const std::u16string& name);

std::string utf8OfSql(const std::u16string& s);

}  // namespace tuvo
