/*
 * Turns source text into tokens on demand. next() skips white space and comments, then picks the
 * token's form from its first byte, handing numbers and string literals to their own scanners. The
 * scanners share pos_, the next byte to read, which a caller may move with seek(). A slash always
 * comes out as an operator, and a caller that expects an expression there passes the token to
 * rescanRegExp(). Errors go through fail(), which reports, moves to the end of the line and throws
 * CompileAbort.
 */
#include "tools/as3c/Lexer.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tuvo::as3c {
namespace {

// Words missing here, such as "each", "get", "set" and "static", come out as plain identifiers,
// and it is up to the caller to give them a meaning by their text.
const std::unordered_map<std::string, Tok>& keywords() {
    static const std::unordered_map<std::string, Tok> table = {
        {"as", Tok::KwAs}, {"break", Tok::KwBreak}, {"case", Tok::KwCase}, {"catch", Tok::KwCatch},
        {"class", Tok::KwClass}, {"const", Tok::KwConst}, {"continue", Tok::KwContinue},
        {"default", Tok::KwDefault}, {"delete", Tok::KwDelete}, {"do", Tok::KwDo}, {"else", Tok::KwElse},
        {"extends", Tok::KwExtends}, {"false", Tok::KwFalse}, {"finally", Tok::KwFinally},
        {"for", Tok::KwFor}, {"function", Tok::KwFunction}, {"if", Tok::KwIf},
        {"implements", Tok::KwImplements}, {"import", Tok::KwImport}, {"in", Tok::KwIn},
        {"instanceof", Tok::KwInstanceof}, {"interface", Tok::KwInterface}, {"internal", Tok::KwInternal},
        {"is", Tok::KwIs}, {"new", Tok::KwNew}, {"null", Tok::KwNull}, {"package", Tok::KwPackage},
        {"private", Tok::KwPrivate}, {"protected", Tok::KwProtected}, {"public", Tok::KwPublic},
        {"return", Tok::KwReturn}, {"super", Tok::KwSuper}, {"switch", Tok::KwSwitch},
        {"this", Tok::KwThis}, {"throw", Tok::KwThrow}, {"true", Tok::KwTrue}, {"try", Tok::KwTry},
        {"typeof", Tok::KwTypeof}, {"use", Tok::KwUse}, {"var", Tok::KwVar}, {"void", Tok::KwVoid},
        {"while", Tok::KwWhile}, {"with", Tok::KwWith},
    };
    return table;
}

// A line ends at LF, CR or CR LF (files with old Mac line endings use CR alone).
bool isLineTerminator(char c) { return c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as letters, so names in UTF-8 pass through whole without being decoded.
// The parameter is unsigned because isalpha() and isalnum() are undefined for negative values
// other than EOF.
bool identStart(unsigned char c) { return isalpha(c) || c == '_' || c == '$' || c >= 0x80; }
bool identPart(unsigned char c) { return isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Appends one code point as one to four bytes; U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
// There is no range check, so the caller must keep cp at or below 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

const char* tokName(Tok t) {
    // Indexed by the token's value, so the strings must stand in the order of Tok's enumerators. A
    // new token kind needs its name at the same place.
    static const char* const names[] = {
        "end of file", "identifier", "number", "string", "regular expression",
        "(", ")", "[", "]", "{", "}", ";", ",", ".", "..", "...", ":", "::", "?", "@", ".<",
        "=", "+", "-", "*", "/", "%", "&", "|", "^", "~", "!", "<", ">", "<=", ">=", "==", "!=",
        "===", "!==", "&&", "||", "++", "--", "<<", ">>", ">>>",
        "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>=", "&&=", "||=",
        "as", "break", "case", "catch", "class", "const", "continue", "default", "delete", "do", "else",
        "extends", "false", "finally", "for", "function", "if", "implements", "import", "in",
        "instanceof", "interface", "internal", "is", "new", "null", "package", "private", "protected",
        "public", "return", "super", "switch", "this", "throw", "true", "try", "typeof", "use", "var",
        "void", "while", "with",
    };
    return names[size_t(t)];
}

Lexer::Lexer(const std::string& source, int file, Diagnostics& diags)
    : src_(source), file_(file), diags_(diags) {}

SourceLoc Lexer::locAt(size_t pos) const {
    // The position lies before the remembered line, as after a seek() backward, so counting starts
    // again from the top of the source.
    if (pos < lineStartPos_) {
        lineStartPos_ = 0;
        lineNo_ = 1;
        nextNewline_ = size_t(-1);
    }
    // Advance line by line up to pos; the next line terminator is
    // remembered so that positions on one line cost nothing.
    while (true) {
        // The remembered terminator is looked up again only when unset or already passed. On the
        // last line it becomes the source size, which ends the loop.
        if (nextNewline_ == size_t(-1) || nextNewline_ < lineStartPos_)
            nextNewline_ = std::min(src_.find_first_of("\r\n", lineStartPos_), src_.size());
        if (nextNewline_ >= src_.size())
            break;
        // CR LF is one line end, so both bytes are stepped over together; otherwise such files
        // would count two lines for each.
        size_t next = nextNewline_ + (src_.compare(nextNewline_, 2, "\r\n") == 0 ? 2 : 1);
        if (next > pos)
            break;
        lineStartPos_ = next;
        lineNo_++;
    }
    return SourceLoc{file_, lineNo_, int(pos - lineStartPos_) + 1};
}

// Never returns, so callers need no code after it. A repeated message is not recorded again but
// still throws. When the error limit is reached, diags_.error() itself throws and pos_ stays where
// it was.
void Lexer::fail(const SourceLoc& loc, const std::string& msg) {
    diags_.error(loc, msg);
    // Resume after the line of the defect, so that one bad character or
    // string gives one error.
    size_t nl = src_.find_first_of("\r\n", pos_);
    // Stops on the terminator and not after it, so that the next token still gets newlineBefore.
    pos_ = nl == std::string::npos ? src_.size() : nl;
    throw CompileAbort{};
}

// No other state needs restoring, because locAt() copes with positions that go backward.
void Lexer::seek(size_t pos) { pos_ = pos; }

// Sets newline when a line end is passed but never clears it, so the caller must start it at
// false.
void Lexer::skipSpace(bool& newline) {
    const size_t n = src_.size();
    while (pos_ < n) {
        char c = src_[pos_];
        if (isLineTerminator(c)) {
            newline = true;
            pos_++;
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            pos_++;
        } else if (c == '/' && pos_ + 1 < n && src_[pos_ + 1] == '/') {
            // The terminator is left for the next round of the loop, which sets newline.
            while (pos_ < n && !isLineTerminator(src_[pos_]))
                pos_++;
        } else if (c == '/' && pos_ + 1 < n && src_[pos_ + 1] == '*') {
            size_t start = pos_;
            size_t e = src_.find("*/", pos_ + 2);
            if (e == std::string::npos)
                fail(locAt(start), "unterminated comment");
            // A block comment that spans lines counts as a line break too. The scan stops at the
            // first terminator found.
            for (size_t i = pos_; i < e && !newline; i++)
                newline = isLineTerminator(src_[i]);
            pos_ = e + 2;
        } else if (uint8_t(c) == 0xEF && pos_ + 2 < n && uint8_t(src_[pos_ + 1]) == 0xBB &&
                   uint8_t(src_[pos_ + 2]) == 0xBF) {
            pos_ += 3; // byte order mark
        } else if (uint8_t(c) == 0xC2 && pos_ + 1 < n && uint8_t(src_[pos_ + 1]) == 0xA0) {
            pos_ += 2; // no-break space
        } else {
            break;
        }
    }
}

Token Lexer::next() {
    Token t;
    // Must run before start and loc are taken, so that they point at the token itself and not at
    // the space before it.
    skipSpace(t.newlineBefore);
    t.start = pos_;
    t.loc = locAt(pos_);
    const size_t n = src_.size();
    if (pos_ >= n) {
        t.kind = Tok::End;
        t.end = pos_;
        return t;
    }
    unsigned char c = uint8_t(src_[pos_]);
    // Looks ahead without bounds checks at the call sites: past the end it gives a zero byte,
    // which matches no operator.
    auto at = [&](size_t k) -> char { return pos_ + k < n ? src_[pos_ + k] : '\0'; };
    // Completes a token of fixed length; the cases below need only choose the kind and the byte
    // count.
    auto op = [&](Tok k, size_t len) {
        t.kind = k;
        pos_ += len;
        t.end = pos_;
        return t;
    };
    // A backslash is no identifier part, so for an escape the loop takes nothing and the check
    // further down reports it.
    if (identStart(c) || (c == '\\' && at(1) == 'u')) {
        size_t s = pos_;
        while (pos_ < n && identPart(uint8_t(src_[pos_])))
            pos_++;
        t.text = src_.substr(s, pos_ - s);
        auto it = keywords().find(t.text);
        t.kind = it != keywords().end() ? it->second : Tok::Ident;
        if (c == '\\')
            fail(t.loc, "unicode escapes in identifiers are not supported");
        t.end = pos_;
        return t;
    }
    // Tested before the switch, so that ".5" is read as a number and the '.' case sees only dots
    // with no digit after them.
    if (isdigit(c) || (c == '.' && isdigit(uint8_t(at(1)))))
        return number(t);
    switch (c) {
    case '"':
    case '\'':
        return string(t, char(c));
    case '(': return op(Tok::LParen, 1);
    case ')': return op(Tok::RParen, 1);
    case '[': return op(Tok::LBracket, 1);
    case ']': return op(Tok::RBracket, 1);
    case '{': return op(Tok::LBrace, 1);
    case '}': return op(Tok::RBrace, 1);
    case ';': return op(Tok::Semi, 1);
    case ',': return op(Tok::Comma, 1);
    case '?': return op(Tok::Question, 1);
    case '@': return op(Tok::At, 1);
    case '~': return op(Tok::Tilde, 1);
    // Longer operators are tried before their prefixes, here and in the cases below; with the
    // order reversed "..." would come out as three dots.
    case '.':
        if (at(1) == '.' && at(2) == '.')
            return op(Tok::Ellipsis, 3);
        if (at(1) == '.')
            return op(Tok::DotDot, 2);
        if (at(1) == '<')
            return op(Tok::DotLt, 2);
        return op(Tok::Dot, 1);
    case ':':
        return at(1) == ':' ? op(Tok::ColonColon, 2) : op(Tok::Colon, 1);
    case '=':
        if (at(1) == '=')
            return at(2) == '=' ? op(Tok::StrictEq, 3) : op(Tok::Eq, 2);
        return op(Tok::Assign, 1);
    case '!':
        if (at(1) == '=')
            return at(2) == '=' ? op(Tok::StrictNe, 3) : op(Tok::Ne, 2);
        return op(Tok::Bang, 1);
    case '+':
        if (at(1) == '+')
            return op(Tok::PlusPlus, 2);
        return at(1) == '=' ? op(Tok::PlusAssign, 2) : op(Tok::Plus, 1);
    case '-':
        if (at(1) == '-')
            return op(Tok::MinusMinus, 2);
        return at(1) == '=' ? op(Tok::MinusAssign, 2) : op(Tok::Minus, 1);
    case '*':
        return at(1) == '=' ? op(Tok::StarAssign, 2) : op(Tok::Star, 1);
    // Whether a slash divides or opens a regular expression depends on the syntax around it, which
    // is unknown here.
    case '/':
        return at(1) == '=' ? op(Tok::SlashAssign, 2) : op(Tok::Slash, 1);
    case '%':
        return at(1) == '=' ? op(Tok::PercentAssign, 2) : op(Tok::Percent, 1);
    case '^':
        return at(1) == '=' ? op(Tok::CaretAssign, 2) : op(Tok::Caret, 1);
    case '&':
        if (at(1) == '&')
            return at(2) == '=' ? op(Tok::AndAndAssign, 3) : op(Tok::AndAnd, 2);
        return at(1) == '=' ? op(Tok::AmpAssign, 2) : op(Tok::Amp, 1);
    case '|':
        if (at(1) == '|')
            return at(2) == '=' ? op(Tok::OrOrAssign, 3) : op(Tok::OrOr, 2);
        return at(1) == '=' ? op(Tok::PipeAssign, 2) : op(Tok::Pipe, 1);
    case '<':
        if (at(1) == '<')
            return at(2) == '=' ? op(Tok::ShlAssign, 3) : op(Tok::Shl, 2);
        return at(1) == '=' ? op(Tok::Le, 2) : op(Tok::Lt, 1);
    // The longest match wins, so ">>>=" is one token. The two closing brackets of a nested type
    // argument, as in "Vector.<Vector.<int>>", therefore arrive as a single Shr.
    case '>':
        if (at(1) == '>') {
            if (at(2) == '>')
                return at(3) == '=' ? op(Tok::UShrAssign, 4) : op(Tok::UShr, 3);
            return at(2) == '=' ? op(Tok::ShrAssign, 3) : op(Tok::Shr, 2);
        }
        return at(1) == '=' ? op(Tok::Ge, 2) : op(Tok::Gt, 1);
    default:
        break;
    }
    char buf[64];
    // Bytes from 0x80 up were taken as identifiers above, so the question mark stands in for
    // control characters.
    snprintf(buf, sizeof buf, "unexpected character '%c'", c >= 0x20 && c < 0x7F ? char(c) : '?');
    fail(t.loc, buf);
}

// Expects pos_ on the first digit or on the dot of a number such as ".5". The token comes in with
// its start and place already set.
Token Lexer::number(Token t) {
    const size_t n = src_.size();
    size_t s = pos_;
    bool hasFrac = false; // a decimal point or an exponent
    if (src_[pos_] == '0' && pos_ + 1 < n && (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X')) {
        pos_ += 2;
        size_t ds = pos_;
        while (pos_ < n && isxdigit(uint8_t(src_[pos_])))
            pos_++;
        if (pos_ == ds)
            fail(t.loc, "hexadecimal digits expected");
        // Summed in a double, so long literals do not wrap around, though beyond 2^53 low digits
        // may be rounded away. 0xFF goes 15, then 15 * 16 + 15 = 255.
        double v = 0;
        for (size_t i = ds; i < pos_; i++) {
            char d = src_[i];
            v = v * 16 + (isdigit(uint8_t(d)) ? d - '0' : (tolower(d) - 'a' + 10));
        }
        t.number = v;
    } else {
        while (pos_ < n && isdigit(uint8_t(src_[pos_])))
            pos_++;
        // The dot is left alone when another follows, so "1..x" gives the number 1, then the ".."
        // operator and x. A single dot is taken even with no digits after it.
        if (pos_ < n && src_[pos_] == '.' && !(pos_ + 1 < n && src_[pos_ + 1] == '.')) {
            hasFrac = true;
            pos_++;
            while (pos_ < n && isdigit(uint8_t(src_[pos_])))
                pos_++;
        }
        if (pos_ < n && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            // "1e" is a number followed by a name (refused below), not an exponent.
            size_t e = pos_ + 1;
            if (e < n && (src_[e] == '+' || src_[e] == '-'))
                e++;
            // pos_ moves only once a digit is seen after the optional sign. "2e3" is read whole as
            // 2000, while "2e+" stops after the 2.
            if (e < n && isdigit(uint8_t(src_[e]))) {
                hasFrac = true;
                pos_ = e;
                while (pos_ < n && isdigit(uint8_t(src_[pos_])))
                    pos_++;
            }
        }
        t.number = strtod(src_.substr(s, pos_ - s).c_str(), nullptr);
    }
    // Judged by spelling as well as by value: "2.0" and "2e3" are not integers, 4294967295 is the
    // largest that is, and 4294967296 is not.
    t.isInteger = !hasFrac && t.number <= 4294967295.0;
    // The suffix counts only when no identifier character follows, so "1f" is a float and "1foo"
    // is refused below. In hexadecimal the f was already taken as a digit: 0x1f is 31.
    if (pos_ < n && src_[pos_] == 'f' && !(pos_ + 1 < n && identPart(uint8_t(src_[pos_ + 1])))) {
        t.isFloat = true;
        t.isInteger = false;
        pos_++;
    }
    // Without this check "3px" would quietly become the number 3 and the name px. The error points
    // at the p.
    if (pos_ < n && identStart(uint8_t(src_[pos_])))
        fail(locAt(pos_), "identifier starts immediately after a number");
    t.kind = Tok::Number;
    t.end = pos_;
    return t;
}

// Expects pos_ on the opening quote. The token's text receives the decoded value without quotes,
// while start and end still span the literal as written.
Token Lexer::string(Token t, char quote) {
    const size_t n = src_.size();
    pos_++;
    std::string out;
    while (true) {
        // A bare line end closes no string, so a forgotten quote costs one line and not the rest
        // of the source. The error points at the opening quote.
        if (pos_ >= n || isLineTerminator(src_[pos_]))
            fail(t.loc, "unterminated string literal");
        char c = src_[pos_++];
        if (c == quote)
            break;
        // Other bytes are copied as they are, so UTF-8 text in the source stays UTF-8 in the
        // value.
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos_ >= n)
            fail(t.loc, "unterminated string literal");
        char e = src_[pos_++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        // Takes the single digit only, so "\\012" gives a zero byte followed by the characters 1
        // and 2.
        case '0': out += '\0'; break;
        case '\r': // line continuation: a backslash before the line's end
            // CR LF after the backslash is one line end. Without this step the LF would look like
            // the end of an unterminated string.
            if (pos_ < n && src_[pos_] == '\n')
                pos_++;
            break;
        case '\n': break;
        case 'x':
        case 'u': {
            int digits = e == 'x' ? 2 : 4;
            uint32_t cp = 0;
            if (e == 'u' && pos_ < n && src_[pos_] == '{') {
                size_t close = src_.find('}', pos_);
                // pos_ is on the opening brace, so a distance of 2 to 7 means one to six digits;
                // "{1F600}" has a distance of 6. Six digits cannot overflow cp, which is why the
                // range can wait until after the loop.
                if (close == std::string::npos || close == pos_ + 1 || close - pos_ > 7)
                    fail(locAt(pos_), "bad unicode escape");
                for (size_t i = pos_ + 1; i < close; i++) {
                    if (!isxdigit(uint8_t(src_[i])))
                        fail(locAt(i), "bad unicode escape");
                    cp = cp * 16 + uint32_t(isdigit(uint8_t(src_[i])) ? src_[i] - '0' : tolower(src_[i]) - 'a' + 10);
                }
                if (cp > 0x10FFFF)
                    fail(locAt(pos_), "bad unicode escape");
                pos_ = close + 1;
            } else {
                // Exactly two digits after x or four after u; fewer is an error at the first byte
                // that is no digit.
                for (int i = 0; i < digits; i++, pos_++) {
                    if (pos_ >= n || !isxdigit(uint8_t(src_[pos_])))
                        fail(locAt(pos_), "bad escape sequence");
                    char d = src_[pos_];
                    cp = cp * 16 + uint32_t(isdigit(uint8_t(d)) ? d - '0' : tolower(d) - 'a' + 10);
                }
            }
            // The value is a code point and not a raw byte, so "\\xE9" adds the two bytes C3 A9.
            appendUtf8(out, cp);
            break;
        }
        // A backslash before any other character yields that character, which is how escaped
        // quotes and backslashes work.
        default:
            out += e;
        }
    }
    t.kind = Tok::String;
    t.text = std::move(out);
    t.end = pos_;
    return t;
}

// Reads again from a slash token that the caller knows must open a regular expression. Scanning
// starts one byte after the token's start, even for "/=", so the equals sign of "/=a/" becomes
// part of the pattern.
Token Lexer::rescanRegExp(const Token& tok) {
    const size_t n = src_.size();
    pos_ = tok.start + 1;
    // Copying keeps the place and newlineBefore of the slash token; the kind, text, flags and end
    // are replaced.
    Token t = tok;
    bool inClass = false;
    size_t s = pos_;
    while (true) {
        if (pos_ >= n || isLineTerminator(src_[pos_]))
            fail(tok.loc, "unterminated regular expression");
        char c = src_[pos_];
        // Steps over the escaped character too, so that "\\/" does not end the pattern and "\\["
        // does not open a class.
        if (c == '\\') {
            pos_ += 2;
            continue;
        }
        // Inside brackets a slash is an ordinary character: "/[/]/" is one expression whose
        // pattern is "[/]".
        if (c == '[')
            inClass = true;
        else if (c == ']')
            inClass = false;
        else if (c == '/' && !inClass)
            break;
        pos_++;
    }
    // The pattern is kept as written, backslashes included, unlike the decoded text of a string.
    t.text = src_.substr(s, pos_ - s);
    pos_++;
    size_t fs = pos_;
    // Takes any identifier characters as flags without checking that they mean something.
    while (pos_ < n && identPart(uint8_t(src_[pos_])))
        pos_++;
    t.flags = src_.substr(fs, pos_ - fs);
    t.kind = Tok::RegExp;
    t.end = pos_;
    return t;
}

} // namespace tuvo::as3c
