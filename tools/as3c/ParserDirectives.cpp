// Directives: definitions with their attributes and metadata, classes and
// interfaces, packages; and conditional compilation (CONFIG::name before a
// block or a definition, config namespace declarations).

#include "tools/as3c/ParserContext.h"

#include <cstdlib>

namespace tuvo::as3c {

// Reads everything that can stand at file, package, class or function level and builds the
// matching nodes. parseDirective is the entry: it first offers the tokens to
// parseConfigConditional, then gathers metadata and attributes, then passes classes, accessors,
// functions and variables to their readers and the rest to parseStatement. Class and package
// bodies call it again for each member, with a Level that decides what is allowed there. The
// readers share the current token cur_, and where one token is not enough they take a mark, read
// ahead, and either reset to it or commit. configNamespaces_ grows as declarations are read, so a
// config namespace must be declared before its first use.
bool Parser::isConfigNamespace(const std::string& name) const {
    if (name == "CONFIG")
        return true;
    for (const std::string& n : configNamespaces_)
        if (n == name)
            return true;
    // A define also introduces its namespace, without a declaration in the source. For the name
    // FOO the key "FOO::x" has 6 characters, more than 3 + 2, and matches; "FOO::" has 5 and does
    // not, because no constant name follows.
    if (options_.defines)
        for (const auto& [key, value] : *options_.defines)
            if (key.size() > name.size() + 2 && key.compare(0, name.size(), name) == 0 &&
                key.compare(name.size(), 2, "::") == 0)
                return true;
    return false;
}

// The value of the constant ns::name as a literal expression.
Expr* Parser::configConstant(const std::string& ns, const std::string& name, const SourceLoc& loc) {
    std::string key = ns + "::" + name;
    const std::string* value = nullptr;
    if (options_.defines)
        for (const auto& [k, v] : *options_.defines)
            if (k == key)
                value = &v;
    // The node starts as False and is turned into another kind below. Both error paths return it
    // as it is, so callers get a usable expression and parsing goes on after the report.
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
    // The closing quote must be the same character as the opening one. The length test keeps a
    // lone quote from matching itself as both ends. The text between the quotes is taken
    // unchanged, with no escapes processed.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
        e->kind = EK::String;
        e->str = v.substr(1, v.size() - 2);
        return e;
    }
    char* end = nullptr;
    double d = v.empty() ? 0 : strtod(v.c_str(), &end);
    // The whole value has to be a number: for "12px" strtod stops at the p, so *end is not 0 and
    // the error below is reported. strtod skips leading blanks by itself, hence the separate test
    // of the first character.
    if (!v.empty() && !isspace(uint8_t(v[0])) && *end == 0) {
        e->kind = EK::Number;
        e->number = d;
        // The value decides, not the spelling: "3.0" counts as an integer. The range joins signed
        // and unsigned 32 bits, so 4294967295 is an integer and 4294967296 stays a plain number.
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
bool Parser::parseConfigConditional(Level level, Stmt*& out) {
    if (isIdent("config")) {
        // "config namespace NAME;" declares a namespace of constants.
        SourceLoc loc = cur_.loc;
        // "config" is an ordinary identifier elsewhere, so the token after it is read on trial.
        // Unless "namespace" follows on the same line, the parser goes back and the caller reads
        // "config" as something else.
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
        // Inside a function the caller gets an empty statement in place of the declaration; at the
        // other levels it gets null. Either way the result is true, since tokens were consumed.
        out = level == Level::Function ? arena_.stmt(SK::Empty, loc) : nullptr;
        return true;
    }
    // The "::" is looked up in the source text directly behind the identifier, so the test costs
    // no token. It also means that a blank between the name and "::" prevents a match here.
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
    // Anything else after the name, as in "CONFIG::debug && f();", uses the constant as a value.
    // The parser goes back to the namespace name, and parsePrimary later replaces the constant
    // with its literal.
    if (!block && !definition) {
        reset(m);
        return false;
    }
    commit();
    // Looked up only after the commit, so that an undefined constant is not reported here and then
    // again by a second reading of the same tokens.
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
            // The directives are read at the level of the surrounding code, so a block in a class
            // body holds class members and one in a function holds statements.
            parseRecovering([&] { appendDirective(group->list, parseDirective(level)); });
        }
        advance();
        group->conditional = level != Level::Function;
        out = holds ? group : nullptr;
    } else {
        Stmt* s = parseDirective(level);
        out = holds ? s : nullptr;
    }
    // A function body needs a statement where the excluded code stood, so an empty one is
    // supplied. At the other levels out stays null.
    if (!out && level == Level::Function)
        out = arena_.stmt(SK::Empty, loc);
    return true;
}

