// The native side of Proxy: a script subclass takes over the property
// protocol of its instances by overriding methods of the zarvel_proxy
// namespace. Every read, write, delete, existence test, method call,
// descendant query and enumeration step on a ProxyObject becomes a call of
// the receiver's own method at the slot Proxy declared it in, so a
// subclass override runs, and Proxy's own body (an IllegalOperationError)
// runs when there is none.
#pragma once

#include "vm/core/ScriptValue.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class ProxyClass : public ClassClosure {
public:
    // The forwarded operations, in the order of their bindings.
    enum Hook : uint32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kDeleteProperty,
        kCallProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextValue,
        kNextName,
        kHookCount
    };

    static void* createClass(void* classTable);
    explicit ProxyClass(DispatchTable* vt);

    // The method binding of Proxy's declaration of the hook.
    Binding binding(Hook hook) const { return bindings_[hook]; }

private:
    Binding bindings_[kHookCount] = {};
};

class ProxyObject : public ScriptObject {
public:
    static void* create(void* classObject);
    using ScriptObject::ScriptObject;

    ScriptValue getDescendants(const Multiname& name) override;
    ScriptValue callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) override;
    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool deleteKeyProperty(ScriptValue key) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue getNamedProperty(const Multiname& name) override;
    void setNamedProperty(const Multiname& name, ScriptValue value) override;
    bool deleteNamedProperty(const Multiname& name) override;
    bool hasNamedProperty(const Multiname& name) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool deleteIndexProperty(uint32_t index) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    // Calls the hook with the receiver first, then name, then argc - 1
    // further arguments from rest.
    ScriptValue forward(ProxyClass::Hook hook, ScriptValue name, int32_t argc = 1, const ScriptValue* rest = nullptr);
    // The name argument of an access by multiname.
    ScriptValue nameArgument(const Multiname& name);
    ScriptValue indexArgument(uint32_t index);
};

void nativeClass_ProxyClass(NativeClassEntry& e);

// zarvel_proxy isAttribute(name): (proxy, name).
ScriptValue native_Proxy_isAttribute(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
