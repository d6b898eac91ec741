/*
 * Executes one decoded instruction at a time on a frame's LoopState, taking operands from the
 * operand stack and leaving any result in the lowest slot they used. An instruction with a
 * CompiledSite goes to the inline cache routines. Without one, indexed gets, sets and deletes
 * first try fastAccess, and the general path goes through nameAndReceiver, which resolves run-time
 * name parts and closes the gap they leave below the arguments. Each case must set sp to match
 * what it popped and pushed, since the next instruction counts its operands from there. The
 * enumeration helpers and newArrayOf take plain values and never touch the frame.
 */
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/core/Namespace.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/WriteBarrier.h"

// The interpreter's opcodes that name properties, call and construct, and
// create objects, classes, functions and scopes.

namespace tuvo {

// A count of zero or less makes an empty array, so the conversion to uint32_t never turns a
// negative count into a huge length.
ScriptObject* newArrayOf(Toplevel* tl, const ScriptValue* values, int32_t count) {
    return tl->builtinClass(kClassArray)->newArrayFromValues(values, count > 0 ? uint32_t(count) : 0);
}

namespace interp {

// Returning 0 ends an enumeration. A null or undefined object and a negative index both give it at
// once, so looping over null runs no iteration and raises no error.
int32_t enumerationNextIndex(Toplevel* tl, ScriptValue object, int32_t index) {
    if (isNullOrUndefined(object) || index < 0)
        return 0;
    if (isNamespaceValue(object))
        return Namespace::nextNameIndex(index);
    // A primitive has no entries of its own here, so its prototype object is enumerated in its
    // place.
    ScriptObject* o = isObjectValue(object) ? objectOf(object) : tl->toPrototype(object);
    return o ? o->nextNameIndex(index) : 0;
}

// Unlike enumerationNextIndex, this raises the null-reference error for a null or undefined object
// once index is 1 or more. At index 0 or below it answers undefined for a value and null for a
// name.
ScriptValue enumerationEntry(Toplevel* tl, ScriptValue object, int32_t index, EnumerationPart part) {
    bool value = part == EnumerationPart::Value;
    if (isNullOrUndefined(object)) {
        // Position 0 comes before every entry: nothing of the object is read.
        if (index < 1)
            return value ? kUndefinedValue : kNullObject;
        nullCheck(tl, object);
    }
    if (isNamespaceValue(object))
        return value ? namespaceOf(object)->valueAt(index) : Namespace::nameAt(tl->core(), index);
    ScriptObject* o = isObjectValue(object) ? objectOf(object) : tl->toPrototype(object);
    return value ? o->nextValue(index) : o->nextName(index);
}

namespace {

// Reads the multiname operand; copies it into the frame's scratch name when
// it has run-time parts.
const Multiname& multinameAt(LoopState& s, uint32_t index) { return s.code->names()->at(index); }

// A name with run-time parts has its name value, its namespace value or both on the operand stack,
// above the receiver and below the arguments.
bool hasRuntimeParts(const Multiname& m) { return m.isRuntimeName() || m.isRuntimeNamespace(); }

// The property name of an index access (0 .. 2^32 - 1), or -1.
inline int64_t indexOfValue(ScriptValue n) {
    // Only integer words count as indices. A double word, such as the one for 2.5, gives -1 and
    // leaves the access to the general path.
    if (!isIntegerValue(n))
        return -1;
    int64_t i = integerPayload(n);
    // Negative payloads are refused, so -1 is free to mean "not an index". For example 4294967295
    // is accepted and 4294967296 gives -1.
    return i >= 0 && i <= int64_t(UINT32_MAX) ? i : -1;
}

// Moves the argc arguments at args down to just above receiver.
inline void closeGap(ScriptValue* receiver, ScriptValue* args, int32_t argc) {
    // The source and destination ranges can overlap, hence memmove. With the receiver in slot 0,
    // two name parts in slots 1 and 2 and arguments in slots 3 and 4, the arguments move to slots
    // 1 and 2.
    if (receiver + 1 != args)
        std::memmove(receiver + 1, args, size_t(argc) * sizeof(ScriptValue));
}

// Takes a name operand with its run-time parts for an instruction with a
// receiver and argc arguments on the stack. Returns the receiver's slot
// with the arguments moved to just above it.
ScriptValue* nameAndReceiver(LoopState& s, uint32_t index, int32_t argc, const Multiname*& name) {
    // This does not change s.sp. Callers pop any value operand first and set sp themselves from
    // the returned slot.
    const Multiname& m = multinameAt(s, index);
    // With argc 2 and sp at slot 4, args is slot 3 and top is slot 2. With argc 0, args lies one
    // past sp and top is sp itself, so the same arithmetic serves instructions without arguments.
    ScriptValue* args = s.sp - argc + 1;
    ScriptValue* top = args - 1;
    // A name fixed in the code pops nothing: the receiver already lies right below the arguments
    // and the pool's own Multiname can be used directly.
    if (!hasRuntimeParts(m)) {
        name = &m;
        return top;
    }
    // The name is resolved in a copy because the pool's Multiname is shared by later runs, which
    // bring other run-time values. The pointer handed out refers to this one scratch name, so it
    // holds only until the frame resolves its next run-time name.
    s.scratchName = m;
    ScriptValue* receiver = resolveRuntimeMultiname(s.env, &s.scratchName, top);
    closeGap(receiver, args, argc);
    name = &s.scratchName;
    return receiver;
}

// May be null, in which case checkSuperReceiver skips the coercion and only the null check
// applies.
Traits* declaringTraitsOf(LoopState& s) { return s.env->dispatchTable()->traits(); }

// The receiver of a super access, checked and coerced to the running
// method's declaring type.
void checkSuperReceiver(LoopState& s, ScriptValue* receiver) {
    // The null check comes before the coercion, so a null receiver raises the null-reference
    // error. The coerced value is written back to the stack slot because the slot is what the
    // super call later passes as its first argument.
    nullCheck(s.toplevel, *receiver);
    Traits* t = declaringTraitsOf(s);
    if (t && !keptByCoercion(*receiver, t))
        *receiver = coerceToType(s.toplevel, *receiver, t);
}

// The fast paths of get/set/deleteproperty with a run-time name only: an
// index (0 .. 2^32 - 1) on an object, or an object key on an object whose
// Traits keep an out-of-line dynamic table. name points at the name value,
// the receiver lies below it.
enum class FastAccess { None, Index, Key };

// receiver is set for Index and Key, index only for Index. Nothing is popped, so after None the
// general path finds the stack unchanged.
FastAccess fastAccess(const Multiname& m, const ScriptValue* name, ScriptObject*& receiver, uint32_t& index) {
    // A run-time namespace would add a second stack value, and name[-1] would then not be the
    // receiver. Such names and primitive receivers are left to the general path.
    if (!m.isRuntimeName() || m.isRuntimeNamespace() || !isObjectValue(name[-1]))
        return FastAccess::None;
    receiver = objectOf(name[-1]);
    int64_t i = indexOfValue(*name);
    if (i >= 0) {
        index = uint32_t(i);
        return FastAccess::Index;
    }
    // Integer keys have been taken as indices by now. Only an object key on a receiver with the
    // out-of-line table qualifies, so a string key ends as None.
    if (isObjectValue(*name) && (receiver->traits()->flags() & kTraitsOutOfLineTable))
        return FastAccess::Key;
    return FastAccess::None;
}

// findproperty through the instruction's cache. An answer that depends only
// on the method's environment (its captured chain), the Traits of the one
// scope the method pushed (keyed by its dispatch table) and definitions
// holds for every later run with the same keys; the entry's offset is the
// scope depth plus one (0: empty).
ScriptValue findThroughSite(LoopState& s, const Multiname& name, NameLookup lookup, uint32_t cell, CompiledSite* c) {
    // The depth is read once because it takes part twice: in the search below and in the entry's
    // offset, where depth 1 is kept as 2.
    int32_t depth = s.scopeDepth;
    auto [keyed, table] = findSiteKey(s);
    ScriptValue hit;
    if (findSiteHit(s, c, {keyed, table}, &hit))
        return hit;
    ScopeFind where;
    ScriptValue found = s.env->findProperty(s.scopeBase, depth, name, lookup, s.withBase, cell, &where);
    // A Dynamic answer can change between runs with the same keys, and an unkeyed frame has no key
    // to test later, so neither is stored.
    if (keyed && where.kind != ScopeFind::Dynamic) {
        GC* gc = s.core->gc();
        // Offset 0 marks the entry empty while its keys and answer are replaced. The real offset
        // is written last, so findSiteHit can never match an entry that mixes old and new fields.
        c->offset = 0;
        writeBarrier(gc, s.sites.table, &c->env, s.env);
        writeBarrier(gc, s.sites.table, &c->table, table);
        // A Definition answer keeps the found object itself here, where the default case of
        // findSiteHit reads it. The other kinds store null and are found again from the frame or
        // the captured chain.
        writeBarrier(gc, s.sites.table, &c->lateTable,
                     where.kind == ScopeFind::Definition ? valuePointer(found) : nullptr);
        c->kind = where.kind;
        c->slot = where.index;
        c->offset = uint32_t(depth) + 1;
    }
    return found;
}

}  // namespace

// Takes the frame with sp at the topmost operand and returns true once the instruction is done.
// Opcodes without a case end in a VerifyError raised after the switch.
bool executeObjectOp(LoopState& s, const uint8_t* pc, const DecodedInstruction& ins) {
    ExecCore* core = s.core;
    Toplevel* tl = s.toplevel;
    MethodEnv* env = s.env;
    // A reference, so every change to sp below is a change to the frame's own state and not to a
    // local copy.
    ScriptValue*& sp = s.sp;
    // Stored before any work is done, so the offset already names this instruction if a call below
    // throws.
    s.savedPc = pc - s.codeStart;
    switch (ins.opcode) {
    // ---- properties ----
    case OP_getproperty: {
        // With a site the name has no run-time parts, so the receiver is the top of the stack and
        // the result simply replaces it.
        if (CompiledSite* site = s.site) {
            *sp = siteGet(s.sites, multinameAt(s, ins.operand1), *sp, site, kSiteAnySlot);
            return true;
        }
        ScriptObject* r;
        uint32_t index;
        // For an access like a[3] the stack holds a and then 3. The result goes into a's slot and
        // sp drops by one, the same effect as the general path below.
        switch (fastAccess(multinameAt(s, ins.operand1), sp, r, index)) {
        case FastAccess::Index: sp[-1] = r->getIndexProperty(index); --sp; return true;
        case FastAccess::Key: sp[-1] = r->getKeyProperty(sp[0]); --sp; return true;
        case FastAccess::None: break;
        }
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        *receiver = tl->getProperty(*receiver, *name, tl->toDispatchTable(*receiver));
        sp = receiver;
        return true;
    }
    case OP_setproperty:
    case OP_initproperty: {
        // The value lies above the name parts and the receiver. Popping it first leaves sp at the
        // name, as fastAccess and nameAndReceiver expect.
        ScriptValue value = *sp--;
        if (CompiledSite* site = s.site) {
            ScriptValue object = *sp--;
            if (ins.opcode == OP_setproperty)
                siteSet(s.sites, multinameAt(s, ins.operand1), object, value, site, kSiteAnySlot);
            else
                siteInit(s.sites, multinameAt(s, ins.operand1), object, value, site, kSiteNone);
            return true;
        }
        ScriptObject* r;
        uint32_t index;
        // initproperty always takes the general path here, because the fast routines are those of
        // an ordinary set and initProperty is a different operation.
        FastAccess fast = ins.opcode == OP_setproperty ? fastAccess(multinameAt(s, ins.operand1), sp, r, index)
                                                       : FastAccess::None;
        if (fast == FastAccess::Index)
            r->setIndexProperty(index, value);
        else if (fast == FastAccess::Key)
            r->setKeyProperty(sp[0], value);
        // Drops the name value and the receiver, since a store leaves no result.
        if (fast != FastAccess::None) {
            sp -= 2;
            return true;
        }
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        ScriptValue object = *receiver;
        // sp may drop before the store because object and value are local copies and name points
        // into the pool or at the scratch name, not into the stack.
        sp = receiver - 1;
        if (ins.opcode == OP_setproperty)
            tl->setProperty(object, *name, value, tl->toDispatchTable(object));
        else
            env->initProperty(object, *name, value, tl->toDispatchTable(object));
        return true;
    }
    case OP_deleteproperty: {
        const Multiname& m = multinameAt(s, ins.operand1);
        ScriptObject* r;
        uint32_t index;
        switch (fastAccess(m, sp, r, index)) {
        case FastAccess::Index: sp[-1] = boolToValue(r->deleteIndexProperty(index)); --sp; return true;
        case FastAccess::Key: sp[-1] = boolToValue(r->deleteKeyProperty(sp[0])); --sp; return true;
        case FastAccess::None: break;
        }
        // Tested while the name value is still on the stack as sp[0]. An XMLList used as the name
        // to delete raises a TypeError instead of being resolved to a name.
        if (m.isRuntimeName() && core->isObjectOfBuiltinType(sp[0], kBuiltinXMLList))
            tl->raiseTypeError(kErrorDeleteNotSupported, tl->text(tl->traitsOfValue(sp[0])));
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        *receiver = env->deleteProperty(*receiver, *name);
        sp = receiver;
        return true;
    }
    case OP_getdescendants: {
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        *receiver = descendantsOf(tl, *receiver, *name);
        sp = receiver;
        return true;
    }
    case OP_getsuper: {
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        // The check has to follow nameAndReceiver, since only then is the receiver's slot known
        // when name parts lie above it.
        checkSuperReceiver(s, receiver);
        *receiver = s.env->getSuper(*receiver, *name);
        sp = receiver;
        return true;
    }
    case OP_setsuper: {
        ScriptValue value = *sp--;
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, 0, name);
        checkSuperReceiver(s, receiver);
        s.env->setSuper(*receiver, *name, value);
        sp = receiver - 1;
        return true;
    }
    case OP_getslot:
        // Slot numbers in the instruction start at 1 and those of the object at 0, so operand 1
        // reads slot 0. The null check must come before objectOf, which takes the word as an
        // object.
        nullCheck(tl, *sp);
        *sp = objectOf(*sp)->getSlotValue(ins.operand1 - 1);
        return true;
    case OP_setslot: {
        ScriptValue value = *sp--;
        ScriptValue r = *sp--;
        nullCheck(tl, r);
        objectOf(r)->setSlotValue(ins.operand1 - 1, value);
        return true;
    }
    case OP_getglobalslot:
        *++sp = objectOf(s.globalScope)->getSlotValue(ins.operand1 - 1);
        return true;
    // The global object comes from the frame and not from the stack, so only the value is popped.
    case OP_setglobalslot:
        objectOf(s.globalScope)->setSlotValue(ins.operand1 - 1, *sp--);
        return true;

    // ---- scope lookups ----
    case OP_findproperty:
    case OP_findpropstrict:
    case OP_getlex: {
        // A name with a site has no run-time parts.
        const Multiname* name = s.site ? &multinameAt(s, ins.operand1) : nullptr;
        // A find has no receiver, so the result goes one slot above whatever remains. With a fixed
        // name that is a push. With one run-time part in slot 5, nameAndReceiver returns slot 4
        // and the result replaces the part in slot 5.
        ScriptValue* slot = (name ? sp : nameAndReceiver(s, ins.operand1, 0, name)) + 1;
        NameLookup lookup = ins.opcode != OP_findproperty ? NameLookup::Strict : NameLookup::Lenient;
        // getlex has two entries: the property read, then the find.
        CompiledSite* find = s.site ? s.site + (ins.opcode == OP_getlex ? 1 : 0) : nullptr;
        // Both ways search the same scopes with the same lookup mode. The site only spares the
        // search when its keys still match.
        ScriptValue found = find ? findThroughSite(s, *name, lookup, ins.operand1, find)
                                 : env->findProperty(s.scopeBase, s.scopeDepth, *name, lookup, s.withBase, ins.operand1);
        // The read fills the entry for any slot, as getproperty's does, so
        // that the loop reads a slot of the found object itself.
        if (ins.opcode == OP_getlex)
            found = s.site ? siteGet(s.sites, *name, found, s.site, kSiteAnySlot)
                           : tl->getProperty(found, *name, tl->toDispatchTable(found));
        *slot = found;
        sp = slot;
        return true;
    }
    case OP_finddef:
        *++sp = finddefCached(env, ins.operand1)->toValue();
        return true;

    // ---- calls ----
    case OP_call: {
        int32_t argc = int32_t(ins.operand1);
        // The stack holds the function, the receiver and then the arguments. With argc 2 and sp at
        // slot 4, the function is in slot 1 and the receiver in slot 2, and the result replaces
        // the function.
        ScriptValue* function = sp - argc - 1;
        *function = callValue(tl, *function, argc, function + 1);
        sp = function;
        return true;
    }
    case OP_construct: {
        int32_t argc = int32_t(ins.operand1);
        // Unlike call there is no separate receiver: the slot of the constructor also heads the
        // argument block that constructValue is given.
        ScriptValue* object = sp - argc;
        *object = constructValue(tl, *object, argc, object);
        sp = object;
        return true;
    }
    case OP_callmethod: {
        int32_t argc = int32_t(ins.operand2);
        ScriptValue* receiver = sp - argc;
        // The method number in the instruction starts at 1, the dispatch table's at 0. The table
        // is that of the receiver, so an overriding method is the one that runs.
        MethodEnv* callee = tl->toDispatchTable(*receiver)->methodEnv(ins.operand1 - 1);
        *receiver = callee->invoke(argc, receiver);
        sp = receiver;
        return true;
    }
    case OP_callstatic: {
        int32_t argc = int32_t(ins.operand2);
        ScriptValue* receiver = sp - argc;
        nullCheck(tl, *receiver);
        AbcEnvironment* abc = env->abcEnv();
        MethodEnv* callee = ins.operand1 < abc->methodCount() ? abc->methodEnv(ins.operand1) : nullptr;
        // The environment is made on the first call, with the running method's scope, and stored
        // under the method's index so that later calls find it.
        if (!callee) {
            callee = MethodEnv::create(s.pool->methodAt(ins.operand1), env->scope());
            abc->setMethodEnv(ins.operand1, callee);
        }
        MethodInfo* m = callee->method();
        // The parameter types are known only after the signature is resolved, so this must precede
        // paramType below.
        if (!m->shape())
            m->resolveSignature(tl);
        // Parameter 0 is the receiver. A null type means it is untyped and passes unchanged.
        if (Traits* t = m->shape()->paramType(0))
            if (!keptByCoercion(*receiver, t))
                *receiver = coerceToType(tl, *receiver, t);
        *receiver = callee->invoke(argc, receiver);
        sp = receiver;
        return true;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        int32_t argc = int32_t(ins.operand2);
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, argc, name);
        checkSuperReceiver(s, receiver);
        ScriptValue result = s.env->callSuper(*name, argc, receiver);
        if (ins.opcode == OP_callsuper) {
            *receiver = result;
            sp = receiver;
        } else {
            // The void form drops the receiver's slot as well, so nothing of the call is left on
            // the stack.
            sp = receiver - 1;
        }
        return true;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        int32_t argc = int32_t(ins.operand2);
        if (CompiledSite* site = s.site) {
            ScriptValue* receiver = sp - argc;
            ScriptValue result = siteCall(s.sites, multinameAt(s, ins.operand1), argc, receiver, site, -1);
            if (ins.opcode == OP_callpropvoid) {
                sp = receiver - 1;
            } else {
                *receiver = result;
                sp = receiver;
            }
            return true;
        }
        const Multiname* name;
        ScriptValue* receiver = nameAndReceiver(s, ins.operand1, argc, name);
        // Kept in a local because callproplex overwrites the receiver's slot with null before the
        // call.
        ScriptValue r = *receiver;
        DispatchTable* table = tl->toDispatchTable(r);
        Binding b = lookupBinding(tl, table->traits(), *name);
        ScriptValue result;
        if (ins.opcode == OP_callproplex) {
            // The function found on the receiver runs with null as this.
            ScriptValue f = tl->getProperty(r, *name, table);
            *receiver = kNullObject;
            result = callValue(tl, f, argc, receiver);
        } else {
            result = callPropertyByBinding(tl, r, *name, argc, receiver, table, b);
        }
        if (ins.opcode == OP_callpropvoid) {
            sp = receiver - 1;
        } else {
            *receiver = result;
            sp = receiver;
        }
        return true;
    }
    case OP_constructprop: {
        int32_t argc = int32_t(ins.operand2);
        if (CompiledSite* site = s.site) {
            // The constructor's holder lies right below the arguments, and the new object takes
            // its slot.
            ScriptValue* object = sp - argc;
            *object = siteConstruct(s.sites, multinameAt(s, ins.operand1), argc, object, site);
            sp = object;
            return true;
        }
        const Multiname* name;
        ScriptValue* object = nameAndReceiver(s, ins.operand1, argc, name);
        nullCheck(tl, *object);
        *object = constructPropertyByBinding(tl, *name, argc, object, tl->toDispatchTable(*object));
        sp = object;
        return true;
    }
    case OP_constructsuper: {
        int32_t argc = int32_t(ins.operand1);
        ScriptValue* receiver = sp - argc;
        checkSuperReceiver(s, receiver);
        DispatchTable* base = env->dispatchTable()->base();
        // A class without a base, or a base without an initializer, runs nothing here, but the
        // receiver has still been checked and coerced.
        if (base && base->initEnv())
            base->initEnv()->invoke(argc, receiver);
        // The receiver and arguments are dropped and any result of the initializer is ignored.
        sp = receiver - 1;
        return true;
    }
    case OP_applytype: {
        int32_t argc = int32_t(ins.operand1);
        ScriptValue* factory = sp - argc;
        *factory = applyTypeOf(tl, argc, factory);
        sp = factory;
        return true;
    }

