#pragma once
// The compiler's shared context, private to its source files: what it knows
// while declaring and generating (classes, globals, the function being
// written), and the Compiler class whose members those files define.
//
// Code shape (what the VM's verifier expects, see the tests' checker):
// every statement starts and ends with an empty operand stack; loop heads
// carry a "label" instruction; exception handlers re-push the scope stack
// from registers; scopes pushed inside loops are popped before a break or
// continue leaves them.

#include "tools/as3c/Compiler.h"

#include "bytecode/ApiVersionMark.h"
#include "tools/abc/AbcFile.h"
#include "tools/as3c/AbcBuilder.h"
#include "tools/as3c/Emitter.h"
#include "tools/as3c/Parser.h"
#include "tools/as3c/Semantic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace tuvo::as3c {

using namespace abc;

// The API-version mark at the end of a URI, in UTF-8 (the code units are
// the ABC format's, bytecode/ApiVersionMark.h).
inline std::string versionMark(int apiIndex) {
    uint32_t cp = apiVersionMark(apiIndex);
    std::string s;
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
    return s;
}

inline NsVal pkgNs(const std::string& pkg) { return NsVal{NS_Package, pkg, 0}; }

inline std::string nsKey(const NsVal& n) { return std::string(1, char(n.kind)) + std::to_string(n.unique) + "|" + n.uri; }

inline std::string qualifiedKey(const NsVal& n, const std::string& name) { return nsKey(n) + "|" + name; }

struct TypeInfo {
    ClassInfo* cls = nullptr;      // static type of the value; nullptr: any
    bool classObject = false;      // the value is the class object of cls
    bool isNull = false;
    bool voidCall = false;         // the result of calling a function declared to return void
    bool nonNull = false;          // never null or undefined (a literal, a concatenation, typeof)
    bool exact = false;            // an instance of cls itself, not of a subclass (new C(), a literal)

    // The type of the class object of c.
    static TypeInfo classObjectOf(ClassInfo* c) {
        TypeInfo t;
        t.cls = c;
        t.classObject = true;
        return t;
    }
};

// Where the names of a constant expression are looked up.
struct ConstScope {
    UnitCtx* unit = nullptr;
    ClassInfo* cls = nullptr;
};

// A constant usable as a default value (slot or optional parameter).
struct ConstVal {
    bool ok = false;
    uint8_t kind = 0;
    uint32_t index = 0;
};

struct LocalVar {
    enum Where : uint8_t { Register, ActivationSlot, CatchSlot } where = Register;
    uint32_t reg = 0;   // Register: the register; CatchSlot: register of the catch scope
    uint32_t slot = 0;  // ActivationSlot / CatchSlot: 1-based slot id
    ClassInfo* type = nullptr;
    bool isConst = false;
};

struct ScopeEntry {
    enum Kind : uint8_t { This, Activation, With, Catch } kind;
    uint32_t reg;
};

struct FinallyCtx;

// A place that break/continue can reach.
struct JumpTarget {
    enum Kind : uint8_t { Block, Loop, Switch }; // a labeled block takes only a labeled break
    Kind kind = Block;
    std::vector<std::string> labels;
    Emitter::Label brk = -1;
    Emitter::Label cont = -1;
    size_t scopeLevel = 0;    // function scope entries live at the statement
    size_t finallyLevel = 0;  // finally contexts open at the statement
};

// A pending exit through a finally block.
struct Continuation {
    enum Kind : uint8_t { Normal, Break, Continue, Return, ReturnVoid, Rethrow } kind;
    size_t target = 0; // JumpTarget index for Break/Continue
    Emitter::Label label = -1;
};

struct FinallyCtx {
    Emitter::Label entry;
    uint32_t indexReg;
    uint32_t exceptionReg = 0;
    size_t scopeLevel;
    std::vector<Continuation> continuations;
};

