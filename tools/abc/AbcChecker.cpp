// Shape checks of method bodies by abstract interpretation of depths only:
// every reachable instruction gets one (stack depth, scope depth) pair, and
// every way into it must agree.

#include "tools/abc/AbcChecker.h"

#include "tools/abc/OpcodeTable.h"

#include <algorithm>
#include <map>

namespace tuvo::abc {
namespace {

int runtimeParts(const AbcFile& f, uint32_t mn) {
    if (mn == 0 || mn >= f.multinames.size())
        return 0;
    switch (f.multinames[mn].kind) {
    case MN_RTQName: case MN_RTQNameA: case MN_MultinameL: case MN_MultinameLA:
        return 1;
    case MN_RTQNameL: case MN_RTQNameLA:
        return 2;
    default:
        return 0;
    }
}

struct State {
    int stack = -1;
    int scope = -1;
};

class BodyChecker {
public:
    BodyChecker(const AbcFile& f, size_t bodyIndex, std::vector<std::string>& out)
        : f_(f), b_(f.bodies[bodyIndex]), bodyIndex_(bodyIndex), out_(out) {}

    void run() {
        if (b_.method >= f_.methods.size()) {
            report(0, "method index " + std::to_string(b_.method) + " out of range");
            return;
        }
        const MethodInfo& m = f_.methods[b_.method];
        if (m.flags & MF_Native)
            report(0, "native method has a body");
        size_t need = m.paramTypes.size() + 1 + ((m.flags & (MF_NeedArguments | MF_NeedRest)) ? 1 : 0);
        if (b_.localCount < need)
            report(0, "local count " + std::to_string(b_.localCount) + " below the " + std::to_string(need) +
                          " registers of the parameters");
        if (b_.maxScopeDepth < b_.initScopeDepth)
            report(0, "max scope depth below init scope depth");
        maxScope_ = int(b_.maxScopeDepth) - int(b_.initScopeDepth);
        len_ = b_.code.size();
        if (len_ == 0) {
            report(0, "empty code");
            return;
        }
        for (size_t i = 0; i < b_.exceptions.size(); i++) {
            const ExceptionInfo& e = b_.exceptions[i];
            if (e.to < e.from || e.target < e.to || e.target >= len_)
                report(e.from, "exception " + std::to_string(i) + " has an illegal range or target");
            if (e.type >= f_.multinames.size() || e.name >= f_.multinames.size())
                report(e.from, "exception " + std::to_string(i) + " names a multiname out of range");
        }
        if (b_.maxStack < 1 && !b_.exceptions.empty())
            report(0, "max stack leaves no room for a caught exception");
        states_.assign(len_, State{});
        work_.push_back({0, State{0, 0}});
        while (!work_.empty() && out_.size() < 200) {
            auto [pc, st] = work_.back();
            work_.pop_back();
            walk(pc, st);
        }
        // Instructions decoded from two different starts must not overlap.
        size_t lastEnd = 0, lastStart = 0;
        for (auto& [start, end] : insns_) {
            if (start < lastEnd)
                report(start, "branch target inside the instruction at " + std::to_string(lastStart));
            lastStart = start;
            lastEnd = std::max(lastEnd, end);
        }
    }

private:
    void report(size_t pc, const std::string& msg) {
        out_.push_back("body " + std::to_string(bodyIndex_) + " (method " + std::to_string(b_.method) + ") at " +
                       std::to_string(pc) + ": " + msg);
    }

    // Records that control reaches target with st; returns false when the
    // target was seen already (after checking that the states agree).
    void edge(size_t from, long target, State st, bool exceptionEdge) {
        if (target < 0 || size_t(target) >= len_) {
            report(from, "branch target " + std::to_string(target) + " outside the code");
            return;
        }
        if (!exceptionEdge && size_t(target) <= from && b_.code[size_t(target)] != OP_label)
            report(from, "backward branch to " + std::to_string(target) + " which is not a label");
        State& s = states_[size_t(target)];
        if (s.stack < 0) {
            s = st;
            work_.push_back({size_t(target), st});
            return;
        }
        if (s.stack != st.stack)
            report(from, "stack depth unbalanced at " + std::to_string(target) + ": " + std::to_string(st.stack) +
                             " != " + std::to_string(s.stack));
        if (s.scope != st.scope)
            report(from, "scope depth unbalanced at " + std::to_string(target) + ": " + std::to_string(st.scope) +
                             " != " + std::to_string(s.scope));
    }

