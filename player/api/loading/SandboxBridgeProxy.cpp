/*
 * Answers reads, calls and enumeration on a bridge object that lives in another top level. Reads
 * and calls go through across, which runs the real operation, catches what it throws and has
 * copyAcrossBridge turn the outcome into values of the reader's top level; callProperty uses the
 * same copier in the other direction for its arguments. The copier sends plain values through one
 * AMF3 buffer and gives functions, errors and regular expressions a treatment of their own.
 * Existence tests and the stepping through names go straight to the bridge object.
 */
#include "player/api/loading/SandboxBridgeProxy.h"

#include <algorithm>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

// Subclasses count as well. The class is looked up in the given top level, so a value has to be
// tested against the top level it belongs to; a class that cannot be found answers false.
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
    // With no copied object to take members from, the new object goes out as it was constructed.
    if (!isObjectValue(copied) || !isObjectValue(made))
        return made;
    auto* from = static_cast<ScriptObject*>(valuePointer(copied));
    // Index 0 starts the enumeration and a returned 0 ends it. Members whose name is not a string
    // are left out.
    for (int32_t i = from->nextNameIndex(0); i > 0; i = from->nextNameIndex(i)) {
        ScriptValue name = from->nextName(i);
        if (isStringValue(name))
            target->setPublicProperty(made, stringOf(name), from->nextValue(i));
    }
    return made;
}

// What script may not catch (a timeout, the last stack overflow) goes on
// as it is, not as a copy the other side could catch.
void passOnUncatchable(ExecCore* core, ScriptException* e) {
    if (e && (e->flags & ScriptException::kUncatchable))
        core->throwException(e);
}

// A proxy function in target's top level over fn of source's, made by the
// target's Security class; null when it cannot be made.
ScriptValue proxyFunction(Toplevel* source, Toplevel* target, ScriptValue fn, ScriptObject* receiver) {
    ExecCore* core = target->core();
    CatchFrame frame(core);
    try {
        ClassClosure* security = static_cast<PlayerTopScope*>(target)->playerClass(kPlayerSecurity);
        Multiname name(core->publicNamespaces(), core->internStringLatin1("createSandboxBridgeProxyFunction"));
        // argv[0] is the receiver and is not among the 4 counted arguments: the function, the
        // object to call it on or null, and the global objects of both sides.
        ScriptValue argv[5] = {objectToValue(security), fn, receiver ? objectToValue(receiver) : kNullObject,
                               objectToValue(source->global()), objectToValue(target->global())};
        return callProperty(target, argv[0], name, 4, argv);
    } catch (ScriptThrow& t) {
        // A catchable failure ends here and leads to the null below.
        frame.beginCatch(t);
        passOnUncatchable(core, frame.exception());
    }
    return kNullObject;
}

}  // namespace

// Two passes over values: the first writes all but the functions, the second reads them back in
// the same order. Both must skip the same entries, or the reader falls out of step. For {5, f,
// "a"} the buffer holds 5 and "a"; out[0] takes the 5, out[1] gets a proxy without touching the
// buffer, and out[2] takes "a".
void copyAcrossBridge(Toplevel* source, Toplevel* target, const ScriptValue* values, uint32_t count,
                      ScriptValue* out, ScriptObject* receiver) {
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
            out[i] = proxyFunction(source, target, v, receiver);
        } else if (isInstanceOfBuiltin(source, v, kClassError)) {
            // The serialized members are read even though a new object is made, so this entry too
            // uses up exactly the one value written for it.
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
    // The proxy borrows the instance table of Object, whose traits know nothing of bridge_ and
    // reader_. The larger of the two sizes leaves room for the C++ fields.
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
    // Both references live in C++ fields that the traits of Object do not describe, so they have
    // to be marked here before the base class traces the rest.
    gc->markObject(bridge_.get());
    gc->markObject(reader_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

// The outcome is kept in result or thrown until the catch frame is closed, and only then copied. A
// throw raised by the copying itself therefore goes straight to the reader and is not taken for
// one of the bridge object's.
template <class Step>
ScriptValue SandboxBridgeProxy::across(Step&& step, Binding binding) {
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
            passOnUncatchable(core, e);
            thrown = e ? e->value() : kUndefinedValue;
            threw = true;
        }
    }
    // Only a function that was returned can be bound to the bridge object; one that was thrown
    // crosses unbound.
    ScriptValue copied = kUndefinedValue;
    copyAcrossBridge(own, reader, threw ? &thrown : &result, 1, &copied,
                     !threw && binding == Binding::Bridge ? bridge_.get() : nullptr);
    if (threw)
        core->throwValue(copied);
    return copied;
}

ScriptValue SandboxBridgeProxy::getNamedProperty(const Multiname& name) {
    return across([&](Toplevel*) { return bridge_->getNamedProperty(name); }, Binding::Bridge);
}

ScriptValue SandboxBridgeProxy::getKeyProperty(ScriptValue key) {
    return across([&](Toplevel*) { return bridge_->getKeyProperty(key); }, Binding::Bridge);
}

ScriptValue SandboxBridgeProxy::getIndexProperty(uint32_t index) {
    return across([&](Toplevel*) { return bridge_->getIndexProperty(index); }, Binding::Bridge);
}

// argv[0] is the receiver (this proxy); the arguments after it go over to
// the bridge object's top level first.
ScriptValue SandboxBridgeProxy::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    return across([&](Toplevel* own) {
        // One slot more than argc, for the receiver: with argc 2, slots 1 and 2 take the copied
        // arguments and slot 0 the bridge object in place of the proxy. Copying inside the step
        // means that a throw from it is caught by across as well.
        PinnedValues<ScriptValue> args(gcOf(this), size_t(argc) + 1, kUndefinedValue);
        copyAcrossBridge(reader_, own, argv + 1, uint32_t(argc), args.data() + 1);
        args.data()[0] = objectToValue(bridge_.get());
        return bridge_->callProperty(name, argc, args.data());
    }, Binding::None);
}

bool SandboxBridgeProxy::hasNamedProperty(const Multiname& name) { return bridge_->hasNamedProperty(name); }
bool SandboxBridgeProxy::hasKeyProperty(ScriptValue key) { return bridge_->hasKeyProperty(key); }
bool SandboxBridgeProxy::hasIndexProperty(uint32_t index) { return bridge_->hasIndexProperty(index); }
ScriptValue SandboxBridgeProxy::nextName(int32_t index) { return bridge_->nextName(index); }
// The proxy keeps no enumeration state. The index is the bridge object's own, and the caller hands
// it back to nextName and nextValue.
int32_t SandboxBridgeProxy::nextNameIndex(int32_t index) { return bridge_->nextNameIndex(index); }

// Enumerated values are copied like read ones.
ScriptValue SandboxBridgeProxy::nextValue(int32_t index) {
    return across([&](Toplevel*) { return bridge_->nextValue(index); }, Binding::Bridge);
}

}  // namespace tuvo
