#include "tools/aot/BlockClasses.h"

#include "tools/aot/MethodTranslator.h"
#include "tools/aot/WorkingValueTypes.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

// The builtin classes whose methods see primitive receivers (a boolean,
// number, string or namespace value word, or any of them for Object's):
// their values are no instances in the sense of a class type.
bool holdsPrimitives(const AbcFile& f, const InstanceInfo& inst) {
    if (inst.name >= f.multinames.size())
        return true;
    const Multiname& m = f.multinames[inst.name];
    if (m.kind != MN_QName || m.ns >= f.namespaces.size() || f.namespaces[m.ns].kind != NS_Package ||
        !abcString(f, f.namespaces[m.ns].name).empty())
        return false;
    static const char* const kNames[] = {"Object", "Boolean", "Number", "int", "uint", "String", "Namespace", "float"};
    for (const char* n : kNames)
        if (abcString(f, m.name) == n)
            return true;
    return false;
}

// The public top-level qualified name `name` (Object, ...).
bool isPublicTopLevelName(const AbcFile& f, uint32_t mn, const char* name) {
    if (mn >= f.multinames.size())
        return false;
    const Multiname& m = f.multinames[mn];
    return m.kind == MN_QName && m.ns < f.namespaces.size() && f.namespaces[m.ns].kind == NS_Package &&
           abcString(f, f.namespaces[m.ns].name).empty() && abcString(f, m.name) == name;
}

std::vector<DecodedInstruction> decodeBody(const MethodBody& b) {
    std::vector<DecodedInstruction> out;
    const uint8_t* pc = b.code.data();
    const uint8_t* end = pc + b.code.size();
    while (pc && pc < end) {
        DecodedInstruction i;
        pc = decodeInstruction(pc, end, i);
        if (pc)
            out.push_back(i);
    }
    return out;
}

}  // namespace

BlockClasses::BlockClasses(const AbcFile& f, BlockKind kind) : f_(f), builtin_(kind == BlockKind::Builtin) {
    for (const ScriptInfo& s : f.scripts)
        for (const Trait& t : s.traits)
            if (t.kind == TK_Class)
                for (uint32_t md : t.metadata)
                    if (md < f.metadata.size() && abcString(f, f.metadata[md].name) == "native")
                        native_.insert(int(t.index));
    for (size_t c = 0; c < f.instances.size() && c < size_t(kFollowedClassLimit); ++c) {
        const InstanceInfo& inst = f.instances[c];
        if (inst.flags & IF_Interface)
            continue;
        if (builtin_ && holdsPrimitives(f, inst)) {
            excluded_.insert(int(c));
            continue;
        }
        if (c < f.classes.size()) {
            staticMethodClass_[f.classes[c].cinit] = int(c);
            for (const Trait& t : f.classes[c].traits)
                if (t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter)
                    staticMethodClass_.insert({t.index, int(c)});
        }
        methodClass_[inst.iinit] = int(c);
        for (const Trait& t : inst.traits)
            if (t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter)
                methodClass_.insert({t.index, int(c)});
    }
    findSureScopes();
}

void BlockClasses::findSureScopes() {
    const AbcFile& f = f_;
    // The bodies that make each class: a script initializer whose scopes
    // are the global object (its receiver) and class objects (clean), or
    // anything else.
    std::map<uint32_t, size_t> scriptInits;
    for (size_t k = 0; k < f.scripts.size(); ++k)
        scriptInits.insert({f.scripts[k].init, k});
    std::map<int, int> makers;         // class -> clean makers, or -1: made elsewhere too
    std::map<int, size_t> makerScript;  // class -> the script of its clean maker
    for (const MethodBody& b : f.bodies) {
        std::vector<DecodedInstruction> code = decodeBody(b);
        auto script = scriptInits.find(b.method);
        bool clean = script != scriptInits.end() && !pushesWithOrActivation(code);
        for (size_t k = 0; clean && k < code.size(); ++k) {
            if (code[k].opcode != OP_pushscope)
                continue;
            const DecodedInstruction* p = k ? &code[k - 1] : nullptr;
            clean = p && ((p->opcode == OP_getlex && (isPublicTopLevelName(f, p->operand1, "Object") ||
                                                       blockClassNamed(p->operand1) >= 0)) ||
                          (p->opcode == OP_getscopeobject && p->operand1 == 0) || p->opcode == OP_getglobalscope ||
                          p->opcode == OP_getlocal0);
        }
        for (const DecodedInstruction& i : code) {
            if (i.opcode != OP_newclass)
                continue;
            int& n = makers[int(i.operand1)];
            n = clean && n >= 0 ? n + 1 : -1;
            if (clean)
                makerScript[int(i.operand1)] = script->second;
        }
    }
    bool builtinNamesFree = true;
    for (size_t c = 0; c < f.instances.size(); ++c)
        for (const std::vector<Trait>* traits : {&f.instances[c].traits, c < f.classes.size() ? &f.classes[c].traits : nullptr})
            if (traits)
                for (const Trait& t : *traits) {
                    builtinNamesFree = builtinNamesFree && !isSureBuiltinName(f, t.name);
                    classTraitNames_.push_back(t.name);
                }
    for (size_t c = 0; c < f.instances.size() && c < f.classes.size(); ++c) {
        auto m = makers.find(int(c));
        if (m == makers.end() || m->second != 1 || (f.instances[c].flags & IF_Interface))
            continue;
        bool chain = false;
        for (int k = int(c), steps = 0; k >= 0 && steps <= int(f.instances.size()); ++steps) {
            uint32_t base = f.instances[size_t(k)].superName;
            if (isPublicTopLevelName(f, base, "Object")) {
                chain = true;
                break;
            }
            k = blockClassNamed(base);
        }
        if (!chain)
            continue;
        std::vector<uint32_t> methods = {f.instances[c].iinit, f.classes[c].cinit};
        for (const std::vector<Trait>* traits : {&f.instances[c].traits, &f.classes[c].traits})
            for (const Trait& t : *traits)
                if (t.kind == TK_Method || t.kind == TK_Getter || t.kind == TK_Setter)
                    methods.push_back(t.index);
        for (uint32_t method : methods) {
            sureScopeScript_[method] = makerScript[int(c)];
            if (builtinNamesFree)
                builtinNamesSure_.insert(method);
        }
    }
}

