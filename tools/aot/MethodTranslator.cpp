#include "tools/aot/MethodTranslator.h"

#include "tools/aot/BlockClasses.h"
#include "tools/aot/BodyTranslator.h"
#include "tools/aot/GeneratedText.h"

namespace tuvo::aot {

using namespace tuvo::abc;

bool translateMethod(const AbcFile& f, const MethodBody& body, const std::string& functionName,
                     const TranslateOptions& options, std::string& out, std::string& reason) {
    return BodyTranslator(f, body, functionName, options, reason).translate(out);
}

// Tried in this order; a form declines the instructions it does not type.
const BodyTranslator::Form BodyTranslator::kTypedForms[] = {
    &BodyTranslator::typedCall,      &BodyTranslator::typedValue,   &BodyTranslator::typedControl,
    &BodyTranslator::typedElement,   &BodyTranslator::typedProperty,
};
const BodyTranslator::Form BodyTranslator::kValueForms[] = {
    &BodyTranslator::valueWordValue,
    &BodyTranslator::valueWordControl,
    &BodyTranslator::valueWordProperty,
    &BodyTranslator::valueWordCall,
};

BodyTranslator::BodyTranslator(const AbcFile& f, const MethodBody& body, const std::string& functionName,
                               const TranslateOptions& options, std::string& reason)
    : f(f), body(body), functionName(functionName), options(options), reason(reason), info(f.methods[body.method]),
      shape(shapeOf(f, body.method)) {}

bool BodyTranslator::translate(std::string& out) {
    if (!decode() || !walkDepths())
        return false;
    handlers = !body.exceptions.empty();
    for (const Instruction& in : list)
        debugRegisters = debugRegisters || in.ins.opcode == OP_debug || in.ins.opcode == OP_debugline;
    params = uint32_t(info.paramTypes.size());
    locals = body.localCount > params + 1 ? body.localCount : params + 1;
    scopeDepth = int(body.maxScopeDepth - body.initScopeDepth);
    table = opcodeTableForVersion(f.version());
    nregs = int(locals);
    nslots = nregs + int(body.maxStack);
    count = list.size();
    findLiveRegisters();
    selfFixed = true;
    for (const Instruction& ins : list) {
        std::vector<uint32_t> uses, defs;
        registerUse(ins.ins, uses, defs);
        for (uint32_t r : defs)
            selfFixed = selfFixed && r != 0;
    }
    findLocalAppends();
    findNames();
    setEntryTypes();
    if (!forwardPass())
        return false;
    std::string text;
    countingViews = true;
    if (!writeBody(text))
        return false;
    scopesUnread = scopeStackUnread(text);
    text.clear();
    countingViews = false;
    viewCount.clear();
    used.clear();
    if (!writeBody(text))
        return false;
    out = function(text);
    return true;
}

bool BodyTranslator::decode() {
    const std::vector<uint8_t>& code = body.code;
    const uint8_t* start = code.data();
    const uint8_t* end = start + code.size();
    for (const uint8_t* pc = start; pc < end;) {
        Instruction in;
        in.offset = uint32_t(pc - start);
        const uint8_t* next = decodeInstruction(pc, end, in.ins);
        if (!next) {
            reason = "truncated instruction";
            return false;
        }
        in.next = uint32_t(next - start);
        if (in.ins.opcode == OP_lookupswitch) {
            // The decoder stops at the case count: the case offsets follow.
            uint64_t caseEnd = uint64_t(next - start) + 3 * (uint64_t(in.ins.operand2) + 1);
            if (caseEnd > code.size()) {
                reason = "truncated lookupswitch";
                return false;
            }
            in.next = uint32_t(caseEnd);
            next = start + caseEnd;
            for (int32_t o : switchOffsets(code, in.offset, in.ins.operand2))
                in.targets.push_back(uint32_t(int32_t(in.offset) + o));
            in.targets.insert(in.targets.begin(), uint32_t(int32_t(in.offset) + int32_t(in.ins.operand1)));
        } else if (isBranchOpcode(in.ins.opcode)) {
            in.targets.push_back(uint32_t(int32_t(in.next) + int32_t(in.ins.operand1)));
        }
        at[in.offset] = list.size();
        list.push_back(in);
        pc = next;
    }
    return true;
}

// Depths, by a walk from the entry and from every handler.
bool BodyTranslator::walkDepths() {
    std::vector<std::pair<uint32_t, std::pair<int, int>>> work;
    work.push_back({0, {0, 0}});
    for (const ExceptionInfo& e : body.exceptions)
        work.push_back({e.target, {1, 0}});
    for (const ExceptionInfo& e : body.exceptions)
        labels.insert(e.target);
    while (!work.empty()) {
        auto [offset, depth] = work.back();
        work.pop_back();
        auto it = at.find(offset);
        if (it == at.end()) {
            reason = "branch to " + std::to_string(offset) + ", inside an instruction";
            return false;
        }
        Instruction& in = list[it->second];
        if (in.stack >= 0) {
            if (in.stack != depth.first || in.scope != depth.second) {
                reason = "inconsistent stack depth";
                return false;
            }
            continue;
        }
        in.stack = depth.first;
        in.scope = depth.second;
        Effect e = effectOf(f, in.ins);
        if (!e.supported) {
            reason = std::string("instruction ") + kOpcodeTableBase[in.ins.opcode].name;
            if (in.ins.opcode == OP_getlex)
                reason = "getlex with a run-time name";
            return false;
        }
        int stack = depth.first - e.pops;
        if (stack < 0 || stack + e.pushes > int(body.maxStack)) {
            reason = "operand stack out of range";
            return false;
        }
        stack += e.pushes;
        int scope = depth.second + e.scope;
        if (scope < 0 || scope > int(body.maxScopeDepth - body.initScopeDepth)) {
            reason = "scope stack out of range";
            return false;
        }
        for (uint32_t t : in.targets) {
            labels.insert(t);
            work.push_back({t, {stack, scope}});
            if (t <= in.offset)
                loops.push_back({t, in.offset});
        }
        if (!e.ends && in.ins.opcode != OP_lookupswitch)
            work.push_back({in.next, {stack, scope}});
    }
    return true;
}

// An add whose left operand a `getlocal k` pushed in the same straight run
// of code (nothing between touches register k or the operand's stack word,
// no branch lands in between)
// and whose result, after at most a string conversion, a `setlocal k`
// stores: the local's old string goes nowhere else, so the append may grow
// it in place when no other read of k has handed it out since it was made.
void BodyTranslator::findLocalAppends() {
    auto mentions = [](const DecodedInstruction& ins, uint32_t k) {
        std::vector<uint32_t> uses, defs;
        registerUse(ins, uses, defs);
        for (uint32_t r : uses)
            if (r == k)
                return true;
        for (uint32_t r : defs)
            if (r == k)
                return true;
        return false;
    };
    for (size_t j = 0; j < count; ++j) {
        const Instruction& add = list[j];
        if (add.ins.opcode != OP_add || add.stack < 2)
            continue;
        size_t store = j + 1;
        while (store < count && (list[store].ins.opcode == OP_coerce_s || list[store].ins.opcode == OP_convert_s) &&
               !labels.count(list[store].offset))
            ++store;
        if (store >= count || labels.count(list[store].offset))
            continue;
        std::vector<uint32_t> uses, defs;
        registerUse(list[store].ins, uses, defs);
        uint8_t so = list[store].ins.opcode;
        if (defs.size() != 1 || !(so == OP_setlocal || (so >= OP_setlocal0 && so <= OP_setlocal3)))
            continue;
        uint32_t k = defs[0];
        // The instruction that pushed the left operand: the last one before
        // the add that began at that depth, everything after it above it.
        int leftDepth = add.stack - 2;
        size_t q = j;
        bool straight = !labels.count(add.offset);
        while (q > 0 && straight) {
            --q;
            if (list[q].stack < 0) {
                straight = false;
                break;
            }
            if (list[q].stack <= leftDepth)
                break;
            // Nothing between may reach down to the left operand's word: a
            // dup or swap of it would hand the string out (or change which
            // value the add sees) without a read of register k.
            if (labels.count(list[q].offset) || mentions(list[q].ins, k) ||
                list[q].stack - effectOf(f, list[q].ins).pops <= leftDepth)
                straight = false;
        }
        if (!straight || list[q].stack != leftDepth)
            continue;
        std::vector<uint32_t> leftUses, leftDefs;
        registerUse(list[q].ins, leftUses, leftDefs);
        uint8_t lo = list[q].ins.opcode;
        if (leftUses.size() != 1 || leftUses[0] != k || !(lo == OP_getlocal || (lo >= OP_getlocal0 && lo <= OP_getlocal3)))
            continue;
        localAppends[add.offset] = k;
        appendReads.insert(list[q].offset);
        appendRegisters.insert(k);
    }
}

void BodyTranslator::findLiveRegisters() {
    // Successors of each reachable instruction (branch targets, then the
    // fall-through).
    successors.assign(count, {});
    for (size_t k = 0; k < count; ++k) {
        const Instruction& in = list[k];
        if (in.stack < 0)
            continue;
        for (uint32_t t : in.targets)
            successors[k].push_back(at[t]);
        if (!effectOf(f, in.ins).ends && in.ins.opcode != OP_lookupswitch && at.count(in.next))
            successors[k].push_back(at[in.next]);
    }
    // Registers live at each instruction's entry. A method with handlers
    // keeps its registers as value words (a throw may leave from anywhere),
    // and one with debug information shows them at every stop, so nothing
    // is dead there.
    live.assign(count, std::vector<bool>(size_t(nregs), registersInFrame()));
    if (registersInFrame())
        return;
    std::vector<uint32_t> uses, defs;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = count; k-- > 0;) {
            if (list[k].stack < 0)
                continue;
            std::vector<bool> now(size_t(nregs), false);
            for (size_t s : successors[k])
                for (int r = 0; r < nregs; ++r)
                    if (live[s][size_t(r)])
                        now[size_t(r)] = true;
            uses.clear();
            defs.clear();
            registerUse(list[k].ins, uses, defs);
            for (uint32_t r : defs)
                if (r < uint32_t(nregs))
                    now[r] = false;
            for (uint32_t r : uses)
                if (r < uint32_t(nregs))
                    now[r] = true;
            if (now != live[k]) {
                live[k] = std::move(now);
                changed = true;
            }
        }
    }
}

