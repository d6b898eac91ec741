// Calls, constructions and object creation: through the inline-cache sites
// (with direct calls of known compiled bodies) or the late-bound routines.
#include "tools/aot/BlockClasses.h"
#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

// The arguments above the receiver at base in the representation of the
// parameters of `method` (shape cs), appended to the C++ parameter types and
// the argument list of a direct call of its compiled body; false when one
// of them cannot be passed so.
bool BodyTranslator::directArguments(int base, uint32_t method, const SignatureShape& cs, std::string& types,
                                     std::string& args, std::vector<std::string>* each) {
    for (uint32_t p = 0; p < a2; ++p) {
        int slot = sk(base + 1 + int(p));
        Ty t = T(base + 1 + int(p));
        Kind k = Kind(cs.params[p]);
        Ty want = typeOfName(f.methods[method].paramTypes[p]);
        std::string a;
        switch (k) {
        case Kind::Int: a = i32(slot, t); break;
        case Kind::Uint: a = "uint32_t(" + i32(slot, t) + ")"; break;
        case Kind::Number: a = num(slot, t); break;
        case Kind::Boolean: a = "int32_t(" + truth(slot, t) + ")"; break;
        case Kind::Value:
            a = boxed(slot, t);
            // A parameter typed Object takes undefined as null (a `*` one
            // takes it as it is); only an untyped word can be undefined.
            if (f.methods[method].paramTypes[p] != 0 && t == Ty::V)
                a = "(" + a + " == kUndefinedValue ? kNullObject : " + a + ")";
            break;
        case Kind::Object:
            // Only a value the parameter's type surely accepts (not an
            // object vector: its element class is not followed).
            if ((isVector(t) || isClassTy(t) || t == Ty::A) && want == t)
                a = calls("aotObjectOf(") + X(slot, t) + ")";
            else if (t == Ty::N && (isIndexable(want) || isClassTy(want)))
                a = "nullptr";
            else
                return false;
            break;
        default: return false;
        }
        // Value-word arguments convert by rules that may run script code:
        // only typed ones are passed directly.
        if (!isNative(t) && k != Kind::Value && k != Kind::Object)
            return false;
        types += std::string(", ") + cppType(k);
        args += ", " + a;
        // For the stores of an inline initializer: an object argument as
        // its value word (an object's word or null).
        if (each)
            each->push_back(k != Kind::Object ? a : a == "nullptr" ? "kNullObject" : X(slot, t));
    }
    return true;
}

