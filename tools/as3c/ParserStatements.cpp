// Functions (parameters, return type, body) and statements: parseStatement
// reads the first token and hands each statement to its own reader.

#include "tools/as3c/ParserContext.h"

namespace tuvo::as3c {

// Reads functions and statements into trees. parseStatement picks a reader by the first token, and
// those readers call it again for their nested statements, while blocks and switch cases go
// through parseDirective at function level and so also accept attributes and conditional code. Two
// beginnings, a name and the word "function", are ambiguous: their readers look ahead and return
// null after going back, and the tokens are then read as an expression. The function whose body is
// being read is on top of fnStack_ and must be removed however that body ends. parseFor sets noIn_
// for the expression parser only while it reads the first part of its head.
FunctionNode* Parser::parseFunctionRest(const SourceLoc& loc, const std::string& name, FunctionForm form,
                                        FnKind accessor, FunctionBody body) {
    FunctionNode* fn = arena_.make<FunctionNode>();
    fn->loc = loc;
    fn->name = name;
    fn->isExpression = form == FunctionForm::Expression;
    fn->accessor = accessor;
    parseHeaderRecovering([&] {
        expect(Tok::LParen);
        // After the first parameter with a default value, the later ones need one too, except a
        // rest parameter. "(a, b = 1, ...c)" is accepted and "(a = 1, b)" fails at b.
        bool seenOptional = false;
        while (!is(Tok::RParen)) {
            Param p;
            p.loc = cur_.loc;
            if (accept(Tok::Ellipsis))
                p.rest = true;
            p.name = ident();
            if (accept(Tok::Colon))
                p.type = parseType(TypeUse::Value);
            if (accept(Tok::Assign)) {
                if (p.rest)
                    fail(p.loc, "a rest parameter cannot have a default value");
                p.init = parseAssign();
                seenOptional = true;
            } else if (seenOptional && !p.rest) {
                fail(p.loc, "a required parameter cannot follow an optional one");
            }
            fn->params.push_back(p);
            // A rest parameter ends the list, so not even a trailing comma may follow it. After an
            // ordinary parameter a trailing comma is accepted, because the loop then sees the ")"
            // and ends.
            if (p.rest) {
                if (!is(Tok::RParen))
                    fail(cur_.loc, "the rest parameter must be the last");
                break;
            }
            if (!accept(Tok::Comma))
                break;
        }
        expect(Tok::RParen);
        if (accept(Tok::Colon))
            fn->returnType = parseType(TypeUse::Return);
    });
    if (is(Tok::LBrace)) {
        fnStack_.push_back(fn);
        // The entry is removed on an error as well. An enclosing parseRecovering may continue with
        // the next statement, and what is read there must not be attributed to this function.
        try {
            fn->body = parseBlock();
        } catch (...) {
            fnStack_.pop_back();
            throw;
        }
        fnStack_.pop_back();
    } else if (body == FunctionBody::Optional) {
        expectSemi();
    } else {
        unexpected("'{'");
    }
    return fn;
}

// The current token must be the "{". The end of the input is checked outside parseRecovering so
// that the error leaves the loop, and a directive that yields null adds nothing to the list.
Stmt* Parser::parseBlock() {
    Stmt* b = arena_.stmt(SK::Block, cur_.loc);
    expect(Tok::LBrace);
    while (!is(Tok::RBrace)) {
        if (is(Tok::End))
            unexpected("'}'");
        parseRecovering([&] {
            if (Stmt* s = parseDirective(Level::Function))
                b->list.push_back(s);
        });
    }
    advance();
    return b;
}

// var or const with its bindings; in the head of a for loop the ";" is the loop's.
Stmt* Parser::parseVarStatement(VarEnd end) {
    Stmt* s = arena_.stmt(SK::Var, cur_.loc);
    s->isConst = is(Tok::KwConst);
    advance(); // var / const
    // Each binding has its own type and initial value. The value is read by parseAssign, which
    // stops at a comma, so "var a = 1, b = 2" makes two bindings in one statement.
    do {
        VarBinding v;
        v.loc = cur_.loc;
        v.name = ident();
        if (accept(Tok::Colon))
            v.type = parseType(TypeUse::Value);
        if (accept(Tok::Assign))
            v.init = parseAssign();
        s->vars.push_back(v);
    } while (accept(Tok::Comma));
    if (end == VarEnd::Semicolon)
        expectSemi();
    return s;
}

// Statements nest through this method, so the guard on its depth stands here. A token without a
// case of its own starts an expression statement.
Stmt* Parser::parseStatement() {
    DepthGuard g(*this);
    switch (cur_.kind) {
    case Tok::LBrace: return parseBlock();
    case Tok::Semi: {
        Stmt* s = arena_.stmt(SK::Empty, cur_.loc);
        advance();
        return s;
    }
    case Tok::KwVar:
    case Tok::KwConst: return parseVarStatement(VarEnd::Semicolon);
    case Tok::KwIf: return parseIf();
    case Tok::KwWhile: return parseWhile();
    case Tok::KwDo: return parseDoWhile();
    case Tok::KwFor: return parseFor();
    case Tok::KwBreak:
    case Tok::KwContinue: return parseBreakContinue();
    case Tok::KwReturn: return parseReturn();
    case Tok::KwThrow: return parseThrow();
    case Tok::KwTry: return parseTry();
    case Tok::KwSwitch: return parseSwitch();
    case Tok::KwWith: return parseWith();
    // parseSwitch consumes the default labels of its cases itself, so here the word can only begin
    // "default xml namespace".
    case Tok::KwDefault: return parseDefaultXmlNamespace();
    case Tok::KwUse: return parseUseNamespace();
    case Tok::KwImport: return parseImport();
    case Tok::KwFunction:
        // Null means that no name followed "function" and that the position was restored; the same
        // tokens are then read as an expression.
        if (Stmt* s = parseFunctionStatement())
            return s;
        break;
    case Tok::Ident:
        if (Stmt* s = parseLabeled())
            return s;
        break;
    default:
        break;
    }
    return parseExpressionStatement();
}

// ( expression ): the head of if, while, do-while, switch and with.
Expr* Parser::parseParenthesized() {
    expect(Tok::LParen);
    Expr* e = parseExpr();
    expect(Tok::RParen);
    return e;
}

// The body is read first, and an if inside it takes an "else" that follows. In "if (a) if (b) x;
// else y;" the else therefore belongs to the inner if.
Stmt* Parser::parseIf() {
    Stmt* s = arena_.stmt(SK::If, cur_.loc);
    advance();
    s->expr = parseParenthesized();
    s->body = parseStatement();
    if (accept(Tok::KwElse))
        s->elseBody = parseStatement();
    return s;
}

Stmt* Parser::parseWhile() {
    Stmt* s = arena_.stmt(SK::While, cur_.loc);
    advance();
    s->expr = parseParenthesized();
    s->body = parseStatement();
    return s;
}

Stmt* Parser::parseDoWhile() {
    Stmt* s = arena_.stmt(SK::DoWhile, cur_.loc);
    advance();
    s->body = parseStatement();
    expect(Tok::KwWhile);
    s->expr = parseParenthesized();
    // The semicolon is merely optional here: accept takes it when present, and no line break is
    // required when it is missing.
    accept(Tok::Semi);
    return s;
}

// for (init; test; update), for (x in o) and for each (x in o).
Stmt* Parser::parseFor() {
    SourceLoc loc = cur_.loc;
    advance();
    bool each = false;
    // "each" is not a keyword but a name that has a meaning in this place only.
    if (isIdent("each")) {
        advance();
        each = true;
    }
    expect(Tok::LParen);
    Stmt* init = nullptr;
    Expr* initExpr = nullptr;
    // "in" in the head is the loop's, not an operator.
    noIn_ = true;
    try {
        if (is(Tok::KwVar) || is(Tok::KwConst)) {
            init = parseVarStatement(VarEnd::ForHead);
        } else if (!is(Tok::Semi)) {
            initExpr = parseExpr();
        }
    } catch (...) {
        // The flag belongs to the parser, not to this loop. If it stayed set after an error, later
        // code would lose its "in" operator.
        noIn_ = false;
        throw;
    }
    // Cleared before the rest of the head is read, so "in" is an ordinary operator in the object,
    // the test, the update and the body.
    noIn_ = false;
    if (accept(Tok::KwIn)) {
        Stmt* s = arena_.stmt(each ? SK::ForEach : SK::ForIn, loc);
        if (init) {
            // The head was read as a normal var statement, which allows several bindings and
            // initial values. Both are refused now that the loop is known to be a for-in.
            if (init->vars.size() != 1)
                fail(init->loc, "for-in declares one variable");
            s->vars = init->vars;
            if (s->vars[0].init)
                fail(s->vars[0].loc, "for-in variable cannot have an initializer");
        } else if (initExpr) {
            // Without var the loop assigns to something that exists already, such as a variable or
            // "o.x", so it must be a valid assignment target.
            checkLValue(initExpr);
            s->target = initExpr;
        } else {
            unexpected("a variable");
        }
        s->expr = parseExpr();
        expect(Tok::RParen);
        s->body = parseStatement();
        return s;
    }
    // "for each" exists only together with "in"; three-part loops are refused after it.
    if (each)
        unexpected("'in'");
    Stmt* s = arena_.stmt(SK::For, loc);
    if (initExpr) {
        // The expression is wrapped in a statement, so that init has one type whether the head
        // holds a declaration or an expression. In "for (;;)" init is null and neither test nor
        // update is set.
        s->init = arena_.stmt(SK::Expr, initExpr->loc);
        s->init->expr = initExpr;
    } else {
        s->init = init;
    }
    expect(Tok::Semi);
    if (!is(Tok::Semi))
        s->test = parseExpr();
    expect(Tok::Semi);
    if (!is(Tok::RParen))
        s->update = parseExpr();
    expect(Tok::RParen);
    s->body = parseStatement();
    return s;
}

// break or continue, with a label on the same line.
Stmt* Parser::parseBreakContinue() {
    Stmt* s = arena_.stmt(is(Tok::KwBreak) ? SK::Break : SK::Continue, cur_.loc);
    advance();
    // A name on the next line is not a label: "break", newline, "foo" ends the break and leaves
    // foo for the next statement.
    if (is(Tok::Ident) && !cur_.newlineBefore)
        s->label = ident();
    expectSemi();
    return s;
}

// return, with a value that starts on the same line.
Stmt* Parser::parseReturn() {
    Stmt* s = arena_.stmt(SK::Return, cur_.loc);
    advance();
    // A line break ends the statement, so "return", newline, "x" returns no value and x is read as
    // a separate statement.
    if (!is(Tok::Semi) && !is(Tok::RBrace) && !is(Tok::End) && !cur_.newlineBefore)
        s->expr = parseExpr();
    expectSemi();
    return s;
}

Stmt* Parser::parseThrow() {
    Stmt* s = arena_.stmt(SK::Throw, cur_.loc);
    advance();
    // Unlike return, throw has no form without a value, so a line break here is an error and not
    // an end.
    if (cur_.newlineBefore)
        fail(cur_.loc, "throw needs its value on the same line");
    s->expr = parseExpr();
    expectSemi();
    return s;
}

Stmt* Parser::parseTry() {
    Stmt* s = arena_.stmt(SK::Try, cur_.loc);
    advance();
    s->body = parseBlock();
    // Any number of catch clauses is kept in source order, each with an optional type.
    while (is(Tok::KwCatch)) {
        CatchClause c;
        c.loc = cur_.loc;
        advance();
        expect(Tok::LParen);
        c.name = ident();
        if (accept(Tok::Colon))
            c.type = parseType(TypeUse::Value);
        expect(Tok::RParen);
        c.body = parseBlock();
        s->catches.push_back(c);
    }
    if (accept(Tok::KwFinally))
        s->finallyBody = parseBlock();
    // A try block alone is refused; one catch clause or a finally block is enough.
    if (s->catches.empty() && !s->finallyBody)
        unexpected("'catch' or 'finally'");
    return s;
}

Stmt* Parser::parseSwitch() {
    Stmt* s = arena_.stmt(SK::Switch, cur_.loc);
    advance();
    s->expr = parseParenthesized();
    expect(Tok::LBrace);
    bool seenDefault = false;
    while (!is(Tok::RBrace)) {
        SwitchCase c;
        c.loc = cur_.loc;
        // The default case is an entry without a test and keeps its place among the others, so the
        // order of the source is preserved.
        if (accept(Tok::KwDefault)) {
            if (seenDefault)
                fail(c.loc, "more than one default in a switch");
            seenDefault = true;
        } else {
            expect(Tok::KwCase);
            c.test = parseExpr();
        }
        expect(Tok::Colon);
        // A body runs to the next label or the closing brace and may be empty: "case 1: case 2:
        // f();" gives two entries, the first with no statements.
        while (!is(Tok::KwCase) && !is(Tok::KwDefault) && !is(Tok::RBrace)) {
            if (is(Tok::End))
                unexpected("'}'");
            parseRecovering([&] {
                if (Stmt* st = parseDirective(Level::Function))
                    c.body.push_back(st);
            });
        }
        s->cases.push_back(c);
    }
    advance();
    return s;
}

Stmt* Parser::parseWith() {
    Stmt* s = arena_.stmt(SK::With, cur_.loc);
    advance();
    // Noted before the body is read, on the function that contains the statement; at file level
    // there may be none.
    if (current())
        current()->usesWith = true;
    s->expr = parseParenthesized();
    s->body = parseStatement();
    return s;
}

// default xml namespace = expr
Stmt* Parser::parseDefaultXmlNamespace() {
    Stmt* s = arena_.stmt(SK::DefaultXmlNamespace, cur_.loc);
    advance();
    // "xml" and "namespace" arrive as identifiers and are compared by text; only "default" is a
    // token kind.
    if (!isIdent("xml"))
        unexpected("'xml'");
    advance();
    if (!isIdent("namespace"))
        unexpected("'namespace'");
    advance();
    expect(Tok::Assign);
    s->expr = parseAssign();
    expectSemi();
    return s;
}

// A function declaration when a name follows "function"; nullptr (having
// read nothing) for a function expression that starts a statement.
Stmt* Parser::parseFunctionStatement() {
    SourceLoc loc = cur_.loc;
    Mark m = mark();
    advance();
    if (!is(Tok::Ident)) {
        reset(m);
        return nullptr;
    }
    // The name settles that this is a declaration, so going back is no longer needed.
    commit();
    std::string name = ident();
    Stmt* s = arena_.stmt(SK::Function, loc);
    // A nested declaration counts as a closure of the surrounding function, just like a function
    // expression in parsePrimary.
    if (current())
        current()->hasClosures = true;
    s->fn = parseFunctionRest(loc, name, FunctionForm::Definition);
    return s;
}

Stmt* Parser::parseUseNamespace() {
    Stmt* s = arena_.stmt(SK::UseNamespace, cur_.loc);
    advance();
    if (!isIdent("namespace"))
        unexpected("'namespace'");
    advance();
    // parseConditional takes neither a comma nor an assignment, so the statement has to end after
    // one namespace expression.
    s->expr = parseConditional();
    expectSemi();
    return s;
}

// import a.b.C or import a.b.*; the name is kept in the statement's label.
Stmt* Parser::parseImport() {
    Stmt* s = arena_.stmt(SK::Import, cur_.loc);
    advance();
    std::string name = identName();
    while (accept(Tok::Dot)) {
        // A star closes the name, so nothing may follow it: "import a.b.*" gives "a.b.*", and a
        // further dot would meet expectSemi.
        if (accept(Tok::Star)) {
            name += ".*";
            break;
        }
        name += "." + identName();
    }
    s->label = name;
    expectSemi();
    return s;
}

// label: statement; nullptr (having read nothing) when no ":" follows the name.
Stmt* Parser::parseLabeled() {
    SourceLoc loc = cur_.loc;
    Mark m = mark();
    // Copied before advance(), because cur_ then holds the token after the name.
    std::string name = cur_.text;
    advance();
    if (!is(Tok::Colon)) {
        reset(m);
        return nullptr;
    }
    commit();
    advance();
    Stmt* s = arena_.stmt(SK::Labeled, loc);
    s->label = name;
    // The labelled part is any statement, including another labelled one, so "a: b: while (x)
    // f();" nests two nodes.
    s->body = parseStatement();
    return s;
}

// The last resort of parseStatement. parseExpr is used, so "a = 1, b = 2;" is one statement with a
// Comma node.
Stmt* Parser::parseExpressionStatement() {
    Stmt* s = arena_.stmt(SK::Expr, cur_.loc);
    s->expr = parseExpr();
    expectSemi();
    return s;
}

} // namespace tuvo::as3c
