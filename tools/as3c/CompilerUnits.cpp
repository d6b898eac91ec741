// Output structure: scripts, classes and method signatures.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

// Appends one metadata entry per node to the output file and returns their positions there, in
// order, for a trait to refer to. An item written without a key gets key index 0 in place of a
// pooled string.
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

// Counts the classes above c, not c itself: for C extends B, B extends A and A without a base it
// is 2. The limit of 1000 ends the walk if the base links form a circle; the chain built in
// compileScript stops at the same number, so scopes pushed and scopes counted agree.
int Compiler::ancestorCount(ClassInfo* c) {
    int n = 0;
    for (ClassInfo* k = c->base; k && n < 1000; k = k->base)
        n++;
    return n;
}

// Adds a method entry without a body and returns its index. f(a, b = 1, ...r) gives two parameter
// types and one default value, with the optional and rest flags set; the rest parameter itself is
// left out of the types. A null node gives just the name and extraFlags, as compileClass needs for
// an interface's initializer.
uint32_t Compiler::methodSignature(FunctionNode* node, UnitCtx* unit, ClassInfo* cls, const std::string& name,
                                   uint8_t extraFlags) {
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
                // A default value is stored in the signature as a pool index and a kind, with no
                // code behind it, so it has to be constant.
                ConstScope scope{unit, cls};
                ConstVal cv = constValue(p.init, t, &scope);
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

// Every var declared anywhere in a statement list, not inside functions.
static void collectVars(Stmt* s, std::vector<std::pair<Stmt*, size_t>>& out) {
    if (!s)
        return;
    if (s->kind == SK::Var) {
        for (size_t i = 0; i < s->vars.size(); i++)
            out.push_back({s, i});
        return;
    }
    // The variable in the head of a for-in belongs to the loop statement and is listed under it at
    // index 0; the search then goes on into the body.
    if ((s->kind == SK::ForIn || s->kind == SK::ForEach) && !s->vars.empty())
        out.push_back({s, 0});
    forEachNestedStatement(s, [&out](Stmt* x) { collectVars(x, out); });
}

// Turns one source file into one script. Globals become traits, other statements go to code for
// the script initializer, and the classes are compiled once the variables are known. The
// initializer comes last, with a prologue that creates the classes. Namespaces are opened in a
// pass of their own, so that a directive also holds for declarations ahead of it.
void Compiler::compileScript(ParsedFile& pf) {
    std::vector<Trait> traits;
    std::vector<Stmt*> code;
    std::vector<UnitCtx*> codeUnits; // the package block of each statement of code
    std::vector<ClassInfo*> fileClasses;
    UnitCtx* firstUnit = pf.units.empty() ? nullptr : pf.units.front();
    for (UnitCtx* u : pf.units) {
        // "use namespace" at unit level applies to the whole unit.
        for (Stmt* s : u->ast->directives) {
            if (s->kind != SK::UseNamespace)
                continue;
            NsVal ns;
            Expr* e = s->expr;
            if (usedNamespace(*u, nullptr, e, ns))
                u->used.push_back(ns);
            else
                error(e->loc, "use namespace needs the name of a namespace");
        }
    }
    for (UnitCtx* u : pf.units) {
        // fn_ points to this local context while the unit's directives are handled. It is cleared
        // for the call of compileFunction and put back after it, and cleared again at the end, as
        // the context dies with the loop turn.
        FnCtx unitCtx;
        unitCtx.em.setPool(&b_.file);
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
                // A missing body is reported, but the function still gets a signature, so the
                // trait below has a valid index and the rest can be checked.
                if (native || !s->fn->body) {
                    if (!native)
                        error(s->loc, "function " + s->fn->name + " needs a body");
                    m = methodSignature(s->fn, u, nullptr, s->fn->name, MF_Native);
                } else {
                    fn_ = nullptr;
                    m = compileFunction(s->fn, FnRole::PackageFunction, nullptr, MemberSide::Instance, u, s->fn->name, 1);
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
                    // For var x:int = 1; var x:int = 2; the second makes no trait, yet the
                    // statement still goes into code, where genVar assigns the 2.
                    if (d->decl != s || d->varIndex != i) {
                        // A later declaration of a var: its slot exists.
                        if (type != d->type)
                            error(s->vars[i].loc, "a conflict exists with the definition of " + d->name);
                        continue;
                    }
                    d->type = type;
                    Trait t;
                    t.kind = s->isConst ? TK_Const : TK_Slot;
                    t.name = b_.qname(d->ns, d->name);
                    t.index = typeMultiname(type);
                    // A constant becomes the slot's starting value and genVar then writes no
                    // assignment; both must call constValue with the same type, or the value would
                    // be lost or set twice.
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
                codeUnits.push_back(u);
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
                codeUnits.push_back(u);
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
    for (size_t k = 0; k < code.size(); k++) {
        Stmt* s = code[k];
        if (s->kind == SK::Var)
            continue;
        std::vector<std::pair<Stmt*, size_t>> nested;
        collectVars(s, nested);
        for (auto& [vs, i] : nested) {
            const VarBinding& vb = vs->vars[i];
            UnitCtx* u = codeUnits[k];
            // In two loops that both start with var i, the second declaration is mapped to the
            // definition of the first, and genVar finds the shared slot through that map.
            if (!declared.insert(vb.name).second) {
                // Declared before: this declaration assigns the same slot.
                if (GlobalDef* earlier = redeclaredVar(*u, vb.name, u->inPackage ? u->internalNs : u->fileNs))
                    globalByDecl_[{vs, i}] = earlier;
                continue;
            }
            // Pointers to the new element are kept in two maps, so globals_ must not move its
            // elements when it grows.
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
            // The trait gets no value even if the initial value is constant: genVar assigns it
            // when the block runs.
            Trait t;
            t.kind = TK_Slot;
            t.name = b_.qname(d->ns, d->name);
            t.index = typeMultiname(d->type);
            traits.push_back(t);
        }
    }
    // The prologue creates the classes in this order and reads a base class by name, so a base in
    // the same file needs the lower index.
    std::sort(fileClasses.begin(), fileClasses.end(),
              [](ClassInfo* a, ClassInfo* b) { return a->classIndex < b->classIndex; });
    for (ClassInfo* c : fileClasses)
        compileClass(c, traits);
    // For a class with the ancestors A and B, outermost first, the scope stack holds the global
    // object, A and B when newclass runs, because the class keeps that stack as the outer scope of
    // its methods. getscopeobject puts the global object on the stack first, where initproperty
    // finds it below the finished class; the pops then undo the pushes before the next class.
    auto prologue = [&]() {
        Emitter& em = fn_->em;
        for (ClassInfo* c : fileClasses) {
            em.opU(OP_getscopeobject, 0);
            std::vector<ClassInfo*> chain;
            for (ClassInfo* k = c->base; k && chain.size() < 1000; k = k->base)
                chain.insert(chain.begin(), k);
            for (ClassInfo* k : chain) {
                em.opU(OP_getlex, typeMultiname(k));
                em.pushScope(Emitter::Scope::Plain);
            }
            // newclass takes the base class from the stack; null is pushed for a class without
            // one.
            if (c->base)
                em.opU(OP_getlex, typeMultiname(c->base));
            else
                em.op(OP_pushnull);
            em.opU(OP_newclass, uint32_t(c->classIndex));
            for (size_t i = 0; i < chain.size(); i++)
                em.popScope();
            em.opU(OP_initproperty, b_.qname(c->ns, c->name));
        }
    };
    uint32_t init = compileFunction(nullptr, FnRole::ScriptInit, nullptr, MemberSide::Instance, firstUnit ? firstUnit : nullptr,
                                    "", 0, prologue, &code, &codeUnits);
    ScriptInfo si;
    si.init = init;
    si.traits = std::move(traits);
    // The AVM starts a file at its last script, so the order in which files reach this point
    // matters.
    b_.file.scripts.push_back(std::move(si));
}

// Fills the instance and class entries for c and adds its trait to the script's list; newclass in
// the script prologue later creates the class by the same index.
void Compiler::compileClass(ClassInfo* c, std::vector<Trait>& scriptTraits) {
    UnitCtx* u = c->unit;
    ClassNode* n = c->node;
    // Scopes around the class's code: the global object, one for each ancestor, and the class
    // itself. With two ancestors that is 4. It has to match what the prologue in compileScript
    // pushes.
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
    // The constructor is the instance method with the class's name; a getter, setter or static
    // method of that name does not count. void is taken off the node so that no return type
    // reaches the signature.
    for (Stmt* s : n->members)
        if (s->kind == SK::Function && s->fn->name == c->name && s->fn->accessor == FnKind::Normal &&
            !(s->attrs && s->attrs->isStatic)) {
            if (ctor)
                error(s->loc, "a class has one constructor");
            ctor = s->fn;
            if (s->fn->returnType && s->fn->returnType->isVoid) {
                // Common in published code; it changes nothing.
                diags_.warning(s->fn->returnType->loc, "a constructor has no return type: void is ignored");
                s->fn->returnType = nullptr;
            } else if (s->fn->returnType) {
                error(s->fn->returnType->loc, "a constructor has no return type");
            }
            if (!s->fn->body)
                error(s->loc, "the constructor needs a body");
        }
    std::vector<Stmt*> staticCode;
    // Static variables and loose statements run in source order in the class initializer. Instance
    // variables are left out, as fieldInits sets them for each new object.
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
        // An interface has no constructor to run, but its entry still needs a method index, so it
        // gets a signature without a body.
        ii.iinit = methodSignature(nullptr, u, c, ctorName, 0);
    } else {
        auto fieldInits = [&]() {
            Emitter& em = fn_->em;
            // Constant values go into the instance traits, so just the others are assigned in the
            // constructor: var a:int = 1 writes nothing here, var b:Array = [] does.
            for (Member& m : c->members) {
                if (m.isStatic || (m.kind != Member::Var && m.kind != Member::Const))
                    continue;
                Expr* init = m.decl->vars[m.varIndex].init;
                checkLiteralCoercion(m.type, init);
                if (!init || constValue(init, m.type).ok)
                    continue;
                em.op(OP_getlocal0);
                checkImplicitCoercion(m.type, init, genExpr(init));
                em.opU(OP_initproperty, b_.qname(m.ns, m.name));
            }
        };
        ii.iinit = compileFunction(ctor, FnRole::Constructor, c, MemberSide::Instance, u, ctorName, outer, fieldInits);
    }
    auto memberTraits = [&](MemberSide side, std::vector<Trait>& out) {
        const bool wantStatic = side == MemberSide::Static;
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
                // Whether a method is native is noted on its statement, not on the function node,
                // so the statement is looked up first.
                Stmt* decl = nullptr;
                for (Stmt* s : n->members)
                    if (s->kind == SK::Function && s->fn == fnode)
                        decl = s;
                bool native = decl && decl->attrs && decl->attrs->isNative;
                if (c->isInterface || native || !fnode->body)
                    return methodSignature(fnode, u, c, label, native ? MF_Native : 0);
                return compileFunction(fnode, FnRole::Method, c, sideOf(wantStatic), u, label, outer);
            };
            // With display Point, an instance getter x is labelled Point/x/get and a static method
            // make Point$/make.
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
                    // t carries the member's own metadata, which went to the getter; the setter's
                    // copy is cleared so that it gets its own alone.
                    st.metadata.clear();
                    st.attrs &= ~TA_Metadata;
                    if (m.setterMetadata && !m.setterMetadata->empty()) {
                        st.metadata = metadataIndexes(*m.setterMetadata);
                        st.attrs |= TA_Metadata;
                    }
                    st.kind = TK_Setter;
                    st.index = method(m.setter, label + "/set");
                    out.push_back(st);
                }
            }
        }
    };
    memberTraits(MemberSide::Instance, ii.traits);
    abc::ClassInfo ci;
    memberTraits(MemberSide::Static, ci.traits);
    ci.cinit = compileFunction(nullptr, FnRole::ClassInit, c, MemberSide::Static, u, c->display + "$cinit", outer, nullptr,
                               &staticCode);
    // Both tables are filled by class index rather than appended to, so they must have their full
    // size before this point. The AVM pairs the two entries by that index.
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

} // namespace tuvo::as3c
