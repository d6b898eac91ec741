// The late-bound halves of the inline caches of compiled property access
// and call sites (CompiledSites.h): the same lookups and operations as
// getPropertyByName and its siblings, plus the filling of the site.
#include "vm/exec/CompiledSites.h"

#include <cstdlib>

#include "BuiltinClassNumbers.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/CompiledInvokers.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/PlainInstance.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

const Multiname& siteName(CompiledFrame* f, uint32_t index) { return f->pool()->precomputedMultinames()->at(index); }

DispatchTable* tableOf(ScriptValue v) { return objectOf(v)->dispatchTable(); }

enum class Access { Get, Set, Init, Call, Construct };

// The tag that makes a stored slot word a value word, for the storage kinds
// a site reads inline as value words; -1 for the others.
int32_t valueWordTag(uint32_t storage) {
    switch (storage) {
    case kSlotValue: return 0;
    case kSlotObject: return int32_t(kTagObject);
    case kSlotString: return int32_t(kTagString);
    case kSlotNamespace: return int32_t(kTagNamespace);
    default: return -1;
    }
}

SiteContext contextOf(CompiledFrame* f) { return {f->env, f->sites()}; }

void store(const SiteContext& c, void* slot, const void* value) {
    writeBarrier(c.env->core()->gc(), c.table, slot, value);
}

// Whether env runs the block's own compiled body of `method`, which the
// generated code may then call directly (under --interpret the method stays
// byte code and is not native).
bool callsCompiledBody(const SiteContext& c, MethodEnv* env, uint32_t method) {
    MethodInfo* callee = env->method();
    if (callee != c.env->method()->pool()->methodAt(method) || !callee->hasCompiledBody())
        return false;
    if (!callee->shape())
        callee->resolveSignature(c.env->toplevel());
    return true;
}

// Fills the site for the receiver's table and binding (empties it when the
// binding is nothing a site serves).
void remember(const SiteContext& f, CompiledSite* s, ScriptObject* receiver, DispatchTable* table, Binding b,
              Access access, uint32_t inlineKind, int32_t method) {
    if (*reinterpret_cast<DispatchTable* const*>(reinterpret_cast<char*>(receiver) + kSiteTableOffset) != table)
        std::abort();  // the object layout no longer matches kSiteTableOffset
    uint32_t kind = bindingKind(b);
    // The offset the inline path reads at, when the generated code fixed it
    // (0: the path reads at the site's offset).
    uint32_t expectedOffset = inlineKind >> kSiteOffsetShift;
    inlineKind &= (uint32_t(1) << kSiteOffsetShift) - 1;
    const void* inlineTable = nullptr;
    const void* lateTable = table;
    MethodEnv* env = nullptr;
    uintptr_t body = 0;
    uint32_t slot = 0, offset = 0, tag = 0;
    switch (kind) {
    case kBindVar:
    case kBindConst: {
        if (access == Access::Call || (kind == kBindConst && access == Access::Set)) {
            lateTable = nullptr;
            break;
        }
        slot = bindingIndex(b);
        const TraitsBindings::SlotEntry& e = table->traits()->bindings()->slot(slot);
        offset = e.offset();
        uint32_t storage = e.storage();
        int32_t t = valueWordTag(storage);
        if (inlineKind == kSiteAnySlot) {
            inlineTable = table;
            tag = storage;
        } else if (expectedOffset != 0 && expectedOffset != offset) {
            // Not where the generated code looks: the late path serves.
        } else if (storage == inlineKind || (inlineKind == kSiteValueWord && access == Access::Get && t >= 0)) {
            inlineTable = table;
            tag = t > 0 ? uint32_t(t) : 0;
        }
        kind = kBindVar;
        break;
    }
    case kBindGetter:
    case kBindGetSet:
    case kBindSetter:
        if (access == Access::Call || access == Access::Construct ||
            (access == Access::Get ? kind == kBindSetter : kind == kBindGetter)) {
            lateTable = nullptr;
            break;
        }
        env = table->methodEnv(bindingIndex(b) + (access == Access::Get ? 0 : 1));
        break;
    case kBindMethod:
        if (access != Access::Call) {
            lateTable = nullptr;
            break;
        }
        env = table->methodEnv(bindingIndex(b));
        if (method >= 0 && callsCompiledBody(f, env, uint32_t(method))) {
            inlineTable = table;
            body = env->method()->handler();
        } else if (method == kSiteArrayPush && table->traits() == f.env->core()->builtinTraits(kBuiltinArray) &&
                   env->method()->isNative() && !env->method()->hasCompiledBody()) {
            // The builtin Array class binds the name the translator saw
            // (push) to its native push on a plain Array.
            inlineTable = table;
        }
        break;
    case kBindNone:
        // The receiver's Traits bind nothing to the name (a dynamic
        // property, or none): a late hit of a get or set goes straight to
        // the object's own property operation, as the late-bound rule does
        // once the lookup has found no binding.
        if (b != Binding(0) || (access != Access::Get && access != Access::Set))
            lateTable = nullptr;
        break;
    default:
        lateTable = nullptr;
        break;
    }
    // The keys go last, so that no half-filled entry serves a receiver.
    s->holder = 0;
    store(f, &s->table, nullptr);
    store(f, &s->lateTable, nullptr);
    store(f, &s->env, env);
    s->offset = offset;
    s->tag = tag;
    s->slot = slot;
    s->kind = kind;
    s->body = body;
    store(f, &s->lateTable, lateTable);
    store(f, &s->table, inlineTable);
}