// What the body's names surely denote.
void BodyTranslator::findNames() {
    std::vector<DecodedInstruction> decoded;
    for (const Instruction& in : list)
        decoded.push_back(in.ins);
    builtinsSure = builtinNamesSure(f, body, decoded, options.siteCount ? options.classes : nullptr);
    scriptFunctions = privateScriptFunctions(f);
    // The private names of the body's own script's definitions (functions,
    // variables, constants) that a findproperty or getlex surely finds on
    // the global object (G: that script's global object).
    ownScript = scopeScript(f, body, decoded);
    if (ownScript)
        for (const Trait& t : ownScript->traits)
            if (t.name < f.multinames.size() && f.multinames[t.name].kind == MN_QName &&
                f.multinames[t.name].ns < f.namespaces.size() &&
                f.namespaces[f.multinames[t.name].ns].kind == NS_Private)
                ownGlobals.insert(t.name);
    classes = options.siteCount ? options.classes : nullptr;
    // In a method of a class made by a script initializer with known
    // scopes: that script's private definitions that no class of the
    // block binds are found on its global object too (no other block can
    // bind a private name, and the body pushes no with-scope).
    int maker = classes && !ownScript && !pushesWithOrActivation(decoded) ? classes->scopeScriptOf(body.method) : -1;
    if (maker >= 0) {
        ownScript = &f.scripts[size_t(maker)];
        for (const Trait& t : ownScript->traits)
            if (t.name < f.multinames.size() && f.multinames[t.name].kind == MN_QName &&
                f.multinames[t.name].ns < f.namespaces.size() &&
                f.namespaces[f.multinames[t.name].ns].kind == NS_Private && !classes->classesBind(t.name))
                ownGlobals.insert(t.name);
    }
    for (const ExceptionInfo& e : body.exceptions)
        ownGlobals.erase(e.name);
    // Whether every scope the body pushes is its receiver: each pushscope
    // takes the value getlocal0 pushed just before it on the one path that
    // reaches it, no pushwith, and register 0 is never written.
    scopesOnlyThis = true;
    std::vector<uint32_t> uses, defs;
    for (size_t k = 0; k < count && scopesOnlyThis; ++k) {
        const Instruction& in = list[k];
        if (in.ins.opcode == OP_pushwith)
            scopesOnlyThis = false;
        if (in.ins.opcode == OP_pushscope)
            scopesOnlyThis = k > 0 && list[k - 1].ins.opcode == OP_getlocal0 && !labels.count(in.offset);
        uses.clear();
        defs.clear();
        registerUse(in.ins, uses, defs);
        for (uint32_t r : defs)
            scopesOnlyThis = scopesOnlyThis && r != 0;
    }
}

