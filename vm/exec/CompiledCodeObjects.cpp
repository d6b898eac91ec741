// The support routines of compiled code that name properties, call and
// construct, create objects, classes, closures and scopes, and dispatch
// script errors to a compiled method's handlers. They rest on the same
// routines as the interpreter (InstructionRoutines, the Toplevel's property
// access, MethodEnv's running-method operations).
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/core/CallStackEntry.h"
#include "vm/exec/VMDebugger.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/StackPositionTracker.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/CompiledSites.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/InterfaceSlots.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// The reference is to the pool's own entry, shared by whatever names that index, so it must not be
// altered; takeName copies it before filling in run-time parts.
const Multiname& multinameAt(CompiledFrame* f, uint32_t index) {
    return f->pool()->precomputedMultinames()->at(index);
}

// The count is also the number of slice words the name takes up: 0 for a name fixed in the pool, 2
// when both its namespace and its name come at run time.
int32_t runtimeParts(const Multiname& m) { return (m.isRuntimeName() ? 1 : 0) + (m.isRuntimeNamespace() ? 1 : 0); }

// Where a slice's run-time name parts begin: at its start, or after the
// receiver that heads it.
enum class SliceHead : uint8_t { NameParts, Receiver };

// The instruction's name with its run-time parts taken from the slice
// (after the receiver when the slice is headed by one); the call arguments
// that follow them are moved down to just after the receiver.
struct SliceName {
    // Filled only when the name has run-time parts; otherwise it stays as constructed and is not
    // read.
    Multiname scratch;
    // Points at the pool's entry or at this object's own scratch. A copy of a SliceName would
    // still point into the first one's scratch, so it is passed by reference and kept in place.
    const Multiname* name;
};

// Brings the slice to the layout the calling routines expect. With a receiver, two name parts and
// argc 2, [r, ns, name, a, b] becomes [r, a, b]; the words beyond are left over and no longer
// count. A name without run-time parts needs no work, since its arguments already follow the
// receiver.
void takeName(CompiledFrame* f, uint32_t index, ScriptValue* slice, SliceHead head, int32_t argc, SliceName& out) {
    const Multiname& m = multinameAt(f, index);
    int32_t parts = runtimeParts(m);
    if (!parts) {
        out.name = &m;
        return;
    }
    out.scratch = m;
    bool hasReceiver = head == SliceHead::Receiver;
    ScriptValue* first = hasReceiver ? slice + 1 : slice;
    // The resolver is given the address of the last part. This has to come before the memmove,
    // which writes the arguments over these same words.
    resolveRuntimeMultiname(f->env, &out.scratch, first + parts - 1);
    // Source and target may overlap (one part and three arguments shift by a single word), hence
    // memmove. Without a receiver nothing is moved, whatever argc is.
    if (hasReceiver && argc > 0)
        std::memmove(slice + 1, first + parts, size_t(argc) * sizeof(ScriptValue));
    out.name = &out.scratch;
}

// Gives the array index a value stands for, or -1 for anything else, negative integers included.
// The result is 64 bits wide so that 4294967295 stays distinct from -1.
inline int64_t indexOfValue(ScriptValue n) {
    if (!isIntegerValue(n))
        return -1;
    int64_t i = integerPayload(n);
    return i >= 0 && i <= int64_t(UINT32_MAX) ? i : -1;
}

// The fast forms of an access with a run-time name only: an index on an
// object, an object key on an object with an out-of-line table, or a string
// key of a plain Object that names no binding (PlainName: t.key is its
// table form; Absent: no table holds it).
enum class FastAccess { None, Index, Key, PlainName, Absent };

// What fastAccess found. The index is set only for Index; the key starts as the raw name and is
// replaced by its table form for PlainName. For None nothing here is to be used.
struct FastTarget {
    ScriptObject* receiver;
    uint32_t index;
    ScriptValue key;
};

// Whether a name's namespaces hold the public one (where a plain object's
// dynamic properties live).
bool namesPublic(const Multiname& m) {
    // An attribute name is kept off the plain-key path even when its namespace is public.
    if (m.isAttribute())
        return false;
    // A name that is not a set may have no namespace at all, which counts as not public.
    return m.isNamespaceSet() ? m.namespaceSet()->containsPublic() : m.ns && m.singleNamespace()->isPublic();
}

// A name ever held by a binding table (the AS3 methods of Object, a class's
// members) is left to the general rules; a text that is not interned names
// none. A small integer's text names the integer key, interned or not.
// Inline in the property routines below, which it serves on every computed
// name of an object used as a map.
__attribute__((always_inline)) inline PlainKey plainObjectKey(CompiledFrame* f, ScriptObject* o, ScriptValue name,
                                                              PlainKeyUse use, ScriptValue* key) {
    // The Traits must be exactly Object's: an instance of any other class, derived ones included,
    // takes the general path.
    if (!isStringValue(name) || o->traits() != f->core()->builtinTraits(kBuiltinObject))
        return PlainKey::General;
    String* s = stringOf(name);
    if (!s)
        return PlainKey::General;
    ExecCore* core = f->core();
    // A store interns the text, since the table is about to hold it as a key. A find only looks it
    // up, so reading or deleting unknown names does not add strings to the intern table.
    String* interned = s->isInterned()              ? s
                       : use == PlainKeyUse::Store ? core->internString(s)
                                                   : core->findInternedString(s);
    // Tested before the integer form, so a text that may name a binding leaves here whatever it
    // looks like.
    if (interned && interned->mayBeBoundName())
        return PlainKey::General;
    // The text "12" becomes the integer 12, so o["12"] and o[12] reach the same entry. It must
    // precede the Absent answer: the text may be unknown to the intern table while the integer key
    // exists.
    ScriptValue n = s->toSmallIntValue();
    if (isIntegerValue(n)) {
        *key = n;
        return PlainKey::Name;
    }
    if (!interned)
        return PlainKey::Absent;
    *key = stringToValue(interned);
    return PlainKey::Name;
}

