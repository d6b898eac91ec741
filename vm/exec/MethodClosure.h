// Function values: FunctionObject (a class object with a call entry and the
// method environment its calls run), MethodClosure (a method read off an
// object without a call: the environment and the receiver it keeps) and the
// class object of method closures, which hands out the same closure for the
// same method and receiver while that closure lives.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

class GCWeakRef;
class MethodEnv;
class FunctionObject;

using FunctionCallEntry = ScriptValue (*)(FunctionObject* function, int32_t argc, ScriptValue* argv);

// A call of a compiled body that takes two Numbers and returns a Number,
// made without value words: the body, the environment and the receiver a
// call of the function runs with.
struct NumberPairCall {
    using Body = double (*)(ScriptValue receiver, double a, double b, MethodEnv* env);
    Body body = nullptr;
    MethodEnv* env = nullptr;
    ScriptValue receiver = 0;
    double operator()(double a, double b) const { return body(receiver, a, b, env); }
};

class FunctionObject : public ClassClosure {
public:
    // env: the environment calls run (null for the empty function).
    FunctionObject(DispatchTable* vt, MethodEnv* env);
    ~FunctionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue call(int32_t argc, ScriptValue* argv) override { return callEntry_(this, argc, argv); }
    // Constructing a function makes a plain object whose proto is the
    // function's prototype and runs the function on it.
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    MethodEnv* callEnvironment() override { return env_; }
    String* objectTypeString() override;
    void* codeContext() override;
    // The receiver a call runs with (the argument itself for plain functions).
    virtual ScriptValue callReceiver(ScriptValue given) { return given; }
    // The receiver a call made with `given` runs with: null and undefined
    // become the global object of the function's scope; a receiver type the
    // method declares is coerced to (TypeError 1034).
    ScriptValue receiverToUse(ScriptValue given);

    MethodEnv* env() const { return env_; }
    void setCallEntry(FunctionCallEntry e) { callEntry_ = e; }
    // Whether a call with receiver `given` and two Number arguments runs a
    // compiled or interpreted body declared (Number, Number):Number with
    // nothing else between: then *call makes it with the arguments
    // converted to Number (as the body's invoker converts them) and the
    // result unboxed, for callers that call one function many times (sorts
    // with a comparator). A byte-code body not yet verified is verified
    // here, where its first call would verify it (VerifyError), so ask only
    // where a call follows.
    bool numberPairCall(ScriptValue given, NumberPairCall* call);

protected:
    FunctionCallEntry callEntry_;
    GCMember<MethodEnv> env_;
};

class MethodClosure : public FunctionObject {
public:
    MethodClosure(DispatchTable* vt, MethodEnv* env, ScriptValue receiver);
    ~MethodClosure() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    MethodClosure* asMethodClosure() override { return this; }
    TextWriter& printIdentity(TextWriter& writer) override;
    ScriptValue callReceiver(ScriptValue) override { return receiver(); }
    MethodEnv* callEnvironment() override;

    bool isAlive() const;
    // A closure that holds its environment and receiver weakly (itself when
    // already weak or when the receiver is no object).
    MethodClosure* weakCopy();
    ScriptValue receiver() const;
    bool equals(const MethodClosure* other) const;
    uintptr_t hashCode() const;
    bool isWeak() const { return receiverRef_ != nullptr; }

private:
    ValueMember savedReceiver_;
    GCMember<GCWeakRef> envRef_;
    GCMember<GCWeakRef> receiverRef_;
};

class MethodClosureClass : public ClassClosure {
public:
    static constexpr uint32_t kRecentCapacity = 256;

    explicit MethodClosureClass(DispatchTable* vt);
    ~MethodClosureClass() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // The closure of env and receiver: the cached one while it lives.
    MethodClosure* create(MethodEnv* env, ScriptValue receiver);
    // Calling the class constructs; constructing yields null.
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
    ScriptValue construct(int32_t, ScriptValue*) override { return kNullObject; }
    uint32_t recentCount() const { return recent_.length(); }

private:
    TaggedValueList recent_;
};

}  // namespace tuvo
