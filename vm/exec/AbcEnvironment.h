// The run-time companion of a pool in one domain: its domain environment and
// code context, one method-environment slot per method, and the definition
// cache (one cell per multiname) that the find-definition support fills.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcPool;
class LoaderCore;
class MethodEnv;
class ScriptDomainEnv;

// Cells of the definition cache: cell k caches the global object that
// defines multiname k (null until resolved).
class DefinitionCache : public GCFinalizedObject {
public:
    static DefinitionCache* create(GC* gc, uint32_t count);
    uint32_t count() const { return count_; }
    void* cell(uint32_t k) const { return cells_[k]; }
    void** cellAddress(uint32_t k) { return &cells_[k]; }
    // The index of a cell from its address (how the resolving routine finds k).
    uint32_t indexOf(void* const* cell) const { return uint32_t(cell - cells_); }
    void setCell(uint32_t k, void* object) { writeBarrier(gcOf(this), this, &cells_[k], object); }

private:
    DefinitionCache() = default;
    uint32_t count_ = 0;
    void (*finalizer_)(DefinitionCache*) = nullptr;
    void* cells_[1];
};

class AbcEnvironment : public GCFinalizedObject {
public:
    // Whether a block without a script is refused (VerifyError 1047).
    enum class Scripts { Required, Optional };
    // Builds the environment of a loaded block: VerifyError 1047 when the
    // pool has no script and one is required, then the environment. The
    // scripts' initialisation belongs to the object layer.
    static AbcEnvironment* create(LoaderCore* core, AbcPool* pool, ScriptDomainEnv* domainEnv, void* codeContext,
                                  Scripts scripts = Scripts::Required);
    ~AbcEnvironment() override;

    AbcPool* pool() const { return pool_; }
    ScriptDomainEnv* domainEnv() const { return domainEnv_; }
    void* codeContext() const { return codeContext_; }
    LoaderCore* core() const { return core_; }
    DefinitionCache* definitionCache() const { return cache_; }
    uint64_t* debuggerTable() const { return debugger_; }
    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* methodEnv(uint32_t i) const { return envs_[i]; }
    void setMethodEnv(uint32_t i, MethodEnv* e) { writeBarrier(gcOf(this), this, &envs_[i], e); }

private:
    AbcEnvironment() = default;

    GCMember<AbcPool> pool_;
    GCMember<ScriptDomainEnv> domainEnv_;
    void* codeContext_ = nullptr;
    uint64_t* debugger_ = nullptr;  // a collected leaf block, or null
    LoaderCore* core_ = nullptr;
    GCMember<DefinitionCache> cache_;
    uint32_t methodCount_ = 0;
    MethodEnv* envs_[1];
};

}  // namespace tuvo