enum class FnRole : uint8_t { ScriptInit, ClassInit, Constructor, Method, Closure, PackageFunction, InterfaceInit };
// Whether a type name that names no type is reported as an error, or only
// answers null for the caller to handle.
enum class UnknownType : uint8_t { Silent, Report };
// Whether the value of an expression is used, or it runs for its effects
// only (an expression statement, the update of a for loop).
enum class ValueUse : uint8_t { Discarded, Wanted };
// The branch of a condition that jumps.
enum class JumpWhen : uint8_t { False, True };
inline JumpWhen opposite(JumpWhen when) { return when == JumpWhen::True ? JumpWhen::False : JumpWhen::True; }
enum class LocalKind : uint8_t { Var, Const };
// How a number is pushed or stored: as a Number, as an integer when it
// fits (int or uint), or as a float.
enum class NumberForm : uint8_t { Double, Integer, Float };

struct FnCtx {
    FnCtx* parent = nullptr;
    FunctionNode* node = nullptr;
    FnRole role = FnRole::Closure;
    ClassInfo* cls = nullptr;      // class of a method, constructor or class initializer (also inherited by closures)
    bool isStatic = false;
    MemberSide side() const { return sideOf(isStatic); }
    UnitCtx* unit = nullptr;
    Emitter em;
    uint32_t methodIndex = 0;
    bool needsActivation = false;
    uint32_t activationReg = 0;
    std::vector<Trait> activationTraits;
    std::unordered_map<std::string, LocalVar> vars;
    std::vector<std::pair<std::string, LocalVar>> shadows; // catch variables in scope
    std::vector<ScopeEntry> scopes;
    std::vector<JumpTarget> targets;
    std::vector<FinallyCtx*> finallies;
    std::vector<ExceptionInfo> exceptions;
    std::vector<std::array<Emitter::Label, 3>> exceptionLabels;
    uint32_t nextReg = 1;
    std::vector<uint32_t> freeTemps;
    uint32_t maxReg = 1;
    int outerDepth = 0;
    int withDepth = 0;            // with statements (and filters) open in this function
    std::vector<NsVal> used;      // use namespace inside the function
    bool setsDxns = false;
    uint32_t returnReg = 0;       // value of a return that passes through finally
    bool hasReturnReg = false;
    ClassInfo* returnType = nullptr;
    bool returnsVoid = false;
    std::string selfName;         // a named function expression's own name
    int lastLine = 0;             // line of the last debugline written
    int lastFile = 0;             // file of the last debugfile written
};

struct ParsedFile {
    SourceFile src;
    Program prog;
    std::vector<UnitCtx*> units;
};

class Compiler {
public:
    // With a plan, the block's strings and multinames go where it says.
    Compiler(Diagnostics& diags, const CompileOptions& options, const PoolPlan* plan = nullptr)
        : diags_(diags), options_(options) {
        b_.follow(plan);
    }

    bool run(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
             std::vector<uint8_t>& out);

private:
    Diagnostics& diags_;
    CompileOptions options_;
    AstArena arena_;
    AbcBuilder b_;
    std::deque<ParsedFile> files_;
    std::deque<UnitCtx> units_;
    std::deque<ClassInfo> classes_;
    std::deque<GlobalDef> globals_;
    std::unordered_map<std::string, ClassInfo*> classByKey_;
    std::unordered_multimap<std::string, GlobalDef*> globalsByName_;
    std::vector<ClassInfo*> sourceClasses_;
    bool loose_ = true;   // no builtin Object known: unknown names and types are allowed
    bool usesFloat_ = false;
    int uniqueCounter_ = 0;
    FnCtx* fn_ = nullptr;
    std::vector<std::pair<Member*, std::string>> pendingTypeKeys_;
    std::map<std::pair<Stmt*, size_t>, GlobalDef*> globalByDecl_;
    std::string pendingSelfName_;
    // The builtin AS3 namespace, open in every unit when a dependency or a
    // source defines it (kind 0 when none does).
    NsVal as3Ns_{0, "", 0};