// Sorts an access by its receiver, slice[0], and its name, slice[1]. It writes only to t and
// leaves the slice alone, so on None the caller can still run takeName on the same words.
__attribute__((always_inline)) inline FastAccess fastAccess(CompiledFrame* f, const Multiname& m,
                                                           const ScriptValue* slice, PlainKeyUse use, FastTarget& t) {
    // With a run-time namespace slice[1] would not be the name, so such accesses are refused
    // before it is read.
    if (!m.isRuntimeName() || m.isRuntimeNamespace() || !isObjectValue(slice[0]))
        return FastAccess::None;
    t.receiver = objectOf(slice[0]);
    t.key = slice[1];
    // An index is tried first and needs neither the table flag nor a public namespace, as the
    // later tests do.
    int64_t i = indexOfValue(slice[1]);
    if (i >= 0) {
        t.index = uint32_t(i);
        return FastAccess::Index;
    }
    if (isObjectValue(slice[1]) && (t.receiver->traits()->flags() & kTraitsOutOfLineTable))
        return FastAccess::Key;
    // Only string keys of plain objects depend on the namespace: their dynamic properties are
    // public, so a name that cannot see the public namespace must not find them here.
    if (!namesPublic(m))
        return FastAccess::None;
    switch (plainObjectKey(f, t.receiver, slice[1], use, &t.key)) {
    case PlainKey::Name: return FastAccess::PlainName;
    case PlainKey::Absent: return FastAccess::Absent;
    case PlainKey::General: break;
    }
    return FastAccess::None;
}

}  // namespace

// The same test under a name other units can call, so that they and the property routines here
// agree on which keys are plain.
PlainKey aotPlainObjectKey(CompiledFrame* f, ScriptObject* o, ScriptValue name, PlainKeyUse use, ScriptValue* key) {
    return plainObjectKey(f, o, name, use, key);
}

