#include "tools/aot/MethodTranslator.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "tools/abc/OpcodeTable.h"
#include "tools/aot/BlockClasses.h"
#include "tools/aot/InstructionEffect.h"
#include "tools/aot/WorkingValueTypes.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

std::string hexWord(uint64_t w) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "ScriptValue(0x%llxull)", static_cast<unsigned long long>(w));
    return buf;
}

uint64_t intWord(int64_t v) { return (uint64_t(v) << 3) | 6; }

struct Instruction {
    uint32_t offset;
    uint32_t next;
    DecodedInstruction ins;
    std::vector<uint32_t> targets;  // branch targets (lookupswitch: default first)
    int stack = -1;                 // operand-stack depth before (-1: unreachable)
    int scope = -1;
};

const char* unaryName(uint8_t op) {
    switch (op) {
    case OP_negate: return "OP_negate";
    default: return nullptr;
    }
}

// What a site reads or writes inline for a value of type t (CompiledSites.h).
const char* siteKind(Ty t) {
    switch (t) {
    case Ty::I: return "kSiteInt";
    case Ty::U: return "kSiteUint";
    case Ty::D: return "kSiteNumber";
    case Ty::B: return "kSiteBoolean";
    default: return "kSiteValueWord";
    }
}

std::string op(uint8_t opcode) { return "uint8_t(" + std::to_string(opcode) + ")"; }

std::string boxParam(Kind k, const std::string& name) {
    switch (k) {
    case Kind::Int: return "aotBoxInt(" + name + ")";
    case Kind::Uint: return "aotBoxUint(" + name + ")";
    case Kind::Boolean: return "aotBoxBoolean(" + name + ")";
    case Kind::Number: return "aotBoxDouble(env, " + name + ")";
    case Kind::Float: return "aotBoxFloat(env, " + name + ")";
    case Kind::String: return "aotBoxString(" + name + ")";
    case Kind::Namespace: return "aotBoxNamespace(" + name + ")";
    case Kind::Object: return "aotBoxObject(" + name + ")";
    default: return name;
    }
}

std::string returnOf(Kind k, const std::string& v) {
    switch (k) {
    case Kind::Int: return "aotReturnInt(&f, " + v + ")";
    case Kind::Uint: return "aotReturnUint(&f, " + v + ")";
    case Kind::Boolean: return "aotReturnBoolean(&f, " + v + ")";
    case Kind::Number: return "aotReturnNumber(&f, " + v + ")";
    case Kind::Float: return "aotReturnFloat(&f, " + v + ")";
    case Kind::String: return "aotReturnString(&f, " + v + ")";
    case Kind::Namespace: return "aotReturnNamespace(&f, " + v + ")";
    case Kind::Object: return "aotReturnObject(&f, " + v + ")";
    default: return "aotReturnValue(&f, " + v + ")";
    }
}

}  // namespace