bool callsCompiledBody(CompiledFrame* f, MethodEnv* env, uint32_t method) {
    return callsCompiledBody(contextOf(f), env, method);
}

// The tag of a call site's entry filled for a String receiver (no slot tag
// or storage kind has this value).
constexpr uint32_t kStringReceiver = 0x100;

// Fills a call site's entry for a value that is not an object: the method
// its class binds, and for a String the caller's environment, which pins
// the toplevel whose String class the table is.
void rememberValueMethod(const SiteContext& f, CompiledSite* s, ScriptValue r, DispatchTable* table, Binding b) {
    store(f, &s->lateTable, nullptr);
    s->kind = kBindMethod;
    s->slot = bindingIndex(b);
    bool string = isStringValue(r) && r != kNullString;
    store(f, &s->env, string ? f.env : nullptr);
    s->tag = string ? kStringReceiver : 0;
    // No typed entry until aotNativeCallSite finds one that fits; `offset`
    // (no slot here) says whether it has looked.
    s->body = 0;
    s->offset = 0;
    store(f, &s->lateTable, table);
}

bool lateHit(const CompiledSite* s, ScriptValue r) { return isObjectValue(r) && tableOf(r) == s->lateTable; }

// A hit of a set or initialize site.
void writeHit(const CompiledSite* s, ScriptValue r, ScriptValue value) {
    if (s->kind == kBindVar) {
        objectOf(r)->setSlotValue(s->slot, value);
        return;
    }
    ScriptValue args[2] = {r, value};
    s->env->invoke(1, args);
}

}  // namespace

CompiledSite* aotSiteTable(CompiledFrame* f, uint32_t count) {
    CompiledSite* t = f->pool()->compiledSites();
    if (!t) {
        GC* gc = f->core()->gc();
        t = static_cast<CompiledSite*>(
            gc->alloc(size_t(count ? count : 1) * sizeof(CompiledSite), AllocZeroed | AllocWithPointers));
        f->pool()->setCompiledSites(t);
    }
    f->env->setCompiledSites(t);
    return t;
}

namespace {
__attribute__((noinline)) void storeObjectSlotGeneral(char* object, uint32_t offset, ScriptValue value) {
    writeBarrierSlotRef(gcOf(object), reinterpret_cast<RefCountedObject*>(object), object + offset,
                        isObjectValue(value) ? objectOf(value) : nullptr);
}
}  // namespace

