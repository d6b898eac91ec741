// Inline caches of the property access and call sites of compiled code.
//
// Every getproperty, setproperty, initproperty, callproperty and
// callpropvoid with a constant name in a compiled body has a site: an entry
// of its pool's site table (tools/aot numbers the sites of a block; the pool
// makes the table on the first run of a body that uses one). An entry
// remembers, for the dispatch table of a receiver whose name the VM's own
// binding lookup resolved there, what the name is bound to: a slot (its
// index and byte offset), an accessor or a method (its environment). A
// receiver with the same dispatch table has the same Traits, hence the same
// binding, so the site reads, writes or calls directly; any other receiver
// (another class, a subclass, null, a primitive) takes the late-bound
// routine, which raises what the interpreter raises and fills the entry
// again when the binding allows.
//
// Two keys: `table` holds for the inline path the generated code takes
// itself (a slot whose storage the site reads or writes in the
// representation the translator chose, or a method it calls directly with
// typed arguments), `lateTable` for the out-of-line routines (any slot
// through the object's slot operations, accessors and methods through
// their environments). Entries keep their tables and environments alive
// (the site table is a collected block the pool holds), so a key can never
// be a dead table whose memory another class reuses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/exec/CompiledCode.h"

namespace tuvo {

class AbcPool;
class CompiledFrame;
class DispatchTable;
class MethodEnv;
class Multiname;

// A coercion site (aotCoerceAtSite) uses two words: `table` holds the
// dispatch table of objects the coercion has returned unchanged (an object
// of the same table has the same Traits, so it passes too) and `lateTable`
// the Traits the type name resolved to.
struct CompiledSite {
    const void* table;      // the receivers of the inline path; null: none
    const void* lateTable;  // the receivers of the out-of-line hit; null: none
    MethodEnv* env;         // accessor (the getter; the setter follows) or method
    uint32_t offset;        // slot: byte offset in the receiver; String method: 1 once a typed entry was looked for
    uint32_t tag;           // slot read as a value word: the tag or-ed into the stored word
    uint32_t slot;          // slot index
    uint32_t kind;          // the binding kind of the late entry
    uintptr_t body;         // the compiled body of env, for calls on the inline path; String method: its typed entry
    // Construct sites: the receiver word whose slot held the class `table`
    // names (0: none). Set last when the site is filled, cleared first when
    // it is filled again, so a receiver equal to it finds every other word
    // of the entry filled for it.
    ScriptValue holder;
};

// What a site reads or writes inline: a slot storage kind (kSlotValue ...
// kSlotNumber of TraitsBindings.h), or any slot read as a value word
// (value, String, Namespace and object storage), or nothing.
enum : uint32_t {
    kSiteString = 1,
    kSiteObject = 3,
    kSiteInt = 4,
    kSiteUint = 5,
    kSiteBoolean = 6,
    kSiteNumber = 7,
    kSiteValueWord = 16,
    kSiteNone = 17,
    // The interpreter's sites: any slot, its storage kind kept in `tag`.
    kSiteAnySlot = 18,
};

// Byte offset of the dispatch table pointer in a script object (checked
// against ScriptObject when a pool makes its table).
constexpr size_t kSiteTableOffset = 16;

#define TUVO_SITE_INLINE inline __attribute__((always_inline))

TUVO_SITE_INLINE char* aotSiteObject(ScriptValue v) { return static_cast<char*>(valuePointer(v)); }
// The object of a receiver word that a site's or a guard's test passed:
// an object's word, whose tag is then known, so the tag is subtracted
// instead of masked off and the compiler folds it into each access's
// displacement (one load or store, no copy and mask of the word first).
TUVO_SITE_INLINE char* aotHitObject(ScriptValue v) { return reinterpret_cast<char*>(v - kTagObject); }
// Whether the inline path of the site serves this receiver.
TUVO_SITE_INLINE bool aotSiteHit(const CompiledSite& s, ScriptValue v) {
    return isObjectValue(v) && *reinterpret_cast<const void* const*>(aotSiteObject(v) + kSiteTableOffset) == s.table;
}
// The same for a receiver the translator typed as an instance of a class
// of the block or a class object: its word is an object's or one of the
// nulls, so every word above undefined's is a pointer tagged as an object
// and one compare stands for the tag and null tests; the table is read
// through the tagged word itself.
TUVO_SITE_INLINE const void* aotObjectTable(ScriptValue v) {
    return *reinterpret_cast<const void* const*>(v + (kSiteTableOffset - kTagObject));
}
TUVO_SITE_INLINE bool aotObjectSiteHit(const CompiledSite& s, ScriptValue v) {
    return v > kUndefinedValue && aotObjectTable(v) == s.table;
}
TUVO_SITE_INLINE ScriptValue aotSiteValue(const CompiledSite& s, ScriptValue v) {
    return *reinterpret_cast<const uint64_t*>(aotHitObject(v) + s.offset) | s.tag;
}
template <class T>
TUVO_SITE_INLINE T aotSiteRead(const CompiledSite& s, ScriptValue v) {
    return *reinterpret_cast<const T*>(aotHitObject(v) + s.offset);
}
// Numeric slots hold no references: no barrier.
template <class T>
TUVO_SITE_INLINE void aotSiteWrite(const CompiledSite& s, ScriptValue v, T x) {
    *reinterpret_cast<T*>(aotHitObject(v) + s.offset) = x;
}

// A value word into a typed slot at the site's offset, where the word is
// already of the slot's type and so the VM's store would convert nothing:
// an integer word into an int or uint slot (its low 32 bits, as ToInt32
// gives them), a number word into a Number slot, a Boolean word into a
// Boolean slot, a non-null String into a String slot (through the heap's
// write barrier, out of line). False, storing nothing, for any other word:
// the late path converts it (or raises).
void aotStoreStringSlot(char* object, uint32_t offset, ScriptValue string);
template <uint32_t storage>
TUVO_SITE_INLINE bool aotSiteStoreWord(const CompiledSite& s, ScriptValue v, ScriptValue x) {
    char* p = aotHitObject(v) + s.offset;
    if constexpr (storage == kSiteInt || storage == kSiteUint) {
        if (!isIntegerValue(x))
            return false;
        *reinterpret_cast<int32_t*>(p) = int32_t(uint32_t(uint64_t(integerPayload(x))));
    } else if constexpr (storage == kSiteNumber) {
        if (!isNumberValue(x))
            return false;
        *reinterpret_cast<double*>(p) = numberOf(x);
    } else if constexpr (storage == kSiteBoolean) {
        if (!isBooleanValue(x))
            return false;
        *reinterpret_cast<int32_t*>(p) = booleanOf(x) ? 1 : 0;
    } else {
        static_assert(storage == kSiteString, "a storage kind a value word goes to unconverted");
        if (!isStringValue(x) || !valuePointer(x))
            return false;
        aotStoreStringSlot(aotHitObject(v), s.offset, x);
    }
    return true;
}

// The inline path of a slot whose byte offset the translator worked out
// from the classes of the block: the same reads and writes at a constant
// offset. The offset travels in the site's inline kind (aotSiteKindAt),
// and the late-bound routine fills the inline key only for a receiver
// whose slot is at that offset, so a layout the translator did not
// foresee costs the inline path, never a wrong access.
constexpr uint32_t kSiteOffsetShift = 8;
constexpr uint32_t aotSiteKindAt(uint32_t kind, uint32_t offset) { return kind | (offset << kSiteOffsetShift); }
template <class T>
TUVO_SITE_INLINE T aotSiteReadAt(ScriptValue v, uint32_t offset) {
    return *reinterpret_cast<const T*>(aotHitObject(v) + offset);
}
template <class T>
TUVO_SITE_INLINE void aotSiteWriteAt(ScriptValue v, uint32_t offset, T x) {
    *reinterpret_cast<T*>(aotHitObject(v) + offset) = x;
}

// A slot read as a value word at a constant offset: the stored word with
// the tag of its storage (kSlotValue ... kSlotObject) or-ed in.
template <uint32_t storage>
TUVO_SITE_INLINE ScriptValue aotSiteWordAt(ScriptValue v, uint32_t offset) {
    static_assert(storage <= kSiteObject, "a storage kind held as a value word");
    constexpr uint64_t tag = storage == 1   ? uint64_t(kTagString)
                           : storage == 2 ? uint64_t(kTagNamespace)
                           : storage == 3 ? uint64_t(kTagObject)
                                          : 0;
    return *reinterpret_cast<const uint64_t*>(aotHitObject(v) + offset) | tag;
}

// One guard for every fixed-offset access of a class in a body: the key
// (a site entry of the body, `table` only) holds the dispatch table of the
// first object whose Traits bind every name of the body's layout of that
// class (a list of the accesses' names, each with the storage and byte
// offset the generated code uses: layout[0] is the count, then pairs of
// name and aotSiteKindAt(storage, offset), with kClassKeyWritten where
// the body writes the name, which a constant does not take) to a slot of
// that storage at that offset. Generated code tests a receiver once against the key and
// keeps the answer for the run of code that holds the same value: an
// object's dispatch table never changes, and a key once set stays
// (`lateTable` remembers the last table that failed the check, so a
// receiver of another class costs one compare more, not a lookup).
constexpr uint32_t kClassKeyWritten = 0x80;
bool aotClassKey(CompiledFrame* f, ScriptValue v, CompiledSite* key, const uint32_t* layout);
TUVO_SITE_INLINE bool aotClassKeyHit(CompiledFrame* f, ScriptValue v, CompiledSite* key, const uint32_t* layout) {
    return aotSiteHit(*key, v) || aotClassKey(f, v, key, layout);
}
// The same for a value whose word is an object's or null's (aotObjectSiteHit).
TUVO_SITE_INLINE bool aotObjectClassKeyHit(CompiledFrame* f, ScriptValue v, CompiledSite* key, const uint32_t* layout) {
    return aotObjectSiteHit(*key, v) || aotClassKey(f, v, key, layout);
}
// The same for an object just made (never null): the table compare alone,
// then the check that fills the key.
// The table compare alone, where a miss needs no filling (a quiet entry
// path restarts instead).
TUVO_SITE_INLINE bool aotClassKeyHitQuiet(ScriptValue v, const CompiledSite* key) {
    return *reinterpret_cast<const void* const*>(aotSiteObject(v) + kSiteTableOffset) == key->table;
}
TUVO_SITE_INLINE bool aotClassKeyHitNew(CompiledFrame* f, ScriptValue v, CompiledSite* key, const uint32_t* layout) {
    return aotClassKeyHitQuiet(v, key) || aotClassKey(f, v, key, layout);
}

// Stores an object (or null) into the object slot at the site's offset,
// through the heap's write barrier; the caller knows the slot's type takes
// it.
void aotStoreObjectSlot(CompiledFrame* f, char* object, uint32_t offset, ScriptValue value);
// A young container's slot while no marking runs (a constructor's own
// object, most often) takes the reference as it is, inline: young slots
// count nothing, and the marking barrier has nothing to grey.
TUVO_SITE_INLINE void aotStoreObjectSlotInline(CompiledFrame* f, char* object, uint32_t offset, ScriptValue value) {
    if ((countWordOf(object) & kRCYoung) && !gcOf(object)->isMarking()) {
        *reinterpret_cast<void**>(object + offset) = isObjectValue(value) ? valuePointer(value) : nullptr;
        return;
    }
    aotStoreObjectSlot(f, object, offset, value);
}
TUVO_SITE_INLINE void aotSiteWriteObject(CompiledFrame* f, const CompiledSite& s, ScriptValue v, ScriptValue x) {
    aotStoreObjectSlotInline(f, aotSiteObject(v), s.offset, x);
}
TUVO_SITE_INLINE void aotSiteWriteObjectAt(CompiledFrame* f, ScriptValue v, uint32_t offset, ScriptValue x) {
    aotStoreObjectSlotInline(f, aotSiteObject(v), offset, x);
}
// Whether a new object's object slots take references as they are (the
// test of aotStoreObjectSlotInline, made once for all the stores of an
// initializer done inline: nothing between them allocates or starts
// marking).
TUVO_SITE_INLINE bool aotYoungUnmarked(ScriptValue v) {
    char* object = aotSiteObject(v);
    return (countWordOf(object) & kRCYoung) && !gcOf(object)->isMarking();
}
// The store of such a slot, after aotYoungUnmarked held, of a word the
// translator knows is an object's or null's: its pointer bits.
TUVO_SITE_INLINE void aotSiteWriteYoungAt(ScriptValue v, uint32_t offset, ScriptValue x) {
    *reinterpret_cast<uint64_t*>(aotSiteObject(v) + offset) = x & ~uint64_t(7);
}

// Direct construction at a construct site whose late path found the class
// in a slot of the receiver: when that class object is a plain class whose
// initializer is the block's compiled method `init`, a new instance (not yet
// initialized) with the initializer's environment at *initEnv, for the
// generated code to call the initializer's body directly (the site's
// `body` once this answered an instance); otherwise 0, and the generated
// code takes aotConstructSite. The site remembers the class object,
// environment and body it checked: `table` the class object, `lateTable`
// the receiver's dispatch table, `offset` the byte offset of the slot
// holding the class, `kind` the variable binding, `env` the initializer's
// environment. aotNewAtSite serves a site that holds them inline.
ScriptValue aotNewInstance(CompiledFrame* f, ScriptValue* slice, CompiledSite* s, uint32_t init, MethodEnv** initEnv);
constexpr uint32_t kSiteBoundVariable = 2;
// A new, not yet initialized instance of the plain class object `cls`.
ScriptValue aotCreateInstanceOf(const void* cls);
// The same from the young range's next item alone (ScriptObject::
// createQuiet: no collection runs, nothing can see a frame), else 0.
ScriptValue aotQuietInstanceOf(const void* cls);
// Whether the construct site was filled for the receiver r (whose table
// and slot offset it keeps) and r's slot still holds the class: two
// compares.
TUVO_SITE_INLINE bool siteHoldsClass(const CompiledSite* s, ScriptValue r) {
    return r == s->holder && r &&
           (*reinterpret_cast<const uint64_t*>(aotSiteObject(r) + s->offset) | kTagObject) ==
               (reinterpret_cast<uint64_t>(s->table) | kTagObject);
}
TUVO_SITE_INLINE ScriptValue aotNewAtSite(CompiledFrame* f, ScriptValue* slice, CompiledSite* s, uint32_t init,
                                          MethodEnv** initEnv) {
    if (siteHoldsClass(s, slice[0])) {
        *initEnv = s->env;
        return aotCreateInstanceOf(s->table);
    }
    return aotNewInstance(f, slice, s, init, initEnv);
}
// aotNewAtSite on a quiet entry path (no frame): a quiet instance where the
// site holds the class, else 0 (the path restarts in its linked body).
TUVO_SITE_INLINE ScriptValue aotQuietNewAtSite(ScriptValue* slice, const CompiledSite* s) {
    return siteHoldsClass(s, slice[0]) ? aotQuietInstanceOf(s->table) : 0;
}

// The `method` of aotCallSite at a call of `push` with one value on an
// Array: the site keys its inline path (`table`) to the dispatch table of
// plain Arrays when the name binds Array's own native push there, and the
// generated code appends in place on a hit (aotArrayAppend), without the
// call, while no interrupt, debugger or sampler waits for entries.
constexpr int32_t kSiteArrayPush = -2;

// The pool's site table, made (zeroed) with `count` entries on first use,
// and kept in the running method's environment for its later entries
// (aotSites reads it there first).
CompiledSite* aotSiteTable(CompiledFrame* f, uint32_t count);
inline CompiledSite* aotSites(CompiledFrame* f, uint32_t count) {
    CompiledSite* t = f->sites();
    return t ? t : aotSiteTable(f, count);
}

// A coercion to the type a multiname names: an object of the dispatch table
// the site saw pass goes through unchanged; anything else coerces against
// the type the site resolved once (aotCoerceSite).
ScriptValue aotCoerceSite(CompiledFrame* f, ScriptValue v, uint32_t typeName, CompiledSite* s);
TUVO_SITE_INLINE ScriptValue aotCoerceAtSite(CompiledFrame* f, ScriptValue v, uint32_t typeName, CompiledSite* s) {
    return aotSiteHit(*s, v) ? v : aotCoerceSite(f, v, typeName, s);
}

// The late-bound routines of the sites (aotGetSite, aotSetSite, ...) are
// declared with the other support routines (CompiledRoutines.def).

// The late-bound halves themselves, for any owner of a site table: the
// compiled routines above and the interpreter's sites (InterpretedCode.h).
// env is the running method's environment, table the collected block that
// holds the site (the container of the barriers that fill it).
struct SiteContext {
    MethodEnv* env;
    const void* table;
};
ScriptValue siteGet(const SiteContext& c, const Multiname& name, ScriptValue receiver, CompiledSite* s,
                    uint32_t inlineKind);
void siteSet(const SiteContext& c, const Multiname& name, ScriptValue receiver, ScriptValue value, CompiledSite* s,
             uint32_t inlineKind);
void siteInit(const SiteContext& c, const Multiname& name, ScriptValue receiver, ScriptValue value, CompiledSite* s,
              uint32_t inlineKind);
// The table of a String's class that a call site's entry holds for this
// receiver and caller (the entry was filled for a String by the same
// caller, whose environment pins the toplevel); null for anything else
// (and for no site).
const DispatchTable* siteStringTable(const CompiledSite* s, ScriptValue r, const MethodEnv* caller);
// The check and filling of a class key (the work of aotClassKey), the
// layout's names in pool.
bool siteClassKey(const SiteContext& c, AbcPool* pool, ScriptValue v, CompiledSite* key, const uint32_t* layout);
// The coercion of a site to the type typeName names in pool (the work of
// aotCoerceSite).
ScriptValue siteCoerce(const SiteContext& c, AbcPool* pool, ScriptValue v, uint32_t typeName, CompiledSite* s);
// slice: the receiver, then argc arguments. method: the callee's method
// index in the running block when the caller may call its compiled body
// directly, else -1.
ScriptValue siteCall(const SiteContext& c, const Multiname& name, int32_t argc, ScriptValue* slice, CompiledSite* s,
                     int32_t method);
// constructprop through a site (the work of aotConstructSite); slice: the
// receiver, then argc arguments.
ScriptValue siteConstruct(const SiteContext& c, const Multiname& name, int32_t argc, ScriptValue* slice,
                          CompiledSite* s);
// The interpreter's direct construction at a construct site (see
// aotNewInstance) for any initializer, which the caller invokes on the new
// instance with the arguments (the site's `env` once this answered an
// instance; `body` stays 0; siteHoldsClass tells a filled site inline).
// 0: the site serves no direct construction.
ScriptValue siteNewInstance(const SiteContext& c, ScriptValue* slice, CompiledSite* s, MethodEnv** initEnv);

}  // namespace tuvo
