// Statements, with the jumps out of loops, switches and finally blocks.

#include "tools/as3c/CompilerContext.h"

namespace tuvo::as3c {

void Compiler::genStmts(const std::vector<Stmt*>& list) {
    for (Stmt* s : list)
        genStmt(s);
}

// Writes one popscope for each entry of fn_->scopes above level but leaves the list alone: the
// exits that call this jump away, while the source after them still stands inside those scopes.
// With three entries and level 1 it writes two pops.
void Compiler::popScopesTo(size_t level) {
    for (size_t i = fn_->scopes.size(); i > level; i--)
        fn_->em.popScope();
}

// Pushes the outer scopes again from the registers that keep their objects, outermost first. The
// AVM empties the scope stack on entering an exception handler, so genTry calls this at the head
// of each one; otherwise the scope depth there would not match the paths it joins.
void Compiler::restoreScopes(size_t level) {
    Emitter& em = fn_->em;
    for (size_t i = 0; i < level && i < fn_->scopes.size(); i++) {
        const ScopeEntry& s = fn_->scopes[i];
        em.getLocal(s.reg);
        em.pushScope(s.kind == ScopeEntry::With ? Emitter::Scope::With : Emitter::Scope::Plain);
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
    if (options_.debugInfo && s->kind != SK::Block && s->kind != SK::Empty && s->kind != SK::Function &&
        em.live() && (s->loc.line != fn_->lastLine || s->loc.file != fn_->lastFile)) {
        // Statements of an included file stand in the middle of another's.
        if (s->loc.file != fn_->lastFile) {
            em.opU(OP_debugfile, b_.str(diags_.fileName(s->loc.file)));
            fn_->lastFile = s->loc.file;
        }
        em.opU(OP_debugline, uint32_t(s->loc.line));
        fn_->lastLine = s->loc.line;
    }
    switch (s->kind) {
    case SK::Expr:
        genExpr(s->expr, ValueUse::Discarded);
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
        em.op(OP_throw);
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
            JumpTarget t = newTarget(labels, JumpTarget::Block);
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
        uint32_t m = compileFunction(s->fn, FnRole::Closure, fn_->cls, fn_->side(), fn_->unit, s->fn->name,
                                     fn_->outerDepth + em.scope());
        auto it = fn_->vars.find(s->fn->name);
        em.opU(OP_newfunction, m);
        if (it != fn_->vars.end() && it->second.where == LocalVar::Register)
            em.setLocal(it->second.reg);
        else
            em.op(OP_pop);
        return;
    }
    case SK::DefaultXmlNamespace:
        fn_->setsDxns = true;
        if (s->expr->kind == EK::String) {
            em.opU(OP_dxns, b_.str(s->expr->str));
        } else {
            genExpr(s->expr);
            em.op(OP_dxnslate);
        }
        return;
    case SK::UseNamespace: {
        NsVal ns;
        Expr* e = s->expr;
        if (usedNamespace(*fn_->unit, fn_->cls, e, ns))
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

// Assigns initial values; the variables themselves exist already as script slots, static slots,
// registers or activation slots. One without an initial value writes nothing, so a var x inside a
// loop keeps what the last turn left in it.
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
            // A constant is left to the slot's trait only if this declaration made the trait and
            // stands at top level. In var x = 1; var x = 2; the second must still be assigned, and
            // in if (a) { var x = 1; } the value must not appear before the block runs.
            if (constValue(v.init, d->type).ok && s->kind == SK::Var && d->decl == s &&
                std::find(fn_->unit->ast->directives.begin(), fn_->unit->ast->directives.end(), s) !=
                    fn_->unit->ast->directives.end())
                continue; // the slot's default value
            // Register 0 holds the script's global object here. initproperty, unlike setproperty,
            // may also give a const its value.
            em.op(OP_getlocal0);
            checkImplicitCoercion(d->type, v.init, genExpr(v.init));
            em.opU(OP_initproperty, b_.qname(d->ns, d->name));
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
            em.op(OP_getlocal0);
            checkImplicitCoercion(m->type, v.init, genExpr(v.init));
            em.opU(OP_initproperty, b_.qname(m->ns, m->name));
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
        // A register holds whatever it is given, so the value is converted first. setslot converts
        // to the slot's type itself, but wants the activation object below the value on the stack.
        if (lv.where == LocalVar::Register) {
            TypeInfo t = genExpr(v.init);
            checkImplicitCoercion(lv.type, v.init, t);
            coerceTo(lv.type, t);
            em.setLocal(lv.reg);
        } else {
            em.getLocal(fn_->activationReg);
            checkImplicitCoercion(lv.type, v.init, genExpr(v.init));
            em.opU(OP_setslot, lv.slot);
        }
    }
}

// Jumps to target if e comes out as when says and otherwise runs on, leaving no value on the
// stack. It works down through !, && and ||, so if (!(a && b)) becomes branches on a and b with no
// Boolean built in between.
void Compiler::genCondJump(Expr* e, JumpWhen when, Emitter::Label target) {
    const bool jumpIf = when == JumpWhen::True;
    Emitter& em = fn_->em;
    if (e->kind == EK::Unary && e->op == Tok::Bang) {
        genCondJump(e->a, opposite(when), target);
        return;
    }
    if (e->kind == EK::Logical) {
        bool isAnd = e->op == Tok::AndAnd;
        if (isAnd != jumpIf) {
            // (a && b) false: either false; (a || b) true: either true.
            genCondJump(e->a, when, target);
            genCondJump(e->b, when, target);
        } else {
            Emitter::Label skip = em.newLabel();
            genCondJump(e->a, opposite(when), skip);
            genCondJump(e->b, when, target);
            em.place(skip);
        }
        return;
    }
    if (e->kind == EK::Binary) {
        // ifnlt is not the same as ifge. With a NaN and b 1, a < b is false and a jump on false
        // must be taken: ifnlt takes it, ifge would not. The equality pairs have no such gap, so
        // ifne serves as the opposite of ifeq.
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
    genCondJump(s->expr, JumpWhen::False, elseL);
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

// A target for the statement about to be generated: a break label always, a
// continue label for loops; exits to it unwind the scopes and finally
// blocks open from here on.
JumpTarget Compiler::newTarget(const std::vector<std::string>& labels, JumpTarget::Kind kind) {
    JumpTarget t;
    t.labels = labels;
    t.kind = kind;
    t.brk = fn_->em.newLabel();
    if (kind == JumpTarget::Loop)
        t.cont = fn_->em.newLabel();
    t.scopeLevel = fn_->scopes.size();
    t.finallyLevel = fn_->finallies.size();
    return t;
}

// The test is written after the body, so each turn passes it once at the bottom and a while or for
// loop first jumps down to it. t.cont lies before the update: continue in for (i = 0; i < 3; i++)
// still reaches i++, while in the other loops it goes straight to the test.
void Compiler::genLoop(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t = newTarget(labels, JumpTarget::Loop);
    Emitter::Label body = em.newLabel(), cond = em.newLabel();
    if (s->kind == SK::For && s->init) {
        if (s->init->kind == SK::Var)
            genVar(s->init);
        else
            genExpr(s->init->expr, ValueUse::Discarded);
    }
    // The depths are read before the jump, because after it no straight path leads into the body
    // and the branch back to it is not written yet.
    int stack = em.stack(), scope = em.scope();
    if (s->kind != SK::DoWhile)
        em.branch(OP_jump, cond);
    em.placeLoopHead(body, stack, scope);
    fn_->targets.push_back(t);
    genStmt(s->body);
    fn_->targets.pop_back();
    em.place(t.cont);
    if (s->kind == SK::For && s->update)
        genExpr(s->update, ValueUse::Discarded);
    em.place(cond);
    Expr* test = s->kind == SK::For ? s->test : s->expr;
    if (test)
        genCondJump(test, JumpWhen::True, body);
    else
        em.branch(OP_jump, body);
    em.place(t.brk);
}

// hasnext2 works on two registers: it moves the index on, may replace the object by the next one
// of its prototype chain, and pushes whether an entry was found. Both stay reserved until the loop
// is written, so a loop nested in the body gets others.
void Compiler::genForIn(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t = newTarget(labels, JumpTarget::Loop);
    Emitter::Label body = em.newLabel();
    uint32_t objReg = temp(), idxReg = temp();
    genExpr(s->expr);
    em.op(OP_coerce_a);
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
    em.op(s->kind == SK::ForIn ? OP_nextname : OP_nextvalue);
    setRef(r, TypeInfo{});
    releaseRef(r);
    fn_->targets.push_back(t);
    genStmt(s->body);
    fn_->targets.pop_back();
    em.place(t.cont);
    em.opUU(OP_hasnext2, objReg, idxReg);
    em.branch(OP_iftrue, body);
    em.place(t.brk);
    freeTemp(objReg);
    freeTemp(idxReg);
}

// Picks a jump table or a chain of comparisons. The table takes an int subject and at least three
// distinct whole-number cases lying close together: 5, 6 and 8 span 3, below the limit of 2 * 3 +
// 8 = 14, while 1, 2 and 40 span 39 and are compared one by one.
void Compiler::genSwitch(Stmt* s, const std::vector<std::string>& labels) {
    Emitter& em = fn_->em;
    JumpTarget t = newTarget(labels, JumpTarget::Switch);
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
            // A repeated value makes the insert fail and rules the table out: in the chain the
            // first of two equal cases wins, in the table the later one would overwrite it.
            if (t->kind != EK::Number || !t->isInteger || t->number < -(1 << 20) || t->number > (1 << 20) ||
                !values.insert(int64_t(t->number)).second) {
                dense = false;
                break;
            }
            lo = std::min(lo, int64_t(t->number));
            hi = std::max(hi, int64_t(t->number));
        }
        if (dense && tests >= 3 && hi - lo < int64_t(2 * tests + 8)) {
            // The subject's type is known once its code is written. If it is not int, the value
            // already on the stack is saved and compared, as writing the expression again would
            // run its effects twice.
            TypeInfo st = genExpr(s->expr);
            if (st.cls == tInt_ && !st.classObject) {
                // The verifier wants the index typed int exactly, whatever it
                // knows of the subject: subtract_i and convert_i both give that.
                if (lo != 0) {
                    // Moves the smallest case to index 0. With cases 5, 6 and 8, a subject of 8
                    // gives 3; a subject of 4 gives -1, which lookupswitch sends to the default
                    // like an index past the end.
                    genNumber(double(lo), NumberForm::Integer);
                    em.op(OP_subtract_i);
                } else {
                    em.op(OP_convert_i);
                }
                std::vector<Emitter::Label> caseLabels;
                Emitter::Label dflt = t.brk;
                // -1 marks a number without a case. The gaps are filled after the whole list is
                // read, since default may stand ahead of other cases; for 5, 6 and 8 the entry at
                // index 2, for 7, gets dflt.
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
                genSwitchBodies(s, t, caseLabels);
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

// Compares the subject in reg with the cases in source order by strict equality and frees reg at
// the end. A default in the middle adds no test: it is reached by the jump after the last
// comparison, so the cases below it still get their turn.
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
    genSwitchBodies(s, t, caseLabels);
    freeTemp(reg);
}

// The case bodies in source order, each at its label, with the switch as the
// target of a break inside them; the break label follows the last body.
void Compiler::genSwitchBodies(Stmt* s, const JumpTarget& t, const std::vector<Emitter::Label>& caseLabels) {
    Emitter& em = fn_->em;
    fn_->targets.push_back(t);
    for (size_t i = 0; i < s->cases.size(); i++) {
        em.place(caseLabels[i]);
        genStmts(s->cases[i].body);
    }
    fn_->targets.pop_back();
    em.place(t.brk);
}

// The object goes onto the scope stack and into a register, from which restoreScopes can push it
// again in a handler inside the body; the register is therefore freed last. The entry in
// fn_->scopes is what makes a break or return in the body pop this scope.
void Compiler::genWith(Stmt* s) {
    Emitter& em = fn_->em;
    uint32_t reg = temp();
    genExpr(s->expr);
    em.op(OP_dup);
    em.setLocal(reg);
    em.pushScope(Emitter::Scope::With);
    fn_->scopes.push_back({ScopeEntry::With, reg});
    fn_->withDepth++;
    genStmt(s->body);
    fn_->withDepth--;
    fn_->scopes.pop_back();
    em.popScope();
    freeTemp(reg);
}

// Leaves for the target at targetIndex. If finally blocks were opened since that target was made,
// it goes to the innermost one and records there what is still to do; emitContinuation calls this
// again after that block, so nested blocks run from the inside out.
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

// Searches from the innermost target outwards. A continue without a label passes over switches, so
// inside a switch in a loop it goes on with the loop; a break without a label passes over labelled
// blocks.
void Compiler::genBreakContinue(Stmt* s) {
    bool isContinue = s->kind == SK::Continue;
    auto& targets = fn_->targets;
    for (size_t i = targets.size(); i-- > 0;) {
        JumpTarget& t = targets[i];
        bool match;
        if (!s->label.empty())
            match = std::find(t.labels.begin(), t.labels.end(), s->label) != t.labels.end();
        else
            match = isContinue ? t.kind == JumpTarget::Loop : t.kind != JumpTarget::Block;
        if (!match)
            continue;
        if (isContinue && t.kind != JumpTarget::Loop) {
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
    Expr* value = s->expr;
    if (value && fn_->returnsVoid) {
        // "return f();" where f returns void: the call, then a plain return.
        if (value->kind != EK::Call || !genExpr(value, ValueUse::Discarded).voidCall) {
            error(value->loc, fn_->role == FnRole::Constructor ? "a constructor cannot return a value"
                                                               : "a function returning void cannot return a value");
            return;
        }
        value = nullptr;
    }
    if (fn_->role == FnRole::ScriptInit || fn_->role == FnRole::ClassInit) {
        error(s->loc, "return outside a function");
        return;
    }
    if (value) {
        if (fn_->returnType && fn_->returnType != tVoid_)
            checkLiteralCoercion(fn_->returnType, value);
        TypeInfo t = genExpr(value);
        if (fn_->returnType && fn_->returnType != tVoid_) {
            checkImplicitCoercion(fn_->returnType, value, t);
            coerceTo(fn_->returnType, t);
        }
    }
    if (fn_->finallies.empty()) {
        em.op(value ? OP_returnvalue : OP_returnvoid);
        return;
    }
    if (value) {
        // One register serves the returns of the whole function, because the value has to outlast
        // the finally blocks it passes through.
        if (!fn_->hasReturnReg) {
            fn_->returnReg = temp();
            fn_->hasReturnReg = true;
        }
        em.setLocal(fn_->returnReg);
    }
    FinallyCtx& fc = *fn_->finallies.back();
    popScopesTo(fc.scopeLevel);
    Continuation c{value ? Continuation::Return : Continuation::ReturnVoid, 0, em.newLabel()};
    int k = int(fc.continuations.size());
    fc.continuations.push_back(c);
    em.pushByte(int8_t(k));
    em.setLocal(fc.indexReg);
    em.branch(OP_jump, fc.entry);
}

// Writes what follows a finally block for one way into it. genTry must have taken fc off
// fn_->finallies first, so that back() is the next block outwards. A return inside two nested
// tries enters the inner block, is recorded again in the outer one, and returns after that; its
// value waits in returnReg.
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
                em.op(OP_returnvalue);
            } else {
                em.op(OP_returnvoid);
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
        em.op(OP_throw);
        break;
    }
}

// The finally block is written once, however many ways lead into it. Each way sets indexReg to its
// place in fc->continuations and jumps to fc->entry, and a lookupswitch after the block carries on
// from there. With one break in the body, 0 is the normal end, 1 the break and 2 the rethrow of an
// exception not caught.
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
        // Normal has to be entry 0: completeNormally pushes that number outright and the
        // lookupswitch takes cases[0] as its default.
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
        // newcatch refers to the exception entry by this index, so it is taken before the entry is
        // added. The AVM searches the table from the front; tries nested in the body have added
        // their entries by now and are asked first.
        size_t index = f.exceptions.size();
        ExceptionInfo info;
        info.type = typeMultiname(type);
        // In a function with an activation a nested function may use the catch variable, so it
        // lives in slot 1 of an object made by newcatch; otherwise a register will do.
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
            // The exception is on the stack and newcatch puts the scope object above it. One copy
            // goes to reg, one to the scope stack; swap then lifts the exception over the last one
            // and setslot uses up both.
            em.opU(OP_newcatch, uint32_t(index));
            em.op(OP_dup);
            em.setLocal(reg);
            em.op(OP_dup);
            em.pushScope(Emitter::Scope::Plain);
            f.scopes.push_back({ScopeEntry::Catch, reg});
            em.op(OP_swap);
            em.opU(OP_setslot, 1);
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
        // Taken off before the finally body is written, so that a break or return inside it goes
        // outwards and not into the same block again.
        f.finallies.pop_back();
        Emitter::Label catchesEnd = em.newLabel(), handler = em.newLabel();
        em.place(catchesEnd);
        // This range runs from the try body to the end of the last catch, so an exception thrown
        // by a catch also passes through the finally block. Coming after the typed entries, it
        // gets what they leave.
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
        // A finally block that itself ends in a return or throw replaces the pending exit, and no
        // dispatch follows it.
        if (em.live()) {
            // The continuations list is complete: every way into the finally block has been written.
            std::vector<Emitter::Label> cases;
            for (const Continuation& c : fc->continuations)
                cases.push_back(c.label);
            em.getLocal(fc->indexReg);
            em.op(OP_convert_i);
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

} // namespace tuvo::as3c