namespace {

// Makes sure the receiver of a super access fits the class of the running method. A coercion
// replaces the value in place, so callers must read slice[0] after this call, not before.
void checkSuperReceiver(CompiledFrame* f, ScriptValue* receiver) {
    interp::nullCheck(f->toplevel(), *receiver);
    Traits* t = f->env->dispatchTable()->traits();
    // The usual receiver, an instance of exactly the method's class, is accepted by one
    // comparison. A subclass instance goes on to the kind test below.
    if (isObjectValue(*receiver) && objectOf(*receiver)->dispatchTable()->traits() == t)
        return;
    if (t && !valueKindSatisfies(*receiver, t->builtinType()))
        *receiver = coerceToType(f->toplevel(), *receiver, t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scopes

void aotPushScopeSlow(CompiledFrame* f, ScriptValue v, int32_t depth, ScopeKind kind) {
    // Raises before anything is changed, so a refused push leaves the frame's scopes, global and
    // with-base as they were.
    interp::nullCheck(f->toplevel(), v);
    if (depth == 0 && f->global < 5)
        f->global = v;
    // withBase is the depth of the outermost with-scope, or -1 for none. With-scopes at depths 2
    // and 4 leave it at 2, since a later push does not move it.
    if (kind == ScopeKind::With && f->withBase < 0)
        f->withBase = depth;
    f->scopes[depth] = v;
}

// Undoes a push; depth is the index of the scope being removed, not the count before the pop.
void aotPopScope(CompiledFrame* f, int32_t depth) {
    ScopeChain* chain = f->env->scope();
    // The outermost local scope can stand for the global only when the method captured no scopes.
    // With a captured chain the global does not hang on this entry and is kept.
    if (depth == 0 && !(chain && chain->count()))
        f->global = kNullValue;
    f->scopes[depth] = kNullValue;
    // Popping depth 4 keeps a with-base of 2; popping depth 2 removes that outermost with-scope
    // and returns to -1.
    if (f->withBase >= depth)
        f->withBase = -1;
}

// The index counts within the captured chain, apart from the frame's own scopes. The method must
// have captured one, as the chain is used without a test.
ScriptValue aotOuterScope(CompiledFrame* f, uint32_t index) { return f->env->scope()->scope(index); }

// The slice holds the name's run-time parts alone, with no receiver before them and no arguments
// after, hence NameParts and an argc of 0.
ScriptValue aotFindProperty(CompiledFrame* f, uint32_t name, int32_t depth, ScriptValue* slice) {
    SliceName n;
    takeName(f, name, slice, SliceHead::NameParts, 0, n);
    return f->env->findProperty(f->scopes, depth, *n.name, NameLookup::Lenient, f->withBase, name);
}

// The same search as aotFindProperty, but in strict mode, where a name found nowhere is an error
// instead of yielding a fallback object.
ScriptValue aotFindPropStrict(CompiledFrame* f, uint32_t name, int32_t depth, ScriptValue* slice) {
    SliceName n;
    takeName(f, name, slice, SliceHead::NameParts, 0, n);
    return f->env->findProperty(f->scopes, depth, *n.name, NameLookup::Strict, f->withBase, name);
}

// An answer that depends only on the method's environment (its captured
// chain), the Traits of the one scope the body pushed (keyed by its
// dispatch table; a number's, Boolean's or String's is its class's, which
// no object has) and definitions holds for every later run with the same
// keys: non-with scopes are searched by their bindings alone. With-scopes,
// deeper stacks and dynamic answers (a global's own properties) are looked
// up every time. The entry keeps the depth plus one in `offset` (0: empty),
// the environment in `env`, the key in `table`, what was found in `kind`
// and `slot`, and a definition's global object in `lateTable`.
ScriptValue aotFindAtSite(CompiledFrame* f, uint32_t name, int32_t depth, CompiledSite* s, int32_t strict) {
    // A null or undefined scope is left out because it has no dispatch table to serve as a key. At
    // depth 0 the table stays null and the entry is matched by depth and environment.
    bool keyed = f->withBase < 0 && depth <= 1 && (depth == 0 || !isNullOrUndefined(f->scopes[0]));
    const void* table = nullptr;
    if (keyed && depth)
        table = isObjectValue(f->scopes[0]) ? objectOf(f->scopes[0])->dispatchTable()
                                             : f->toplevel()->toDispatchTable(f->scopes[0]);
    // Depth 0 is stored as 1 and depth 1 as 2, so an empty entry's 0 never matches. Neither the
    // name nor the mode is compared: a site must serve one instruction only.
    if (keyed && s->offset == uint32_t(depth) + 1 && s->env == f->env && s->table == table) {
        switch (s->kind) {
        // Returns the scope of this run, not a remembered one, so one entry serves different
        // objects that share a dispatch table.
        case ScopeFind::Stack: return f->scopes[0];
        case ScopeFind::Captured: return f->env->scope()->scope(s->slot);
        // Definition is the kind left here, as Dynamic is never stored. lateTable holds its global
        // object as a bare pointer, which is made a value again.
        default: return objectToValue(s->lateTable);
        }
    }
    ScopeFind where;
    // The pool's entry is used as it is and there is no slice, so names with run-time parts must
    // go through the other two find routines.
    ScriptValue found = f->env->findProperty(f->scopes, depth, multinameAt(f, name),
                                             strict ? NameLookup::Strict : NameLookup::Lenient, f->withBase, name,
                                             &where);
    if (keyed && where.kind != ScopeFind::Dynamic) {
        // The offset goes last, so that no half-filled entry serves.
        GC* gc = f->core()->gc();
        // The array of sites, not the single entry, is named to the barrier as the container of
        // the three pointers written below.
        const void* sites = f->sites();
        s->offset = 0;
        writeBarrier(gc, sites, &s->env, f->env);
        writeBarrier(gc, sites, &s->table, table);
        // For the other kinds the field is cleared, so a refilled entry does not keep hold of an
        // earlier definition's global.
        writeBarrier(gc, sites, &s->lateTable, where.kind == ScopeFind::Definition ? valuePointer(found) : nullptr);
        s->kind = where.kind;
        s->slot = where.index;
        s->offset = uint32_t(depth) + 1;
    }
    return found;
}

// Finds the holder and reads the property in one step, using the same name for both. No slice is
// passed, so the name must be complete in the pool.
ScriptValue aotGetLex(CompiledFrame* f, uint32_t name, int32_t depth) {
    const Multiname& m = multinameAt(f, name);
    ScriptValue found = f->env->findProperty(f->scopes, depth, m, NameLookup::Strict, f->withBase, name);
    return f->toplevel()->getProperty(found, m, f->toplevel()->toDispatchTable(found));
}

// Like aotGetLex, but for a name known to be a definition: the scopes are not searched, and the
// global object comes from the cached definition lookup.
ScriptValue aotGetDefinedLex(CompiledFrame* f, uint32_t name, CompiledSite* site) {
    ScriptValue global = finddefCached(f->env, name)->toValue();
    // The local variable serves as a slice of one word, the receiver; that is enough because the
    // name has no run-time parts.
    if (site)
        return aotGetSite(f, name, &global, site, kSiteNone);
    const Multiname& m = multinameAt(f, name);
    return f->toplevel()->getProperty(global, m, f->toplevel()->toDispatchTable(global));
}

ScriptValue aotFindDef(CompiledFrame* f, uint32_t name) { return finddefCached(f->env, name)->toValue(); }

// ---------------------------------------------------------------------------
// Properties

ScriptValue getPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice) {
    // The slice is the receiver followed by the name's run-time parts. Accesses with a run-time
    // name only are tried in their fast forms first; the rest get the full name lookup at the end.
    Toplevel* tl = f->toplevel();
    FastTarget t;
    switch (fastAccess(f, multinameAt(f, name), slice, PlainKeyUse::Find, t)) {
    case FastAccess::Index: return t.receiver->getIndexProperty(t.index);
    case FastAccess::Key: return t.receiver->getKeyProperty(t.key);
    case FastAccess::PlainName: {
        // The object's own table first; its prototypes only when it lacks
        // the key.
        ScriptValue v;
        if (t.receiver->lookupInlineKey(t.key, &v))
            return v;
        return t.receiver->getKeyProperty(t.key);
    }
    // A key in a table is an integer or an interned string. A text that is neither can be in no
    // table, so the prototypes need not be searched either.
    case FastAccess::Absent: return kUndefinedValue;
    case FastAccess::None: break;
    }
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    return tl->getProperty(slice[0], *n.name, tl->toDispatchTable(slice[0]));
}

void setPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value) {
    Toplevel* tl = f->toplevel();
    FastTarget t;
    // Store, unlike Find, interns the key, because the object's table is to keep it.
    switch (fastAccess(f, multinameAt(f, name), slice, PlainKeyUse::Store, t)) {
    case FastAccess::Index: t.receiver->setIndexProperty(t.index, value); return;
    case FastAccess::Key: t.receiver->setKeyProperty(t.key, value); return;
    // Writes to the object itself without a binding lookup: plainObjectKey has already ruled out
    // names that may be bound.
    case FastAccess::PlainName: t.receiver->putOwnKey(t.key, value); return;
    case FastAccess::Absent:
    case FastAccess::None: break;
    }
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    tl->setProperty(slice[0], *n.name, value, tl->toDispatchTable(slice[0]));
}

// Has no fast forms and goes through the running method's environment instead of the Toplevel,
// unlike setPropertyByName.
void initPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value) {
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    f->env->initProperty(slice[0], *n.name, value, f->toplevel()->toDispatchTable(slice[0]));
}

