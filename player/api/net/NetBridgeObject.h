// The common base of the script net objects (NetConnection, NetStream,
// NetGroup): the two roads from the network code back into script. A
// server's call, a stream's data message or a remote handler reaches a
// method of the object's client through `bridgeCallback`; a status report
// reaches the object's "netStatus" listeners through `dispatchNetStatus`.
//
// An object may own a legacy object of the legacy class of its name
// (`createLegacyObject`); the script object then reaches that class's
// natives by method index (`invoke`), calls a native entry directly with a
// call record (`queryConnection`) and writes the legacy object's members
// (`setLegacyMember`), values crossing with `toLegacyValue` and
// `fromLegacyValue`.
//
// Main thread, inside the player's entry.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class ArrayObject;
class CorePlayer;
class Raz1Object;

class NetBridgeObject : public EventDispatcherObject {
public:
    // Argument vectors up to this many values are built on the stack.
    static constexpr int32_t kStackArguments = 500;

    NetBridgeObject(DispatchTable* vt, ScriptObject* proto)
        : EventDispatcherObject(vt, proto), serialNumber_(nextSerialNumber()) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- the legacy object ----
    // Constructs the legacy object: the legacy global object's constructor
    // className (or that of its member holderName, when it holds an
    // object) called with the arguments, in the calling code's security
    // context. classNumber is the legacy class whose natives `invoke`
    // calls. False when the constructor gave no object (the object then
    // has none).
    bool createLegacyObject(const char* className, int32_t classNumber, const ScriptValue* args, int32_t argc,
                            const char* holderName = nullptr);
    Raz1Object* legacyObject() const { return legacyObject_.get(); }
    int32_t legacyClassNumber() const { return legacyClassNumber_; }
    // Calls native method index of the legacy class with this = the legacy
    // object; what it answered. Undefined without a legacy object.
    ScriptValue invoke(int32_t index, const ScriptValue* args, int32_t argc);
    // The same with the elements of an Array as the arguments.
    ScriptValue invokeWithArgsArray(int32_t index, ArrayObject* array);
    // Sets a member of the legacy object, in the calling code's security
    // context; nothing without a legacy object.
    void setLegacyMember(const char* name, ScriptValue value);
    // A member of the legacy object (undefined without it or the member).
    Raz1Value legacyMember(const char* name);
    // Calls a legacy native entry with a call record for the legacy object
    // (this), the method code and the arguments, in the legacy object's
    // security context; caller is the script object it is made for. What
    // the entry answered.
    static Raz1Value queryConnection(CorePlayer* player, void (*entry)(Raz1NativeCall&), Raz1Object* legacy,
                                     Raz1ScriptCaller* caller, uintptr_t methodCode, Raz1Value* argv, int32_t argc);
    // Values across the two models: a script object becomes a legacy
    // wrapper of it, or (deepConversion) a copy of its dynamic properties
    // in which shared and cyclic sub-objects are one legacy object each.
    Raz1Value toLegacyValue(ScriptValue value);
    ScriptValue fromLegacyValue(Raz1Value value);

    // What names the object in its connection's status records (and a
    // stream in its info's "stream"): a process-wide count taken at
    // construction, never 0 while it stays below 2^53.
    uint64_t serialNumber() const { return serialNumber_; }

    // Calls the public method methodName of target (undefined: this
    // object) with the arguments: one its class (or a base class)
    // declares, or a dynamic property of the target itself, never one met
    // on its prototype chain; result, when given, receives what it
    // answered (undefined when nothing was called). False when the target
    // has no such property (nothing is called, nothing reported) or the
    // call threw: then "asyncError" with error 2095 (this object's class,
    // the method's name) carries what was thrown. A property that is no
    // function throws TypeError 1006, which goes the same way.
    virtual bool bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args, ScriptValue target,
                                ScriptValue* result);

    // A "netStatus" event on this object. Without info the info object is
    // made here, its properties in this order: "code", "level", one per
    // name of extraNames (ended by a null) with the value at the same
    // place of extraValues, then "description" and "details" when given.
    // An info that is given but no object dispatches nothing. What the
    // dispatch answers; false when building or dispatching threw (the
    // error is reported as uncaught).
    bool dispatchNetStatus(const char* code, const char* level, const char* description = nullptr,
                           const char* details = nullptr, ScriptValue info = kUndefinedValue,
                           const char* const* extraNames = nullptr, const ScriptValue* extraValues = nullptr,
                           bool cancelable = false);

    // A reference the object holds for a subclass until it goes (nothing
    // here reads it).
    ScriptObject* spareRef() const { return spareRef_.get(); }
    void setSpareRef(ScriptObject* o) { spareRef_ = o; }

protected:
    // Conversions to the legacy model copy objects (see toLegacyValue).
    bool deepConversion_ = false;

private:
    static uint64_t nextSerialNumber();
    CorePlayer* corePlayer() const;

    uint64_t serialNumber_;
    RCMember<Raz1Object> legacyObject_;
    RCMember<ScriptObject> spareRef_;
    int32_t legacyClassNumber_ = -1;
};

}  // namespace tuvo