    // ---- object creation ----
    case OP_newobject: {
        int32_t n = int32_t(ins.operand1);
        // Each pair fills two slots. With n 2 and sp at slot 7 the pairs begin at slot 4. With n 0
        // pairs is sp + 1, so the assignment after it acts as a push.
        ScriptValue* pairs = sp - 2 * n + 1;
        ScriptObject* o = env->newObject(pairs, n);
        // sp moves only after the object is made, so the names and values stay on the operand
        // stack while newObject reads them.
        sp = pairs;
        *sp = o->toValue();
        return true;
    }
    case OP_newarray: {
        int32_t n = int32_t(ins.operand1);
        // As for newobject but with one slot per value: an empty literal gives values equal to sp
        // + 1 and pushes the array.
        ScriptValue* values = sp - n + 1;
        ScriptObject* a = newArrayOf(tl, values, n);
        sp = values;
        *sp = a->toValue();
        return true;
    }
    case OP_newactivation:
        *++sp = env->newActivation()->toValue();
        return true;
    case OP_newfunction: {
        // The function captures the scopes pushed so far in this frame, so scopeBase and
        // scopeDepth must be those at this instruction.
        FunctionObject* f = env->newFunction(s.pool->methodAt(ins.operand1), s.scopeBase, s.scopeDepth);
        *++sp = f->toValue();
        return true;
    }
    case OP_newclass: {
        ScriptValue baseValue = *sp;
        ClassClosure* base = nullptr;
        // Null stands for a class without a base. Anything else must be a class object, and other
        // values raise the coercion error to Class.
        if (!isNull(baseValue)) {
            ScriptObject* o = asObject(baseValue);
            base = o ? o->asClassClosure() : nullptr;
            if (!base)
                throwCoercionError(tl, baseValue, core->builtinTraits(kBuiltinClass));
        }
        // The new class replaces the base on the stack, so sp does not move.
        ClassClosure* c =
            env->newClass(s.pool->classAt(ins.operand1), base, env->scopeForCode(), s.scopeBase, s.scopeDepth);
        *sp = c->toValue();
        return true;
    }
    case OP_newcatch: {
        // The operand numbers an entry of the method's handler table, whose scopeTraits give the
        // layout of the object that holds the caught value.
        ExceptionHandlerTable* handlers = s.env->method()->exceptionHandlers();
        *++sp = env->newCatch(handlers->at(ins.operand1).scopeTraits)->toValue();
        return true;
    }
    default:
        break;
    }
    // Opcodes without behaviour here: the float-vector instructions that a
    // float-enabled block may carry.
    tl->raiseVerifyError(kErrorIllegalOpcode, core->intToString(ins.opcode));
}

}  // namespace interp

}  // namespace tuvo