bool BodyTranslator::inlineInitializer(int cls, uint32_t init, const std::vector<std::string>& arguments,
                                       std::string& guard, std::string& quietGuard, std::string& stores) {
    // The slot storages (those of the VM's slot layout) stored here.
    enum : uint32_t { kObject = 3, kInt = 4, kUint = 5, kBoolean = 6, kNumber = 7 };
    const MethodInfo& m = f.methods[init];
    if ((m.flags & (MF_NeedArguments | MF_NeedActivation | MF_NeedRest | MF_HasOptional | MF_SetDxns)) ||
        !classes->baseIsObject(cls))
        return false;
    const MethodBody* mb = nullptr;
    for (const MethodBody& candidate : f.bodies)
        if (candidate.method == init)
            mb = &candidate;
    if (!mb || !mb->exceptions.empty())
        return false;
    std::vector<DecodedInstruction> code;
    const uint8_t* pc = mb->code.data();
    const uint8_t* end = pc + mb->code.size();
    while (pc < end) {
        DecodedInstruction ins;
        pc = decodeInstruction(pc, end, ins);
        if (!pc)
            return false;
        code.push_back(ins);
    }
    auto op = [&](size_t k) { return k < code.size() ? int(code[k].opcode) : -1; };
    auto nullWord = [](const std::string& v) { return v == "kNullObject"; };
    size_t k = 0;
    if (op(k) == OP_getlocal0 && op(k + 1) == OP_pushscope)
        k += 2;
    // Object's constructor without arguments does nothing.
    if (op(k) == OP_getlocal0 && op(k + 1) == OP_constructsuper && code[k + 1].operand1 == 0)
        k += 2;
    std::string text;
    std::map<uint32_t, uint32_t> layout;
    bool young = false;  // an object slot is stored: the new object must take plain stores
    // Each store: the receiver, one argument or constant, the slot's name.
    for (; op(k) == OP_getlocal0; k += 3) {
        int value = op(k + 1), store = op(k + 2);
        if (store != OP_setproperty && store != OP_initproperty)
            return false;
        uint32_t name = code[k + 2].operand1;
        if (runtimeNameParts(f, name) != 0)
            return false;
        const Trait* t = classes->findMember(cls, name);
        uint32_t storage = 0, at = t && t->kind == TK_Slot ? classes->expectedSlotOffset(cls, name, &storage) : 0;
        if (!at || storage < kObject || storage > kNumber)
            return false;
        Ty slotTy = typeOfName(t->index);
        uint32_t param = value == OP_getlocal ? code[k + 1].operand1
                         : value >= OP_getlocal1 && value <= OP_getlocal3 ? uint32_t(value - OP_getlocal0)
                                                                           : 0;
        std::string v;
        if (param) {
            // A parameter as the caller passes it, into a slot of the
            // parameter's own type: what the body would store.
            if (param > arguments.size())
                return false;
            Kind pk = Kind(shapeOf(f, init).params[param - 1]);
            Ty pt = typeOfName(m.paramTypes[param - 1]);
            const std::string& a = arguments[param - 1];
            bool same = storage == kObject ? pk == Kind::Object && pt == slotTy &&
                                                            (isClassTy(slotTy) || isVector(slotTy))
                        : storage == kInt ? pk == Kind::Int && slotTy == Ty::I
                        : storage == kUint ? pk == Kind::Uint && slotTy == Ty::U
                        : storage == kBoolean ? pk == Kind::Boolean && slotTy == Ty::B
                                       : pk == Kind::Number && slotTy == Ty::D;
            if (!same)
                return false;
            v = a;
        } else if (value == OP_pushnull && storage == kObject) {
            v = "kNullObject";
        } else if (value == OP_pushbyte && (storage == kInt || storage == kNumber)) {
            v = (storage == kInt ? "int32_t(" : "double(") + std::to_string(int8_t(code[k + 1].imm8)) + ")";
        } else if ((value == OP_pushtrue || value == OP_pushfalse) && storage == kBoolean) {
            v = value == OP_pushtrue ? "1" : "0";
        } else {
            return false;
        }
        // A new object's slots hold zeros (no initializer gives them other
        // values): null into an object slot not yet written here is no store.
        bool nothing = storage == kObject && nullWord(v) && !layout.count(name);
        const char* ct = storage == kUint ? "uint32_t" : storage == kNumber ? "double" : "int32_t";
        if (!nothing)
            text += storage == kObject
                        ? calls(" aotSiteWriteYoungAt(o, ") + std::to_string(at) + ", " + v + ");"
                        : calls(" aotSiteWriteAt<") + std::string(ct) + ">(o, " + std::to_string(at) + ", " + v + ");";
        young = young || (storage == kObject && !nothing);
        layout[name] = storage | (at << 8) | 0x80;
    }
    if (op(k) != OP_returnvoid || k + 1 != code.size())
        return false;
    // The declared values the body would give first (a Number's NaN, an
    // untyped slot's undefined, any other value): unseen only where the
    // stores overwrite every one of them.
    for (const Trait& t : f.instances[size_t(cls)].traits) {
        if (startsAsZeros(f, t))
            continue;
        bool stored = false;
        for (const auto& entry : layout)
            stored = stored || classes->sameQName(entry.first, t.name);
        if (!stored)
            return false;
    }
    // Stores only where the new object's layout is the one assumed here
    // (the object just made: no null test), and its object slots take
    // references without the barrier's work (young, no marking: else the
    // initializer's own stores serve).
    guard = calls("aotQuietEntry(&f)");
    quietGuard = "o";
    if (!text.empty()) {
        for (const auto& [name, entry] : layout)
            classLayouts[cls][name] = entry;
        std::string key = siteRef(0x80000000u | uint32_t(cls));
        guard += calls(" && aotClassKeyHitNew(&f, o, &") + key + ", cl" + std::to_string(cls) + ")";
        quietGuard += calls(" && aotClassKeyHitQuiet(o, &") + key + ")";
    }
    if (young) {
        guard += calls(" && aotYoungUnmarked(o)");
        quietGuard += calls(" && aotYoungUnmarked(o)");
    }
    stores = text;
    return true;
}