// Turns [Name(items)] into a node. An item without "=" gets an empty key: [Tag(a="x", b)] yields
// key a with value x, then no key with value b. The current token must be the "[", and the
// parentheses may be missing altogether.
MetadataNode Parser::parseMetadata() {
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
                        // The number is kept as it is spelled in the source, so 0x10 remains
                        // "0x10" and is not turned into 16.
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

// "namespace" is tested by its text because the lexer delivers it as an identifier, while the
// others have token kinds of their own.
bool Parser::isDefinitionKeyword() const {
    return is(Tok::KwVar) || is(Tok::KwConst) || is(Tok::KwFunction) || is(Tok::KwClass) ||
           is(Tok::KwInterface) || isIdent("namespace");
}

// Looks past the current identifier: is it an attribute (followed on the
// same line by another attribute or a definition keyword)?
bool Parser::identIsAttribute() {
    if (cur_.kind != Tok::Ident)
        return false;
    // The name has to be kept, since cur_ is the following token when "namespace" is checked. For
    // "static var x" the next token is var and the answer is true; for "foo = 1" it is "=" and the
    // answer is false. The position is restored in both cases.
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

// Conditions come first because their namespace name would otherwise be read as an expression. The
// attributes node is made on first need, so a plain statement ends with null attributes. The same
// pointer is given to parseClass and set again on the statement.
Stmt* Parser::parseDirective(Level level) {
    SourceLoc loc = cur_.loc;
    Stmt* conditional = nullptr;
    if (parseConfigConditional(level, conditional))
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
        // Up to two tokens are read on trial: a name after the bracket, then "]" or "(". "[Embed("
        // passes, while "[a, b]" does not and is left for parseStatement as an array literal.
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
            // t refers to the text of the current token, so it must be used before advance()
            // replaces that token. "virtual" is accepted and leaves no trace; a name not listed
            // here is recorded as a namespace with its location.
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
    // Once an attribute or metadata has been read, a definition must follow. Without this check
    // the attributes would end up on an ordinary statement.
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
            // "function get x()" is an accessor, but "function get()" is a method called get,
            // since "(" follows. In a class the accessor's name may also be a keyword; this
            // comparison relies on the keywords standing from KwAs to the end of Tok.
            bool accessor = is(Tok::Ident) || cur_.kind >= Tok::KwAs;
            reset(m);
            if (accessor) {
                acc = isIdent("get") ? FnKind::Getter : FnKind::Setter;
                advance();
            }
        } else if ((isIdent("get") || isIdent("set")) && level != Level::Class) {
            Mark m = mark();
            advance();
            // Outside a class only a plain identifier after get or set makes an accessor; a
            // keyword does not.
            bool accessor = is(Tok::Ident);
            reset(m);
            if (accessor) {
                acc = isIdent("get") ? FnKind::Getter : FnKind::Setter;
                advance();
            }
        }
        std::string name = acc != FnKind::Normal ? identName() : ident();
        // The statement is located at the start of the directive, attributes included, while the
        // function node gets the position of the word "function". The body is optional, so a
        // declaration may end without one.
        s = arena_.stmt(SK::Function, loc);
        s->fn = parseFunctionRest(floc, name, FunctionForm::Definition, acc, FunctionBody::Optional);
    } else if ((is(Tok::KwVar) || is(Tok::KwConst)) && level != Level::Function) {
        s = parseVarStatement(VarEnd::Semicolon);
    } else {
        // Statements in a class body run in the class initializer.
        s = parseStatement();
    }
    s->attrs = attrs;
    return s;
}

Stmt* Parser::parseClass(Attributes* attrs) {
    SourceLoc loc = cur_.loc;
    bool isInterface = is(Tok::KwInterface);
    advance();
    ClassNode* c = arena_.make<ClassNode>();
    c->loc = loc;
    c->isInterface = isInterface;
    c->attrs = attrs;
    // An interface may extend several others, and these go into the same list that a class fills
    // from "implements". A class has a single base. An interface never reads "implements", so the
    // word is then met by the expect of "{".
    parseHeaderRecovering([&] {
        c->name = ident();
        if (accept(Tok::KwExtends)) {
            if (isInterface) {
                do {
                    c->interfaces.push_back(parseType(TypeUse::Value));
                } while (accept(Tok::Comma));
            } else {
                c->base = parseType(TypeUse::Value);
            }
        }
        if (!isInterface && accept(Tok::KwImplements)) {
            do {
                c->interfaces.push_back(parseType(TypeUse::Value));
            } while (accept(Tok::Comma));
        }
    });
    expect(Tok::LBrace);
    while (!is(Tok::RBrace)) {
        // The end of the input is tested outside parseRecovering, so the error leaves this loop.
        // Each member is read in a recovery of its own.
        if (is(Tok::End))
            unexpected("'}'");
        parseRecovering([&] { appendDirective(c->members, parseDirective(Level::Class)); });
    }
    advance();
    Stmt* s = arena_.stmt(SK::Class, loc);
    s->cls = c;
    return s;
}

// The caller must have seen the word "package", which is skipped unchecked. The name is joined
// from its parts, so "package a.b {" gives "a.b"; "package {" leaves packageName unset.
Program::Unit Parser::parsePackage() {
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
        parseRecovering([&] { appendDirective(unit.directives, parseDirective(Level::Package)); });
    }
    advance();
    return unit;
}

} // namespace tuvo::as3c
