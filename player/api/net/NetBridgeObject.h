// The common base of the script net objects (NetConnection, NetStream,
// NetGroup): the two roads from the network code back into script. A
// server's call, a stream's data message or a remote handler reaches a
// method of the object's client through `bridgeCallback`; a status report
// reaches the object's "netStatus" listeners through `dispatchNetStatus`.
//
// Main thread, inside the player's entry.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"

namespace tuvo {

class NetBridgeObject : public EventDispatcherObject {
public:
    // Argument vectors up to this many values are built on the stack.
    static constexpr int32_t kStackArguments = 500;

    NetBridgeObject(DispatchTable* vt, ScriptObject* proto)
        : EventDispatcherObject(vt, proto), serialNumber_(nextSerialNumber()) {}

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

private:
    static uint64_t nextSerialNumber();

    uint64_t serialNumber_;
};

}  // namespace tuvo