// Whether the pushes of the body's scopes can be left out: every one holds
// the receiver (an object: a method of a class), there is no handler (a
// catch resets the stack), and the body as first written (text) reads
// neither its scope stack nor the global scope it may set: no search of a
// name through the scopes, no closure or class capturing them, no global
// slot, no getscopeobject. `f.global` counts only where the receiver's
// class is made by a script whose global object opens the method's outer
// scopes (the word is then that object, pushes or not).
bool BodyTranslator::scopeStackUnread(const std::string& text) const {
    if (!scopesOnlyThis || handlers || debugRegisters || !classes || !(isClassTy(paramTy[0]) || isClassObjectTy(paramTy[0])))
        return false;
    for (const char* reader : {routine("aotFindProperty"), routine("aotFindPropStrict"), routine("aotFindAtSite"),
                               routine("aotGetLex"),
                               routine("createClosure"), routine("createScriptClass"), routine("aotGetGlobalSlot"),
                               routine("aotSetGlobalSlot"), routine("aotOuterScope"), "sc["})
        if (text.find(reader) != std::string::npos)
            return false;
    return text.find("f.global") == std::string::npos || classes->scopeScriptOf(body.method) >= 0;
}

// The types at the entry and at each handler.
void BodyTranslator::setEntryTypes() {
    state.assign(count, {});
    std::vector<Ty> entry(size_t(nslots), Ty::Top);
    paramTy.assign(params + 1, Ty::V);
    for (uint32_t p = 1; p <= params; ++p) {
        Kind k = Kind(shape.params[p - 1]);
        Ty t = k == Kind::Int ? Ty::I : k == Kind::Uint ? Ty::U : k == Kind::Number ? Ty::D : k == Kind::Boolean ? Ty::B : Ty::V;
        if (registersInFrame() && isNative(t))
            t = Ty::V;
        if (k == Kind::Object || k == Kind::String)
            t = typeOfName(info.paramTypes[p - 1]);
        paramTy[p] = t;
    }
    if (classes && classes->classOfMethod(body.method) >= 0)
        paramTy[0] = classTy(classes->classOfMethod(body.method));
    if (classes && classes->classOfStaticMethod(body.method) >= 0)
        paramTy[0] = classObjectTy(classes->classOfStaticMethod(body.method));
    if (classes && ownScript && ownScript->init == body.method)
        paramTy[0] = Ty::G;
    for (int r = 0; r < nregs; ++r)
        entry[size_t(r)] = r <= int(params) ? paramTy[size_t(r)] : Ty::V;
    queued.assign(count, false);
    merge(at[0], entry, 0);
    for (const ExceptionInfo& e : body.exceptions) {
        std::vector<Ty> h(size_t(nslots), Ty::V);
        merge(at[e.target], h, 1);
    }
}

