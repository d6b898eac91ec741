/*
 * Gives a script class its callable and constructible behaviour: creating instances, holding the
 * prototype they delegate to, and converting values when the class is called as a function.
 * Creation goes through a function pointer kept on the class's instance table, which construct
 * reads and runs before the instance initializer. That pointer starts as a lazy stub that settles
 * the prototype, then replaces itself with the creator chosen at construction. Clearing the
 * prototype puts the stub back, so the pointer and the prototype field must change together.
 */
#include "vm/exec/ClassClosure.h"

#include <new>

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

ClassClosure* ClassClosure::createScriptClass(DispatchTable* classTable, InstanceCreator requested) {
    void* mem = ScriptObject::allocate(gcOf(classTable), classTable->traits());
    auto* c = ::new (mem) ClassClosure(classTable, requested);
    c->createPrototype();
    return c;
}

void* ClassClosure::createPlainInstance(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    return ScriptObject::create(c->instanceTable(), c->prototype());
}

void* ClassClosure::createUninstantiable(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    c->toplevel()->raiseArgumentError(kErrorCannotInstantiate, c->toplevel()->text(c->instanceTraits()));
}

ClassClosure::ClassClosure(DispatchTable* classTable, InstanceCreator requested) : ScriptObject(classTable, nullptr) {
    DispatchTable* itable = classTable->instanceTable();
    // The table's own creator must be read before the stub is installed below; otherwise creator_
    // could become lazyCreate, which would then call itself without end.
    if (!requested && itable)
        requested = itable->creator();
    creator_ = chooseCreator(requested ? requested : &createPlainInstance);
    if (itable)
        itable->setCreator(&lazyCreate);
}

ClassClosure::~ClassClosure() {
    // Outside a collection the reference is dropped through set, with this as the owner; during
    // one the field is left alone.
    if (!gcOf(this)->isCollecting())
        prototype_.set(this, nullptr);
}