// A call on a number, Boolean or String value: the method environment at
// the dispatch id the site found in the value's class (aotMethodEnvOfValue),
// called with value words; a name bound to anything else than a method
// takes the late-bound call.
void BodyTranslator::valueMethodCall(int base) {
    for (int p = base; p <= base + int(a2); ++p)
        st += spill(p);
    std::string r = S(base);
    std::string call =
        calls("{ int32_t id = aotValueMethodSite(&f, ") + n1 + ", " + r + ", &" + siteRef(in.offset) + "); ";
    std::string value = calls("id >= 0 ? aotInvoke(&f, aotMethodEnvOfValue(&f, uint32_t(id), ") + r + ", &" +
                        siteRef(in.offset) + "), " + n2 +
                        ", &" + r + calls(") : callPropertyByName(&f, ") + n1 + ", " + n2 + ", &" + r + ")";
    if (i.opcode == OP_callpropvoid) {
        st += call + "(void)(" + value + "); }";
        return;
    }
    st += call + r + " = " + value + "; }";
    out(base, Ty::V);
}

// A call by a constant name on a value that may be a String, with every
// argument in a native representation: a site filled for a String calls the
// typed entry of the String native it found (aotNativeCallSite takes it
// when the native's parameters have those representations), boxing only
// what the handler reads; anything else takes the late-bound call.
bool BodyTranslator::stringNativeCall(int base) {
    if (a2 > kTypedEntryParameters)
        return false;
    std::string r = boxed(sk(base), T(base));
    std::string kinds, types = "ScriptValue", args = r;
    for (uint32_t p = 0; p < a2; ++p) {
        int slot = sk(base + 1 + int(p));
        Ty t = T(base + 1 + int(p));
        Kind k;
        std::string a;
        switch (t) {
        case Ty::S: k = Kind::String; a = calls("aotStringOfWord(") + X(slot, t) + ")"; break;
        case Ty::I: k = Kind::Int; a = i32(slot, t); break;
        case Ty::U: k = Kind::Uint; a = "uint32_t(" + i32(slot, t) + ")"; break;
        case Ty::D: k = Kind::Number; a = num(slot, t); break;
        case Ty::B: k = Kind::Boolean; a = "int32_t(" + truth(slot, t) + ")"; break;
        default: return false;
        }
        kinds += char(k);
        types += std::string(", ") + cppType(k);
        args += ", " + a;
    }
    std::string boxing;
    for (int p = base; p <= base + int(a2); ++p)
        boxing += spill(p);
    std::string site = siteRef(in.offset);
    std::string call = "reinterpret_cast<ScriptValue (*)(" + types + ", MethodEnv*)>(" + site + ".body)(" + args +
                       ", callee)";
    std::string slow = calls("aotNativeCallSite(&f, ") + n1 + ", " + n2 + ", &" + S(base) + ", &" + site + ", \"" +
                       kinds + "\")";
    bool voidCall = i.opcode == OP_callpropvoid;
    std::string fast = voidCall ? "(void)" + call + ";" : S(base) + " = " + call + ";";
    slow = boxing + (voidCall ? slow + ";" : S(base) + " = " + slow + ";");
    st += "{ MethodEnv* callee = " + site + calls(".body ? aotStringCallee(&f, &") + site + ", " + r +
          ") : nullptr; if (callee) { " + fast + " } else { " + slow + " } }";
    if (!voidCall)
        out(base, Ty::V);
    return true;
}

// A call of an interface method on a value of the interface type: the
// implementation found through the receiver's interface slots, called with
// value words (it may be compiled, interpreted or native). Null and
// undefined receivers raise as the late-bound call does.
void BodyTranslator::interfaceCall(int base, uint32_t method) {
    for (int p = base; p <= base + int(a2); ++p)
        st += spill(p);
    interfaceMethods.insert(method);
    std::string id = "im" + std::to_string(method);
    std::string call = calls("aotInvoke(&f, aotInterfaceMethod(&f, ") + id + " ? " + id + " : (" + id +
                       calls(" = aotPoolMethod(&f, ") + std::to_string(method) + ")), " + S(base) + "), " + n2 + ", &" +
                       S(base) + ")";
    if (i.opcode == OP_callpropvoid) {
        st += call + ";";
        return;
    }
    Ty rt = typeOfName(f.methods[method].returnType);
    switch (rt) {
    case Ty::I: call = calls("aotInt32Of(&f, ") + call + ")"; break;
    case Ty::U: call = calls("uint32_t(aotInt32Of(&f, ") + call + "))"; break;
    case Ty::D: call = calls("aotToNumber(&f, ") + call + ")"; break;
    case Ty::B: call = calls("aotTruth(&f, ") + call + ")"; break;
    default: break;
    }
    st += X(sk(base), rt) + " = " + call + ";";
    out(base, rt);
}