    bool checkIndex(size_t pc, uint32_t index, size_t count, const char* what) {
        if (index == 0 || index >= count) {
            report(pc, std::string(what) + " index " + std::to_string(index) + " out of range " + std::to_string(count));
            return false;
        }
        return true;
    }

    void reg(size_t pc, uint32_t r) {
        if (r >= b_.localCount)
            report(pc, "register " + std::to_string(r) + " beyond local count " + std::to_string(b_.localCount));
    }

    void walk(size_t pc, State st) {
        const OpcodeDescriptor* table = opcodeTableForVersion(f_.version());
        const uint8_t* code = b_.code.data();
        bool first = true;
        while (true) {
            if (pc >= len_) {
                report(pc, "code falls off the end");
                return;
            }
            if (!first) {
                State& s = states_[pc];
                if (s.stack >= 0) {
                    edge(pc - 1, long(pc), st, true);
                    return;
                }
                s = st;
            }
            first = false;
            uint8_t op = code[pc];
            if (table[op].operandCount < 0) {
                report(pc, std::string("illegal opcode ") + table[op].name);
                return;
            }
            DecodedInstruction d;
            const uint8_t* next = decodeInstruction(code + pc, code + len_, d);
            if (!next) {
                report(pc, "instruction exceeds the code");
                return;
            }
            size_t nextPc = size_t(next - code);
            insns_[pc] = nextPc;
            if (op != OP_pushshort && !isBranchOpcode(op) &&
                ((d.operandCount >= 1 && (d.operand1 & 0xC0000000u)) ||
                 (d.operandCount >= 2 && op != OP_debug && (d.operand2 & 0xC0000000u))))
                report(pc, "u30 operand above 30 bits");
            if (table[op].canThrow) {
                for (const ExceptionInfo& e : b_.exceptions)
                    if (pc >= e.from && pc < e.to)
                        edge(pc, long(e.target), State{1, 0}, true);
            }
            if (st.stack > int(b_.maxStack)) {
                report(pc, "stack overflow");
                return;
            }
            operandChecks(pc, d);
            int pops = 0, pushes = 0;
            if (!stackEffect(f_, op, d.operand1, d.operand2, pops, pushes)) {
                report(pc, std::string("no stack rule for ") + table[op].name);
                return;
            }
            if (st.stack < pops) {
                report(pc, std::string("stack underflow at ") + table[op].name);
                return;
            }
            st.stack += pushes - pops;
            if (st.stack > int(b_.maxStack)) {
                report(pc, std::string("stack overflow at ") + table[op].name + ": " + std::to_string(st.stack) +
                               " > max stack " + std::to_string(b_.maxStack));
                return;
            }
            switch (op) {
            case OP_pushscope:
            case OP_pushwith:
                if (++st.scope > maxScope_) {
                    report(pc, "scope stack overflow");
                    return;
                }
                break;
            case OP_popscope:
                if (--st.scope < 0) {
                    report(pc, "scope stack underflow");
                    return;
                }
                break;
            case OP_getscopeobject:
                if (d.imm8 >= st.scope)
                    report(pc, "getscopeobject " + std::to_string(d.imm8) + " out of bounds");
                break;
            default:
                break;
            }
            if (isBranchOpcode(op)) {
                if (op == OP_lookupswitch) {
                    uint32_t n = d.operand2;
                    const uint8_t* p = next;
                    if (uint64_t(n + 1) * 3 > uint64_t(code + len_ - p)) {
                        report(pc, "lookupswitch cases exceed the code");
                        return;
                    }
                    edge(pc, long(pc) + int32_t(d.operand1), st, false);
                    for (uint32_t i = 0; i <= n; i++, p += 3) {
                        int32_t off = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
                        off = (off << 8) >> 8;
                        edge(pc, long(pc) + off, st, false);
                    }
                    insns_[pc] = size_t(p - code);
                    return;
                }
                edge(pc, long(nextPc) + int32_t(d.operand1), st, false);
                if (op == OP_jump)
                    return;
            }
            if (op == OP_throw || op == OP_returnvoid || op == OP_returnvalue)
                return;
            pc = nextPc;
        }
    }

