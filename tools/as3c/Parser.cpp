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
        return prog;
    }
    Program::Unit top;
    while (cur_.kind != Tok::End) {
        try {
            if (cur_.kind == Tok::KwPackage) {
                if (!top.directives.empty()) {
                    prog.units.push_back(std::move(top));
                    top = Program::Unit();
                }
                prog.units.push_back(parsePackage());
                continue;
            }
            appendDirective(top.directives, parseDirective(Level::TopLevel));
        } catch (const CompileAbort&) {
            if (diags_.count() >= Diagnostics::kMaxErrors)
                throw;
            recover();
            // Recovery stops before a '}', which closes nothing here:
            // step over it, or the same error would come back until the
            // error limit.
            if (is(Tok::RBrace)) {
                try {
                    advance();
                } catch (const CompileAbort&) {
                    if (diags_.count() >= Diagnostics::kMaxErrors)
                        throw;
                    cur_.kind = Tok::Semi;  // the lexer has moved past the bad line
                }
            }
        }
    }
    if (!top.directives.empty())
        prog.units.push_back(std::move(top));
    return prog;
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

// After an error: skip to just past the next ";" or to the next "}" or line start keyword.
void Parser::recover() {
    int braces = 0;
    while (cur_.kind != Tok::End) {
        try {
            if (cur_.kind == Tok::Semi && braces == 0) {
                advance();
                return;
            }
            if (cur_.kind == Tok::LBrace)
                braces++;
            if (cur_.kind == Tok::RBrace) {
                if (braces == 0)
                    return;
                braces--;
                advance();
                if (braces == 0)
                    return;
                continue;
            }
            advance();
            if (braces == 0 && cur_.newlineBefore &&
                (cur_.kind == Tok::KwVar || cur_.kind == Tok::KwFunction || cur_.kind == Tok::KwIf ||
                 cur_.kind == Tok::KwFor || cur_.kind == Tok::KwWhile || cur_.kind == Tok::KwReturn ||
                 cur_.kind == Tok::KwPublic || cur_.kind == Tok::KwPrivate || cur_.kind == Tok::KwClass))
                return;
        } catch (const CompileAbort&) {
            if (diags_.count() >= Diagnostics::kMaxErrors)
                throw;
            // A lexical error: the lexer has moved past the bad line.
            cur_.kind = Tok::Semi;
            return;
        }
    }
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