bool ClassClosure::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(prototype_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

InstanceCreator ClassClosure::chooseCreator(InstanceCreator requested) {
    // Script classes of another block cannot extend a restricted native
    // class: their instances would lack the native part's invariants. (The
    // Array creator variants belong to the Array class.)
    DispatchTable* it = instanceTable();
    // Only the direct base is examined, and a restricted base in the same pool is allowed.
    Traits* base = it && it->base() ? it->base()->traits() : nullptr;
    if (base && (base->flags() & kTraitsRestricted) && base->pool() != it->traits()->pool())
        return &createUninstantiable;
    return requested;
}

Traits* ClassClosure::instanceTraits() const {
    DispatchTable* it = instanceTable();
    return it ? it->traits() : nullptr;
}

void* ClassClosure::lazyCreate(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    // A prototype still null at the first creation falls back to Object's, so createPlainInstance
    // finds the field filled in.
    if (!c->prototype_)
        c->prototype_.set(c, c->toplevel()->objectPrototype());
    // Swapping the table entry first means the stub runs once: the next construct reads creator_
    // directly, until setPrototype(nullptr) installs the stub again.
    c->instanceTable()->setCreator(c->creator_);
    return c->creator_(c);
}

void ClassClosure::setPrototype(ScriptObject* p) {
    prototype_.set(this, p);
    if (!p && instanceTable())
        instanceTable()->setCreator(&lazyCreate);
}

void ClassClosure::createPrototype() {
    Toplevel* tl = toplevel();
    DispatchTable* objectTable = tl->objectInstanceTable();
    // Before the Object class exists (its own prototype) the prototype is
    // made on this class's instance table, which is Object's.
    DispatchTable* table = objectTable ? objectTable : instanceTable();
    ScriptObject* p = ScriptObject::create(table, tl->objectPrototype(), 2);
    prototype_.set(this, p);
}

void ClassClosure::setPrototypeValue(ScriptValue v) {
    // Null and undefined both clear the field, so later instances get Object's prototype; other
    // non-object values raise a TypeError.
    if (isNullOrUndefined(v)) {
        setPrototype(nullptr);
        return;
    }
    if (!isObjectValue(v))
        toplevel()->raiseTypeError(kErrorPrototypeNotObject);
    setPrototype(objectOf(v));
}

void ClassClosure::setupPrototypeConstructor() {
    if (!prototype_)
        return;
    ScriptValue key = stringToValue(core()->constant(VMCore::kStrConstructor));
    prototype_->setKeyProperty(key, toValue());
    // Keeps the constructor link out of property enumeration on the prototype.
    prototype_->setKeyEnumerable(key, false);
}

void ClassClosure::runInstanceInitializer(int32_t argc, ScriptValue* argv) {
    if (DispatchTable* it = instanceTable())
        if (MethodEnv* init = it->initEnv())
            init->invoke(argc, argv);
}

ScriptValue ClassClosure::construct(int32_t argc, ScriptValue* argv) {
    DispatchTable* it = instanceTable();
    InstanceCreator create = it ? it->creator() : nullptr;
    if (!create)
        toplevel()->raiseTypeError(kErrorCorruptAbc);
    return constructNative(create, argc, argv);
}

// argv[0] is the receiver slot and is overwritten with the new object, so argv needs room for one
// value even when argc is 0. The initializer's result is ignored; the object itself is returned.
ScriptValue ClassClosure::constructNative(InstanceCreator create, int32_t argc, ScriptValue* argv) {
    auto* o = static_cast<ScriptObject*>(create(this));
    ScriptValue v = o->toValue();
    argv[0] = v;
    runInstanceInitializer(argc, argv);
    return v;
}

ScriptValue ClassClosure::newInstance() {
    ScriptValue args[1] = {toValue()};
    ScriptValue v = construct(0, args);
    if (!isObjectValue(v))
        toplevel()->raiseArgumentError(kErrorCannotInstantiate, toplevel()->text(instanceTraits()));
    return v;
}

ScriptObject* ClassClosure::newArrayFromValues(const ScriptValue* values, uint32_t count) {
    ScriptValue args[1] = {toValue()};
    ScriptObject* array = objectOf(construct(0, args));
    // The array is constructed without arguments and filled by index: count 3 writes 0, 1 and 2,
    // and count 0 leaves it as constructed.
    for (uint32_t i = 0; i < count; ++i)
        array->setIndexProperty(i, values[i]);
    return array;
}

ScriptValue ClassClosure::call(int32_t argc, ScriptValue* argv) {
    // argc leaves out the receiver, so the single value to convert is in argv[1].
    if (argc != 1)
        toplevel()->raiseArgumentError(kErrorCoercionArgumentCount, core()->intToString(argc));
    return coerceValue(argv[1]);
}

bool ClassClosure::isInstance(ScriptValue v) { return core()->isType(v, instanceTraits()); }

ScriptValue ClassClosure::coerceValue(ScriptValue v) {
    Traits* it = instanceTraits();
    // Without an instance table there is no type to convert to, and the value passes through
    // unchanged.
    if (!it)
        return v;
    return coerceToType(toplevel(), v, it);
}

void ClassClosure::throwError(ErrorId id, String* a1, String* a2, String* a3) {
    core()->throwErrorObject(this, id, a1, a2, a3);
}

String* ClassClosure::objectTypeString() {
    TextBuffer buffer(gcOf(this));
    TextWriter w(&buffer);
    w.writeCString("[class ");
    // An instance type named Point gives "[class Point]"; without instance traits the text is
    // "[class ]".
    if (Traits* it = instanceTraits())
        w.writeString(it->name());
    w.writeCString("]");
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
}

TextWriter& ClassClosure::printIdentity(TextWriter& writer) {
    Traits* t = traits();
    if (t->name())
        t->printName(writer);
    else
        writer.writeCString("CC{}@").writeHex(toValue());
    return writer;
}

size_t ClassClosure::bytesUsed() {
    size_t bytes = ScriptObject::bytesUsed() + dispatchTable()->bytesUsed();
    return bytes;
}

}  // namespace tuvo
