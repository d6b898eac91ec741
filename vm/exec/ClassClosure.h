// The script-visible object of a class: it owns the class's prototype,
// knows how instances are allocated (the creation entry of its instance
// dispatch table), runs the instance initializer when constructing, coerces
// a value to the class when called, and throws itself when it is an error
// class (throwError is the one routine every VM error goes through).
#pragma once

#include <cstdint>

#include "vm/core/ErrorMessages.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class String;

class ClassClosure : public ScriptObject {
public:
    // The generic creation of a class object for a class dispatch table
    // whose Traits carry no native creation function: the class object with
    // the requested instance creator and a new plain prototype.
    static ClassClosure* createScriptClass(DispatchTable* classTable, InstanceCreator requested);
    // The plain creator: an object of the instance Traits' size on the
    // instance table, with the class's prototype as proto.
    static void* createPlainInstance(void* classObject);
    // A creator for classes that cannot be instantiated: ArgumentError 2012.
    static void* createUninstantiable(void* classObject);

    // requested: the creation function (null: the one the instance table
    // inherited from its base).
    explicit ClassClosure(DispatchTable* classTable, InstanceCreator requested = nullptr);
    ~ClassClosure() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptObject* prototype() const { return prototype_; }
    // Null reinstalls the lazy creator.
    void setPrototype(ScriptObject* p);
    void createPrototype();
    // The script setter: TypeError 1049 for a value that is no object.
    void setPrototypeValue(ScriptValue v);
    ScriptValue prototypeValue() const { return prototype_ ? objectToValue(prototype_) : kUndefinedValue; }
    void setupPrototypeConstructor();
    InstanceCreator instanceCreator() const { return creator_; }
    DispatchTable* instanceTable() const { return dispatchTable()->instanceTable(); }
    Traits* instanceTraits() const;

    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ClassClosure* asClassClosure() override { return this; }
    String* objectTypeString() override;
    TextWriter& printIdentity(TextWriter& writer) override;
    size_t bytesUsed() override;

    ScriptValue newInstance();
    // A new array holding count values at indexes 0 .. count - 1: rest
    // arrays, arguments objects and array literals. The Array class object
    // makes its dense form at once; this generic form (a block without a
    // native Array) constructs an instance and stores each value.
    virtual ScriptObject* newArrayFromValues(const ScriptValue* values, uint32_t count);
    ScriptValue constructNative(InstanceCreator create, int32_t argc, ScriptValue* argv);
    bool isInstance(ScriptValue v);
    ScriptValue asInstance(ScriptValue v) { return isInstance(v) ? v : kNullObject; }
    ScriptValue coerceValue(ScriptValue v);
    // Raises an instance of this (error) class with the message of id.
    [[noreturn]] void throwError(ErrorId id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

protected:
    // Runs the instance initializer on argv[0].
    void runInstanceInitializer(int32_t argc, ScriptValue* argv);

private:
    static void* lazyCreate(void* classObject);
    InstanceCreator chooseCreator(InstanceCreator requested);

    RCMember<ScriptObject> prototype_;
    InstanceCreator creator_ = nullptr;
};
static_assert(sizeof(ClassClosure) == 48, "the loader's default class size");

}  // namespace tuvo
