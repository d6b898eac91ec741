// What another sandbox reads of a LoaderInfo's sandbox bridge: a proxy in
// the reader's top level over the bridge object in its own. Reads and calls
// go to the real object; every value that crosses (results, arguments,
// enumerated values, thrown errors) is copied into the receiving top level,
// so that no object of one top level reaches code of the other. Writes and
// deletions through the proxy do nothing.
#pragma once

#include <cstdint>

#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class Toplevel;

// Copies count values of the source top level into the target's: by value
// through AMF3 (one copy: objects met twice stay one object within it, but
// nothing is shared with the source or with another copy); an Error or a
// RegExp becomes a new one of the target with the copied members.
// Functions cannot be carried and arrive as null.
void copyAcrossBridge(Toplevel* source, Toplevel* target, const ScriptValue* values, uint32_t count,
                      ScriptValue* out);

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
    // Runs a read or call of the bridge object; its result, or what it
    // threw, comes over into the reader's top level (a throw is thrown
    // again there).
    template <class Step>
    ScriptValue across(Step&& step);

    RCMember<ScriptObject> bridge_;
    GCMember<Toplevel> reader_;
};

}  // namespace tuvo
