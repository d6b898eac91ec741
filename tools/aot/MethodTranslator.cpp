#include "tools/aot/MethodTranslator.h"

#include <map>
#include <set>
#include <vector>

#include "tools/abc/OpcodeTable.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

const std::string& str(const AbcFile& f, uint32_t i) {
    static const std::string empty;
    return i < f.strings.size() ? f.strings[i] : empty;
}

std::string hexWord(uint64_t w) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "ScriptValue(0x%llxull)", static_cast<unsigned long long>(w));
    return buf;
}

uint64_t intWord(int64_t v) { return (uint64_t(v) << 3) | 6; }

// The number of run-time name parts (namespace, name) a multiname takes
// from the operand stack.
int runtimeParts(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return 0;
    switch (f.multinames[index].kind) {
    case MN_RTQName:
    case MN_RTQNameA:
    case MN_MultinameL:
    case MN_MultinameLA: return 1;
    case MN_RTQNameL:
    case MN_RTQNameLA: return 2;
    default: return 0;
    }
}

struct Instruction {
    uint32_t offset;
    uint32_t next;
    DecodedInstruction ins;
    std::vector<uint32_t> targets;  // branch targets (lookupswitch: default first)
    int stack = -1;                 // operand-stack depth before (-1: unreachable)
    int scope = -1;
};

// Operand-stack words taken and left, and the scope-depth change.
struct Effect {
    int pops = 0;
    int pushes = 0;
    int scope = 0;
    bool supported = true;
    bool ends = false;  // no fall-through
};

Effect effectOf(const AbcFile& f, const DecodedInstruction& ins) {
    Effect e;
    auto rt = [&](uint32_t mn) { return runtimeParts(f, mn); };
    uint32_t a1 = ins.operand1, a2 = ins.operand2;
    switch (ins.opcode) {
    case OP_nop: case OP_label: case OP_bkpt: case OP_timestamp: case OP_coerce_a: case OP_debug:
    case OP_bkptline: case OP_debugline: case OP_debugfile: case OP_kill: case OP_inclocal: case OP_declocal:
    case OP_inclocal_i: case OP_declocal_i: case OP_dxns:
        break;
    case OP_pushnull: case OP_pushundefined: case OP_pushtrue: case OP_pushfalse: case OP_pushnan:
    case OP_pushbyte: case OP_pushshort: case OP_pushint: case OP_pushuint: case OP_pushdouble:
    case OP_pushfloat: case OP_pushstring: case OP_pushnamespace: case OP_getlocal: case OP_getlocal0:
    case OP_getlocal1: case OP_getlocal2: case OP_getlocal3: case OP_getscopeobject: case OP_getouterscope:
    case OP_getglobalscope: case OP_getglobalslot: case OP_newactivation: case OP_newfunction: case OP_finddef:
    case OP_newcatch: case OP_hasnext2:
        e.pushes = 1;
        break;
    case OP_getlex:
        if (rt(a1))
            e.supported = false;
        e.pushes = 1;
        break;
    case OP_dup: e.pops = 1; e.pushes = 2; break;
    case OP_swap: e.pops = 2; e.pushes = 2; break;
    case OP_pop: case OP_setlocal: case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
    case OP_iftrue: case OP_iffalse: case OP_lookupswitch: case OP_dxnslate: case OP_setglobalslot:
        e.pops = 1;
        break;
    case OP_pushscope: case OP_pushwith: e.pops = 1; e.scope = 1; break;
    case OP_popscope: e.scope = -1; break;
    case OP_jump: e.ends = true; break;
    case OP_ifeq: case OP_ifne: case OP_ifstricteq: case OP_ifstrictne: case OP_iflt: case OP_ifle:
    case OP_ifgt: case OP_ifge: case OP_ifnlt: case OP_ifnle: case OP_ifngt: case OP_ifnge:
    case OP_si8: case OP_si16: case OP_si32: case OP_sf32: case OP_sf64: case OP_setslot:
        e.pops = 2;
        break;
    case OP_hasnext: case OP_nextname: case OP_nextvalue:
    case OP_add: case OP_subtract: case OP_multiply: case OP_divide: case OP_modulo: case OP_lshift:
    case OP_rshift: case OP_urshift: case OP_bitand: case OP_bitor: case OP_bitxor: case OP_equals:
    case OP_strictequals: case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
    case OP_instanceof: case OP_istypelate: case OP_astypelate: case OP_in: case OP_add_i: case OP_subtract_i:
    case OP_multiply_i:
        e.pops = 2;
        e.pushes = 1;
        break;
    case OP_throw: e.pops = 1; e.ends = true; break;
    case OP_returnvoid: e.ends = true; break;
    case OP_returnvalue: e.pops = 1; e.ends = true; break;
    case OP_negate: case OP_increment: case OP_decrement: case OP_increment_i: case OP_decrement_i:
    case OP_negate_i: case OP_bitnot: case OP_not: case OP_typeof: case OP_convert_s: case OP_convert_i:
    case OP_convert_u: case OP_convert_d: case OP_convert_b: case OP_convert_o: case OP_convert_f:
    case OP_coerce_b: case OP_coerce_i: case OP_coerce_d: case OP_coerce_s: case OP_coerce_u: case OP_coerce_o:
    case OP_coerce: case OP_astype: case OP_istype: case OP_unplus: case OP_esc_xelem: case OP_esc_xattr:
    case OP_checkfilter: case OP_sxi1: case OP_sxi8: case OP_sxi16: case OP_li8: case OP_li16: case OP_li32:
    case OP_lf32: case OP_lf64: case OP_getslot: case OP_newclass:
        e.pops = 1;
        e.pushes = 1;
        break;
    case OP_getproperty: case OP_deleteproperty: case OP_getdescendants: case OP_getsuper:
        e.pops = 1 + rt(a1);
        e.pushes = 1;
        break;
    case OP_setproperty: case OP_initproperty: case OP_setsuper: e.pops = 2 + rt(a1); break;
    case OP_findproperty: case OP_findpropstrict: e.pops = rt(a1); e.pushes = 1; break;
    case OP_call: e.pops = int(a1) + 2; e.pushes = 1; break;
    case OP_construct: case OP_applytype: e.pops = int(a1) + 1; e.pushes = 1; break;
    case OP_constructsuper: e.pops = int(a1) + 1; break;
    case OP_callmethod: case OP_callstatic: e.pops = int(a2) + 1; e.pushes = 1; break;
    case OP_callproperty: case OP_callproplex: case OP_callsuper: case OP_constructprop:
        e.pops = int(a2) + 1 + rt(a1);
        e.pushes = 1;
        break;
    case OP_callpropvoid: case OP_callsupervoid: e.pops = int(a2) + 1 + rt(a1); break;
    case OP_newobject: e.pops = 2 * int(a1); e.pushes = 1; break;
    case OP_newarray: e.pops = int(a1); e.pushes = 1; break;
    default: e.supported = false; break;
    }
    return e;
}