void aotStoreObjectSlot(CompiledFrame* f, char* object, uint32_t offset, ScriptValue value) {
    (void)f;
    // The store of a constructor, straight through: an empty slot, no
    // marking, and no reap building its pinned list (where taking a new
    // object off the zero count table needs the search of that list).
    auto** slot = reinterpret_cast<RefCountedObject**>(object + offset);
    GC* gc = gcOf(object);
    if (!*slot && !isObjectValue(value))
        return;  // null into an empty slot: nothing to count or mark
    if (countWordOf(object) & kRCYoung) {
        // A young container (a constructor's own object): nothing counted.
        gc->barrierOnContainer(object);
        *slot = isObjectValue(value) ? static_cast<RefCountedObject*>(valuePointer(value)) : nullptr;
        return;
    }
    if (isObjectValue(value) && !*slot && !gc->isMarking() && !gc->zct().pinnedHead) {
        auto* v = static_cast<RefCountedObject*>(valuePointer(value));
        uint32_t w = v->composite;
        // A young value escapes through incrementRef (the general path).
        if (w != 0 && !(w & (kRCSticky | kRCYoung)) && (w & kRCCountMask) < kRCCountMask - 1) {
            if (w & kRCInZCT) {
                gc->zct().removeFromTable(v, w);
                w &= kRCKeptOffTable;
            }
            v->composite = w + 1;
            *slot = v;
            return;
        }
    }
    storeObjectSlotGeneral(object, offset, value);
}

void aotStoreStringSlot(char* object, uint32_t offset, ScriptValue string) {
    // What the object's own store does with a String for a String slot.
    writeBarrierSlotRef(gcOf(object), reinterpret_cast<RefCountedObject*>(object), object + offset,
                        static_cast<RefCountedObject*>(valuePointer(string)));
}

ScriptValue siteCoerce(const SiteContext& c, AbcPool* pool, ScriptValue v, uint32_t typeName, CompiledSite* s) {
    Traits* t = static_cast<Traits*>(const_cast<void*>(s->lateTable));
    Toplevel* tl = c.env->toplevel();
    if (!t) {
        // Raises what resolving the name raises; a name that resolves
        // keeps its Traits (a domain never redefines a name).
        t = lookupCoercionType(typeName, pool, tl);
        if (!t)
            return v;
        store(c, &s->lateTable, t);
    }
    ScriptValue r = valueKindSatisfies(v, t->builtinType()) ? v : coerceToType(tl, v, t);
    // Whether an object passes unchanged depends on its Traits alone.
    if (r == v && isObjectValue(v) && s->table != tableOf(v))
        store(c, &s->table, tableOf(v));
    return r;
}

bool siteClassKey(const SiteContext& c, AbcPool* pool, ScriptValue v, CompiledSite* key, const uint32_t* layout) {
    if (!isObjectValue(v))
        return false;
    DispatchTable* table = tableOf(v);
    if (key->table == table)
        return true;
    if (key->table || key->lateTable == table)
        return false;
    Toplevel* tl = c.env->toplevel();
    Traits* traits = table->traits();
    const PrecomputedMultinames* names = pool->precomputedMultinames();
    uint32_t count = layout[0];
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t name = layout[1 + 2 * k], at = layout[2 + 2 * k];
        Binding b = tl->findBinding(traits, names->at(name));
        uint32_t kind = bindingKind(b);
        bool fits = false;
        if (kind == kBindVar || (kind == kBindConst && !(at & kClassKeyWritten))) {
            const TraitsBindings::SlotEntry& e = traits->bindings()->slot(bindingIndex(b));
            fits = aotSiteKindAt(e.storage(), e.offset()) == (at & ~kClassKeyWritten);
        }
        if (!fits) {
            store(c, &key->lateTable, table);
            return false;
        }
    }
    store(c, &key->table, table);
    return true;
}

bool aotClassKey(CompiledFrame* f, ScriptValue v, CompiledSite* key, const uint32_t* layout) {
    return siteClassKey(contextOf(f), f->pool(), v, key, layout);
}

ScriptValue aotCoerceSite(CompiledFrame* f, ScriptValue v, uint32_t typeName, CompiledSite* s) {
    return siteCoerce(contextOf(f), f->pool(), v, typeName, s);
}

namespace {

// A name no binding of the receiver's class holds: a plain Object's own
// dynamic property is read from its table at once (the name is interned,
// as every name of a pool is); anything else, a miss included, takes the
// object's own rules.
ScriptValue siteDynamicGet(const SiteContext& f, ScriptObject* o, const Multiname& m) {
    ScriptValue v;
    String* name = ScriptObject::plainPublicNameOf(m);
    if (name && o->traits() == f.env->core()->builtinTraits(kBuiltinObject) &&
        !isIntegerValue(name->toSmallIntValue()) && o->lookupInlineKey(stringToValue(name), &v))
        return v;
    return o->getNamedProperty(m);
}

}  // namespace