void BodyTranslator::merge(size_t target, const std::vector<Ty>& types, int depth) {
    std::vector<Ty>& s = state[target];
    bool first = s.empty();
    if (first)
        s.assign(size_t(nslots), Ty::Top);
    bool changed = first;
    for (int k = 0; k < nslots; ++k) {
        Ty want;
        if (k < nregs)
            want = live[target][size_t(k)] ? meet(s[size_t(k)], types[size_t(k)]) : Ty::Top;
        else
            want = k - nregs < depth ? meet(s[size_t(k)], types[size_t(k)]) : Ty::Top;
        if (want != s[size_t(k)]) {
            s[size_t(k)] = want;
            changed = true;
        }
    }
    if (changed && !queued[target]) {
        queued[target] = true;
        pending.push_back(target);
    }
}

// The types at each instruction's entry, by a forward pass to the fixed
// point.
bool BodyTranslator::forwardPass() {
    while (!pending.empty()) {
        size_t k = pending.back();
        pending.pop_back();
        queued[k] = false;
        std::vector<Ty> is = state[k];
        if (!translateOne(k, is))
            return false;
        int depth = list[k].stack - effectOf(f, list[k].ins).pops + effectOf(f, list[k].ins).pushes;
        for (size_t s : successors[k])
            merge(s, OS, depth);
    }
    return true;
}

