/*
 * Allocates a pool's run-time environment and its definition cache, each as one block with a
 * trailing array of pointers. The memory is zeroed, so a method slot or a cache cell reads as null
 * until its setter stores something there.
 */
#include "vm/exec/AbcEnvironment.h"

#include <new>

#include "vm/core/ErrorMessages.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/LoaderCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

DefinitionCache* DefinitionCache::create(GC* gc, uint32_t count) {
    // Checked before the multiplication below: with 8-byte pointers the largest count gives
    // 0x20000000 * 8 = 4 GB of cells.
    if (count > 0x20000000u)
        abortOnTooLargeAllocation();
    size_t extra = count ? size_t(count) * sizeof(void*) : 0;
    void* mem = gc->allocExtra(sizeof(DefinitionCache), extra, AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* c = ::new (mem) DefinitionCache();
    c->count_ = count;
    return c;
}

AbcEnvironment* AbcEnvironment::create(LoaderCore* core, AbcPool* pool, ScriptDomainEnv* domainEnv,
                                       void* codeContext, Scripts scripts) {
    // Done before anything is allocated, so a refused pool leaves no environment behind.
    if (scripts == Scripts::Required && pool->scriptCount() == 0)
        core->raise(LoaderCore::raisingWithoutToplevel(), ErrorKind::VerifyError, kErrorNoEntryPoint);
    GC* gc = core->gc();
    uint32_t methods = pool->methodCount();
    // A pool without methods still gets one slot, so the sizes computed from this are not zero.
    uint32_t slots = methods ? methods : 1;
    void* mem = gc->allocExtra(sizeof(AbcEnvironment), checkedSizeMultiply(slots, sizeof(void*)),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* env = ::new (mem) AbcEnvironment();
    env->pool_.set(env, pool);
    env->domainEnv_.set(env, domainEnv);
    env->codeContext_ = codeContext;
    env->core_ = core;
    env->methodCount_ = methods;
    if (core->debuggerAttached()) {
        auto* table = static_cast<uint64_t*>(gc->alloc(checkedSizeMultiply(slots, 8), AllocZeroed));
        writeBarrier(gc, env, &env->debugger_, table);
    }
    env->cache_.set(env, DefinitionCache::create(gc, pool->multinameCount()));
    pool->precomputedMultinames();
    return env;
}

AbcEnvironment::~AbcEnvironment() {
    debugger_ = nullptr;
    codeContext_ = nullptr;
}

}  // namespace tuvo
