// Function bodies: registers, locals, hoisting and the prologue.

#include <algorithm>

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

// Hands out a scratch register, reusing the most recently freed one before growing the frame.
// maxReg is a count, not an index: if nextReg is 5, the caller gets register 5 and both nextReg
// and maxReg become 6.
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

// Kills the register's value and makes it available to temp() again. A register must be given back
// once per temp() call, because nothing here checks for a second entry and temp() would then hand
// the same register to two users.
void Compiler::freeTemp(uint32_t r) {
    fn_->em.kill(r);
    fn_->freeTemps.push_back(r);
}

// Gives a name its home in f, either an activation slot or a new register, and records it in
// f.vars. The first declaration wins: a later one with another type or kind changes nothing.
void Compiler::declareLocal(FnCtx& f, const std::string& name, ClassInfo* type, LocalKind kind, const SourceLoc& loc) {
    (void)loc;
    auto it = f.vars.find(name);
    if (it != f.vars.end())
        return; // a redeclaration names the same variable
    LocalVar v;
    v.type = type;
    v.isConst = kind == LocalKind::Const;
    if (f.needsActivation) {
        v.where = LocalVar::ActivationSlot;
        // Slot ids start at 1, so the first activation trait gets slot 1 and the third gets slot
        // 3. The trait's id and v.slot must stay equal, because OP_setslot later addresses the
        // variable by v.slot.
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

// Declares the variables of a statement tree before any code is generated, so that a var inside a
// nested block belongs to the whole function and genPrologue finds every home settled.
void Compiler::hoist(FnCtx& f, Stmt* s) {
    if (!s)
        return;
    switch (s->kind) {
    case SK::Var:
        // In a script initializer a var does not become a local of the function.
        if (f.role == FnRole::ScriptInit)
            return;
        for (const VarBinding& v : s->vars)
            declareLocal(f, v.name, resolveType(*f.unit, v.type), s->isConst ? LocalKind::Const : LocalKind::Var, v.loc);
        return;
    case SK::ForIn:
    case SK::ForEach:
        // The loop variable is declared here, then the break leads on to the walk below, which
        // reaches declarations inside the loop body.
        if (!s->vars.empty() && f.role != FnRole::ScriptInit)
            declareLocal(f, s->vars[0].name, resolveType(*f.unit, s->vars[0].type), LocalKind::Var, s->vars[0].loc);
        break;
    case SK::Function:
        // The function's name becomes a variable of f, but its body is not entered: what is
        // declared there belongs to the nested function and is hoisted when that one is compiled.
        declareLocal(f, s->fn->name, tFunction_, LocalKind::Var, s->loc);
        return;
    default:
        break;
    }
    forEachNestedStatement(s, [this, &f](Stmt* x) { hoist(f, x); });
}

// Emits the entry code: scopes first, then parameter copies or default values, then nested
// function objects. It relies on compileFunction having filled f.vars, the activation traits and
// activationReg.
void Compiler::genPrologue(FnCtx& f) {
    Emitter& em = f.em;
    if (f.role == FnRole::ScriptInit || f.role == FnRole::ClassInit || f.role == FnRole::Constructor ||
        f.role == FnRole::Method) {
        // These roles start with register 0 on the scope stack. A closure does not push it here.
        em.op(OP_getlocal0);
        em.pushScope(Emitter::Scope::Plain);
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
        em.op(OP_newactivation);
        // The activation object is needed twice: one copy goes to activationReg for later slot
        // access, the other is consumed by the scope push.
        em.op(OP_dup);
        em.setLocal(f.activationReg);
        em.pushScope(Emitter::Scope::Plain);
        f.scopes.push_back({ScopeEntry::Activation, f.activationReg});
        uint32_t reg = 1;
        // Arguments arrive in registers, but closures reach variables through the activation
        // object, so each value is copied into its slot. For (a, b, ...r) the sources are
        // registers 1, 2 and 3, the same layout compileFunction uses.
        for (const Param& p : f.node->params) {
            uint32_t from = p.rest ? nParams + 1 : reg++;
            const LocalVar& v = f.vars[p.name];
            if (v.where != LocalVar::ActivationSlot)
                continue;
            em.getLocal(f.activationReg);
            em.getLocal(from);
            em.opU(OP_setslot, v.slot);
        }
        if (f.node->usesArguments && !f.node->params.empty() && !f.node->params.back().rest) {
            // arguments stays in its register
        }
    } else {
        std::vector<const LocalVar*> locals;
        for (auto& [name, v] : f.vars)
            locals.push_back(&v);
        // Sorting by register makes the emitted code independent of the order in which f.vars is
        // walked.
        std::sort(locals.begin(), locals.end(), [](const LocalVar* a, const LocalVar* b) { return a->reg < b->reg; });
        for (const LocalVar* vp : locals) {
            const LocalVar& v = *vp;
            // Registers up to this bound were filled by the call and must not be overwritten. With
            // two parameters and a use of arguments, 1 to 3 are skipped and 4 is the first to get
            // a default.
            if (v.where != LocalVar::Register || v.reg <= nParams + (restOrArgs ? 1 : 0))
                continue;
            ClassInfo* t = v.type;
            // An untyped local needs no code, since the virtual machine starts it as undefined,
            // which is already its default.
            if (!t)
                continue;
            // A typed local must hold its type's default before its first assignment. Where the
            // pushed constant has another type (int 0 for uint, a Number NaN for float), a
            // conversion follows so that the register has the declared type.
            if (t == tInt_) em.pushByte(0);
            else if (t == tUint_) { em.pushByte(0); em.op(OP_convert_u); }
            else if (t == tNumber_) em.op(OP_pushnan);
            else if (t == tFloat_) { em.op(OP_pushnan); em.op(OP_convert_f); }
            else if (t == tBoolean_) em.op(OP_pushfalse);
            else if (t == tVoid_) continue;
            else em.op(OP_pushnull);
            em.setLocal(v.reg);
        }
    }
    // Nested function declarations are made at entry (they are hoisted).
    if (f.node && f.node->body) {
        // Finds function declarations at any block depth, matching the reach of hoist, so that a
        // function can be called above the place where it is written. It stops at each one, whose
        // own prologue deals with those nested deeper.
        std::function<void(Stmt*)> walk = [&](Stmt* s) {
            if (!s)
                return;
            switch (s->kind) {
            case SK::Function: {
                // Compiling the nested function switches fn_ and restores it before returning. Its
                // outer depth counts the scopes open now: with f.outerDepth 2 and both this and
                // the activation pushed, it is 4.
                uint32_t m = compileFunction(s->fn, FnRole::Closure, f.cls, f.side(), f.unit, s->fn->name,
                                             f.outerDepth + em.scope());
                const LocalVar& v = f.vars[s->fn->name];
                if (v.where == LocalVar::ActivationSlot) {
                    // OP_setslot takes the object below the value on the stack, so the activation
                    // is loaded before the function is created.
                    em.getLocal(f.activationReg);
                    em.opU(OP_newfunction, m);
                    em.opU(OP_setslot, v.slot);
                } else {
                    em.opU(OP_newfunction, m);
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

// Compiles one function and returns its method index. The order matters: signature, fixed
// registers, hoisting, prologue, body, then the finished code and its exception table. It is
// re-entered for nested functions through genPrologue, so per-function state lives in f and fn_ is
// saved and restored.
uint32_t Compiler::compileFunction(FunctionNode* node, FnRole role, ClassInfo* cls, MemberSide side, UnitCtx* unit,
                                   const std::string& name, int outerDepth, const std::function<void()>& prologue,
                                   const std::vector<Stmt*>* bodyStmts, const std::vector<UnitCtx*>* bodyUnits) {
    FnCtx f;
    f.em.setPool(&b_.file);
    // A closure is linked to the function around it, which lets openNamespaces collect that
    // function's used namespaces. Other roles must not inherit from whichever function happens to
    // be in progress.
    f.parent = role == FnRole::Closure ? fn_ : nullptr;
    f.node = node;
    f.role = role;
    f.cls = cls;
    f.isStatic = side == MemberSide::Static;
    f.unit = unit;
    f.outerDepth = outerDepth;
    // The pending name is taken once and cleared at once, so that a nested function compiled later
    // does not pick it up.
    f.selfName = std::move(pendingSelfName_);
    pendingSelfName_.clear();
    f.methodIndex = methodSignature(node, unit, cls, name, 0);
    FnCtx* saved = fn_;
    // Set before the types below are resolved, because resolveTypeName reads the used namespaces
    // of fn_ and its class.
    fn_ = &f;
    // Closures and with blocks find variables through scope objects, which registers cannot serve,
    // so such functions keep their variables in an activation object.
    f.needsActivation = node && (node->hasClosures || node->usesWith);
    if (node && node->returnType) {
        f.returnsVoid = node->returnType->isVoid;
        if (!f.returnsVoid)
            f.returnType = resolveTypeName(*unit, node->returnType, UnknownType::Silent);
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
    // Register 0 is the receiver, parameters follow from 1, and one more holds the rest array or
    // arguments. Two parameters plus a rest parameter use 0 to 3, so nextReg starts at 4.
    f.nextReg = 1 + nParams + (extra ? 1 : 0);
    f.maxReg = f.nextReg;
    if (node) {
        uint32_t reg = 1;
        for (const Param& p : node->params) {
            ClassInfo* t = p.rest ? tArray_ : (p.type ? resolveTypeName(*unit, p.type, UnknownType::Silent) : nullptr);
            if (f.vars.count(p.name)) {
                error(p.loc, "duplicate parameter " + p.name);
                continue;
            }
            if (f.needsActivation) {
                declareLocal(f, p.name, t, LocalKind::Var, p.loc);
            } else {
                LocalVar v;
                v.reg = p.rest ? nParams + 1 : reg;
                v.type = t;
                f.vars.emplace(p.name, v);
            }
            if (!p.rest)
                reg++;
        }
        // A parameter that is itself called arguments takes precedence over the implicit one.
        if (node->usesArguments && !f.vars.count("arguments")) {
            LocalVar v;
            v.reg = nParams + 1;
            v.type = tArray_;
            f.vars.emplace("arguments", v);
        }
    }
    // Reserved after the incoming registers, which the call fills by position: with two plain
    // parameters the activation goes to register 3.
    if (f.needsActivation) {
        f.activationReg = f.nextReg++;
        f.maxReg = f.nextReg;
    }
    // Must come before genPrologue, which gives hoisted locals their defaults and stores nested
    // functions in the homes declared here.
    if (node && node->body)
        hoist(f, node->body);
    // A var directly in a class body is left out for the class initializer, so it does not become
    // a local there.
    if (bodyStmts)
        for (Stmt* s : *bodyStmts)
            if (s->kind != SK::Var || role != FnRole::ClassInit)
                hoist(f, s);
    if (options_.debugInfo && unit) {
        // A function written in an included file names that file.
        f.lastFile = node ? node->loc.file : unit->file;
        f.em.opU(OP_debugfile, b_.str(diags_.fileName(f.lastFile)));
        // The names of the registers that hold parameters and variables, so
        // that a debugger shows a frame's locals by name (in register order:
        // the same code for the same source).
        std::vector<std::pair<uint32_t, const std::string*>> named;
        for (const auto& [name, v] : f.vars)
            if (v.where == LocalVar::Register)
                named.emplace_back(v.reg, &name);
        std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [reg, name] : named)
            f.em.registerName(b_.str(*name), reg);
    }
    genPrologue(f);
    if (prologue)
        prologue();
    // A constructor that does not call super itself gets a call without arguments, placed ahead of
    // its own statements. The base constructor is therefore checked against a count of 0.
    if (role == FnRole::Constructor && cls->base && !(node && node->usesSuperCall)) {
        if (FunctionNode* ctor = constructorOf(cls->base))
            checkArgCount(ctor, 0, node ? node->loc : cls->node->loc);
        else if (cls->base->external)
            checkArity(cls->base->ctorArity, cls->base->name, 0, node ? node->loc : cls->node->loc);
        f.em.op(OP_getlocal0);
        f.em.opU(OP_constructsuper, 0);
    }
    if (bodyStmts && bodyUnits) {
        // A script's statements come from each package block of its file:
        // each names what its own block imports and opens.
        for (size_t i = 0; i < bodyStmts->size(); i++) {
            f.unit = (*bodyUnits)[i];
            genStmt((*bodyStmts)[i]);
        }
        f.unit = unit;
    } else if (bodyStmts)
        genStmts(*bodyStmts);
    else if (node && node->body)
        genStmts(node->body->list);
    // Adds the final return when the end of the body can still be reached.
    if (f.em.live())
        f.em.op(OP_returnvoid);
    MethodBody body;
    body.method = f.methodIndex;
    std::string err;
    if (!f.em.finish(body.code, err)) {
        error(node ? node->loc : SourceLoc{unit ? unit->file : 0, 1, 1}, "internal compiler error: " + err);
    }
    // Labels are turned into offsets after finish has produced the code, since the check below
    // compares them with its final size.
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
    // Entering a handler puts the caught value on the stack, so a body with handlers needs a depth
    // of at least 1 even if its own code pushes nothing.
    body.maxStack = uint32_t(std::max(f.em.maxStack(), f.exceptions.empty() ? 0 : 1));
    body.localCount = f.maxReg;
    // The emitter counts scopes from this function's start, while the method body wants depths
    // that include the outer ones. With outerDepth 2 and three scopes of its own, the range is 2
    // to 5.
    body.initScopeDepth = uint32_t(outerDepth);
    body.maxScopeDepth = uint32_t(outerDepth + f.em.maxScope());
    body.traits = std::move(f.activationTraits);
    MethodInfo& mi = b_.file.methods[f.methodIndex];
    // The virtual machine requires this flag on a method that executes newactivation.
    if (f.needsActivation)
        mi.flags |= MF_NeedActivation;
    if (f.setsDxns)
        mi.flags |= MF_SetDxns;
    b_.file.bodies.push_back(std::move(body));
    // Gives the enclosing function its place back. Nested bodies are appended before the body
    // around them, and body.method ties each to its signature.
    fn_ = saved;
    return f.methodIndex;
}

} // namespace tuvo::as3c
