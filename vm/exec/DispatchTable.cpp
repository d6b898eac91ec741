/*
 * Builds the per-class table of method environments in two steps. create allocates a zeroed table
 * sized from the bindings' method count and links it to its traits, toplevel and base; fill later
 * resolves the traits if needed and gives the slots their environments. Slots whose method is
 * unchanged from the base share the base's environment, so a base has to be filled before the
 * tables derived from it.
 */
#include "vm/exec/DispatchTable.h"

#include <new>

#include "vm/core/TextWriter.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/InterfaceSlots.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

void ExecutionHooks::installInterfaceStubs(DispatchTable* table) { tuvo::installInterfaceStubs(table); }

MethodEnv* ExecutionHooks::newMethodEnv(MethodInfo* method, ScopeChain* scope) {
    return MethodEnv::create(method, scope);
}

DispatchTable* DispatchTable::create(LoaderCore* core, Traits* traits, DispatchTable* base, Toplevel* toplevel) {
    GC* gc = core->gc();
    uint32_t n = traits->bindings()->methodCount();
    uint32_t words = n ? n : 1;
    void* mem = gc->allocExtra(sizeof(DispatchTable), checkedSizeMultiply(words, sizeof(void*)),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* t = ::new (mem) DispatchTable();
    t->core_ = core;
    t->toplevel_.set(t, toplevel);
    t->traits_.set(t, traits);
    t->base_.set(t, base);
    t->creator_ = base ? base->creator_ : nullptr;
    t->count_ = n;
    return t;
}

MethodEnv* DispatchTable::newMethodEnv(MethodInfo* method, ScopeChain* scope) {
    MethodEnv* env = core_->executionHooks()->newMethodEnv(method, scope);
    AbcEnvironment* abcEnv = scope ? scope->abcEnv() : nullptr;
    int32_t id = method->methodId();
    // Only a method with an id inside the ABC environment's range is registered there, and the
    // first environment made for an id stays registered. A later one for the same id is still
    // returned to the caller.
    if (env && abcEnv && id >= 0 && uint32_t(id) < abcEnv->methodCount()) {
        if (!abcEnv->methodEnv(uint32_t(id))) {
            abcEnv->setMethodEnv(uint32_t(id), env);
        } else if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
            TextWriter& w = *core_->console();
            w.writeCString("WARNING: tried to re-register global MethodEnv for ");
            method->print(w);
            w.writeCString("\n");
        }
    }
    return env;
}

void DispatchTable::fill(ScopeChain* scope) {
    if (filled_)
        return;
    Traits* t = traits_;
    if (!t->isResolved()) {
        t->resolveAll(toplevel_ ? toplevel_ : LoaderCore::raisingWithoutToplevel());
        if (scope)
            t->setDeclarationScope(scope->types());
    }
    if (t->initializer() && !initEnv_)
        initEnv_.set(this, newMethodEnv(t->initializer(), scope));
    TraitsBindings* tb = t->bindings();
    TraitsBindings* bb = base_ ? base_->traits()->bindings() : nullptr;
    for (uint32_t i = 0; i < count_ && i < tb->methodCount(); ++i) {
        MethodInfo* m = tb->method(i);
        // An inherited method keeps one environment across the hierarchy. With base methods {A, B}
        // and own methods {A, C, D}, slot 0 copies the base's entry, while slots 1 and 2 get new
        // environments over this scope.
        if (base_ && i < base_->count_ && bb && i < bb->methodCount() && bb->method(i) == m) {
            setMethodEnv(i, base_->methods_[i]);
        } else if (m) {
            setMethodEnv(i, newMethodEnv(m, scope));
        } else if ((core_->verboseFlags() & kVerboseTraits) && core_->console()) {
            TextWriter& w = *core_->console();
            w.writeCString("WARNING: empty disp_id ").writeUInt32(i).writeCString(" on ");
            t->printName(w);
            w.writeCString("\n");
        }
    }
    if (base_ && (base_->traits()->flags() & kTraitsOutOfLineTable))
        t->setFlags(kTraitsOutOfLineTable);
    core_->executionHooks()->installInterfaceStubs(this);
    // Set last: a fill cut short by an error leaves it false, so the next call runs the steps
    // again.
    filled_ = true;
}

size_t DispatchTable::bytesUsed() const {
    // Counts 0 and 1 both give the bare struct size; a count of 5 adds four pointers.
    size_t bytes = sizeof(DispatchTable) + size_t(count_ ? count_ - 1 : 0) * sizeof(void*);
    if (itable_)
        bytes += itable_->bytesUsed();
    return bytes;
}

}  // namespace tuvo
