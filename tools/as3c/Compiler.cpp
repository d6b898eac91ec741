// The compiler proper: declarations, name resolution and code generation.
//
// Code shape (what the VM's verifier expects, see the tests' checker):
// every statement starts and ends with an empty operand stack; loop heads
// carry a "label" instruction; exception handlers re-push the scope stack
// from registers; scopes pushed inside loops are popped before a break or
// continue leaves them.

#include "tools/as3c/Compiler.h"

#include "tools/abc/AbcFile.h"
#include "tools/as3c/AbcBuilder.h"
#include "tools/as3c/Emitter.h"
#include "tools/as3c/Parser.h"
#include "tools/as3c/Semantic.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <array>
#include <set>

namespace tuvo::as3c {

using namespace abc;

namespace {

// The private-use code unit that marks an API version at the end of a URI
// (the first of 83, for API index 0). API versions are numbered from 660, so
// the mark of version v is U+E000 + v.
constexpr uint32_t kVersionMarkBase = 0xE294;
constexpr int kFirstApiVersion = 660;
constexpr int kApiVersionCount = 83;

std::string versionMark(int apiIndex) {
    uint32_t cp = kVersionMarkBase + uint32_t(apiIndex);
    std::string s;
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
    return s;
}

NsVal pkgNs(const std::string& pkg) { return NsVal{NS_Package, pkg, 0}; }

std::string nsKey(const NsVal& n) { return std::string(1, char(n.kind)) + std::to_string(n.unique) + "|" + n.uri; }

std::string qualifiedKey(const NsVal& n, const std::string& name) { return nsKey(n) + "|" + name; }

struct TypeInfo {
    ClassInfo* cls = nullptr;      // static type of the value; nullptr: any
    bool classObject = false;      // the value is the class object of cls
    bool isNull = false;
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
    std::vector<std::string> labels;
    bool isLoop = false;
    bool isSwitch = false;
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

struct FnCtx {
    FnCtx* parent = nullptr;
    FunctionNode* node = nullptr;
    FnRole role = FnRole::Closure;
    ClassInfo* cls = nullptr;      // class of a method, constructor or class initializer (also inherited by closures)
    bool isStatic = false;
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
};

struct ParsedFile {
    SourceFile src;
    Program prog;
    std::vector<UnitCtx*> units;
};

class Compiler {
public:
    Compiler(Diagnostics& diags, const CompileOptions& options) : diags_(diags), options_(options) {}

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
    void checkDuplicateGlobals();
    void orderClasses();
    NsVal definitionNs(UnitCtx& u, Attributes* a, const SourceLoc& loc);
    NsVal memberNs(ClassInfo* c, Attributes* a, bool isStatic, const SourceLoc& loc);
    bool resolveNamespaceAttr(UnitCtx& u, ClassInfo* c, const std::string& name, NsVal& out);
    int apiVersion(Attributes* a);

    // ---- lookup
    bool visible(UnitCtx& u, const GlobalDef& d, const std::vector<NsVal>& extra);
    GlobalDef* findGlobal(UnitCtx& u, const std::string& name, const SourceLoc& loc, const std::vector<NsVal>& extra);
    ClassInfo* resolveTypeName(UnitCtx& u, TypeExpr* t, bool report);
    ClassInfo* resolveType(UnitCtx& u, TypeExpr* t) { return t ? resolveTypeName(u, t, true) : nullptr; }
    uint32_t typeMultiname(ClassInfo* c);
    std::vector<NsVal> openNamespaces();
    uint32_t openSet();
    Member* findMember(ClassInfo* c, const std::string& name, bool wantStatic, const std::vector<NsVal>& open,
                       ClassInfo** foundIn = nullptr);
    bool isOpen(const NsVal& ns, const std::vector<NsVal>& open);

    // ---- output structure
    void compileScript(ParsedFile& f);
    void compileClass(ClassInfo* c, std::vector<Trait>& scriptTraits);
    uint32_t compileFunction(FunctionNode* node, FnRole role, ClassInfo* cls, bool isStatic, UnitCtx* unit,
                             const std::string& name, int outerDepth,
                             const std::function<void()>& prologue = nullptr,
                             const std::vector<Stmt*>* bodyStmts = nullptr);
    uint32_t methodSignature(FunctionNode* node, UnitCtx* unit, const std::string& name, uint8_t extraFlags);
    ConstVal constValue(Expr* e, ClassInfo* type);
    std::vector<uint32_t> metadataIndexes(const std::vector<MetadataNode>& md);
    int ancestorCount(ClassInfo* c);

    // ---- functions
    void hoist(FnCtx& f, Stmt* s);
    void declareLocal(FnCtx& f, const std::string& name, ClassInfo* type, bool isConst, const SourceLoc& loc);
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
    void genTry(Stmt* s);
    void genWith(Stmt* s);
    void genBreakContinue(Stmt* s);
    void genReturn(Stmt* s);
    void exitTo(size_t targetIndex, bool isContinue);
    void emitContinuation(FinallyCtx& fc, const Continuation& c);
    void popScopesTo(size_t level);
    void restoreScopes(size_t level);
    void genCondJump(Expr* e, bool jumpIf, Emitter::Label target);

    // ---- expressions
    TypeInfo genExpr(Expr* e, bool wantValue = true);
    TypeInfo genExprValue(Expr* e) { return genExpr(e, true); }
    TypeInfo genIdent(Expr* e);
    TypeInfo genMember(Expr* e);
    TypeInfo genCall(Expr* e, bool wantValue);
    TypeInfo genNew(Expr* e);
    TypeInfo genAssign(Expr* e, bool wantValue);
    TypeInfo genIncDec(Expr* e, bool wantValue);
    TypeInfo genUnary(Expr* e);
    TypeInfo genBinary(Expr* e);
    TypeInfo genLogical(Expr* e);
    TypeInfo genXml(Expr* e);
    TypeInfo genFilter(Expr* e);
    TypeInfo genFunctionExpr(Expr* e);
    TypeInfo genVectorExpr(Expr* e);
    void checkArgCount(FunctionNode* fnode, uint32_t argc, const SourceLoc& loc);
    void checkArity(const Arity& a, const std::string& name, uint32_t argc, const SourceLoc& loc);
    void checkLiteralCoercion(ClassInfo* target, Expr* value);
    void checkCallLiterals(FunctionNode* fnode, UnitCtx* unit, const std::vector<Expr*>& args);
    FunctionNode* constructorOf(ClassInfo* c);
    TypeInfo genNumber(double v, bool isInteger, bool isFloat);
    void coerceTo(ClassInfo* target, const TypeInfo& have);
    uint32_t nameMultiname(Expr* e, bool& runtimeName, bool& runtimeNs, TypeInfo objType, ClassInfo** memberType,
                           Member** memberOut);

    struct Ref;
    Ref lvalue(Expr* e);
    void dupBase(const Ref& r);
    TypeInfo getRef(const Ref& r);
    void setRef(const Ref& r, const TypeInfo& valueType);
    void releaseRef(const Ref& r);
    TypeInfo resolveName(Expr* e, bool forCall, Ref* out);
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

} // namespace

// ===================================================================== declarations
namespace {

std::string stripMark(const std::string& uri);
bool sameNsIgnoringVersion(const NsVal& a, const NsVal& b);

bool Compiler::run(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                   std::vector<uint8_t>& out) {
    try {
        for (size_t i = 0; i < sources.size(); i++) {
            diags_.addFile(sources[i].name);
            files_.emplace_back();
            ParsedFile& pf = files_.back();
            pf.src = sources[i];
            pf.prog = parseProgram(pf.src.text, int(i), arena_, diags_);
        }
        for (const DependencyBlock& d : deps)
            loadDependency(d);
        for (auto& [m, key] : pendingTypeKeys_) {
            auto it = classByKey_.find(key);
            if (it != classByKey_.end())
                m->type = it->second;
        }
        for (ParsedFile& pf : files_) {
            for (Program::Unit& unit : pf.prog.units) {
                units_.emplace_back();
                UnitCtx& u = units_.back();
                u.file = pf.prog.file;
                u.pkg = unit.packageName;
                u.inPackage = unit.inPackage;
                u.publicNs = pkgNs(u.pkg);
                u.internalNs = NsVal{NS_PackageInternal, u.pkg, 0};
                // Definitions outside packages are private to their file.
                std::string base = pf.src.name.substr(pf.src.name.find_last_of('/') + 1);
                u.fileNs = NsVal{NS_Private, base, 1000000 + u.file};
                u.ast = &unit;
                // The package of the Vector classes is always open.
                u.importAll.push_back("__AS3__.vec");
                pf.units.push_back(&u);
                declareUnit(u);
            }
        }
        ClassInfo* object = nullptr;
        auto it = classByKey_.find(qualifiedKey(pkgNs(""), "Object"));
        if (it != classByKey_.end() && !it->second->phantom)
            object = it->second;
        loose_ = object == nullptr;
        tObject_ = builtinType("Object");
        tInt_ = builtinType("int");
        tUint_ = builtinType("uint");
        tNumber_ = builtinType("Number");
        tBoolean_ = builtinType("Boolean");
        tString_ = builtinType("String");
        tFloat_ = builtinType("float");
        tArray_ = builtinType("Array");
        tFunction_ = builtinType("Function");
        tClass_ = builtinType("Class");
        tNamespace_ = builtinType("Namespace");
        tXML_ = builtinType("XML");
        tXMLList_ = builtinType("XMLList");
        tRegExp_ = builtinType("RegExp");
        tVoid_ = builtinType("void");
        {
            NsVal vec = pkgNs("__AS3__.vec");
            auto v = classByKey_.find(qualifiedKey(vec, "Vector"));
            tVector_ = v != classByKey_.end() ? v->second : phantom(vec, "Vector");
        }
        // As in the usual compilers, the AS3 namespace of the builtin block is
        // open everywhere, so that typed calls bind to the AS3 methods.
        {
            auto range = globalsByName_.equal_range("AS3");
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->kind == GlobalDef::Namespace && it->second->ns.kind == NS_Package &&
                    stripMark(it->second->ns.uri).empty()) {
                    for (UnitCtx& u : units_)
                        u.used.push_back(it->second->nsValue);
                    break;
                }
        }
        for (ClassInfo* c : sourceClasses_)
            resolveClassHeader(c);
        for (auto& c : classes_)
            if (c.external && !c.headerResolved)
                resolveClassHeader(&c);
        for (ClassInfo* c : sourceClasses_)
            declareMembers(c);
        for (ClassInfo* c : sourceClasses_)
            checkOverrides(c);
        checkDuplicateGlobals();
        orderClasses();
        b_.file.instances.resize(sourceClasses_.size());
        b_.file.classes.resize(sourceClasses_.size());
        for (ParsedFile& pf : files_)
            compileScript(pf);
    } catch (const CompileAbort&) {
        // Too many errors; they are all recorded.
    }
    if (diags_.hasErrors())
        return false;
    if (usesFloat_) {
        b_.file.major = 47;
        b_.file.minor = 16;
    } else {
        b_.file.major = 46;
        b_.file.minor = 16;
    }
    try {
        out = writeAbc(b_.file);
    } catch (const AbcError& e) {
        diags_.error(SourceLoc{0, 1, 1}, std::string("the block cannot be written: ") + e.what());
        return false;
    }
    return true;
}

ClassInfo* Compiler::phantom(const NsVal& ns, const std::string& name) {
    std::string key = qualifiedKey(ns, name);
    auto it = classByKey_.find(key);
    if (it != classByKey_.end())
        return it->second;
    classes_.emplace_back();
    ClassInfo* c = &classes_.back();
    c->ns = ns;
    c->name = name;
    c->display = ns.uri.empty() ? name : ns.uri + "." + name;
    c->phantom = true;
    c->external = true;
    c->headerResolved = true;
    c->isDynamic = true;
    classByKey_[key] = c;
    return c;
}

ClassInfo* Compiler::builtinType(const std::string& name) {
    auto it = classByKey_.find(qualifiedKey(pkgNs(""), name));
    if (it != classByKey_.end())
        return it->second;
    return phantom(pkgNs(""), name);
}

// Reads the definitions of a dependency block: its classes with their
// visible members, and its script definitions.
void Compiler::loadDependency(const DependencyBlock& dep) {
    AbcFile f;
    try {
        f = readAbc(dep.bytes);
    } catch (const AbcError& e) {
        diags_.addFile(dep.name);
        diags_.error(SourceLoc{int(files_.size()), 1, 1}, std::string("cannot read the dependency block: ") + e.what());
        return;
    }
    auto string = [&](uint32_t i) -> std::string { return i < f.strings.size() ? f.strings[i] : std::string(); };
    auto nsOf = [&](uint32_t i, NsVal& out) -> bool {
        if (i == 0 || i >= f.namespaces.size())
            return false;
        out.kind = f.namespaces[i].kind;
        out.uri = string(f.namespaces[i].name);
        out.unique = 0;
        return true;
    };
    // The qualified name a multiname stands for ("" when it is none).
    auto nameOf = [&](uint32_t mn, NsVal& ns, std::string& name) -> bool {
        if (mn == 0 || mn >= f.multinames.size())
            return false;
        const Multiname& m = f.multinames[mn];
        if (m.kind == MN_QName) {
            name = string(m.name);
            return nsOf(m.ns, ns);
        }
        if (m.kind == MN_Multiname && m.nsSet < f.nsSets.size() && !f.nsSets[m.nsSet].empty()) {
            name = string(m.name);
            return nsOf(f.nsSets[m.nsSet][0], ns);
        }
        return false;
    };
    auto keyOf = [&](uint32_t mn) -> std::string {
        NsVal ns;
        std::string name;
        if (!nameOf(mn, ns, name))
            return "";
        return qualifiedKey(ns, name);
    };
    auto arityOf = [&](uint32_t method) {
        Arity a;
        if (method >= f.methods.size())
            return a;
        const MethodInfo& mi = f.methods[method];
        a.known = true;
        a.max = uint32_t(mi.paramTypes.size());
        a.required = a.max - uint32_t(std::min(mi.options.size(), mi.paramTypes.size()));
        a.extra = (mi.flags & (MF_NeedArguments | MF_NeedRest | MF_IgnoreRest)) != 0;
        return a;
    };
    std::vector<ClassInfo*> depClasses(f.instances.size(), nullptr);
    for (size_t i = 0; i < f.instances.size(); i++) {
        const InstanceInfo& ii = f.instances[i];
        NsVal ns;
        std::string name;
        if (!nameOf(ii.name, ns, name))
            continue;
        std::string key = qualifiedKey(ns, name);
        if (classByKey_.count(key))
            continue;
        classes_.emplace_back();
        ClassInfo* c = &classes_.back();
        c->ns = ns;
        c->name = name;
        c->display = ns.uri.empty() ? name : ns.uri + "." + name;
        c->external = true;
        c->isInterface = ii.flags & IF_Interface;
        c->isFinal = ii.flags & IF_Final;
        c->isDynamic = !(ii.flags & IF_Sealed);
        c->baseKey = keyOf(ii.superName);
        for (uint32_t x : ii.interfaces)
            c->interfaceKeys.push_back(keyOf(x));
        if (ii.flags & IF_ProtectedNs) {
            c->hasProtectedNs = nsOf(ii.protectedNs, c->protectedNs);
        }
        if (c->isInterface)
            c->interfaceNs = NsVal{NS_Namespace, ns.uri.empty() ? name : ns.uri + ":" + name, 0};
        c->ctorArity = arityOf(ii.iinit);
        classByKey_[key] = c;
        depClasses[i] = c;
    }
    // Members: types are resolved by key once every block is loaded.
    struct PendingType {
        Member* m;
        std::string key;
    };
    auto pending = std::make_shared<std::vector<PendingType>>();
    auto addTraits = [&](ClassInfo* c, const std::vector<Trait>& traits, bool isStatic) {
        for (const Trait& t : traits) {
            NsVal ns;
            std::string name;
            if (!nameOf(t.name, ns, name) || ns.kind == NS_Private)
                continue;
            Member m;
            m.name = name;
            m.ns = ns;
            m.isStatic = isStatic;
            m.owner = c;
            m.isFinal = t.attrs & TA_Final;
            std::string typeKey;
            switch (t.kind) {
            case TK_Slot:
            case TK_Const:
                m.kind = t.kind == TK_Slot ? Member::Var : Member::Const;
                typeKey = keyOf(t.index);
                if (t.kind == TK_Const && t.value && t.valueKind >= CK_Namespace - 3 &&
                    (t.valueKind == CK_Namespace || t.valueKind == CK_PackageNs ||
                     t.valueKind == CK_PackageInternalNs || t.valueKind == CK_ProtectedNs ||
                     t.valueKind == CK_ExplicitNs || t.valueKind == CK_StaticProtectedNs)) {
                    m.hasNsValue = nsOf(t.value, m.nsValue);
                }
                break;
            case TK_Method:
            case TK_Getter:
            case TK_Setter: {
                if (t.index >= f.methods.size())
                    continue;
                const MethodInfo& mi = f.methods[t.index];
                if (t.kind == TK_Method) {
                    m.kind = Member::Method;
                    m.arity = arityOf(t.index);
                    typeKey = keyOf(mi.returnType);
                } else {
                    // Accessors: merge getter and setter into one member.
                    Member* existing = nullptr;
                    auto range = c->byName.equal_range(name);
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second->ns == ns && it->second->isStatic == isStatic &&
                            it->second->kind == Member::Accessor)
                            existing = it->second;
                    std::string k = t.kind == TK_Getter ? keyOf(mi.returnType)
                                                        : (mi.paramTypes.empty() ? "" : keyOf(mi.paramTypes[0]));
                    if (existing) {
                        (t.kind == TK_Getter ? existing->hasGetter : existing->hasSetter) = true;
                        if (!k.empty())
                            pending->push_back({existing, k});
                        continue;
                    }
                    m.kind = Member::Accessor;
                    (t.kind == TK_Getter ? m.hasGetter : m.hasSetter) = true;
                    typeKey = k;
                }
                break;
            }
            default:
                continue;
            }
            Member* added = c->addMember(m);
            if (!typeKey.empty())
                pending->push_back({added, typeKey});
        }
    };
    for (size_t i = 0; i < f.instances.size(); i++) {
        if (!depClasses[i])
            continue;
        addTraits(depClasses[i], f.instances[i].traits, false);
        if (i < f.classes.size())
            addTraits(depClasses[i], f.classes[i].traits, true);
    }
    for (const ScriptInfo& si : f.scripts) {
        for (const Trait& t : si.traits) {
            NsVal ns;
            std::string name;
            if (!nameOf(t.name, ns, name) || ns.kind == NS_Private)
                continue;
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->ns = ns;
            d->name = name;
            d->external = true;
            switch (t.kind) {
            case TK_Class:
                d->kind = GlobalDef::Class;
                if (t.index < depClasses.size())
                    d->cls = depClasses[t.index];
                if (!d->cls) {
                    auto it = classByKey_.find(qualifiedKey(ns, name));
                    d->cls = it != classByKey_.end() ? it->second : nullptr;
                }
                break;
            case TK_Method:
                d->kind = GlobalDef::Function;
                d->arity = arityOf(t.index);
                break;
            case TK_Const:
                d->kind = GlobalDef::Const;
                if (t.value && t.valueKind != CK_Utf8 && t.valueKind != CK_Int && t.valueKind != CK_UInt &&
                    t.valueKind != CK_Double && t.valueKind != CK_Float && t.valueKind != CK_True &&
                    t.valueKind != CK_False && t.valueKind != CK_Null && nsOf(t.value, d->nsValue))
                    d->kind = GlobalDef::Namespace;
                break;
            default:
                d->kind = GlobalDef::Var;
                break;
            }
            globalsByName_.emplace(name, d);
        }
    }
    for (auto& p : *pending)
        pendingTypeKeys_.push_back({p.m, p.key});
}

} // namespace

namespace {

// The API index of [API("version")] metadata, -1 when there is none.
int Compiler::apiVersion(Attributes* a) {
    if (!a)
        return -1;
    for (const MetadataNode& md : a->metadata) {
        if (md.name != "API" || md.items.empty())
            continue;
        const std::string& v = md.items[0].value;
        char* end = nullptr;
        long n = strtol(v.c_str(), &end, 10);
        if (*end || v.empty() || n < kFirstApiVersion || n >= kFirstApiVersion + kApiVersionCount) {
            error(md.loc, "API metadata needs an API version from " + std::to_string(kFirstApiVersion) + " to " +
                              std::to_string(kFirstApiVersion + kApiVersionCount - 1));
            return -1;
        }
        return int(n - kFirstApiVersion);
    }
    return -1;
}

// Only namespaces of the public kinds take part in API versioning.
static NsVal versioned(NsVal ns, int api) {
    if (api >= 0 && (ns.kind == NS_Package || ns.kind == NS_Namespace))
        ns.uri += versionMark(api);
    return ns;
}

bool Compiler::resolveNamespaceAttr(UnitCtx& u, ClassInfo* c, const std::string& name, NsVal& out) {
    // A class's own static namespace constant first, then package-level namespaces.
    for (ClassInfo* k = c; k; k = k->base) {
        auto range = k->byName.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->hasNsValue) {
                out = it->second->nsValue;
                return true;
            }
        if (k->base == k)
            break;
    }
    auto range = globalsByName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        GlobalDef* d = it->second;
        if (d->kind == GlobalDef::Namespace && visible(u, *d, {})) {
            out = d->nsValue;
            return true;
        }
    }
    return false;
}

