/*
 * Cuts SQL text into tokens in one pass from left to right and holds the name helpers that work on
 * them. Each token pairs its text with the half-open range of UTF-16 units it came from, so a
 * caller can match on the text and still splice edits into the source at exact offsets. Spaces and
 * comments leave no token, which lets a caller look at neighbours by index alone. Comparison folds
 * ASCII case only, and the same rule serves keywords and names.
 */
#include "player/storage/sql/engine/SqlTokens.h"

namespace tuvo {

namespace {

// Every unit from 0x80 up counts as a name character, so both halves of a surrogate pair stay
// inside one word.
bool isNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : c; }

}  // namespace

// The kind is checked first, so a quoted "values" is a name and does not match the keyword VALUES.
bool SqlToken::isWord(const char* w) const { return kind == SqlTokenKind::Word && sameSqlName(text, w); }

bool sameSqlName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool sameSqlName(const std::u16string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    // The cast to uint8_t stops a negative char from being sign-extended to 0xFFxx when it is
    // widened.
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(char16_t(uint8_t(b[i]))))
            return false;
    return true;
}

std::u16string quotedSqlName(const std::u16string& name) {
    std::u16string out = u"\"";
    for (char16_t c : name) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Appends to out without clearing it. On false, which an unclosed quote or an unclosed "$name("
// gives, the tokens read so far remain in it.
bool tokenizeSql(const char16_t* s, int32_t n, std::vector<SqlToken>& out, int32_t* statementEnd,
                 SqlTokenScope scope) {
    int32_t i = 0;
    int32_t depth = 0;
    if (statementEnd)
        *statementEnd = n;
    // Expects i on the opening quote. The token's text is the unescaped content, while its range
    // also covers the quotes and, for a blob, the x before them.
    auto quoted = [&](char16_t close, SqlTokenKind kind, int32_t start) {
        std::u16string text;
        ++i;
        for (;;) {
            if (i >= n)
                return false;
            if (s[i] == close) {
                // 'it''s' yields it's. A bracketed name has no such escape and ends at its first
                // ']'.
                if (close != ']' && i + 1 < n && s[i + 1] == close) {
                    text.push_back(close);
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text.push_back(s[i++]);
        }
        out.push_back({kind, text, start, i});
        return true;
    };
    while (i < n) {
        char16_t c = s[i];
        int32_t start = i;
        if (isSpace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // Unclosed, it runs to the end of the text (as the engine reads it).
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            i = i + 1 < n ? i + 2 : n;
        } else if (c == '"' || c == '`') {
            if (!quoted(c, SqlTokenKind::QuotedName, start))
                return false;
        } else if (c == '[') {
            if (!quoted(']', SqlTokenKind::QuotedName, start))
                return false;
        } else if (c == '\'') {
            if (!quoted('\'', SqlTokenKind::String, start))
                return false;
        } else if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
            // Tested ahead of plain words, or the x would become a word followed by a separate
            // string.
            ++i;
            if (!quoted('\'', SqlTokenKind::Blob, start))
                return false;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            // A sign belongs to the number only right after an e: 1e-5 is one token, 1-5 is three.
            // The first character is a digit or a dot, so s[i - 1] stays within the token.
            while (i < n && (isNameChar(s[i]) || s[i] == '.' ||
                             ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
            out.push_back({SqlTokenKind::Number, std::u16string(s + start, size_t(i - start)), start, i});
        } else if (c == '?') {
            ++i;
            while (i < n && isDigit(s[i]))
                ++i;
            out.push_back({SqlTokenKind::Parameter, std::u16string(s + start, size_t(i - start)), start, i});
        } else if ((c == ':' || c == '@' || c == '#' || c == '$') && i + 1 < n && isNameChar(s[i + 1])) {
            ++i;
            for (;;) {
                while (i < n && isNameChar(s[i]))
                    ++i;
                // Only a '$' name may run on through "::", as in $a::b, and then take a suffix in
                // parentheses.
                if (c == '$' && i + 2 < n && s[i] == ':' && s[i + 1] == ':') {
                    i += 2;
                    continue;
                }
                break;
            }
            if (c == '$' && i < n && s[i] == '(') {
                while (i < n && s[i] != ')')
                    ++i;
                if (i >= n)
                    return false;
                ++i;
            }
            // The leading mark stays in the text, so :a and @a count as different parameters.
            out.push_back({SqlTokenKind::Parameter, std::u16string(s + start, size_t(i - start)), start, i});
        } else if (isNameStart(c)) {
            while (i < n && isNameChar(s[i]))
                ++i;
            out.push_back({SqlTokenKind::Word, std::u16string(s + start, size_t(i - start)), start, i});
        } else {
            ++i;
            // "||", "<=", "!=" and the like are read as their characters:
            // nothing here needs an operator whole.
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == ';' && depth <= 0 && scope == SqlTokenScope::FirstStatement) {
                // The end excludes the semicolon: "a;b" gives 1. Inside parentheses, or in another
                // scope, a semicolon is an ordinary token.
                if (statementEnd)
                    *statementEnd = start;
                return true;
            }
            out.push_back({SqlTokenKind::Punct, std::u16string(1, c), start, i});
        }
    }
    return true;
}

std::string utf8OfSql(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Advancing i here keeps the
        // second half from being encoded again.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (s[++i] - 0xdc00);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(char(0xe0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

}  // namespace tuvo
