#pragma once
// Syntax tree of ActionScript 3 sources. Nodes are owned by the AstArena of
// their compilation; they are plain structs read by the code generator.

#include "tools/as3c/Diagnostics.h"
#include "tools/as3c/Lexer.h"

#include <deque>
#include <string>
#include <vector>

namespace tuvo::as3c {

struct FunctionNode;
struct ClassNode;
struct Stmt;

// A type annotation: a dotted name, "*", or Vector.<T>.
struct TypeExpr {
    SourceLoc loc;
    bool any = false;              // "*"
    std::string name;              // last component
    std::string qualifier;         // package part of a dotted name, "" when none
    TypeExpr* param = nullptr;     // Vector.<param>
    bool isVoid = false;           // "void" (return types only)
};

enum class EK : uint8_t {
    Number, String, True, False, Null, Undefined, This, RegExp,
    Ident,          // str = name; a = namespace qualifier expression (ns::name) or null
    Array,          // list = elements (null for holes)
    Object,         // list = key, value pairs (keys are String/Number/Ident nodes)
    Function,       // fn
    Member,         // a . str ; b = ns qualifier (a.ns::x); attr for a.@x; flags
    Index,          // a [ b ]  (attr for a.@[b])
    Descendants,    // a .. str (attr for a..@x); b = ns qualifier
    Filter,         // a .( b )
    QualifiedRuntime, // a :: [b] or runtime namespace a :: str
    Call,           // a ( list )
    New,            // a ( list ), list may be empty
    Unary,          // op, a
    PreInc, PostInc, // op (PlusPlus/MinusMinus), a
    Binary,         // op, a, b
    Logical,        // op (AndAnd, OrOr), a, b
    Conditional,    // a ? b : c
    Assign,         // op (Assign or compound), a, b
    Comma,          // list
    SuperMember,    // super.str / super[b] (b non-null)
    SuperCall,      // super(list) in a constructor
    Xml,            // xml parts
    VectorLit,      // new <type>[list]
    TypeApply,      // a .< type >
};

struct XmlPart {
    std::string text;            // literal text, when expr is null
    struct Expr* expr = nullptr; // embedded expression
    enum Context : uint8_t { Text, Element, Attribute, Name } context = Text;
};

struct Expr {
    EK kind;
    SourceLoc loc;
    Tok op = Tok::End;
    bool attr = false;       // attribute name (@)
    bool isInteger = false;  // Number literal fits int/uint
    bool isFloat = false;    // float literal
    bool parenthesized = false;
    bool anyName = false;    // "*" as a name (x.*, x.@*)
    double number = 0;
    std::string str;
    std::string flags;       // regexp flags
    Expr* a = nullptr;
    Expr* b = nullptr;
    Expr* c = nullptr;
    std::vector<Expr*> list;
    FunctionNode* fn = nullptr;
    TypeExpr* type = nullptr;
    std::vector<XmlPart> xml;
    bool xmlList = false;
    std::string package;     // Ident: the package of a fully qualified name (a.b.M), set by the code generator
};

struct VarBinding {
    SourceLoc loc;
    std::string name;
    TypeExpr* type = nullptr;
    Expr* init = nullptr;
};

enum class SK : uint8_t {
    Expr, Var, Block, If, While, DoWhile, For, ForIn, ForEach, Break, Continue, Return, Throw, Try,
    Switch, Labeled, With, Empty, Function, DefaultXmlNamespace, UseNamespace, Import,
    // Directives that only appear at package or class level.
    Class, NamespaceDef,
};

struct CatchClause {
    SourceLoc loc;
    std::string name;
    TypeExpr* type = nullptr;
    Stmt* body = nullptr;
};

struct SwitchCase {
    SourceLoc loc;
    Expr* test = nullptr; // null for default
    std::vector<Stmt*> body;
};

struct MetadataItem {
    std::string key; // empty for a keyless value
    std::string value;
};

struct MetadataNode {
    SourceLoc loc;
    std::string name;
    std::vector<MetadataItem> items;
};

// Attributes before a definition.
struct Attributes {
    bool isPublic = false, isPrivate = false, isProtected = false, isInternal = false;
    bool isStatic = false, isFinal = false, isOverride = false, isNative = false, isDynamic = false;
    std::vector<std::pair<std::string, SourceLoc>> namespaces; // user-defined namespace attributes
    std::vector<MetadataNode> metadata;
};

struct Stmt {
    SK kind;
    SourceLoc loc;
    Expr* expr = nullptr;             // Expr, If test, While test, Return, Throw, Switch subject, With object
    Stmt* body = nullptr;             // loops, labeled, with, if-then
    Stmt* elseBody = nullptr;
    std::vector<Stmt*> list;          // block statements
    std::vector<VarBinding> vars;     // Var; ForIn/ForEach declared variable (one)
    bool isConst = false;
    Stmt* init = nullptr;             // For init (Var or Expr statement)
    Expr* test = nullptr;             // For test
    Expr* update = nullptr;           // For update
    Expr* target = nullptr;           // ForIn/ForEach target when not a var declaration
    std::string label;                // Break/Continue target, Labeled name, UseNamespace/Import name
    std::vector<CatchClause> catches;
    Stmt* finallyBody = nullptr;
    std::vector<SwitchCase> cases;
    FunctionNode* fn = nullptr;       // Function declaration
    ClassNode* cls = nullptr;
    Attributes* attrs = nullptr;      // definitions at package/class level
    bool conditional = false;         // Block: a CONFIG::name block whose directives stand at the enclosing level
};

struct Param {
    SourceLoc loc;
    std::string name;
    TypeExpr* type = nullptr;
    Expr* init = nullptr;
    bool rest = false;
};

enum class FnKind : uint8_t { Normal, Getter, Setter };

struct FunctionNode {
    SourceLoc loc;
    std::string name;        // empty for anonymous function expressions
    FnKind accessor = FnKind::Normal;
    std::vector<Param> params;
    TypeExpr* returnType = nullptr;
    Stmt* body = nullptr;    // null for native, interface and abstract methods
    bool isExpression = false;
    // Filled by the parser's scan of the body:
    bool usesArguments = false;
    bool hasClosures = false;   // nested function declarations or expressions
    bool usesWith = false;
    bool usesSuperCall = false; // a super(...) statement (constructors)
};

struct ClassNode {
    SourceLoc loc;
    std::string name;
    bool isInterface = false;
    TypeExpr* base = nullptr;                 // extends (classes)
    std::vector<TypeExpr*> interfaces;        // implements, or extends for interfaces
    std::vector<Stmt*> members;               // Var, Function, NamespaceDef, other statements (static init)
    Attributes* attrs = nullptr;
};

// One source file after parsing.
struct Program {
    int file = 0;
    // Definitions in packages (package name on each) and outside them, in source order.
    struct Unit {
        std::string packageName;
        bool inPackage = false;
        std::vector<Stmt*> directives;
    };
    std::vector<Unit> units;
};

// Owns every node of one compilation (deques keep addresses stable).
class AstArena {
public:
    template <typename T>
    T* make() {
        return &pool<T>().emplace_back();
    }
    Expr* expr(EK k, const SourceLoc& loc) {
        Expr* e = make<Expr>();
        e->kind = k;
        e->loc = loc;
        return e;
    }
    Stmt* stmt(SK k, const SourceLoc& loc) {
        Stmt* s = make<Stmt>();
        s->kind = k;
        s->loc = loc;
        return s;
    }

private:
    template <typename T>
    std::deque<T>& pool();

    std::deque<Expr> exprs_;
    std::deque<Stmt> stmts_;
    std::deque<FunctionNode> fns_;
    std::deque<ClassNode> classes_;
    std::deque<TypeExpr> types_;
    std::deque<Attributes> attrs_;
};

template <> inline std::deque<Expr>& AstArena::pool<Expr>() { return exprs_; }
template <> inline std::deque<Stmt>& AstArena::pool<Stmt>() { return stmts_; }
template <> inline std::deque<FunctionNode>& AstArena::pool<FunctionNode>() { return fns_; }
template <> inline std::deque<ClassNode>& AstArena::pool<ClassNode>() { return classes_; }
template <> inline std::deque<TypeExpr>& AstArena::pool<TypeExpr>() { return types_; }
template <> inline std::deque<Attributes>& AstArena::pool<Attributes>() { return attrs_; }

} // namespace tuvo::as3c