NsVal Compiler::definitionNs(UnitCtx& u, Attributes* a, const SourceLoc& loc) {
    if (!u.inPackage) {
        // Outside packages definitions are private to the file, unless they
        // name a namespace of their own.
        if (a && (a->isPublic || a->isPrivate || a->isProtected || a->isInternal))
            error(loc, "access attributes are only allowed in packages and classes");
        if (a && !a->namespaces.empty()) {
            NsVal ns;
            if (resolveNamespaceAttr(u, nullptr, a->namespaces[0].first, ns))
                return versioned(ns, apiVersion(a));
            error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
        }
        return u.fileNs;
    }
    if (a && (a->isPrivate || a->isProtected))
        error(loc, "package-level definitions can only be public or internal");
    if (a && a->isPublic)
        return versioned(u.publicNs, apiVersion(a));
    if (a && !a->namespaces.empty()) {
        NsVal ns;
        if (resolveNamespaceAttr(u, nullptr, a->namespaces[0].first, ns))
            return versioned(ns, apiVersion(a));
        error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
    }
    return u.internalNs;
}

NsVal Compiler::memberNs(ClassInfo* c, Attributes* a, bool isStatic, const SourceLoc& loc) {
    if (c->isInterface) {
        if (a && (a->isPublic || a->isPrivate || a->isProtected || a->isInternal))
            error(loc, "interface members cannot have access attributes");
        return c->interfaceNs;
    }
    if (a) {
        int count = int(a->isPublic) + int(a->isPrivate) + int(a->isProtected) + int(a->isInternal) +
                    int(a->namespaces.size());
        if (count > 1)
            error(loc, "only one namespace attribute is allowed on a definition");
        if (a->isPublic)
            return versioned(pkgNs(""), apiVersion(a));
        if (a->isPrivate)
            return c->privateNs;
        if (a->isProtected)
            return isStatic ? c->staticProtectedNs : c->protectedNs;
        if (a->isInternal)
            return c->unit->internalNs;
        if (!a->namespaces.empty()) {
            NsVal ns;
            if (resolveNamespaceAttr(*c->unit, c, a->namespaces[0].first, ns))
                return versioned(ns, apiVersion(a));
            error(a->namespaces[0].second, "namespace " + a->namespaces[0].first + " is not defined");
        }
    }
    return c->unit->internalNs;
}

void Compiler::declareUnit(UnitCtx& u) {
    for (Stmt* s : u.ast->directives) {
        switch (s->kind) {
        case SK::Import: {
            const std::string& n = s->label;
            if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0)
                u.importAll.push_back(n.substr(0, n.size() - 2));
            else
                u.importNames.push_back(n);
            break;
        }
        case SK::Class:
            declareClass(u, s);
            for (Stmt* m : s->cls->members)
                if (m->kind == SK::Import) {
                    const std::string& n = m->label;
                    if (n.size() > 2 && n.compare(n.size() - 2, 2, ".*") == 0)
                        u.importAll.push_back(n.substr(0, n.size() - 2));
                    else
                        u.importNames.push_back(n);
                }
            break;
        case SK::NamespaceDef: {
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->kind = GlobalDef::Namespace;
            d->name = s->label;
            d->ns = definitionNs(u, s->attrs, s->loc);
            d->decl = s;
            d->unit = &u;
            d->nsValue.kind = NS_Namespace;
            if (s->expr) {
                if (s->expr->kind != EK::String)
                    error(s->expr->loc, "a namespace is initialized with a string literal");
                else
                    d->nsValue.uri = s->expr->str;
            } else {
                d->nsValue.uri = u.pkg.empty() ? s->label : u.pkg + ":" + s->label;
            }
            globalsByName_.emplace(d->name, d);
            globalByDecl_[{s, 0}] = d;
            break;
        }
        case SK::Function: {
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->kind = GlobalDef::Function;
            d->name = s->fn->name;
            d->ns = definitionNs(u, s->attrs, s->loc);
            d->decl = s;
            d->unit = &u;
            if (s->fn->accessor != FnKind::Normal)
                error(s->loc, "getters and setters are only allowed in classes");
            globalsByName_.emplace(d->name, d);
            globalByDecl_[{s, 0}] = d;
            break;
        }
        case SK::Var:
            for (size_t i = 0; i < s->vars.size(); i++) {
                globals_.emplace_back();
                GlobalDef* d = &globals_.back();
                d->kind = s->isConst ? GlobalDef::Const : GlobalDef::Var;
                d->name = s->vars[i].name;
                d->ns = definitionNs(u, s->attrs, s->vars[i].loc);
                d->decl = s;
                d->varIndex = i;
                d->unit = &u;
                globalsByName_.emplace(d->name, d);
                globalByDecl_[{s, i}] = d;
            }
            break;
        case SK::UseNamespace:
            break; // resolved when the unit's code is compiled
        default:
            if (u.inPackage && s->attrs)
                error(s->loc, "unexpected attributes");
            break;
        }
    }
}

void Compiler::checkDuplicateGlobals() {
    std::map<std::string, GlobalDef*> seen;
    for (GlobalDef& d : globals_) {
        if (d.external || !d.decl)
            continue;
        std::string key = qualifiedKey(d.ns, d.name);
        auto [it, inserted] = seen.emplace(key, &d);
        if (inserted)
            continue;
        // A var declared again is the same var; anything else is a conflict.
        GlobalDef* first = it->second;
        if (first->kind == GlobalDef::Var && d.kind == GlobalDef::Var)
            continue;
        if (first->kind == GlobalDef::Class && d.kind == GlobalDef::Class)
            continue; // reported with the class
        SourceLoc loc = d.decl->kind == SK::Var ? d.decl->vars[d.varIndex].loc : d.decl->loc;
        error(loc, "duplicate definition of " + d.name);
    }
}

void Compiler::declareClass(UnitCtx& u, Stmt* s) {
    ClassNode* n = s->cls;
    classes_.emplace_back();
    ClassInfo* c = &classes_.back();
    c->node = n;
    c->unit = &u;
    c->name = n->name;
    c->ns = definitionNs(u, n->attrs, n->loc);
    std::string full = u.pkg.empty() ? n->name : u.pkg + ":" + n->name;
    c->display = u.pkg.empty() ? n->name : u.pkg + "." + n->name;
    c->isInterface = n->isInterface;
    Attributes* a = n->attrs;
    c->isFinal = a && a->isFinal;
    c->isDynamic = a && a->isDynamic;
    if (a && (a->isStatic || a->isOverride || a->isNative))
        error(n->loc, "invalid attribute on a class");
    if (c->isInterface && (c->isFinal || c->isDynamic))
        error(n->loc, "interfaces cannot be final or dynamic");
    int id = ++uniqueCounter_;
    c->privateNs = NsVal{NS_Private, full, id};
    c->protectedNs = NsVal{NS_Protected, full, 0};
    c->staticProtectedNs = NsVal{NS_StaticProtected, full, 0};
    c->hasProtectedNs = !c->isInterface;
    if (c->isInterface)
        c->interfaceNs = NsVal{NS_Namespace, full, 0};
    std::string key = qualifiedKey(c->ns, c->name);
    auto it = classByKey_.find(key);
    if (it != classByKey_.end() && !it->second->phantom) {
        error(n->loc, "duplicate definition of class " + c->display);
    } else {
        classByKey_[key] = c;
    }
    sourceClasses_.push_back(c);
    globals_.emplace_back();
    GlobalDef* d = &globals_.back();
    d->kind = GlobalDef::Class;
    d->name = c->name;
    d->ns = c->ns;
    d->cls = c;
    d->decl = s;
    d->unit = &u;
    globalsByName_.emplace(d->name, d);
}

void Compiler::resolveClassHeader(ClassInfo* c) {
    if (c->headerResolved)
        return;
    c->headerResolved = true;
    if (c->external) {
        auto find = [&](const std::string& key) -> ClassInfo* {
            auto it = classByKey_.find(key);
            return it != classByKey_.end() ? it->second : nullptr;
        };
        if (!c->baseKey.empty())
            c->base = find(c->baseKey);
        for (auto& k : c->interfaceKeys)
            if (ClassInfo* i = find(k))
                c->interfaces.push_back(i);
        return;
    }
    UnitCtx& u = *c->unit;
    ClassNode* n = c->node;
    if (n->base) {
        ClassInfo* b = resolveTypeName(u, n->base, true);
        if (b) {
            resolveClassHeader(b);
            if (b->isInterface)
                error(n->base->loc, "a class cannot extend the interface " + b->display);
            else if (b->isFinal)
                error(n->base->loc, "a class cannot extend the final class " + b->display);
            else
                c->base = b;
        }
    } else if (!c->isInterface && !(c->ns == pkgNs("") && c->name == "Object")) {
        c->base = tObject_;
    }
    for (TypeExpr* t : n->interfaces) {
        ClassInfo* i = resolveTypeName(u, t, true);
        if (!i)
            continue;
        resolveClassHeader(i);
        if (!i->isInterface && !i->phantom)
            error(t->loc, (c->isInterface ? "an interface can only extend interfaces, not " : "a class can only implement interfaces, not ") + i->display);
        else
            c->interfaces.push_back(i);
    }
    // Cycles in the base chain.
    std::set<ClassInfo*> seen;
    for (ClassInfo* k = c; k; k = k->base) {
        if (!seen.insert(k).second) {
            error(n->loc, "class " + c->display + " extends itself");
            c->base = nullptr;
            break;
        }
    }
}