ScriptValue aotDeleteProperty(CompiledFrame* f, uint32_t name, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    const Multiname& m = multinameAt(f, name);
    FastTarget t;
    // Find is enough: deleting a text that was never interned must not intern it.
    switch (fastAccess(f, m, slice, PlainKeyUse::Find, t)) {
    case FastAccess::Index: return boolToValue(t.receiver->deleteIndexProperty(t.index));
    case FastAccess::Key:
    case FastAccess::PlainName: return boolToValue(t.receiver->deleteKeyProperty(t.key));
    // Deleting a key that no table holds succeeds and changes nothing.
    case FastAccess::Absent: return kTrueValue;
    case FastAccess::None: break;
    }
    // The index picks the last name part: slice[1] for a run-time name alone, slice[2] when a
    // namespace precedes it. The test reads the raw value, so it stands before takeName turns the
    // parts into a name.
    if (m.isRuntimeName() && f->core()->isObjectOfBuiltinType(slice[runtimeParts(m)], kBuiltinXMLList))
        tl->raiseTypeError(kErrorDeleteNotSupported, tl->text(tl->traitsOfValue(slice[runtimeParts(m)])));
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    return f->env->deleteProperty(slice[0], *n.name);
}

ScriptValue aotGetDescendants(CompiledFrame* f, uint32_t name, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    return descendantsOf(tl, slice[0], *n.name);
}

ScriptValue getSuperByName(CompiledFrame* f, uint32_t name, ScriptValue* slice) {
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    // Runs after takeName and may replace slice[0]; the call below therefore reads the receiver
    // from the slice again.
    checkSuperReceiver(f, slice);
    return f->env->getSuper(slice[0], *n.name);
}

void setSuperByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value) {
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, 0, n);
    checkSuperReceiver(f, slice);
    f->env->setSuper(slice[0], *n.name, value);
}

// Slot numbers in instructions start at 1 and the object's slots at 0, so slot 1 reads slot value
// 0. The slot must be at least 1, and the value must hold an object.
ScriptValue aotGetSlot(CompiledFrame* f, ScriptValue object, uint32_t slot) {
    interp::nullCheck(f->toplevel(), object);
    return objectOf(object)->getSlotValue(slot - 1);
}

void aotSetSlot(CompiledFrame* f, ScriptValue object, uint32_t slot, ScriptValue value) {
    interp::nullCheck(f->toplevel(), object);
    objectOf(object)->setSlotValue(slot - 1, value);
}

// Takes the frame's global scope, not scopes[0], which may be a local scope when the method
// captured a chain. The numbering from 1 is that of aotGetSlot.
ScriptValue aotGetGlobalSlot(CompiledFrame* f, uint32_t slot) { return objectOf(f->globalScope())->getSlotValue(slot - 1); }

void aotSetGlobalSlot(CompiledFrame* f, uint32_t slot, ScriptValue value) {
    objectOf(f->globalScope())->setSlotValue(slot - 1, value);
}

// ---------------------------------------------------------------------------
// Calls