    void operandChecks(size_t pc, const DecodedInstruction& d) {
        const MethodInfo& m = f_.methods[b_.method];
        switch (d.opcode) {
        case OP_getlocal: case OP_setlocal: case OP_kill: case OP_inclocal: case OP_declocal:
        case OP_inclocal_i: case OP_declocal_i:
            reg(pc, d.operand1);
            break;
        case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3:
            reg(pc, d.opcode - OP_getlocal0);
            break;
        case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
            reg(pc, d.opcode - OP_setlocal0);
            break;
        case OP_hasnext2:
            reg(pc, d.operand1);
            reg(pc, d.operand2);
            if (d.operand1 == d.operand2)
                report(pc, "hasnext2 with one register for object and index");
            break;
        case OP_pushstring: case OP_dxns: case OP_debugfile:
            checkIndex(pc, d.operand1, f_.strings.size(), "string");
            break;
        case OP_pushint:
            checkIndex(pc, d.operand1, f_.ints.size(), "int");
            break;
        case OP_pushuint:
            checkIndex(pc, d.operand1, f_.uints.size(), "uint");
            break;
        case OP_pushdouble:
            checkIndex(pc, d.operand1, f_.doubles.size(), "double");
            break;
        case OP_pushfloat:
            checkIndex(pc, d.operand1, f_.floats.size(), "float");
            break;
        case OP_pushnamespace:
            checkIndex(pc, d.operand1, f_.namespaces.size(), "namespace");
            break;
        case OP_newfunction:
            if (d.operand1 >= f_.methods.size())
                report(pc, "method index out of range");
            break;
        case OP_callstatic:
            if (d.operand1 >= f_.methods.size())
                report(pc, "method index out of range");
            break;
        case OP_newclass:
            if (d.operand1 >= f_.classes.size())
                report(pc, "class index out of range");
            break;
        case OP_newcatch:
            if (d.operand1 >= b_.exceptions.size())
                report(pc, "newcatch index beyond the exception table");
            break;
        case OP_newactivation:
            if (!(m.flags & MF_NeedActivation))
                report(pc, "newactivation in a method without the activation flag");
            break;
        case OP_dxnslate:
            break;
        case OP_getsuper: case OP_setsuper: case OP_callsuper: case OP_callsupervoid:
        case OP_callproperty: case OP_callproplex: case OP_callpropvoid: case OP_constructprop:
        case OP_getproperty: case OP_setproperty: case OP_initproperty: case OP_deleteproperty:
        case OP_getdescendants: case OP_findpropstrict: case OP_findproperty: case OP_finddef:
        case OP_getlex: case OP_coerce: case OP_astype: case OP_istype:
            checkIndex(pc, d.operand1, f_.multinames.size(), "multiname");
            break;
        default:
            break;
        }
        if (d.opcode == OP_dxns || d.opcode == OP_dxnslate) {
            if (!(m.flags & MF_SetDxns))
                report(pc, "dxns in a method without the default-xml-namespace flag");
        }
    }

