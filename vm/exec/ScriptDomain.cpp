/*
 * Resolves class and script names along a chain of domains, and manages the memory block that a
 * domain environment exposes. A domain or environment copies its parent's chain behind itself when
 * it is created, so a walk needs no parent pointers. Lookups by name and namespace go from the
 * root down and remember hits in the asking domain. An environment starts on its own scratch
 * block; later switches go through setMemoryRange, which keeps the memory fields and the encoded
 * integrity record in step. The free functions at the end choose between the tables of the domain
 * and those of the pool.
 */
#include "vm/exec/ScriptDomain.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/LoaderCore.h"
#include "vm/lists/ListSupport.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// Marker values with all bits set, distinct from null. They point at nothing, so callers must
// compare against them before using a result as a pointer.
Traits* const kAmbiguousTraits = reinterpret_cast<Traits*>(~uintptr_t(0));
MethodInfo* const kAmbiguousScript = reinterpret_cast<MethodInfo*>(~uintptr_t(0));

// ---------------------------------------------------------------------------
// ScriptDomain

ScriptDomain* ScriptDomain::create(LoaderCore* core, ScriptDomain* parent) {
    GC* gc = core->gc();
    uint32_t depth = (parent ? parent->depth_ : 0) + 1;
    void* mem = gc->allocExtra(sizeof(ScriptDomain), size_t(depth) * sizeof(void*),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* d = ::new (mem) ScriptDomain(gc);
    d->classes_.set(d, MultinameTraitsTable::create(gc, 8));
    d->classCache_.set(d, MultinameTraitsTable::create(gc, 8));
    d->scripts_.set(d, MultinameObjectTable::create(gc, 8));
    d->scriptCache_.set(d, MultinameObjectTable::create(gc, 8));
    d->depth_ = depth;
    // Entry 0 is the domain itself and the parent's whole chain follows, shifted by one. At depth
    // 3 the entries are self, parent, root.
    writeBarrier(gc, d, &d->chain_[0], d);
    for (uint32_t i = 1; i < depth; ++i)
        writeBarrier(gc, d, &d->chain_[i], parent->chain_[i - 1]);
    return d;
}

Traits* ScriptDomain::findClass(String* name, Namespace* ns) {
    if (Traits* t = classCache_->get(name, ns))
        return t;
    // Counts down from depth_ - 1, the root, to 0, this domain. The unsigned index is tested
    // before it is decremented, so the loop ends after entry 0 without wrapping.
    for (uint32_t i = depth_; i-- > 0;)
        if (Traits* t = chain_[i]->classes_->get(name, ns)) {
            // Only hits are cached. A name that was missing is searched again next time, so a
            // class registered later is still found, while a cached hit stays the answer for this
            // domain.
            classCache_->put(name, ns, t);
            return t;
        }
    return nullptr;
}

MethodInfo* ScriptDomain::findScript(String* name, Namespace* ns) {
    if (void* m = scriptCache_->get(name, ns))
        return static_cast<MethodInfo*>(m);
    for (uint32_t i = depth_; i-- > 0;)
        if (void* m = chain_[i]->scripts_->get(name, ns)) {
            scriptCache_->put(name, ns, m);
            return static_cast<MethodInfo*>(m);
        }
    return nullptr;
}

MethodInfo* ScriptDomain::findScriptByName(String* name) {
    Namespace* ns = nullptr;
    // An ambiguous name in one domain counts as no match there, and the walk goes on to the next
    // domain. The result is not cached.
    for (uint32_t i = depth_; i-- > 0;)
        if (uintptr_t m = chain_[i]->scripts_->getName(name, &ns); m && m != MultinameHashtable::kAmbiguousValue)
            return reinterpret_cast<MethodInfo*>(m);
    return nullptr;
}

void* ScriptDomain::getSpecialization(void* key) const {
    if (!key)
        return nullptr;
    // Slots come in pairs, the key at i and its class at i + 1, hence the step of 2 and the i + 1
    // bound. A matching key whose class has died ends the search with null.
    for (uint32_t i = 0; i + 1 < specializations_.length(); i += 2) {
        auto* k = static_cast<GCWeakRef*>(specializations_.get(i));
        if (k && k->get() == key) {
            auto* v = static_cast<GCWeakRef*>(specializations_.get(i + 1));
            return v ? v->get() : nullptr;
        }
    }
    return nullptr;
}

void ScriptDomain::setSpecialization(void* key, void* classObject) {
    if (!key || !classObject)
        return;
    GC* gc = gcOf(this);
    GCWeakRef* k = gc->getWeakRef(key);
    GCWeakRef* v = gc->getWeakRef(classObject);
    // Reuse the pair of the same key, or one whose key or class died.
    for (uint32_t i = 0; i + 1 < specializations_.length(); i += 2) {
        auto* ok = static_cast<GCWeakRef*>(specializations_.get(i));
        auto* ov = static_cast<GCWeakRef*>(specializations_.get(i + 1));
        void* kt = ok ? ok->get() : nullptr;
        // The first pair that fits is taken. If a dead pair lies ahead of the key's own pair, the
        // new one goes there, and getSpecialization meets it first because it scans from the
        // front.
        if (!kt || kt == key || !ov || !ov->get()) {
            specializations_.set(i, k);
            specializations_.set(i + 1, v);
            return;
        }
    }
    specializations_.add(k);
    specializations_.add(v);
}

// ---------------------------------------------------------------------------
// ScriptDomainEnv

namespace {

// The record's four words, each XOR-ed with a cookie.
struct IntegrityRecord {
    uintptr_t scratch;
    uintptr_t base;
    uintptr_t size;
    uintptr_t check;
};

// The three values are computed once, on the first call. Index 0 covers all the words of the
// record, 1 is a further layer on the size, and 2 hides the pointer to the record.
uintptr_t cookie(int which) {
    static const uintptr_t cookies[3] = {
        uintptr_t(listCookie()) * 0x9E3779B97F4A7C15ull ^ 0x5A5A5A5A5A5A5A5Aull,
        uintptr_t(listCookie()) ^ 0xC3A5C3A5u,
        uintptr_t(listCookie()) * 0xD6E8FEB86659FD93ull ^ 0x3C3C3C3C3C3C3C3Cull,
    };
    return cookies[which];
}

// A word of 0 decodes to cookie(2) and not to null, so the destructor tests integrity_ itself as
// well.
IntegrityRecord* recordOf(uintptr_t word) { return reinterpret_cast<IntegrityRecord*>(word ^ cookie(2)); }

}  // namespace

ScriptDomainEnv* ScriptDomainEnv::create(LoaderCore* core, ScriptDomain* domain, ScriptDomainEnv* parent) {
    GC* gc = core->gc();
    uint32_t depth = (parent ? parent->depth_ : 0) + 1;
    void* mem = gc->allocExtra(sizeof(ScriptDomainEnv), size_t(depth) * sizeof(void*),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* e = ::new (mem) ScriptDomainEnv();
    e->domain_.set(e, domain);
    e->scratch_ = static_cast<uint8_t*>(systemMalloc(kScratchSize));
    std::memset(e->scratch_, 0, kScratchSize);
    // The environment has usable memory from the start: base and size describe the zeroed scratch
    // block before any array is attached.
    e->memoryBase_ = e->scratch_;
    e->memorySize_ = kScratchSize;
    auto* rec = static_cast<IntegrityRecord*>(gFixedMalloc->alloc(sizeof(IntegrityRecord)));
    rec->scratch = uintptr_t(e->scratch_) ^ cookie(0);
    rec->base = uintptr_t(e->scratch_) ^ cookie(0);
    // The size is XOR-ed twice, its low 32 bits with cookie(1) and the whole word with cookie(0).
    // setMemoryRange must encode it the same way.
    rec->size = uintptr_t(uint32_t(kScratchSize) ^ uint32_t(cookie(1))) ^ cookie(0);
    rec->check = (uintptr_t(e->scratch_) ^ uintptr_t(kScratchSize)) ^ cookie(0);
    e->integrity_ = uintptr_t(rec) ^ cookie(2);
    e->depth_ = depth;
    writeBarrier(gc, e, &e->chain_[0], e);
    for (uint32_t i = 1; i < depth; ++i)
        writeBarrier(gc, e, &e->chain_[i], parent->chain_[i - 1]);
    return e;
}

ScriptDomainEnv::~ScriptDomainEnv() {
    if (memoryObject_ && !gcOf(this)->isCollecting())
        clearRef(&memoryObject_);
    memoryObject_ = nullptr;
    if (scratch_)
        systemFree(scratch_);
    scratch_ = nullptr;
    if (IntegrityRecord* rec = recordOf(integrity_); integrity_ && rec)
        gFixedMalloc->free(rec);
    integrity_ = 0;
    toplevel_ = nullptr;
}

// The nearest environment wins here, the reverse of the root-first order of class lookups.
Toplevel* ScriptDomainEnv::toplevel() const {
    for (uint32_t i = 0; i < depth_; ++i)
        if (chain_[i]->toplevel_)
            return chain_[i]->toplevel_;
    return nullptr;
}

void ScriptDomainEnv::checkIntegrity() const {
    IntegrityRecord* rec = recordOf(integrity_);
    if (!rec || (rec->scratch ^ cookie(0)) != uintptr_t(scratch_))
        haltOnListCorruption();
}

namespace {
std::atomic<DomainMemoryAttach> gDomainMemoryAttach{nullptr};
}  // namespace

void installDomainMemoryAttach(DomainMemoryAttach attach) {
    // The release store pairs with the acquire load in setMemoryObject, so whatever was set up
    // before the install is visible to a thread that sees the hook.
    gDomainMemoryAttach.store(attach, std::memory_order_release);
}

bool ScriptDomainEnv::setMemoryObject(ScriptObject* array) {
    DomainMemoryAttach attach = gDomainMemoryAttach.load(std::memory_order_acquire);
    if (array) {
        // Attaching tells this environment the array's bytes at once.
        if (!attach || !attach(array, this, DomainMemoryUse::Attach))
            return false;
        // The new array is attached before the old one is detached, so a refusal above leaves the
        // old one serving. The counted reference to the old array lasts until the barrier below,
        // which keeps it alive during the detach.
        if (memoryObject_ && memoryObject_ != array)
            attach(memoryObject_, this, DomainMemoryUse::Detach);
    } else {
        if (memoryObject_ && attach)
            attach(memoryObject_, this, DomainMemoryUse::Detach);
        // Memory moves back to scratch before the reference to the array is dropped, so
        // memoryBase_ does not outlive the array's bytes.
        setMemoryRange(scratch_, kScratchSize);
    }
    writeBarrierRef(gcOf(this), this, &memoryObject_, array);
    return true;
}

void ScriptDomainEnv::setMemoryRange(uint8_t* base, int64_t size) {
    checkIntegrity();
    // The base is replaced together with the size: an array cut to 1000 bytes yields the 1024
    // scratch bytes and not its own. Negative sizes end here too.
    if (size < kScratchSize) {
        base = scratch_;
        size = kScratchSize;
    }
    // Keeps the size within int32_t, so the casts below cannot turn it negative.
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    IntegrityRecord* rec = recordOf(integrity_);
    memoryBase_ = base;
    rec->base = uintptr_t(base) ^ cookie(0);
    memorySize_ = int32_t(size);
    rec->size = uintptr_t(uint32_t(size) ^ uint32_t(cookie(1))) ^ cookie(0);
    rec->check = (uintptr_t(base) ^ uintptr_t(size)) ^ cookie(0);
    // Whole KiB, rounded down: 1536 bytes are reported as 1.
    if (memoryReport)
        memoryReport(int32_t(size / 1024));
}

// ---------------------------------------------------------------------------
// Name services

void registerPoolTraits(AbcPool* pool, String* name, Namespace* ns, Traits* t) {
    if (!pool->namedTraits()->get(name, ns))
        pool->namedTraits()->put(name, ns, t);
}

void registerDomainTraits(AbcPool* pool, String* name, Namespace* ns, Traits* t) {
    ScriptDomain* d = pool->domain();
    if (!d) {
        registerPoolTraits(pool, name, ns, t);
        return;
    }
    // Looks at this domain's own table and not at the chain. A parent may hold the same name, and
    // findClass then prefers the parent's.
    if (!d->classes()->get(name, ns))
        d->classes()->put(name, ns, t);
}

MethodInfo* exportScriptDefinition(AbcPool* pool, String* name, Namespace* ns, MethodInfo* init) {
    bool isPrivate = ns->kind() == kNamespacePrivate;
    // Private names never reach the domain's table; they stay in the pool, where
    // findScriptDefinition looks for them. A pool without a domain keeps all its scripts there.
    MultinameObjectTable* table = (isPrivate || !pool->domain()) ? pool->privateScripts() : pool->domain()->scripts();
    // The first export wins. A caller can tell that its init was not entered by comparing the
    // result with it.
    if (void* existing = table->get(name, ns))
        return static_cast<MethodInfo*>(existing);
    table->put(name, ns, init);
    return init;
}

Traits* findDefinedTraits(AbcPool* pool, String* name, Namespace* ns) {
    if (ScriptDomain* d = pool->domain())
        if (Traits* t = d->findClass(name, ns))
            return t;
    return pool->namedTraits()->get(name, ns);
}

Traits* findPoolTraitsByName(AbcPool* pool, String* name) {
    Namespace* found = nullptr;
    return reinterpret_cast<Traits*>(pool->namedTraits()->getName(name, &found));
}

Traits* findTraitsForMultiname(ScriptDomain* domain, AbcPool* pool, const Multiname& m) {
    (void)domain;
    // Only a name fully known at load time can be resolved here; attributes and names with
    // run-time parts give null.
    if (m.isAttribute() || m.isRuntimeName() || m.isRuntimeNamespace() || !m.name)
        return nullptr;
    uint32_t n = m.namespaceCount();
    if (n == 0 || (m.isNamespaceSet() && n < 1))
        return nullptr;
    Traits* result = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        Namespace* ns = m.namespaceAt(i);
        if (!ns)
            continue;
        Traits* t = findDefinedTraits(pool, m.name, ns);
        if (!t)
            continue;
        // The same Traits reached through two namespaces is no conflict. Results null, T, T give
        // T, while T, U give kAmbiguousTraits.
        if (result && result != t)
            return kAmbiguousTraits;
        result = t;
    }
    return result;
}

MethodInfo* findScriptDefinition(AbcPool* pool, const Multiname& m) {
    if (m.isAttribute() || m.isRuntimeName() || m.isRuntimeNamespace() || !m.name)
        return nullptr;
    MethodInfo* result = nullptr;
    for (uint32_t i = 0; i < m.namespaceCount(); ++i) {
        Namespace* ns = m.namespaceAt(i);
        if (!ns)
            continue;
        MethodInfo* found = nullptr;
        // Must mirror the choice of table in exportScriptDefinition, or exported scripts would not
        // be found again.
        if (ns->kind() == kNamespacePrivate)
            found = static_cast<MethodInfo*>(pool->privateScripts()->get(m.name, ns));
        else if (pool->domain())
            found = pool->domain()->findScript(m.name, ns);
        else
            found = static_cast<MethodInfo*>(pool->privateScripts()->get(m.name, ns));
        if (!found)
            continue;
        if (result && result != found)
            return kAmbiguousScript;
        result = found;
    }
    return result;
}

}  // namespace tuvo