void Compiler::declareMembers(ClassInfo* c) {
    ClassNode* n = c->node;
    // "use namespace" in a class body applies to the whole class.
    for (Stmt* s : n->members) {
        if (s->kind != SK::UseNamespace)
            continue;
        NsVal ns;
        Expr* e = s->expr;
        if (e->kind == EK::Ident && !e->a && resolveNamespaceAttr(*c->unit, c, e->str, ns))
            c->used.push_back(ns);
        else
            error(e->loc, "use namespace needs the name of a namespace");
    }
    for (Stmt* s : n->members) {
        Attributes* a = s->attrs;
        bool isStatic = a && a->isStatic;
        if (c->isInterface && s->kind != SK::Function) {
            error(s->loc, "interfaces can only declare methods");
            continue;
        }
        if (s->kind == SK::Var) {
            for (size_t i = 0; i < s->vars.size(); i++) {
                Member m;
                m.name = s->vars[i].name;
                m.ns = memberNs(c, a, isStatic, s->vars[i].loc);
                m.kind = s->isConst ? Member::Const : Member::Var;
                m.isStatic = isStatic;
                m.owner = c;
                m.decl = s;
                m.varIndex = i;
                m.type = resolveType(*c->unit, s->vars[i].type);
                if (a)
                    m.metadata = &a->metadata;
                auto range = c->byName.equal_range(m.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        error(s->vars[i].loc, "duplicate definition of " + m.name);
                c->addMember(m);
            }
        } else if (s->kind == SK::Function) {
            FunctionNode* fn = s->fn;
            if (fn->name == c->name && !isStatic && fn->accessor == FnKind::Normal) {
                if (c->isInterface)
                    error(s->loc, "interfaces cannot have constructors");
                continue; // the constructor
            }
            Member m;
            m.name = fn->name;
            m.ns = memberNs(c, a, isStatic, s->loc);
            m.isStatic = isStatic;
            m.owner = c;
            m.decl = s;
            m.isFinal = a && a->isFinal;
            m.isOverride = a && a->isOverride;
            if (a)
                m.metadata = &a->metadata;
            if (c->isInterface && isStatic)
                error(s->loc, "interface methods cannot be static");
            if (isStatic && (m.isOverride || m.isFinal))
                error(s->loc, "static methods cannot be override or final");
            bool native = a && a->isNative;
            if (!fn->body && !native && !c->isInterface)
                error(s->loc, "method " + fn->name + " needs a body (or the native attribute)");
            if (fn->body && (native || c->isInterface))
                error(s->loc, c->isInterface ? "interface methods cannot have a body" : "native methods cannot have a body");
            if (fn->accessor == FnKind::Normal) {
                m.kind = Member::Method;
                m.fn = fn;
                m.type = fn->returnType && !fn->returnType->isVoid ? resolveType(*c->unit, fn->returnType) : nullptr;
                auto range = c->byName.equal_range(m.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        error(s->loc, "duplicate definition of " + m.name);
                c->addMember(m);
            } else {
                Member* existing = nullptr;
                auto range = c->byName.equal_range(m.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m.ns && it->second->isStatic == isStatic)
                        existing = it->second;
                bool getter = fn->accessor == FnKind::Getter;
                if (getter && !fn->params.empty())
                    error(s->loc, "a getter takes no parameters");
                if (!getter && fn->params.size() != 1)
                    error(s->loc, "a setter takes exactly one parameter");
                ClassInfo* t = getter ? (fn->returnType && !fn->returnType->isVoid ? resolveType(*c->unit, fn->returnType) : nullptr)
                                      : (fn->params.empty() ? nullptr : resolveType(*c->unit, fn->params[0].type));
                if (existing && existing->kind != Member::Accessor) {
                    error(s->loc, "duplicate definition of " + m.name);
                    continue;
                }
                if (existing) {
                    if ((getter && existing->hasGetter) || (!getter && existing->hasSetter)) {
                        error(s->loc, "duplicate definition of " + m.name);
                        continue;
                    }
                    (getter ? existing->hasGetter : existing->hasSetter) = true;
                    (getter ? existing->getter : existing->setter) = fn;
                    if (getter || !existing->type)
                        existing->type = t;
                    existing->isOverride |= m.isOverride;
                    continue;
                }
                m.kind = Member::Accessor;
                m.type = t;
                (getter ? m.hasGetter : m.hasSetter) = true;
                (getter ? m.getter : m.setter) = fn;
                c->addMember(m);
            }
        } else if (s->kind == SK::NamespaceDef) {
            Member m;
            m.name = s->label;
            m.ns = memberNs(c, a, true, s->loc);
            m.kind = Member::Const;
            m.isStatic = true;
            m.owner = c;
            m.decl = s;
            m.type = tNamespace_;
            m.hasNsValue = true;
            m.nsValue.kind = NS_Namespace;
            if (s->expr && s->expr->kind == EK::String)
                m.nsValue.uri = s->expr->str;
            else if (s->expr)
                error(s->expr->loc, "a namespace is initialized with a string literal");
            else
                m.nsValue.uri = c->display + ":" + s->label;
            c->addMember(m);
        } else if (a) {
            error(s->loc, "unexpected attributes on a statement");
        }
    }
}

// Visibility classes for overriding: members in public, internal or user
// namespaces override by namespace; protected ones by being protected.
static bool sameOverrideNs(const NsVal& a, const NsVal& b) {
    if (a.kind == NS_Protected && b.kind == NS_Protected)
        return true;
    return a == b && a.kind != NS_Private;
}

void Compiler::checkOverrides(ClassInfo* c) {
    if (c->isInterface)
        return;
    // Every method of every interface the class implements needs a public
    // definition (the VM binds interface methods to public ones).
    {
        bool chainKnown = true;
        for (ClassInfo* k = c; k; k = k->base)
            chainKnown &= !k->phantom || k == tObject_;
        std::vector<ClassInfo*> work;
        std::set<ClassInfo*> seen;
        for (ClassInfo* k = c; k && chainKnown; k = k->base)
            for (ClassInfo* i : k->interfaces)
                work.push_back(i);
        while (!work.empty()) {
            ClassInfo* i = work.back();
            work.pop_back();
            if (!seen.insert(i).second || i->phantom)
                continue;
            for (ClassInfo* j : i->interfaces)
                work.push_back(j);
            for (Member& im : i->members) {
                bool found = false;
                for (ClassInfo* k = c; k && !found; k = k->base) {
                    auto range = k->byName.equal_range(im.name);
                    for (auto it = range.first; it != range.second; ++it) {
                        Member* m = it->second;
                        if (m->isStatic || !(m->ns == im.ns || (m->ns.kind == NS_Package && stripMark(m->ns.uri).empty())))
                            continue;
                        if (im.kind == Member::Accessor
                                ? (m->kind == Member::Accessor && (!im.hasGetter || m->hasGetter) &&
                                   (!im.hasSetter || m->hasSetter))
                                : m->kind == Member::Method)
                            found = true;
                    }
                }
                if (!found)
                    error(c->node->loc, "class " + c->display + " does not implement " +
                                            (im.kind == Member::Accessor ? "the accessor " : "the method ") + im.name +
                                            " of the interface " + i->display);
            }
        }
    }
    bool chainKnown = true;
    for (ClassInfo* k = c->base; k; k = k->base)
        chainKnown &= !k->phantom || k == tObject_;
    for (Member& m : c->members) {
        if (m.isStatic || (m.kind != Member::Method && m.kind != Member::Accessor))
            continue;
        Member* found = nullptr;
        for (ClassInfo* k = c->base; k && !found; k = k->base) {
            auto range = k->byName.equal_range(m.name);
            for (auto it = range.first; it != range.second; ++it)
                if (!it->second->isStatic && sameOverrideNs(it->second->ns, m.ns))
                    found = it->second;
        }
        SourceLoc loc = m.decl ? m.decl->loc : c->node->loc;
        if (found) {
            if (found->kind == Member::Var || found->kind == Member::Const) {
                error(loc, "method " + m.name + " conflicts with a variable of a base class");
            } else if (!m.isOverride) {
                error(loc, "method " + m.name + " overrides a method of " + found->owner->display +
                               " and must be marked override");
            } else if (found->isFinal) {
                error(loc, "method " + m.name + " cannot override the final method of " + found->owner->display);
            } else if ((found->kind == Member::Method) != (m.kind == Member::Method)) {
                error(loc, "method " + m.name + " overrides a member of another kind");
            }
        } else if (m.isOverride && chainKnown) {
            error(loc, "method " + m.name + " is marked override but overrides nothing");
        }
    }
}

void Compiler::orderClasses() {
    std::vector<ClassInfo*> order;
    for (const std::string& name : options_.classOrder) {
        ClassInfo* c = nullptr;
        for (ClassInfo* k : sourceClasses_)
            if (k->display == name)
                c = k;
        if (!c) {
            diags_.error("the class order names " + name + ", which is not a class of the sources");
            continue;
        }
        if (c->visiting == 2) {
            diags_.error("the class order names " + name + " twice");
            continue;
        }
        std::vector<ClassInfo*> needs(c->interfaces);
        if (c->base)
            needs.push_back(c->base);
        for (ClassInfo* n : needs)
            if (!n->external && n->visiting != 2)
                diags_.error("the class order puts " + name + " before " + n->display + ", which it depends on");
        c->visiting = 2;
        c->classIndex = int(order.size());
        order.push_back(c);
    }
    std::function<void(ClassInfo*)> visit = [&](ClassInfo* c) {
        if (c->external || c->visiting == 2)
            return;
        if (c->visiting == 1)
            return; // a cycle, reported with the header
        c->visiting = 1;
        if (c->base)
            visit(c->base);
        for (ClassInfo* i : c->interfaces)
            visit(i);
        c->visiting = 2;
        c->classIndex = int(order.size());
        order.push_back(c);
    };
    // The VM takes the first class without a base for Object: when the
    // sources define Object, it comes first.
    for (ClassInfo* c : sourceClasses_)
        if (c->ns == pkgNs("") && c->name == "Object" && !c->base && !c->isInterface)
            visit(c);
    for (ClassInfo* c : sourceClasses_)
        visit(c);
    sourceClasses_ = order;
}

} // namespace

// ===================================================================== lookup
namespace {

// A URI without its trailing API version mark.
std::string stripMark(const std::string& uri) {
    if (uri.size() >= 3) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(uri.data() + uri.size() - 3);
        uint32_t cp = uint32_t(p[0] & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | uint32_t(p[2] & 0x3F);
        if ((p[0] & 0xF0) == 0xE0 && cp >= kVersionMarkBase && cp < kVersionMarkBase + 83)
            return uri.substr(0, uri.size() - 3);
    }
    return uri;
}

bool sameNsIgnoringVersion(const NsVal& a, const NsVal& b) {
    if (a == b)
        return true;
    if (a.kind != b.kind || a.unique != b.unique || (a.kind != NS_Package && a.kind != NS_Namespace))
        return false;
    return stripMark(a.uri) == stripMark(b.uri);
}

bool Compiler::isOpen(const NsVal& ns, const std::vector<NsVal>& open) {
    for (const NsVal& o : open)
        if (o == ns)
            return true;
    if ((ns.kind == NS_Package || ns.kind == NS_Namespace) && ns.uri.size() >= 3) {
        NsVal plain = ns;
        plain.uri = stripMark(ns.uri);
        for (const NsVal& o : open)
            if (o == plain)
                return true;
    }
    return false;
}

bool Compiler::visible(UnitCtx& u, const GlobalDef& d, const std::vector<NsVal>& extra) {
    if (d.ns == u.publicNs || d.ns == u.internalNs || d.ns == u.fileNs)
        return true;
    if (d.ns.kind == NS_Package) {
        std::string uri = stripMark(d.ns.uri);
        if (uri.empty() || uri == u.pkg)
            return true;
        for (const std::string& p : u.importAll)
            if (p == uri)
                return true;
        for (const std::string& p : u.importNames)
            if (p.size() == uri.size() + 1 + d.name.size() && p.compare(0, uri.size(), uri) == 0 &&
                p[uri.size()] == '.' && p.compare(uri.size() + 1, std::string::npos, d.name) == 0)
                return true;
    }
    for (const NsVal& n : u.used)
        if (n == d.ns)
            return true;
    return isOpen(d.ns, extra);
}

GlobalDef* Compiler::findGlobal(UnitCtx& u, const std::string& name, const SourceLoc& loc,
                                const std::vector<NsVal>& extra) {
    GlobalDef* found = nullptr;
    auto range = globalsByName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        GlobalDef* d = it->second;
        if (!visible(u, *d, extra))
            continue;
        if (found && !(found->ns == d->ns)) {
            // The unit's own definitions hide imported ones.
            bool foundLocal = found->unit == &u || (found->unit && found->unit->file == u.file);
            bool dLocal = d->unit == &u || (d->unit && d->unit->file == u.file);
            if (foundLocal == dLocal) {
                error(loc, "ambiguous reference to " + name);
                return found;
            }
            if (dLocal)
                found = d;
            continue;
        }
        if (!found)
            found = d;
    }
    return found;
}

ClassInfo* Compiler::resolveTypeName(UnitCtx& u, TypeExpr* t, bool report) {
    if (t->any)
        return nullptr;
    if (t->isVoid)
        return tVoid_;
    if (t->name == "float" && t->qualifier.empty())
        usesFloat_ = true;
    ClassInfo* c = nullptr;
    if (!t->qualifier.empty()) {
        auto it = classByKey_.find(qualifiedKey(pkgNs(t->qualifier), t->name));
        if (it != classByKey_.end())
            c = it->second;
        else if (loose_)
            c = phantom(pkgNs(t->qualifier), t->name);
    } else {
        std::vector<NsVal> extra;
        if (fn_) {
            extra = fn_->used;
            if (fn_->cls)
                extra.insert(extra.end(), fn_->cls->used.begin(), fn_->cls->used.end());
        }
        GlobalDef* d = findGlobal(u, t->name, t->loc, extra);
        if (d && d->kind == GlobalDef::Class)
            c = d->cls;
        else if (d && report)
            error(t->loc, t->name + " is not a type");
        else if (t->name == "Vector")
            c = tVector_;
        else if (!d && (loose_ || t->name == "void")) {
            // Unknown in loose mode: in the package it was imported from by
            // name, else in the unnamed package.
            std::string pkg;
            for (const std::string& imp : u.importNames)
                if (imp.size() > t->name.size() && imp.compare(imp.size() - t->name.size(), std::string::npos, t->name) == 0 &&
                    imp[imp.size() - t->name.size() - 1] == '.')
                    pkg = imp.substr(0, imp.size() - t->name.size() - 1);
            c = phantom(pkgNs(pkg), t->name);
        }
    }
    if (!c) {
        if (report)
            error(t->loc, "type " + (t->qualifier.empty() ? t->name : t->qualifier + "." + t->name) + " was not found");
        return nullptr;
    }
    if (t->param) {
        if (c != tVector_) {
            if (report)
                error(t->loc, "only Vector takes a type parameter");
            return c;
        }
        ClassInfo* elem = resolveTypeName(u, t->param, report);
        std::string key = "vector|" + (elem ? qualifiedKey(elem->ns, elem->name) + (elem->isVector ? "<" + elem->display : "") : "*");
        auto it = classByKey_.find(key);
        if (it != classByKey_.end())
            return it->second;
        classes_.emplace_back();
        ClassInfo* v = &classes_.back();
        v->isVector = true;
        v->vectorOf = elem;
        v->name = "Vector";
        v->ns = pkgNs("__AS3__.vec");
        v->display = "Vector.<" + (elem ? elem->display : std::string("*")) + ">";
        v->phantom = true;
        v->external = true;
        v->headerResolved = true;
        classByKey_[key] = v;
        return v;
    }
    return c;
}

uint32_t Compiler::typeMultiname(ClassInfo* c) {
    if (!c)
        return 0;
    if (c->isVector)
        return b_.typeName(b_.qname(pkgNs("__AS3__.vec"), "Vector"), typeMultiname(c->vectorOf));
    return b_.qname(c->ns, c->name);
}

std::vector<NsVal> Compiler::openNamespaces() {
    std::vector<NsVal> open;
    UnitCtx* u = fn_ ? fn_->unit : nullptr;
    open.push_back(pkgNs(""));
    if (u) {
        if (u->inPackage) {
            if (!u->pkg.empty())
                open.push_back(u->publicNs);
            open.push_back(u->internalNs);
        } else {
            open.push_back(u->fileNs);
            open.push_back(u->internalNs);
        }
        for (auto& p : u->importAll)
            open.push_back(pkgNs(p));
        for (auto& p : u->importNames) {
            size_t dot = p.rfind('.');
            if (dot != std::string::npos)
                open.push_back(pkgNs(p.substr(0, dot)));
        }
        for (auto& n : u->used)
            open.push_back(n);
    }
    ClassInfo* c = fn_ ? fn_->cls : nullptr;
    if (c)
        for (auto& n : c->used)
            open.push_back(n);
    if (c && !c->isInterface) {
        open.push_back(c->privateNs);
        for (ClassInfo* k = c; k; k = k->base) {
            if (k->hasProtectedNs) {
                open.push_back(k->protectedNs);
                if (!k->external)
                    open.push_back(k->staticProtectedNs);
            }
            if (k->base == k)
                break;
        }
    }
    for (FnCtx* f = fn_; f; f = f->parent)
        for (auto& n : f->used)
            open.push_back(n);
    // Without duplicates, in first-seen order.
    std::vector<NsVal> out;
    for (auto& n : open) {
        bool dup = false;
        for (auto& o : out)
            dup |= o == n;
        if (!dup)
            out.push_back(n);
    }
    return out;
}

uint32_t Compiler::openSet() { return b_.nsSet(openNamespaces()); }

Member* Compiler::findMember(ClassInfo* c, const std::string& name, bool wantStatic, const std::vector<NsVal>& open,
                             ClassInfo** foundIn) {
    std::vector<ClassInfo*> work{c};
    std::set<ClassInfo*> seen;
    while (!work.empty()) {
        ClassInfo* k = work.front();
        work.erase(work.begin());
        for (; k; k = wantStatic ? nullptr : k->base) {
            if (!seen.insert(k).second)
                break;
            auto range = k->byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) {
                Member* m = it->second;
                if (m->isStatic != wantStatic)
                    continue;
                if (isOpen(m->ns, open) || (k->isInterface && !wantStatic)) {
                    if (foundIn)
                        *foundIn = k;
                    return m;
                }
            }
            if (k->isInterface)
                for (ClassInfo* i : k->interfaces)
                    work.push_back(i);
        }
    }
    return nullptr;
}

} // namespace

