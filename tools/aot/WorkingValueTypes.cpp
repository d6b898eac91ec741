#include "tools/aot/WorkingValueTypes.h"

#include "tools/aot/BlockClasses.h"
#include "tools/aot/MethodTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

char repOf(Ty t) {
    switch (t) {
    case Ty::I: return 'i';
    case Ty::U: return 'u';
    case Ty::L: return 'l';
    case Ty::D: return 'd';
    case Ty::B: return 'b';
    case Ty::VI: case Ty::VU: case Ty::VD: case Ty::VO: case Ty::A: case Ty::S: return 'o';
    default: return isClassTy(t) || isClassObjectTy(t) || isClassVectorTy(t) ? 'o' : 'v';
    }
}

Ty meet(Ty a, Ty b) {
    if (a == b || b == Ty::Top)
        return a;
    if (a == Ty::Top)
        return b;
    if (a == Ty::N && isIndexable(b))
        return b;
    if (b == Ty::N && isIndexable(a))
        return a;
    // Vectors of two classes (or of one and of any element) are vectors
    // of objects.
    if (isObjectVector(a) && isObjectVector(b))
        return Ty::VO;
    if ((a == Ty::N && b == Ty::S) || (a == Ty::S && b == Ty::N))
        return Ty::S;
    if (a == Ty::N && isClassTy(b))
        return b;
    if (b == Ty::N && isClassTy(a))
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
    case 'o': return "ScriptValue";
    default: return "bool";
    }
}

// The element type of a Vector type name (a TypeName Vector.<T>): true
// with T's multiname.
bool vectorTypeName(const AbcFile& f, uint32_t index, uint32_t& element) {
    if (index == 0 || index >= f.multinames.size())
        return false;
    const Multiname& m = f.multinames[index];
    if (m.kind != MN_TypeName || m.params.size() != 1 || m.base >= f.multinames.size())
        return false;
    const Multiname& base = f.multinames[m.base];
    if (base.kind != MN_QName || base.ns >= f.namespaces.size() || abcString(f, base.name) != "Vector" ||
        abcString(f, f.namespaces[base.ns].name) != "__AS3__.vec")
        return false;
    element = m.params[0];
    return true;
}

// The type of the values a Vector or Array type name declares: VI, VU, VD
// for Vector.<int>, Vector.<uint>, Vector.<Number>, VO for the other
// vectors of objects (not Vector.<float>), A for Array; else Top.
Ty vectorTypeOf(const AbcFile& f, uint32_t index) {
    if (index != 0 && index < f.multinames.size()) {
        const Multiname& m = f.multinames[index];
        if (m.kind == MN_QName && m.ns < f.namespaces.size() && f.namespaces[m.ns].kind == NS_Package &&
            abcString(f, f.namespaces[m.ns].name).empty() && abcString(f, m.name) == "Array")
            return Ty::A;
    }
    uint32_t element;
    if (!vectorTypeName(f, index, element))
        return Ty::Top;
    switch (kindOfType(f, element)) {
    case Kind::Int: return Ty::VI;
    case Kind::Uint: return Ty::VU;
    case Kind::Number: return Ty::VD;
    case Kind::Float: return Ty::Top;
    default: return Ty::VO;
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
    const std::string& ns = abcString(f, f.namespaces[m.ns].name);
    const std::string& n = abcString(f, m.name);
    if (ns == "__AS3__.vec")
        return n == "Vector" ? Ty::CVec : Ty::V;
    if (!ns.empty())
        return Ty::V;
    return n == "int" ? Ty::CI : n == "uint" ? Ty::CU : n == "Number" ? Ty::CD : n == "Math" ? Ty::CMath : Ty::V;
}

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

namespace {

const char* const kSureBuiltinNames[] = {"int", "uint", "Number", "Math", "Vector"};

}  // namespace

bool isSureBuiltinName(const AbcFile& f, uint32_t mn) {
    if (mn >= f.multinames.size())
        return false;
    const std::string& n = abcString(f, f.multinames[mn].name);
    for (const char* k : kSureBuiltinNames)
        if (n == k)
            return true;
    return false;
}

bool pushesWithOrActivation(const std::vector<DecodedInstruction>& code) {
    for (const DecodedInstruction& i : code)
        if (i.opcode == OP_pushwith || i.opcode == OP_newactivation)
            return true;
    return false;
}

// Whether a getlex of a builtin class name in the body surely finds the
// builtin class: no scope the body can search holds the name (only the
// traits of the scope objects count, as the body pushes no with-scope and
// makes no activation, and names no catch variable so). The builtin
// definitions come first in every domain; what could come before them is
// a trait of a scope object: of a script's global object (a script
// initializer or function), or, in a class's methods and initializers, of
// the class's instances and bases and of the class objects of its scopes.
bool builtinNamesSure(const AbcFile& f, const MethodBody& body, const std::vector<DecodedInstruction>& code,
                      const BlockClasses* classes) {
    bool scriptMethod = false;
    for (const ScriptInfo& si : f.scripts) {
        if (si.init == body.method)
            scriptMethod = true;
        for (const Trait& t : si.traits) {
            if (isSureBuiltinName(f, t.name))
                return false;
            if ((t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter) && t.index == body.method)
                scriptMethod = true;
        }
    }
    if (!scriptMethod && !(classes && classes->builtinNamesSureIn(body.method)))
        return false;
    for (const ExceptionInfo& e : body.exceptions)
        if (isSureBuiltinName(f, e.name))
            return false;
    return !pushesWithOrActivation(code);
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
        if (ns < f.namespaces.size() && f.namespaces[ns].kind == NS_Package && abcString(f, f.namespaces[ns].name).empty())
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

}  // namespace tuvo::aot