    // Builtin types (phantoms when the dependencies do not define them).
    ClassInfo *tObject_ = nullptr, *tInt_ = nullptr, *tUint_ = nullptr, *tNumber_ = nullptr,
              *tBoolean_ = nullptr, *tString_ = nullptr, *tFloat_ = nullptr, *tArray_ = nullptr,
              *tFunction_ = nullptr, *tClass_ = nullptr, *tNamespace_ = nullptr, *tXML_ = nullptr,
              *tXMLList_ = nullptr, *tRegExp_ = nullptr, *tVector_ = nullptr, *tVoid_ = nullptr;

    void error(const SourceLoc& loc, const std::string& msg) { diags_.error(loc, msg); }

    // ---- declarations (Declarations section below)
    void loadDependency(const DependencyBlock& dep);
    ClassInfo* phantom(const NsVal& ns, const std::string& name);
    ClassInfo* builtinType(const std::string& name);
    void declareUnit(UnitCtx& u);
    void declareClass(UnitCtx& u, Stmt* s);
    void resolveClassHeader(ClassInfo* c);
    void declareMembers(ClassInfo* c);
    void checkOverrides(ClassInfo* c);
    enum class AccessorPart { Getter, Setter }; // a method's signature is its Getter part
    Signature sourceSignature(FunctionNode* fn, UnitCtx& u);
    Signature memberSignature(const Member& m, AccessorPart part);
    std::string signatureDifference(const Member& mine, const Member& other);
    void checkDuplicateGlobals();
    void checkImports();
    void warnEmbed(Stmt* s);
    void orderClasses();
    NsVal definitionNs(UnitCtx& u, Attributes* a, const SourceLoc& loc);
    GlobalDef* redeclaredVar(const UnitCtx& u, const std::string& name, const NsVal& ns);
    NsVal memberNs(ClassInfo* c, Attributes* a, MemberSide side, const SourceLoc& loc);
    bool resolveNamespaceAttr(UnitCtx& u, ClassInfo* c, const std::string& name, NsVal& out);
    bool usedNamespace(UnitCtx& u, ClassInfo* c, Expr* e, NsVal& out);
    int apiVersion(Attributes* a);

    // ---- lookup
    bool visible(UnitCtx& u, const GlobalDef& d, const std::vector<NsVal>& extra);
    GlobalDef* findGlobal(UnitCtx& u, const std::string& name, const SourceLoc& loc, const std::vector<NsVal>& extra);
    ClassInfo* resolveTypeName(UnitCtx& u, TypeExpr* t, UnknownType unknown);
    ClassInfo* resolveType(UnitCtx& u, TypeExpr* t) { return t ? resolveTypeName(u, t, UnknownType::Report) : nullptr; }
    uint32_t typeMultiname(ClassInfo* c);
    std::vector<NsVal> openNamespaces();
    uint32_t openSet();
    uint32_t memberSet(const Expr* object);
    Member* findMember(ClassInfo* c, const std::string& name, MemberSide side, const std::vector<NsVal>& open,
                       ClassInfo** foundIn = nullptr);
    bool isOpen(const NsVal& ns, const std::vector<NsVal>& open);