// A call of `sqrt` with one argument by a constant name: on the builtin
// Math class, the machine's square root (the class itself is not read).
bool BodyTranslator::isSqrtCall(const Instruction& ins) const {
    const DecodedInstruction& c = ins.ins;
    return (c.opcode == OP_callproperty || c.opcode == OP_callpropvoid) && c.operand2 == 1 &&
           c.operand1 < f.multinames.size() && runtimeNameParts(f, c.operand1) == 0 &&
           abcString(f, f.multinames[c.operand1].name) == "sqrt";
}

// Whether the value the instruction at list[k] pushes (at stack depth
// `slot`) is taken, in the same straight run, only by a Math.sqrt call
// that does not read it: the first later instruction that pops the slot is
// that call, and nothing between branches, ends the run or is a label.
bool BodyTranslator::onlyReceiverOfSqrt(size_t k, int slot) const {
    for (size_t j = k + 1; j < list.size(); ++j) {
        const Instruction& ins = list[j];
        if (ins.stack < 0 || labels.count(ins.offset))
            return false;
        const Effect fx = effectOf(f, ins.ins);
        if (ins.stack - fx.pops <= slot)
            return ins.stack - fx.pops == slot && ins.stack == slot + 2 && isSqrtCall(ins);
        if (fx.ends || !ins.targets.empty() || !fx.supported)
            return false;
    }
    return false;
}