// The statements, with the labels branches reach.
bool BodyTranslator::writeBody(std::string& text) {
    std::string indent = handlers ? "            " : "    ";
    emitting = true;
    startRun();
    for (size_t k = 0; k < count; ++k) {
        const Instruction& ins = list[k];
        if (ins.stack < 0)
            continue;
        if (labels.count(ins.offset)) {
            text += "L" + std::to_string(ins.offset) + ":;\n";
            startRun();
        }
        viewAccess = false;
        if (!translateOne(k, state[k]))
            return false;
        const Effect fx = effectOf(f, ins.ins);
        if (!fx.ends && ins.ins.opcode != OP_lookupswitch && at.count(ins.next) && list[at[ins.next]].stack >= 0) {
            int depth = ins.stack - fx.pops + fx.pushes;
            const std::vector<Ty>& want = state[at[ins.next]];
            std::string conversions;
            for (int r = 0; r < nregs; ++r)
                conversions += convert(r, OS[size_t(r)], want[size_t(r)]);
            for (int p = 0; p < depth; ++p)
                conversions += convert(nregs + p, OS[size_t(nregs + p)], want[size_t(nregs + p)]);
            st += conversions;
            if (!quietSt.empty())
                quietSt += conversions;
        }
        followValues();
        if (!st.empty())
            text += indent + "// pc " + std::to_string(ins.offset) + ": " + instructionComment(f, table, ins.ins) + "\n" +
                    indent + st + "\n";
        // The quiet form on a line of its own after the statement, which
        // only quietPath reads (function() drops these lines).
        if (!st.empty() && !quietSt.empty())
            text += indent + kQuietFormMark + quietSt + "\n";
    }
    // Verified code never runs off its end; a body that could is refused.
    const Instruction* last = nullptr;
    for (const Instruction& ins : list)
        if (ins.stack >= 0)
            last = &ins;
    if (last && !effectOf(f, last->ins).ends && last->ins.opcode != OP_lookupswitch) {
        reason = "code runs off its end";
        return false;
    }
    return true;
}

// One instruction: its statement and the types it leaves.
bool BodyTranslator::translateOne(size_t idx, const std::vector<Ty>& types) {
    in = list[idx];
    i = in.ins;
    d = in.stack;
    sd = in.scope;
    a1 = i.operand1;
    a2 = i.operand2;
    n1 = std::to_string(a1);
    n2 = std::to_string(a2);
    e = effectOf(f, i);
    outDepth = d - e.pops + e.pushes;
    IS = &types;
    OS = types;
    st.clear();
    quietSt.clear();
    {
        std::vector<uint32_t> uses, defs;
        registerUse(i, uses, defs);
        for (uint32_t r : uses)
            if (r >= uint32_t(nregs)) {
                reason = "register out of range";
                return false;
            }
        for (uint32_t r : defs)
            if (r >= uint32_t(nregs)) {
                reason = "register out of range";
                return false;
            }
    }
    if (handlers && table[i.opcode].canThrow)
        st += "f.pos = " + std::to_string(in.offset) + "; ";
    top = d - 1;
    nxt = d - 2;
    numericPair = d >= 2 && isNumeric(T(nxt)) && isNumeric(T(top));
    exactPair = d >= 2 && isExact(T(nxt)) && isExact(T(top));
    integralPair = d >= 2 && isIntegral(T(nxt)) && isIntegral(T(top));
    strictPair = d >= 2 && ((numericPair && T(nxt) != Ty::B && T(top) != Ty::B) || (T(nxt) == Ty::B && T(top) == Ty::B));

    for (Form form : kTypedForms) {
        Emit r = (this->*form)();
        if (r == Emit::Failed)
            return false;
        if (r == Emit::Taken) {
            finish();
            releaseAppendedLocals();
            return true;
        }
    }

    // The value-word form: typed operands become value words in s[] first.
    OS = types;
    for (int p = d - e.pops; p < d; ++p)
        st += spill(p);
    valueFormTypes();
    finish();
    a = d >= 2 ? S(d - 2) : "";
    b = d >= 1 ? S(d - 1) : "";
    for (Form form : kValueForms) {
        Emit r = (this->*form)();
        if (r == Emit::Failed)
            return false;
        if (r == Emit::Taken) {
            // Results of a type kept in a variable of its own go there.
            for (int p = d - e.pops; p < outDepth; ++p)
                if (repOf(OS[size_t(sk(p))]) == 'o')
                    st += " " + X(sk(p), OS[size_t(sk(p))]) + " = " + S(p) + ";";
            releaseAppendedLocals();
            return true;
        }
    }
    reason = std::string("instruction ") + table[i.opcode].name;
    return false;
}