    // ---- output structure
    void compileScript(ParsedFile& f);
    void compileClass(ClassInfo* c, std::vector<Trait>& scriptTraits);
    uint32_t compileFunction(FunctionNode* node, FnRole role, ClassInfo* cls, MemberSide side, UnitCtx* unit,
                             const std::string& name, int outerDepth,
                             const std::function<void()>& prologue = nullptr,
                             const std::vector<Stmt*>* bodyStmts = nullptr,
                             const std::vector<UnitCtx*>* bodyUnits = nullptr);
    uint32_t methodSignature(FunctionNode* node, UnitCtx* unit, ClassInfo* cls, const std::string& name,
                             uint8_t extraFlags);
    // Without a scope only literals (and undefined, NaN, Infinity) count;
    // with one, constants and operators on them are folded too.
    ConstVal constValue(Expr* e, ClassInfo* type, const ConstScope* scope = nullptr);
    ConstVal constantEntry(const ConstantValue& c, ClassInfo* type);
    ConstVal numberEntry(double d, NumberForm form, ClassInfo* type);
    static NumberForm numberFormOf(const Expr* literal);
    bool declaredConstant(const ConstantValue& known, Stmt* decl, size_t varIndex, const ConstScope& scope,
                          ConstantValue& out, int depth);
    bool foldConstant(Expr* e, const ConstScope& scope, ConstantValue& out, int depth);
    bool memberConstant(ClassInfo* c, const std::string& name, ConstantValue& out, int depth);
    bool globalConstant(GlobalDef* d, ConstantValue& out, int depth);
    ClassInfo* constantClass(Expr* e, const ConstScope& scope);
    std::vector<uint32_t> metadataIndexes(const std::vector<MetadataNode>& md);
    int ancestorCount(ClassInfo* c);

    // ---- functions
    void hoist(FnCtx& f, Stmt* s);
    void declareLocal(FnCtx& f, const std::string& name, ClassInfo* type, LocalKind kind, const SourceLoc& loc);
    uint32_t temp();
    void freeTemp(uint32_t r);
    void genPrologue(FnCtx& f);

    // ---- statements
    void genStmt(Stmt* s);
    void genStmtLive(Stmt* s);
    void genStmts(const std::vector<Stmt*>& list);
    void genVar(Stmt* s);
    void genIf(Stmt* s);
    void genLoop(Stmt* s, const std::vector<std::string>& labels);
    void genForIn(Stmt* s, const std::vector<std::string>& labels);
    void genSwitch(Stmt* s, const std::vector<std::string>& labels);
    void genSwitchCases(Stmt* s, JumpTarget& t, uint32_t reg);
    void genSwitchBodies(Stmt* s, const JumpTarget& t, const std::vector<Emitter::Label>& caseLabels);
    JumpTarget newTarget(const std::vector<std::string>& labels, JumpTarget::Kind kind);
    void genTry(Stmt* s);
    void genWith(Stmt* s);
    void genBreakContinue(Stmt* s);
    void genReturn(Stmt* s);
    void exitTo(size_t targetIndex, bool isContinue);
    void emitContinuation(FinallyCtx& fc, const Continuation& c);
    void popScopesTo(size_t level);
    void restoreScopes(size_t level);
    void genCondJump(Expr* e, JumpWhen when, Emitter::Label target);

    // ---- expressions
    TypeInfo genExpr(Expr* e, ValueUse use = ValueUse::Wanted);
    TypeInfo genExprValue(Expr* e) { return genExpr(e, ValueUse::Wanted); }
    TypeInfo genIdent(Expr* e);
    TypeInfo genMember(Expr* e);
    TypeInfo genCall(Expr* e, ValueUse use);
    TypeInfo genNew(Expr* e);
    TypeInfo genAssign(Expr* e, ValueUse use);
    TypeInfo genIncDec(Expr* e, ValueUse use);
    TypeInfo genUnary(Expr* e);
    TypeInfo genBinary(Expr* e);
    TypeInfo genLogical(Expr* e);
    TypeInfo genXml(Expr* e);
    TypeInfo genFilter(Expr* e);
    TypeInfo genFunctionExpr(Expr* e);
    TypeInfo genVectorExpr(Expr* e);
    void genClassValue(ClassInfo* c);
    void genVectorClassValue(ClassInfo* element);
    void checkArgCount(FunctionNode* fnode, uint32_t argc, const SourceLoc& loc);
    void checkArity(const Arity& a, const std::string& name, uint32_t argc, const SourceLoc& loc);
    void checkLiteralCoercion(ClassInfo* target, Expr* value);
    void checkImplicitCoercion(ClassInfo* target, Expr* value, const TypeInfo& have);
    // The declared parameter types of a callee (nullptr: any or unknown).
    struct Callee {
        std::vector<ClassInfo*> params;
        bool fromSources = false;
    };
    Callee parameterTypes(FunctionNode* fn, UnitCtx* unit);
    Callee parameterTypes(const Signature& s);
    void checkArguments(const Callee& callee, const std::vector<Expr*>& args, const std::vector<TypeInfo>& types);
    FunctionNode* constructorOf(ClassInfo* c);
    bool isStringValue(const TypeInfo& t) const;
    TypeInfo stringValue() const;
    TypeInfo genNumber(double v, NumberForm form);
    void coerceTo(ClassInfo* target, const TypeInfo& have);
    uint32_t nameMultiname(Expr* e, bool& runtimeName, bool& runtimeNs, TypeInfo objType, ClassInfo** memberType,
                           Member** memberOut);
    bool classObjectHas(ClassInfo* c, const std::string& name, const std::vector<NsVal>& open);