ScriptValue siteGet(const SiteContext& f, const Multiname& m, ScriptValue r, CompiledSite* s, uint32_t inlineKind) {
    if (lateHit(s, r)) {
        if (s->kind == kBindVar)
            return objectOf(r)->getSlotValue(s->slot);
        if (s->kind == kBindNone)
            return siteDynamicGet(f, objectOf(r), m);
        ScriptValue args[1] = {r};
        return s->env->invoke(0, args);
    }
    Toplevel* tl = f.env->toplevel();
    DispatchTable* table = tl->toDispatchTable(r);
    Binding b = tl->findBinding(table->traits(), m);
    if (isObjectValue(r))
        remember(f, s, objectOf(r), table, b, Access::Get, inlineKind, -1);
    return tl->getPropertyByBinding(r, m, table, b);
}

ScriptValue aotGetSite(CompiledFrame* f, uint32_t name, ScriptValue* slice, CompiledSite* s, uint32_t inlineKind) {
    return siteGet(contextOf(f), siteName(f, name), slice[0], s, inlineKind);
}

void siteSet(const SiteContext& f, const Multiname& m, ScriptValue r, ScriptValue value, CompiledSite* s,
             uint32_t inlineKind) {
    if (lateHit(s, r)) {
        if (s->kind == kBindNone)
            objectOf(r)->setNamedProperty(m, value);
        else
            writeHit(s, r, value);
        return;
    }
    Toplevel* tl = f.env->toplevel();
    DispatchTable* table = tl->toDispatchTable(r);
    Binding b = tl->findBinding(table->traits(), m);
    if (isObjectValue(r))
        remember(f, s, objectOf(r), table, b, Access::Set, inlineKind, -1);
    tl->setPropertyByBinding(r, m, value, table, b);
}

void aotSetSite(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value, CompiledSite* s,
                uint32_t inlineKind) {
    siteSet(contextOf(f), siteName(f, name), slice[0], value, s, inlineKind);
}

void siteInit(const SiteContext& f, const Multiname& m, ScriptValue r, ScriptValue value, CompiledSite* s,
              uint32_t inlineKind) {
    if (lateHit(s, r)) {
        writeHit(s, r, value);
        return;
    }
    Toplevel* tl = f.env->toplevel();
    DispatchTable* table = tl->toDispatchTable(r);
    Traits* declarer = nullptr;
    Binding b = tl->findBinding(table->traits(), m, &declarer);
    if (isObjectValue(r)) {
        // A constant slot is written only by the initializer of the Traits
        // that declares it; the site belongs to one method, so what holds
        // for this table holds for every later receiver of it.
        MethodInfo* running = f.env->method();
        Traits* mine = running->declaringTraits();
        bool constantAllowed = mine && mine == declarer && mine->initializer() == running;
        Binding cached = bindingKind(b) == kBindConst && !constantAllowed ? Binding(0) : b;
        remember(f, s, objectOf(r), table, cached, Access::Init, inlineKind, -1);
    }
    f.env->initProperty(r, m, value, table);
}

void aotInitSite(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value, CompiledSite* s,
                 uint32_t inlineKind) {
    siteInit(contextOf(f), siteName(f, name), slice[0], value, s, inlineKind);
}

ScriptValue siteCall(const SiteContext& f, const Multiname& m, int32_t argc, ScriptValue* slice, CompiledSite* s,
                     int32_t method) {
    ScriptValue r = slice[0];
    if (lateHit(s, r))
        return s->env->invoke(argc, slice);
    // A String again, from the caller that filled the entry: its class's
    // table (the same for every String of the caller's toplevel) is the
    // one the entry holds.
    if (const DispatchTable* strings = siteStringTable(s, r, f.env))
        return strings->methodEnv(s->slot)->invoke(argc, slice);
    Toplevel* tl = f.env->toplevel();
    DispatchTable* table = tl->toDispatchTable(r);
    // A number, Boolean, String or Namespace: the method its builtin class
    // binds the name to, remembered by that class's table (which no object
    // has) and dispatch id.
    if (!isObjectValue(r) && s->lateTable == table && s->kind == kBindMethod)
        return table->methodEnv(s->slot)->invoke(argc, slice);
    Binding b = lookupBinding(tl, table->traits(), m);
    if (isObjectValue(r)) {
        remember(f, s, objectOf(r), table, b, Access::Call, kSiteNone, method);
    } else if (bindingKind(b) == kBindMethod) {
        store(f, &s->lateTable, nullptr);
        s->kind = kBindMethod;
        s->slot = bindingIndex(b);
        rememberValueMethod(f, s, r, table, b);
    }
    return callPropertyByBinding(tl, r, m, argc, slice, table, b);
}

