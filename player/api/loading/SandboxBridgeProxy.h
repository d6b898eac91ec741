// What another sandbox reads of a LoaderInfo's sandbox bridge: a proxy in
// the reader's top level over the bridge object in its own. Reads and calls
// go to the real object; every value that crosses (results, arguments,
// enumerated values, thrown errors) is copied into the receiving top level,
// so that no object of one top level reaches code of the other. Writes and
// deletions through the proxy do nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vm/exec/ScriptObject.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class Toplevel;

// Copies count values of the source top level into the target's: by value
// through AMF3 (one copy: objects met twice stay one object within it, but
// nothing is shared with the source or with another copy); an Error or a
// RegExp becomes a new one of the target with the copied members. A
// Function becomes a proxy function of the target (made by its Security
// class) that calls it on receiver (null: unbound) with copied arguments;
// one that cannot be made arrives as null.
void copyAcrossBridge(Toplevel* source, Toplevel* target, const ScriptValue* values, uint32_t count,
                      ScriptValue* out, ScriptObject* receiver = nullptr);

// The values of one bridge call or command, where the collector sees them:
// on the native stack up to 500 (4,000 bytes), else in the collector's
// scratch memory; each starts as fill.
template <class Value>
class PinnedValues {
public:
    static constexpr size_t kOnStack = 500;
    PinnedValues(GC* gc, size_t count, Value fill) {
        values_ = count <= kOnStack ? stack_ : static_cast<Value*>(gc->pushScratch(count * sizeof(Value), &mark_));
        std::fill(values_, values_ + count, fill);
    }
    ~PinnedValues() {
        if (mark_.gc)
            mark_.gc->popScratch(mark_);
    }
    PinnedValues(const PinnedValues&) = delete;
    PinnedValues& operator=(const PinnedValues&) = delete;
    Value* data() { return values_; }

private:
    Value stack_[kOnStack];
    Value* values_;
    ScratchMark mark_;
};

class SandboxBridgeProxy final : public ScriptObject {
public:
    // A new proxy in reader's top level over bridge (of its own top level).
    static SandboxBridgeProxy* make(Toplevel* reader, ScriptObject* bridge);
    SandboxBridgeProxy(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue getNamedProperty(const Multiname& name) override;
    ScriptValue getKeyProperty(ScriptValue key) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    ScriptValue callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) override;
    void setNamedProperty(const Multiname&, ScriptValue) override {}
    void setKeyProperty(ScriptValue, ScriptValue) override {}
    void setIndexProperty(uint32_t, ScriptValue) override {}
    bool deleteNamedProperty(const Multiname&) override { return false; }
    bool deleteKeyProperty(ScriptValue) override { return false; }
    bool deleteIndexProperty(uint32_t) override { return false; }
    bool hasNamedProperty(const Multiname& name) override;
    bool hasKeyProperty(ScriptValue key) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    // Functions read from the bridge object stay bound to it; those a call
    // answers are not.
    enum class Binding { None, Bridge };
    // Runs a read or call of the bridge object; its result, or what it
    // threw, comes over into the reader's top level (a throw is thrown
    // again there).
    template <class Step>
    ScriptValue across(Step&& step, Binding binding);

    RCMember<ScriptObject> bridge_;
    GCMember<Toplevel> reader_;
};

}  // namespace tuvo