// ===================================================================== blocks, scripts, classes
namespace {

std::vector<uint32_t> Compiler::metadataIndexes(const std::vector<MetadataNode>& md) {
    std::vector<uint32_t> out;
    for (const MetadataNode& m : md) {
        Metadata e;
        e.name = b_.str(m.name);
        for (const MetadataItem& it : m.items) {
            e.keys.push_back(it.key.empty() ? 0 : b_.str(it.key));
            e.values.push_back(b_.str(it.value));
        }
        out.push_back(uint32_t(b_.file.metadata.size()));
        b_.file.metadata.push_back(std::move(e));
    }
    return out;
}

ConstVal Compiler::constValue(Expr* e, ClassInfo* type) {
    ConstVal v;
    if (!e)
        return v;
    switch (e->kind) {
    case EK::Number: {
        v.ok = true;
        double d = e->number;
        if (e->isFloat || type == tFloat_) {
            usesFloat_ = true;
            v.kind = CK_Float;
            v.index = b_.floatConst(float(d));
        } else if (e->isInteger && d >= -2147483648.0 && d <= 2147483647.0 && type != tNumber_ && type != tUint_) {
            v.kind = CK_Int;
            v.index = b_.intConst(int32_t(d));
        } else if (e->isInteger && d >= 0 && d <= 4294967295.0 && type != tNumber_) {
            v.kind = CK_UInt;
            v.index = b_.uintConst(uint32_t(d));
        } else {
            v.kind = CK_Double;
            v.index = b_.doubleConst(d);
        }
        return v;
    }
    case EK::String:
        v.ok = true;
        v.kind = CK_Utf8;
        v.index = b_.str(e->str);
        return v;
    case EK::True:
        v.ok = true;
        v.kind = CK_True;
        v.index = CK_True;
        return v;
    case EK::False:
        v.ok = true;
        v.kind = CK_False;
        v.index = CK_False;
        return v;
    case EK::Null:
        v.ok = true;
        v.kind = CK_Null;
        v.index = CK_Null;
        return v;
    case EK::Ident:
        if (e->a || e->attr)
            return v;
        if (e->str == "undefined") {
            v.ok = true;
            v.kind = CK_Undefined;
            v.index = 0;
        } else if (e->str == "NaN" || e->str == "Infinity") {
            v.ok = true;
            v.kind = CK_Double;
            v.index = b_.doubleConst(e->str == "NaN" ? NAN : INFINITY);
        }
        return v;
    case EK::Unary:
        if (e->op == Tok::Minus && e->a->kind == EK::Ident && e->a->str == "Infinity" && !e->a->a) {
            v.ok = true;
            v.kind = CK_Double;
            v.index = b_.doubleConst(-INFINITY);
        }
        return v;
    default:
        return v;
    }
}

int Compiler::ancestorCount(ClassInfo* c) {
    int n = 0;
    for (ClassInfo* k = c->base; k && n < 1000; k = k->base)
        n++;
    return n;
}

uint32_t Compiler::methodSignature(FunctionNode* node, UnitCtx* unit, const std::string& name, uint8_t extraFlags) {
    MethodInfo mi;
    mi.name = name.empty() ? 0 : b_.str(name);
    mi.flags = extraFlags;
    if (node) {
        bool rest = false;
        for (const Param& p : node->params) {
            if (p.rest) {
                rest = true;
                if (p.type && !(p.type->name == "Array" && p.type->qualifier.empty()) && !p.type->any)
                    error(p.loc, "a rest parameter is an Array");
                continue;
            }
            ClassInfo* t = p.type ? resolveType(*unit, p.type) : nullptr;
            mi.paramTypes.push_back(typeMultiname(t));
            if (p.init) {
                checkLiteralCoercion(t, p.init);
                ConstVal cv = constValue(p.init, t);
                if (!cv.ok)
                    error(p.init->loc, "the default value of parameter " + p.name + " must be a constant");
                mi.options.push_back(OptionDetail{cv.index, cv.kind});
            }
        }
        if (!mi.options.empty())
            mi.flags |= MF_HasOptional;
        if (rest)
            mi.flags |= MF_NeedRest;
        if (node->usesArguments && !rest)
            mi.flags |= MF_NeedArguments;
        if (node->usesArguments && rest)
            error(node->loc, "a function with a rest parameter cannot use arguments");
        if (node->returnType) {
            if (node->returnType->isVoid)
                mi.returnType = b_.qname(pkgNs(""), "void");
            else
                mi.returnType = typeMultiname(resolveType(*unit, node->returnType));
        }
    }
    uint32_t idx = uint32_t(b_.file.methods.size());
    b_.file.methods.push_back(std::move(mi));
    return idx;
}

// Calls visit on each statement nested directly in s (not inside nested
// functions), in source order.
template <class Visit>
static void forEachNestedStatement(Stmt* s, Visit visit) {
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

// Every var declared anywhere in a statement list, not inside functions.
static void collectVars(Stmt* s, std::vector<std::pair<Stmt*, size_t>>& out) {
    if (!s)
        return;
    if (s->kind == SK::Var) {
        for (size_t i = 0; i < s->vars.size(); i++)
            out.push_back({s, i});
        return;
    }
    if ((s->kind == SK::ForIn || s->kind == SK::ForEach) && !s->vars.empty())
        out.push_back({s, 0});
    forEachNestedStatement(s, [&out](Stmt* x) { collectVars(x, out); });
}

void Compiler::compileScript(ParsedFile& pf) {
    std::vector<Trait> traits;
    std::vector<Stmt*> code;
    std::vector<ClassInfo*> fileClasses;
    UnitCtx* firstUnit = pf.units.empty() ? nullptr : pf.units.front();
    for (UnitCtx* u : pf.units) {
        // "use namespace" at unit level applies to the whole unit.
        for (Stmt* s : u->ast->directives) {
            if (s->kind != SK::UseNamespace)
                continue;
            NsVal ns;
            Expr* e = s->expr;
            if (e->kind == EK::Ident && !e->a && resolveNamespaceAttr(*u, nullptr, e->str, ns))
                u->used.push_back(ns);
            else
                error(e->loc, "use namespace needs the name of a namespace");
        }
    }
    for (UnitCtx* u : pf.units) {
        FnCtx unitCtx;
        unitCtx.unit = u;
        fn_ = &unitCtx;
        for (Stmt* s : u->ast->directives) {
            switch (s->kind) {
            case SK::Class:
                for (ClassInfo* c : sourceClasses_)
                    if (c->node == s->cls)
                        fileClasses.push_back(c);
                break;
            case SK::Function: {
                GlobalDef* d = globalByDecl_[{s, 0}];
                bool native = s->attrs && s->attrs->isNative;
                uint32_t m;
                if (native || !s->fn->body) {
                    if (!native)
                        error(s->loc, "function " + s->fn->name + " needs a body");
                    m = methodSignature(s->fn, u, s->fn->name, MF_Native);
                } else {
                    fn_ = nullptr;
                    m = compileFunction(s->fn, FnRole::PackageFunction, nullptr, false, u, s->fn->name, 1);
                    fn_ = &unitCtx;
                }
                Trait t;
                t.kind = TK_Method;
                t.name = b_.qname(d->ns, d->name);
                t.index = m;
                if (s->attrs && !s->attrs->metadata.empty())
                    t.metadata = metadataIndexes(s->attrs->metadata);
                if (!t.metadata.empty())
                    t.attrs |= TA_Metadata;
                traits.push_back(t);
                break;
            }
            case SK::Var: {
                for (size_t i = 0; i < s->vars.size(); i++) {
                    GlobalDef* d = globalByDecl_[{s, i}];
                    ClassInfo* type = resolveType(*u, s->vars[i].type);
                    d->type = type;
                    Trait t;
                    t.kind = s->isConst ? TK_Const : TK_Slot;
                    t.name = b_.qname(d->ns, d->name);
                    t.index = typeMultiname(type);
                    ConstVal cv = constValue(s->vars[i].init, type);
                    if (cv.ok && cv.kind != CK_Undefined) {
                        t.value = cv.index;
                        t.valueKind = cv.kind;
                    }
                    if (s->attrs && !s->attrs->metadata.empty()) {
                        t.metadata = metadataIndexes(s->attrs->metadata);
                        t.attrs |= TA_Metadata;
                    }
                    traits.push_back(t);
                }
                code.push_back(s);
                break;
            }
            case SK::NamespaceDef: {
                GlobalDef* d = globalByDecl_[{s, 0}];
                Trait t;
                t.kind = TK_Const;
                t.name = b_.qname(d->ns, d->name);
                t.index = b_.qname(pkgNs(""), "Namespace");
                t.value = b_.ns(d->nsValue);
                t.valueKind = CK_Namespace;
                traits.push_back(t);
                break;
            }
            case SK::Import:
            case SK::UseNamespace:
                break;
            default:
                code.push_back(s);
                break;
            }
        }
        fn_ = nullptr;
    }
    // Vars declared inside top-level blocks are script slots as well.
    std::set<std::string> declared;
    for (auto& g : globals_)
        if (g.unit && g.unit->file == pf.prog.file && (g.kind == GlobalDef::Var || g.kind == GlobalDef::Const))
            declared.insert(g.name);
    for (Stmt* s : code) {
        if (s->kind == SK::Var)
            continue;
        std::vector<std::pair<Stmt*, size_t>> nested;
        collectVars(s, nested);
        for (auto& [vs, i] : nested) {
            const VarBinding& vb = vs->vars[i];
            if (!declared.insert(vb.name).second)
                continue;
            UnitCtx* u = firstUnit;
            for (UnitCtx* x : pf.units)
                for (Stmt* d : x->ast->directives)
                    if (d == s)
                        u = x;
            globals_.emplace_back();
            GlobalDef* d = &globals_.back();
            d->kind = GlobalDef::Var;
            d->name = vb.name;
            d->ns = u->inPackage ? u->internalNs : u->fileNs;
            d->decl = vs;
            d->varIndex = i;
            d->unit = u;
            d->type = resolveType(*u, vb.type);
            globalsByName_.emplace(d->name, d);
            globalByDecl_[{vs, i}] = d;
            Trait t;
            t.kind = TK_Slot;
            t.name = b_.qname(d->ns, d->name);
            t.index = typeMultiname(d->type);
            traits.push_back(t);
        }
    }
    std::sort(fileClasses.begin(), fileClasses.end(),
              [](ClassInfo* a, ClassInfo* b) { return a->classIndex < b->classIndex; });
    for (ClassInfo* c : fileClasses)
        compileClass(c, traits);
    auto prologue = [&]() {
        Emitter& em = fn_->em;
        for (ClassInfo* c : fileClasses) {
            em.opU(OP_getscopeobject, 0, 0, 1);
            std::vector<ClassInfo*> chain;
            for (ClassInfo* k = c->base; k && chain.size() < 1000; k = k->base)
                chain.insert(chain.begin(), k);
            for (ClassInfo* k : chain) {
                em.opU(OP_getlex, typeMultiname(k), 0, 1);
                em.pushScope(false);
            }
            if (c->base)
                em.opU(OP_getlex, typeMultiname(c->base), 0, 1);
            else
                em.op(OP_pushnull, 0, 1);
            em.opU(OP_newclass, uint32_t(c->classIndex), 1, 1);
            for (size_t i = 0; i < chain.size(); i++)
                em.popScope();
            em.opU(OP_initproperty, b_.qname(c->ns, c->name), 2, 0);
        }
    };
    uint32_t init = compileFunction(nullptr, FnRole::ScriptInit, nullptr, false, firstUnit ? firstUnit : nullptr,
                                    "", 0, prologue, &code);
    ScriptInfo si;
    si.init = init;
    si.traits = std::move(traits);
    b_.file.scripts.push_back(std::move(si));
}

void Compiler::compileClass(ClassInfo* c, std::vector<Trait>& scriptTraits) {
    UnitCtx* u = c->unit;
    ClassNode* n = c->node;
    int outer = 1 + ancestorCount(c) + 1;
    InstanceInfo ii;
    ii.name = b_.qname(c->ns, c->name);
    ii.superName = c->base ? typeMultiname(c->base) : 0;
    if (!c->isDynamic)
        ii.flags |= IF_Sealed;
    if (c->isFinal)
        ii.flags |= IF_Final;
    if (c->isInterface)
        ii.flags |= IF_Interface;
    if (c->hasProtectedNs) {
        ii.flags |= IF_ProtectedNs;
        ii.protectedNs = b_.ns(c->protectedNs);
    }
    for (ClassInfo* i : c->interfaces)
        ii.interfaces.push_back(typeMultiname(i));
    FunctionNode* ctor = nullptr;
    for (Stmt* s : n->members)
        if (s->kind == SK::Function && s->fn->name == c->name && s->fn->accessor == FnKind::Normal &&
            !(s->attrs && s->attrs->isStatic)) {
            if (ctor)
                error(s->loc, "a class has one constructor");
            ctor = s->fn;
            if (s->fn->returnType)
                error(s->fn->returnType->loc, "a constructor has no return type");
            if (!s->fn->body)
                error(s->loc, "the constructor needs a body");
        }
    std::vector<Stmt*> staticCode;
    for (Stmt* s : n->members) {
        bool isStatic = s->attrs && s->attrs->isStatic;
        if (s->kind == SK::Var && isStatic)
            staticCode.push_back(s);
        else if (s->kind != SK::Var && s->kind != SK::Function && s->kind != SK::NamespaceDef &&
                 s->kind != SK::UseNamespace && s->kind != SK::Import)
            staticCode.push_back(s);
    }
    std::string ctorName = c->display;
    if (c->isInterface) {
        ii.iinit = methodSignature(nullptr, u, ctorName, 0);
    } else {
        auto fieldInits = [&]() {
            Emitter& em = fn_->em;
            for (Member& m : c->members) {
                if (m.isStatic || (m.kind != Member::Var && m.kind != Member::Const))
                    continue;
                Expr* init = m.decl->vars[m.varIndex].init;
                checkLiteralCoercion(m.type, init);
                if (!init || constValue(init, m.type).ok)
                    continue;
                em.op(OP_getlocal0, 0, 1);
                TypeInfo t = genExpr(init);
                (void)t;
                em.opU(OP_initproperty, b_.qname(m.ns, m.name), 2, 0);
            }
        };
        ii.iinit = compileFunction(ctor, FnRole::Constructor, c, false, u, ctorName, outer, fieldInits);
    }
    auto memberTraits = [&](bool wantStatic, std::vector<Trait>& out) {
        for (Member& m : c->members) {
            if (m.isStatic != wantStatic)
                continue;
            Trait t;
            t.name = b_.qname(m.ns, m.name);
            if (m.metadata && !m.metadata->empty()) {
                t.metadata = metadataIndexes(*m.metadata);
                t.attrs |= TA_Metadata;
            }
            if (m.kind == Member::Var || m.kind == Member::Const) {
                t.kind = m.kind == Member::Var ? TK_Slot : TK_Const;
                if (m.hasNsValue) {
                    t.index = b_.qname(pkgNs(""), "Namespace");
                    t.value = b_.ns(m.nsValue);
                    t.valueKind = CK_Namespace;
                } else {
                    t.index = typeMultiname(m.type);
                    ConstVal cv = constValue(m.decl->vars[m.varIndex].init, m.type);
                    if (cv.ok && cv.kind != CK_Undefined) {
                        t.value = cv.index;
                        t.valueKind = cv.kind;
                    }
                }
                out.push_back(t);
                continue;
            }
            if (m.isFinal)
                t.attrs |= TA_Final;
            if (m.isOverride)
                t.attrs |= TA_Override;
            auto method = [&](FunctionNode* fnode, const std::string& label) -> uint32_t {
                Stmt* decl = nullptr;
                for (Stmt* s : n->members)
                    if (s->kind == SK::Function && s->fn == fnode)
                        decl = s;
                bool native = decl && decl->attrs && decl->attrs->isNative;
                if (c->isInterface || native || !fnode->body)
                    return methodSignature(fnode, u, label, native ? MF_Native : 0);
                return compileFunction(fnode, FnRole::Method, c, wantStatic, u, label, outer);
            };
            std::string label = c->display + (wantStatic ? "$/" : "/") + m.name;
            if (m.kind == Member::Method) {
                t.kind = TK_Method;
                t.index = method(m.fn, label);
                out.push_back(t);
            } else {
                if (m.getter) {
                    Trait g = t;
                    g.kind = TK_Getter;
                    g.index = method(m.getter, label + "/get");
                    out.push_back(g);
                }
                if (m.setter) {
                    Trait st = t;
                    st.kind = TK_Setter;
                    st.index = method(m.setter, label + "/set");
                    out.push_back(st);
                }
            }
        }
    };
    memberTraits(false, ii.traits);
    abc::ClassInfo ci;
    memberTraits(true, ci.traits);
    ci.cinit = compileFunction(nullptr, FnRole::ClassInit, c, true, u, c->display + "$cinit", outer, nullptr,
                               &staticCode);
    b_.file.instances[size_t(c->classIndex)] = std::move(ii);
    b_.file.classes[size_t(c->classIndex)] = std::move(ci);
    Trait t;
    t.kind = TK_Class;
    t.name = b_.qname(c->ns, c->name);
    t.index = uint32_t(c->classIndex);
    if (n->attrs && !n->attrs->metadata.empty()) {
        t.metadata = metadataIndexes(n->attrs->metadata);
        t.attrs |= TA_Metadata;
    }
    scriptTraits.push_back(t);
}

} // namespace

// ===================================================================== functions
namespace {

uint32_t Compiler::temp() {
    uint32_t r;
    if (!fn_->freeTemps.empty()) {
        r = fn_->freeTemps.back();
        fn_->freeTemps.pop_back();
    } else {
        r = fn_->nextReg++;
        fn_->maxReg = std::max(fn_->maxReg, fn_->nextReg);
    }
    return r;
}

void Compiler::freeTemp(uint32_t r) {
    fn_->em.kill(r);
    fn_->freeTemps.push_back(r);
}

void Compiler::declareLocal(FnCtx& f, const std::string& name, ClassInfo* type, bool isConst, const SourceLoc& loc) {
    (void)loc;
    auto it = f.vars.find(name);
    if (it != f.vars.end())
        return; // a redeclaration names the same variable
    LocalVar v;
    v.type = type;
    v.isConst = isConst;
    if (f.needsActivation) {
        v.where = LocalVar::ActivationSlot;
        v.slot = uint32_t(f.activationTraits.size() + 1);
        Trait t;
        t.kind = TK_Slot;
        t.name = b_.qname(pkgNs(""), name);
        t.id = v.slot;
        t.index = typeMultiname(type);
        f.activationTraits.push_back(t);
    } else {
        v.where = LocalVar::Register;
        v.reg = f.nextReg++;
        f.maxReg = std::max(f.maxReg, f.nextReg);
    }
    f.vars.emplace(name, v);
}

void Compiler::hoist(FnCtx& f, Stmt* s) {
    if (!s)
        return;
    switch (s->kind) {
    case SK::Var:
        if (f.role == FnRole::ScriptInit)
            return;
        for (const VarBinding& v : s->vars)
            declareLocal(f, v.name, resolveType(*f.unit, v.type), s->isConst, v.loc);
        return;
    case SK::ForIn:
    case SK::ForEach:
        if (!s->vars.empty() && f.role != FnRole::ScriptInit)
            declareLocal(f, s->vars[0].name, resolveType(*f.unit, s->vars[0].type), false, s->vars[0].loc);
        break;
    case SK::Function:
        declareLocal(f, s->fn->name, tFunction_, false, s->loc);
        return;
    default:
        break;
    }
    forEachNestedStatement(s, [this, &f](Stmt* x) { hoist(f, x); });
}

void Compiler::genPrologue(FnCtx& f) {
    Emitter& em = f.em;
    if (f.role == FnRole::ScriptInit || f.role == FnRole::ClassInit || f.role == FnRole::Constructor ||
        f.role == FnRole::Method) {
        em.op(OP_getlocal0, 0, 1);
        em.pushScope(false);
        f.scopes.push_back({ScopeEntry::This, 0});
    }
    uint32_t nParams = 0;
    bool restOrArgs = false;
    if (f.node) {
        for (const Param& p : f.node->params)
            if (!p.rest)
                nParams++;
            else
                restOrArgs = true;
        restOrArgs |= f.node->usesArguments;
    }
    if (f.needsActivation) {
        em.op(OP_newactivation, 0, 1);
        em.op(OP_dup, 1, 2);
        em.setLocal(f.activationReg);
        em.pushScope(false);
        f.scopes.push_back({ScopeEntry::Activation, f.activationReg});
        uint32_t reg = 1;
        for (const Param& p : f.node->params) {
            uint32_t from = p.rest ? nParams + 1 : reg++;
            const LocalVar& v = f.vars[p.name];
            if (v.where != LocalVar::ActivationSlot)
                continue;
            em.getLocal(f.activationReg);
            em.getLocal(from);
            em.opU(OP_setslot, v.slot, 2, 0);
        }
        if (f.node->usesArguments && !f.node->params.empty() && !f.node->params.back().rest) {
            // arguments stays in its register
        }
    } else {
        std::vector<const LocalVar*> locals;
        for (auto& [name, v] : f.vars)
            locals.push_back(&v);
        std::sort(locals.begin(), locals.end(), [](const LocalVar* a, const LocalVar* b) { return a->reg < b->reg; });
        for (const LocalVar* vp : locals) {
            const LocalVar& v = *vp;
            if (v.where != LocalVar::Register || v.reg <= nParams + (restOrArgs ? 1 : 0))
                continue;
            ClassInfo* t = v.type;
            if (!t)
                continue;
            if (t == tInt_) em.pushByte(0);
            else if (t == tUint_) { em.pushByte(0); em.op(OP_convert_u, 1, 1); }
            else if (t == tNumber_) em.op(OP_pushnan, 0, 1);
            else if (t == tFloat_) { em.op(OP_pushnan, 0, 1); em.op(OP_convert_f, 1, 1); }
            else if (t == tBoolean_) em.op(OP_pushfalse, 0, 1);
            else if (t == tVoid_) continue;
            else em.op(OP_pushnull, 0, 1);
            em.setLocal(v.reg);
        }
    }
    // Nested function declarations are made at entry (they are hoisted).
    if (f.node && f.node->body) {
        std::function<void(Stmt*)> walk = [&](Stmt* s) {
            if (!s)
                return;
            switch (s->kind) {
            case SK::Function: {
                uint32_t m = compileFunction(s->fn, FnRole::Closure, f.cls, f.isStatic, f.unit, s->fn->name,
                                             f.outerDepth + em.scope());
                const LocalVar& v = f.vars[s->fn->name];
                if (v.where == LocalVar::ActivationSlot) {
                    em.getLocal(f.activationReg);
                    em.opU(OP_newfunction, m, 0, 1);
                    em.opU(OP_setslot, v.slot, 2, 0);
                } else {
                    em.opU(OP_newfunction, m, 0, 1);
                    em.setLocal(v.reg);
                }
                return;
            }
            default:
                forEachNestedStatement(s, [&walk](Stmt* x) { walk(x); });
                return;
            }
        };
        walk(f.node->body);
    }
}

uint32_t Compiler::compileFunction(FunctionNode* node, FnRole role, ClassInfo* cls, bool isStatic, UnitCtx* unit,
                                   const std::string& name, int outerDepth, const std::function<void()>& prologue,
                                   const std::vector<Stmt*>* bodyStmts) {
    FnCtx f;
    f.parent = role == FnRole::Closure ? fn_ : nullptr;
    f.node = node;
    f.role = role;
    f.cls = cls;
    f.isStatic = isStatic;
    f.unit = unit;
    f.outerDepth = outerDepth;
    f.selfName = std::move(pendingSelfName_);
    pendingSelfName_.clear();
    f.methodIndex = methodSignature(node, unit, name, 0);
    FnCtx* saved = fn_;
    fn_ = &f;
    f.needsActivation = node && (node->hasClosures || node->usesWith);
    if (node && node->returnType) {
        f.returnsVoid = node->returnType->isVoid;
        if (!f.returnsVoid)
            f.returnType = resolveTypeName(*unit, node->returnType, false);
    }
    if (role == FnRole::Constructor || role == FnRole::ScriptInit || role == FnRole::ClassInit)
        f.returnsVoid = true;
    uint32_t nParams = 0;
    bool extra = false;
    if (node) {
        for (const Param& p : node->params)
            if (!p.rest)
                nParams++;
            else
                extra = true;
        extra |= node->usesArguments;
    }
    f.nextReg = 1 + nParams + (extra ? 1 : 0);
    f.maxReg = f.nextReg;
    if (node) {
        uint32_t reg = 1;
        for (const Param& p : node->params) {
            ClassInfo* t = p.rest ? tArray_ : (p.type ? resolveTypeName(*unit, p.type, false) : nullptr);
            if (f.vars.count(p.name)) {
                error(p.loc, "duplicate parameter " + p.name);
                continue;
            }
            if (f.needsActivation) {
                declareLocal(f, p.name, t, false, p.loc);
            } else {
                LocalVar v;
                v.reg = p.rest ? nParams + 1 : reg;
                v.type = t;
                f.vars.emplace(p.name, v);
            }
            if (!p.rest)
                reg++;
        }
        if (node->usesArguments && !f.vars.count("arguments")) {
            LocalVar v;
            v.reg = nParams + 1;
            v.type = tArray_;
            f.vars.emplace("arguments", v);
        }
    }
    if (f.needsActivation) {
        f.activationReg = f.nextReg++;
        f.maxReg = f.nextReg;
    }
    if (node && node->body)
        hoist(f, node->body);
    if (bodyStmts)
        for (Stmt* s : *bodyStmts)
            if (s->kind != SK::Var || role != FnRole::ClassInit)
                hoist(f, s);
    if (options_.debugInfo && unit)
        f.em.opU(OP_debugfile, b_.str(diags_.fileName(unit->file)), 0, 0);
    genPrologue(f);
    if (prologue)
        prologue();
    if (role == FnRole::Constructor && cls->base && !(node && node->usesSuperCall)) {
        if (FunctionNode* ctor = constructorOf(cls->base))
            checkArgCount(ctor, 0, node ? node->loc : cls->node->loc);
        else if (cls->base->external)
            checkArity(cls->base->ctorArity, cls->base->name, 0, node ? node->loc : cls->node->loc);
        f.em.op(OP_getlocal0, 0, 1);
        f.em.opU(OP_constructsuper, 0, 1, 0);
    }
    if (bodyStmts)
        genStmts(*bodyStmts);
    else if (node && node->body)
        genStmts(node->body->list);
    if (f.em.live())
        f.em.op(OP_returnvoid, 0, 0);
    MethodBody body;
    body.method = f.methodIndex;
    std::string err;
    if (!f.em.finish(body.code, err)) {
        error(node ? node->loc : SourceLoc{unit ? unit->file : 0, 1, 1}, "internal compiler error: " + err);
    }
    for (size_t i = 0; i < f.exceptions.size(); i++) {
        ExceptionInfo e = f.exceptions[i];
        auto& l = f.exceptionLabels[i];
        if (f.em.placed(l[0]) && f.em.placed(l[1]) && f.em.placed(l[2])) {
            e.from = f.em.position(l[0]);
            e.to = f.em.position(l[1]);
            e.target = f.em.position(l[2]);
        }
        if (e.target >= body.code.size() || e.from > e.to || e.to > e.target) {
            // A handler of code that was never written: an empty range no one reaches.
            e.from = e.to = e.target = 0;
        }
        body.exceptions.push_back(e);
    }
    body.maxStack = uint32_t(std::max(f.em.maxStack(), f.exceptions.empty() ? 0 : 1));
    body.localCount = f.maxReg;
    body.initScopeDepth = uint32_t(outerDepth);
    body.maxScopeDepth = uint32_t(outerDepth + f.em.maxScope());
    body.traits = std::move(f.activationTraits);
    MethodInfo& mi = b_.file.methods[f.methodIndex];
    if (f.needsActivation)
        mi.flags |= MF_NeedActivation;
    if (f.setsDxns)
        mi.flags |= MF_SetDxns;
    b_.file.bodies.push_back(std::move(body));
    fn_ = saved;
    return f.methodIndex;
}

} // namespace

// ===================================================================== statements
namespace {

void Compiler::genStmts(const std::vector<Stmt*>& list) {
    for (Stmt* s : list)
        genStmt(s);
}

void Compiler::popScopesTo(size_t level) {
    for (size_t i = fn_->scopes.size(); i > level; i--)
        fn_->em.popScope();
}

void Compiler::restoreScopes(size_t level) {
    Emitter& em = fn_->em;
    for (size_t i = 0; i < level && i < fn_->scopes.size(); i++) {
        const ScopeEntry& s = fn_->scopes[i];
        em.getLocal(s.reg);
        em.pushScope(s.kind == ScopeEntry::With);
    }
}

void Compiler::genStmt(Stmt* s) {
    Emitter& em = fn_->em;
    // Code no path reaches is checked but not written.
    if (!em.live()) {
        em.suppress();
        genStmtLive(s);
        em.unsuppress();
        return;
    }
    genStmtLive(s);
}

void Compiler::genStmtLive(Stmt* s) {
    Emitter& em = fn_->em;
    if (options_.debugInfo && s->loc.line != fn_->lastLine && s->kind != SK::Block && s->kind != SK::Empty &&
        s->kind != SK::Function && em.live()) {
        em.opU(OP_debugline, uint32_t(s->loc.line), 0, 0);
        fn_->lastLine = s->loc.line;
    }
    switch (s->kind) {
    case SK::Expr:
        genExpr(s->expr, false);
        return;
    case SK::Var:
        genVar(s);
        return;
    case SK::Block:
        genStmts(s->list);
        return;
    case SK::Empty:
    case SK::Import:
        return;
    case SK::If:
        genIf(s);
        return;
    case SK::While:
    case SK::DoWhile:
    case SK::For:
        genLoop(s, {});
        return;
    case SK::ForIn:
    case SK::ForEach:
        genForIn(s, {});
        return;
    case SK::Switch:
        genSwitch(s, {});
        return;
    case SK::Break:
    case SK::Continue:
        genBreakContinue(s);
        return;
    case SK::Return:
        genReturn(s);
        return;
    case SK::Throw:
        genExpr(s->expr);
        em.op(OP_throw, 1, 0);
        return;
    case SK::Try:
        genTry(s);
        return;
    case SK::With:
        genWith(s);
        return;
    case SK::Labeled: {
        std::vector<std::string> labels;
        Stmt* body = s;
        while (body->kind == SK::Labeled) {
            labels.push_back(body->label);
            body = body->body;
        }
        switch (body->kind) {
        case SK::While: case SK::DoWhile: case SK::For:
            genLoop(body, labels);
            return;
        case SK::ForIn: case SK::ForEach:
            genForIn(body, labels);
            return;
        case SK::Switch:
            genSwitch(body, labels);
            return;
        default: {
            JumpTarget t;
            t.labels = labels;
            t.brk = em.newLabel();
            t.scopeLevel = fn_->scopes.size();
            t.finallyLevel = fn_->finallies.size();
            fn_->targets.push_back(t);
            genStmt(body);
            fn_->targets.pop_back();
            em.place(t.brk);
            return;
        }
        }
    }
    case SK::Function: {
        if (fn_->node)
            return; // made in the prologue
        // A function declared in a block of a script or class initializer.
        uint32_t m = compileFunction(s->fn, FnRole::Closure, fn_->cls, fn_->isStatic, fn_->unit, s->fn->name,
                                     fn_->outerDepth + em.scope());
        auto it = fn_->vars.find(s->fn->name);
        em.opU(OP_newfunction, m, 0, 1);
        if (it != fn_->vars.end() && it->second.where == LocalVar::Register)
            em.setLocal(it->second.reg);
        else
            em.op(OP_pop, 1, 0);
        return;
    }
    case SK::DefaultXmlNamespace:
        fn_->setsDxns = true;
        if (s->expr->kind == EK::String) {
            em.opU(OP_dxns, b_.str(s->expr->str), 0, 0);
        } else {
            genExpr(s->expr);
            em.op(OP_dxnslate, 1, 0);
        }
        return;
    case SK::UseNamespace: {
        NsVal ns;
        Expr* e = s->expr;
        if (e->kind == EK::Ident && !e->a && resolveNamespaceAttr(*fn_->unit, fn_->cls, e->str, ns))
            fn_->used.push_back(ns);
        else
            error(e->loc, "use namespace needs the name of a namespace");
        return;
    }
    case SK::Class:
        error(s->loc, "classes can only be defined at package or file level");
        return;
    case SK::NamespaceDef:
        error(s->loc, "namespaces can only be defined at package, file or class level");
        return;
    }
}

void Compiler::genVar(Stmt* s) {
    Emitter& em = fn_->em;
    for (size_t i = 0; i < s->vars.size(); i++) {
        const VarBinding& v = s->vars[i];
        if (fn_->role == FnRole::ScriptInit) {
            GlobalDef* d = nullptr;
            auto it = globalByDecl_.find({s, i});
            if (it != globalByDecl_.end())
                d = it->second;
            if (!d || !v.init)
                continue;
            checkLiteralCoercion(d->type, v.init);
            if (constValue(v.init, d->type).ok && s->kind == SK::Var && d->decl == s &&
                std::find(fn_->unit->ast->directives.begin(), fn_->unit->ast->directives.end(), s) !=
                    fn_->unit->ast->directives.end())
                continue; // the slot's default value
            em.op(OP_getlocal0, 0, 1);
            genExpr(v.init);
            em.opU(OP_initproperty, b_.qname(d->ns, d->name), 2, 0);
            continue;
        }
        if (fn_->role == FnRole::ClassInit && (s->attrs && s->attrs->isStatic)) {
            Member* m = nullptr;
            for (Member& x : fn_->cls->members)
                if (x.decl == s && x.varIndex == i)
                    m = &x;
            if (m && v.init)
                checkLiteralCoercion(m->type, v.init);
            if (!m || !v.init || constValue(v.init, m->type).ok)
                continue;
            em.op(OP_getlocal0, 0, 1);
            genExpr(v.init);
            em.opU(OP_initproperty, b_.qname(m->ns, m->name), 2, 0);
            continue;
        }
        if (!v.init)
            continue;
        auto it = fn_->vars.find(v.name);
        if (it == fn_->vars.end()) {
            error(v.loc, "internal compiler error: variable " + v.name + " was not declared");
            continue;
        }
        const LocalVar& lv = it->second;
        checkLiteralCoercion(lv.type, v.init);
        if (lv.where == LocalVar::Register) {
            TypeInfo t = genExpr(v.init);
            coerceTo(lv.type, t);
            em.setLocal(lv.reg);
        } else {
            em.getLocal(fn_->activationReg);
            genExpr(v.init);
            em.opU(OP_setslot, lv.slot, 2, 0);
        }
    }
}

void Compiler::genCondJump(Expr* e, bool jumpIf, Emitter::Label target) {
    Emitter& em = fn_->em;
    if (e->kind == EK::Unary && e->op == Tok::Bang) {
        genCondJump(e->a, !jumpIf, target);
        return;
    }
    if (e->kind == EK::Logical) {
        bool isAnd = e->op == Tok::AndAnd;
        if (isAnd != jumpIf) {
            // (a && b) false: either false; (a || b) true: either true.
            genCondJump(e->a, jumpIf, target);
            genCondJump(e->b, jumpIf, target);
        } else {
            Emitter::Label skip = em.newLabel();
            genCondJump(e->a, !jumpIf, skip);
            genCondJump(e->b, jumpIf, target);
            em.place(skip);
        }
        return;
    }
    if (e->kind == EK::Binary) {
        uint8_t yes = 0, no = 0;
        switch (e->op) {
        case Tok::Lt: yes = OP_iflt; no = OP_ifnlt; break;
        case Tok::Le: yes = OP_ifle; no = OP_ifnle; break;
        case Tok::Gt: yes = OP_ifgt; no = OP_ifngt; break;
        case Tok::Ge: yes = OP_ifge; no = OP_ifnge; break;
        case Tok::Eq: yes = OP_ifeq; no = OP_ifne; break;
        case Tok::Ne: yes = OP_ifne; no = OP_ifeq; break;
        case Tok::StrictEq: yes = OP_ifstricteq; no = OP_ifstrictne; break;
        case Tok::StrictNe: yes = OP_ifstrictne; no = OP_ifstricteq; break;
        default: break;
        }
        if (yes) {
            genExpr(e->a);
            genExpr(e->b);
            em.branch(jumpIf ? yes : no, target);
            return;
        }
    }
    if (e->kind == EK::True || e->kind == EK::False) {
        if ((e->kind == EK::True) == jumpIf)
            em.branch(OP_jump, target);
        return;
    }
    genExpr(e);
    em.branch(jumpIf ? OP_iftrue : OP_iffalse, target);
}

void Compiler::genIf(Stmt* s) {
    Emitter& em = fn_->em;
    Emitter::Label elseL = em.newLabel(), end = em.newLabel();
    genCondJump(s->expr, false, elseL);
    genStmt(s->body);
    if (s->elseBody) {
        em.branch(OP_jump, end);
        em.place(elseL);
        genStmt(s->elseBody);
    } else {
        em.place(elseL);
    }
    em.place(end);
}

void Compiler::genLoop(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t;
    t.labels = labels;
    t.isLoop = true;
    t.brk = em.newLabel();
    t.cont = em.newLabel();
    t.scopeLevel = fn_->scopes.size();
    t.finallyLevel = fn_->finallies.size();
    Emitter::Label body = em.newLabel(), cond = em.newLabel();
    if (s->kind == SK::For && s->init) {
        if (s->init->kind == SK::Var)
            genVar(s->init);
        else
            genExpr(s->init->expr, false);
    }
    int stack = em.stack(), scope = em.scope();
    if (s->kind != SK::DoWhile)
        em.branch(OP_jump, cond);
    em.placeLoopHead(body, stack, scope);
    fn_->targets.push_back(t);
    genStmt(s->body);
    fn_->targets.pop_back();
    em.place(t.cont);
    if (s->kind == SK::For && s->update)
        genExpr(s->update, false);
    em.place(cond);
    Expr* test = s->kind == SK::For ? s->test : s->expr;
    if (test)
        genCondJump(test, true, body);
    else
        em.branch(OP_jump, body);
    em.place(t.brk);
}

void Compiler::genForIn(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t;
    t.labels = labels;
    t.isLoop = true;
    t.brk = em.newLabel();
    t.cont = em.newLabel();
    t.scopeLevel = fn_->scopes.size();
    t.finallyLevel = fn_->finallies.size();
    Emitter::Label body = em.newLabel();
    uint32_t objReg = temp(), idxReg = temp();
    genExpr(s->expr);
    em.op(OP_coerce_a, 1, 1);
    em.setLocal(objReg);
    em.pushByte(0);
    em.setLocal(idxReg);
    int stack = em.stack(), scope = em.scope();
    em.branch(OP_jump, t.cont);
    em.placeLoopHead(body, stack, scope);
    Expr* target = s->target;
    if (!target) {
        target = arena_.expr(EK::Ident, s->vars[0].loc);
        target->str = s->vars[0].name;
    }
    Ref r = lvalue(target);
    em.getLocal(objReg);
    em.getLocal(idxReg);
    em.op(s->kind == SK::ForIn ? OP_nextname : OP_nextvalue, 2, 1);
    setRef(r, TypeInfo{});
    releaseRef(r);
    fn_->targets.push_back(t);
    genStmt(s->body);
    fn_->targets.pop_back();
    em.place(t.cont);
    em.opUU(OP_hasnext2, objReg, idxReg, 0, 1);
    em.branch(OP_iftrue, body);
    em.place(t.brk);
    freeTemp(objReg);
    freeTemp(idxReg);
}

void Compiler::genSwitch(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t;
    t.labels = labels;
    t.isSwitch = true;
    t.brk = em.newLabel();
    t.scopeLevel = fn_->scopes.size();
    t.finallyLevel = fn_->finallies.size();
    // Dense int cases on an int subject: one lookupswitch.
    {
        bool dense = !s->cases.empty();
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        size_t tests = 0;
        std::set<int64_t> values;
        for (const SwitchCase& c : s->cases) {
            if (!c.test)
                continue;
            tests++;
            Expr* t = c.test;
            if (t->kind != EK::Number || !t->isInteger || t->number < -(1 << 20) || t->number > (1 << 20) ||
                !values.insert(int64_t(t->number)).second) {
                dense = false;
                break;
            }
            lo = std::min(lo, int64_t(t->number));
            hi = std::max(hi, int64_t(t->number));
        }
        if (dense && tests >= 3 && hi - lo < int64_t(2 * tests + 8)) {
            TypeInfo st = genExpr(s->expr);
            if (st.cls == tInt_ && !st.classObject) {
                // The verifier wants the index typed int exactly, whatever it
                // knows of the subject: subtract_i and convert_i both give that.
                if (lo != 0) {
                    genNumber(double(lo), true, false);
                    em.op(OP_subtract_i, 2, 1);
                } else {
                    em.op(OP_convert_i, 1, 1);
                }
                std::vector<Emitter::Label> caseLabels;
                Emitter::Label dflt = t.brk;
                std::vector<Emitter::Label> table(size_t(hi - lo + 1), -1);
                for (const SwitchCase& c : s->cases) {
                    Emitter::Label l = em.newLabel();
                    caseLabels.push_back(l);
                    if (!c.test)
                        dflt = l;
                    else
                        table[size_t(int64_t(c.test->number) - lo)] = l;
                }
                for (auto& l : table)
                    if (l < 0)
                        l = dflt;
                em.lookupswitch(dflt, table);
                fn_->targets.push_back(t);
                for (size_t i = 0; i < s->cases.size(); i++) {
                    em.place(caseLabels[i]);
                    genStmts(s->cases[i].body);
                }
                fn_->targets.pop_back();
                em.place(t.brk);
                return;
            }
            // Not an int subject: compare one case after the other.
            uint32_t reg = temp();
            em.setLocal(reg);
            genSwitchCases(s, t, reg);
            return;
        }
    }
    uint32_t reg = temp();
    genExpr(s->expr);
    em.setLocal(reg);
    genSwitchCases(s, t, reg);
}

void Compiler::genSwitchCases(Stmt* s, JumpTarget& t, uint32_t reg) {
    Emitter& em = fn_->em;
    std::vector<Emitter::Label> caseLabels;
    Emitter::Label dflt = t.brk;
    for (const SwitchCase& c : s->cases) {
        Emitter::Label l = em.newLabel();
        caseLabels.push_back(l);
        if (!c.test) {
            dflt = l;
            continue;
        }
        em.getLocal(reg);
        genExpr(c.test);
        em.branch(OP_ifstricteq, l);
    }
    em.branch(OP_jump, dflt);
    fn_->targets.push_back(t);
    for (size_t i = 0; i < s->cases.size(); i++) {
        em.place(caseLabels[i]);
        genStmts(s->cases[i].body);
    }
    fn_->targets.pop_back();
    em.place(t.brk);
    freeTemp(reg);
}

void Compiler::genWith(Stmt* s) {
    Emitter& em = fn_->em;
    uint32_t reg = temp();
    genExpr(s->expr);
    em.op(OP_dup, 1, 2);
    em.setLocal(reg);
    em.pushScope(true);
    fn_->scopes.push_back({ScopeEntry::With, reg});
    fn_->withDepth++;
    genStmt(s->body);
    fn_->withDepth--;
    fn_->scopes.pop_back();
    em.popScope();
    freeTemp(reg);
}

void Compiler::exitTo(size_t targetIndex, bool isContinue) {
    Emitter& em = fn_->em;
    JumpTarget& t = fn_->targets[targetIndex];
    if (fn_->finallies.size() > t.finallyLevel) {
        FinallyCtx& fc = *fn_->finallies.back();
        popScopesTo(fc.scopeLevel);
        Continuation c{isContinue ? Continuation::Continue : Continuation::Break, targetIndex, em.newLabel()};
        int k = int(fc.continuations.size());
        fc.continuations.push_back(c);
        em.pushByte(int8_t(k));
        em.setLocal(fc.indexReg);
        em.branch(OP_jump, fc.entry);
        return;
    }
    popScopesTo(t.scopeLevel);
    em.branch(OP_jump, isContinue ? t.cont : t.brk);
}

void Compiler::genBreakContinue(Stmt* s) {
    bool isContinue = s->kind == SK::Continue;
    auto& targets = fn_->targets;
    for (size_t i = targets.size(); i-- > 0;) {
        JumpTarget& t = targets[i];
        bool match;
        if (!s->label.empty())
            match = std::find(t.labels.begin(), t.labels.end(), s->label) != t.labels.end();
        else
            match = isContinue ? t.isLoop : (t.isLoop || t.isSwitch);
        if (!match)
            continue;
        if (isContinue && !t.isLoop) {
            error(s->loc, "continue needs a loop: " + s->label + " labels another statement");
            return;
        }
        exitTo(i, isContinue);
        return;
    }
    if (!s->label.empty())
        error(s->loc, "no enclosing statement has the label " + s->label);
    else
        error(s->loc, isContinue ? "continue outside a loop" : "break outside a loop or switch");
}

void Compiler::genReturn(Stmt* s) {
    Emitter& em = fn_->em;
    if (s->expr && fn_->returnsVoid) {
        error(s->expr->loc, fn_->role == FnRole::Constructor ? "a constructor cannot return a value"
                                                             : "a function returning void cannot return a value");
        return;
    }
    if (fn_->role == FnRole::ScriptInit || fn_->role == FnRole::ClassInit) {
        error(s->loc, "return outside a function");
        return;
    }
    if (s->expr) {
        if (fn_->returnType && fn_->returnType != tVoid_)
            checkLiteralCoercion(fn_->returnType, s->expr);
        TypeInfo t = genExpr(s->expr);
        if (fn_->returnType && fn_->returnType != tVoid_)
            coerceTo(fn_->returnType, t);
    }
    if (fn_->finallies.empty()) {
        em.op(s->expr ? OP_returnvalue : OP_returnvoid, s->expr ? 1 : 0, 0);
        return;
    }
    if (s->expr) {
        if (!fn_->hasReturnReg) {
            fn_->returnReg = temp();
            fn_->hasReturnReg = true;
        }
        em.setLocal(fn_->returnReg);
    }
    FinallyCtx& fc = *fn_->finallies.back();
    popScopesTo(fc.scopeLevel);
    Continuation c{s->expr ? Continuation::Return : Continuation::ReturnVoid, 0, em.newLabel()};
    int k = int(fc.continuations.size());
    fc.continuations.push_back(c);
    em.pushByte(int8_t(k));
    em.setLocal(fc.indexReg);
    em.branch(OP_jump, fc.entry);
}

void Compiler::emitContinuation(FinallyCtx& fc, const Continuation& c) {
    Emitter& em = fn_->em;
    switch (c.kind) {
    case Continuation::Normal:
        break; // handled by the caller
    case Continuation::Break:
    case Continuation::Continue:
        exitTo(c.target, c.kind == Continuation::Continue);
        break;
    case Continuation::Return:
    case Continuation::ReturnVoid:
        if (fn_->finallies.empty()) {
            if (c.kind == Continuation::Return) {
                em.getLocal(fn_->returnReg);
                em.op(OP_returnvalue, 1, 0);
            } else {
                em.op(OP_returnvoid, 0, 0);
            }
        } else {
            FinallyCtx& outer = *fn_->finallies.back();
            popScopesTo(outer.scopeLevel);
            Continuation again{c.kind, 0, em.newLabel()};
            int k = int(outer.continuations.size());
            outer.continuations.push_back(again);
            em.pushByte(int8_t(k));
            em.setLocal(outer.indexReg);
            em.branch(OP_jump, outer.entry);
        }
        break;
    case Continuation::Rethrow:
        em.getLocal(fc.exceptionReg);
        em.op(OP_throw, 1, 0);
        break;
    }
}

void Compiler::genTry(Stmt* s) {
    Emitter& em = fn_->em;
    FnCtx& f = *fn_;
    size_t level = f.scopes.size();
    std::unique_ptr<FinallyCtx> fc;
    if (s->finallyBody) {
        fc = std::make_unique<FinallyCtx>();
        fc->entry = em.newLabel();
        fc->indexReg = temp();
        fc->scopeLevel = level;
        fc->continuations.push_back(Continuation{Continuation::Normal, 0, em.newLabel()});
        f.finallies.push_back(fc.get());
    }
    Emitter::Label start = em.newLabel(), end = em.newLabel(), after = em.newLabel();
    em.place(start);
    genStmt(s->body);
    em.place(end);
    auto completeNormally = [&]() {
        if (!em.live())
            return;
        if (fc) {
            em.pushByte(0);
            em.setLocal(fc->indexReg);
            em.branch(OP_jump, fc->entry);
        } else {
            em.branch(OP_jump, after);
        }
    };
    completeNormally();
    for (const CatchClause& c : s->catches) {
        Emitter::Label handler = em.newLabel();
        ClassInfo* type = c.type ? resolveType(*f.unit, c.type) : nullptr;
        size_t index = f.exceptions.size();
        ExceptionInfo info;
        info.type = typeMultiname(type);
        bool catchScope = f.needsActivation;
        if (catchScope)
            info.name = b_.qname(pkgNs(""), c.name);
        f.exceptions.push_back(info);
        f.exceptionLabels.push_back({start, end, handler});
        em.placeHandler(handler);
        restoreScopes(level);
        LocalVar v;
        v.type = type;
        uint32_t reg = temp();
        if (catchScope) {
            em.opU(OP_newcatch, uint32_t(index), 0, 1);
            em.op(OP_dup, 1, 2);
            em.setLocal(reg);
            em.op(OP_dup, 1, 2);
            em.pushScope(false);
            f.scopes.push_back({ScopeEntry::Catch, reg});
            em.op(OP_swap, 2, 2);
            em.opU(OP_setslot, 1, 2, 0);
            v.where = LocalVar::CatchSlot;
            v.reg = reg;
            v.slot = 1;
        } else {
            em.setLocal(reg);
            v.where = LocalVar::Register;
            v.reg = reg;
        }
        f.shadows.push_back({c.name, v});
        genStmt(c.body);
        f.shadows.pop_back();
        if (catchScope) {
            f.scopes.pop_back();
            em.popScope();
        }
        completeNormally();
        freeTemp(reg);
    }
    if (fc) {
        f.finallies.pop_back();
        Emitter::Label catchesEnd = em.newLabel(), handler = em.newLabel();
        em.place(catchesEnd);
        f.exceptions.push_back(ExceptionInfo{});
        f.exceptionLabels.push_back({start, catchesEnd, handler});
        em.placeHandler(handler);
        restoreScopes(level);
        fc->exceptionReg = temp();
        em.setLocal(fc->exceptionReg);
        int k = int(fc->continuations.size());
        fc->continuations.push_back(Continuation{Continuation::Rethrow, 0, em.newLabel()});
        em.pushByte(int8_t(k));
        em.setLocal(fc->indexReg);
        em.branch(OP_jump, fc->entry);
        em.place(fc->entry);
        genStmt(s->finallyBody);
        if (em.live()) {
            // The continuations list is complete: every way into the finally block has been written.
            std::vector<Emitter::Label> cases;
            for (const Continuation& c : fc->continuations)
                cases.push_back(c.label);
            em.getLocal(fc->indexReg);
            em.op(OP_convert_i, 1, 1);
            em.lookupswitch(cases[0], cases);
            for (size_t i = 0; i < fc->continuations.size(); i++) {
                Continuation c = fc->continuations[i];
                em.place(c.label);
                if (c.kind == Continuation::Normal)
                    em.branch(OP_jump, after);
                else
                    emitContinuation(*fc, c);
            }
        }
        freeTemp(fc->exceptionReg);
        freeTemp(fc->indexReg);
        if (fc->continuations.size() > 127)
            error(s->loc, "too many ways out of one try statement");
    }
    em.place(after);
}

} // namespace

// ===================================================================== expressions
namespace {

std::string numberKey(double d) {
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    if (d == std::floor(d) && std::fabs(d) < 1e21) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[40];
    for (int prec = 1; prec <= 17; prec++) {
        snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (strtod(buf, nullptr) == d)
            break;
    }
    return buf;
}

void Compiler::coerceTo(ClassInfo* target, const TypeInfo& have) {
    if (!target || (have.cls == target && !have.classObject))
        return;
    Emitter& em = fn_->em;
    if (target == tInt_) em.op(OP_convert_i, 1, 1);
    else if (target == tUint_) em.op(OP_convert_u, 1, 1);
    else if (target == tNumber_) em.op(OP_convert_d, 1, 1);
    else if (target == tBoolean_) em.op(OP_convert_b, 1, 1);
    else if (target == tString_) em.op(OP_coerce_s, 1, 1);
    else if (target == tFloat_) em.op(OP_convert_f, 1, 1);
    else if (target == tVoid_ || target == tObject_) return;
    else em.opU(OP_coerce, typeMultiname(target), 1, 1);
}

TypeInfo Compiler::genNumber(double v, bool isInteger, bool isFloat) {
    Emitter& em = fn_->em;
    if (isFloat) {
        usesFloat_ = true;
        em.opU(OP_pushfloat, b_.floatConst(float(v)), 0, 1);
        return TypeInfo{tFloat_};
    }
    if (isInteger && v >= -128 && v <= 127 && !(v == 0 && std::signbit(v))) {
        em.pushByte(int8_t(v));
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= -32768 && v <= 32767 && !(v == 0 && std::signbit(v))) {
        em.opU(OP_pushshort, uint32_t(int32_t(v)) & 0xFFFF, 0, 1);
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= -2147483648.0 && v <= 2147483647.0) {
        em.opU(OP_pushint, b_.intConst(int32_t(v)), 0, 1);
        return TypeInfo{tInt_};
    }
    if (isInteger && v >= 0 && v <= 4294967295.0) {
        em.opU(OP_pushuint, b_.uintConst(uint32_t(v)), 0, 1);
        return TypeInfo{tUint_};
    }
    if (std::isnan(v)) {
        em.op(OP_pushnan, 0, 1);
        return TypeInfo{tNumber_};
    }
    em.opU(OP_pushdouble, b_.doubleConst(v), 0, 1);
    return TypeInfo{tNumber_};
}

// Resolves an identifier without writing code.
TypeInfo Compiler::resolveName(Expr* e, bool forCall, Ref* out) {
    (void)forCall;
    Ref& r = *out;
    FnCtx& f = *fn_;
    const std::string& name = e->str;
    if (e->a) {
        // ns::name
        Expr* q = e->a;
        NsVal ns;
        bool found = false;
        if (q->kind == EK::Ident && !q->a) {
            if (q->str == "public") {
                ns = pkgNs("");
                found = true;
            } else if (q->str == "private" && f.cls) {
                ns = f.cls->privateNs;
                found = true;
            } else if (q->str == "protected" && f.cls) {
                ns = f.isStatic ? f.cls->staticProtectedNs : f.cls->protectedNs;
                found = true;
            } else if (q->str == "internal" && f.unit) {
                ns = f.unit->internalNs;
                found = true;
            } else if (!q->anyName) {
                found = resolveNamespaceAttr(*f.unit, f.cls, q->str, ns);
            }
        }
        r.kind = Ref::Scope;
        if (q->anyName) {
            r.mn = b_.anyNamespace(name, e->attr);
            return TypeInfo{};
        }
        if (!found) {
            error(q->loc, "namespace " + q->str + " is not defined");
            r.mn = b_.multiname(name, openSet(), e->attr);
            return TypeInfo{};
        }
        r.mn = b_.qname(ns, name, e->attr);
        // A class member in that namespace gives the static type (and the
        // namespace with its API version mark, when it has one).
        if (f.cls) {
            auto range = f.cls->byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                if (sameNsIgnoringVersion(it->second->ns, ns)) {
                    r.member = it->second;
                    r.mn = b_.qname(it->second->ns, name, e->attr);
                    r.value.cls = it->second->type;
                    if (!it->second->isStatic && !f.parent &&
                        (f.role == FnRole::Method || f.role == FnRole::Constructor) && !f.isStatic) {
                        r.kind = Ref::Property;
                        r.viaThis = true;
                    }
                }
        }
        return r.value;
    }
    if (e->attr) {
        r.kind = Ref::Scope;
        r.mn = e->anyName ? b_.anyName(true) : b_.multiname(name, openSet(), true);
        return TypeInfo{};
    }
    // Locals of this function, then of enclosing functions.
    for (FnCtx* g = &f; g; g = g->parent) {
        const LocalVar* v = nullptr;
        for (size_t i = g->shadows.size(); i-- > 0;)
            if (g->shadows[i].first == name) {
                v = &g->shadows[i].second;
                break;
            }
        if (!v) {
            auto it = g->vars.find(name);
            if (it != g->vars.end())
                v = &it->second;
        }
        if (!v) {
            if (!g->selfName.empty() && g->selfName == name) {
                // Found on the scope object that holds the function itself.
                r.kind = Ref::Scope;
                r.mn = b_.qname(pkgNs(""), name);
                r.value.cls = tFunction_;
                return r.value;
            }
            continue;
        }
        if (g == &f) {
            if (f.withDepth > 0 && v->where != LocalVar::Register) {
                r.kind = Ref::Scope;
                r.mn = b_.multiname(name, openSet());
                return TypeInfo{};
            }
            r.isConst = v->isConst;
            r.type = v->type;
            r.value.cls = v->type;
            if (v->where == LocalVar::Register) {
                r.kind = Ref::Register;
                r.reg = v->reg;
            } else {
                r.kind = Ref::Slot;
                r.reg = v->where == LocalVar::ActivationSlot ? f.activationReg : v->reg;
                r.slot = v->slot;
            }
            return r.value;
        }
        // A variable of an enclosing function lives in its activation (or
        // catch scope), which is on this function's scope chain.
        r.kind = Ref::Scope;
        r.mn = b_.qname(pkgNs(""), name);
        r.value.cls = v->type;
        r.isConst = v->isConst;
        return r.value;
    }
    if (f.withDepth > 0) {
        r.kind = Ref::Scope;
        r.mn = b_.multiname(name, openSet());
        return TypeInfo{};
    }
    if (name == "undefined" || name == "NaN" || name == "Infinity") {
        r.kind = Ref::Scope;
        r.constant = name == "undefined" ? 1 : name == "NaN" ? 2 : 3;
        r.mn = b_.multiname(name, openSet());
        r.value.cls = name == "undefined" ? nullptr : tNumber_;
        return r.value;
    }
    std::vector<NsVal> open = openNamespaces();
    if (f.cls) {
        if (!f.isStatic) {
            ClassInfo* in = nullptr;
            if (Member* m = findMember(f.cls, name, false, open, &in)) {
                r.member = m;
                r.mn = b_.qname(in && in->isInterface ? in->interfaceNs : m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                r.isConst = m->kind == Member::Const;
                if (!f.parent && (f.role == FnRole::Method || f.role == FnRole::Constructor)) {
                    r.kind = Ref::Property;
                    r.viaThis = true;
                } else {
                    r.kind = Ref::Scope;
                }
                return r.value;
            }
        }
        for (ClassInfo* k = f.cls; k; k = k->base) {
            if (Member* m = findMember(k, name, true, open)) {
                r.member = m;
                r.kind = Ref::Scope;
                r.mn = b_.qname(m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                r.isConst = m->kind == Member::Const;
                return r.value;
            }
        }
        // A class object is an instance of Class: in static code the
        // members of Class (prototype, ...) are found on the class object.
        if (f.isStatic && tClass_ && !tClass_->phantom) {
            if (Member* m = findMember(tClass_, name, false, open)) {
                r.kind = Ref::Scope;
                r.mn = b_.qname(m->ns, name);
                r.value.cls = m->kind == Member::Method ? tFunction_ : m->type;
                return r.value;
            }
        }
    }
    if (f.unit) {
        std::vector<NsVal> used;
        for (FnCtx* g = &f; g; g = g->parent)
            used.insert(used.end(), g->used.begin(), g->used.end());
        if (f.cls)
            used.insert(used.end(), f.cls->used.begin(), f.cls->used.end());
        if (GlobalDef* d = findGlobal(*f.unit, name, e->loc, used)) {
            r.def = d;
            r.kind = Ref::Scope;
            r.mn = b_.qname(d->ns, name);
            r.isConst = d->kind == GlobalDef::Const || d->kind == GlobalDef::Class ||
                        d->kind == GlobalDef::Function || d->kind == GlobalDef::Namespace;
            switch (d->kind) {
            case GlobalDef::Class: r.value = TypeInfo{d->cls, true}; break;
            case GlobalDef::Function: r.value.cls = tFunction_; break;
            case GlobalDef::Namespace: r.value.cls = tNamespace_; break;
            default: r.value.cls = d->type; break;
            }
            return r.value;
        }
    }
    if (loose_) {
        // Without the builtin block, the builtin classes are known by name only.
        auto it = classByKey_.find(qualifiedKey(pkgNs(""), name));
        if (it != classByKey_.end() && it->second->phantom && !it->second->isVector) {
            r.kind = Ref::Scope;
            r.mn = b_.qname(pkgNs(""), name);
            r.value = TypeInfo{it->second, true};
            return r.value;
        }
    } else if (!(f.cls && f.cls->isDynamic && !f.isStatic)) {
        error(e->loc, "access of undefined property " + name);
    }
    r.kind = Ref::Scope;
    r.mn = b_.multiname(name, openSet());
    return TypeInfo{};
}

// The multiname of a member access (e.Member / e.Descendants); pushes the
// run-time namespace when the qualifier is not a known namespace.
uint32_t Compiler::nameMultiname(Expr* e, bool& runtimeName, bool& runtimeNs, TypeInfo objType,
                                 ClassInfo** memberType, Member** memberOut) {
    runtimeName = false;
    runtimeNs = false;
    *memberType = nullptr;
    *memberOut = nullptr;
    FnCtx& f = *fn_;
    if (e->b) {
        Expr* q = e->b;
        NsVal ns;
        bool found = false;
        if (q->kind == EK::Ident && !q->a && !q->anyName) {
            if (q->str == "public") {
                ns = pkgNs("");
                found = true;
            } else if (q->str == "private" && f.cls) {
                ns = f.cls->privateNs;
                found = true;
            } else if (q->str == "protected" && f.cls) {
                ns = f.cls->protectedNs;
                found = true;
            } else if (q->str == "internal" && f.unit) {
                ns = f.unit->internalNs;
                found = true;
            } else {
                found = resolveNamespaceAttr(*f.unit, f.cls, q->str, ns);
                if (!found) {
                    // A namespace held in a variable: qualified at run time
                    // (the verifier wants the value typed Namespace).
                    genExpr(q);
                    fn_->em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"), 1, 1);
                    runtimeNs = true;
                    return b_.rtqname(e->str, e->attr);
                }
            }
        } else if (q->anyName) {
            return b_.anyNamespace(e->str, e->attr);
        }
        if (!found) {
            genExpr(q);
            fn_->em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"), 1, 1);
            runtimeNs = true;
            return b_.rtqname(e->str, e->attr);
        }
        if (objType.cls) {
            auto range = objType.cls->byName.equal_range(e->str);
            for (auto it = range.first; it != range.second; ++it)
                if (sameNsIgnoringVersion(it->second->ns, ns)) {
                    *memberType = it->second->type;
                    *memberOut = it->second;
                    ns = it->second->ns;
                }
        }
        return b_.qname(ns, e->str, e->attr);
    }
    if (e->anyName)
        return b_.anyName(e->attr);
    if (e->attr)
        return b_.multiname(e->str, openSet(), true);
    if (objType.cls && !objType.cls->phantom) {
        std::vector<NsVal> open = openNamespaces();
        ClassInfo* in = nullptr;
        Member* m = findMember(objType.cls, e->str, objType.classObject, open, &in);
        if (m) {
            *memberType = m->kind == Member::Method ? nullptr : m->type;
            *memberOut = m;
            return b_.qname(in && in->isInterface ? in->interfaceNs : m->ns, e->str);
        }
        // A sealed class whose whole chain is known has no such property.
        bool known = !loose_ && !objType.classObject;
        for (ClassInfo* k = objType.cls; k && known; k = k->base)
            known = !k->phantom && !k->isDynamic;
        if (known)
            error(e->loc, "access of possibly undefined property " + e->str + " through a reference with static type " +
                              objType.cls->display);
    }
    return b_.multiname(e->str, openSet());
}

Compiler::Ref Compiler::lvalue(Expr* e) {
    Emitter& em = fn_->em;
    Ref r;
    switch (e->kind) {
    case EK::Ident: {
        if (runtimeQualifier(e)) {
            uint32_t t = pushRuntimeNamespace(e);
            r.kind = Ref::Property;
            r.mn = b_.rtqname(e->str, e->attr);
            em.getLocal(t);
            em.opU(OP_findproperty, r.mn, 1, 1);
            em.getLocal(t);
            r.rtParts = 1;
            r.baseCount = 2;
            r.temps.push_back(t);
            return r;
        }
        resolveName(e, false, &r);
        if (r.constant) {
            error(e->loc, "cannot assign to " + e->str);
            r.constant = 0;
        }
        if (r.member && r.member->kind == Member::Accessor && !r.member->hasSetter)
            error(e->loc, "property " + e->str + " is read-only");
        if (r.member && r.member->kind == Member::Method)
            error(e->loc, "cannot assign to the method " + e->str);
        if (r.isConst) {
            bool allowed = false;
            if (r.member && r.member->kind == Member::Const) {
                allowed = (r.member->isStatic && fn_->role == FnRole::ClassInit) ||
                          (!r.member->isStatic && fn_->role == FnRole::Constructor);
                r.initProperty = allowed;
            }
            if (!allowed)
                error(e->loc, "cannot assign to the constant " + e->str);
        }
        switch (r.kind) {
        case Ref::Register:
            r.baseCount = 0;
            break;
        case Ref::Slot:
            em.getLocal(r.reg);
            r.baseCount = 1;
            break;
        case Ref::Property:
            em.op(OP_getlocal0, 0, 1);
            r.baseCount = 1;
            break;
        default:
            em.opU(OP_findproperty, r.mn, 0, 1);
            r.kind = Ref::Property;
            r.baseCount = 1;
            break;
        }
        return r;
    }
    case EK::Member: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        r.mn = nameMultiname(e, rn, rns, ot, &mt, &m);
        r.kind = Ref::Property;
        r.rtParts = rns ? 1 : 0;
        r.baseCount = 1 + r.rtParts;
        r.type = mt;
        r.value.cls = mt;
        if (m && m->kind == Member::Accessor && !m->hasSetter)
            error(e->loc, "property " + e->str + " is read-only");
        if (m && m->kind == Member::Method)
            error(e->loc, "cannot assign to the method " + e->str);
        if (m && m->kind == Member::Const) {
            bool allowed = (m->isStatic && fn_->role == FnRole::ClassInit && m->owner == fn_->cls) ||
                           (!m->isStatic && fn_->role == FnRole::Constructor && m->owner == fn_->cls);
            if (!allowed)
                error(e->loc, "cannot assign to the constant " + e->str);
            r.initProperty = allowed;
        }
        return r;
    }
    case EK::Index: {
        TypeInfo ot = genExpr(e->a);
        (void)ot;
        genExpr(e->b);
        r.kind = Ref::Property;
        if (e->c) {
            NsVal ns;
            if (e->c->kind == EK::Ident && resolveNamespaceAttr(*fn_->unit, fn_->cls, e->c->str, ns))
                r.mn = b_.multinameL(b_.nsSet({ns}), e->attr);
            else
                r.mn = b_.multinameL(openSet(), e->attr);
        } else {
            r.mn = b_.multinameL(openSet(), e->attr);
        }
        r.rtParts = 1;
        r.baseCount = 2;
        return r;
    }
    case EK::SuperMember: {
        if (!fn_->cls || fn_->isStatic || !fn_->cls->base || fn_->parent ||
            (fn_->role != FnRole::Method && fn_->role != FnRole::Constructor))
            error(e->loc, "super is only available in instance methods of a class with a base class");
        em.op(OP_getlocal0, 0, 1);
        r.kind = Ref::Super;
        if (e->b) {
            genExpr(e->b);
            r.mn = b_.multinameL(openSet());
            r.rtParts = 1;
            r.baseCount = 2;
        } else {
            Member* m = fn_->cls && fn_->cls->base ? findMember(fn_->cls->base, e->str, false, openNamespaces()) : nullptr;
            r.mn = m ? b_.qname(m->ns, e->str) : b_.multiname(e->str, openSet());
            r.type = m ? m->type : nullptr;
            r.baseCount = 1;
        }
        return r;
    }
    default:
        error(e->loc, "invalid assignment target");
        genExpr(e);
        em.op(OP_pop, 1, 0);
        em.op(OP_pushnull, 0, 1);
        r.kind = Ref::Property;
        r.mn = b_.multiname("error", openSet());
        r.baseCount = 1;
        return r;
    }
}

void Compiler::dupBase(const Ref& rc) {
    Ref& r = const_cast<Ref&>(rc);
    Emitter& em = fn_->em;
    if (r.baseCount == 0)
        return;
    if (r.baseCount == 1) {
        em.op(OP_dup, 1, 2);
        return;
    }
    uint32_t t1 = temp(), t2 = temp();
    em.setLocal(t2);
    em.setLocal(t1);
    em.getLocal(t1);
    em.getLocal(t2);
    em.getLocal(t1);
    em.getLocal(t2);
    r.temps.push_back(t1);
    r.temps.push_back(t2);
}

TypeInfo Compiler::getRef(const Ref& r) {
    Emitter& em = fn_->em;
    switch (r.kind) {
    case Ref::Register:
        em.getLocal(r.reg);
        break;
    case Ref::Slot:
        em.opU(OP_getslot, r.slot, 1, 1);
        break;
    case Ref::Property:
        em.opU(OP_getproperty, r.mn, 1 + r.rtParts, 1);
        break;
    case Ref::Super:
        em.opU(OP_getsuper, r.mn, 1 + r.rtParts, 1);
        break;
    case Ref::Scope:
        em.opU(OP_getlex, r.mn, 0, 1);
        break;
    }
    return r.value.cls ? r.value : TypeInfo{r.type};
}

void Compiler::setRef(const Ref& r, const TypeInfo& valueType) {
    Emitter& em = fn_->em;
    switch (r.kind) {
    case Ref::Register:
        coerceTo(r.type, valueType);
        em.setLocal(r.reg);
        break;
    case Ref::Slot:
        em.opU(OP_setslot, r.slot, 2, 0);
        break;
    case Ref::Property:
        em.opU(r.initProperty ? OP_initproperty : OP_setproperty, r.mn, 2 + r.rtParts, 0);
        break;
    case Ref::Super:
        em.opU(OP_setsuper, r.mn, 2 + r.rtParts, 0);
        break;
    case Ref::Scope:
        error(SourceLoc{}, "internal compiler error: store to an unprepared name");
        break;
    }
}

void Compiler::releaseRef(const Ref& r) {
    for (uint32_t t : r.temps)
        freeTemp(t);
}

// ns::name whose qualifier is a value (a variable holding a Namespace)
// rather than a namespace definition: qualified at run time.
bool Compiler::runtimeQualifier(Expr* e) {
    if (e->kind != EK::Ident || !e->a)
        return false;
    Expr* q = e->a;
    if (q->kind != EK::Ident || q->a || q->anyName || q->attr)
        return false;
    if (q->str == "public" || q->str == "private" || q->str == "protected" || q->str == "internal")
        return false;
    NsVal ns;
    return !resolveNamespaceAttr(*fn_->unit, fn_->cls, q->str, ns);
}

// Evaluates the qualifier of e into a new temporary register (typed
// Namespace, as the verifier wants run-time namespaces).
uint32_t Compiler::pushRuntimeNamespace(Expr* e) {
    Emitter& em = fn_->em;
    genExpr(e->a);
    em.opU(OP_coerce, b_.qname(pkgNs(""), "Namespace"), 1, 1);
    uint32_t t = temp();
    em.setLocal(t);
    return t;
}

TypeInfo Compiler::genIdent(Expr* e) {
    Emitter& em = fn_->em;
    if (runtimeQualifier(e)) {
        uint32_t t = pushRuntimeNamespace(e);
        uint32_t mn = b_.rtqname(e->str, e->attr);
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn, 1, 1);
        em.getLocal(t);
        em.opU(OP_getproperty, mn, 2, 1);
        freeTemp(t);
        return TypeInfo{};
    }
    Ref r;
    TypeInfo t = resolveName(e, false, &r);
    if (r.constant == 1) {
        em.op(OP_pushundefined, 0, 1);
        return TypeInfo{};
    }
    if (r.constant == 2) {
        em.op(OP_pushnan, 0, 1);
        return TypeInfo{tNumber_};
    }
    if (r.constant == 3)
        return genNumber(INFINITY, false, false);
    switch (r.kind) {
    case Ref::Register:
        em.getLocal(r.reg);
        return t;
    case Ref::Slot:
        em.getLocal(r.reg);
        em.opU(OP_getslot, r.slot, 1, 1);
        return t;
    case Ref::Property:
        em.op(OP_getlocal0, 0, 1);
        em.opU(OP_getproperty, r.mn, 1, 1);
        return t;
    default:
        em.opU(OP_getlex, r.mn, 0, 1);
        return t;
    }
}

TypeInfo Compiler::genMember(Expr* e) {
    Emitter& em = fn_->em;
    switch (e->kind) {
    case EK::Member: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(e, rn, rns, ot, &mt, &m);
        em.opU(OP_getproperty, mn, 1 + (rns ? 1 : 0), 1);
        if (m && m->kind == Member::Method)
            return TypeInfo{tFunction_};
        return TypeInfo{mt};
    }
    case EK::Index: {
        Ref r = lvalue(e);
        TypeInfo t = getRef(r);
        releaseRef(r);
        return t;
    }
    case EK::Descendants: {
        TypeInfo ot = genExpr(e->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn;
        if (e->b || e->anyName || e->attr)
            mn = nameMultiname(e, rn, rns, TypeInfo{}, &mt, &m);
        else {
            mn = b_.multiname(e->str, openSet());
            rns = false;
        }
        (void)ot;
        em.opU(OP_getdescendants, mn, 1 + (rns ? 1 : 0), 1);
        return TypeInfo{tXMLList_};
    }
    case EK::SuperMember: {
        Ref r = lvalue(e);
        TypeInfo t = getRef(r);
        releaseRef(r);
        return t;
    }
    case EK::QualifiedRuntime: {
        // ns::[name]: looked up on the scope chain at run time.
        uint32_t mn = b_.multinameL(openSet(), e->attr);
        NsVal ns;
        if (e->a && e->a->kind == EK::Ident && resolveNamespaceAttr(*fn_->unit, fn_->cls, e->a->str, ns))
            mn = b_.multinameL(b_.nsSet({ns}));
        genExpr(e->b);
        uint32_t t = temp();
        em.setLocal(t);
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn, 1, 1);
        em.getLocal(t);
        em.opU(OP_getproperty, mn, 2, 1);
        freeTemp(t);
        return TypeInfo{};
    }
    default:
        return genExpr(e);
    }
}

} // namespace