    struct Ref;
    Ref lvalue(Expr* e);
    void dupBase(const Ref& r);
    TypeInfo getRef(const Ref& r);
    void setRef(const Ref& r, const TypeInfo& valueType);
    void releaseRef(const Ref& r);
    TypeInfo resolveName(Expr* e, Ref* out);
    TypeInfo globalRef(GlobalDef* d, Ref& r);
    GlobalDef* packageDefinition(const std::string& package, const std::string& name, UnitCtx* unit);
    bool nameIsBound(const std::string& name);
    bool qualifyPackagePath(Expr* e);
    static bool dottedPath(Expr* e, std::string& path);
    bool runtimeQualifier(Expr* e);
    uint32_t pushRuntimeNamespace(Expr* e);
};

// A place a value can be read from and stored to. Its base values (object,
// run-time name parts) are on the stack after lvalue().
struct Compiler::Ref {
    enum Kind : uint8_t { Register, Slot, Property, Super, Scope } kind = Property;
    uint32_t reg = 0;       // Register; Slot: register holding the slot's object
    uint32_t slot = 0;
    uint32_t mn = 0;
    int rtParts = 0;        // run-time name parts on the stack above the object
    int baseCount = 0;      // values lvalue() left on the stack
    ClassInfo* type = nullptr;
    bool isConst = false;
    bool initProperty = false;
    bool strict = true;     // Scope: findpropstrict for reads
    bool viaThis = false;   // Property of this (getlocal0 is the base)
    int constant = 0;       // 1 undefined, 2 NaN, 3 Infinity
    TypeInfo value;         // static type of what is read
    Member* member = nullptr;
    GlobalDef* def = nullptr;
    std::vector<uint32_t> temps;
};

// Calls visit on each statement nested directly in s (not inside nested
// functions), in source order.
template <class Visit>
inline void forEachNestedStatement(Stmt* s, Visit visit) {
    switch (s->kind) {
    case SK::ForIn:
    case SK::ForEach:
    case SK::While:
    case SK::DoWhile:
    case SK::Labeled:
    case SK::With:
        visit(s->body);
        break;
    case SK::For:
        visit(s->init);
        visit(s->body);
        break;
    case SK::Block:
        for (Stmt* x : s->list)
            visit(x);
        break;
    case SK::If:
        visit(s->body);
        visit(s->elseBody);
        break;
    case SK::Try:
        visit(s->body);
        for (auto& c : s->catches)
            visit(c.body);
        visit(s->finallyBody);
        break;
    case SK::Switch:
        for (auto& c : s->cases)
            for (Stmt* x : c.body)
                visit(x);
        break;
    default:
        break;
    }
}

// A URI without its trailing API version mark.
std::string stripMark(const std::string& uri);
bool sameNsIgnoringVersion(const NsVal& a, const NsVal& b);

} // namespace tuvo::as3c