ScriptValue aotCallSite(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice, CompiledSite* s,
                        int32_t method) {
    return siteCall(contextOf(f), siteName(f, name), argc, slice, s, method);
}

ScriptValue aotNativeCallSite(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice, CompiledSite* s,
                              const char* kinds) {
    ScriptValue r = slice[0];
    ScriptValue result = siteCall(contextOf(f), siteName(f, name), argc, slice, s, -1);
    // The call may have filled the site again (for r, or for another
    // receiver in a call it made back here): r is tested against what it
    // holds now.
    // Looked for once per filling: a method without a typed entry (a
    // compiled one, or one whose parameters convert these arguments) keeps
    // the late call.
    if (const DispatchTable* strings = siteStringTable(s, r, f->env); strings && !s->offset) {
        s->body = typedNativeEntry(f->toplevel(), strings->methodEnv(s->slot), argc, kinds);
        s->offset = 1;
    }
    return result;
}

MethodEnv* aotStringCallee(CompiledFrame* f, const CompiledSite* s, ScriptValue r) {
    const DispatchTable* strings = s->body ? siteStringTable(s, r, f->env) : nullptr;
    return strings ? strings->methodEnv(s->slot) : nullptr;
}

ScriptValue siteConstruct(const SiteContext& c, const Multiname& m, int32_t argc, ScriptValue* slice,
                          CompiledSite* s) {
    ScriptValue r = slice[0];
    Toplevel* tl = c.env->toplevel();
    if (lateHit(s, r) && s->kind == kBindVar) {
        // The slot holds the class (or function) constructed: the check of
        // the late-bound rule, without the lookup.
        ScriptObject* o = objectOf(r)->getSlotObject(s->slot);
        ExecCore* core = c.env->core();
        Traits* cls = core->builtinTraits(kBuiltinClass);
        Traits* fn = core->builtinTraits(kBuiltinFunction);
        if (o && ((cls && o->traits()->isSubtypeOf(cls)) || (fn && o->traits()->isSubtypeOf(fn))))
            return o->construct(argc, slice);
    }
    interp::nullCheck(tl, r);
    DispatchTable* table = tl->toDispatchTable(r);
    if (isObjectValue(r))
        remember(c, s, objectOf(r), table, tl->findBinding(table->traits(), m), Access::Construct, kSiteNone, -1);
    return constructPropertyByBinding(tl, m, argc, slice, table);
}

ScriptValue aotConstructSite(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice, CompiledSite* s) {
    return siteConstruct(contextOf(f), siteName(f, name), argc, slice, s);
}

namespace {

// The new instance of a construct site whose late path found the class in a
// slot of the receiver (see aotNewInstance), for a plain class object whose
// initializer's environment `takes` accepts; bodyOf gives the entry's
// `body`. 0 when the site serves no such construction.
template <class Takes, class BodyOf>
ScriptValue newInstanceAtSite(const SiteContext& c, ScriptValue* slice, CompiledSite* s, MethodEnv** initEnv,
                              Takes takes, BodyOf bodyOf) {
    // The late path has filled the site: the receiver's slot holds the
    // class (a constant slot of a class definition).
    ScriptValue r = slice[0];
    if (!lateHit(s, r) || s->kind != kBindVar)
        return 0;
    // The slot's word is the class object's pointer or its object value
    // word, by the slot's storage: either names the class the site checked.
    uint64_t word = *reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(objectOf(r)) + s->offset);
    auto* o = static_cast<ScriptObject*>(const_cast<void*>(s->table));
    if (!o || (word | kTagObject) != (reinterpret_cast<uint64_t>(o) | kTagObject)) {
        o = objectOf(r)->getSlotObject(s->slot);
        if (!o)
            return 0;
        // Only a plain class object (one whose construction is exactly
        // creation and initializer) with an initializer the caller takes.
        ClassClosure* cls = o->asClassClosure();
        if (!cls || cls->traits()->creationFunction())
            return 0;
        DispatchTable* it = cls->instanceTable();
        MethodEnv* ie = it ? it->initEnv() : nullptr;
        if (!it || !it->creator() || !ie || !takes(ie))
            return 0;
        // The key last, so that no half-filled entry serves.
        s->holder = 0;
        store(c, &s->table, nullptr);
        store(c, &s->env, ie);
        s->body = bodyOf(ie);
        store(c, &s->table, o);
    }
    // The receiver last: the inline test takes it for the table and slot
    // checked here (the conservative scan reads the tagged word as the
    // reference it is).
    store(c, &s->holder, reinterpret_cast<const void*>(r));
    *initEnv = s->env;
    return aotCreateInstanceOf(o);
}

}  // namespace

