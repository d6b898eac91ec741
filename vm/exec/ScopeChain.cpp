/*
 * Builds captured scope chains whose length comes from their type list, filling them from an outer
 * chain or, when retargeted, from the chain being replaced.
 */
#include "vm/exec/ScopeChain.h"

#include <new>

#include "vm/exec/DispatchTable.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

ScopeChain* ScopeChain::create(GC* gc, DispatchTable* table, AbcEnvironment* env, ScopeTypeList* types,
                               const ScopeChain* outer, Namespace* defaultXmlNamespace) {
    uint32_t n = types ? types->count() : 0;
    void* mem = gc->allocExtra(sizeof(ScopeChain), checkedSizeMultiply(n, sizeof(ScriptValue)),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* c = ::new (mem) ScopeChain();
    c->table_.set(c, table);
    c->env_.set(c, env);
    c->types_.set(c, types);
    c->dxns_.set(c, defaultXmlNamespace);
    c->count_ = n;
    if (outer) {
        // The shorter chain sets the limit: 2 outer values in a chain of 3 leave position 2 zeroed
        // until setScope fills it.
        uint32_t m = outer->types_ ? outer->types_->count() : 0;
        for (uint32_t i = 0; i < m && i < n; ++i)
            writeBarrierValueInit(gc, c, &c->values_[i], outer->values_[i]);
    }
    return c;
}

ScopeChain::~ScopeChain() {
    // The values extend past the declared array, so they are cleared by count.
    for (uint32_t i = 0; i < count_; ++i)
        clearValueSlot(&values_[i]);
}

void ScopeChain::setScope(GC* gc, uint32_t i, ScriptValue value) { writeBarrierValue(gc, this, &values_[i], value); }

ScopeChain* ScopeChain::retarget(GC* gc, DispatchTable* table, AbcEnvironment* env, ScopeTypeList* types) {
    // Passing other types alone makes no new chain.
    if (table == table_.get() && env == env_.get())
        return this;
    if (!types)
        types = types_ ? types_->retarget(gc, table->traits()) : nullptr;
    // No outer chain is passed, since the loop below copies this chain's values itself.
    ScopeChain* c = create(gc, table, env, types, nullptr, dxns_);
    for (uint32_t i = 0; i < c->count_ && i < count_; ++i)
        writeBarrierValueInit(gc, c, &c->values_[i], values_[i]);
    return c;
}

}  // namespace tuvo