int BlockClasses::scopeScriptOf(uint32_t method) const {
    auto it = sureScopeScript_.find(method);
    return it == sureScopeScript_.end() ? -1 : int(it->second);
}

bool BlockClasses::classesBind(uint32_t multiname) const {
    for (uint32_t n : classTraitNames_)
        if (sameQName(n, multiname))
            return true;
    return false;
}

bool BlockClasses::builtinNamesSureIn(uint32_t method) const { return builtinNamesSure_.count(method) != 0; }

// The class of the block whose instance name is the qualified name, or -1
// (any namespace kind: the chain of bases and the scopes of a class
// follow the names as the domain resolves them within the block).
int BlockClasses::blockClassNamed(uint32_t multiname) const {
    for (size_t c = 0; c < f_.instances.size(); ++c)
        if (sameQName(f_.instances[c].name, multiname))
            return int(c);
    return -1;
}

bool BlockClasses::sameQName(uint32_t a, uint32_t b) const {
    if (a == b)
        return a < f_.multinames.size() && f_.multinames[a].kind == MN_QName;
    if (a >= f_.multinames.size() || b >= f_.multinames.size())
        return false;
    const Multiname& x = f_.multinames[a];
    const Multiname& y = f_.multinames[b];
    if (x.kind != MN_QName || y.kind != MN_QName || abcString(f_, x.name) != abcString(f_, y.name))
        return false;
    if (x.ns == y.ns)
        return true;
    if (x.ns >= f_.namespaces.size() || y.ns >= f_.namespaces.size())
        return false;
    const Namespace& p = f_.namespaces[x.ns];
    const Namespace& q = f_.namespaces[y.ns];
    // Every private namespace entry is a namespace of its own.
    return p.kind != NS_Private && p.kind == q.kind && abcString(f_, p.name) == abcString(f_, q.name);
}

int BlockClasses::classOfTypeName(uint32_t multiname) const {
    if (multiname == 0 || multiname >= f_.multinames.size())
        return -1;
    const Multiname& m = f_.multinames[multiname];
    if (m.kind != MN_QName || m.ns >= f_.namespaces.size())
        return -1;
    if (!builtin_ && f_.namespaces[m.ns].kind != NS_Private)
        return -1;
    for (size_t c = 0; c < f_.instances.size(); ++c)
        if (sameQName(f_.instances[c].name, multiname))
            return excluded_.count(int(c)) || c >= size_t(kFollowedClassLimit) ? -1 : int(c);
    return -1;
}

bool BlockClasses::isInterface(int cls) const {
    return cls >= 0 && size_t(cls) < f_.instances.size() && (f_.instances[size_t(cls)].flags & IF_Interface);
}

int BlockClasses::classOfMethod(uint32_t method) const {
    auto it = methodClass_.find(method);
    return it == methodClass_.end() ? -1 : it->second;
}

bool BlockClasses::baseIsObject(int cls) const {
    return cls >= 0 && size_t(cls) < f_.instances.size() &&
           isPublicTopLevelName(f_, f_.instances[size_t(cls)].superName, "Object");
}

int BlockClasses::classOfStaticMethod(uint32_t method) const {
    auto it = staticMethodClass_.find(method);
    return it == staticMethodClass_.end() ? -1 : it->second;
}

const Trait* BlockClasses::findStaticMember(int cls, uint32_t multiname) const {
    if (cls < 0 || size_t(cls) >= f_.classes.size() || multiname >= f_.multinames.size() ||
        f_.multinames[multiname].kind != MN_QName)
        return nullptr;
    for (const Trait& t : f_.classes[size_t(cls)].traits)
        if (t.kind != TK_Class && sameQName(t.name, multiname))
            return &t;
    return nullptr;
}