ScriptValue callPropertyByName(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    SliceName n;
    // From here on the slice is the receiver followed directly by argc arguments, the layout that
    // callPropertyByBinding gets.
    takeName(f, name, slice, SliceHead::Receiver, argc, n);
    ScriptValue r = slice[0];
    DispatchTable* table = tl->toDispatchTable(r);
    Binding b = lookupBinding(tl, table->traits(), *n.name);
    return callPropertyByBinding(tl, r, *n.name, argc, slice, table, b);
}

// Calls a property as a plain function: the object is used to find the function but is not passed
// to it as its receiver.
ScriptValue aotCallPropLex(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, argc, n);
    ScriptValue r = slice[0];
    DispatchTable* table = tl->toDispatchTable(r);
    lookupBinding(tl, table->traits(), *n.name);  // raises for an ambiguous name, as a call does
    ScriptValue function = tl->getProperty(r, *n.name, table);
    // The receiver's word is overwritten only once the function has been read; r keeps the object
    // for the lookups above.
    slice[0] = kNullObject;
    return callValue(tl, function, argc, slice);
}

ScriptValue callSuperByName(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice) {
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, argc, n);
    checkSuperReceiver(f, slice);
    return f->env->callSuper(*n.name, argc, slice);
}

// The name parts are removed before the receiver is checked, so an error in resolving the name is
// raised ahead of one for a null receiver.
ScriptValue aotConstructProperty(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    SliceName n;
    takeName(f, name, slice, SliceHead::Receiver, argc, n);
    interp::nullCheck(tl, slice[0]);
    return constructPropertyByBinding(tl, *n.name, argc, slice, tl->toDispatchTable(slice[0]));
}

// The slice is the function, the receiver, then the arguments. argc counts the arguments alone,
// and the callee gets the slice from the receiver on.
ScriptValue aotCallValue(CompiledFrame* f, int32_t argc, ScriptValue* slice) {
    return callValue(f->toplevel(), slice[0], argc, slice + 1);
}

// There is no separate receiver word here: the constructed value heads the slice, and the whole
// slice is handed on with it.
ScriptValue aotConstruct(CompiledFrame* f, int32_t argc, ScriptValue* slice) {
    return constructValue(f->toplevel(), slice[0], argc, slice);
}

// The dispatch id counts from 1, so id 3 calls entry 2 of the receiver's table. The table is the
// receiver's own, which lets an override in a subclass be the one called.
ScriptValue aotCallMethod(CompiledFrame* f, uint32_t dispatchId, int32_t argc, ScriptValue* slice) {
    MethodEnv* callee = f->toplevel()->toDispatchTable(slice[0])->methodEnv(dispatchId - 1);
    return callee->invoke(argc, slice);
}

// Returns the method without calling it. The dispatch id here is the table index itself, counted
// from 0, unlike the one of aotCallMethod.
MethodEnv* aotMethodEnvOfValue(CompiledFrame* f, uint32_t dispatchId, ScriptValue v, CompiledSite* s) {
    // A value that is not an object calls through its builtin class's
    // instance table; null and undefined have no table (1009, 1010).
    const DispatchTable* table = siteStringTable(s, v, f->env);
    // The site answers only for some values; a null result means the table has to be found from
    // the value itself.
    if (!table)
        table = f->toplevel()->toDispatchTable(v);
    // An id past the end and an empty entry raise the same error, so a caller never receives a
    // null method.
    if (dispatchId >= table->methodCount() || !table->methodEnv(dispatchId))
        f->toplevel()->raiseTypeErrorNamed(kErrorCallOfNonFunction, "value");
    return table->methodEnv(dispatchId);
}

// The slot is chosen by the interface method's identity, but the identity is also passed on with
// the slot's content, so that the lookup can settle on that very method.
MethodEnv* aotInterfaceMethod(CompiledFrame* f, MethodInfo* identity, ScriptValue object) {
    DispatchTable* table = f->toplevel()->toDispatchTable(object);
    return findInterfaceMethod(table->interfaceSlot(interfaceSlotOf(identity)), table, identity);
}

MethodInfo* aotPoolMethod(CompiledFrame* f, uint32_t index) { return f->pool()->methodAt(index); }

ScriptValue aotInvoke(CompiledFrame* f, MethodEnv* env, int32_t argc, ScriptValue* slice) {
    return env->invoke(argc, slice);
}

Traits* aotVectorTypeFor(CompiledFrame* f, Traits* element) {
    // The instantiation lives in the domain of the element type's block, so
    // every block that names Vector.<T> finds the same Traits.
    return f->pool()->instantiateType(f->toplevel(), f->core()->builtinTraits(kBuiltinVector), element);
}

// Calls a method by its number in the block. Its environment is made at the first call, with the
// caller's captured scopes, and is kept in the block's environment for later calls.
ScriptValue aotCallStatic(CompiledFrame* f, uint32_t method, int32_t argc, ScriptValue* slice) {
    Toplevel* tl = f->toplevel();
    interp::nullCheck(tl, slice[0]);
    AbcEnvironment* abc = f->env->abcEnv();
    MethodEnv* callee = method < abc->methodCount() ? abc->methodEnv(method) : nullptr;
    if (!callee) {
        callee = MethodEnv::create(f->pool()->methodAt(method), f->env->scope());
        abc->setMethodEnv(method, callee);
    }
    MethodInfo* m = callee->method();
    // The shape must exist before the receiver's type is read from it on the next step.
    if (!m->shape())
        m->resolveSignature(tl);
    // Parameter 0 is the receiver. No type means any value will do; otherwise a value of the wrong
    // kind is coerced in the slice, so the callee sees the converted one.
    if (Traits* t = m->shape()->paramType(0))
        if (!valueKindSatisfies(slice[0], t->builtinType()))
            slice[0] = coerceToType(tl, slice[0], t);
    return callee->invoke(argc, slice);
}