namespace {

static bool isNumeric(const TypeInfo& t, ClassInfo* i, ClassInfo* u, ClassInfo* n, ClassInfo* f) {
    return !t.classObject && (t.cls == i || t.cls == u || t.cls == n || t.cls == f) && t.cls;
}

TypeInfo Compiler::genExpr(Expr* e, bool wantValue) {
    Emitter& em = fn_->em;
    TypeInfo t;
    switch (e->kind) {
    case EK::Call:
        return genCall(e, wantValue);
    case EK::Assign:
        return genAssign(e, wantValue);
    case EK::PreInc:
    case EK::PostInc:
        return genIncDec(e, wantValue);
    case EK::Comma:
        for (size_t i = 0; i + 1 < e->list.size(); i++)
            genExpr(e->list[i], false);
        return genExpr(e->list.back(), wantValue);
    case EK::SuperCall: {
        if (fn_->role != FnRole::Constructor || fn_->parent) {
            error(e->loc, "super() can only be called in a constructor");
        }
        if (fn_->cls && fn_->cls->base) {
            if (FunctionNode* ctor = constructorOf(fn_->cls->base))
                checkArgCount(ctor, uint32_t(e->list.size()), e->loc);
            else if (fn_->cls->base->external)
                checkArity(fn_->cls->base->ctorArity, fn_->cls->base->name, uint32_t(e->list.size()), e->loc);
        }
        em.op(OP_getlocal0, 0, 1);
        for (Expr* a : e->list)
            genExpr(a);
        em.opU(OP_constructsuper, uint32_t(e->list.size()), uint32_t(e->list.size()) + 1, 0);
        if (wantValue)
            em.op(OP_pushundefined, 0, 1);
        return TypeInfo{};
    }
    case EK::Number:
        t = genNumber(e->number, e->isInteger, e->isFloat);
        break;
    case EK::String:
        em.opU(OP_pushstring, b_.str(e->str), 0, 1);
        t.cls = tString_;
        break;
    case EK::True:
        em.op(OP_pushtrue, 0, 1);
        t.cls = tBoolean_;
        break;
    case EK::False:
        em.op(OP_pushfalse, 0, 1);
        t.cls = tBoolean_;
        break;
    case EK::Null:
        em.op(OP_pushnull, 0, 1);
        t.isNull = true;
        break;
    case EK::Undefined:
        em.op(OP_pushundefined, 0, 1);
        break;
    case EK::This:
        if (fn_->role == FnRole::ClassInit && !fn_->parent)
            t = TypeInfo{fn_->cls, true};
        else if (!fn_->parent && fn_->cls && (fn_->role == FnRole::Method || fn_->role == FnRole::Constructor))
            t = fn_->isStatic ? TypeInfo{fn_->cls, true} : TypeInfo{fn_->cls};
        em.op(OP_getlocal0, 0, 1);
        break;
    case EK::RegExp: {
        uint32_t mn = b_.qname(pkgNs(""), "RegExp");
        em.opU(OP_findpropstrict, mn, 0, 1);
        em.opU(OP_pushstring, b_.str(e->str), 0, 1);
        em.opU(OP_pushstring, b_.str(e->flags), 0, 1);
        em.opUU(OP_constructprop, mn, 2, 3, 1);
        t.cls = tRegExp_;
        break;
    }
    case EK::Array:
        for (Expr* x : e->list) {
            if (x)
                genExpr(x);
            else
                em.op(OP_pushundefined, 0, 1);
        }
        em.opU(OP_newarray, uint32_t(e->list.size()), int(e->list.size()), 1);
        t.cls = tArray_;
        break;
    case EK::Object:
        for (size_t i = 0; i + 1 < e->list.size(); i += 2) {
            Expr* k = e->list[i];
            std::string key = k->kind == EK::Number ? numberKey(k->number) : k->str;
            em.opU(OP_pushstring, b_.str(key), 0, 1);
            genExpr(e->list[i + 1]);
        }
        em.opU(OP_newobject, uint32_t(e->list.size() / 2), int(e->list.size()), 1);
        t.cls = tObject_;
        break;
    case EK::Function:
        t = genFunctionExpr(e);
        break;
    case EK::Ident:
        t = genIdent(e);
        break;
    case EK::Member:
    case EK::Index:
    case EK::Descendants:
    case EK::SuperMember:
    case EK::QualifiedRuntime:
        t = genMember(e);
        break;
    case EK::Filter:
        t = genFilter(e);
        break;
    case EK::New:
        t = genNew(e);
        break;
    case EK::Unary:
        t = genUnary(e);
        break;
    case EK::Binary:
        t = genBinary(e);
        break;
    case EK::Logical:
        t = genLogical(e);
        break;
    case EK::Conditional: {
        Emitter::Label elseL = em.newLabel(), end = em.newLabel();
        genCondJump(e->a, false, elseL);
        TypeInfo t1 = genExpr(e->b);
        em.branch(OP_jump, end);
        em.place(elseL);
        TypeInfo t2 = genExpr(e->c);
        em.place(end);
        if (t1.cls == t2.cls && t1.classObject == t2.classObject)
            t = t1;
        break;
    }
    case EK::Xml:
        t = genXml(e);
        break;
    case EK::VectorLit:
    case EK::TypeApply:
        t = genVectorExpr(e);
        break;
    }
    if (!wantValue)
        em.op(OP_pop, 1, 0);
    return t;
}


FunctionNode* Compiler::constructorOf(ClassInfo* c) {
    if (!c || !c->node || c->isInterface)
        return nullptr;
    for (Stmt* s : c->node->members)
        if (s->kind == SK::Function && s->fn->name == c->name && s->fn->accessor == FnKind::Normal &&
            !(s->attrs && s->attrs->isStatic))
            return s->fn;
    // The default constructor takes nothing.
    static FunctionNode none;
    none.name = c->name;
    return &none;
}

void Compiler::checkArgCount(FunctionNode* fnode, uint32_t argc, const SourceLoc& loc) {
    Arity a;
    a.known = true;
    for (const Param& p : fnode->params) {
        if (p.rest) {
            a.extra = true;
            continue;
        }
        a.max++;
        if (!p.init)
            a.required++;
    }
    a.extra |= fnode->usesArguments;
    checkArity(a, fnode->name, argc, loc);
}

// A literal number, string or Boolean stored where its type can never be
// converted implicitly: the strict-mode error of the language. Only literals
// are judged, so no valid program is refused.
void Compiler::checkLiteralCoercion(ClassInfo* target, Expr* value) {
    if (!target || !value || target == tObject_ || target == tBoolean_ || target == tVoid_)
        return;
    ClassInfo* source = nullptr;
    switch (value->kind) {
    case EK::Number: source = value->isFloat ? tFloat_ : (value->isInteger ? tInt_ : tNumber_); break;
    case EK::String: source = tString_; break;
    case EK::True: case EK::False: source = tBoolean_; break;
    default: return;
    }
    bool numericTarget = target == tInt_ || target == tUint_ || target == tNumber_ || target == tFloat_;
    bool ok;
    if (numericTarget)
        ok = source != tString_ && source != tBoolean_;
    else
        ok = target == source;
    if (!ok)
        error(value->loc, "implicit coercion of a value of type " + source->name + " to an unrelated type " +
                              target->display);
}

void Compiler::checkCallLiterals(FunctionNode* fnode, UnitCtx* unit, const std::vector<Expr*>& args) {
    if (!unit)
        return;
    size_t i = 0;
    for (const Param& p : fnode->params) {
        if (p.rest || i >= args.size())
            break;
        if (p.type && !p.type->any)
            checkLiteralCoercion(resolveTypeName(*unit, p.type, false), args[i]);
        i++;
    }
}

void Compiler::checkArity(const Arity& a, const std::string& name, uint32_t argc, const SourceLoc& loc) {
    if (!a.known)
        return;
    if (argc < a.required || (!a.extra && argc > a.max)) {
        std::string expected = a.required == a.max ? std::to_string(a.required)
                                                   : std::to_string(a.required) + " to " + std::to_string(a.max);
        if (a.extra)
            expected = "at least " + std::to_string(a.required);
        error(loc, "wrong number of arguments to " + name + ": expected " + expected + ", got " + std::to_string(argc));
    }
}

// Vector literals and Vector.<T> type applications; kept out of genExpr so
// that its frame stays small (expressions recurse through it).
TypeInfo Compiler::genVectorExpr(Expr* e) {
    Emitter& em = fn_->em;
    TypeInfo t;
    if (e->kind == EK::VectorLit) {
        ClassInfo* elem = resolveType(*fn_->unit, e->type);
        em.opU(OP_getlex, b_.qname(pkgNs("__AS3__.vec"), "Vector"), 0, 1);
        if (elem)
            em.opU(OP_getlex, typeMultiname(elem), 0, 1);
        else
            em.op(OP_pushnull, 0, 1);
        em.opU(OP_applytype, 1, 2, 1);
        em.opU(OP_construct, 0, 1, 1);
        uint32_t mn = b_.multinameL(b_.nsSet({pkgNs("")}));
        for (size_t i = 0; i < e->list.size(); i++) {
            em.op(OP_dup, 1, 2);
            genNumber(double(i), true, false);
            genExpr(e->list[i]);
            em.opU(OP_setproperty, mn, 3, 0);
        }
        TypeExpr te;
        te.name = "Vector";
        te.param = e->type;
        te.loc = e->loc;
        t.cls = resolveTypeName(*fn_->unit, &te, false);
        return t;
    }
    {
        genExpr(e->a);
        ClassInfo* p = resolveType(*fn_->unit, e->type);
        if (p)
            em.opU(OP_getlex, typeMultiname(p), 0, 1);
        else
            em.op(OP_pushnull, 0, 1);
        em.opU(OP_applytype, 1, 2, 1);
        TypeExpr te;
        te.name = "Vector";
        te.param = e->type;
        te.loc = e->loc;
        if (e->a->kind == EK::Ident && e->a->str == "Vector")
            t = TypeInfo{resolveTypeName(*fn_->unit, &te, false), true};
        return t;
    }
}

TypeInfo Compiler::genFunctionExpr(Expr* e) {
    Emitter& em = fn_->em;
    FunctionNode* fnode = e->fn;
    if (fnode->name.empty()) {
        uint32_t m = compileFunction(fnode, FnRole::Closure, fn_->cls, fn_->isStatic, fn_->unit, "",
                                     fn_->outerDepth + em.scope());
        em.opU(OP_newfunction, m, 0, 1);
        return TypeInfo{tFunction_};
    }
    // A named function expression sees its own name: it is a property of a
    // scope object that sits between the function and its surroundings.
    uint32_t holder = temp();
    em.opU(OP_newobject, 0, 0, 1);
    em.op(OP_dup, 1, 2);
    em.setLocal(holder);
    em.pushScope(true);
    fn_->scopes.push_back({ScopeEntry::With, holder});
    pendingSelfName_ = fnode->name;
    uint32_t m = compileFunction(fnode, FnRole::Closure, fn_->cls, fn_->isStatic, fn_->unit, fnode->name,
                                 fn_->outerDepth + em.scope());
    em.opU(OP_newfunction, m, 0, 1);
    em.op(OP_dup, 1, 2);
    em.getLocal(holder);
    em.op(OP_swap, 2, 2);
    em.opU(OP_setproperty, b_.qname(pkgNs(""), fnode->name), 2, 0);
    fn_->scopes.pop_back();
    em.popScope();
    freeTemp(holder);
    return TypeInfo{tFunction_};
}

TypeInfo Compiler::genCall(Expr* e, bool wantValue) {
    Emitter& em = fn_->em;
    Expr* callee = e->a;
    uint32_t argc = uint32_t(e->list.size());
    auto args = [&]() {
        for (Expr* a : e->list)
            genExpr(a);
    };
    auto callProp = [&](uint32_t mn, int extraPops) {
        if (wantValue)
            em.opUU(OP_callproperty, mn, argc, int(argc) + 1 + extraPops, 1);
        else
            em.opUU(OP_callpropvoid, mn, argc, int(argc) + 1 + extraPops, 0);
    };
    TypeInfo result;
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr && runtimeQualifier(callee)) {
        uint32_t t = pushRuntimeNamespace(callee);
        uint32_t mn = b_.rtqname(callee->str);
        em.getLocal(t);
        em.opU(OP_findpropstrict, mn, 1, 1);
        em.getLocal(t);
        args();
        callProp(mn, 1);
        freeTemp(t);
        return result;
    }
    // Attribute names cannot be called by name (the verifier refuses
    // callproperty with them): they are read, then called.
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr) {
        Ref r;
        TypeInfo ct = resolveName(callee, true, &r);
        if (r.constant) {
            genIdent(callee);
            em.op(OP_pushnull, 0, 1);
            args();
            em.opU(OP_call, argc, int(argc) + 2, 1);
            if (!wantValue)
                em.op(OP_pop, 1, 0);
            return TypeInfo{};
        }
        // Conversions by the builtin classes.
        if (ct.classObject && argc == 1 && r.kind == Ref::Scope) {
            uint8_t conv = 0;
            if (ct.cls == tInt_) conv = OP_convert_i;
            else if (ct.cls == tUint_) conv = OP_convert_u;
            else if (ct.cls == tNumber_) conv = OP_convert_d;
            else if (ct.cls == tBoolean_) conv = OP_convert_b;
            else if (ct.cls == tString_) conv = OP_convert_s;
            else if (ct.cls == tFloat_) {
                conv = OP_convert_f;
                usesFloat_ = true;
            }
            if (conv) {
                genExpr(e->list[0]);
                em.op(conv, 1, 1);
                if (!wantValue)
                    em.op(OP_pop, 1, 0);
                return TypeInfo{ct.cls};
            }
        }
        if (r.member && r.member->kind == Member::Method && r.member->fn) {
            checkArgCount(r.member->fn, argc, e->loc);
            checkCallLiterals(r.member->fn, r.member->owner ? r.member->owner->unit : nullptr, e->list);
        }
        else if (r.member && r.member->kind == Member::Method)
            checkArity(r.member->arity, r.member->name, argc, e->loc);
        else if (r.def && r.def->kind == GlobalDef::Function && r.def->decl && r.def->decl->fn) {
            checkArgCount(r.def->decl->fn, argc, e->loc);
            checkCallLiterals(r.def->decl->fn, r.def->unit, e->list);
        }
        else if (r.def && r.def->kind == GlobalDef::Function)
            checkArity(r.def->arity, r.def->name, argc, e->loc);
        if (ct.classObject)
            result.cls = ct.cls;
        else if (r.member && r.member->kind == Member::Method)
            result.cls = r.member->type;
        else if (r.def && r.def->kind == GlobalDef::Function && r.def->decl && r.def->decl->fn &&
                 r.def->decl->fn->returnType && !r.def->decl->fn->returnType->isVoid && r.def->unit)
            result.cls = resolveTypeName(*r.def->unit, r.def->decl->fn->returnType, false);
        switch (r.kind) {
        case Ref::Register:
        case Ref::Slot:
            if (r.kind == Ref::Register)
                em.getLocal(r.reg);
            else {
                em.getLocal(r.reg);
                em.opU(OP_getslot, r.slot, 1, 1);
            }
            em.op(OP_pushnull, 0, 1);
            args();
            em.opU(OP_call, argc, int(argc) + 2, 1);
            if (!wantValue)
                em.op(OP_pop, 1, 0);
            return result;
        case Ref::Property:
            em.op(OP_getlocal0, 0, 1);
            args();
            callProp(r.mn, 0);
            return result;
        default:
            em.opU(OP_findpropstrict, r.mn, 0, 1);
            args();
            callProp(r.mn, 0);
            return result;
        }
    }
    if ((callee->kind == EK::Member || callee->kind == EK::Descendants) && !callee->parenthesized &&
        !(callee->kind == EK::Member && callee->attr)) {
        if (callee->kind == EK::Descendants) {
            genMember(callee);
            em.op(OP_pushnull, 0, 1);
            args();
            em.opU(OP_call, argc, int(argc) + 2, 1);
            if (!wantValue)
                em.op(OP_pop, 1, 0);
            return TypeInfo{};
        }
        TypeInfo ot = genExpr(callee->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(callee, rn, rns, ot, &mt, &m);
        if (m && m->kind == Member::Method && m->fn) {
            checkArgCount(m->fn, argc, e->loc);
            checkCallLiterals(m->fn, m->owner ? m->owner->unit : nullptr, e->list);
        } else if (m && m->kind == Member::Method)
            checkArity(m->arity, m->name, argc, e->loc);
        args();
        callProp(mn, rns ? 1 : 0);
        if (m && m->kind == Member::Method)
            result.cls = m->type;
        return result;
    }
    if (callee->kind == EK::Index && !callee->parenthesized && !callee->attr) {
        genExpr(callee->a);
        genExpr(callee->b);
        args();
        callProp(b_.multinameL(openSet()), 1);
        return result;
    }
    if (callee->kind == EK::SuperMember) {
        if (!fn_->cls || fn_->isStatic || !fn_->cls->base || fn_->parent ||
            (fn_->role != FnRole::Method && fn_->role != FnRole::Constructor))
            error(callee->loc, "super is only available in instance methods of a class with a base class");
        em.op(OP_getlocal0, 0, 1);
        uint32_t mn;
        int extra = 0;
        if (callee->b) {
            genExpr(callee->b);
            mn = b_.multinameL(openSet());
            extra = 1;
        } else {
            Member* m = fn_->cls && fn_->cls->base ? findMember(fn_->cls->base, callee->str, false, openNamespaces()) : nullptr;
            mn = m ? b_.qname(m->ns, callee->str) : b_.multiname(callee->str, openSet());
            if (m && m->kind == Member::Method)
                result.cls = m->type;
        }
        args();
        if (wantValue)
            em.opUU(OP_callsuper, mn, argc, int(argc) + 1 + extra, 1);
        else
            em.opUU(OP_callsupervoid, mn, argc, int(argc) + 1 + extra, 0);
        return result;
    }
    genExpr(callee);
    em.op(OP_pushnull, 0, 1);
    args();
    em.opU(OP_call, argc, int(argc) + 2, 1);
    if (!wantValue)
        em.op(OP_pop, 1, 0);
    return result;
}

