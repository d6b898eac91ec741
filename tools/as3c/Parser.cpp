// The recursive-descent parser. It is one class whose grammar sections
// (types, expressions, XML literals, functions, statements, directives and
// conditional compilation) call one another throughout, so it stays one file
// of about 1,700 lines rather than one class's private members spread over
// several; the token stream with its includes is TokenSource.

#include "tools/as3c/Parser.h"

#include "tools/as3c/TokenSource.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace tuvo::as3c {
namespace {

// Deeper nesting than this is refused rather than risking the native stack.
constexpr int kMaxDepth = 1000;
// Longest chain of operators or member accesses in one expression (the
// code generator walks such chains recursively).
constexpr int kMaxChain = 1000;

enum class Level { TopLevel, Package, Class, Function };

class Parser {
public:
    Parser(const std::string& src, int file, AstArena& arena, Diagnostics& diags, const ParseOptions& options)
        : tokens_(src, file, diags.fileName(file), diags), arena_(arena), diags_(diags), file_(file),
          options_(options) {}

    Program run() {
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

private:
    TokenSource tokens_;
    AstArena& arena_;
    Diagnostics& diags_;
    int file_;
    const ParseOptions& options_;
    std::vector<std::string> configNamespaces_; // declared by "config namespace NAME"
    Token cur_;
    int depth_ = 0;
    std::vector<FunctionNode*> fnStack_;
    bool noIn_ = false;

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxDepth)
                p.fail(p.cur_.loc, "nesting too deep");
        }
        ~DepthGuard() { p.depth_--; }
    };

    [[noreturn]] void fail(const SourceLoc& loc, const std::string& msg) {
        diags_.error(loc, msg);
        throw CompileAbort{};
    }
    [[noreturn]] void unexpected(const char* what) {
        std::string found = cur_.kind == Tok::Ident ? "'" + cur_.text + "'" : std::string("'") + tokName(cur_.kind) + "'";
        if (cur_.kind == Tok::End)
            found = "end of file";
        fail(cur_.loc, std::string("expected ") + what + " but found " + found);
    }

    void advance() { cur_ = tokens_.next(); }
    Lexer& lex() { return tokens_.lexer(); }

    // Looking ahead: mark() the place, read on, then reset() to it or
    // commit() to what was read.
    struct Mark {
        size_t pos;
        Token tok;
    };
    Mark mark() { return Mark{tokens_.mark(), cur_}; }
    void reset(const Mark& m) {
        tokens_.reset(m.pos);
        cur_ = m.tok;
    }
    void commit() { cur_ = tokens_.commit(cur_); }

    // Directives of a conditional block that held stand at the level of
    // the block.
    static void appendDirective(std::vector<Stmt*>& out, Stmt* s) {
        if (!s)
            return;
        if (s->conditional)
            out.insert(out.end(), s->list.begin(), s->list.end());
        else
            out.push_back(s);
    }

    // ------------------------------------------------------------ conditional compilation

    bool isConfigNamespace(const std::string& name) const {
        if (name == "CONFIG")
            return true;
        for (const std::string& n : configNamespaces_)
            if (n == name)
                return true;
        if (options_.defines)
            for (const auto& [key, value] : *options_.defines)
                if (key.size() > name.size() + 2 && key.compare(0, name.size(), name) == 0 &&
                    key.compare(name.size(), 2, "::") == 0)
                    return true;
        return false;
    }

    // The value of the constant ns::name as a literal expression.
    Expr* configConstant(const std::string& ns, const std::string& name, const SourceLoc& loc) {
        std::string key = ns + "::" + name;
        const std::string* value = nullptr;
        if (options_.defines)
            for (const auto& [k, v] : *options_.defines)
                if (k == key)
                    value = &v;
        Expr* e = arena_.expr(EK::False, loc);
        if (!value) {
            diags_.error(loc, key + " is not defined (define it with -D " + key + "=VALUE)");
            return e;
        }
        const std::string& v = *value;
        if (v == "true") {
            e->kind = EK::True;
            return e;
        }
        if (v == "false")
            return e;
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
            e->kind = EK::String;
            e->str = v.substr(1, v.size() - 2);
            return e;
        }
        char* end = nullptr;
        double d = v.empty() ? 0 : strtod(v.c_str(), &end);
        if (!v.empty() && !isspace(uint8_t(v[0])) && *end == 0) {
            e->kind = EK::Number;
            e->number = d;
            e->isInteger = d == double(int64_t(d)) && d >= -2147483648.0 && d <= 4294967295.0;
            return e;
        }
        diags_.error(loc, key + " is not true, false, a number or a quoted string: " + v);
        return e;
    }

    // CONFIG::name before a block or a definition: the block's directives
    // or the definition count only when the constant is true. Code left
    // out is still parsed, so its syntax errors are reported. Returns false
    // (having read nothing) when no such condition starts here.
    bool parseConditional(Level level, Stmt*& out) {
        if (isIdent("config")) {
            // "config namespace NAME;" declares a namespace of constants.
            SourceLoc loc = cur_.loc;
            Mark m = mark();
            advance();
            if (!isIdent("namespace") || cur_.newlineBefore) {
                reset(m);
                return false;
            }
            commit();
            advance();
            configNamespaces_.push_back(ident());
            expectSemi();
            out = level == Level::Function ? arena_.stmt(SK::Empty, loc) : nullptr;
            return true;
        }
        if (cur_.kind != Tok::Ident || !isConfigNamespace(cur_.text) ||
            lex().source().compare(cur_.end, 2, "::") != 0)
            return false;
        SourceLoc loc = cur_.loc;
        Mark m = mark();
        std::string ns = cur_.text;
        advance();
        advance(); // ::
        if (!is(Tok::Ident)) {
            reset(m);
            return false;
        }
        std::string name = cur_.text;
        advance();
        bool block = is(Tok::LBrace);
        bool definition = is(Tok::LBracket) || isDefinitionKeyword() || is(Tok::KwPublic) || is(Tok::KwPrivate) ||
                          is(Tok::KwProtected) || is(Tok::KwInternal) || identIsAttribute();
        if (!block && !definition) {
            reset(m);
            return false;
        }
        commit();
        Expr* value = configConstant(ns, name, loc);
        bool holds = value->kind == EK::True;
        if (value->kind != EK::True && value->kind != EK::False)
            diags_.error(loc, ns + "::" + name + " is not true or false");
        if (block) {
            Stmt* group = arena_.stmt(SK::Block, loc);
            advance();
            while (!is(Tok::RBrace)) {
                if (is(Tok::End))
                    unexpected("'}'");
                try {
                    appendDirective(group->list, parseDirective(level));
                } catch (const CompileAbort&) {
                    if (diags_.count() >= Diagnostics::kMaxErrors)
                        throw;
                    recover();
                }
            }
            advance();
            group->conditional = level != Level::Function;
            out = holds ? group : nullptr;
        } else {
            Stmt* s = parseDirective(level);
            out = holds ? s : nullptr;
        }
        if (!out && level == Level::Function)
            out = arena_.stmt(SK::Empty, loc);
        return true;
    }
    bool is(Tok k) const { return cur_.kind == k; }
    bool isIdent(const char* name) const { return cur_.kind == Tok::Ident && cur_.text == name; }
    bool accept(Tok k) {
        if (cur_.kind != k)
            return false;
        advance();
        return true;
    }
    void expect(Tok k) {
        if (cur_.kind != k) {
            std::string what = std::string("'") + tokName(k) + "'";
            unexpected(what.c_str());
        }
        advance();
    }
    // ">" that may be the first character of ">>", ">>>", ">=" and so on.
    void expectTypeClose() {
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
    std::string identName() {
        // Keywords may be used as names after "." and in a few other places.
        if (cur_.kind == Tok::Ident || cur_.kind >= Tok::KwAs) {
            std::string n = cur_.kind == Tok::Ident ? cur_.text : tokName(cur_.kind);
            advance();
            return n;
        }
        unexpected("a name");
    }
    std::string ident() {
        if (cur_.kind != Tok::Ident)
            unexpected("an identifier");
        std::string n = cur_.text;
        advance();
        return n;
    }
    void expectSemi() {
        if (accept(Tok::Semi))
            return;
        if (cur_.kind == Tok::RBrace || cur_.kind == Tok::End || cur_.newlineBefore)
            return;
        unexpected("';'");
    }
    // After an error: skip to just past the next ";" or to the next "}" or line start keyword.
    void recover() {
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

    // ------------------------------------------------------------ types

    TypeExpr* parseType(bool allowVoid) {
        TypeExpr* t = arena_.make<TypeExpr>();
        t->loc = cur_.loc;
        if (accept(Tok::Star)) {
            t->any = true;
            return t;
        }
        if (is(Tok::StarAssign)) {
            // "x:*=1": the type * and then the "=" of a default value.
            t->any = true;
            cur_.kind = Tok::Assign;
            cur_.start++;
            cur_.loc.column++;
            cur_.newlineBefore = false;
            return t;
        }
        if (is(Tok::KwVoid)) {
            if (!allowVoid)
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
        while (is(Tok::Dot)) {
            advance();
            if (!t->qualifier.empty())
                t->qualifier += ".";
            t->qualifier += name;
            name = identName();
        }
        t->name = name;
        if (accept(Tok::DotLt)) {
            t->param = parseType(false);
            expectTypeClose();
        }
        return t;
    }

    // ------------------------------------------------------------ expressions

    Expr* parseExpr() {
        Expr* e = parseAssign();
        if (!is(Tok::Comma))
            return e;
        Expr* c = arena_.expr(EK::Comma, e->loc);
        c->list.push_back(e);
        while (accept(Tok::Comma))
            c->list.push_back(parseAssign());
        return c;
    }

    static bool isAssignOp(Tok k) {
        return k == Tok::Assign || (k >= Tok::PlusAssign && k <= Tok::OrOrAssign);
    }

    Expr* parseAssign() {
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

    void checkLValue(Expr* e) {
        switch (e->kind) {
        case EK::Ident: case EK::Member: case EK::Index: case EK::SuperMember: case EK::Descendants:
            return;
        default:
            fail(e->loc, "invalid assignment target");
        }
    }

    Expr* parseConditional() {
        Expr* c = parseBinary(0);
        if (!is(Tok::Question))
            return c;
        SourceLoc loc = cur_.loc;
        advance();
        Expr* e = arena_.expr(EK::Conditional, loc);
        e->a = c;
        bool saved = noIn_;
        noIn_ = false;
        e->b = parseAssign();
        noIn_ = saved;
        expect(Tok::Colon);
        e->c = parseAssign();
        return e;
    }

    int precedence(Tok k) const {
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

    Expr* parseBinary(int minPrec) {
        DepthGuard g(*this);
        Expr* lhs = parseUnary();
        for (int chain = 0;; chain++) {
            if (chain > kMaxChain)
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

    Expr* parseUnary() {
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

    Expr* parsePostfix() {
        Expr* e = parseMemberOrCall(false);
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

    std::vector<Expr*> parseArgs() {
        std::vector<Expr*> args;
        expect(Tok::LParen);
        bool saved = noIn_;
        noIn_ = false;
        if (!is(Tok::RParen)) {
            do {
                args.push_back(parseAssign());
            } while (accept(Tok::Comma));
        }
        noIn_ = saved;
        expect(Tok::RParen);
        return args;
    }

    // A property name after "." or "..": name, *, @name, @*, @[e], ns::name.
    void parsePropertyName(Expr* e) {
        if (accept(Tok::At)) {
            e->attr = true;
            if (is(Tok::LBracket)) {
                advance();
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
            Expr* ns = arena_.expr(EK::Ident, e->loc);
            ns->str = e->str;
            ns->anyName = e->anyName;
            e->anyName = false;
            if (is(Tok::LBracket)) {
                // a.ns::[expr]
                advance();
                e->kind = EK::Index;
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

    Expr* parseMemberOrCall(bool inNew) {
        DepthGuard g(*this);
        Expr* e;
        if (is(Tok::KwNew)) {
            e = parseNew();
        } else {
            e = parsePrimary();
        }
        for (int chain = 0;; chain++) {
            if (chain > kMaxChain)
                fail(cur_.loc, "expression too long");
            SourceLoc loc = cur_.loc;
            switch (cur_.kind) {
            case Tok::Dot: {
                advance();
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
                m->type = parseType(false);
                expectTypeClose();
                e = m;
                break;
            }
            case Tok::LParen: {
                if (inNew)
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

    Expr* parseNew() {
        SourceLoc loc = cur_.loc;
        expect(Tok::KwNew);
        if (is(Tok::Lt)) {
            advance();
            Expr* v = arena_.expr(EK::VectorLit, loc);
            v->type = parseType(false);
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
        Expr* callee = parseMemberOrCall(true);
        Expr* e = arena_.expr(EK::New, loc);
        e->a = callee;
        if (is(Tok::LParen))
            e->list = parseArgs();
        return e;
    }

    FunctionNode* current() { return fnStack_.empty() ? nullptr : fnStack_.back(); }

    Expr* parsePrimary() {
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
            Token t = lex().rescanRegExp(cur_);
            Expr* e = arena_.expr(EK::RegExp, loc);
            e->str = t.text;
            e->flags = t.flags;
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
            e->parenthesized = true;
            return e;
        }
        case Tok::LBracket: {
            advance();
            Expr* e = arena_.expr(EK::Array, loc);
            bool saved = noIn_;
            noIn_ = false;
            while (!is(Tok::RBracket)) {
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
            if (current())
                current()->hasClosures = true;
            std::string name;
            if (is(Tok::Ident))
                name = ident();
            e->fn = parseFunctionRest(loc, name, true);
            return e;
        }
        case Tok::KwSuper: {
            advance();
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
            if (cur_.kind != Tok::Ident && !(lex().source().compare(cur_.end, 2, "::") == 0))
                unexpected("an expression");
            advance();
            if (e->str == "arguments" && current())
                current()->usesArguments = true;
            if (is(Tok::ColonColon) && isConfigNamespace(e->str)) {
                advance();
                return configConstant(e->str, identName(), loc);
            }
            if (is(Tok::ColonColon)) {
                advance();
                Expr* q = arena_.expr(EK::Ident, loc);
                q->a = e;
                if (is(Tok::LBracket)) {
                    advance();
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

    // ------------------------------------------------------------ XML literals

    Expr* parseXml() {
        SourceLoc loc = cur_.loc;
        Expr* e = arena_.expr(EK::Xml, loc);
        size_t p = cur_.start;
        const std::string& s = lex().source();
        auto text = [&](const std::string& t) {
            if (!e->xml.empty() && !e->xml.back().expr)
                e->xml.back().text += t;
            else
                e->xml.push_back(XmlPart{t, nullptr, XmlPart::Text});
        };
        auto embedded = [&](XmlPart::Context ctx) {
            // s[p] == '{': parse an expression, then resume after its '}'.
            lex().seek(p + 1);
            advance();
            bool saved = noIn_;
            noIn_ = false;
            Expr* x = parseExpr();
            noIn_ = saved;
            if (!is(Tok::RBrace))
                unexpected("'}'");
            p = cur_.end;
            e->xml.push_back(XmlPart{"", x, ctx});
        };
        auto failAt = [&](size_t at, const char* msg) { fail(lex().locAt(at), msg); };
        auto skipTo = [&](const char* end) {
            size_t q = s.find(end, p);
            if (q == std::string::npos)
                failAt(p, "unterminated XML literal");
            text(s.substr(p, q + strlen(end) - p));
            p = q + strlen(end);
        };
        auto name = [&]() {
            if (p < s.size() && s[p] == '{') {
                embedded(XmlPart::Name);
                return;
            }
            size_t q = p;
            while (q < s.size() && (isalnum(uint8_t(s[q])) || strchr("_:.-", s[q]) || uint8_t(s[q]) >= 0x80))
                q++;
            if (q == p)
                failAt(p, "XML name expected");
            text(s.substr(p, q - p));
            p = q;
        };
        auto spaces = [&]() {
            size_t q = p;
            while (q < s.size() && isspace(uint8_t(s[q])))
                q++;
            text(s.substr(p, q - p));
            p = q;
        };
        // element: returns after its end tag.
        std::function<void(int)> element = [&](int level) {
            if (level > kMaxDepth)
                failAt(p, "XML nesting too deep");
            // s[p] == '<'
            if (s.compare(p, 4, "<!--") == 0) {
                skipTo("-->");
                return;
            }
            if (s.compare(p, 9, "<![CDATA[") == 0) {
                skipTo("]]>");
                return;
            }
            if (s.compare(p, 2, "<?") == 0) {
                skipTo("?>");
                return;
            }
            text("<");
            p++;
            bool list = p < s.size() && s[p] == '>';
            if (!list)
                name();
            while (true) {
                spaces();
                if (p >= s.size())
                    failAt(p, "unterminated XML literal");
                if (s.compare(p, 2, "/>") == 0) {
                    text("/>");
                    p += 2;
                    return;
                }
                if (s[p] == '>') {
                    text(">");
                    p++;
                    break;
                }
                if (s[p] == '{') {
                    embedded(XmlPart::Name); // {attrs}
                    continue;
                }
                name();
                spaces();
                if (p >= s.size() || s[p] != '=')
                    failAt(p, "'=' expected in XML attribute");
                text("=");
                p++;
                spaces();
                if (p < s.size() && s[p] == '{') {
                    text("\"");
                    embedded(XmlPart::Attribute);
                    text("\"");
                } else if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                    size_t q = s.find(s[p], p + 1);
                    if (q == std::string::npos)
                        failAt(p, "unterminated XML attribute value");
                    text(s.substr(p, q + 1 - p));
                    p = q + 1;
                } else {
                    failAt(p, "XML attribute value expected");
                }
            }
            // content
            while (true) {
                if (p >= s.size())
                    failAt(p, "unterminated XML literal");
                if (s[p] == '{') {
                    embedded(XmlPart::Element);
                    continue;
                }
                if (s.compare(p, 2, "</") == 0) {
                    text("</");
                    p += 2;
                    if (!list && s[p] != '>')
                        name();
                    spaces();
                    if (p >= s.size() || s[p] != '>')
                        failAt(p, "'>' expected after XML end tag");
                    text(">");
                    p++;
                    return;
                }
                if (s[p] == '<') {
                    element(level + 1);
                    continue;
                }
                size_t q = p;
                while (q < s.size() && s[q] != '<' && s[q] != '{')
                    q++;
                text(s.substr(p, q - p));
                p = q;
            }
        };
        e->xmlList = s.compare(p, 2, "<>") == 0;
        element(0);
        lex().seek(p);
        advance();
        return e;
    }

    // ------------------------------------------------------------ functions

    FunctionNode* parseFunctionRest(const SourceLoc& loc, const std::string& name, bool isExpression,
                                    FnKind accessor = FnKind::Normal, bool bodyOptional = false) {
        FunctionNode* fn = arena_.make<FunctionNode>();
        fn->loc = loc;
        fn->name = name;
        fn->isExpression = isExpression;
        fn->accessor = accessor;
        expect(Tok::LParen);
        bool seenOptional = false;
        while (!is(Tok::RParen)) {
            Param p;
            p.loc = cur_.loc;
            if (accept(Tok::Ellipsis))
                p.rest = true;
            p.name = ident();
            if (accept(Tok::Colon))
                p.type = parseType(false);
            if (accept(Tok::Assign)) {
                if (p.rest)
                    fail(p.loc, "a rest parameter cannot have a default value");
                p.init = parseAssign();
                seenOptional = true;
            } else if (seenOptional && !p.rest) {
                fail(p.loc, "a required parameter cannot follow an optional one");
            }
            fn->params.push_back(p);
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
            fn->returnType = parseType(true);
        if (is(Tok::LBrace)) {
            fnStack_.push_back(fn);
            try {
                fn->body = parseBlock();
            } catch (...) {
                fnStack_.pop_back();
                throw;
            }
            fnStack_.pop_back();
        } else if (bodyOptional) {
            expectSemi();
        } else {
            unexpected("'{'");
        }
        return fn;
    }

    // ------------------------------------------------------------ statements

    Stmt* parseBlock() {
        Stmt* b = arena_.stmt(SK::Block, cur_.loc);
        expect(Tok::LBrace);
        while (!is(Tok::RBrace)) {
            if (is(Tok::End))
                unexpected("'}'");
            try {
                Stmt* s = parseDirective(Level::Function);
                if (s)
                    b->list.push_back(s);
            } catch (const CompileAbort&) {
                if (diags_.count() >= Diagnostics::kMaxErrors)
                    throw;
                recover();
            }
        }
        advance();
        return b;
    }

    Stmt* parseVarStatement(bool isConst, bool semi) {
        Stmt* s = arena_.stmt(SK::Var, cur_.loc);
        s->isConst = isConst;
        advance(); // var / const
        do {
            VarBinding v;
            v.loc = cur_.loc;
            v.name = ident();
            if (accept(Tok::Colon))
                v.type = parseType(false);
            if (accept(Tok::Assign))
                v.init = parseAssign();
            s->vars.push_back(v);
        } while (accept(Tok::Comma));
        if (semi)
            expectSemi();
        return s;
    }

    Stmt* parseStatement() {
        DepthGuard g(*this);
        SourceLoc loc = cur_.loc;
        switch (cur_.kind) {
        case Tok::LBrace:
            return parseBlock();
        case Tok::Semi:
            advance();
            return arena_.stmt(SK::Empty, loc);
        case Tok::KwVar:
        case Tok::KwConst:
            return parseVarStatement(is(Tok::KwConst), true);
        case Tok::KwIf: {
            advance();
            Stmt* s = arena_.stmt(SK::If, loc);
            expect(Tok::LParen);
            s->expr = parseExpr();
            expect(Tok::RParen);
            s->body = parseSubStatement();
            if (accept(Tok::KwElse))
                s->elseBody = parseSubStatement();
            return s;
        }
        case Tok::KwWhile: {
            advance();
            Stmt* s = arena_.stmt(SK::While, loc);
            expect(Tok::LParen);
            s->expr = parseExpr();
            expect(Tok::RParen);
            s->body = parseSubStatement();
            return s;
        }
        case Tok::KwDo: {
            advance();
            Stmt* s = arena_.stmt(SK::DoWhile, loc);
            s->body = parseSubStatement();
            expect(Tok::KwWhile);
            expect(Tok::LParen);
            s->expr = parseExpr();
            expect(Tok::RParen);
            accept(Tok::Semi);
            return s;
        }
        case Tok::KwFor:
            return parseFor();
        case Tok::KwBreak:
        case Tok::KwContinue: {
            Stmt* s = arena_.stmt(is(Tok::KwBreak) ? SK::Break : SK::Continue, loc);
            advance();
            if (is(Tok::Ident) && !cur_.newlineBefore)
                s->label = ident();
            expectSemi();
            return s;
        }
        case Tok::KwReturn: {
            advance();
            Stmt* s = arena_.stmt(SK::Return, loc);
            if (!is(Tok::Semi) && !is(Tok::RBrace) && !is(Tok::End) && !cur_.newlineBefore)
                s->expr = parseExpr();
            expectSemi();
            return s;
        }
        case Tok::KwThrow: {
            advance();
            Stmt* s = arena_.stmt(SK::Throw, loc);
            if (cur_.newlineBefore)
                fail(cur_.loc, "throw needs its value on the same line");
            s->expr = parseExpr();
            expectSemi();
            return s;
        }
        case Tok::KwTry: {
            advance();
            Stmt* s = arena_.stmt(SK::Try, loc);
            s->body = parseBlock();
            while (is(Tok::KwCatch)) {
                CatchClause c;
                c.loc = cur_.loc;
                advance();
                expect(Tok::LParen);
                c.name = ident();
                if (accept(Tok::Colon))
                    c.type = parseType(false);
                expect(Tok::RParen);
                c.body = parseBlock();
                s->catches.push_back(c);
            }
            if (accept(Tok::KwFinally))
                s->finallyBody = parseBlock();
            if (s->catches.empty() && !s->finallyBody)
                unexpected("'catch' or 'finally'");
            return s;
        }
        case Tok::KwSwitch: {
            advance();
            Stmt* s = arena_.stmt(SK::Switch, loc);
            expect(Tok::LParen);
            s->expr = parseExpr();
            expect(Tok::RParen);
            expect(Tok::LBrace);
            bool seenDefault = false;
            while (!is(Tok::RBrace)) {
                SwitchCase c;
                c.loc = cur_.loc;
                if (accept(Tok::KwDefault)) {
                    if (seenDefault)
                        fail(c.loc, "more than one default in a switch");
                    seenDefault = true;
                } else {
                    expect(Tok::KwCase);
                    c.test = parseExpr();
                }
                expect(Tok::Colon);
                while (!is(Tok::KwCase) && !is(Tok::KwDefault) && !is(Tok::RBrace)) {
                    if (is(Tok::End))
                        unexpected("'}'");
                    Stmt* st = parseDirective(Level::Function);
                    if (st)
                        c.body.push_back(st);
                }
                s->cases.push_back(c);
            }
            advance();
            return s;
        }
        case Tok::KwWith: {
            advance();
            Stmt* s = arena_.stmt(SK::With, loc);
            if (current())
                current()->usesWith = true;
            expect(Tok::LParen);
            s->expr = parseExpr();
            expect(Tok::RParen);
            s->body = parseSubStatement();
            return s;
        }
        case Tok::KwDefault: {
            // default xml namespace = expr
            advance();
            if (!isIdent("xml"))
                unexpected("'xml'");
            advance();
            if (!isIdent("namespace"))
                unexpected("'namespace'");
            advance();
            expect(Tok::Assign);
            Stmt* s = arena_.stmt(SK::DefaultXmlNamespace, loc);
            s->expr = parseAssign();
            expectSemi();
            return s;
        }
        case Tok::KwFunction: {
            // A declaration when a name follows, else an expression statement.
            Mark m = mark();
            advance();
            if (is(Tok::Ident)) {
                commit();
                std::string name = ident();
                Stmt* s = arena_.stmt(SK::Function, loc);
                if (current())
                    current()->hasClosures = true;
                s->fn = parseFunctionRest(loc, name, false);
                return s;
            }
            reset(m);
            break;
        }
        case Tok::KwUse: {
            advance();
            if (!isIdent("namespace"))
                unexpected("'namespace'");
            advance();
            Stmt* s = arena_.stmt(SK::UseNamespace, loc);
            s->expr = parseConditional();
            expectSemi();
            return s;
        }
        case Tok::KwImport: {
            advance();
            Stmt* s = arena_.stmt(SK::Import, loc);
            std::string name = identName();
            while (accept(Tok::Dot)) {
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
        case Tok::Ident: {
            // label: statement
            Mark m = mark();
            std::string name = cur_.text;
            advance();
            if (is(Tok::Colon)) {
                commit();
                advance();
                Stmt* s = arena_.stmt(SK::Labeled, loc);
                s->label = name;
                s->body = parseStatement();
                return s;
            }
            reset(m);
            break;
        }
        default:
            break;
        }
        Stmt* s = arena_.stmt(SK::Expr, loc);
        s->expr = parseExpr();
        expectSemi();
        return s;
    }

    Stmt* parseSubStatement() { return parseStatement(); }

    Stmt* parseFor() {
        SourceLoc loc = cur_.loc;
        advance();
        bool each = false;
        if (isIdent("each")) {
            advance();
            each = true;
        }
        expect(Tok::LParen);
        Stmt* init = nullptr;
        Expr* initExpr = nullptr;
        noIn_ = true;
        try {
            if (is(Tok::KwVar) || is(Tok::KwConst)) {
                init = parseVarStatement(is(Tok::KwConst), false);
            } else if (!is(Tok::Semi)) {
                initExpr = parseExpr();
            }
        } catch (...) {
            noIn_ = false;
            throw;
        }
        noIn_ = false;
        if (accept(Tok::KwIn)) {
            Stmt* s = arena_.stmt(each ? SK::ForEach : SK::ForIn, loc);
            if (init) {
                if (init->vars.size() != 1)
                    fail(init->loc, "for-in declares one variable");
                s->vars = init->vars;
                if (s->vars[0].init)
                    fail(s->vars[0].loc, "for-in variable cannot have an initializer");
            } else if (initExpr) {
                checkLValue(initExpr);
                s->target = initExpr;
            } else {
                unexpected("a variable");
            }
            s->expr = parseExpr();
            expect(Tok::RParen);
            s->body = parseSubStatement();
            return s;
        }
        if (each)
            unexpected("'in'");
        Stmt* s = arena_.stmt(SK::For, loc);
        if (initExpr) {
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
        s->body = parseSubStatement();
        return s;
    }

    // ------------------------------------------------------------ directives

    MetadataNode parseMetadata() {
        MetadataNode md;
        md.loc = cur_.loc;
        expect(Tok::LBracket);
        md.name = identName();
        if (accept(Tok::LParen)) {
            while (!is(Tok::RParen)) {
                MetadataItem item;
                if (is(Tok::String)) {
                    item.value = cur_.text;
                    advance();
                } else {
                    std::string k = identName();
                    if (accept(Tok::Assign)) {
                        item.key = k;
                        if (is(Tok::String)) {
                            item.value = cur_.text;
                            advance();
                        } else if (is(Tok::Number)) {
                            item.value = lex().source().substr(cur_.start, cur_.end - cur_.start);
                            advance();
                        } else {
                            item.value = identName();
                        }
                    } else {
                        item.value = k;
                    }
                }
                md.items.push_back(item);
                if (!accept(Tok::Comma))
                    break;
            }
            expect(Tok::RParen);
        }
        expect(Tok::RBracket);
        return md;
    }

    bool isDefinitionKeyword() const {
        return is(Tok::KwVar) || is(Tok::KwConst) || is(Tok::KwFunction) || is(Tok::KwClass) ||
               is(Tok::KwInterface) || isIdent("namespace");
    }

    // Looks past the current identifier: is it an attribute (followed on the
    // same line by another attribute or a definition keyword)?
    bool identIsAttribute() {
        if (cur_.kind != Tok::Ident)
            return false;
        Token saveTok = cur_;
        Mark m = mark();
        advance();
        bool result = !cur_.newlineBefore &&
                      (cur_.kind == Tok::Ident || cur_.kind == Tok::KwVar || cur_.kind == Tok::KwConst ||
                       cur_.kind == Tok::KwFunction || cur_.kind == Tok::KwClass ||
                       cur_.kind == Tok::KwInterface || cur_.kind == Tok::KwPublic ||
                       cur_.kind == Tok::KwPrivate || cur_.kind == Tok::KwProtected ||
                       cur_.kind == Tok::KwInternal);
        if (result && saveTok.text == "namespace")
            result = false; // "namespace foo" is a definition
        reset(m);
        return result;
    }

    Stmt* parseDirective(Level level) {
        SourceLoc loc = cur_.loc;
        Stmt* conditional = nullptr;
        if (parseConditional(level, conditional))
            return conditional;
        Attributes* attrs = nullptr;
        auto attributes = [&]() -> Attributes* {
            if (!attrs)
                attrs = arena_.make<Attributes>();
            return attrs;
        };
        // Metadata: only before definitions at package and class level, or at
        // file level when the bracket holds a name (an array literal statement
        // would hold an expression list).
        while (is(Tok::LBracket) && level != Level::Function) {
            Mark m = mark();
            advance();
            bool looksLikeMetadata = cur_.kind == Tok::Ident;
            if (looksLikeMetadata) {
                advance();
                looksLikeMetadata = is(Tok::RBracket) || is(Tok::LParen);
            }
            reset(m);
            if (!looksLikeMetadata)
                break;
            attributes()->metadata.push_back(parseMetadata());
        }
        while (true) {
            if (is(Tok::KwPublic) || is(Tok::KwPrivate) || is(Tok::KwProtected) || is(Tok::KwInternal)) {
                // "public::x" is an expression.
                if (lex().source().compare(cur_.end, 2, "::") == 0)
                    break;
                Attributes* a = attributes();
                if (is(Tok::KwPublic)) a->isPublic = true;
                if (is(Tok::KwPrivate)) a->isPrivate = true;
                if (is(Tok::KwProtected)) a->isProtected = true;
                if (is(Tok::KwInternal)) a->isInternal = true;
                advance();
                continue;
            }
            if (cur_.kind == Tok::Ident && identIsAttribute()) {
                Attributes* a = attributes();
                const std::string& t = cur_.text;
                if (t == "static") a->isStatic = true;
                else if (t == "final") a->isFinal = true;
                else if (t == "override") a->isOverride = true;
                else if (t == "native") a->isNative = true;
                else if (t == "dynamic") a->isDynamic = true;
                else if (t == "virtual") {}
                else a->namespaces.push_back({t, cur_.loc});
                advance();
                continue;
            }
            break;
        }
        if (attrs && !isDefinitionKeyword())
            unexpected("a definition after the attributes");
        Stmt* s = nullptr;
        if (is(Tok::KwClass) || is(Tok::KwInterface)) {
            if (level == Level::Function || level == Level::Class)
                fail(cur_.loc, "classes can only be defined at package or file level");
            s = parseClass(attrs);
        } else if (isIdent("namespace") && level != Level::Function) {
            advance();
            s = arena_.stmt(SK::NamespaceDef, loc);
            s->label = ident();
            if (accept(Tok::Assign))
                s->expr = parseAssign();
            expectSemi();
        } else if (is(Tok::KwFunction) && level != Level::Function) {
            SourceLoc floc = cur_.loc;
            advance();
            FnKind acc = FnKind::Normal;
            if ((isIdent("get") || isIdent("set")) && level == Level::Class) {
                Mark m = mark();
                advance();
                bool accessor = is(Tok::Ident) || cur_.kind >= Tok::KwAs;
                reset(m);
                if (accessor) {
                    acc = isIdent("get") ? FnKind::Getter : FnKind::Setter;
                    advance();
                }
            } else if ((isIdent("get") || isIdent("set")) && level != Level::Class) {
                Mark m = mark();
                advance();
                bool accessor = is(Tok::Ident);
                reset(m);
                if (accessor) {
                    acc = isIdent("get") ? FnKind::Getter : FnKind::Setter;
                    advance();
                }
            }
            std::string name = acc != FnKind::Normal ? identName() : ident();
            s = arena_.stmt(SK::Function, loc);
            s->fn = parseFunctionRest(floc, name, false, acc, true);
        } else if ((is(Tok::KwVar) || is(Tok::KwConst)) && level != Level::Function) {
            s = parseVarStatement(is(Tok::KwConst), true);
        } else {
            if (level == Level::Class && !is(Tok::KwImport) && !is(Tok::KwUse)) {
                // Statements in a class body run in the class initializer.
                s = parseStatement();
            } else {
                s = parseStatement();
            }
        }
        s->attrs = attrs;
        return s;
    }

    Stmt* parseClass(Attributes* attrs) {
        SourceLoc loc = cur_.loc;
        bool isInterface = is(Tok::KwInterface);
        advance();
        ClassNode* c = arena_.make<ClassNode>();
        c->loc = loc;
        c->isInterface = isInterface;
        c->attrs = attrs;
        c->name = ident();
        if (accept(Tok::KwExtends)) {
            if (isInterface) {
                do {
                    c->interfaces.push_back(parseType(false));
                } while (accept(Tok::Comma));
            } else {
                c->base = parseType(false);
            }
        }
        if (!isInterface && accept(Tok::KwImplements)) {
            do {
                c->interfaces.push_back(parseType(false));
            } while (accept(Tok::Comma));
        }
        expect(Tok::LBrace);
        while (!is(Tok::RBrace)) {
            if (is(Tok::End))
                unexpected("'}'");
            try {
                appendDirective(c->members, parseDirective(Level::Class));
            } catch (const CompileAbort&) {
                if (diags_.count() >= Diagnostics::kMaxErrors)
                    throw;
                recover();
            }
        }
        advance();
        Stmt* s = arena_.stmt(SK::Class, loc);
        s->cls = c;
        return s;
    }

    Program::Unit parsePackage() {
        Program::Unit unit;
        unit.inPackage = true;
        advance(); // package
        if (!is(Tok::LBrace)) {
            std::string name = identName();
            while (accept(Tok::Dot))
                name += "." + identName();
            unit.packageName = name;
        }
        expect(Tok::LBrace);
        while (!is(Tok::RBrace)) {
            if (is(Tok::End))
                unexpected("'}'");
            try {
                appendDirective(unit.directives, parseDirective(Level::Package));
            } catch (const CompileAbort&) {
                if (diags_.count() >= Diagnostics::kMaxErrors)
                    throw;
                recover();
            }
        }
        advance();
        return unit;
    }
};

} // namespace

Program parseProgram(const std::string& source, int file, AstArena& arena, Diagnostics& diags,
                     const ParseOptions& options) {
    return Parser(source, file, arena, diags, options).run();
}

} // namespace tuvo::as3c
