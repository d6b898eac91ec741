#include "tools/aot/MethodTranslator.h"

#include <cstring>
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

namespace {

// ---------------------------------------------------------------------------
// Typed working values.
//
// A forward pass over the body gives every register and operand-stack slot a
// type at every instruction. int, uint, Boolean and Number values (and the
// exact int64 sum or difference of two 32-bit integers) live in C++
// variables of those types: the register or stack slot k has one variable
// per representation (ri3, sd2, ...), and its value word stays in r[k] or
// s[k]. Value words known to hold a Vector.<int>, Vector.<uint> or
// Vector.<Number> (or null) keep that knowledge for the element access.
// Where paths meet with different representations the meeting type is a
// wider one (I, U -> L -> D) or the value word, and each incoming edge
// converts. Instructions without a typed form get their operands as value
// words, exactly as before, and leave value words.

// Value-word types: V any value; N null; VI, VU, VD a Vector.<int>,
// Vector.<uint>, Vector.<Number> or null; CVec the Vector class, CI, CU, CD
// the classes int, uint, Number, and CVI, CVU, CVD the Vector types applied
// to them (which construct the three vectors); CMath the Math class; G the
// object a findproperty of a script function's private name found (the
// global object that defines it).
enum class Ty : uint8_t { Top, V, N, VI, VU, VD, CVec, CI, CU, CD, CVI, CVU, CVD, CMath, G, I, U, L, D, B };

char repOf(Ty t) {
    switch (t) {
    case Ty::I: return 'i';
    case Ty::U: return 'u';
    case Ty::L: return 'l';
    case Ty::D: return 'd';
    case Ty::B: return 'b';
    default: return 'v';
    }
}
bool isNative(Ty t) { return repOf(t) != 'v'; }
bool isIntegral(Ty t) { return t == Ty::I || t == Ty::U || t == Ty::B; }  // 32-bit integers
bool isExact(Ty t) { return isIntegral(t) || t == Ty::L; }                  // exact integers in int64
bool isNumeric(Ty t) { return isExact(t) || t == Ty::D; }
bool isVector(Ty t) { return t == Ty::VI || t == Ty::VU || t == Ty::VD; }

Ty meet(Ty a, Ty b) {
    if (a == b || b == Ty::Top)
        return a;
    if (a == Ty::Top)
        return b;
    if (a == Ty::N && isVector(b))
        return b;
    if (b == Ty::N && isVector(a))
        return a;
    auto numericRank = [](Ty t) { return t == Ty::I || t == Ty::U ? 1 : t == Ty::L ? 2 : t == Ty::D ? 3 : 0; };
    int x = numericRank(a), y = numericRank(b);
    if (x && y)
        return (x == 3 || y == 3) ? Ty::D : Ty::L;
    return Ty::V;
}

const char* repType(char rep) {
    switch (rep) {
    case 'i': return "int32_t";
    case 'u': return "uint32_t";
    case 'l': return "int64_t";
    case 'd': return "double";
    default: return "bool";
    }
}

// The element type of a Vector type name (a TypeName Vector.<int>,
// Vector.<uint> or Vector.<Number>), else Top.
Ty vectorTypeOf(const AbcFile& f, uint32_t index) {
    if (index == 0 || index >= f.multinames.size())
        return Ty::Top;
    const Multiname& m = f.multinames[index];
    if (m.kind != MN_TypeName || m.params.size() != 1 || m.base >= f.multinames.size())
        return Ty::Top;
    const Multiname& base = f.multinames[m.base];
    if (base.kind != MN_QName || base.ns >= f.namespaces.size() || str(f, base.name) != "Vector" ||
        str(f, f.namespaces[base.ns].name) != "__AS3__.vec")
        return Ty::Top;
    switch (kindOfType(f, m.params[0])) {
    case Kind::Int: return Ty::VI;
    case Kind::Uint: return Ty::VU;
    case Kind::Number: return Ty::VD;
    default: return Ty::Top;
    }
}

// The class a getlex of this name gives, when it is one of those the
// vector inference follows (the builtin definitions come first in every
// domain), else V.
Ty classValueOf(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return Ty::V;
    const Multiname& m = f.multinames[index];
    if (m.kind != MN_QName || m.ns >= f.namespaces.size() || f.namespaces[m.ns].kind != NS_Package)
        return Ty::V;
    const std::string& ns = str(f, f.namespaces[m.ns].name);
    const std::string& n = str(f, m.name);
    if (ns == "__AS3__.vec")
        return n == "Vector" ? Ty::CVec : Ty::V;
    if (!ns.empty())
        return Ty::V;
    return n == "int" ? Ty::CI : n == "uint" ? Ty::CU : n == "Number" ? Ty::CD : n == "Math" ? Ty::CMath : Ty::V;
}

// Whether a getlex of a builtin class name in the body surely finds the
// builtin class: the body is a script's initializer or one of its
// functions (its captured scope is the global object alone), pushes no
// with-scope, has no activation and names no catch variable so, and no
// script of the block defines the name (the builtin definitions come first
// in every domain, and a global's own traits would come before them).
// The script whose initializer or function the body is, when the body's
// scopes are that script's global object alone (no with-scope, no
// activation), else null.
const ScriptInfo* scopeScript(const AbcFile& f, const MethodBody& body, const std::vector<DecodedInstruction>& code) {
    const ScriptInfo* script = nullptr;
    for (const ScriptInfo& si : f.scripts) {
        if (si.init == body.method)
            script = &si;
        for (const Trait& t : si.traits)
            if ((t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter) && t.index == body.method)
                script = &si;
    }
    for (const DecodedInstruction& i : code)
        if (i.opcode == OP_pushwith || i.opcode == OP_newactivation)
            return nullptr;
    return script;
}

bool builtinNamesSure(const AbcFile& f, const MethodBody& body, const std::vector<DecodedInstruction>& code) {
    static const char* const kNames[] = {"int", "uint", "Number", "Math", "Vector"};
    auto builtinName = [&](uint32_t mn) {
        if (mn >= f.multinames.size())
            return false;
        const std::string& n = str(f, f.multinames[mn].name);
        for (const char* k : kNames)
            if (n == k)
                return true;
        return false;
    };
    bool scriptMethod = false;
    for (const ScriptInfo& si : f.scripts) {
        if (si.init == body.method)
            scriptMethod = true;
        for (const Trait& t : si.traits) {
            if (builtinName(t.name))
                return false;
            if ((t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter) && t.index == body.method)
                scriptMethod = true;
        }
    }
    if (!scriptMethod)
        return false;
    for (const ExceptionInfo& e : body.exceptions)
        if (builtinName(e.name))
            return false;
    for (const DecodedInstruction& i : code)
        if (i.opcode == OP_pushwith || i.opcode == OP_newactivation)
            return false;
    return true;
}

// The script functions of the block by the multiname their calls use: a
// name in a private namespace (only this block defines it) that a script
// trait binds to a method.
std::map<uint32_t, uint32_t> privateScriptFunctions(const AbcFile& f) {
    std::map<uint32_t, uint32_t> out;
    for (const ScriptInfo& si : f.scripts)
        for (const Trait& t : si.traits) {
            if (t.kind != TK_Method || t.name >= f.multinames.size())
                continue;
            const Multiname& m = f.multinames[t.name];
            if (m.kind == MN_QName && m.ns < f.namespaces.size() && f.namespaces[m.ns].kind == NS_Private)
                out[t.name] = t.index;
        }
    return out;
}

// A run-time name (x[i]) searched in a namespace set that holds the public
// namespace: on a vector it is the element access.
bool isPublicIndexName(const AbcFile& f, uint32_t index) {
    if (index >= f.multinames.size())
        return false;
    const Multiname& m = f.multinames[index];
    if (m.kind != MN_MultinameL || m.nsSet >= f.nsSets.size())
        return false;
    for (uint32_t ns : f.nsSets[m.nsSet])
        if (ns < f.namespaces.size() && f.namespaces[ns].kind == NS_Package && str(f, f.namespaces[ns].name).empty())
            return true;
    return false;
}

// The registers each instruction reads and writes.
void registerUse(const DecodedInstruction& i, std::vector<uint32_t>& uses, std::vector<uint32_t>& defs) {
    switch (i.opcode) {
    case OP_getlocal: uses.push_back(i.operand1); break;
    case OP_getlocal0: case OP_getlocal1: case OP_getlocal2: case OP_getlocal3:
        uses.push_back(uint32_t(i.opcode - OP_getlocal0));
        break;
    case OP_setlocal: case OP_kill: defs.push_back(i.operand1); break;
    case OP_setlocal0: case OP_setlocal1: case OP_setlocal2: case OP_setlocal3:
        defs.push_back(uint32_t(i.opcode - OP_setlocal0));
        break;
    case OP_inclocal: case OP_declocal: case OP_inclocal_i: case OP_declocal_i:
        uses.push_back(i.operand1);
        defs.push_back(i.operand1);
        break;
    case OP_hasnext2:
        uses.push_back(i.operand1);
        uses.push_back(i.operand2);
        defs.push_back(i.operand1);
        defs.push_back(i.operand2);
        break;
    default: break;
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
    std::set<uint32_t> ownFunctions;
    if (const ScriptInfo* own = scopeScript(f, body, decoded))
        for (const Trait& t : own->traits)
            if (scriptFunctions.count(t.name))
                ownFunctions.insert(t.name);
    for (const ExceptionInfo& e : body.exceptions)
        ownFunctions.erase(e.name);
    std::set<uint32_t> callSites;  // offsets of early-bound calls (their cache variables)
    std::set<uint32_t> lexSites;   // offsets of builtin class lookups (their cache variables)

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
    auto truth = [&](int k, Ty t) { return read(k, t, kTruth); };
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
        if (k == Kind::Object && vectorTypeOf(f, info.paramTypes[p - 1]) != Ty::Top)
            t = vectorTypeOf(f, info.paramTypes[p - 1]);
        paramTy[p] = t;
    }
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
        bool typed = true;
        switch (i.opcode) {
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
        case OP_setproperty: {
            if (d < 3 || !isPublicIndexName(f, a1) || !isVector(T(d - 3)) || !isNumeric(T(nxt)) ||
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
            if (!ownFunctions.count(a1)) {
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
                str(f, f.multinames[a1].name) == "sqrt") {
                std::string r = "__builtin_sqrt(" + num(sk(top), T(top)) + ")";
                if (voidCall) {
                    st += "(void)" + r + ";";
                } else {
                    out(base, Ty::D);
                    st += X(sk(base), Ty::D) + " = " + r + ";";
                }
                break;
            }
            // A script function of the block called by its private name.
            auto fn = scriptFunctions.find(a1);
            if (T(base) != Ty::G || fn == scriptFunctions.end() || fn->second >= f.methods.size()) {
                typed = false;
                break;
            }
            const MethodInfo& callee = f.methods[fn->second];
            SignatureShape cs = shapeOf(f, fn->second);
            if (cs.extra || cs.params.size() != a2 || (callee.flags & MF_Native)) {
                typed = false;
                break;
            }
            std::string types = "ScriptValue", args = S(base), boxing;
            bool ok = true;
            for (uint32_t p = 0; p < a2 && ok; ++p) {
                int slot = sk(base + 1 + int(p));
                Ty t = T(base + 1 + int(p));
                Kind k = Kind(cs.params[p]);
                std::string a;
                switch (k) {
                case Kind::Int: a = i32(slot, t); break;
                case Kind::Uint: a = "uint32_t(" + i32(slot, t) + ")"; break;
                case Kind::Number: a = num(slot, t); break;
                case Kind::Boolean: a = "int32_t(" + truth(slot, t) + ")"; break;
                case Kind::Value: a = boxed(slot, t); break;
                case Kind::Object:
                    if (isVector(t) && vectorTypeOf(f, callee.paramTypes[p]) == t)
                        a = "aotObjectOf(" + X(slot, t) + ")";
                    else
                        ok = false;
                    break;
                default: ok = false; break;
                }
                // Value-word arguments convert by rules that may run script
                // code: only typed ones are passed directly.
                if (repOf(t) == 'v' && k != Kind::Value && k != Kind::Object)
                    ok = false;
                types += std::string(", ") + cppType(k);
                args += ", " + a;
                if (isNative(t))
                    boxing += S(base + 1 + int(p)) + " = " + boxed(slot, t) + "; ";
            }
            if (!ok) {
                typed = false;
                break;
            }
            Ty rt = cs.result == Kind::Int       ? Ty::I
                    : cs.result == Kind::Uint    ? Ty::U
                    : cs.result == Kind::Number  ? Ty::D
                    : cs.result == Kind::Boolean ? Ty::B
                                                 : Ty::V;
            std::string call = std::string("reinterpret_cast<") + cppType(cs.result) + " (*)(" + types +
                               ", MethodEnv*)>(aotBodyOf(ce" + std::to_string(in.offset) + "))(" + args + ", ce" +
                               std::to_string(in.offset) + ")";
            std::string fast, slow = "callPropertyByName(&f, " + n1 + ", " + n2 + ", &" + S(base) + ")";
            if (voidCall) {
                fast = call + ";";
                slow += ";";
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
                switch (rt) {
                case Ty::I: slow = "aotInt32Of(&f, " + slow + ")"; break;
                case Ty::U: slow = "uint32_t(aotInt32Of(&f, " + slow + "))"; break;
                case Ty::D: slow = "aotToNumber(&f, " + slow + ")"; break;
                case Ty::B: slow = "aotTruth(&f, " + slow + ")"; break;
                default: break;
                }
                out(base, rt);
                fast = X(sk(base), rt) + " = " + fast + ";";
                slow = X(sk(base), rt) + " = " + slow + ";";
            }
            std::string site = std::to_string(in.offset);
            callSites.insert(in.offset);
            st += "if (" + S(base) + " != cr" + site + ") { ce" + site + " = aotEarlyMethod(&f, " + n1 + ", " +
                  S(base) + ", " + std::to_string(fn->second) + "); cr" + site + " = " + S(base) + "; } if (ce" +
                  site + ") { CompiledCallEntry entry; aotEnterCall(&f, &entry, ce" + site + "); " + fast +
                  " aotLeaveCall(&entry); } else { " + boxing + slow + " }";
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
    for (uint32_t c : callSites)
        o += "    MethodEnv* ce" + std::to_string(c) + " = nullptr;\n    ScriptValue cr" + std::to_string(c) +
             " = 0;\n";
    o += "    CompiledFrame f(env, sc, " + std::to_string(scopeDepth) + ");\n";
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
