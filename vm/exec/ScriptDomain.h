// Domains: the names of the classes and scripts that the code loaded into a
// domain defines, chained to the parent domains; and domain environments,
// the run-time side of a domain with its domain memory. Also the name
// services of loading (registering and finding definitions along the chain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/lists/TracedPointerList.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcPool;
class LoaderCore;
class MethodInfo;
class Multiname;
class MultinameObjectTable;
class MultinameTraitsTable;
class Namespace;
class String;
class ScriptObject;
class Toplevel;
class Traits;

class ScriptDomain : public GCFinalizedObject {
public:
    static ScriptDomain* create(LoaderCore* core, ScriptDomain* parent);

    MultinameTraitsTable* classes() const { return classes_; }
    MultinameObjectTable* scripts() const { return scripts_; }
    uint32_t depth() const { return depth_; }
    ScriptDomain* chainAt(uint32_t i) const { return chain_[i]; }
    ScriptDomain* parent() const { return depth_ > 1 ? chainAt(1) : nullptr; }

    // Lookups through the chain, root first (a parent's definition wins).
    Traits* findClass(String* name, Namespace* ns);
    MethodInfo* findScript(String* name, Namespace* ns);
    // The same by name alone: a script defining the name in any namespace.
    MethodInfo* findScriptByName(String* name);

    // Specializations of a parameterized class by a type key (a collected
    // object); both are held weakly. Null for a null key or a dead class.
    void* getSpecialization(void* key) const;
    void setSpecialization(void* key, void* classObject);

private:
    explicit ScriptDomain(GC* gc) : specializations_(gc) {}

    GCMember<MultinameTraitsTable> classes_;
    GCMember<MultinameTraitsTable> classCache_;
    GCMember<MultinameObjectTable> scripts_;
    GCMember<MultinameObjectTable> scriptCache_;
    // Alternating weak references: key, class.
    TracedPointerList specializations_;
    uint32_t depth_ = 0;
    ScriptDomain* chain_[1];
};

// A user of an array's bytes as its domain memory: told the data pointer
// and the length whenever either changes.
class DomainMemorySubscriber : public GCFinalizedObject {
public:
    virtual void domainMemoryMoved(uint8_t* data, uint32_t length) = 0;
};

// Adds or removes a user of an array's bytes. The ByteArray class lives
// above this layer and installs it when it starts; adding answers false for
// anything that is not a ByteArray or holds fewer than 1024 bytes.
enum class DomainMemoryUse { Attach, Detach };
using DomainMemoryAttach = bool (*)(ScriptObject* array, DomainMemorySubscriber* user, DomainMemoryUse use);
void installDomainMemoryAttach(DomainMemoryAttach attach);

class ScriptDomainEnv : public DomainMemorySubscriber {
public:
    static constexpr int32_t kScratchSize = 1024;

    static ScriptDomainEnv* create(LoaderCore* core, ScriptDomain* domain, ScriptDomainEnv* parent);
    ~ScriptDomainEnv() override;

    ScriptDomain* domain() const { return domain_; }
    Toplevel* toplevel() const;
    void setToplevel(Toplevel* t) { toplevel_.set(this, t); }
    uint32_t depth() const { return depth_; }
    ScriptDomainEnv* chainAt(uint32_t i) const { return chain_[i]; }

    uint8_t* memoryBase() const { return memoryBase_; }
    int32_t memorySize() const { return memorySize_; }
    uint8_t* scratchMemory() const { return scratch_; }
    // Points the domain memory at [base, base + size); a size below 1024
    // selects the scratch memory. A damaged integrity record stops the
    // process.
    void setMemoryRange(uint8_t* base, int64_t size);
    // Serves domain memory from the array's bytes (they follow it as it
    // grows or moves); false, with nothing changed, when the array cannot
    // serve. Null returns to the scratch memory.
    bool setMemoryObject(ScriptObject* array);
    ScriptObject* memoryObject() const { return memoryObject_; }
    void domainMemoryMoved(uint8_t* data, uint32_t length) override { setMemoryRange(data, length); }
    // Hook for telemetry (KiB of the stored size); null when none.
    void (*memoryReport)(int32_t kib) = nullptr;

    // The script environments set up for this domain (by the object layer).
    void* scriptEnvs = nullptr;

private:
    ScriptDomainEnv() = default;
    void checkIntegrity() const;

    GCMember<ScriptDomain> domain_;
    GCMember<Toplevel> toplevel_;
    uint8_t* scratch_ = nullptr;
    uint8_t* memoryBase_ = nullptr;
    int32_t memorySize_ = 0;
    uintptr_t integrity_ = 0;  // record pointer XOR cookie
    // Counted; dropped by the destructor unless a sweep runs it (the array
    // may be swept in the same pass).
    ScriptObject* memoryObject_ = nullptr;
    uint32_t depth_ = 0;
    ScriptDomainEnv* chain_[1];
};

// ---- Name services of loading ----
// Enters t under (name, ns) in the pool's named-Traits table unless defined.
void registerPoolTraits(AbcPool* pool, String* name, Namespace* ns, Traits* t);
// Enters t in the domain's class table unless defined there.
void registerDomainTraits(AbcPool* pool, String* name, Namespace* ns, Traits* t);
// Exports a script definition; returns the existing entry when there is one.
MethodInfo* exportScriptDefinition(AbcPool* pool, String* name, Namespace* ns, MethodInfo* init);
// The Traits defined under (name, ns) for the pool's domain chain and the pool.
Traits* findDefinedTraits(AbcPool* pool, String* name, Namespace* ns);
Traits* findPoolTraitsByName(AbcPool* pool, String* name);
// The Traits a multiname denotes: null when none, kAmbiguousTraits when two
// namespaces give different ones.
Traits* findTraitsForMultiname(ScriptDomain* domain, AbcPool* pool, const Multiname& m);
// The initializer of the script defining the name, null, or kAmbiguousScript.
MethodInfo* findScriptDefinition(AbcPool* pool, const Multiname& m);

extern Traits* const kAmbiguousTraits;
extern MethodInfo* const kAmbiguousScript;

}  // namespace tuvo