// A read of an appended-to local other than the append's own hands its
// string out: from here on the local does not own it.
void BodyTranslator::releaseAppendedLocals() {
    if (appendRegisters.empty() || appendReads.count(in.offset))
        return;
    std::vector<uint32_t> uses, defs;
    registerUse(i, uses, defs);
    for (uint32_t k : uses)
        if (appendRegisters.count(k))
            st += " rb" + std::to_string(k) + " = nullptr;";
}

void BodyTranslator::valueFormTypes() {
    if (i.opcode == OP_hasnext2) {
        for (uint32_t k : {a1, a2})
            if (k < uint32_t(nregs))
                st += toArray(int(k), R(k));
        if (a1 < uint32_t(nregs))
            OS[a1] = Ty::V;
        if (a2 < uint32_t(nregs))
            OS[a2] = Ty::V;
    }
    if ((i.opcode == OP_inclocal || i.opcode == OP_declocal || i.opcode == OP_inclocal_i ||
         i.opcode == OP_declocal_i) && a1 < uint32_t(nregs)) {
        st += toArray(int(a1), R(a1));
        OS[a1] = Ty::V;
    }
    for (int p = d - e.pops; p < d - e.pops + e.pushes; ++p)
        out(p, Ty::V);
    if (i.opcode == OP_coerce && vectorTypeOf(f, a1) != Ty::Top)
        out(top, classes && isClassVectorTy(typeOfName(a1)) ? typeOfName(a1) : vectorTypeOf(f, a1));
    if (i.opcode == OP_coerce && classes && isClassTy(typeOfName(a1)))
        out(top, typeOfName(a1));
    if (i.opcode == OP_pushnull)
        out(d, Ty::N);
    if (i.opcode == OP_newarray)
        out(d - int(a1), Ty::A);
    if (i.opcode == OP_pushstring)
        out(d, Ty::S);
    if (i.opcode == OP_coerce_s || i.opcode == OP_convert_s || i.opcode == OP_typeof)
        out(top, Ty::S);
    if ((i.opcode == OP_findpropstrict || i.opcode == OP_findproperty) && scriptFunctions.count(a1))
        out(d, Ty::G);
    if (i.opcode == OP_applytype && a1 == 1 && T(nxt) == Ty::CVec) {
        Ty el = T(top);
        // Any other element type makes an object vector (or, for a class
        // value that is float after all, a Vector.<float>, which the object
        // vector's routines leave to the late-bound route).
        out(nxt, el == Ty::CI ? Ty::CVI : el == Ty::CU ? Ty::CVU : el == Ty::CD ? Ty::CVD : Ty::CVO);
    }
    if (i.opcode == OP_construct) {
        Ty c = T(d - int(a1) - 1);
        if (c == Ty::CVI || c == Ty::CVU || c == Ty::CVD || c == Ty::CVO)
            out(d - int(a1) - 1, c == Ty::CVI ? Ty::VI : c == Ty::CVU ? Ty::VU : c == Ty::CVD ? Ty::VD : Ty::VO);
    }
}

}  // namespace tuvo::aot