bool translateMethod(const AbcFile& f, const MethodBody& body, const std::string& functionName,
                     const TranslateOptions& options, std::string& out, std::string& reason) {
    const std::vector<uint8_t>& code = body.code;
    const MethodInfo& info = f.methods[body.method];
    SignatureShape shape = shapeOf(f, body.method);
    const uint8_t* start = code.data();
    const uint8_t* end = start + code.size();

    // Decode.
    std::vector<Instruction> list;
    std::map<uint32_t, size_t> at;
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

    // Depths, by a walk from the entry and from every handler.
    std::vector<std::pair<uint32_t, std::pair<int, int>>> work;
    work.push_back({0, {0, 0}});
    for (const ExceptionInfo& e : body.exceptions)
        work.push_back({e.target, {1, 0}});
    std::set<uint32_t> labels;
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
        }
        if (!e.ends && in.ins.opcode != OP_lookupswitch)
            work.push_back({in.next, {stack, scope}});
    }

    bool handlers = !body.exceptions.empty();
    uint32_t params = uint32_t(info.paramTypes.size());
    uint32_t locals = body.localCount > params + 1 ? body.localCount : params + 1;
    int scopeDepth = int(body.maxScopeDepth - body.initScopeDepth);
    const OpcodeDescriptor* table = opcodeTableForVersion(f.version());
    const int nregs = int(locals);
    const int nslots = nregs + int(body.maxStack);
    const size_t count = list.size();

    // Successors of each reachable instruction (branch targets, then the
    // fall-through).
    std::vector<std::vector<size_t>> successors(count);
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
    // so nothing is dead there.
    std::vector<std::vector<bool>> live(count, std::vector<bool>(size_t(nregs), handlers));
    if (!handlers) {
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

    std::vector<DecodedInstruction> decoded;
    for (const Instruction& in : list)
        decoded.push_back(in.ins);
    const bool builtinsSure = builtinNamesSure(f, body, decoded);
    const std::map<uint32_t, uint32_t> scriptFunctions = privateScriptFunctions(f);
    // The private names of functions of the body's own script that a
    // findproperty surely finds on the global object.
    // The private names of the body's own script's definitions (functions,
    // variables, constants) that a findproperty or getlex surely finds on
    // the global object (G: that script's global object).
    const ScriptInfo* ownScript = scopeScript(f, body, decoded);
    std::set<uint32_t> ownGlobals;
    if (ownScript)
        for (const Trait& t : ownScript->traits)
            if (t.name < f.multinames.size() && f.multinames[t.name].kind == MN_QName &&
                f.multinames[t.name].ns < f.namespaces.size() &&
                f.namespaces[f.multinames[t.name].ns].kind == NS_Private)
                ownGlobals.insert(t.name);
    for (const ExceptionInfo& e : body.exceptions)
        ownGlobals.erase(e.name);
    std::set<uint32_t> lexSites;   // offsets of builtin class lookups (their cache variables)
    // The body's property access and call sites: offset -> the block's site
    // number (its inline cache).
    std::map<uint32_t, uint32_t> sites;
    auto siteRef = [&](uint32_t offset) {
        auto it = sites.find(offset);
        if (it == sites.end())
            it = sites.insert({offset, (*options.siteCount)++}).first;
        return "ic[" + std::to_string(it->second) + "]";
    };
    const BlockClasses* classes = options.siteCount ? options.classes : nullptr;
    // What a qualified name is bound to on a receiver of type t, when that
    // is sure: a trait of the body's own script on its global object, or of
    // a class of the block on its instances.
    auto memberOf = [&](Ty t, uint32_t name) -> const Trait* {
        if (!classes)
            return nullptr;
        if (t == Ty::G && ownScript) {
            for (const Trait& tr : ownScript->traits)
                if (classes->sameQName(tr.name, name))
                    return &tr;
            return nullptr;
        }
        return isClassTy(t) ? classes->findMember(classOfTy(t), name) : nullptr;
    };
    // The type of a value a type name declares, when it is one the
    // translator follows.
    auto typeOfName = [&](uint32_t name) -> Ty {
        switch (kindOfType(f, name)) {
        case Kind::Int: return Ty::I;
        case Kind::Uint: return Ty::U;
        case Kind::Number: return Ty::D;
        case Kind::Boolean: return Ty::B;
        case Kind::Object: {
            if (vectorTypeOf(f, name) != Ty::Top)
                return vectorTypeOf(f, name);
            int c = classes ? classes->classOfTypeName(name) : -1;
            return c >= 0 ? classTy(c) : Ty::V;
        }
        default: return Ty::V;
        }
    };

    // Typed variables used by the body: (representation, slot).
    std::set<std::pair<char, int>> used;
    auto var = [&](int k, char rep) -> std::string {
        bool reg = k < nregs;
        int n = reg ? k : k - nregs;
        if (rep == 'v')
            return std::string(reg ? "r[" : "s[") + std::to_string(n) + "]";
        used.insert({rep, k});
        return std::string(1, reg ? 'r' : 's') + rep + std::to_string(n);
    };
    auto X = [&](int k, Ty t) { return var(k, repOf(t)); };
    // A slot read as one target: a pattern per representation of the
    // slot's type, '@' standing for its variable.
    struct Reading {
        const char* i;
        const char* u;
        const char* l;
        const char* d;
        const char* b;
        const char* v;
    };
    auto read = [&](int k, Ty t, const Reading& r) {
        char rep = repOf(t);
        const char* pattern = rep == 'i' ? r.i : rep == 'u' ? r.u : rep == 'l' ? r.l : rep == 'd' ? r.d : rep == 'b' ? r.b : r.v;
        std::string x = X(k, t), out;
        for (const char* c = pattern; *c; ++c)
            out += *c == '@' ? x : std::string(1, *c);
        return out;
    };
    static const Reading kBoxed = {"aotBoxInt(@)", "aotBoxUint(@)", "aotBoxLong(@)", "aotBoxNumberValue(env, @)",
                                   "aotBoxBoolean(@)", "@"};
    static const Reading kNumber = {"double(@)", "double(@)", "double(@)", "@", "double(@)", "aotToNumber(&f, @)"};
    static const Reading kInt32 = {"@", "int32_t(@)", "int32_t(uint32_t(uint64_t(@)))", "aotDoubleToInt32(@)",
                                   "int32_t(@)", "aotInt32Of(&f, @)"};
    static const Reading kTruth = {"(@ != 0)", "(@ != 0)", "(@ != 0)", "aotDoubleTruth(@)", "@", "aotTruth(&f, @)"};
    // An element index: no list reaches the index of a negative or
    // non-integral number.
    static const Reading kIndex = {"uint64_t(int64_t(@))", "uint64_t(@)", "uint64_t(@)", "aotDoubleIndex(@)",
                                   "uint64_t(@)", "@"};
    auto boxed = [&](int k, Ty t) { return read(k, t, kBoxed); };
    auto num = [&](int k, Ty t) { return read(k, t, kNumber); };
    auto i32 = [&](int k, Ty t) { return read(k, t, kInt32); };
    // An instance of a class or a vector is true unless null (a value word
    // of these types holds an object or one of the nulls).
    auto truth = [&](int k, Ty t) {
        return isClassTy(t) || isVector(t) ? "(" + X(k, t) + " > kUndefinedValue)" : read(k, t, kTruth);
    };
    auto index = [&](int k, Ty t) { return read(k, t, kIndex); };
    // The code that moves slot k from its type on an edge to the type its
    // target expects.
    auto convert = [&](int k, Ty from, Ty to) -> std::string {
        if (to == Ty::Top || from == Ty::Top || repOf(from) == repOf(to))
            return "";
        if (repOf(to) == 'v')
            return var(k, 'v') + " = " + boxed(k, from) + "; ";
        return var(k, repOf(to)) + " = " + repType(repOf(to)) + "(" + X(k, from) + "); ";
    };

    // The types at each instruction's entry, by a forward pass to the fixed
    // point (empty: not reached yet).
    std::vector<std::vector<Ty>> state(count);
    std::vector<Ty> entry(size_t(nslots), Ty::Top);
    std::vector<Ty> paramTy(params + 1, Ty::V);
    for (uint32_t p = 1; p <= params; ++p) {
        Kind k = Kind(shape.params[p - 1]);
        Ty t = k == Kind::Int ? Ty::I : k == Kind::Uint ? Ty::U : k == Kind::Number ? Ty::D : k == Kind::Boolean ? Ty::B : Ty::V;
        if (handlers && isNative(t))
            t = Ty::V;
        if (k == Kind::Object)
            t = typeOfName(info.paramTypes[p - 1]);
        paramTy[p] = t;
    }
    if (classes && classes->classOfMethod(body.method) >= 0)
        paramTy[0] = classTy(classes->classOfMethod(body.method));
    if (classes && ownScript && ownScript->init == body.method)
        paramTy[0] = Ty::G;
    for (int r = 0; r < nregs; ++r)
        entry[size_t(r)] = r <= int(params) ? paramTy[size_t(r)] : Ty::V;
    std::vector<size_t> pending;
    std::vector<bool> queued(count, false);
    auto merge = [&](size_t target, const std::vector<Ty>& in, int depth) {
        std::vector<Ty>& s = state[target];
        bool first = s.empty();
        if (first)
            s.assign(size_t(nslots), Ty::Top);
        bool changed = first;
        for (int k = 0; k < nslots; ++k) {
            Ty want;
            if (k < nregs)
                want = live[target][size_t(k)] ? meet(s[size_t(k)], in[size_t(k)]) : Ty::Top;
            else
                want = k - nregs < depth ? meet(s[size_t(k)], in[size_t(k)]) : Ty::Top;
            if (want != s[size_t(k)]) {
                s[size_t(k)] = want;
                changed = true;
            }
        }
        if (changed && !queued[target]) {
            queued[target] = true;
            pending.push_back(target);
        }
    };
    merge(at[0], entry, 0);
    for (const ExceptionInfo& e : body.exceptions) {
        std::vector<Ty> h(size_t(nslots), Ty::V);
        merge(at[e.target], h, 1);
    }

    // One instruction: its statement and the types it leaves.
    auto S = [](int k) { return "s[" + std::to_string(k) + "]"; };
    auto translateOne = [&](size_t idx, const std::vector<Ty>& IS, std::vector<Ty>& OS, std::string& st) -> bool {
        const Instruction& in = list[idx];
        const DecodedInstruction& i = in.ins;
        int d = in.stack;
        int sd = in.scope;
        uint32_t a1 = i.operand1, a2 = i.operand2;
        std::string n1 = std::to_string(a1), n2 = std::to_string(a2);
        Effect e = effectOf(f, i);
        int outDepth = d - e.pops + e.pushes;
        OS = IS;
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
        auto sk = [&](int p) { return nregs + p; };
        auto T = [&](int p) { Ty t = IS[size_t(sk(p))]; return t == Ty::Top ? Ty::V : t; };
        auto R = [&](uint32_t k) { Ty t = k < uint32_t(nregs) ? IS[k] : Ty::V; return t == Ty::Top ? Ty::V : t; };
        auto out = [&](int p, Ty t) { OS[size_t(sk(p))] = t; };
        auto finish = [&] {
            for (int p = outDepth; p < int(body.maxStack); ++p)
                OS[size_t(sk(p))] = Ty::Top;
        };
        st.clear();
        if (handlers && table[i.opcode].canThrow)
            st += "f.pos = " + std::to_string(in.offset) + "; ";
        auto conversions = [&](uint32_t target) {
            std::string c;
            const std::vector<Ty>& want = state[at[target]];
            if (want.empty())
                return c;
            for (int k = 0; k < nregs; ++k)
                c += convert(k, OS[size_t(k)], want[size_t(k)]);
            for (int p = 0; p < outDepth; ++p)
                c += convert(sk(p), OS[size_t(sk(p))], want[size_t(sk(p))]);
            return c;
        };
        auto jump = [&](uint32_t target) {
            std::string j = conversions(target);
            if (target <= in.offset && options.interruptPolls)
                j += "aotBackEdge(&f); ";
            return j + "goto L" + std::to_string(target) + ";";
        };
        auto cond = [&](const std::string& c) { st += "if (" + c + ") { " + jump(in.targets[0]) + " }"; };
        int top = d - 1, nxt = d - 2;
        auto reg = [&](uint8_t first) { return i.opcode == OP_getlocal || i.opcode == OP_setlocal ? a1 : uint32_t(i.opcode - first); };
        // Both operands numbers in a native representation.
        bool numericPair = d >= 2 && isNumeric(T(nxt)) && isNumeric(T(top));
        bool exactPair = d >= 2 && isExact(T(nxt)) && isExact(T(top));
        bool integralPair = d >= 2 && isIntegral(T(nxt)) && isIntegral(T(top));
        bool strictPair = d >= 2 && ((numericPair && T(nxt) != Ty::B && T(top) != Ty::B) ||
                                     (T(nxt) == Ty::B && T(top) == Ty::B));
        auto compare = [&](const char* op, bool swapped) {
            int x = swapped ? top : nxt, y = swapped ? nxt : top;
            if (exactPair)
                return "int64_t(" + X(sk(x), T(x)) + ") " + op + " int64_t(" + X(sk(y), T(y)) + ")";
            return num(sk(x), T(x)) + " " + op + " " + num(sk(y), T(y));
        };
        // Two operands in order (a script's valueOf may run for each).
        auto sequenced = [&](const std::string& ta, const std::string& ea, const std::string& tb, const std::string& eb) {
            return "{ " + ta + " x = " + ea + "; " + tb + " y = " + eb + "; ";
        };
        auto nextIs = [&](std::initializer_list<uint8_t> ops) {
            if (labels.count(in.next) || !at.count(in.next))
                return false;
            uint8_t o = list[at[in.next]].ins.opcode;
            for (uint8_t x : ops)
                if (x == o)
                    return true;
            return false;
        };
        // A property read through the site, the receiver (a value word) in
        // stack slot `at`, which the result replaces.
        auto siteGet = [&](int at, Ty receiver) {
            const Trait* t = memberOf(receiver, a1);
            Ty rt = t && (t->kind == TK_Slot || t->kind == TK_Const) ? typeOfName(t->index) : Ty::V;
            std::string site = siteRef(in.offset), r = S(at);
            std::string slow = "aotGetSite(&f, " + n1 + ", &" + r + ", &" + site + ", " + siteKind(rt) + ")";
            std::string head = "if (aotSiteHit(" + site + ", " + r + ")) ";
            std::string x = X(sk(at), rt);
            switch (rt) {
            case Ty::I: st += head + x + " = aotSiteRead<int32_t>(" + site + ", " + r + "); else " + x + " = aotInt32Of(&f, " + slow + ");"; break;
            case Ty::U: st += head + x + " = aotSiteRead<uint32_t>(" + site + ", " + r + "); else " + x + " = uint32_t(aotInt32Of(&f, " + slow + "));"; break;
            case Ty::D: st += head + x + " = aotSiteRead<double>(" + site + ", " + r + "); else " + x + " = aotToNumber(&f, " + slow + ");"; break;
            case Ty::B: st += head + x + " = aotSiteRead<int32_t>(" + site + ", " + r + ") != 0; else " + x + " = aotTruth(&f, " + slow + ");"; break;
            default:
                // The inline read only where an object is expected: an
                // untyped receiver calls the routine, whose own hit serves
                // (less code to compile for the many untyped sites).
                if (isClassTy(receiver) || receiver == Ty::G)
                    st += head + r + " = aotSiteValue(" + site + ", " + r + "); else " + r + " = " + slow + ";";
                else
                    st += r + " = aotGetSite(&f, " + n1 + ", &" + r + ", &" + site + ", kSiteNone);";
                break;
            }
            out(at, rt);
        };
        // A property write (or initialization) through the site: receiver at
        // obj, value on top.
        auto siteSet = [&](int obj) {
            bool init = i.opcode == OP_initproperty;
            const Trait* t = memberOf(T(obj), a1);
            Ty slotTy = t && (t->kind == TK_Slot || (init && t->kind == TK_Const)) ? typeOfName(t->index) : Ty::V;
            std::string site = siteRef(in.offset), r = S(obj);
            std::string late = std::string(init ? "aotInitSite" : "aotSetSite") + "(&f, " + n1 + ", &" + r + ", " +
                               S(top) + ", &" + site + ", " + siteKind(slotTy) + ");";
            std::string box = isNative(T(top)) ? S(top) + " = " + boxed(sk(top), T(top)) + "; " : "";
            if (!isNative(T(top)) || !isNative(slotTy)) {
                st += box + late;
                return;
            }
            std::string v;
            const char* ct = "int32_t";
            switch (slotTy) {
            case Ty::I: v = i32(sk(top), T(top)); break;
            case Ty::U: v = "uint32_t(" + i32(sk(top), T(top)) + ")"; ct = "uint32_t"; break;
            case Ty::D: v = num(sk(top), T(top)); ct = "double"; break;
            default: v = "int32_t(" + truth(sk(top), T(top)) + ")"; break;
            }
            st += "if (aotSiteHit(" + site + ", " + r + ")) aotSiteWrite<" + ct + ">(" + site + ", " + r + ", " + v +
                  "); else { " + box + late + " }";
        };
        bool typed = true;
        switch (i.opcode) {
        case OP_constructprop: {
            int base = d - int(a2) - 1;
            if (runtimeParts(f, a1) != 0 || !classes || isNative(T(base))) {
                typed = false;
                break;
            }
            for (uint32_t p = 0; p < a2; ++p)
                if (isNative(T(base + 1 + int(p))))
                    st += S(base + 1 + int(p)) + " = " + boxed(sk(base + 1 + int(p)), T(base + 1 + int(p))) + "; ";
            st += S(base) + " = aotConstructSite(&f, " + n1 + ", " + n2 + ", &" + S(base) + ", &" +
                  siteRef(in.offset) + ");";
            // A class of the body's own script, from the slot its
            // initializer filled with that class.
            const Trait* t = memberOf(T(base), a1);
            out(base, t && t->kind == TK_Class && t->index < f.instances.size() ? classTy(int(t->index)) : Ty::V);
            break;
        }
        case OP_coerce:
            // A value already of the class needs no check.
            if (!classes || !isClassTy(typeOfName(a1)) || T(top) != typeOfName(a1))
                typed = false;
            break;
        case OP_pushbyte: out(d, Ty::I); st += X(sk(d), Ty::I) + " = " + std::to_string(int8_t(i.imm8)) + ";"; break;
        case OP_pushshort:
            out(d, Ty::I);
            st += X(sk(d), Ty::I) + " = " + std::to_string(int16_t(uint16_t(a1))) + ";";
            break;
        case OP_pushint:
            if (a1 >= f.ints.size()) {
                reason = "pushint index";
                return false;
            }
            out(d, Ty::I);
            st += X(sk(d), Ty::I) + " = int32_t(" + std::to_string(int64_t(f.ints[a1])) + "ll);";
            break;
        case OP_pushuint:
            if (a1 >= f.uints.size()) {
                reason = "pushuint index";
                return false;
            }
            out(d, Ty::U);
            st += X(sk(d), Ty::U) + " = " + std::to_string(f.uints[a1]) + "u;";
            break;
        case OP_pushdouble: {
            if (a1 >= f.doubles.size()) {
                reason = "pushdouble index";
                return false;
            }
            uint64_t bits;
            double v = f.doubles[a1];
            std::memcpy(&bits, &v, sizeof bits);
            out(d, Ty::D);
            st += X(sk(d), Ty::D) + " = aotDoubleFromBits(" + std::to_string(bits) + "ull);";
            break;
        }
        case OP_pushnan:
            out(d, Ty::D);
            st += X(sk(d), Ty::D) + " = aotDoubleFromBits(0x7FFFFFFFE0000000ull);";
            break;
        case OP_pushtrue: case OP_pushfalse:
            out(d, Ty::B);
            st += X(sk(d), Ty::B) + (i.opcode == OP_pushtrue ? " = true;" : " = false;");
            break;
        case OP_getlocal: case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: {
            uint32_t k = reg(OP_getlocal0);
            Ty t = R(k);
            out(d, t);
            st += X(sk(d), t) + " = " + X(int(k), t) + ";";
            break;
        }
        case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3: {
            uint32_t k = reg(OP_setlocal0);
            Ty t = T(top);
            if (handlers && isNative(t)) {
                OS[k] = Ty::V;
                st += var(int(k), 'v') + " = " + boxed(sk(top), t) + ";";
            } else {
                OS[k] = t;
                st += X(int(k), t) + " = " + X(sk(top), t) + ";";
            }
            break;
        }
        case OP_kill: OS[a1] = Ty::V; st += "r[" + n1 + "] = kUndefinedValue;"; break;
        case OP_dup: out(d, T(top)); st += X(sk(d), T(top)) + " = " + X(sk(top), T(top)) + ";"; break;
        case OP_swap: {
            Ty ta = T(nxt), tb = T(top);
            out(nxt, tb);
            out(top, ta);
            if (repOf(ta) == repOf(tb))
                st += std::string("{ ") + (repOf(ta) == 'v' ? "ScriptValue" : repType(repOf(ta))) + " t = " +
                      X(sk(top), tb) + "; " + X(sk(top), tb) + " = " + X(sk(nxt), ta) + "; " + X(sk(nxt), ta) +
                      " = t; }";
            else
                st += X(sk(nxt), tb) + " = " + X(sk(top), tb) + "; " + X(sk(top), ta) + " = " + X(sk(nxt), ta) + ";";
            break;
        }
        case OP_pop: break;
        case OP_inclocal_i: case OP_declocal_i:
            if (handlers || !isExact(R(a1))) {
                typed = false;
                break;
            }
            st += var(int(a1), 'i') + " = int32_t(uint32_t(" + i32(int(a1), R(a1)) + ")" +
                  (i.opcode == OP_inclocal_i ? " + 1u);" : " - 1u);");
            OS[a1] = Ty::I;
            break;
        case OP_inclocal: case OP_declocal:
            if (handlers || !isNumeric(R(a1))) {
                typed = false;
                break;
            }
            st += var(int(a1), 'd') + " = " + num(int(a1), R(a1)) + (i.opcode == OP_inclocal ? " + 1;" : " - 1;");
            OS[a1] = Ty::D;
            break;
        case OP_increment: case OP_decrement: case OP_negate:
            if (!isNumeric(T(top))) {
                typed = false;
                break;
            }
            out(top, Ty::D);
            st += X(sk(top), Ty::D) + " = " +
                  (i.opcode == OP_negate ? "-" + num(sk(top), T(top))
                                         : num(sk(top), T(top)) + (i.opcode == OP_increment ? " + 1" : " - 1")) + ";";
            break;
        case OP_increment_i: case OP_decrement_i: case OP_negate_i: {
            if (!isExact(T(top))) {
                typed = false;
                break;
            }
            std::string x = "uint32_t(" + i32(sk(top), T(top)) + ")";
            out(top, Ty::I);
            st += X(sk(top), Ty::I) + " = int32_t(" +
                  (i.opcode == OP_negate_i ? "0u - " + x : x + (i.opcode == OP_increment_i ? " + 1u" : " - 1u")) + ");";
            break;
        }
        case OP_bitnot: out(top, Ty::I); st += X(sk(top), Ty::I) + " = ~" + i32(sk(top), T(top)) + ";"; break;
        case OP_not: out(top, Ty::B); st += X(sk(top), Ty::B) + " = !" + truth(sk(top), T(top)) + ";"; break;
        case OP_convert_b: case OP_coerce_b:
            out(top, Ty::B);
            st += X(sk(top), Ty::B) + " = " + truth(sk(top), T(top)) + ";";
            break;
        case OP_convert_i: case OP_coerce_i:
            out(top, Ty::I);
            st += X(sk(top), Ty::I) + " = " + i32(sk(top), T(top)) + ";";
            break;
        case OP_convert_u: case OP_coerce_u:
            out(top, Ty::U);
            st += X(sk(top), Ty::U) + " = uint32_t(" + i32(sk(top), T(top)) + ");";
            break;
        case OP_convert_d: case OP_coerce_d:
            out(top, Ty::D);
            st += X(sk(top), Ty::D) + " = " + num(sk(top), T(top)) + ";";
            break;
        case OP_add: case OP_subtract: {
            const char* op = i.opcode == OP_add ? " + " : " - ";
            if (integralPair) {
                out(nxt, Ty::L);
                st += X(sk(nxt), Ty::L) + " = int64_t(" + X(sk(nxt), T(nxt)) + ")" + op + "int64_t(" +
                      X(sk(top), T(top)) + ");";
            } else if (numericPair) {
                std::string r = num(sk(nxt), T(nxt)) + op + num(sk(top), T(top));
                out(nxt, Ty::D);
                st += X(sk(nxt), Ty::D) + " = " + r + ";";
            } else {
                typed = false;
            }
            break;
        }
        case OP_multiply: case OP_divide: case OP_modulo: {
            if (!numericPair) {
                typed = false;
                break;
            }
            if (i.opcode == OP_multiply && integralPair &&
                nextIs({OP_convert_i, OP_coerce_i, OP_convert_u, OP_coerce_u})) {
                std::string r = "aotMultiplyToInt32(int64_t(" + X(sk(nxt), T(nxt)) + "), int64_t(" + X(sk(top), T(top)) + "))";
                out(nxt, Ty::I);
                st += X(sk(nxt), Ty::I) + " = " + r + ";";
                break;
            }
            std::string x = num(sk(nxt), T(nxt)), y = num(sk(top), T(top));
            std::string r = i.opcode == OP_multiply ? x + " * " + y
                            : i.opcode == OP_divide ? x + " / " + y
                                                    : "aotModulo(" + x + ", " + y + ")";
            out(nxt, Ty::D);
            st += X(sk(nxt), Ty::D) + " = " + r + ";";
            break;
        }
        case OP_add_i: case OP_subtract_i: case OP_multiply_i: case OP_bitand: case OP_bitor: case OP_bitxor:
        case OP_lshift: case OP_rshift: case OP_urshift: {
            std::string ea = i32(sk(nxt), T(nxt)), eb = i32(sk(top), T(top));
            std::string r;
            switch (i.opcode) {
            case OP_add_i: r = "int32_t(uint32_t(x) + uint32_t(y))"; break;
            case OP_subtract_i: r = "int32_t(uint32_t(x) - uint32_t(y))"; break;
            case OP_multiply_i: r = "int32_t(uint32_t(x) * uint32_t(y))"; break;
            case OP_bitand: r = "x & y"; break;
            case OP_bitor: r = "x | y"; break;
            case OP_bitxor: r = "x ^ y"; break;
            case OP_lshift: r = "int32_t(uint32_t(x) << (y & 31))"; break;
            case OP_rshift: r = "x >> (y & 31)"; break;
            default: r = "uint32_t(x) >> (y & 31)"; break;
            }
            Ty t = i.opcode == OP_urshift ? Ty::U : Ty::I;
            out(nxt, t);
            st += sequenced("int32_t", ea, "int32_t", eb) + X(sk(nxt), t) + " = " + r + "; }";
            break;
        }
        case OP_equals: case OP_strictequals: {
            bool ok = i.opcode == OP_equals ? (numericPair) : strictPair;
            if (!ok) {
                typed = false;
                break;
            }
            std::string c = (T(nxt) == Ty::B && T(top) == Ty::B)
                                ? X(sk(nxt), Ty::B) + " == " + X(sk(top), Ty::B)
                                : compare("==", false);
            out(nxt, Ty::B);
            st += X(sk(nxt), Ty::B) + " = " + c + ";";
            break;
        }
        case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals: {
            if (!numericPair) {
                typed = false;
                break;
            }
            const char* op = i.opcode == OP_lessthan ? "<" : i.opcode == OP_lessequals ? "<=" : i.opcode == OP_greaterthan ? ">" : ">=";
            std::string c = compare(op, false);
            out(nxt, Ty::B);
            st += X(sk(nxt), Ty::B) + " = " + c + ";";
            break;
        }
        case OP_iftrue: case OP_iffalse:
            finish();
            cond(std::string(i.opcode == OP_iffalse ? "!" : "") + truth(sk(top), T(top)));
            break;
        case OP_ifeq: case OP_ifne: case OP_ifstricteq: case OP_ifstrictne: case OP_iflt: case OP_ifle:
        case OP_ifgt: case OP_ifge: case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: {
            bool strict = i.opcode == OP_ifstricteq || i.opcode == OP_ifstrictne;
            if (!(strict ? strictPair : numericPair)) {
                typed = false;
                break;
            }
            std::string c;
            switch (i.opcode) {
            case OP_ifeq: case OP_ifstricteq: case OP_ifne: case OP_ifstrictne: {
                std::string eq = (T(nxt) == Ty::B && T(top) == Ty::B) ? X(sk(nxt), Ty::B) + " == " + X(sk(top), Ty::B)
                                                                       : compare("==", false);
                c = (i.opcode == OP_ifne || i.opcode == OP_ifstrictne) ? "!(" + eq + ")" : eq;
                break;
            }
            case OP_iflt: c = compare("<", false); break;
            case OP_ifle: c = compare("<=", false); break;
            case OP_ifgt: c = compare(">", false); break;
            case OP_ifge: c = compare(">=", false); break;
            case OP_ifnlt: c = "!(" + compare("<", false) + ")"; break;
            case OP_ifnle: c = "!(" + compare("<=", false) + ")"; break;
            case OP_ifngt: c = "!(" + compare(">", false) + ")"; break;
            default: c = "!(" + compare(">=", false) + ")"; break;
            }
            finish();
            cond(c);
            break;
        }
        case OP_returnvalue: {
            Ty t = T(top);
            std::string r;
            if (isNative(t)) {
                switch (shape.result) {
                case Kind::Int: r = i32(sk(top), t); break;
                case Kind::Uint: r = "uint32_t(" + i32(sk(top), t) + ")"; break;
                case Kind::Number: r = num(sk(top), t); break;
                case Kind::Boolean: r = "int32_t(" + truth(sk(top), t) + ")"; break;
                default: break;
                }
            }
            if (r.empty()) {
                typed = false;
                break;
            }
            st += std::string("{ ") + cppType(shape.result) + " result = " + r + "; " +
                  (handlers ? "catchFrame.leave(); " : "") + "f.leave(); return result; }";
            break;
        }
        case OP_getproperty: {
            if (d >= 1 && runtimeParts(f, a1) == 0 && classes) {
                if (isNative(T(top))) {
                    typed = false;
                    break;
                }
                siteGet(top, T(top));
                break;
            }
            if (d < 2 || !isPublicIndexName(f, a1) || !isVector(T(nxt)) || !isNumeric(T(top))) {
                typed = false;
                break;
            }
            Ty v = T(nxt);
            Ty el = v == Ty::VI ? Ty::I : v == Ty::VU ? Ty::U : Ty::D;
            const char* read = v == Ty::VI ? "aotIntVectorRead" : v == Ty::VU ? "aotUintVectorRead" : "aotDoubleVectorRead";
            std::string slow = "getPropertyByName(&f, " + n1 + ", &" + S(nxt) + ")";
            slow = v == Ty::VI ? "aotInt32Of(&f, " + slow + ")"
                   : v == Ty::VU ? "uint32_t(aotInt32Of(&f, " + slow + "))"
                                 : "aotToNumber(&f, " + slow + ")";
            std::string idx = index(sk(top), T(top)), boxIdx = boxed(sk(top), T(top));
            out(nxt, el);
            st += std::string("if (!") + read + "(" + S(nxt) + ", " + idx + ", &" + X(sk(nxt), el) + ")) { " +
                  S(top) + " = " + boxIdx + "; " + X(sk(nxt), el) + " = " + slow + "; }";
            break;
        }
        case OP_initproperty:
        case OP_setproperty: {
            if (d >= 2 && runtimeParts(f, a1) == 0 && classes) {
                if (isNative(T(nxt))) {
                    typed = false;
                    break;
                }
                siteSet(nxt);
                break;
            }
            if (i.opcode == OP_initproperty || d < 3 || !isPublicIndexName(f, a1) || !isVector(T(d - 3)) || !isNumeric(T(nxt)) ||
                !isNumeric(T(top))) {
                typed = false;
                break;
            }
            Ty v = T(d - 3);
            const char* write = v == Ty::VI ? "aotIntVectorWrite" : v == Ty::VU ? "aotUintVectorWrite" : "aotDoubleVectorWrite";
            std::string value = v == Ty::VI ? i32(sk(top), T(top))
                                : v == Ty::VU ? "uint32_t(" + i32(sk(top), T(top)) + ")"
                                              : num(sk(top), T(top));
            std::string idx = index(sk(nxt), T(nxt));
            std::string boxIdx = boxed(sk(nxt), T(nxt)), boxValue = boxed(sk(top), T(top));
            st += std::string("if (!") + write + "(" + S(d - 3) + ", " + idx + ", " + value + ")) { " + S(nxt) + " = " +
                  boxIdx + "; " + S(top) + " = " + boxValue + "; setPropertyByName(&f, " + n1 + ", &" + S(d - 3) +
                  ", " + S(top) + "); }";
            break;
        }
        case OP_getlex: {
            if (ownGlobals.count(a1) && classes) {
                // A definition of the body's own script: on its global object.
                st += S(d) + " = f.global; ";
                siteGet(d, Ty::G);
                break;
            }
            // A builtin class the body surely finds: looked up once per run
            // of the body.
            Ty c = builtinsSure ? classValueOf(f, a1) : Ty::V;
            if (c == Ty::V) {
                typed = false;
                break;
            }
            std::string site = "lex" + std::to_string(in.offset);
            lexSites.insert(in.offset);
            out(d, c);
            st += "if (!" + site + ") " + site + " = aotGetLex(&f, " + n1 + ", " + std::to_string(sd) + "); " + S(d) +
                  " = " + site + ";";
            break;
        }
        case OP_findpropstrict: case OP_findproperty:
            if (!ownGlobals.count(a1)) {
                typed = false;
                break;
            }
            out(d, Ty::G);
            st += S(d) + " = f.global;";
            break;
        case OP_callproperty: case OP_callpropvoid: {
            int base = d - int(a2) - 1;
            bool voidCall = i.opcode == OP_callpropvoid;
            // Math.sqrt(x) on the builtin Math class.
            if (a2 == 1 && T(base) == Ty::CMath && a1 < f.multinames.size() && runtimeParts(f, a1) == 0 &&
                abcString(f, f.multinames[a1].name) == "sqrt") {
                std::string r = "__builtin_sqrt(" + num(sk(top), T(top)) + ")";
                if (voidCall) {
                    st += "(void)" + r + ";";
                } else {
                    out(base, Ty::D);
                    st += X(sk(base), Ty::D) + " = " + r + ";";
                }
                break;
            }
            // Through the site. The method the site may call directly: a
            // script function of the block called by its private name on
            // its global object, or the method a qualified name binds on an
            // instance of a class of the block (or an override: same
            // signature, and the site checks the callee when it fills).
            if (runtimeParts(f, a1) != 0 || !classes || isNative(T(base))) {
                typed = false;
                break;
            }
            int64_t em = -1;
            auto fn = scriptFunctions.find(a1);
            if (T(base) == Ty::G && fn != scriptFunctions.end())
                em = fn->second;
            else if (const Trait* t = memberOf(T(base), a1); t && t->kind == TK_Method)
                em = t->index;
            if (em >= int64_t(f.methods.size()))
                em = -1;
            std::string site = siteRef(in.offset);
            std::string boxing;
            for (uint32_t p = 0; p < a2; ++p)
                if (isNative(T(base + 1 + int(p))))
                    boxing += S(base + 1 + int(p)) + " = " + boxed(sk(base + 1 + int(p)), T(base + 1 + int(p))) + "; ";
            SignatureShape cs;
            Ty rt = Ty::V;
            if (em >= 0) {
                cs = shapeOf(f, uint32_t(em));
                rt = typeOfName(f.methods[size_t(em)].returnType);
            }
            // Typed arguments for a direct call.
            bool direct = em >= 0 && !cs.extra && cs.params.size() == a2 && !(f.methods[size_t(em)].flags & MF_Native);
            std::string types = "ScriptValue", args = S(base);
            for (uint32_t p = 0; p < a2 && direct; ++p) {
                int slot = sk(base + 1 + int(p));
                Ty t = T(base + 1 + int(p));
                Kind k = Kind(cs.params[p]);
                Ty want = typeOfName(f.methods[size_t(em)].paramTypes[p]);
                std::string a;
                switch (k) {
                case Kind::Int: a = i32(slot, t); break;
                case Kind::Uint: a = "uint32_t(" + i32(slot, t) + ")"; break;
                case Kind::Number: a = num(slot, t); break;
                case Kind::Boolean: a = "int32_t(" + truth(slot, t) + ")"; break;
                case Kind::Value: a = boxed(slot, t); break;
                case Kind::Object:
                    // Only a value the parameter's type surely accepts.
                    if ((isVector(t) || isClassTy(t)) && want == t)
                        a = "aotObjectOf(" + X(slot, t) + ")";
                    else if (t == Ty::N && (isVector(want) || isClassTy(want)))
                        a = "nullptr";
                    else
                        direct = false;
                    break;
                default: direct = false; break;
                }
                // Value-word arguments convert by rules that may run script
                // code: only typed ones are passed directly.
                if (repOf(t) == 'v' && k != Kind::Value && k != Kind::Object)
                    direct = false;
                types += std::string(", ") + cppType(k);
                args += ", " + a;
            }
            std::string slow = "aotCallSite(&f, " + n1 + ", " + n2 + ", &" + S(base) + ", &" + site + ", " +
                               std::to_string(direct ? em : -1) + ")";
            std::string fast;
            if (voidCall) {
                slow += ";";
            } else {
                switch (rt) {
                case Ty::I: slow = "aotInt32Of(&f, " + slow + ")"; break;
                case Ty::U: slow = "uint32_t(aotInt32Of(&f, " + slow + "))"; break;
                case Ty::D: slow = "aotToNumber(&f, " + slow + ")"; break;
                case Ty::B: slow = "aotTruth(&f, " + slow + ")"; break;
                default: break;
                }
                slow = X(sk(base), rt) + " = " + slow + ";";
            }
            if (!direct) {
                st += boxing + slow;
                if (!voidCall)
                    out(base, rt);
                break;
            }
            std::string call = std::string("reinterpret_cast<") + cppType(cs.result) + " (*)(" + types +
                               ", MethodEnv*)>(aotBodyOf(" + site + ".env))(" + args + ", " + site + ".env)";
            if (voidCall) {
                fast = call + ";";
            } else {
                switch (cs.result) {
                case Kind::Int: case Kind::Uint: case Kind::Number: fast = call; break;
                case Kind::Boolean: fast = "(" + call + " != 0)"; break;
                case Kind::String: fast = "aotBoxString(" + call + ")"; break;
                case Kind::Namespace: fast = "aotBoxNamespace(" + call + ")"; break;
                case Kind::Object: fast = "aotBoxObject(" + call + ")"; break;
                case Kind::Float: fast = "aotBoxFloat(env, " + call + ")"; break;
                default: fast = call; break;
                }
                fast = X(sk(base), rt) + " = " + fast + ";";
                out(base, rt);
            }
            st += "if (aotSiteHit(" + site + ", " + S(base) + ")) { CompiledCallEntry entry; aotEnterCall(&f, &entry, " +
                  site + ".env); " + fast + " aotLeaveCall(&entry); } else { " + boxing + slow + " }";
            break;
        }
        default: typed = false; break;
        }
        if (typed) {
            finish();
            return true;
        }

        // The value-word form: typed operands become value words first.
        OS = IS;
        for (int p = d - e.pops; p < d; ++p)
            if (isNative(T(p)))
                st += S(p) + " = " + boxed(sk(p), T(p)) + "; ";
        if (i.opcode == OP_hasnext2) {
            for (uint32_t k : {a1, a2})
                if (k < uint32_t(nregs) && isNative(R(k)))
                    st += "r[" + std::to_string(k) + "] = " + boxed(int(k), R(k)) + "; ";
            if (a1 < uint32_t(nregs))
                OS[a1] = Ty::V;
            if (a2 < uint32_t(nregs))
                OS[a2] = Ty::V;
        }
        if ((i.opcode == OP_inclocal || i.opcode == OP_declocal || i.opcode == OP_inclocal_i ||
             i.opcode == OP_declocal_i) && a1 < uint32_t(nregs)) {
            if (isNative(R(a1)))
                st += "r[" + n1 + "] = " + boxed(int(a1), R(a1)) + "; ";
            OS[a1] = Ty::V;
        }
        for (int p = d - e.pops; p < d - e.pops + e.pushes; ++p)
            out(p, Ty::V);
        if (i.opcode == OP_coerce && vectorTypeOf(f, a1) != Ty::Top)
            out(top, vectorTypeOf(f, a1));
        if (i.opcode == OP_coerce && classes && isClassTy(typeOfName(a1)))
            out(top, typeOfName(a1));
        if (i.opcode == OP_pushnull)
            out(d, Ty::N);
        if ((i.opcode == OP_findpropstrict || i.opcode == OP_findproperty) && scriptFunctions.count(a1))
            out(d, Ty::G);
        if (i.opcode == OP_applytype && a1 == 1 && T(nxt) == Ty::CVec) {
            Ty el = T(top);
            out(nxt, el == Ty::CI ? Ty::CVI : el == Ty::CU ? Ty::CVU : el == Ty::CD ? Ty::CVD : Ty::V);
        }
        if (i.opcode == OP_construct) {
            Ty c = T(d - int(a1) - 1);
            if (c == Ty::CVI || c == Ty::CVU || c == Ty::CVD)
                out(d - int(a1) - 1, c == Ty::CVI ? Ty::VI : c == Ty::CVU ? Ty::VU : Ty::VD);
        }
        finish();
        std::string a = d >= 2 ? S(d - 2) : "", b = d >= 1 ? S(d - 1) : "";
        switch (i.opcode) {
        case OP_nop: case OP_label: case OP_bkpt: case OP_timestamp: case OP_coerce_a: case OP_debug:
        case OP_bkptline:
            break;
        case OP_pushnull: st += S(d) + " = kNullObject;"; break;
        case OP_pushundefined: st += S(d) + " = kUndefinedValue;"; break;
        case OP_pushfloat: st += S(d) + " = aotPoolFloat(&f, " + n1 + ");"; break;
        case OP_pushstring: st += S(d) + " = aotPoolString(&f, " + n1 + ");"; break;
        case OP_pushnamespace: st += S(d) + " = aotPoolNamespace(&f, " + n1 + ");"; break;
        case OP_pushscope:
        case OP_pushwith:
            st += "aotPushScope(&f, " + b + ", " + std::to_string(sd) + ", " +
                  (i.opcode == OP_pushwith ? "true" : "false") + ");";
            break;
        case OP_popscope: st += "aotPopScope(&f, " + std::to_string(sd - 1) + ");"; break;
        case OP_getscopeobject: st += S(d) + " = sc[" + std::to_string(i.imm8) + "];"; break;
        case OP_getouterscope: st += S(d) + " = aotOuterScope(&f, " + n1 + ");"; break;
        case OP_getglobalscope: st += S(d) + " = f.global;"; break;
        case OP_jump: st += jump(in.targets[0]); break;
        case OP_ifeq: cond("aotEqualsBool(&f, " + a + ", " + b + ")"); break;
        case OP_ifne: cond("!aotEqualsBool(&f, " + a + ", " + b + ")"); break;
        case OP_ifstricteq: cond("aotStrictEqualsBool(&f, " + a + ", " + b + ")"); break;
        case OP_ifstrictne: cond("!aotStrictEqualsBool(&f, " + a + ", " + b + ")"); break;
        case OP_iflt: cond("aotCompare(&f, " + a + ", " + b + ") == 1"); break;
        case OP_ifle: cond("aotCompare(&f, " + b + ", " + a + ") == 0"); break;
        case OP_ifgt: cond("aotCompare(&f, " + b + ", " + a + ") == 1"); break;
        case OP_ifge: cond("aotCompare(&f, " + a + ", " + b + ") == 0"); break;
        case OP_ifnlt: cond("aotCompare(&f, " + a + ", " + b + ") != 1"); break;
        case OP_ifnle: cond("aotCompare(&f, " + b + ", " + a + ") != 0"); break;
        case OP_ifngt: cond("aotCompare(&f, " + b + ", " + a + ") != 1"); break;
        case OP_ifnge: cond("aotCompare(&f, " + a + ", " + b + ") != 0"); break;
        case OP_lookupswitch: {
            bool back = false;
            for (uint32_t t : in.targets)
                back |= t <= in.offset;
            if (back && options.interruptPolls)
                st += "aotBackEdge(&f); ";
            st += "switch (aotSwitchIndex(" + b + ", " + n2 + ")) {";
            for (size_t c = 1; c < in.targets.size(); ++c)
                st += " case " + std::to_string(c - 1) + ": " + conversions(in.targets[c]) + "goto L" + std::to_string(in.targets[c]) + ";";
            st += " default: " + conversions(in.targets[0]) + "goto L" + std::to_string(in.targets[0]) + "; }";
            break;
        }
        case OP_hasnext: st += a + " = aotHasNext(&f, " + a + ", " + b + ");"; break;
        case OP_nextname: st += a + " = aotNextName(&f, " + a + ", " + b + ");"; break;
        case OP_nextvalue: st += a + " = aotNextValue(&f, " + a + ", " + b + ");"; break;
        case OP_hasnext2: st += S(d) + " = aotHasNext2(&f, &r[" + n1 + "], &r[" + n2 + "]);"; break;
        case OP_throw: st += "aotThrow(&f, " + b + ");"; break;
        case OP_dxns: st += "aotDxns(&f, " + n1 + ");"; break;
        case OP_dxnslate: st += "aotDxnsLate(&f, " + b + ");"; break;
        case OP_debugline: st += "aotDebugLine(&f, " + n1 + ");"; break;
        case OP_debugfile: st += "aotDebugFile(&f, " + n1 + ");"; break;
        case OP_returnvoid:
        case OP_returnvalue:
            // The value is coerced while the method's handlers still cover
            // the instruction; then the catch frame and the frame link go.
            st += std::string("{ ") + cppType(shape.result) + " result = " +
                  returnOf(shape.result, i.opcode == OP_returnvoid ? "kUndefinedValue" : b) + "; " +
                  (handlers ? "catchFrame.leave(); " : "") + "f.leave(); return result; }";
            break;
        case OP_add: st += a + " = aotAdd(&f, " + a + ", " + b + ");"; break;
        case OP_subtract: st += a + " = aotSubtract(&f, " + a + ", " + b + ");"; break;
        case OP_multiply: case OP_divide: case OP_modulo: case OP_add_i: case OP_subtract_i: case OP_multiply_i:
            st += a + " = aotArithmetic(&f, " + op(i.opcode) + ", " + a + ", " + b + ");";
            break;
        case OP_lshift: case OP_rshift: case OP_urshift: case OP_bitand: case OP_bitor: case OP_bitxor:
            st += a + " = aotBitwise(&f, " + op(i.opcode) + ", " + a + ", " + b + ");";
            break;
        case OP_negate: case OP_increment: case OP_decrement: case OP_increment_i: case OP_decrement_i:
        case OP_negate_i: case OP_bitnot: case OP_not: case OP_typeof: case OP_convert_s: case OP_coerce_s:
        case OP_convert_i: case OP_coerce_i: case OP_convert_u: case OP_coerce_u: case OP_convert_d:
        case OP_coerce_d: case OP_convert_b: case OP_coerce_b: case OP_convert_o: case OP_coerce_o:
        case OP_convert_f: case OP_unplus: case OP_esc_xelem: case OP_sxi1: case OP_sxi8: case OP_sxi16:
            st += b + " = aotUnary(&f, " + op(i.opcode) + ", " + b + ");";
            break;
        case OP_inclocal: case OP_declocal: case OP_inclocal_i: case OP_declocal_i: {
            uint8_t u = i.opcode == OP_inclocal     ? OP_increment
                        : i.opcode == OP_declocal   ? OP_decrement
                        : i.opcode == OP_inclocal_i ? OP_increment_i
                                                    : OP_decrement_i;
            st += "r[" + n1 + "] = aotUnary(&f, " + op(u) + ", r[" + n1 + "]);";
            break;
        }
        case OP_equals: st += a + " = boolToValue(aotEqualsBool(&f, " + a + ", " + b + "));"; break;
        case OP_strictequals: st += a + " = boolToValue(aotStrictEquals(&f, " + a + ", " + b + ") != 0);"; break;
        case OP_lessthan: st += a + " = boolToValue(aotCompare(&f, " + a + ", " + b + ") == 1);"; break;
        case OP_lessequals: st += a + " = boolToValue(aotCompare(&f, " + b + ", " + a + ") == 0);"; break;
        case OP_greaterthan: st += a + " = boolToValue(aotCompare(&f, " + b + ", " + a + ") == 1);"; break;
        case OP_greaterequals: st += a + " = boolToValue(aotCompare(&f, " + a + ", " + b + ") == 0);"; break;
        case OP_coerce: st += b + " = aotCoerce(&f, " + b + ", " + n1 + ");"; break;
        case OP_astype: st += b + " = aotAsTypeName(&f, " + b + ", " + n1 + ");"; break;
        case OP_istype: st += b + " = aotIsTypeName(&f, " + b + ", " + n1 + ");"; break;
        case OP_astypelate: st += a + " = aotAsType(&f, " + a + ", " + b + ");"; break;
        case OP_istypelate: st += a + " = boolToValue(aotIsType(&f, " + a + ", " + b + ") != 0);"; break;
        case OP_instanceof: st += a + " = boolToValue(aotInstanceOf(&f, " + a + ", " + b + ") != 0);"; break;
        case OP_in: st += a + " = boolToValue(aotIn(&f, " + a + ", " + b + ") != 0);"; break;
        case OP_checkfilter: st += "aotCheckFilter(&f, " + b + ");"; break;
        case OP_esc_xattr: st += b + " = aotEscapeXmlAttribute(&f, " + b + ");"; break;
        case OP_li8: case OP_li16: case OP_li32: case OP_lf32: case OP_lf64:
            st += b + " = aotDomainLoad(&f, " + op(i.opcode) + ", " + b + ");";
            break;
        case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64:
            st += "aotDomainStore(&f, " + op(i.opcode) + ", " + a + ", " + b + ");";
            break;
        case OP_getslot: st += b + " = aotGetSlot(&f, " + b + ", " + n1 + ");"; break;
        case OP_setslot: st += "aotSetSlot(&f, " + a + ", " + n1 + ", " + b + ");"; break;
        case OP_getglobalslot: st += S(d) + " = aotGetGlobalSlot(&f, " + n1 + ");"; break;
        case OP_setglobalslot: st += "aotSetGlobalSlot(&f, " + n1 + ", " + b + ");"; break;
        case OP_getproperty: case OP_deleteproperty: case OP_getdescendants: case OP_getsuper: {
            int base = d - 1 - runtimeParts(f, a1);
            const char* fn = i.opcode == OP_getproperty      ? "getPropertyByName"
                             : i.opcode == OP_deleteproperty ? "aotDeleteProperty"
                             : i.opcode == OP_getdescendants ? "aotGetDescendants"
                                                             : "getSuperByName";
            st += S(base) + " = " + fn + "(&f, " + n1 + ", &" + S(base) + ");";
            break;
        }
        case OP_setproperty: case OP_initproperty: case OP_setsuper: {
            int base = d - 2 - runtimeParts(f, a1);
            const char* fn = i.opcode == OP_setproperty    ? "setPropertyByName"
                             : i.opcode == OP_initproperty ? "initPropertyByName"
                                                           : "setSuperByName";
            st += std::string(fn) + "(&f, " + n1 + ", &" + S(base) + ", " + b + ");";
            break;
        }
        case OP_findproperty: case OP_findpropstrict: {
            int base = d - runtimeParts(f, a1);
            st += S(base) + " = " + (i.opcode == OP_findproperty ? "aotFindProperty" : "aotFindPropStrict") + "(&f, " +
                  n1 + ", " + std::to_string(sd) + ", &" + S(base) + ");";
            break;
        }
        case OP_getlex: st += S(d) + " = aotGetLex(&f, " + n1 + ", " + std::to_string(sd) + ");"; break;
        case OP_finddef: st += S(d) + " = aotFindDef(&f, " + n1 + ");"; break;
        case OP_call: {
            int base = d - int(a1) - 2;
            st += S(base) + " = aotCallValue(&f, " + n1 + ", &" + S(base) + ");";
            break;
        }
        case OP_construct: case OP_applytype: {
            int base = d - int(a1) - 1;
            st += S(base) + " = " + (i.opcode == OP_construct ? "aotConstruct" : "aotApplyType") + "(&f, " + n1 +
                  ", &" + S(base) + ");";
            break;
        }
        case OP_constructsuper: {
            int base = d - int(a1) - 1;
            st += "aotConstructSuper(&f, " + n1 + ", &" + S(base) + ");";
            break;
        }
        case OP_callmethod: case OP_callstatic: {
            int base = d - int(a2) - 1;
            st += S(base) + " = " + (i.opcode == OP_callmethod ? "aotCallMethod" : "aotCallStatic") + "(&f, " + n1 +
                  ", " + n2 + ", &" + S(base) + ");";
            break;
        }
        case OP_callproperty: case OP_callproplex: case OP_callsuper: case OP_constructprop: case OP_callpropvoid:
        case OP_callsupervoid: {
            int base = d - int(a2) - 1 - runtimeParts(f, a1);
            const char* fn = i.opcode == OP_callproplex                                        ? "aotCallPropLex"
                             : (i.opcode == OP_callsuper || i.opcode == OP_callsupervoid)      ? "callSuperByName"
                             : i.opcode == OP_constructprop                                    ? "aotConstructProperty"
                                                                                               : "callPropertyByName";
            std::string call = std::string(fn) + "(&f, " + n1 + ", " + n2 + ", &" + S(base) + ")";
            if (i.opcode == OP_callpropvoid || i.opcode == OP_callsupervoid)
                st += call + ";";
            else
                st += S(base) + " = " + call + ";";
            break;
        }
        case OP_newobject: {
            int base = d - 2 * int(a1);
            st += S(base) + " = aotNewObject(&f, " + n1 + ", &" + S(base) + ");";
            break;
        }
        case OP_newarray: {
            int base = d - int(a1);
            st += S(base) + " = aotNewArray(&f, " + n1 + ", &" + S(base) + ");";
            break;
        }
        case OP_newactivation: st += S(d) + " = createActivation(&f);"; break;
        case OP_newfunction: st += S(d) + " = createClosure(&f, " + n1 + ", " + std::to_string(sd) + ");"; break;
        case OP_newclass: st += b + " = createScriptClass(&f, " + n1 + ", " + std::to_string(sd) + ", " + b + ");"; break;
        case OP_newcatch:
            if (a1 >= body.exceptions.size()) {
                reason = "newcatch index";
                return false;
            }
            st += S(d) + " = aotNewCatchScope(&f, &kCatch_" + functionName + "[" + n1 + "]);";
            break;
        default:
            reason = std::string("instruction ") + table[i.opcode].name;
            return false;
        }
        return true;
    };

    // The forward pass.
    {
        std::vector<Ty> os;
        std::string scratch;
        while (!pending.empty()) {
            size_t k = pending.back();
            pending.pop_back();
            queued[k] = false;
            std::vector<Ty> is = state[k];
            if (!translateOne(k, is, os, scratch))
                return false;
            int depth = list[k].stack - effectOf(f, list[k].ins).pops + effectOf(f, list[k].ins).pushes;
            for (size_t s : successors[k])
                merge(s, os, depth);
        }
    }

    // The body.
    std::string indent = handlers ? "            " : "    ";
    std::string text;
    {
        std::vector<Ty> os;
        std::string st;
        for (size_t k = 0; k < count; ++k) {
            const Instruction& in = list[k];
            if (in.stack < 0)
                continue;
            if (labels.count(in.offset))
                text += "L" + std::to_string(in.offset) + ":;\n";
            if (!translateOne(k, state[k], os, st))
                return false;
            const Effect e = effectOf(f, in.ins);
            if (!e.ends && in.ins.opcode != OP_lookupswitch && at.count(in.next) && list[at[in.next]].stack >= 0) {
                int depth = in.stack - e.pops + e.pushes;
                const std::vector<Ty>& want = state[at[in.next]];
                for (int r = 0; r < nregs; ++r)
                    st += convert(r, os[size_t(r)], want[size_t(r)]);
                for (int p = 0; p < depth; ++p)
                    st += convert(nregs + p, os[size_t(nregs + p)], want[size_t(nregs + p)]);
            }
            if (!st.empty())
                text += indent + st + "\n";
        }
    }
    // Verified code never runs off its end; a body that could is refused.
    const Instruction* last = nullptr;
    for (const Instruction& in : list)
        if (in.stack >= 0)
            last = &in;
    if (last && !effectOf(f, last->ins).ends && last->ins.opcode != OP_lookupswitch) {
        reason = "code runs off its end";
        return false;
    }

    std::string o;
    if (handlers) {
        o += "const CompiledCatch kCatch_" + functionName + "[] = {\n";
        for (const ExceptionInfo& e : body.exceptions) {
            o += "    {" + std::to_string(e.from) + ", " + std::to_string(e.to) + ", " + std::to_string(e.name) +
                 ", " + std::to_string(e.type) + ", {";
            uint32_t v = e.type;
            do {
                uint8_t b = v & 0x7F;
                v >>= 7;
                if (v)
                    b |= 0x80;
                o += std::to_string(b) + ", ";
            } while (v);
            o += "}},\n";
        }
        o += "};\n\n";
    }
    o += std::string(cppType(shape.result)) + " " + functionName + "(" + bodyParameters(shape) + ") {\n";
    // Registers a body never reads are still written at entry: a use keeps
    // the compiler from warning about them.
    o += "    ScriptValue r[" + std::to_string(locals) + "];\n    (void)r;\n";
    o += "    ScriptValue s[" + std::to_string(body.maxStack ? body.maxStack : 1) + "] = {};\n";
    o += "    ScriptValue sc[" + std::to_string(scopeDepth ? scopeDepth : 1) + "];\n";
    for (const auto& [rep, k] : used)
        o += std::string("    ") + repType(rep) + " " + std::string(1, k < nregs ? 'r' : 's') + rep +
             std::to_string(k < nregs ? k : k - nregs) + " = 0;\n";
    for (uint32_t c : lexSites)
        o += "    ScriptValue lex" + std::to_string(c) + " = 0;\n";
    o += "    CompiledFrame f(env, sc, " + std::to_string(scopeDepth) + ");\n";
    if (!sites.empty())
        o += "    CompiledSite* const ic = f.sites ? f.sites : aotSiteTable(&f, kSiteCount);\n";
    o += "    r[0] = self;\n";
    bool arguments = (info.flags & MF_NeedArguments) != 0;
    for (uint32_t p = 1; p <= params; ++p) {
        std::string a = "a" + std::to_string(p);
        Ty t = paramTy[p];
        if (isNative(t) && used.count({repOf(t), int(p)}))
            o += "    " + var(int(p), repOf(t)) + " = " + (t == Ty::B ? a + " != 0" : a) + ";\n";
        if (!isNative(t) || arguments)
            o += "    r[" + std::to_string(p) + "] = " + boxParam(Kind(shape.params[p - 1]), a) + ";\n";
    }
    if (locals > params + 1)
        o += "    for (int i = " + std::to_string(params + 1) + "; i < " + std::to_string(locals) +
             "; ++i)\n        r[i] = kUndefinedValue;\n";
    if (info.flags & MF_NeedRest)
        o += "    r[" + std::to_string(params + 1) + "] = aotNewRestArray(&f, extra, extraCount);\n";
    else if (info.flags & MF_NeedArguments)
        o += "    r[" + std::to_string(params + 1) + "] = aotCreateArguments(&f, r, " + std::to_string(params) +
             ", extra, " + std::to_string(params) + " + extraCount);\n";
    if (options.initializer)
        o += "    aotInitializeSlots(&f, r[0]);\n";
    if (handlers) {
        o += "    int32_t resume = -1;\n    for (;;) {\n        CatchFrame catchFrame(f.vmCore);\n"
             "        try {\n            switch (resume) {\n";
        for (size_t i = 0; i < body.exceptions.size(); ++i)
            o += "            case " + std::to_string(i) + ": goto L" + std::to_string(body.exceptions[i].target) +
                 ";\n";
        o += "            default: break;\n            }\n";
    }
    o += text;
    if (handlers)
        o += "        } catch (ScriptThrow& thrown) {\n            resume = matchCatchHandler(&f, &catchFrame, thrown, "
             "kCatch_" + functionName + ", " + std::to_string(body.exceptions.size()) + ", &s[0]);\n        }\n    }\n";
    o += "}\n";
    (void)unaryName;
    out = o;
    return true;
}

}  // namespace tuvo::aot