TypeInfo Compiler::genNew(Expr* e) {
    Emitter& em = fn_->em;
    Expr* callee = e->a;
    uint32_t argc = uint32_t(e->list.size());
    auto args = [&]() {
        for (Expr* a : e->list)
            genExpr(a);
    };
    if (callee->kind == EK::Ident && !callee->parenthesized && !callee->attr) {
        Ref r;
        TypeInfo ct = resolveName(callee, true, &r);
        TypeInfo result;
        if (ct.classObject)
            result.cls = ct.cls;
        if (ct.classObject && ct.cls) {
            if (ct.cls->isInterface)
                error(callee->loc, "an interface cannot be instantiated");
            else if (FunctionNode* ctor = constructorOf(ct.cls))
                checkArgCount(ctor, argc, e->loc);
            else if (ct.cls->external)
                checkArity(ct.cls->ctorArity, ct.cls->name, argc, e->loc);
        }
        if (r.kind == Ref::Scope && !r.constant) {
            em.opU(OP_findpropstrict, r.mn, 0, 1);
            args();
            em.opUU(OP_constructprop, r.mn, argc, int(argc) + 1, 1);
            return result;
        }
        if (r.kind == Ref::Property) {
            em.op(OP_getlocal0, 0, 1);
            args();
            em.opUU(OP_constructprop, r.mn, argc, int(argc) + 1, 1);
            return result;
        }
        genIdent(callee);
        args();
        em.opU(OP_construct, argc, int(argc) + 1, 1);
        return result;
    }
    if (callee->kind == EK::Member && !callee->parenthesized && !callee->attr) {
        TypeInfo ot = genExpr(callee->a);
        bool rn, rns;
        ClassInfo* mt;
        Member* m;
        uint32_t mn = nameMultiname(callee, rn, rns, ot, &mt, &m);
        args();
        em.opUU(OP_constructprop, mn, argc, int(argc) + 1 + (rns ? 1 : 0), 1);
        return TypeInfo{};
    }
    TypeInfo ct = genExpr(callee);
    args();
    em.opU(OP_construct, argc, int(argc) + 1, 1);
    return ct.classObject ? TypeInfo{ct.cls} : TypeInfo{};
}