Emit BodyTranslator::typedCall() {
    bool typed = true;
    switch (i.opcode) {
    case OP_constructprop: {
        int base = d - int(a2) - 1;
        if (runtimeNameParts(f, a1) != 0 || !classes || isNative(T(base))) {
            typed = false;
            break;
        }
        std::string boxing;
        for (int p = base + 1; p <= base + int(a2); ++p)
            boxing += spill(p);
        std::string site = siteRef(in.offset);
        std::string slow = spill(base) + S(base) + calls(" = aotConstructSite(&f, ") + n1 + ", " + n2 + ", &" +
                           S(base) + ", &" + site + ");";
        // A class of the body's own script, from the slot its
        // initializer filled with that class.
        const Trait* t = memberOf(T(base), a1);
        bool known = t && t->kind == TK_Class && t->index < f.instances.size() && t->index < uint32_t(kFollowedClassLimit);
        // Its initializer's compiled body called directly on a new instance
        // when the site finds that class (aotNewInstance).
        uint32_t init = known ? f.instances[t->index].iinit : 0;
        bool direct = known && !(f.instances[t->index].flags & IF_Interface) && init < f.methods.size() &&
                      !(f.methods[init].flags & MF_Native);
        SignatureShape cs;
        std::string types = "ScriptValue", args = "o";
        std::vector<std::string> each;
        if (direct) {
            cs = shapeOf(f, init);
            direct = !cs.extra && cs.params.size() == a2 && directArguments(base, init, cs, types, args, &each);
        }
        std::string guard, quietGuard, stores;
        if (direct) {
            std::string call = "reinterpret_cast<" + std::string(cppType(cs.result)) + " (*)(" + types +
                               ", MethodEnv*)>(" + site + ".body)(" + args + ", init);";
            // An initializer that only fills slots does so here, without a
            // call, when the new object has the layout the stores assume;
            // on a quiet entry path too, with an instance from the young
            // range (anything else restarts).
            if (emitting && inlineInitializer(int(t->index), init, each, guard, quietGuard, stores)) {
                call = "if (" + guard + ") {" + stores + " } else { " + call + " }";
                quietSt = "{ " + spill(base) + calls("ScriptValue o = aotQuietNewAtSite(&") + S(base) + ", &" + site +
                          "); if (" + quietGuard + ") {" + stores + " " + S(base) + " = o; } else @restart@ }";
            }
            st += "{ " + spill(base) + calls("MethodEnv* init; ScriptValue o = aotNewAtSite(&f, &") + S(base) +
                  ", &" + site + ", " + std::to_string(init) + ", &init); if (o) { " + call + " " + S(base) +
                  " = o; } else { " + boxing + slow + " } }";
        }
        else
            st += boxing + slow;
        out(base, known ? classTy(int(t->index)) : Ty::V);
        if (known)
            st += " " + X(sk(base), classTy(int(t->index))) + " = " + S(base) + ";";
        if (known && !quietSt.empty())
            quietSt += " " + X(sk(base), classTy(int(t->index))) + " = " + S(base) + ";";
        break;
    }
    case OP_constructsuper: {
        // The receiver already of the method's class needs no coercion.
        int base = d - int(a1) - 1;
        if (!classes || classes->classOfMethod(body.method) < 0 ||
            T(base) != classTy(classes->classOfMethod(body.method))) {
            typed = false;
            break;
        }
        // Object's constructor without arguments does nothing; the receiver
        // pushed just before by getlocal0 (register 0 is never written where
        // scopesOnlyThis holds) is the method's own, never null.
        size_t here = at[in.offset];
        if (a1 == 0 && here > 0 && list[here - 1].ins.opcode == OP_getlocal0 && !labels.count(in.offset) &&
            scopesOnlyThis && classes->baseIsObject(classes->classOfMethod(body.method))) {
            st += "/* Object's constructor: nothing to do */";
            break;
        }
        for (int p = base; p < d; ++p)
            st += spill(p);
        st += calls("aotConstructSuperOfClass(&f, ") + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_callproperty: case OP_callpropvoid: {
        int base = d - int(a2) - 1;
        bool voidCall = i.opcode == OP_callpropvoid;
        // Math.sqrt(x) on the builtin Math class.
        if (T(base) == Ty::CMath && isSqrtCall(list[at[in.offset]])) {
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
        if (runtimeNameParts(f, a1) == 0 && classes && (T(base) == Ty::V || T(base) == Ty::S) &&
            stringNativeCall(base))
            break;
        if (runtimeNameParts(f, a1) == 0 && classes && (isNative(T(base)) || T(base) == Ty::S)) {
            valueMethodCall(base);
            break;
        }
        if (runtimeNameParts(f, a1) != 0 || !classes) {
            typed = false;
            break;
        }
        bool onInterface = isClassTy(T(base)) && classes->isInterface(classOfTy(T(base)));
        if (const Trait* t = memberOf(T(base), a1); onInterface && t && t->kind == TK_Method &&
                                                       t->index < f.methods.size()) {
            interfaceCall(base, t->index);
            break;
        }
        int64_t em = -1;
        auto fn = scriptFunctions.find(a1);
        if (T(base) == Ty::G && fn != scriptFunctions.end())
            em = fn->second;
        else if (const Trait* t = memberOf(T(base), a1); t && t->kind == TK_Method && !onInterface)
            em = t->index;
        if (em >= int64_t(f.methods.size()))
            em = -1;
        std::string site = siteRef(in.offset);
        // The slice of the late-bound call: receiver and arguments in s[].
        std::string boxing;
        for (int p = base; p <= base + int(a2); ++p)
            boxing += spill(p);
        SignatureShape cs;
        Ty rt = Ty::V;
        if (em >= 0) {
            cs = shapeOf(f, uint32_t(em));
            rt = typeOfName(f.methods[size_t(em)].returnType);
        }
        // Typed arguments for a direct call.
        bool direct = em >= 0 && !cs.extra && cs.params.size() == a2 && !(f.methods[size_t(em)].flags & MF_Native);
        std::string types = "ScriptValue", args = boxed(sk(base), T(base));
        if (direct)
            direct = directArguments(base, uint32_t(em), cs, types, args);
        std::string slow = calls("aotCallSite(&f, ") + n1 + ", " + n2 + ", &" + S(base) + ", &" + site + ", " +
                           std::to_string(direct ? em : -1) + ")";
        std::string fast;
        if (voidCall) {
            slow += ";";
        } else {
            switch (rt) {
            case Ty::I: slow = calls("aotInt32Of(&f, ") + slow + ")"; break;
            case Ty::U: slow = calls("uint32_t(aotInt32Of(&f, ") + slow + "))"; break;
            case Ty::D: slow = calls("aotToNumber(&f, ") + slow + ")"; break;
            case Ty::B: slow = calls("aotTruth(&f, ") + slow + ")"; break;
            default: break;
            }
            slow = X(sk(base), rt) + " = " + slow + ";";
        }
        // push of one value on an Array: appended in place when the site
        // holds plain Arrays whose class binds the name to its own push.
        if (!direct && T(base) == Ty::A && a2 == 1 && abcString(f, f.multinames[a1].name) == "push") {
            std::string r = S(base);
            slow = calls("aotCallSite(&f, ") + n1 + ", 1, &" + r + ", &" + site + ", kSiteArrayPush)";
            slow = voidCall ? slow + ";" : r + " = " + slow + ";";
            std::string fast = voidCall ? "" : r + calls(" = aotBoxUint(n);");
            st += boxing + "{ uint32_t n; if (" + calls("aotSiteHit(") + site + ", " + r + ") && " +
                  calls("aotQuietEntry(&f) && aotArrayAppend(") + r + ", " + S(base + 1) + ", &n)) { " + fast +
                  " } else { " + slow + " } }";
            if (!voidCall)
                out(base, Ty::V);
            break;
        }
        if (!direct) {
            st += boxing + slow;
            if (!voidCall)
                out(base, rt);
            break;
        }
        std::string call = std::string("reinterpret_cast<") + cppType(cs.result) + " (*)(" + types +
                           ", MethodEnv*)>(" + site + ".body)(" + args + ", " + site + ".env)";
        if (voidCall) {
            fast = call + ";";
        } else {
            switch (cs.result) {
            case Kind::Int: case Kind::Uint: case Kind::Number: fast = call; break;
            case Kind::Boolean: fast = "(" + call + " != 0)"; break;
            case Kind::String: fast = calls("aotBoxString(") + call + ")"; break;
            case Kind::Namespace: fast = calls("aotBoxNamespace(") + call + ")"; break;
            case Kind::Object: fast = calls("aotBoxObject(") + call + ")"; break;
            case Kind::Float: fast = calls("aotBoxFloat(env, ") + call + ")"; break;
            default: fast = call; break;
            }
            fast = X(sk(base), rt) + " = " + fast + ";";
            out(base, rt);
        }
        // The callee's frame links itself: nothing goes around the call.
        st += "if (" + std::string(siteHit(T(base))) + site + ", " + boxed(sk(base), T(base)) + ")) { " + fast +
              " } else { " +
              boxing + slow + " }";
        break;
    }
    default: return Emit::Declined;
    }
    return typed ? Emit::Taken : Emit::Declined;
}

Emit BodyTranslator::valueWordCall() {
    switch (i.opcode) {
    case OP_call: {
        int base = d - int(a1) - 2;
        st += S(base) + calls(" = aotCallValue(&f, ") + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_construct: case OP_applytype: {
        int base = d - int(a1) - 1;
        st += S(base) + " = " + (i.opcode == OP_construct ? routine("aotConstruct") : routine("aotApplyType")) +
              "(&f, " + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_constructsuper: {
        int base = d - int(a1) - 1;
        st += calls("aotConstructSuper(&f, ") + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_callmethod: case OP_callstatic: {
        int base = d - int(a2) - 1;
        st += S(base) + " = " + (i.opcode == OP_callmethod ? routine("aotCallMethod") : routine("aotCallStatic")) +
              "(&f, " + n1 + ", " + n2 + ", &" + S(base) + ");";
        break;
    }
    case OP_callproperty: case OP_callproplex: case OP_callsuper: case OP_constructprop: case OP_callpropvoid:
    case OP_callsupervoid: {
        int base = d - int(a2) - 1 - runtimeNameParts(f, a1);
        const char* fn = i.opcode == OP_callproplex                                   ? routine("aotCallPropLex")
                         : (i.opcode == OP_callsuper || i.opcode == OP_callsupervoid) ? routine("callSuperByName")
                         : i.opcode == OP_constructprop                               ? routine("aotConstructProperty")
                                                                                      : routine("callPropertyByName");
        std::string call = std::string(fn) + "(&f, " + n1 + ", " + n2 + ", &" + S(base) + ")";
        if (i.opcode == OP_callpropvoid || i.opcode == OP_callsupervoid)
            st += call + ";";
        else
            st += S(base) + " = " + call + ";";
        break;
    }
    case OP_newobject: {
        int base = d - 2 * int(a1);
        st += S(base) + calls(" = aotNewObject(&f, ") + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_newarray: {
        int base = d - int(a1);
        st += S(base) + calls(" = aotNewArray(&f, ") + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_newactivation: st += S(d) + calls(" = createActivation(&f);"); break;
    case OP_newfunction: st += S(d) + calls(" = createClosure(&f, ") + n1 + ", " + std::to_string(sd) + ");"; break;
    case OP_newclass:
        st += b + calls(" = createScriptClass(&f, ") + n1 + ", " + std::to_string(sd) + ", " + b + ");";
        break;
    default: return Emit::Declined;
    }
    return Emit::Taken;
}

}  // namespace tuvo::aot
