#include "vm/builtins/ProxyClass.h"

#include "BuiltinClassNumbers.h"

#include <new>

#include "vm/builtins/QNameObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Argument vectors up to this size live on the native stack; larger ones in
// the collector's scratch memory (scanned like the stack, given back after
// the call or by the catch frame an error unwinds to).
constexpr size_t kStackVectorBytes = 4000;

const char* const kHookNames[ProxyClass::kHookCount] = {
    "getProperty", "setProperty",   "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextValue", "nextName",
};

}  // namespace

// ---------------------------------------------------------------------------
// ProxyClass

void* ProxyClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ProxyClass(t);
}

ProxyClass::ProxyClass(DispatchTable* vt) : ClassClosure(vt, &ProxyObject::create) {
    createPrototype();
    // Proxy declares each hook once, in its own namespace; Object declares
    // none of these names, so the name alone finds Proxy's declaration.
    ExecCore* c = core();
    TraitsBindings* tb = instanceTraits()->bindings();
    for (uint32_t i = 0; i < kHookCount; ++i) {
        Binding b = tb->findBindingByName(c->internStringLatin1(kHookNames[i]));
        bindings_[i] = bindingKind(b) == kBindMethod ? b : 0;
    }
}

void nativeClass_ProxyClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ProxyClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ProxyClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ProxyObject));
}

// ---------------------------------------------------------------------------
// ProxyObject

void* ProxyObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ProxyObject(it, c->prototype());
}

ScriptValue ProxyObject::forward(ProxyClass::Hook hook, ScriptValue name, int32_t argc, const ScriptValue* rest) {
    Toplevel* tl = toplevel();
    auto* proxyClass = static_cast<ProxyClass*>(tl->builtinClass(kClassProxy));
    Binding b = proxyClass->binding(hook);
    // The receiver's own table: a subclass override sits at Proxy's slot.
    MethodEnv* env = b ? dispatchTable()->methodEnv(bindingIndex(b)) : nullptr;
    if (!env)
        tl->raiseError(kErrorNotImplemented);
    if (argc < 1)
        argc = 1;
    size_t slots = size_t(argc) + 1;
    ScriptValue local[kStackVectorBytes / sizeof(ScriptValue)];
    ScriptValue* argv = local;
    GC* gc = gcOf(this);
    ScratchMark mark;
    bool scratch = slots > sizeof local / sizeof local[0];
    if (scratch)
        argv = static_cast<ScriptValue*>(gc->pushScratch(slots * sizeof(ScriptValue), &mark));
    argv[0] = toValue();
    argv[1] = name;
    for (int32_t i = 1; i < argc; ++i)
        argv[i + 1] = rest[i - 1];
    ScriptValue result = env->invoke(argc, argv);
    if (scratch)
        gc->popScratch(mark);
    return result;
}

// Names of accesses by multiname reach the hooks as QNames, so that a
// hook sees the namespace and, through isAttribute, an attribute access.
ScriptValue ProxyObject::nameArgument(const Multiname& name) {
    Multiname m = name;
    m.flags &= Multiname::kAttribute | Multiname::kQualified | Multiname::kNamespaceSet;
    return QNameObject::fromMultiname(toplevel(), m)->toValue();
}

ScriptValue ProxyObject::indexArgument(uint32_t index) { return stringToValue(core()->internUint(index)); }

ScriptValue ProxyObject::getDescendants(const Multiname& name) {
    return forward(ProxyClass::kGetDescendants, nameArgument(name));
}

ScriptValue ProxyObject::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    return forward(ProxyClass::kCallProperty, nameArgument(name), argc + 1, argv + 1);
}

ScriptValue ProxyObject::getKeyProperty(ScriptValue key) { return forward(ProxyClass::kGetProperty, key); }

void ProxyObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    forward(ProxyClass::kSetProperty, key, 2, &value);
}

// Only an answer of false counts as false: undefined and every other value
// count as true.
bool ProxyObject::deleteKeyProperty(ScriptValue key) { return forward(ProxyClass::kDeleteProperty, key) != kFalseValue; }

bool ProxyObject::hasKeyProperty(ScriptValue key) { return forward(ProxyClass::kHasProperty, key) != kFalseValue; }

ScriptValue ProxyObject::getNamedProperty(const Multiname& name) { return getKeyProperty(nameArgument(name)); }

void ProxyObject::setNamedProperty(const Multiname& name, ScriptValue value) {
    setKeyProperty(nameArgument(name), value);
}

bool ProxyObject::deleteNamedProperty(const Multiname& name) { return deleteKeyProperty(nameArgument(name)); }

bool ProxyObject::hasNamedProperty(const Multiname& name) { return hasKeyProperty(nameArgument(name)); }

ScriptValue ProxyObject::getIndexProperty(uint32_t index) { return getKeyProperty(indexArgument(index)); }

void ProxyObject::setIndexProperty(uint32_t index, ScriptValue value) { setKeyProperty(indexArgument(index), value); }

bool ProxyObject::deleteIndexProperty(uint32_t index) { return deleteKeyProperty(indexArgument(index)); }

bool ProxyObject::hasIndexProperty(uint32_t index) { return hasKeyProperty(indexArgument(index)); }

ScriptValue ProxyObject::nextName(int32_t index) { return forward(ProxyClass::kNextName, intToValue(index)); }

ScriptValue ProxyObject::nextValue(int32_t index) { return forward(ProxyClass::kNextValue, intToValue(index)); }

int32_t ProxyObject::nextNameIndex(int32_t index) {
    return core()->valueToInt32(forward(ProxyClass::kNextNameIndex, intToValue(index)));
}

// A name is an attribute name only as a QName of an attribute access.
ScriptValue native_Proxy_isAttribute(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    QNameObject* q = argc >= 1 ? asQNameObject(env->core(), argv[1]) : nullptr;
    return boolToValue(q && q->isAttribute());
}

}  // namespace tuvo