static uint8_t binaryOpcode(Tok op) {
    switch (op) {
    case Tok::Plus: case Tok::PlusAssign: return OP_add;
    case Tok::Minus: case Tok::MinusAssign: return OP_subtract;
    case Tok::Star: case Tok::StarAssign: return OP_multiply;
    case Tok::Slash: case Tok::SlashAssign: return OP_divide;
    case Tok::Percent: case Tok::PercentAssign: return OP_modulo;
    case Tok::Shl: case Tok::ShlAssign: return OP_lshift;
    case Tok::Shr: case Tok::ShrAssign: return OP_rshift;
    case Tok::UShr: case Tok::UShrAssign: return OP_urshift;
    case Tok::Amp: case Tok::AmpAssign: return OP_bitand;
    case Tok::Pipe: case Tok::PipeAssign: return OP_bitor;
    case Tok::Caret: case Tok::CaretAssign: return OP_bitxor;
    case Tok::Eq: case Tok::Ne: return OP_equals;
    case Tok::StrictEq: case Tok::StrictNe: return OP_strictequals;
    case Tok::Lt: return OP_lessthan;
    case Tok::Gt: return OP_greaterthan;
    case Tok::Le: return OP_lessequals;
    case Tok::Ge: return OP_greaterequals;
    case Tok::KwInstanceof: return OP_instanceof;
    case Tok::KwIn: return OP_in;
    default: return 0;
    }
}

