#include "player/api/loading/SandboxBridgeProxy.h"

#include <algorithm>
#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

bool isInstanceOfBuiltin(Toplevel* toplevel, ScriptValue v, uint32_t classNumber) {
    if (!isObjectValue(v))
        return false;
    ClassClosure* c = toplevel->builtinClass(classNumber);
    Traits* t = c ? c->instanceTraits() : nullptr;
    return t && static_cast<ScriptObject*>(valuePointer(v))->traits()->isSubtypeOf(t);
}

// A new object of the target's class (Error or RegExp) made without
// arguments, given every enumerable member of the copied object.
ScriptValue rebuild(Toplevel* target, uint32_t classNumber, ScriptValue copied) {
    ScriptValue receiver[1] = {objectToValue(target->builtinClass(classNumber))};
    ScriptValue made = target->builtinClass(classNumber)->construct(0, receiver);
    if (!isObjectValue(copied) || !isObjectValue(made))
        return made;
    auto* from = static_cast<ScriptObject*>(valuePointer(copied));
    for (int32_t i = from->nextNameIndex(0); i > 0; i = from->nextNameIndex(i)) {
        ScriptValue name = from->nextName(i);
        if (isStringValue(name))
            target->setPublicProperty(made, stringOf(name), from->nextValue(i));
    }
    return made;
}

// The arguments of one call, where the collector sees them: on the native
// stack up to 500 values, else in the collector's scratch memory.
class CallValues {
public:
    static constexpr size_t kOnStack = 500;
    CallValues(GC* gc, size_t count) {
        values_ = count <= kOnStack ? stack_ : static_cast<ScriptValue*>(gc->pushScratch(count * sizeof(ScriptValue), &mark_));
        std::fill(values_, values_ + count, kUndefinedValue);
    }
    ~CallValues() {
        if (mark_.gc)
            mark_.gc->popScratch(mark_);
    }
    CallValues(const CallValues&) = delete;
    CallValues& operator=(const CallValues&) = delete;
    ScriptValue* data() { return values_; }

private:
    ScriptValue stack_[kOnStack];
    ScriptValue* values_;
    ScratchMark mark_;
};

}  // namespace

void copyAcrossBridge(Toplevel* source, Toplevel* target, const ScriptValue* values, uint32_t count,
                      ScriptValue* out) {
    ByteArrayCore buffer(source);
    {
        Amf3Writer writer(source, buffer);
        for (uint32_t i = 0; i < count; ++i)
            if (!isInstanceOfBuiltin(source, values[i], kClassFunction))
                writer.writeValue(values[i]);
    }
    buffer.setPosition(0);
    Amf3Reader reader(target, buffer);
    for (uint32_t i = 0; i < count; ++i) {
        ScriptValue v = values[i];
        if (isInstanceOfBuiltin(source, v, kClassFunction)) {
            // No proxy function can be made for it here.
            out[i] = kNullObject;
        } else if (isInstanceOfBuiltin(source, v, kClassError)) {
            out[i] = rebuild(target, kClassError, reader.readValue());
        } else if (isInstanceOfBuiltin(source, v, kClassRegExp)) {
            out[i] = rebuild(target, kClassRegExp, reader.readValue());
        } else {
            out[i] = reader.readValue();
        }
    }
}

SandboxBridgeProxy* SandboxBridgeProxy::make(Toplevel* reader, ScriptObject* bridge) {
    ClassClosure* objectClass = reader->builtinClass(kClassObject);
    DispatchTable* vt = objectClass->instanceTable();
    size_t size = vt->traits()->totalSize() > sizeof(SandboxBridgeProxy) ? vt->traits()->totalSize()
                                                                           : sizeof(SandboxBridgeProxy);
    void* memory = gcOf(vt)->alloc(size, AllocZeroed | AllocExactTrace | AllocRefCounted | AllocFinalized |
                                             AllocWithPointers);
    auto* proxy = ::new (memory) SandboxBridgeProxy(vt, objectClass->prototype());
    proxy->bridge_.set(proxy, bridge);
    proxy->reader_.set(proxy, reader);
    return proxy;
}

bool SandboxBridgeProxy::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(bridge_.get());
    gc->markObject(reader_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

template <class Step>
ScriptValue SandboxBridgeProxy::across(Step&& step) {
    Toplevel* own = bridge_->toplevel();
    Toplevel* reader = reader_;
    ExecCore* core = reader->core();
    ScriptValue result = kUndefinedValue;
    ScriptValue thrown = kUndefinedValue;
    bool threw = false;
    {
        CatchFrame frame(core);
        try {
            result = step(own);
        } catch (ScriptThrow& t) {
            frame.beginCatch(t);
            ScriptException* e = frame.exception();
            thrown = e ? e->value() : kUndefinedValue;
            threw = true;
        }
    }
    ScriptValue copied = kUndefinedValue;
    copyAcrossBridge(own, reader, threw ? &thrown : &result, 1, &copied);
    if (threw)
        core->throwValue(copied);
    return copied;
}

ScriptValue SandboxBridgeProxy::getNamedProperty(const Multiname& name) {
    return across([&](Toplevel*) { return bridge_->getNamedProperty(name); });
}

ScriptValue SandboxBridgeProxy::getKeyProperty(ScriptValue key) {
    return across([&](Toplevel*) { return bridge_->getKeyProperty(key); });
}

ScriptValue SandboxBridgeProxy::getIndexProperty(uint32_t index) {
    return across([&](Toplevel*) { return bridge_->getIndexProperty(index); });
}

// argv[0] is the receiver (this proxy); the arguments after it go over to
// the bridge object's top level first.
ScriptValue SandboxBridgeProxy::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    return across([&](Toplevel* own) {
        CallValues args(gcOf(this), size_t(argc) + 1);
        copyAcrossBridge(reader_, own, argv + 1, uint32_t(argc), args.data() + 1);
        args.data()[0] = objectToValue(bridge_.get());
        return bridge_->callProperty(name, argc, args.data());
    });
}

bool SandboxBridgeProxy::hasNamedProperty(const Multiname& name) { return bridge_->hasNamedProperty(name); }
bool SandboxBridgeProxy::hasKeyProperty(ScriptValue key) { return bridge_->hasKeyProperty(key); }
bool SandboxBridgeProxy::hasIndexProperty(uint32_t index) { return bridge_->hasIndexProperty(index); }
ScriptValue SandboxBridgeProxy::nextName(int32_t index) { return bridge_->nextName(index); }
int32_t SandboxBridgeProxy::nextNameIndex(int32_t index) { return bridge_->nextNameIndex(index); }

// Enumerated values are copied like read ones.
ScriptValue SandboxBridgeProxy::nextValue(int32_t index) {
    return across([&](Toplevel*) { return bridge_->nextValue(index); });
}

}  // namespace tuvo