// Reads the case offsets of the lookupswitch at offset.
std::vector<int32_t> switchOffsets(const std::vector<uint8_t>& code, uint32_t offset, uint32_t caseCount) {
    const uint8_t* p = code.data() + offset + 1 + 3;
    readVarU30(p);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i <= caseCount; ++i, p += 3) {
        uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        out.push_back(int32_t(raw << 8) >> 8);
    }
    return out;
}

const char* unaryName(uint8_t op) {
    switch (op) {
    case OP_negate: return "OP_negate";
    default: return nullptr;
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

Kind kindOfType(const AbcFile& f, uint32_t index) {
    if (index == 0 || index >= f.multinames.size())
        return Kind::Value;
    const Multiname& m = f.multinames[index];
    if (m.kind != MN_QName)
        return Kind::Object;
    bool publicNs = m.ns < f.namespaces.size() && f.namespaces[m.ns].kind == NS_Package &&
                    str(f, f.namespaces[m.ns].name).empty();
    if (!publicNs)
        return Kind::Object;
    const std::string& n = str(f, m.name);
    if (n == "int") return Kind::Int;
    if (n == "uint") return Kind::Uint;
    if (n == "Boolean") return Kind::Boolean;
    if (n == "Number") return Kind::Number;
    if (n == "float") return Kind::Float;
    if (n == "String") return Kind::String;
    if (n == "Namespace") return Kind::Namespace;
    if (n == "Object" || n == "void" || n == "*") return Kind::Value;
    return Kind::Object;
}

const char* cppType(Kind k) {
    switch (k) {
    case Kind::Int: case Kind::Boolean: return "int32_t";
    case Kind::Uint: return "uint32_t";
    case Kind::Number: return "double";
    case Kind::Float: return "float";
    case Kind::String: return "String*";
    case Kind::Namespace: return "Namespace*";
    case Kind::Object: return "ScriptObject*";
    default: return "ScriptValue";
    }
}

SignatureShape shapeOf(const AbcFile& f, uint32_t method) {
    const MethodInfo& m = f.methods[method];
    SignatureShape s;
    s.result = kindOfType(f, m.returnType);
    for (uint32_t t : m.paramTypes)
        s.params += char(kindOfType(f, t));
    s.extra = (m.flags & (MF_NeedRest | MF_NeedArguments)) != 0;
    return s;
}

std::string bodyParameters(const SignatureShape& shape) {
    std::string p = "ScriptValue self";
    for (size_t i = 0; i < shape.params.size(); ++i)
        p += std::string(", ") + cppType(Kind(shape.params[i])) + " a" + std::to_string(i + 1);
    if (shape.extra)
        p += ", ScriptValue* extra, int32_t extraCount";
    return p + ", MethodEnv* env";
}

std::string invokerSource(const SignatureShape& shape, const std::string& name) {
    std::string o = "ScriptValue " + name + "(MethodEnv* env, int32_t argc, ScriptValue* argv) {\n";
    o += "    MethodShape* s = aotEnterInvoker(env, argc);\n    (void)s;\n";
    std::string types = "ScriptValue";
    std::string args = "argv[0]";
    for (size_t i = 0; i < shape.params.size(); ++i) {
        Kind k = Kind(shape.params[i]);
        std::string n = "a" + std::to_string(i + 1);
        const char* fn = k == Kind::Int       ? "aotArgInt"
                         : k == Kind::Uint    ? "aotArgUint"
                         : k == Kind::Boolean ? "aotArgBoolean"
                         : k == Kind::Number  ? "aotArgNumber"
                         : k == Kind::Float   ? "aotArgFloat"
                         : k == Kind::String  ? "aotArgString"
                         : k == Kind::Namespace ? "aotArgNamespace"
                         : k == Kind::Object  ? "aotArgObject"
                                              : "aotArgValue";
        o += std::string("    ") + cppType(k) + " " + n + " = " + fn + "(env, s, argc, argv, " +
             std::to_string(i + 1) + ");\n";
        types += std::string(", ") + cppType(k);
        args += ", " + n;
    }
    if (shape.extra) {
        size_t p = shape.params.size();
        types += ", ScriptValue*, int32_t";
        args += ", argv + " + std::to_string(p + 1) + ", argc - " + std::to_string(p);
    }
    types += ", MethodEnv*";
    args += ", env";
    o += std::string("    auto body = reinterpret_cast<") + cppType(shape.result) + " (*)(" + types +
         ")>(aotBodyOf(env));\n";
    std::string call = "body(" + args + ")";
    switch (shape.result) {
    case Kind::Int: o += "    return aotBoxInt(" + call + ");\n"; break;
    case Kind::Uint: o += "    return aotBoxUint(" + call + ");\n"; break;
    case Kind::Boolean: o += "    return aotBoxBoolean(" + call + ");\n"; break;
    case Kind::Number: o += "    return aotBoxDouble(env, " + call + ");\n"; break;
    case Kind::Float: o += "    return aotBoxFloat(env, " + call + ");\n"; break;
    case Kind::String: o += "    return aotBoxString(" + call + ");\n"; break;
    case Kind::Namespace: o += "    return aotBoxNamespace(" + call + ");\n"; break;
    case Kind::Object: o += "    return aotBoxObject(" + call + ");\n"; break;
    default: o += "    return " + call + ";\n"; break;
    }
    return o + "}\n";
}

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
    o += "    CompiledFrame f(env, sc, " + std::to_string(scopeDepth) + ");\n";
    o += "    r[0] = self;\n";
    for (uint32_t i = 1; i <= params; ++i)
        o += "    r[" + std::to_string(i) + "] = " + boxParam(Kind(shape.params[i - 1]), "a" + std::to_string(i)) +
             ";\n";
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
    std::string indent = "    ";
    if (handlers) {
        o += "    int32_t resume = -1;\n    for (;;) {\n        CatchFrame catchFrame(f.vmCore);\n"
             "        try {\n            switch (resume) {\n";
        for (size_t i = 0; i < body.exceptions.size(); ++i)
            o += "            case " + std::to_string(i) + ": goto L" + std::to_string(body.exceptions[i].target) +
                 ";\n";
        o += "            default: break;\n            }\n";
        indent = "            ";
    }
    auto S = [](int k) { return "s[" + std::to_string(k) + "]"; };
    const OpcodeDescriptor* table = opcodeTableForVersion(f.version());
    for (const Instruction& in : list) {
        if (in.stack < 0)
            continue;
        if (labels.count(in.offset))
            o += "L" + std::to_string(in.offset) + ":;\n";
        const DecodedInstruction& i = in.ins;
        int d = in.stack;
        int sd = in.scope;
        uint32_t a1 = i.operand1, a2 = i.operand2;
        std::string n1 = std::to_string(a1), n2 = std::to_string(a2);
        std::string st;
        if (handlers && table[i.opcode].canThrow)
            st += "f.pos = " + std::to_string(in.offset) + "; ";
        auto jump = [&](uint32_t target) {
            std::string j;
            if (target <= in.offset && options.interruptPolls)
                j += "aotBackEdge(&f); ";
            return j + "goto L" + std::to_string(target) + ";";
        };
        auto cond = [&](const std::string& c) { st += "if (" + c + ") { " + jump(in.targets[0]) + " }"; };
        std::string a = d >= 2 ? S(d - 2) : "", b = d >= 1 ? S(d - 1) : "";
        switch (i.opcode) {
        case OP_nop: case OP_label: case OP_bkpt: case OP_timestamp: case OP_coerce_a: case OP_debug:
        case OP_bkptline:
            continue;
        case OP_pushnull: st += S(d) + " = kNullObject;"; break;
        case OP_pushundefined: st += S(d) + " = kUndefinedValue;"; break;
        case OP_pushtrue: st += S(d) + " = kTrueValue;"; break;
        case OP_pushfalse: st += S(d) + " = kFalseValue;"; break;
        case OP_pushnan: st += S(d) + " = aotPoolDouble(&f, 0);"; break;
        case OP_pushbyte: st += S(d) + " = " + hexWord(intWord(int8_t(i.imm8))) + ";"; break;
        case OP_pushshort: st += S(d) + " = " + hexWord(intWord(int16_t(uint16_t(a1)))) + ";"; break;
        case OP_pushint:
            if (a1 >= f.ints.size()) {
                reason = "pushint index";
                return false;
            }
            st += S(d) + " = " + hexWord(intWord(f.ints[a1])) + ";";
            break;
        case OP_pushuint:
            if (a1 < f.uints.size() && f.uints[a1] < 0x80000000u)
                st += S(d) + " = " + hexWord(intWord(f.uints[a1])) + ";";
            else
                st += S(d) + " = aotPoolUint(&f, " + n1 + ");";
            break;
        case OP_pushdouble: st += S(d) + " = aotPoolDouble(&f, " + n1 + ");"; break;
        case OP_pushfloat: st += S(d) + " = aotPoolFloat(&f, " + n1 + ");"; break;
        case OP_pushstring: st += S(d) + " = aotPoolString(&f, " + n1 + ");"; break;
        case OP_pushnamespace: st += S(d) + " = aotPoolNamespace(&f, " + n1 + ");"; break;
        case OP_pop: continue;
        case OP_dup: st += S(d) + " = " + b + ";"; break;
        case OP_swap: st += "{ ScriptValue t = " + b + "; " + b + " = " + a + "; " + a + " = t; }"; break;
        case OP_getlocal: st += S(d) + " = r[" + n1 + "];"; break;
        case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3:
            st += S(d) + " = r[" + std::to_string(i.opcode - OP_getlocal0) + "];";
            break;
        case OP_setlocal: st += "r[" + n1 + "] = " + b + ";"; break;
        case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
            st += "r[" + std::to_string(i.opcode - OP_setlocal0) + "] = " + b + ";";
            break;
        case OP_kill: st += "r[" + n1 + "] = kUndefinedValue;"; break;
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
        case OP_iftrue: cond("aotTruth(&f, " + b + ")"); break;
        case OP_iffalse: cond("!aotTruth(&f, " + b + ")"); break;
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
                st += " case " + std::to_string(c - 1) + ": goto L" + std::to_string(in.targets[c]) + ";";
            st += " default: goto L" + std::to_string(in.targets[0]) + "; }";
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
        o += indent + st + "\n";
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
    if (handlers)
        o += "        } catch (ScriptThrow& thrown) {\n            resume = matchCatchHandler(&f, &catchFrame, thrown, "
             "kCatch_" + functionName + ", " + std::to_string(body.exceptions.size()) + ", &s[0]);\n        }\n    }\n";
    o += "}\n";
    (void)unaryName;
    out = o;
    return true;
}

}  // namespace tuvo::aot