TypeInfo Compiler::genBinary(Expr* e) {
    Emitter& em = fn_->em;
    if (e->op == Tok::KwIs || e->op == Tok::KwAs) {
        genExpr(e->a);
        // A type named statically gets istype/astype; anything else the late forms.
        Expr* rhs = e->b;
        if (rhs->kind == EK::Ident && !rhs->a && !rhs->attr) {
            Ref r;
            TypeInfo ct = resolveName(rhs, false, &r);
            if (ct.classObject && r.kind == Ref::Scope && !r.constant) {
                em.opU(e->op == Tok::KwIs ? OP_istype : OP_astype, typeMultiname(ct.cls), 1, 1);
                return e->op == Tok::KwIs ? TypeInfo{tBoolean_} : TypeInfo{ct.cls};
            }
        }
        genExpr(rhs);
        em.op(e->op == Tok::KwIs ? OP_istypelate : OP_astypelate, 2, 1);
        return e->op == Tok::KwIs ? TypeInfo{tBoolean_} : TypeInfo{};
    }
    TypeInfo a = genExpr(e->a);
    TypeInfo b = genExpr(e->b);
    uint8_t op = binaryOpcode(e->op);
    em.op(op, 2, 1);
    if (e->op == Tok::Ne || e->op == Tok::StrictNe)
        em.op(OP_not, 1, 1);
    switch (op) {
    case OP_add:
        if ((a.cls == tString_ && !a.classObject) || (b.cls == tString_ && !b.classObject))
            return TypeInfo{tString_};
        if (a.cls == tFloat_ && b.cls == tFloat_)
            return TypeInfo{tFloat_};
        if (isNumeric(a, tInt_, tUint_, tNumber_, tFloat_) && isNumeric(b, tInt_, tUint_, tNumber_, tFloat_))
            return TypeInfo{tNumber_};
        return TypeInfo{};
    case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo:
        if (a.cls == tFloat_ && b.cls == tFloat_)
            return TypeInfo{tFloat_};
        return TypeInfo{tNumber_};
    case OP_lshift: case OP_rshift: case OP_bitand: case OP_bitor: case OP_bitxor:
        return TypeInfo{tInt_};
    case OP_urshift:
        return TypeInfo{tUint_};
    default:
        return TypeInfo{tBoolean_};
    }
}

TypeInfo Compiler::genLogical(Expr* e) {
    Emitter& em = fn_->em;
    Emitter::Label end = em.newLabel();
    TypeInfo a = genExpr(e->a);
    em.op(OP_dup, 1, 2);
    em.branch(e->op == Tok::AndAnd ? OP_iffalse : OP_iftrue, end);
    em.op(OP_pop, 1, 0);
    TypeInfo b = genExpr(e->b);
    em.place(end);
    if (a.cls == b.cls && a.classObject == b.classObject)
        return a;
    return TypeInfo{};
}

TypeInfo Compiler::genUnary(Expr* e) {
    Emitter& em = fn_->em;
    switch (e->op) {
    case Tok::Minus: {
        TypeInfo t = genExpr(e->a);
        em.op(OP_negate, 1, 1);
        return TypeInfo{t.cls == tFloat_ ? tFloat_ : tNumber_};
    }
    case Tok::Plus: {
        TypeInfo t = genExpr(e->a);
        if (isNumeric(t, tInt_, tUint_, tNumber_, tFloat_))
            return t;
        em.op(OP_convert_d, 1, 1);
        return TypeInfo{tNumber_};
    }
    case Tok::Bang:
        genExpr(e->a);
        em.op(OP_not, 1, 1);
        return TypeInfo{tBoolean_};
    case Tok::Tilde:
        genExpr(e->a);
        em.op(OP_bitnot, 1, 1);
        return TypeInfo{tInt_};
    case Tok::KwVoid:
        genExpr(e->a, false);
        em.op(OP_pushundefined, 0, 1);
        return TypeInfo{};
    case Tok::KwTypeof: {
        Expr* a = e->a;
        if (a->kind == EK::Ident && !a->a && !a->attr) {
            // An undefined name gives "undefined" rather than an error.
            Ref r;
            resolveName(a, false, &r);
            if (r.kind == Ref::Scope && !r.constant) {
                em.opU(OP_findproperty, r.mn, 0, 1);
                em.opU(OP_getproperty, r.mn, 1, 1);
            } else {
                genIdent(a);
            }
        } else {
            genExpr(a);
        }
        em.op(OP_typeof, 1, 1);
        return TypeInfo{tString_};
    }
    case Tok::KwDelete: {
        Expr* a = e->a;
        switch (a->kind) {
        case EK::Member: {
            TypeInfo ot = genExpr(a->a);
            bool rn, rns;
            ClassInfo* mt;
            Member* m;
            uint32_t mn = nameMultiname(a, rn, rns, ot, &mt, &m);
            em.opU(OP_deleteproperty, mn, 1 + (rns ? 1 : 0), 1);
            return TypeInfo{tBoolean_};
        }
        case EK::Index:
            genExpr(a->a);
            genExpr(a->b);
            em.opU(OP_deleteproperty, b_.multinameL(openSet(), a->attr), 2, 1);
            return TypeInfo{tBoolean_};
        case EK::Ident: {
            Ref r;
            resolveName(a, false, &r);
            if (r.kind == Ref::Scope && !r.constant) {
                em.opU(OP_findproperty, r.mn, 0, 1);
                em.opU(OP_deleteproperty, r.mn, 1, 1);
            } else if (r.kind == Ref::Property) {
                em.op(OP_getlocal0, 0, 1);
                em.opU(OP_deleteproperty, r.mn, 1, 1);
            } else {
                em.op(OP_pushfalse, 0, 1);
            }
            return TypeInfo{tBoolean_};
        }
        case EK::Descendants:
            error(a->loc, "descendants cannot be deleted");
            em.op(OP_pushfalse, 0, 1);
            return TypeInfo{tBoolean_};
        default:
            genExpr(a, false);
            em.op(OP_pushtrue, 0, 1);
            return TypeInfo{tBoolean_};
        }
    }
    default:
        error(e->loc, "internal compiler error: unknown unary operator");
        em.op(OP_pushundefined, 0, 1);
        return TypeInfo{};
    }
}

TypeInfo Compiler::genAssign(Expr* e, bool wantValue) {
    Emitter& em = fn_->em;
    Ref r = lvalue(e->a);
    TypeInfo vt;
    if (e->op == Tok::Assign) {
        checkLiteralCoercion(r.type ? r.type : r.value.cls, e->b);
        vt = genExpr(e->b);
    } else if (e->op == Tok::AndAndAssign || e->op == Tok::OrOrAssign) {
        dupBase(r);
        getRef(r);
        Emitter::Label keep = em.newLabel();
        em.op(OP_dup, 1, 2);
        em.branch(e->op == Tok::AndAndAssign ? OP_iffalse : OP_iftrue, keep);
        em.op(OP_pop, 1, 0);
        genExpr(e->b);
        em.place(keep);
    } else {
        dupBase(r);
        TypeInfo old = getRef(r);
        TypeInfo rhs = genExpr(e->b);
        em.op(binaryOpcode(e->op), 2, 1);
        if (e->op == Tok::PlusAssign)
            vt = (old.cls == tString_ || rhs.cls == tString_) ? TypeInfo{tString_} : TypeInfo{};
        else if (e->op == Tok::UShrAssign)
            vt = TypeInfo{tUint_};
        else if (e->op >= Tok::ShlAssign || e->op == Tok::AmpAssign || e->op == Tok::PipeAssign ||
                 e->op == Tok::CaretAssign)
            vt = TypeInfo{tInt_};
        else
            vt = TypeInfo{tNumber_};
    }
    if (!wantValue) {
        setRef(r, vt);
        releaseRef(r);
        return TypeInfo{};
    }
    if (r.kind == Ref::Register) {
        coerceTo(r.type, vt);
        em.op(OP_dup, 1, 2);
        em.setLocal(r.reg);
        releaseRef(r);
        return r.type ? TypeInfo{r.type} : vt;
    }
    uint32_t t = temp();
    em.op(OP_dup, 1, 2);
    em.setLocal(t);
    setRef(r, vt);
    em.getLocal(t);
    freeTemp(t);
    releaseRef(r);
    return vt;
}

TypeInfo Compiler::genIncDec(Expr* e, bool wantValue) {
    Emitter& em = fn_->em;
    bool inc = e->op == Tok::PlusPlus;
    bool post = e->kind == EK::PostInc;
    Ref r = lvalue(e->a);
    ClassInfo* t = r.type;
    bool isInt = t == tInt_;
    if (r.kind == Ref::Register && !wantValue && (isInt || !t)) {
        em.opU(isInt ? (inc ? OP_inclocal_i : OP_declocal_i) : (inc ? OP_inclocal : OP_declocal), r.reg, 0, 0);
        return TypeInfo{};
    }
    dupBase(r);
    getRef(r);
    if (!isInt && t != tNumber_)
        em.op(OP_convert_d, 1, 1);
    uint32_t saved = 0;
    if (wantValue && post) {
        em.op(OP_dup, 1, 2);
        saved = temp();
        em.setLocal(saved);
    }
    em.op(isInt ? (inc ? OP_increment_i : OP_decrement_i) : (inc ? OP_increment : OP_decrement), 1, 1);
    TypeInfo vt{isInt ? tInt_ : tNumber_};
    if (r.kind == Ref::Register && t && t != tInt_ && t != tNumber_)
        coerceTo(t, vt);
    if (wantValue && !post) {
        em.op(OP_dup, 1, 2);
        saved = temp();
        em.setLocal(saved);
    }
    setRef(r, vt);
    releaseRef(r);
    if (wantValue) {
        em.getLocal(saved);
        freeTemp(saved);
    }
    return vt;
}

TypeInfo Compiler::genXml(Expr* e) {
    Emitter& em = fn_->em;
    uint32_t mn = b_.qname(pkgNs(""), e->xmlList ? "XMLList" : "XML");
    em.opU(OP_findpropstrict, mn, 0, 1);
    std::vector<XmlPart> parts = e->xml;
    if (e->xmlList && !parts.empty()) {
        // The XMLList constructor takes the content between <> and </>.
        if (!parts.front().expr && parts.front().text.compare(0, 2, "<>") == 0)
            parts.front().text.erase(0, 2);
        if (!parts.back().expr && parts.back().text.size() >= 3 &&
            parts.back().text.compare(parts.back().text.size() - 3, 3, "</>") == 0)
            parts.back().text.erase(parts.back().text.size() - 3);
    }
    bool first = true;
    for (const XmlPart& p : parts) {
        if (p.expr) {
            genExpr(p.expr);
            if (p.context == XmlPart::Element)
                em.op(OP_esc_xelem, 1, 1);
            else if (p.context == XmlPart::Attribute)
                em.op(OP_esc_xattr, 1, 1);
            else
                em.op(OP_convert_s, 1, 1);
        } else {
            em.opU(OP_pushstring, b_.str(p.text), 0, 1);
        }
        if (!first)
            em.op(OP_add, 2, 1);
        first = false;
    }
    if (first)
        em.opU(OP_pushstring, b_.str(""), 0, 1);
    em.opUU(OP_constructprop, mn, 1, 2, 1);
    return TypeInfo{e->xmlList ? tXMLList_ : tXML_};
}

TypeInfo Compiler::genFilter(Expr* e) {
    Emitter& em = fn_->em;
    uint32_t list = temp(), index = temp(), result = temp(), item = temp(), count = temp();
    genExpr(e->a);
    em.op(OP_checkfilter, 1, 1);
    em.setLocal(list);
    uint32_t xmlList = b_.qname(pkgNs(""), "XMLList");
    em.opU(OP_findpropstrict, xmlList, 0, 1);
    em.opU(OP_pushstring, b_.str(""), 0, 1);
    em.opUU(OP_constructprop, xmlList, 1, 2, 1);
    em.setLocal(result);
    em.pushByte(0);
    em.setLocal(index);
    em.pushByte(0);
    em.setLocal(count);
    Emitter::Label body = em.newLabel(), check = em.newLabel(), skip = em.newLabel();
    int stack = em.stack(), scope = em.scope();
    em.branch(OP_jump, check);
    em.placeLoopHead(body, stack, scope);
    em.getLocal(list);
    em.getLocal(index);
    em.op(OP_nextvalue, 2, 1);
    em.op(OP_dup, 1, 2);
    em.setLocal(item);
    em.pushScope(true);
    fn_->scopes.push_back({ScopeEntry::With, item});
    fn_->withDepth++;
    genCondJump(e->b, false, skip);
    em.getLocal(result);
    em.getLocal(count);
    em.getLocal(item);
    em.opU(OP_setproperty, b_.multinameL(b_.nsSet({pkgNs("")})), 3, 0);
    em.opU(OP_inclocal_i, count, 0, 0);
    em.place(skip);
    fn_->withDepth--;
    fn_->scopes.pop_back();
    em.popScope();
    em.place(check);
    em.opUU(OP_hasnext2, list, index, 0, 1);
    em.branch(OP_iftrue, body);
    em.getLocal(result);
    freeTemp(list);
    freeTemp(index);
    freeTemp(item);
    freeTemp(count);
    freeTemp(result);
    return TypeInfo{tXMLList_};
}

} // namespace

bool compileProgram(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                    std::vector<uint8_t>& out, Diagnostics& diags, const CompileOptions& options) {
    Compiler c(diags, options);
    bool ok = c.run(sources, deps, out);
    diags.sortByPosition();
    return ok;
}

} // namespace tuvo::as3c
