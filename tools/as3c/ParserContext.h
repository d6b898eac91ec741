#pragma once
// The recursive-descent parser's class, private to its source files: the
// token helpers and error recovery (Parser.cpp), types and expressions
// (ParserExpressions.cpp), XML literals (ParserXml.cpp), functions and
// statements (ParserStatements.cpp), directives, classes, packages and
// conditional compilation (ParserDirectives.cpp). The token stream with
// its includes is TokenSource.

#include "tools/as3c/Parser.h"

#include "tools/as3c/TokenSource.h"

#include <string>
#include <vector>

namespace tuvo::as3c {

// Deeper nesting than this is refused rather than risking the native stack.
constexpr int kMaxParseDepth = 1000;
// Longest chain of operators or member accesses in one expression (the
// code generator walks such chains recursively).
constexpr int kMaxOperatorChain = 1000;

// Where a directive stands: what it may define depends on it.
enum class Level { TopLevel, Package, Class, Function };
// A type annotation of a value, or a function's return type (which may be void).
enum class TypeUse { Value, Return };
// Whether a member expression stops before a call's arguments (the callee of new).
enum class CallArguments { Parse, Leave };
// A function's syntax: an expression (function () {}) or a definition.
enum class FunctionForm { Expression, Definition };
// Whether a definition may end with ";" in place of a body (native and interface methods).
enum class FunctionBody { Required, Optional };
// Whether a var statement ends with ";" (not in the head of a for loop).
enum class VarEnd { Semicolon, ForHead };

class Parser {
public:
    Parser(const std::string& src, int file, AstArena& arena, Diagnostics& diags, const ParseOptions& options)
        : tokens_(src, file, diags.fileName(file), diags), arena_(arena), diags_(diags), file_(file),
          options_(options) {}

