#pragma once
// Tokens of ActionScript 3 source. The lexer works on demand: the parser asks
// for the next token and, where the grammar says so, rescans a "/" as a
// regular expression or reads XML text character by character.

#include "tools/as3c/Diagnostics.h"

#include <cstdint>
#include <string>

namespace tuvo::as3c {

enum class Tok : uint8_t {
    End, Ident, Number, String, RegExp,
    // punctuation
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Semi, Comma, Dot, DotDot, Ellipsis, Colon,
    ColonColon, Question, At, DotLt,
    Assign, Plus, Minus, Star, Slash, Percent, Amp, Pipe, Caret, Tilde, Bang, Lt, Gt, Le, Ge, Eq, Ne,
    StrictEq, StrictNe, AndAnd, OrOr, PlusPlus, MinusMinus, Shl, Shr, UShr,
    PlusAssign, MinusAssign, StarAssign, SlashAssign, PercentAssign, AmpAssign, PipeAssign, CaretAssign,
    ShlAssign, ShrAssign, UShrAssign, AndAndAssign, OrOrAssign,
    // keywords
    KwAs, KwBreak, KwCase, KwCatch, KwClass, KwConst, KwContinue, KwDefault, KwDelete, KwDo, KwElse,
    KwExtends, KwFalse, KwFinally, KwFor, KwFunction, KwIf, KwImplements, KwImport, KwIn,
    KwInstanceof, KwInterface, KwInternal, KwIs, KwNew, KwNull, KwPackage, KwPrivate, KwProtected,
    KwPublic, KwReturn, KwSuper, KwSwitch, KwThis, KwThrow, KwTrue, KwTry, KwTypeof, KwUse, KwVar,
    KwVoid, KwWhile, KwWith,
};

const char* tokName(Tok t);

struct Token {
    Tok kind = Tok::End;
    bool newlineBefore = false;
    SourceLoc loc;
    size_t start = 0; // byte offsets in the source
    size_t end = 0;
    std::string text;  // identifier name, decoded string, regexp body
    std::string flags; // regexp flags
    double number = 0;
    bool isInteger = false; // integer literal that fits 32 bits (int or uint)
    bool isFloat = false;   // "f" suffix
};

class Lexer {
public:
    Lexer(const std::string& source, int file, Diagnostics& diags);

    Token next();
    // Rescans from tok.start as a regular expression literal.
    Token rescanRegExp(const Token& tok);
    void seek(size_t pos);
    size_t pos() const { return pos_; }
    const std::string& source() const { return src_; }
    SourceLoc locAt(size_t pos) const;
    [[noreturn]] void fail(const SourceLoc& loc, const std::string& msg);

private:
    void skipSpace(bool& newline);
    Token number(Token t);
    Token string(Token t, char quote);

    const std::string& src_;
    int file_;
    Diagnostics& diags_;
    size_t pos_ = 0;
    // Line starts are found lazily: we remember the last line computed.
    mutable size_t lineStartPos_ = 0;
    mutable int lineNo_ = 1;
    mutable size_t nextNewline_ = size_t(-1);
};

} // namespace tuvo::as3c