ScriptValue aotNewInstance(CompiledFrame* f, ScriptValue* slice, CompiledSite* s, uint32_t init, MethodEnv** initEnv) {
    // The body is what the generated code calls on the new instance: the
    // block's own compiled body of `init`.
    return newInstanceAtSite(
        contextOf(f), slice, s, initEnv, [f, init](MethodEnv* ie) { return callsCompiledBody(f, ie, init); },
        [](MethodEnv* ie) { return aotBodyOf(ie); });
}

ScriptValue siteNewInstance(const SiteContext& c, ScriptValue* slice, CompiledSite* s, MethodEnv** initEnv) {
    // Any initializer: the caller invokes its environment.
    return newInstanceAtSite(
        c, slice, s, initEnv, [](MethodEnv*) { return true; }, [](MethodEnv*) { return uintptr_t(0); });
}

static_assert(kSiteBoundVariable == kBindVar, "construction sites hold a variable binding");

namespace {

// A plain class's instance from the young range's next item, else null
// (with *plain whether the class makes plain instances).
__attribute__((always_inline)) inline ScriptObject* quietInstanceOf(ClassClosure* c, bool* plain) {
    DispatchTable* it = c->instanceTable();
    *plain = it->creator() == &ClassClosure::createPlainInstance;
    return *plain ? ScriptObject::createQuiet(it, c->prototype()) : nullptr;
}

}  // namespace

ScriptValue aotQuietInstanceOf(const void* cls) {
    bool plain;
    auto* c = static_cast<ClassClosure*>(static_cast<ScriptObject*>(const_cast<void*>(cls)));
    ScriptObject* o = quietInstanceOf(c, &plain);
    return o ? objectToValue(o) : 0;
}

ScriptValue aotCreateInstanceOf(const void* cls) {
    auto* c = static_cast<ClassClosure*>(static_cast<ScriptObject*>(const_cast<void*>(cls)));
    bool plain;
    if (ScriptObject* o = quietInstanceOf(c, &plain))
        return objectToValue(o);
    DispatchTable* it = c->instanceTable();
    if (plain)
        return objectToValue(ScriptObject::create(it, c->prototype()));
    return static_cast<ScriptObject*>(it->creator()(c))->toValue();
}

const DispatchTable* siteStringTable(const CompiledSite* s, ScriptValue r, const MethodEnv* caller) {
    if (!s || !isStringValue(r) || r == kNullString || s->tag != kStringReceiver || s->env != caller ||
        s->kind != kBindMethod)
        return nullptr;
    return static_cast<const DispatchTable*>(s->lateTable);
}

int32_t aotValueMethodSite(CompiledFrame* f, uint32_t name, ScriptValue v, CompiledSite* s) {
    if (isObjectValue(v))
        return -1;
    if (siteStringTable(s, v, f->env))
        return int32_t(s->slot);
    Toplevel* tl = f->toplevel();
    DispatchTable* table = tl->toDispatchTable(v);  // 1009, 1010
    if (s->lateTable == table && s->kind == kBindMethod)
        return int32_t(s->slot);
    Binding b = lookupBinding(tl, table->traits(), siteName(f, name));
    if (bindingKind(b) != kBindMethod)
        return -1;
    rememberValueMethod(contextOf(f), s, v, table, b);
    return int32_t(s->slot);
}

}  // namespace tuvo