    Program run();

private:
    TokenSource tokens_;
    AstArena& arena_;
    Diagnostics& diags_;
    int file_;
    const ParseOptions& options_;
    std::vector<std::string> configNamespaces_; // declared by "config namespace NAME"
    Token cur_;
    // The closers of the parentheses, brackets and braces that consumed
    // tokens opened and have not closed yet, innermost last: recovery after
    // a syntax error reads through what the failed construct left open.
    std::vector<Tok> groups_;
    int depth_ = 0;
    std::vector<FunctionNode*> fnStack_;
    bool noIn_ = false;

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxParseDepth)
                p.fail(p.cur_.loc, "nesting too deep");
        }
        ~DepthGuard() { p.depth_--; }
    };

    // ---- tokens and errors (Parser.cpp)
    [[noreturn]] void fail(const SourceLoc& loc, const std::string& msg);
    [[noreturn]] void unexpected(const char* what);
    // Consumes the current token and reads the next one.
    void advance();
    // Reads on from a place in the source (after text read by hand: XML).
    void resumeAt(size_t pos);
    Lexer& lex() { return tokens_.lexer(); }
    bool is(Tok k) const { return cur_.kind == k; }
    bool isIdent(const char* name) const { return cur_.kind == Tok::Ident && cur_.text == name; }
    bool accept(Tok k) {
        if (cur_.kind != k)
            return false;
        advance();
        return true;
    }
    void expect(Tok k);
    void expectTypeClose();
    std::string identName();
    std::string ident();
    void expectSemi();
    // Where a construct began: its first token and the groups open before it.
    struct ConstructStart {
        int file;
        size_t pos;
        size_t groups;
    };
    void recover(const ConstructStart& start);
    template <class Parse>
    bool parseRecovering(Parse parse);
    template <class Parse>
    void parseHeaderRecovering(Parse parse);
    void skipToBody(const ConstructStart& start);
    static void appendDirective(std::vector<Stmt*>& out, Stmt* s);
    FunctionNode* current() { return fnStack_.empty() ? nullptr : fnStack_.back(); }

    // Looking ahead: mark() the place, read on, then reset() to it or
    // commit() to what was read.
    struct Mark {
        size_t pos;
        Token tok;
        std::vector<Tok> groups;
    };
    Mark mark() { return Mark{tokens_.mark(), cur_, groups_}; }
    void reset(const Mark& m) {
        tokens_.reset(m.pos);
        cur_ = m.tok;
        groups_ = m.groups;
    }
    void commit() { cur_ = tokens_.commit(cur_); }

    // ---- types and expressions (ParserExpressions.cpp)
    TypeExpr* parseType(TypeUse use);
    Expr* parseExpr();
    static bool isAssignOp(Tok k);
    Expr* parseAssign();
    void checkLValue(Expr* e);
    Expr* parseConditional();
    int precedence(Tok k) const;
    Expr* parseBinary(int minPrec);
    Expr* parseUnary();
    Expr* parsePostfix();
    std::vector<Expr*> parseArgs();
    void parsePropertyName(Expr* e);
    Expr* parseMemberOrCall(CallArguments call);
    Expr* parseNew();
    Expr* parsePrimary();

    // ---- XML literals (ParserXml.cpp)
    Expr* parseXml();

    // ---- functions and statements (ParserStatements.cpp)
    FunctionNode* parseFunctionRest(const SourceLoc& loc, const std::string& name, FunctionForm form,
                                    FnKind accessor = FnKind::Normal, FunctionBody body = FunctionBody::Required);
    Stmt* parseBlock();
    Stmt* parseVarStatement(VarEnd end);
    Stmt* parseStatement();
    Expr* parseParenthesized();
    Stmt* parseIf();
    Stmt* parseWhile();
    Stmt* parseDoWhile();
    Stmt* parseFor();
    Stmt* parseBreakContinue();
    Stmt* parseReturn();
    Stmt* parseThrow();
    Stmt* parseTry();
    Stmt* parseSwitch();
    Stmt* parseWith();
    Stmt* parseDefaultXmlNamespace();
    Stmt* parseFunctionStatement();
    Stmt* parseUseNamespace();
    Stmt* parseImport();
    Stmt* parseLabeled();
    Stmt* parseExpressionStatement();

    // ---- directives and conditional compilation (ParserDirectives.cpp)
    bool isConfigNamespace(const std::string& name) const;
    Expr* configConstant(const std::string& ns, const std::string& name, const SourceLoc& loc);
    bool parseConfigConditional(Level level, Stmt*& out);
    MetadataNode parseMetadata();
    bool isDefinitionKeyword() const;
    bool identIsAttribute();
    Stmt* parseDirective(Level level);
    Stmt* parseClass(Attributes* attrs);
    Program::Unit parsePackage();
};

// Parses one directive, statement or member with parse(); after a syntax
// error (already recorded) the rest of the construct is skipped and parsing
// goes on, until the error limit, whose abort passes on. Returns false after
// an error.
template <class Parse>
bool Parser::parseRecovering(Parse parse) {
    ConstructStart start{cur_.loc.file, cur_.start, groups_.size()};
    try {
        parse();
        return true;
    } catch (const CompileAbort&) {
        if (diags_.count() >= Diagnostics::kMaxErrors)
            throw;
        recover(start);
        return false;
    }
}

// Parses the header of a construct with a body in braces (a class's name,
// base and interfaces) with parse(); after a syntax error the rest of the
// header is skipped up to the body's "{", so that the errors of the body
// are reported too. When no "{" follows on the way (a ";", a "}" or a line
// that starts a definition comes first), the error passes on to the
// enclosing construct's recovery.
template <class Parse>
void Parser::parseHeaderRecovering(Parse parse) {
    ConstructStart start{cur_.loc.file, cur_.start, groups_.size()};
    try {
        parse();
    } catch (const CompileAbort&) {
        if (diags_.count() >= Diagnostics::kMaxErrors)
            throw;
        skipToBody(start);
        if (!is(Tok::LBrace))
            throw;
    }
}

} // namespace tuvo::as3c
