#pragma once
// The tokens of one source file with its include directives expanded:
// include "file" is replaced by the tokens of the file, read relative to the
// file that names it. The parser reads tokens from here and looks ahead by
// marking a place and returning to it.

#include "tools/as3c/Lexer.h"

#include <deque>
#include <string>
#include <vector>

namespace tuvo::as3c {

class TokenSource {
public:
    // fileName is the name diagnostics use for file; includes are read
    // relative to it and registered in diags.
    TokenSource(const std::string& source, int file, const std::string& fileName, Diagnostics& diags);
    TokenSource(const TokenSource&) = delete;
    TokenSource& operator=(const TokenSource&) = delete;

    // The next token. While looking ahead, include directives are read as
    // they stand; they are expanded once the look-ahead is committed.
    Token next();

    // Looking ahead: mark() the place after the current token, read on,
    // then reset() to the mark or commit() to what was read. commit()
    // returns the current token, expanded if it starts an include.
    size_t mark();
    void reset(size_t mark);
    Token commit(const Token& current);

    // The lexer of the file being read (for rescans and raw text).
    Lexer& lexer() { return *stack_.back(); }

private:
    Token expand(Token t);
    void enter(const Token& path);

    Diagnostics& diags_;
    std::deque<std::string> texts_; // included files' text (lexers refer to it)
    std::deque<Lexer> lexers_;
    std::vector<Lexer*> stack_;      // files being read, outermost first
    std::vector<std::string> paths_; // their names
    int lookahead_ = 0;
};

} // namespace tuvo::as3c