    const AbcFile& f_;
    const MethodBody& b_;
    size_t bodyIndex_;
    std::vector<std::string>& out_;
    size_t len_ = 0;
    int maxScope_ = 0;
    std::vector<State> states_;
    std::vector<std::pair<size_t, State>> work_;
    std::map<size_t, size_t> insns_;
};

} // namespace

bool stackEffect(const AbcFile& f, uint8_t op, uint32_t a, uint32_t b, int& pops, int& pushes) {
    int rt = 0;
    pops = 0;
    pushes = 0;
    switch (op) {
    case OP_bkpt: case OP_nop: case OP_label: case OP_kill: case OP_jump: case OP_popscope:
    case OP_returnvoid: case OP_debug: case OP_debugline: case OP_debugfile: case OP_bkptline:
    case OP_timestamp: case OP_inclocal: case OP_declocal: case OP_inclocal_i: case OP_declocal_i:
    case OP_dxns:
        return true;
    case OP_throw: case OP_dxnslate: case OP_iftrue: case OP_iffalse: case OP_lookupswitch:
    case OP_pushwith: case OP_pushscope: case OP_pop: case OP_returnvalue:
    case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
        pops = 1;
        return true;
    case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge: case OP_ifeq: case OP_ifne:
    case OP_iflt: case OP_ifle: case OP_ifgt: case OP_ifge: case OP_ifstricteq: case OP_ifstrictne:
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64: case OP_setslot:
        pops = 2;
        return true;
    case OP_pushnull: case OP_pushundefined: case OP_pushfloat: case OP_pushbyte: case OP_pushshort:
    case OP_pushtrue: case OP_pushfalse: case OP_pushnan: case OP_pushstring: case OP_pushint:
    case OP_pushuint: case OP_pushdouble: case OP_pushnamespace: case OP_newfunction:
    case OP_newactivation: case OP_newcatch: case OP_getlocal: case OP_getlocal0: case OP_getlocal1:
    case OP_getlocal2: case OP_getlocal3: case OP_getglobalscope: case OP_getscopeobject:
    case OP_getouterscope: case OP_getglobalslot: case OP_hasnext2: case OP_pushfloat4:
    case OP_finddef:
        pushes = 1;
        return true;
    case OP_dup:
        pops = 1;
        pushes = 2;
        return true;
    case OP_swap:
        pops = 2;
        pushes = 2;
        return true;
    case OP_nextname: case OP_hasnext: case OP_nextvalue: case OP_add: case OP_subtract:
    case OP_multiply: case OP_divide: case OP_modulo: case OP_lshift: case OP_rshift: case OP_urshift:
    case OP_bitand: case OP_bitor: case OP_bitxor: case OP_equals: case OP_strictequals:
    case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
    case OP_instanceof: case OP_istypelate: case OP_in: case OP_add_i: case OP_subtract_i:
    case OP_multiply_i: case OP_astypelate:
        pops = 2;
        pushes = 1;
        return true;
    case OP_li8: case OP_li16: case OP_li32: case OP_lf32: case OP_lf64: case OP_sxi1: case OP_sxi8:
    case OP_sxi16: case OP_convert_s: case OP_esc_xelem: case OP_esc_xattr: case OP_convert_i:
    case OP_convert_u: case OP_convert_d: case OP_convert_b: case OP_convert_o: case OP_checkfilter:
    case OP_convert_f: case OP_unplus: case OP_convert_f4: case OP_coerce: case OP_coerce_b:
    case OP_coerce_a: case OP_coerce_i: case OP_coerce_d: case OP_coerce_s: case OP_astype:
    case OP_coerce_u: case OP_coerce_o: case OP_negate: case OP_increment: case OP_decrement:
    case OP_typeof: case OP_not: case OP_bitnot: case OP_istype: case OP_increment_i:
    case OP_decrement_i: case OP_negate_i: case OP_getslot: case OP_newclass: case OP_lf32x4:
        pops = 1;
        pushes = 1;
        return true;
    case OP_sf32x4:
        pops = 2;
        return true;
    case OP_setglobalslot:
        pops = 1;
        return true;
    case OP_findpropstrict: case OP_findproperty: case OP_getlex:
        rt = runtimeParts(f, a);
        pops = rt;
        pushes = 1;
        return true;
    case OP_getproperty: case OP_getdescendants: case OP_deleteproperty:
        pops = 1 + runtimeParts(f, a);
        pushes = 1;
        return true;
    case OP_setproperty: case OP_initproperty:
        pops = 2 + runtimeParts(f, a);
        return true;
    case OP_getsuper:
        pops = 1 + runtimeParts(f, a);
        pushes = 1;
        return true;
    case OP_setsuper:
        pops = 2 + runtimeParts(f, a);
        return true;
    case OP_callproperty: case OP_callproplex: case OP_callsuper: case OP_constructprop:
        pops = int(b) + 1 + runtimeParts(f, a);
        pushes = 1;
        return b < 0x10000000u;
    case OP_callpropvoid: case OP_callsupervoid:
        pops = int(b) + 1 + runtimeParts(f, a);
        return b < 0x10000000u;
    case OP_callmethod: case OP_callstatic:
        pops = int(b) + 1;
        pushes = 1;
        return b < 0x10000000u;
    case OP_call:
        pops = int(a) + 2;
        pushes = 1;
        return a < 0x10000000u;
    case OP_construct: case OP_applytype:
        pops = int(a) + 1;
        pushes = 1;
        return a < 0x10000000u;
    case OP_constructsuper:
        pops = int(a) + 1;
        return a < 0x10000000u;
    case OP_newobject:
        pops = int(a) * 2;
        pushes = 1;
        return a < 0x10000000u;
    case OP_newarray:
        pops = int(a);
        pushes = 1;
        return a < 0x10000000u;
    default:
        return false;
    }
}

std::vector<std::string> checkAbc(const AbcFile& f) {
    std::vector<std::string> out;
    std::vector<int> bodyOf(f.methods.size(), -1);
    for (size_t i = 0; i < f.bodies.size(); i++) {
        uint32_t m = f.bodies[i].method;
        if (m < bodyOf.size()) {
            if (bodyOf[m] >= 0)
                out.push_back("method " + std::to_string(m) + " has two bodies");
            bodyOf[m] = int(i);
        }
        BodyChecker(f, i, out).run();
    }
    auto checkTraits = [&](const std::vector<Trait>& ts, const std::string& where) {
        for (const Trait& t : ts) {
            if (t.name == 0 || t.name >= f.multinames.size() ||
                (f.multinames[t.name].kind != MN_QName && f.multinames[t.name].kind != MN_Multiname))
                out.push_back(where + ": trait name " + std::to_string(t.name) + " is not a qualified name");
            if ((t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter) && t.index >= f.methods.size())
                out.push_back(where + ": trait method index out of range");
            if (t.kind == TK_Class && t.index >= f.classes.size())
                out.push_back(where + ": trait class index out of range");
            if ((t.kind == TK_Slot || t.kind == TK_Const) && t.index >= f.multinames.size())
                out.push_back(where + ": slot type out of range");
            for (uint32_t md : t.metadata)
                if (md >= f.metadata.size())
                    out.push_back(where + ": metadata index out of range");
        }
    };
    for (size_t i = 0; i < f.instances.size(); i++) {
        const InstanceInfo& ii = f.instances[i];
        if (ii.iinit >= f.methods.size())
            out.push_back("instance " + std::to_string(i) + ": initializer out of range");
        checkTraits(ii.traits, "instance " + std::to_string(i));
        if (i < f.classes.size()) {
            if (f.classes[i].cinit >= f.methods.size())
                out.push_back("class " + std::to_string(i) + ": initializer out of range");
            checkTraits(f.classes[i].traits, "class " + std::to_string(i));
        }
    }
    for (size_t i = 0; i < f.scripts.size(); i++) {
        if (f.scripts[i].init >= f.methods.size())
            out.push_back("script " + std::to_string(i) + ": initializer out of range");
        checkTraits(f.scripts[i].traits, "script " + std::to_string(i));
    }
    for (size_t i = 0; i < f.methods.size(); i++) {
        const MethodInfo& m = f.methods[i];
        bool abstract = (m.flags & MF_Native) != 0;
        if (!abstract && bodyOf[i] < 0) {
            // Interface methods have no body; anything else must.
            bool isInterfaceMethod = false;
            for (size_t c = 0; c < f.instances.size(); c++)
                if (f.instances[c].flags & IF_Interface) {
                    if (f.instances[c].iinit == i)
                        isInterfaceMethod = true;
                    for (const Trait& t : f.instances[c].traits)
                        if (t.index == i && t.kind != TK_Slot && t.kind != TK_Const && t.kind != TK_Class)
                            isInterfaceMethod = true;
                }
            if (!isInterfaceMethod)
                out.push_back("method " + std::to_string(i) + " has no body");
        }
    }
    return out;
}

} // namespace tuvo::abc
