// The parser's entry, its token helpers and its recovery after syntax
// errors. The grammar sections are in ParserExpressions.cpp, ParserXml.cpp,
// ParserStatements.cpp and ParserDirectives.cpp (see ParserContext.h).

#include "tools/as3c/ParserContext.h"

namespace tuvo::as3c {

Program Parser::run() {
    Program prog;
    prog.file = file_;
    try {
        advance();
    } catch (const CompileAbort&) {
        if (diags_.count() >= Diagnostics::kMaxErrors)
            throw;
        cur_.kind = Tok::Semi; // the lexer has moved past the bad line
    }
    Program::Unit top;
    while (cur_.kind != Tok::End) {
        bool parsed = parseRecovering([&] {
            if (!is(Tok::KwPackage)) {
                appendDirective(top.directives, parseDirective(Level::TopLevel));
                return;
            }
            if (!top.directives.empty()) {
                prog.units.push_back(std::move(top));
                top = Program::Unit();
            }
            prog.units.push_back(parsePackage());
        });
        // Recovery stops before a '}', which closes nothing here: step over
        // it, or the same error would come back until the error limit.
        if (!parsed && is(Tok::RBrace)) {
            try {
                advance();
            } catch (const CompileAbort&) {
                if (diags_.count() >= Diagnostics::kMaxErrors)
                    throw;
                cur_.kind = Tok::Semi;
            }
            groups_.clear();
        }
    }
    if (!top.directives.empty())
        prog.units.push_back(std::move(top));
    return prog;
}

void Parser::advance() {
    Token next = tokens_.next();
    // The groups the consumed token opens or closes (see groups_).
    switch (cur_.kind) {
    case Tok::LParen: groups_.push_back(Tok::RParen); break;
    case Tok::LBracket: groups_.push_back(Tok::RBracket); break;
    case Tok::LBrace: groups_.push_back(Tok::RBrace); break;
    case Tok::RParen: case Tok::RBracket: case Tok::RBrace:
        if (!groups_.empty() && groups_.back() == cur_.kind)
            groups_.pop_back();
        break;
    default: break;
    }
    cur_ = std::move(next);
}

void Parser::resumeAt(size_t pos) {
    lex().seek(pos);
    cur_ = tokens_.next();
}

void Parser::fail(const SourceLoc& loc, const std::string& msg) {
    diags_.error(loc, msg);
    throw CompileAbort{};
}

void Parser::unexpected(const char* what) {
    std::string found = cur_.kind == Tok::Ident ? "'" + cur_.text + "'" : std::string("'") + tokName(cur_.kind) + "'";
    if (cur_.kind == Tok::End)
        found = "end of file";
    fail(cur_.loc, std::string("expected ") + what + " but found " + found);
}

void Parser::expect(Tok k) {
    if (cur_.kind != k) {
        std::string what = std::string("'") + tokName(k) + "'";
        unexpected(what.c_str());
    }
    advance();
}

// ">" that may be the first character of ">>", ">>>", ">=" and so on.
void Parser::expectTypeClose() {
    if (cur_.kind == Tok::Gt) {
        advance();
        return;
    }
    Tok rest;
    switch (cur_.kind) {
    case Tok::Shr: rest = Tok::Gt; break;
    case Tok::UShr: rest = Tok::Shr; break;
    case Tok::Ge: rest = Tok::Assign; break;
    case Tok::ShrAssign: rest = Tok::Ge; break;
    default: unexpected("'>'");
    }
    cur_.kind = rest;
    cur_.start++;
    cur_.loc.column++;
    cur_.newlineBefore = false;
}

std::string Parser::identName() {
    // Keywords may be used as names after "." and in a few other places.
    if (cur_.kind == Tok::Ident || cur_.kind >= Tok::KwAs) {
        std::string n = cur_.kind == Tok::Ident ? cur_.text : tokName(cur_.kind);
        advance();
        return n;
    }
    unexpected("a name");
}

std::string Parser::ident() {
    if (cur_.kind != Tok::Ident)
        unexpected("an identifier");
    std::string n = cur_.text;
    advance();
    return n;
}

void Parser::expectSemi() {
    if (accept(Tok::Semi))
        return;
    if (cur_.kind == Tok::RBrace || cur_.kind == Tok::End || cur_.newlineBefore)
        return;
    unexpected("';'");
}

namespace {

// Tokens that begin a statement or a definition where they start a line.
bool startsStatement(Tok k) {
    switch (k) {
    case Tok::KwVar: case Tok::KwConst: case Tok::KwFunction: case Tok::KwClass: case Tok::KwInterface:
    case Tok::KwIf: case Tok::KwFor: case Tok::KwWhile: case Tok::KwDo: case Tok::KwSwitch: case Tok::KwTry:
    case Tok::KwThrow: case Tok::KwReturn: case Tok::KwBreak: case Tok::KwContinue: case Tok::KwImport:
    case Tok::KwUse: case Tok::KwPackage: case Tok::KwPublic: case Tok::KwPrivate: case Tok::KwProtected:
    case Tok::KwInternal: case Tok::KwCase: case Tok::KwDefault:
        return true;
    default:
        return false;
    }
}

} // namespace

// After a syntax error in the construct that began at start: skips to where
// parsing can go on. That is just past a ";" that ends the construct, before
// a "}" that closes an enclosing block, or before a token that starts a line
// and can start a statement (any token once the parentheses and brackets
// the construct opened are closed). A "}" or ";" inside a brace the
// construct opened (an object literal, a block) belongs to it.
void Parser::recover(const ConstructStart& start) {
    auto braceOpen = [&] {
        for (size_t i = start.groups; i < groups_.size(); i++)
            if (groups_[i] == Tok::RBrace)
                return true;
        return false;
    };
    while (cur_.kind != Tok::End) {
        try {
            bool inBraces = braceOpen();
            if (!inBraces) {
                if (cur_.kind == Tok::Semi) {
                    advance();
                    break;
                }
                if (cur_.kind == Tok::RBrace)
                    break;
                bool moved = cur_.loc.file != start.file || cur_.start > start.pos;
                if (moved && cur_.newlineBefore && (groups_.size() <= start.groups || startsStatement(cur_.kind)))
                    break;
            }
            bool closing = cur_.kind == Tok::RBrace;
            advance();
            // A block the recovery read through ends the construct (if (a { }).
            if (closing && inBraces && !braceOpen())
                break;
        } catch (const CompileAbort&) {
            if (diags_.count() >= Diagnostics::kMaxErrors)
                throw;
            // A lexical error: the lexer has moved past the bad line.
            cur_.kind = Tok::Semi;
            break;
        }
    }
    if (groups_.size() > start.groups)
        groups_.resize(start.groups);
}

// After a syntax error in a header: skips to the "{" that opens the body,
// stopping before a ";" or "}" or a token that starts a line and can start
// a statement. Braces inside the parentheses the header opened (an object
// given as a parameter's default) are read through. The groups the header
// left open are closed.
void Parser::skipToBody(const ConstructStart& start) {
    try {
        while (!is(Tok::End)) {
            bool outside = groups_.size() <= start.groups;
            if (outside && (is(Tok::LBrace) || is(Tok::Semi) || is(Tok::RBrace)))
                break;
            bool moved = cur_.loc.file != start.file || cur_.start > start.pos;
            if (moved && cur_.newlineBefore && startsStatement(cur_.kind))
                break;
            advance();
        }
    } catch (const CompileAbort&) {
        if (diags_.count() >= Diagnostics::kMaxErrors)
            throw;
        cur_.kind = Tok::Semi; // a lexical error: the lexer has moved past the bad line
    }
    if (groups_.size() > start.groups)
        groups_.resize(start.groups);
}

// Directives of a conditional block that held stand at the level of
// the block.
void Parser::appendDirective(std::vector<Stmt*>& out, Stmt* s) {
    if (!s)
        return;
    if (s->conditional)
        out.insert(out.end(), s->list.begin(), s->list.end());
    else
        out.push_back(s);
}

Program parseProgram(const std::string& source, int file, AstArena& arena, Diagnostics& diags,
                     const ParseOptions& options) {
    return Parser(source, file, arena, diags, options).run();
}

} // namespace tuvo::as3c
