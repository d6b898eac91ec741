// The run-time side of a captured scope chain: the scope values, with the
// dispatch table and ABC environment the code runs with and the default
// XML namespace.
#pragma once

#include <cstdint>

#include "vm/core/Namespace.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcEnvironment;
class DispatchTable;
class ScopeTypeList;

// A scope pushed by pushscope, or a with-scope (pushwith), whose dynamic
// properties and prototypes also answer names.
enum class ScopeKind { Plain, With };

class ScopeChain : public GCFinalizedObject {
public:
    // Room for types->count() values; the outer chain's values are copied
    // into the first positions.
    static ScopeChain* create(GC* gc, DispatchTable* table, AbcEnvironment* env, ScopeTypeList* types,
                              const ScopeChain* outer, Namespace* defaultXmlNamespace);
    ~ScopeChain() override;

    void setScope(GC* gc, uint32_t i, ScriptValue value);
    ScriptValue scope(uint32_t i) const { return values_[i]; }
    // This chain when neither the table nor the environment changes.
    ScopeChain* retarget(GC* gc, DispatchTable* table, AbcEnvironment* env, ScopeTypeList* types = nullptr);

    DispatchTable* dispatchTable() const { return table_; }
    AbcEnvironment* abcEnv() const { return env_; }
    ScopeTypeList* types() const { return types_; }
    Namespace* defaultXmlNamespace() const { return dxns_; }
    uint32_t count() const { return count_; }

private:
    ScopeChain() = default;

    GCMember<DispatchTable> table_;
    GCMember<AbcEnvironment> env_;
    GCMember<ScopeTypeList> types_;
    RCMember<Namespace> dxns_;
    uint32_t count_ = 0;
    ScriptValue values_[1];
};

}  // namespace tuvo