// For a receiver not yet known to fit the method's class. aotConstructSuperOfClass leaves out this
// check and relies on its caller for it.
void aotConstructSuper(CompiledFrame* f, int32_t argc, ScriptValue* slice) {
    checkSuperReceiver(f, slice);
    aotConstructSuperOfClass(f, argc, slice);
}

void aotConstructSuperOfClass(CompiledFrame* f, int32_t argc, ScriptValue* slice) {
    interp::nullCheck(f->toplevel(), slice[0]);
    DispatchTable* base = f->env->dispatchTable()->base();
    // Object's constructor takes no arguments and does nothing: a class
    // based on Object need not call it (with arguments it still raises).
    if (argc == 0 && base && base->traits() == f->core()->builtinTraits(kBuiltinObject))
        return;
    // A class with no base, or whose base has no initializer, has nothing to run.
    MethodEnv* init = base ? base->initEnv() : nullptr;
    if (!init)
        return;
    // Another compiled initializer of no parameters and any result is
    // called directly: the invoker would only check the count and coerce
    // the receiver, an instance of a subclass.
    MethodInfo* m = init->method();
    if (argc == 0 && m->hasCompiledBody()) {
        // The tests below read the shape, so the signature is resolved first if this initializer
        // has not run yet.
        if (!m->isResolved() || !m->shape())
            m->resolveSignature(f->toplevel());
        MethodShape* s = m->shape();
        // The direct call passes only the receiver and the environment. A method that needs its
        // argument count or list cannot be called that way, and a declared result type would call
        // for a coercion that is skipped here.
        if (s->paramCount == 0 && !s->returnType &&
            !(m->flags() & (kMethodNeedsRest | kMethodNeedsArguments | kMethodIgnoresRest))) {
            reinterpret_cast<ScriptValue (*)(ScriptValue, MethodEnv*)>(m->handler())(slice[0], init);
            return;
        }
    }
    init->invoke(argc, slice);
}

ScriptValue aotApplyType(CompiledFrame* f, int32_t argc, ScriptValue* slice) {
    return applyTypeOf(f->toplevel(), argc, slice);
}

// ---------------------------------------------------------------------------
// Enumeration

ScriptValue aotHasNext(CompiledFrame* f, ScriptValue object, ScriptValue index) {
    // The result is the next position of the enumeration as an integer, which compiled code hands
    // back to aotNextName and aotNextValue; 0 ends the loop.
    return intToValue(interp::enumerationNextIndex(f->toplevel(), object, interp::indexOperand(index)));
}

ScriptValue aotNextName(CompiledFrame* f, ScriptValue object, ScriptValue index) {
    return interp::enumerationEntry(f->toplevel(), object, interp::indexOperand(index), interp::EnumerationPart::Name);
}

ScriptValue aotNextValue(CompiledFrame* f, ScriptValue object, ScriptValue index) {
    return interp::enumerationEntry(f->toplevel(), object, interp::indexOperand(index), interp::EnumerationPart::Value);
}

// Both operands are in-out: the object may be replaced as the enumeration moves on, and the index
// is written back as an integer even when nothing more is found.
ScriptValue aotHasNext2(CompiledFrame* f, ScriptValue* object, ScriptValue* index) {
    int32_t i = aotInt32Of(f, *index);
    bool more = f->env->hasNext2(object, &i);
    *index = intToValue(i);
    return boolToValue(more);
}

// ---------------------------------------------------------------------------
// Object creation

ScriptValue aotNewObject(CompiledFrame* f, int32_t pairCount, ScriptValue* words) {
    // The count is of pairs, so words holds twice as many values: three pairs take six words.
    return f->env->newObject(words, pairCount)->toValue();
}

ScriptValue aotNewArray(CompiledFrame* f, int32_t count, ScriptValue* words) {
    return newArrayOf(f->toplevel(), words, count)->toValue();
}

ScriptValue createActivation(CompiledFrame* f) { return f->env->newActivation()->toValue(); }

ScriptValue createClosure(CompiledFrame* f, uint32_t method, int32_t depth) {
    // The new function gets the scopes pushed so far, depth of them, along with the with-base, so
    // names inside it are searched through the same with-scopes.
    return f->env->newFunction(f->pool()->methodAt(method), f->scopes, depth, f->withBase)->toValue();
}

