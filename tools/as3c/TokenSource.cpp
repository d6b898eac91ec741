/*
 * Keeps a stack of lexers, the file being read on top, and hands out their tokens as one stream.
 * next and commit pass a token through expand, which pops finished files and enters included ones,
 * but only while no look-ahead is open. Each mark needs exactly one reset or commit, since both
 * lower the count that holds expansion back.
 */
#include "tools/as3c/TokenSource.h"

#include "tools/abc/AbcFile.h"

#include <sys/stat.h>

namespace tuvo::as3c {

namespace {

// Files included within included files, at most this deep.
constexpr size_t kMaxIncludeDepth = 32;

} // namespace

TokenSource::TokenSource(const std::string& source, int file, const std::string& fileName, Diagnostics& diags)
    : diags_(diags) {
    stack_.push_back(&lexers_.emplace_back(source, file, diags));
    paths_.push_back(fileName);
}

Token TokenSource::next() {
    Token t = lexer().next();
    return lookahead_ == 0 ? expand(std::move(t)) : t;
}

size_t TokenSource::mark() {
    lookahead_++;
    return lexer().pos();
}

void TokenSource::reset(size_t mark) {
    lexer().seek(mark);
    lookahead_--;
}

// With nested marks only the outermost commit expands: at a count of 2 the token comes back as it
// is, at 1 the count falls to 0 and an include is entered.
Token TokenSource::commit(const Token& current) { return --lookahead_ == 0 ? expand(current) : current; }

Token TokenSource::expand(Token t) {
    while (true) {
        if (t.kind == Tok::End && stack_.size() > 1) {
            stack_.pop_back();
            paths_.pop_back();
            t = lexer().next();
            // The included text ends a statement as the end of a line would.
            t.newlineBefore = true;
            continue;
        }
        if (t.kind != Tok::Ident || t.text != "include")
            return t;
        Lexer& lex = lexer();
        size_t save = lex.pos();
        Token path = lex.next();
        if (path.kind != Tok::String || path.newlineBefore) {
            lex.seek(save);
            return t;
        }
        // The semicolon is optional and must be taken before enter, after which lexer() is the
        // included file's.
        size_t after = lex.pos();
        if (lex.next().kind != Tok::Semi)
            lex.seek(after);
        enter(path);
        t = lexer().next();
        t.newlineBefore = true;
    }
}

void TokenSource::enter(const Token& path) {
    std::string resolved = path.text;
    const std::string& from = paths_.back();
    size_t slash = from.rfind('/');
    if (!resolved.empty() && resolved[0] != '/' && slash != std::string::npos)
        resolved = from.substr(0, slash + 1) + resolved;
    for (const std::string& open : paths_)
        if (open == resolved) {
            diags_.error(path.loc, resolved + " includes itself");
            return;
        }
    // The outermost file counts too: with 32 included files open the size is 33, and the next
    // include is refused.
    if (stack_.size() > kMaxIncludeDepth) {
        diags_.error(path.loc, "includes nested too deep");
        return;
    }
    // Only regular files: a device or a pipe could block or never end.
    struct stat st;
    std::string text;
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !abc::readWholeFile(resolved, text)) {
        diags_.error(path.loc, "cannot read the included file " + resolved);
        return;
    }
    const std::string& kept = texts_.emplace_back(std::move(text));
    int file = diags_.addFile(resolved);
    stack_.push_back(&lexers_.emplace_back(kept, file, diags_));
    paths_.push_back(resolved);
}

} // namespace tuvo::as3c
