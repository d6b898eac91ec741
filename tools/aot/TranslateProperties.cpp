// Property reads and writes: the inline-cache sites of constant names,
// scope lookups of names and slots (elements: ElementAccess.cpp).
#include <algorithm>

#include "tools/aot/BlockClasses.h"
#include "tools/aot/BodyTranslator.h"

namespace tuvo::aot {

using namespace tuvo::abc;

namespace {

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

}  // namespace

// The inline cache of the site at offset, numbered in the block on first
// use.
std::string BodyTranslator::siteRef(uint32_t offset) {
    auto it = sites.find(offset);
    if (it == sites.end())
        it = sites.insert({offset, (*options.siteCount)++}).first;
    return "ic[" + std::to_string(it->second) + "]";
}

// What a qualified name is bound to on a receiver of type t, when that is
// sure: a trait of the body's own script on its global object, or of a
// class of the block on its instances.
const Trait* BodyTranslator::memberOf(Ty t, uint32_t name) {
    if (!classes)
        return nullptr;
    if (t == Ty::G && ownScript) {
        for (const Trait& tr : ownScript->traits)
            if (classes->sameQName(tr.name, name))
                return &tr;
        return nullptr;
    }
    if (isClassObjectTy(t))
        return classes->findStaticMember(classOfClassObjectTy(t), name);
    return isClassTy(t) ? classes->findMember(classOfTy(t), name) : nullptr;
}

// The byte offset of the slot a qualified name names on instances of a
// class type of the block, when the translator can tell it; else 0.
uint32_t BodyTranslator::slotOffsetOf(Ty t, uint32_t name, uint32_t* storage) {
    return classes && isClassTy(t) && !classes->isInterface(classOfTy(t))
               ? classes->expectedSlotOffset(classOfTy(t), name, storage)
               : 0;
}

// The condition of an access at a fixed offset (storage and byte offset
// `at`) of the name a1 on the value in slot obj, of a class type of the
// block: the run's guard of that value for the class, made (and tested
// against the body's key of the class) at the value's first such access
// in the run.
std::string BodyTranslator::classGuard(int obj, Ty receiver, uint32_t storage, uint32_t at, SlotUse use) {
    int cls = classOfTy(receiver);
    uint32_t& entry = classLayouts[cls][a1];
    // A name of one class is at one place: only the written mark adds up.
    entry = (storage | (at << 8)) | (use == SlotUse::Write || (entry & 0x80) ? 0x80 : 0);
    std::string key = siteRef(0x80000000u | uint32_t(cls));
    if (valueIds[size_t(sk(obj))] == kSelfValue && selfFixed) {
        selfGuards.insert(cls);
        return "gt" + std::to_string(cls);
    }
    auto value = std::make_pair(valueIds[size_t(sk(obj))], cls);
    auto it = guards.find(value);
    if (it != guards.end())
        return "g" + std::to_string(it->second);
    int n = runGuards++;
    guardCount = std::max(guardCount, runGuards);
    guards[value] = n;
    return "(g" + std::to_string(n) +
           (holdsObjectWords(receiver) ? calls(" = aotObjectClassKeyHit(&f, ") : calls(" = aotClassKeyHit(&f, ")) +
           boxed(sk(obj), receiver) + ", &" + key +
           ", cl" + std::to_string(cls) + "))";
}

const char* BodyTranslator::siteHit(Ty t) {
    return holdsObjectWords(t) ? calls("aotObjectSiteHit(") : calls("aotSiteHit(");
}

// A property read through the site, the receiver (a value word) in
// stack slot obj, which the result replaces.
void BodyTranslator::siteGet(int obj, Ty receiver) {
    const Trait* t = memberOf(receiver, a1);
    Ty rt = t && (t->kind == TK_Slot || t->kind == TK_Const) ? typeOfName(t->index) : Ty::V;
    // A class of the body's own script: its (constant) slot holds the
    // class object once the class is made; before, the guards of the
    // sites that use it fail.
    if (t && t->kind == TK_Class && receiver == Ty::G && t->index < f.classes.size() &&
        classes->classOfStaticMethod(f.classes[t->index].cinit) == int(t->index))
        rt = classObjectTy(int(t->index));
    // The receiver's word r (its own variable, or s[obj]); the routine
    // takes it in s[obj].
    std::string site = siteRef(in.offset), r = boxed(sk(obj), receiver), toSlice = toArray(sk(obj), receiver);
    // A slot at an offset known here is read at that constant: under the
    // class guard of the receiver where the body is being written (any
    // storage but float's), else a numeric slot under the site's own key.
    uint32_t storage = 0, fixed = slotOffsetOf(receiver, a1, &storage);
    bool guarded = emitting && fixed && storage < 8 && isNative(rt) == (storage >= 4);
    uint32_t at = guarded || isNative(rt) ? fixed : 0;
    std::string kind = guarded ? "kSiteNone"
                       : at    ? calls("aotSiteKindAt(") + std::string(siteKind(rt)) + ", " + std::to_string(at) + ")"
                               : siteKind(rt);
    std::string slow = calls("aotGetSite(&f, ") + n1 + ", &" + S(obj) + ", &" + site + ", " + kind + ")";
    std::string head = "if (" +
                       inlinePath(guarded ? classGuard(obj, receiver, storage, fixed, SlotUse::Read)
                                          : std::string(siteHit(receiver)) + site + ", " + r + ")") +
                       ") ";
    std::string x = X(sk(obj), rt);
    auto read = [&](const char* type) {
        return at ? calls("aotSiteReadAt<") + std::string(type) + ">(" + r + ", " + std::to_string(at) + ")"
                  : calls("aotSiteRead<") + std::string(type) + ">(" + site + ", " + r + ")";
    };
    switch (rt) {
    case Ty::I:
        st += head + x + " = " + read("int32_t") + "; else { " + toSlice + x + calls(" = aotInt32Of(&f, ") + slow +
              "); }";
        break;
    case Ty::U:
        st += head + x + " = " + read("uint32_t") + "; else { " + toSlice + x + calls(" = uint32_t(aotInt32Of(&f, ") +
              slow + ")); }";
        break;
    case Ty::D:
        st += head + x + " = " + read("double") + "; else { " + toSlice + x + calls(" = aotToNumber(&f, ") + slow +
              "); }";
        break;
    case Ty::B:
        st += head + x + " = " + read("int32_t") + " != 0; else { " + toSlice + x + calls(" = aotTruth(&f, ") + slow +
              "); }";
        break;
    default:
        // The inline read only where an object is expected: an
        // untyped receiver calls the routine, whose own hit serves
        // (less code to compile for the many untyped sites).
        if (guarded)
            st += head + x + calls(" = aotSiteWordAt<") + std::to_string(storage) + ">(" + r + ", " +
                  std::to_string(at) + "); else { " + toSlice + x + " = " + slow + "; }";
        else if (isClassTy(receiver) || isClassObjectTy(receiver) || receiver == Ty::G)
            st += head + x + calls(" = aotSiteValue(") + site + ", " + r + "); else { " + toSlice + x + " = " + slow +
                  "; }";
        else
            st += toSlice + x + calls(" = aotGetSite(&f, ") + n1 + ", &" + S(obj) + ", &" + site + ", kSiteNone);";
        break;
    }
    out(obj, rt);
}

// A property write (or initialization) through the site: receiver at
// obj, value on top.
void BodyTranslator::siteSet(int obj) {
    bool init = i.opcode == OP_initproperty;
    const Trait* t = memberOf(T(obj), a1);
    Ty slotTy = t && (t->kind == TK_Slot || (init && t->kind == TK_Const)) ? typeOfName(t->index) : Ty::V;
    // The receiver's word r; the routine takes it in s[obj].
    std::string site = siteRef(in.offset), r = boxed(sk(obj), T(obj));
    std::string late = spill(obj) + (init ? routine("aotInitSite") : routine("aotSetSite")) + "(&f, " + n1 + ", &" +
                       S(obj) + ", " + S(top) + ", &" + site + ", " + siteKind(slotTy) + ");";
    std::string box = spill(top);
    // A variable at an offset known here, under the class guard of the
    // receiver where the body is being written.
    uint32_t storage = 0, fixed = t && t->kind == TK_Slot ? slotOffsetOf(T(obj), a1, &storage) : 0;
    bool guarded = emitting && fixed && storage < 8;
    std::string lateNone = spill(obj) + box + (init ? routine("aotInitSite") : routine("aotSetSite")) + "(&f, " + n1 +
                           ", &" + S(obj) + ", " + S(top) + ", &" + site + ", kSiteNone);";
    if ((isClassTy(slotTy) || isVector(slotTy)) && (T(top) == slotTy || T(top) == Ty::N) && guarded && storage == 3) {
        st += "if (" + inlinePath(classGuard(obj, T(obj), storage, fixed, SlotUse::Write)) +
              calls(") aotSiteWriteObjectAt(&f, ") + r +
              ", " + std::to_string(fixed) + ", " + boxed(sk(top), T(top)) + "); else { " + lateNone + " }";
        return;
    }
    if ((isClassTy(slotTy) || isVector(slotTy)) && (T(top) == slotTy || T(top) == Ty::N)) {
        // An object the slot's type surely accepts: stored inline (with the
        // write barrier) where the site holds the receiver's class.
        std::string late = spill(obj) + box + (init ? routine("aotInitSite") : routine("aotSetSite")) + "(&f, " + n1 +
                           ", &" + S(obj) + ", " + S(top) + ", &" + site + ", kSiteObject);";
        st += "if (" + inlinePath(siteHit(T(obj)) + site + ", " + r + ")") + calls(") aotSiteWriteObject(&f, ") + site +
              ", " + r +
              ", " + boxed(sk(top), T(top)) + "); else { " + late + " }";
        return;
    }
    // A value word into a slot of a type it may already have (an untyped
    // value, or a String into a String slot): stored inline when it does,
    // where the site holds the receiver's class; else the late path converts.
    bool wordInto = isNative(slotTy) ? T(top) == Ty::V : slotTy == Ty::S && (T(top) == Ty::V || T(top) == Ty::S);
    if (wordInto) {
        const char* kind = slotTy == Ty::S ? "kSiteString" : siteKind(slotTy);
        late = spill(obj) + (init ? routine("aotInitSite") : routine("aotSetSite")) + "(&f, " + n1 + ", &" + S(obj) +
               ", " + S(top) + ", &" + site + ", " + kind + ");";
        st += box + "if (!" +
              inlinePath(siteHit(T(obj)) + site + ", " + r + calls(") && aotSiteStoreWord<") + kind + ">(" + site +
                         ", " + r + ", " + S(top) + ")") +
              ") { " + late + " }";
        return;
    }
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
    if (guarded && storage >= 4) {
        st += "if (" + inlinePath(classGuard(obj, T(obj), storage, fixed, SlotUse::Write)) + calls(") aotSiteWriteAt<") +
              ct + ">(" + r +
              ", " + std::to_string(fixed) + ", " + v + "); else { " + lateNone + " }";
        return;
    }
    // A slot at an offset known here is written at that constant.
    if (uint32_t at = slotOffsetOf(T(obj), a1)) {
        std::string offset = std::to_string(at);
        late = spill(obj) + (init ? routine("aotInitSite") : routine("aotSetSite")) + "(&f, " + n1 + ", &" + S(obj) +
               ", " + S(top) + ", &" + site + calls(", aotSiteKindAt(") + std::string(siteKind(slotTy)) + ", " + offset + "));";
        st += "if (" + inlinePath(siteHit(T(obj)) + site + ", " + r + ")") + calls(") aotSiteWriteAt<") + ct + ">(" + r +
              ", " + offset + ", " + v + "); else { " + box + late + " }";
        return;
    }
    st += "if (" + inlinePath(siteHit(T(obj)) + site + ", " + r + ")") + calls(") aotSiteWrite<") + ct + ">(" + site +
          ", " + r + ", " + v + "); else { " + box + late + " }";
}

Emit BodyTranslator::typedProperty() {
    bool typed = true;
    switch (i.opcode) {
    case OP_getproperty:
        // A constant name on an object: through the site.
        if (d < 1 || runtimeNameParts(f, a1) != 0 || !classes || isNative(T(top))) {
            typed = false;
            break;
        }
        siteGet(top, T(top));
        break;
    case OP_initproperty:
    case OP_setproperty:
        if (d < 2 || runtimeNameParts(f, a1) != 0 || !classes || isNative(T(nxt))) {
            typed = false;
            break;
        }
        siteSet(nxt);
        break;
    case OP_getlex: {
        if (ownGlobals.count(a1) && classes) {
            // A definition of the body's own script: on its global object.
            st += S(d) + " = f.global; ";
            siteGet(d, Ty::G);
            break;
        }
        // A builtin class the body surely finds (no scope of the body can
        // hold the name): read once per run of the body, from the global
        // object that the definition cache holds for the name.
        Ty c = builtinsSure ? classValueOf(f, a1) : Ty::V;
        if (c == Ty::V) {
            typed = false;
            break;
        }
        out(d, c);
        // Math taken only by a sqrt call, which does not read it: no lookup.
        if (c == Ty::CMath && onlyReceiverOfSqrt(at[in.offset], d)) {
            st += "/* Math, for sqrt */";
            break;
        }
        std::string site = "lex" + std::to_string(in.offset);
        lexSites.insert(in.offset);
        std::string cache = options.siteCount ? "&" + siteRef(in.offset) : std::string("nullptr");
        st += S(d) + " = " + site + " ? " + site + " : (" + site + calls(" = aotGetDefinedLex(&f, ") + n1 + ", " +
              cache + "));";
        break;
    }
    case OP_findpropstrict: case OP_findproperty:
        // A name bound on the receiver, the innermost scope: the search
        // ends there.
        if (classes && scopesOnlyThis && sd > 0 && runtimeNameParts(f, a1) == 0 &&
            (isClassTy(paramTy[0]) || isClassObjectTy(paramTy[0])) && memberOf(paramTy[0], a1)) {
            out(d, paramTy[0]);
            st += X(sk(d), paramTy[0]) + " = self;";
            break;
        }
        if (!ownGlobals.count(a1)) {
            typed = false;
            break;
        }
        out(d, Ty::G);
        st += S(d) + " = f.global;";
        break;
    default: return Emit::Declined;
    }
    return typed ? Emit::Taken : Emit::Declined;
}

Emit BodyTranslator::valueWordProperty() {
    switch (i.opcode) {
    case OP_getslot: st += b + calls(" = aotGetSlot(&f, ") + b + ", " + n1 + ");"; break;
    case OP_setslot: st += calls("aotSetSlot(&f, ") + a + ", " + n1 + ", " + b + ");"; break;
    case OP_getglobalslot: st += S(d) + calls(" = aotGetGlobalSlot(&f, ") + n1 + ");"; break;
    case OP_setglobalslot: st += calls("aotSetGlobalSlot(&f, ") + n1 + ", " + b + ");"; break;
    case OP_getproperty: case OP_deleteproperty: case OP_getdescendants: case OP_getsuper: {
        int base = d - 1 - runtimeNameParts(f, a1);
        const char* fn = i.opcode == OP_getproperty      ? routine("getPropertyByName")
                         : i.opcode == OP_deleteproperty ? routine("aotDeleteProperty")
                         : i.opcode == OP_getdescendants ? routine("aotGetDescendants")
                                                         : routine("getSuperByName");
        st += S(base) + " = " + fn + "(&f, " + n1 + ", &" + S(base) + ");";
        break;
    }
    case OP_setproperty: case OP_initproperty: case OP_setsuper: {
        int base = d - 2 - runtimeNameParts(f, a1);
        const char* fn = i.opcode == OP_setproperty    ? routine("setPropertyByName")
                         : i.opcode == OP_initproperty ? routine("initPropertyByName")
                                                       : routine("setSuperByName");
        st += std::string(fn) + "(&f, " + n1 + ", &" + S(base) + ", " + b + ");";
        break;
    }
    case OP_findproperty: case OP_findpropstrict: {
        int base = d - runtimeNameParts(f, a1);
        if (base == d && options.siteCount) {
            // A constant name: through the site, which keeps an answer that
            // holds for later runs.
            st += S(d) + calls(" = aotFindAtSite(&f, ") + n1 + ", " + std::to_string(sd) + ", &" + siteRef(in.offset) +
                  ", " + (i.opcode == OP_findpropstrict ? "1" : "0") + ");";
            break;
        }
        st += S(base) + " = " +
              (i.opcode == OP_findproperty ? routine("aotFindProperty") : routine("aotFindPropStrict")) + "(&f, " + n1 +
              ", " + std::to_string(sd) + ", &" + S(base) + ");";
        break;
    }
    case OP_getlex: st += S(d) + calls(" = aotGetLex(&f, ") + n1 + ", " + std::to_string(sd) + ");"; break;
    case OP_finddef: st += S(d) + calls(" = aotFindDef(&f, ") + n1 + ");"; break;
    default: return Emit::Declined;
    }
    return Emit::Taken;
}

}  // namespace tuvo::aot