ScriptValue createScriptClass(CompiledFrame* f, uint32_t classIndex, int32_t depth, ScriptValue baseValue) {
    ClassClosure* base = nullptr;
    // A null base is allowed and is passed on as no base class. Any other value must be a class: a
    // non-object and an object that is not a class raise the same coercion error.
    if (!isNull(baseValue)) {
        ScriptObject* o = asObject(baseValue);
        base = o ? o->asClassClosure() : nullptr;
        if (!base)
            throwCoercionError(f->toplevel(), baseValue, f->core()->builtinTraits(kBuiltinClass));
    }
    MethodEnv* env = f->env;
    return env->newClass(f->pool()->classAt(classIndex), base, env->scopeForCode(), f->scopes, depth, f->withBase)
        ->toValue();
}

ScriptValue aotNewRestArray(CompiledFrame* f, const ScriptValue* words, int32_t count) {
    // The count may be negative when fewer arguments were passed than declared: 1 passed for 3
    // parameters gives -2, which makes an empty array.
    return newArrayOf(f->toplevel(), words, count > 0 ? count : 0)->toValue();
}

ScriptValue aotCreateArguments(CompiledFrame* f, const ScriptValue* argv, int32_t params, const ScriptValue* extra,
                               int32_t passed) {
    // With no extra arguments, argv already holds the receiver and the passed arguments in a row,
    // and nothing has to be joined.
    if (passed <= params)
        return f->env->createArguments(argv, passed)->toValue();
    // The receiver, the declared arguments, then the extra ones.
    ScratchScope scratch(f->core()->gc(), size_t(passed + 1) * sizeof(ScriptValue));
    auto* all = static_cast<ScriptValue*>(scratch.memory());
    // With 2 parameters and 4 arguments, all has 5 words: the receiver and 2 arguments come from
    // argv, and the 2 extra ones go in from all + 3.
    std::memcpy(all, argv, size_t(params + 1) * sizeof(ScriptValue));
    std::memcpy(all + params + 1, extra, size_t(passed - params) * sizeof(ScriptValue));
    return f->env->createArguments(all, passed)->toValue();
}

// Gives the slots of a new object their initial values. It does nothing unless the running method
// is an initializer and the receiver an object, so it may be called for any method.
void aotInitializeSlots(CompiledFrame* f, ScriptValue receiver) {
    MethodInfo* m = f->env->method();
    if (!isObjectValue(receiver) || !m->isInitializerOf())
        return;
    ScriptObject* self = objectOf(receiver);
    // The slot numbers arrive already counted from 0, so nothing is subtracted as in aotSetSlot.
    m->declaringTraits()->forEachSlotInitialValue(
        f->toplevel(), [self](ScriptValue v, uint32_t slot, Traits*) { self->setSlotValue(slot, v); });
}

// The whole body of an activation's initializer: it sets the slots and returns undefined. It
// enters a frame of its own, which must be left again before returning.
ScriptValue aotActivationInitializer(ScriptValue activation, MethodEnv* env) {
    // The frame is given a capacity of 0 and uses no scope; the array is there because a pointer
    // has to be passed.
    ScriptValue scopes[1];
    CompiledFrame f(env, scopes, 0, CompiledFrame::Global::Unread);
    aotInitializeSlots(&f, activation);
    f.leave();
    return kUndefinedValue;
}

// The form called with an argument list. Only argv[0], the activation, reaches the body.
ScriptValue aotActivationInitializerInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    aotEnterInvoker(env, argc);
    auto body = reinterpret_cast<ScriptValue (*)(ScriptValue, MethodEnv*)>(aotBodyOf(env));
    return body(argv[0], env);
}

// ---------------------------------------------------------------------------
// Exceptions, the default XML namespace, debugging, interrupts

void aotThrow(CompiledFrame* f, ScriptValue value) { f->core()->throwValue(value); }

void aotDxns(CompiledFrame* f, uint32_t uri) { f->core()->setDefaultXmlNamespace(f->link(), f->pool()->stringAt(uri)); }

void aotDxnsLate(CompiledFrame* f, ScriptValue value) { f->core()->setDefaultXmlNamespaceValue(f->link(), value); }

void aotDebugLine(CompiledFrame* f, uint32_t line) {
    // The tracker and the debugger may each be absent. The position is set first, so that a
    // debugger acting on the new line finds the tracker up to date.
    if (StackPositionTracker* t = f->core()->positionTracker())
        t->setLine(int32_t(line));
    if (VMDebugger* d = f->core()->vmDebugger())
        d->debugLine(int32_t(line));
}

void aotDebugFile(CompiledFrame* f, uint32_t file) {
    if (StackPositionTracker* t = f->core()->positionTracker())
        t->setFile(f->pool()->stringAt(file));
    if (VMDebugger* d = f->core()->vmDebugger())
        d->debugFile(f->pool()->stringAt(file));
}

void aotPollInterrupt(CompiledFrame* f) {
    // Loops of library code deliver too (see the interpreter's backward
    // branch): the builtin block's flag keeps no loop running past a
    // script timeout.
    f->core()->handleInterrupt(f->toplevel(), VMCore::InterruptDelivery::Deliver);
}