const Trait* BlockClasses::findMember(int cls, uint32_t multiname) const {
    if (multiname >= f_.multinames.size() || f_.multinames[multiname].kind != MN_QName)
        return nullptr;
    // Bounded by the number of classes: a cyclic chain is refused by the
    // loader, and here it only ends the search.
    for (size_t steps = 0; cls >= 0 && steps <= f_.instances.size(); ++steps) {
        const InstanceInfo& inst = f_.instances[size_t(cls)];
        for (const Trait& t : inst.traits)
            if (t.kind != TK_Class && sameQName(t.name, multiname))
                return &t;
        cls = classOfTypeName(inst.superName);
    }
    return nullptr;
}

// The VM's layout of a class's own slots (vm/exec/TraitsBindings.cpp): from
// the end of its base's instance, the 4-byte slots (int, uint, Boolean,
// float) in declaration order, then the other 8-byte slots, then the
// Numbers, each group on an 8-byte boundary; a sealed class's instance
// ends with its slots (at least a plain object's size). A plain object's
// instance, which the slots of a class whose base is Object follow:
constexpr uint32_t kObjectInstanceEnd = 32;

namespace {

// The storage the VM gives a slot of the kind (kSlotValue ... of
// vm/exec/TraitsBindings.h, whose numbers the generated layouts carry).
uint32_t storageOfKind(Kind k) {
    switch (k) {
    case Kind::String: return 1;
    case Kind::Namespace: return 2;
    case Kind::Object: return 3;
    case Kind::Int: return 4;
    case Kind::Uint: return 5;
    case Kind::Boolean: return 6;
    case Kind::Number: return 7;
    case Kind::Float: return 8;
    default: return 0;
    }
}

}  // namespace

uint32_t BlockClasses::expectedSlotOffset(int cls, uint32_t multiname, uint32_t* storage) const {
    if (builtin_ || multiname >= f_.multinames.size() || f_.multinames[multiname].kind != MN_QName)
        return 0;
    // The chain from the class up to the one whose base is Object.
    std::vector<int> chain;
    for (int c = cls;;) {
        if (c < 0 || size_t(c) >= f_.instances.size() || chain.size() >= f_.instances.size() || native_.count(c))
            return 0;
        const InstanceInfo& inst = f_.instances[size_t(c)];
        if (!(inst.flags & IF_Sealed) || (inst.flags & IF_Interface))
            return 0;
        chain.push_back(c);
        if (baseIsObject(c))
            break;
        c = classOfTypeName(inst.superName);
    }
    uint32_t start = kObjectInstanceEnd, baseSlots = 0;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        const std::vector<Trait>& traits = f_.instances[size_t(*level)].traits;
        uint32_t small = 0, numbers = 0, count = 0;
        std::vector<bool> numbered;
        bool anyId = false, anyZero = false;
        for (const Trait& t : traits) {
            if (t.kind == TK_Class)
                return 0;
            if (t.kind != TK_Slot && t.kind != TK_Const)
                continue;
            ++count;
            Kind k = kindOfType(f_, t.index);
            if (k == Kind::Number)
                ++numbers;
            else if (k == Kind::Int || k == Kind::Uint || k == Kind::Boolean || k == Kind::Float)
                ++small;
            (t.id ? anyId : anyZero) = true;
        }
        // Slot numbers either all given, each of the level's once, or all
        // left to the VM: no gaps in the level's slots.
        if (anyId && anyZero)
            return 0;
        if (anyId) {
            numbered.assign(count, false);
            for (const Trait& t : traits) {
                if (t.kind != TK_Slot && t.kind != TK_Const)
                    continue;
                if (t.id <= baseSlots || t.id > baseSlots + count || numbered[t.id - baseSlots - 1])
                    return 0;
                numbered[t.id - baseSlots - 1] = true;
            }
        }
        uint32_t smallPos = start, smallEnd = start + 4 * small;
        uint32_t refs = count - small - numbers;
        uint32_t refPos = refs ? (smallEnd + 7) & ~7u : smallEnd;
        uint32_t refEnd = refPos + 8 * refs;
        uint32_t numPos = numbers ? (refEnd + 7) & ~7u : refEnd;
        uint32_t numEnd = numPos + 8 * numbers;
        for (const Trait& t : traits) {
            if (t.kind != TK_Slot && t.kind != TK_Const)
                continue;
            Kind k = kindOfType(f_, t.index);
            uint32_t* pos = k == Kind::Number ? &numPos
                            : (k == Kind::Int || k == Kind::Uint || k == Kind::Boolean || k == Kind::Float) ? &smallPos
                                                                                                             : &refPos;
            if (sameQName(t.name, multiname)) {
                if (storage)
                    *storage = storageOfKind(k);
                return *pos;
            }
            *pos += k == Kind::Number || pos == &refPos ? 8 : 4;
        }
        start = numEnd > kObjectInstanceEnd ? numEnd : kObjectInstanceEnd;
        baseSlots += count;
    }
    return 0;
}

}  // namespace tuvo::aot
