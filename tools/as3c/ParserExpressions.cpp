// Type annotations and expressions: operators by precedence, member
// accesses and calls, new, and the primary expressions (literals, names,
// function expressions, super, XML literals through ParserXml.cpp).

#include "tools/as3c/ParserContext.h"

namespace tuvo::as3c {

// Builds type and expression trees by recursive descent. Control runs from parseExpr through
// assignment, conditional, binary, unary and postfix operators down to parseMemberOrCall and
// parsePrimary, which starts again at the top for nested expressions. The methods share cur_ and
// noIn_; the latter is set by parseFor and stops "in" from being an operator, and parentheses,
// arguments and array or object literals clear it for their contents and then restore it.
// DepthGuard covers the recursion and kMaxOperatorChain the loops. Function expressions continue
// in parseFunctionRest, and a "<" where an operand is due goes to parseXml.
TypeExpr* Parser::parseType(TypeUse use) {
    TypeExpr* t = arena_.make<TypeExpr>();
    t->loc = cur_.loc;
    if (accept(Tok::Star)) {
        t->any = true;
        return t;
    }
    if (is(Tok::StarAssign)) {
        // "x:*=1": the type * and then the "=" of a default value.
        t->any = true;
        // The token is turned into its own second half instead of being skipped. Start and column
        // move one character to the right, and the caller's accept(Tok::Assign) then finds the "="
        // of the default value.
        cur_.kind = Tok::Assign;
        cur_.start++;
        cur_.loc.column++;
        cur_.newlineBefore = false;
        return t;
    }
    if (is(Tok::KwVoid)) {
        // The caller says where the type stands. Only parseFunctionRest, reading what follows the
        // parameter list, passes Return.
        if (use != TypeUse::Return)
            fail(cur_.loc, "void is only a return type");
        advance();
        t->isVoid = true;
        return t;
    }
    if (is(Tok::KwNull)) {
        advance();
        t->name = "null";
        return t;
    }
    std::string name = ident();
    // name always holds the latest part, and the one before it moves into the qualifier when
    // another dot follows. For a.b.C the qualifier grows from "a" to "a.b" and C is left as the
    // name.
    while (is(Tok::Dot)) {
        advance();
        if (!t->qualifier.empty())
            t->qualifier += ".";
        t->qualifier += name;
        name = identName();
    }
    t->name = name;
    // The parameter is a full type again, so Vector.<Vector.<int>> becomes two nested nodes.
    if (accept(Tok::DotLt)) {
        t->param = parseType(TypeUse::Value);
        expectTypeClose();
    }
    return t;
}

// A single expression is returned without a wrapper. With commas, one node holds all the parts:
// "a, b, c" is a list of three and not a nested pair. Where a comma separates items, as in
// arguments, parseAssign is called instead.
Expr* Parser::parseExpr() {
    Expr* e = parseAssign();
    if (!is(Tok::Comma))
        return e;
    Expr* c = arena_.expr(EK::Comma, e->loc);
    c->list.push_back(e);
    while (accept(Tok::Comma))
        c->list.push_back(parseAssign());
    return c;
}

// Relies on the order of Tok: the compound assignments must lie together between PlusAssign and
// OrOrAssign. One placed outside that range would not be recognised as an assignment.
bool Parser::isAssignOp(Tok k) {
    return k == Tok::Assign || (k >= Tok::PlusAssign && k <= Tok::OrOrAssign);
}

// The right side calls this method again, which makes assignment group to the right: "a = b = 1"
// is a = (b = 1). The target is read as an ordinary expression first and checked only when an
// assignment operator follows.
Expr* Parser::parseAssign() {
    DepthGuard g(*this);
    Expr* lhs = parseConditional();
    if (isAssignOp(cur_.kind)) {
        Tok op = cur_.kind;
        SourceLoc loc = cur_.loc;
        checkLValue(lhs);
        advance();
        Expr* e = arena_.expr(EK::Assign, loc);
        e->op = op;
        e->a = lhs;
        e->b = parseAssign();
        return e;
    }
    return lhs;
}

// Accepts names, members, indexed elements, super members and descendants; a call or a literal
// fails. Parentheses add no node of their own, so "(a) = 1" passes as well. Assignments, ++ and
// --, and the target of a for-in loop are checked here.
void Parser::checkLValue(Expr* e) {
    switch (e->kind) {
    case EK::Ident: case EK::Member: case EK::Index: case EK::SuperMember: case EK::Descendants:
        return;
    default:
        fail(e->loc, "invalid assignment target");
    }
}

Expr* Parser::parseConditional() {
    Expr* c = parseBinary(0);
    if (!is(Tok::Question))
        return c;
    SourceLoc loc = cur_.loc;
    advance();
    Expr* e = arena_.expr(EK::Conditional, loc);
    e->a = c;
    bool saved = noIn_;
    // Between "?" and ":" an "in" cannot belong to a for head, so it is an operator again. The
    // last branch has no closing token and keeps the setting from outside. Since that branch is
    // read by parseAssign, "a ? b : c ? d : e" groups to the right.
    noIn_ = false;
    e->b = parseAssign();
    noIn_ = saved;
    expect(Tok::Colon);
    e->c = parseAssign();
    return e;
}

// A higher number binds tighter, and -1 means that the token does not continue a binary
// expression. In a for head "in" gives -1, so parseBinary stops in front of it and parseFor finds
// it as the current token.
int Parser::precedence(Tok k) const {
    switch (k) {
    case Tok::OrOr: return 1;
    case Tok::AndAnd: return 2;
    case Tok::Pipe: return 3;
    case Tok::Caret: return 4;
    case Tok::Amp: return 5;
    case Tok::Eq: case Tok::Ne: case Tok::StrictEq: case Tok::StrictNe: return 6;
    case Tok::Lt: case Tok::Gt: case Tok::Le: case Tok::Ge: case Tok::KwInstanceof: case Tok::KwIs:
    case Tok::KwAs: return 7;
    case Tok::KwIn: return noIn_ ? -1 : 7;
    case Tok::Shl: case Tok::Shr: case Tok::UShr: return 8;
    case Tok::Plus: case Tok::Minus: return 9;
    case Tok::Star: case Tok::Slash: case Tok::Percent: return 10;
    default: return -1;
    }
}

// Precedence climbing: operators of at least minPrec are taken here. The right side is read with p
// + 1, so an equal operator comes back to this loop and groups to the left. In "a - b - c" the
// inner call with 10 returns b at the second minus (9), giving (a - b) - c. In "a + b * c" the
// inner call accepts the 10 of the star and returns b * c.
Expr* Parser::parseBinary(int minPrec) {
    DepthGuard g(*this);
    Expr* lhs = parseUnary();
    for (int chain = 0;; chain++) {
        // A long row of equal operators does not deepen the recursion that DepthGuard watches, yet
        // it builds a tree one level deeper per operator. This limit bounds that depth.
        if (chain > kMaxOperatorChain)
            fail(cur_.loc, "expression too long");
        int p = precedence(cur_.kind);
        if (p < 0 || p <= minPrec - 1 || p < minPrec)
            return lhs;
        Tok op = cur_.kind;
        SourceLoc loc = cur_.loc;
        advance();
        Expr* rhs = parseBinary(p + 1);
        Expr* e = arena_.expr(op == Tok::AndAnd || op == Tok::OrOr ? EK::Logical : EK::Binary, loc);
        e->op = op;
        e->a = lhs;
        e->b = rhs;
        lhs = e;
    }
}

Expr* Parser::parseUnary() {
    DepthGuard g(*this);
    SourceLoc loc = cur_.loc;
    switch (cur_.kind) {
    case Tok::KwDelete: case Tok::KwVoid: case Tok::KwTypeof: case Tok::Plus: case Tok::Minus:
    case Tok::Tilde: case Tok::Bang: {
        Tok op = cur_.kind;
        advance();
        Expr* operand = parseUnary();
        // Fold a negative numeric literal so that it can serve as a constant.
        if (op == Tok::Minus && operand->kind == EK::Number && !operand->parenthesized) {
            operand->number = -operand->number;
            // -0 is no integer: it keeps its sign as a Number.
            if (operand->isInteger && (operand->number < -2147483648.0 || operand->number == 0))
                operand->isInteger = false;
            // The literal now begins at the minus sign, so its location moves there.
            operand->loc = loc;
            return operand;
        }
        Expr* e = arena_.expr(EK::Unary, loc);
        e->op = op;
        e->a = operand;
        return e;
    }
    case Tok::PlusPlus: case Tok::MinusMinus: {
        Tok op = cur_.kind;
        advance();
        Expr* operand = parseUnary();
        checkLValue(operand);
        // PreInc stands for both ++ and --; op tells them apart. PostInc in parsePostfix works the
        // same way.
        Expr* e = arena_.expr(EK::PreInc, loc);
        e->op = op;
        e->a = operand;
        return e;
    }
    default:
        break;
    }
    Expr* e = parsePostfix();
    return e;
}

Expr* Parser::parsePostfix() {
    Expr* e = parseMemberOrCall(CallArguments::Parse);
    // An operator on the next line is not taken: in "a", newline, "++b" it stays unread and can
    // begin the next statement.
    if ((is(Tok::PlusPlus) || is(Tok::MinusMinus)) && !cur_.newlineBefore) {
        checkLValue(e);
        Expr* p = arena_.expr(EK::PostInc, cur_.loc);
        p->op = cur_.kind;
        p->a = e;
        advance();
        return p;
    }
    return e;
}

std::vector<Expr*> Parser::parseArgs() {
    std::vector<Expr*> args;
    expect(Tok::LParen);
    bool saved = noIn_;
    noIn_ = false;
    if (!is(Tok::RParen)) {
        do {
            // parseAssign stops at a comma, so each argument becomes its own entry; parseExpr
            // would join them all into one Comma node.
            args.push_back(parseAssign());
        } while (accept(Tok::Comma));
    }
    noIn_ = saved;
    expect(Tok::RParen);
    return args;
}

// A property name after "." or "..": name, *, @name, @*, @[e], ns::name.
void Parser::parsePropertyName(Expr* e) {
    if (accept(Tok::At)) {
        e->attr = true;
        if (is(Tok::LBracket)) {
            advance();
            // The caller passes a node of kind Member or Descendants with its object already in a.
            // A computed attribute such as x.@[e] turns a Member into an Index, with attr still
            // set and the expression in b.
            e->kind = e->kind == EK::Member ? EK::Index : e->kind;
            e->b = parseExpr();
            expect(Tok::RBracket);
            return;
        }
    }
    if (accept(Tok::Star)) {
        e->anyName = true;
        e->str = "*";
    } else {
        e->str = identName();
    }
    if (is(Tok::ColonColon)) {
        advance();
        // The name read so far turns out to be the namespace, so its text and its wildcard flag
        // move to a new Ident. In "a.ns::b" that node holds "ns" and e then gets the name "b".
        Expr* ns = arena_.expr(EK::Ident, e->loc);
        ns->str = e->str;
        ns->anyName = e->anyName;
        e->anyName = false;
        if (is(Tok::LBracket)) {
            // a.ns::[expr]
            advance();
            e->kind = EK::Index;
            // For an Index node b is the index expression, so the namespace goes into c. For a
            // named member it goes into b.
            e->c = ns;
            e->b = parseExpr();
            expect(Tok::RBracket);
            return;
        }
        e->b = ns;
        if (accept(Tok::Star)) {
            e->anyName = true;
            e->str = "*";
        } else {
            e->str = identName();
        }
    }
}

// Each turn of the loop wraps what has been read so far, so a.b(c)[d] becomes an Index of a Call
// of a Member. Because "new" is read before the loop, "new A().b" takes member b of the new
// object.
Expr* Parser::parseMemberOrCall(CallArguments call) {
    DepthGuard g(*this);
    Expr* e;
    if (is(Tok::KwNew)) {
        e = parseNew();
    } else {
        e = parsePrimary();
    }
    for (int chain = 0;; chain++) {
        if (chain > kMaxOperatorChain)
            fail(cur_.loc, "expression too long");
        SourceLoc loc = cur_.loc;
        switch (cur_.kind) {
        case Tok::Dot: {
            advance();
            // "x.(condition)" is an XML filter, not a member access: the object goes into a and
            // the condition into b.
            if (is(Tok::LParen)) {
                advance();
                Expr* f = arena_.expr(EK::Filter, loc);
                f->a = e;
                bool saved = noIn_;
                noIn_ = false;
                f->b = parseExpr();
                noIn_ = saved;
                expect(Tok::RParen);
                e = f;
                break;
            }
            Expr* m = arena_.expr(EK::Member, loc);
            m->a = e;
            Expr* obj = e;
            parsePropertyName(m);
            if (m->kind == EK::Index)
                m->a = obj;
            e = m;
            break;
        }
        case Tok::DotDot: {
            advance();
            Expr* m = arena_.expr(EK::Descendants, loc);
            m->a = e;
            parsePropertyName(m);
            // parsePropertyName changes the kind to Index for "..ns::[e]", which has no fixed
            // name; that form is refused here.
            if (m->kind != EK::Descendants)
                fail(loc, "descendants need a name");
            e = m;
            break;
        }
        case Tok::LBracket: {
            advance();
            Expr* m = arena_.expr(EK::Index, loc);
            m->a = e;
            bool saved = noIn_;
            noIn_ = false;
            m->b = parseExpr();
            noIn_ = saved;
            expect(Tok::RBracket);
            e = m;
            break;
        }
        case Tok::DotLt: {
            advance();
            Expr* m = arena_.expr(EK::TypeApply, loc);
            m->a = e;
            m->type = parseType(TypeUse::Value);
            expectTypeClose();
            e = m;
            break;
        }
        case Tok::LParen: {
            // parseNew asks for this stop so that the parentheses in "new a.b(c)" are the
            // constructor's arguments and not a call of a.b.
            if (call == CallArguments::Leave)
                return e;
            Expr* c = arena_.expr(EK::Call, loc);
            c->a = e;
            c->list = parseArgs();
            e = c;
            break;
        }
        default:
            return e;
        }
    }
}

Expr* Parser::parseNew() {
    SourceLoc loc = cur_.loc;
    expect(Tok::KwNew);
    // "new <T>[...]" is a vector literal with its element type. The loop returns to its test after
    // a comma, so a trailing comma is accepted.
    if (is(Tok::Lt)) {
        advance();
        Expr* v = arena_.expr(EK::VectorLit, loc);
        v->type = parseType(TypeUse::Value);
        expectTypeClose();
        expect(Tok::LBracket);
        while (!is(Tok::RBracket)) {
            v->list.push_back(parseAssign());
            if (!accept(Tok::Comma))
                break;
        }
        expect(Tok::RBracket);
        return v;
    }
    Expr* callee = parseMemberOrCall(CallArguments::Leave);
    Expr* e = arena_.expr(EK::New, loc);
    e->a = callee;
    // The argument list is optional: "new A" gives a New node with an empty list.
    if (is(Tok::LParen))
        e->list = parseArgs();
    return e;
}

Expr* Parser::parsePrimary() {
    SourceLoc loc = cur_.loc;
    switch (cur_.kind) {
    case Tok::Number: {
        Expr* e = arena_.expr(EK::Number, loc);
        e->number = cur_.number;
        e->isInteger = cur_.isInteger;
        e->isFloat = cur_.isFloat;
        advance();
        return e;
    }
    case Tok::String: {
        Expr* e = arena_.expr(EK::String, loc);
        e->str = cur_.text;
        advance();
        return e;
    }
    case Tok::KwTrue: advance(); return arena_.expr(EK::True, loc);
    case Tok::KwFalse: advance(); return arena_.expr(EK::False, loc);
    case Tok::KwNull: advance(); return arena_.expr(EK::Null, loc);
    case Tok::KwThis: advance(); return arena_.expr(EK::This, loc);
    case Tok::Slash:
    case Tok::SlashAssign: {
        // A slash where an operand is due starts a regular expression, but the lexer has already
        // delivered it as a division. It is scanned again from that token; "/=" is included
        // because the pattern may begin with "=".
        Token t = lex().rescanRegExp(cur_);
        Expr* e = arena_.expr(EK::RegExp, loc);
        e->str = t.text;
        e->flags = t.flags;
        // The rescanned token replaces the current one first, so that advance() goes on after the
        // whole literal and its flags.
        cur_ = t;
        advance();
        return e;
    }
    case Tok::LParen: {
        advance();
        bool saved = noIn_;
        noIn_ = false;
        Expr* e = parseExpr();
        noIn_ = saved;
        expect(Tok::RParen);
        // The parentheses leave only this flag on the inner node. parseUnary reads it to decide
        // whether a minus may be folded into a number.
        e->parenthesized = true;
        return e;
    }
    case Tok::LBracket: {
        advance();
        Expr* e = arena_.expr(EK::Array, loc);
        bool saved = noIn_;
        noIn_ = false;
        while (!is(Tok::RBracket)) {
            // A comma where an element is due stands for a hole, stored as null. "[a,,b]" gives a,
            // null, b, whereas "[a,]" gives only a, so code walking the list must expect null
            // entries.
            if (is(Tok::Comma)) {
                advance();
                e->list.push_back(nullptr);
                continue;
            }
            e->list.push_back(parseAssign());
            if (!accept(Tok::Comma))
                break;
        }
        noIn_ = saved;
        expect(Tok::RBracket);
        return e;
    }
    case Tok::LBrace: {
        advance();
        Expr* e = arena_.expr(EK::Object, loc);
        bool saved = noIn_;
        noIn_ = false;
        // Keys and values alternate in one list: {a: 1, 2: x} is stored as "a", 1, 2, x, and the
        // length is always even. A name used as a key becomes a String node, not a reference to a
        // variable.
        while (!is(Tok::RBrace)) {
            Expr* key;
            if (is(Tok::String)) {
                key = arena_.expr(EK::String, cur_.loc);
                key->str = cur_.text;
                advance();
            } else if (is(Tok::Number)) {
                key = arena_.expr(EK::Number, cur_.loc);
                key->number = cur_.number;
                key->isInteger = cur_.isInteger;
                advance();
            } else {
                key = arena_.expr(EK::String, cur_.loc);
                key->str = identName();
            }
            expect(Tok::Colon);
            e->list.push_back(key);
            e->list.push_back(parseAssign());
            if (!accept(Tok::Comma))
                break;
        }
        noIn_ = saved;
        expect(Tok::RBrace);
        return e;
    }
    case Tok::KwFunction: {
        advance();
        Expr* e = arena_.expr(EK::Function, loc);
        // The function around this one is told that it contains another. current() is tested first
        // because there may be no such function.
        if (current())
            current()->hasClosures = true;
        std::string name;
        if (is(Tok::Ident))
            name = ident();
        e->fn = parseFunctionRest(loc, name, FunctionForm::Expression);
        return e;
    }
    case Tok::KwSuper: {
        advance();
        // "super(...)" is a call of its own kind and is noted on the current function. Otherwise a
        // member must follow, with a fixed name in str or a computed one in b.
        if (is(Tok::LParen)) {
            Expr* e = arena_.expr(EK::SuperCall, loc);
            e->list = parseArgs();
            if (current())
                current()->usesSuperCall = true;
            return e;
        }
        Expr* e = arena_.expr(EK::SuperMember, loc);
        if (accept(Tok::Dot)) {
            e->str = identName();
        } else if (accept(Tok::LBracket)) {
            e->b = parseExpr();
            expect(Tok::RBracket);
        } else {
            unexpected("'.' or '(' after super");
        }
        return e;
    }
    case Tok::At: {
        // A bare attribute name: @x inside a filter or with.
        advance();
        Expr* e = arena_.expr(EK::Ident, loc);
        e->attr = true;
        if (accept(Tok::Star)) {
            e->anyName = true;
            e->str = "*";
        } else if (is(Tok::LBracket)) {
            fail(loc, "@[expression] needs an object");
        } else {
            e->str = identName();
        }
        return e;
    }
    // A star arrives here only where an operand is due; between two operands parseBinary has
    // already taken it as multiplication.
    case Tok::Star: {
        // *::name
        advance();
        Expr* e = arena_.expr(EK::Ident, loc);
        e->anyName = true;
        e->str = "*";
        if (accept(Tok::ColonColon)) {
            Expr* ns = e;
            e = arena_.expr(EK::Ident, loc);
            e->a = ns;
            e->str = identName();
        }
        return e;
    }
    case Tok::Lt:
        return parseXml();
    case Tok::Ident:
    case Tok::KwPublic: case Tok::KwPrivate: case Tok::KwProtected: case Tok::KwInternal: {
        Expr* e = arena_.expr(EK::Ident, loc);
        e->str = cur_.kind == Tok::Ident ? cur_.text : tokName(cur_.kind);
        // public, private, protected and internal are expressions only as a qualifier, as in
        // "public::x". The source text is checked because the "::" has not been read yet.
        if (cur_.kind != Tok::Ident && !(lex().source().compare(cur_.end, 2, "::") == 0))
            unexpected("an expression");
        advance();
        // Only the spelling counts, so a local variable called arguments sets the flag too.
        if (e->str == "arguments" && current())
            current()->usesArguments = true;
        // Must come before the general case below, which would make a qualified name of it. With
        // CONFIG::level defined as 3, the expression CONFIG::level becomes the number 3 here.
        if (is(Tok::ColonColon) && isConfigNamespace(e->str)) {
            advance();
            return configConstant(e->str, identName(), loc);
        }
        if (is(Tok::ColonColon)) {
            advance();
            Expr* q = arena_.expr(EK::Ident, loc);
            // An unattached name keeps its qualifier in a. A Member node uses b for it, since its
            // a is taken by the object.
            q->a = e;
            if (is(Tok::LBracket)) {
                advance();
                // With "ns::[e]" the name is computed, so the node holds the expression in b and
                // no text.
                q->kind = EK::QualifiedRuntime;
                q->b = parseExpr();
                expect(Tok::RBracket);
                return q;
            }
            if (accept(Tok::Star)) {
                q->anyName = true;
                q->str = "*";
            } else {
                q->str = identName();
            }
            return q;
        }
        return e;
    }
    default:
        unexpected("an expression");
    }
}

} // namespace tuvo::as3c