// Picks the handler for a thrown error and returns its index, with the thrown value in *value. If
// none matches it throws the error on and does not return. Handlers are tried in table order, so
// of two that fit the earlier one wins.
int32_t matchCatchHandler(CompiledFrame* f, CatchFrame* frame, const ScriptThrow& thrown,
                          const CompiledCatch* handlers, int32_t count, ScriptValue* value) {
    frame->beginCatch(thrown);
    ScriptException* e = frame->exception();
    ExecCore* core = f->core();
    // An uncatchable exception skips the handlers altogether and is thrown on below.
    if (!(e->flags & ScriptException::kUncatchable)) {
        for (int32_t i = 0; i < count; ++i) {
            const CompiledCatch& h = handlers[i];
            // The range includes from and excludes to: 10 to 20 covers positions 10 through 19.
            // f->pos must therefore be current whenever compiled code can throw.
            if (h.from > f->pos || f->pos >= h.to)
                continue;
            // A handler without a type name takes any value. Resolving a name can itself raise, in
            // which case no handler has been chosen yet.
            Traits* type = h.typeName ? f->pool()->resolveTypeName(h.typeName, f->toplevel()) : nullptr;
            if (type && !core->isType(e->value(), type))
                continue;
            // A handler's code starts with an empty scope stack.
            for (int32_t k = 0; k < f->scopeCapacity; ++k)
                f->scopes[k] = kNullValue;
            f->withBase = -1;
            // The old global may have come from a scope just cleared. It is reset before
            // globalScope() is asked, so that the answer does not rest on it.
            f->global = kNullValue;
            f->global = f->globalScope();
            *value = e->value();
            return i;
        }
    }
    core->throwException(e);
}

// Makes the object that holds the caught variable. A handler that names no variable gets a plain
// Object's Traits; otherwise new Traits are made with the variable under its own name and
// namespace.
ScriptValue aotNewCatchScope(CompiledFrame* f, const CompiledCatch* handler) {
    ExecCore* core = f->core();
    Traits* t;
    if (!handler->name) {
        t = core->builtinTraits(kBuiltinObject);
    } else {
        const Multiname& name = multinameAt(f, handler->name);
        t = Traits::newCatchTraits(core->loader(), f->toplevel(), f->pool(), handler->slot, name.name,
                                   name.singleNamespace());
    }
    return f->env->newCatch(t)->toValue();
}

// ---------------------------------------------------------------------------
// Domain memory

ScriptValue aotDomainLoad(CompiledFrame* f, uint8_t opcode, ScriptValue address);
void aotDomainStore(CompiledFrame* f, uint8_t opcode, ScriptValue value, ScriptValue address);

namespace {

// Checks an access of n bytes and returns its address. With 1024 bytes of memory, 4 bytes at 1020
// are accepted and at 1021 raise. Base and size are read anew for each access, so a change of the
// domain's memory is seen at the next one.
uint8_t* domainMemory(CompiledFrame* f, ScriptValue address, uint32_t n) {
    // A negative address turns into a large unsigned one: -1 becomes 4294967295 and is refused by
    // the range test.
    uint32_t a = uint32_t(aotInt32Of(f, address));
    AbcEnvironment* abc = f->env->abcEnv();
    ScriptDomainEnv* denv = abc ? abc->domainEnv() : nullptr;
    uint8_t* base = denv ? denv->memoryBase() : nullptr;
    uint64_t size = denv ? uint64_t(uint32_t(denv->memorySize())) : 0;
    // The sum is taken in 64 bits. In 32 bits 4294967295 + 4 would wrap to 3 and pass as a valid
    // end.
    if (!base || uint64_t(a) + n > size)
        f->toplevel()->raiseRangeError(kErrorInvalidRange);
    return base + a;
}

}  // namespace

ScriptValue aotDomainLoad(CompiledFrame* f, uint8_t opcode, ScriptValue address) {
    // The byte count given to domainMemory must match the width each load reads. The default is
    // the 8-byte double, so an opcode outside this group would be treated as that.
    switch (opcode) {
    case OP_li8: return intToValue(domainMemoryLoad8(domainMemory(f, address, 1)));
    case OP_li16: return intToValue(domainMemoryLoad16(domainMemory(f, address, 2)));
    case OP_li32: return intToValue(domainMemoryLoad32(domainMemory(f, address, 4)));
    case OP_lf32: return f->core()->doubleToValue(domainMemoryLoadFloat(domainMemory(f, address, 4)));
    default: return f->core()->doubleToValue(domainMemoryLoadDouble(domainMemory(f, address, 8)));
    }
}

void aotDomainStore(CompiledFrame* f, uint8_t opcode, ScriptValue value, ScriptValue address) {
    // The widths mirror those of aotDomainLoad, again with the double as the default case. Integer
    // stores convert the value to 32 bits, the floating-point ones to a Number.
    switch (opcode) {
    case OP_si8: domainMemoryStore8(domainMemory(f, address, 1), aotInt32Of(f, value)); break;
    case OP_si16: domainMemoryStore16(domainMemory(f, address, 2), aotInt32Of(f, value)); break;
    case OP_si32: domainMemoryStore32(domainMemory(f, address, 4), aotInt32Of(f, value)); break;
    case OP_sf32: domainMemoryStoreFloat(domainMemory(f, address, 4), f->core()->valueToNumber(value)); break;
    default: domainMemoryStoreDouble(domainMemory(f, address, 8), f->core()->valueToNumber(value)); break;
    }
}

}  // namespace tuvo
