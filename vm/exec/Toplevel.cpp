/*
 * Keeps the per-program state behind script execution: builtin classes found on demand, the core
 * classes, native wrapper records, error raising, type queries and property access. A builtin
 * class is found by number, resolved through its script's global object on first use and then kept
 * in the table's cell. Property access goes in two steps: findBinding turns a name into a binding
 * of the Traits, then the ByBinding methods act on its kind and fall back to dynamic or prototype
 * lookup when there is none. Failures end in throwErrorOf, which draws on the same class table.
 * The core and environment must be set by init first, and the class table before most builtin
 * classes can be asked for.
 */
#include "vm/exec/Toplevel.h"

#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcBytes.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/NativeRecordTable.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// BuiltinClassTable

BuiltinClassTable* BuiltinClassTable::create(GC* gc, ScriptEnv* env, uint32_t count) {
    // At least one cell is allocated even for a count of 0, but count_ keeps the real number, so
    // the spare cell fails every range test. Zeroed memory matters: a null cell is what marks a
    // class as not resolved yet.
    void* mem = gc->allocExtra(sizeof(BuiltinClassTable), checkedSizeMultiply(count ? count : 1, sizeof(void*)),
                               AllocZeroed | AllocWithPointers | AllocFinalized);
    auto* t = ::new (mem) BuiltinClassTable();
    t->env_.set(t, env);
    t->count_ = count;
    return t;
}

BuiltinClassTable::~BuiltinClassTable() {
    // The cells hold counted references stored by writeBarrierRef, so a death outside a collection
    // must give them back one by one. During a collection they are left alone.
    if (gcOf(this)->isCollecting())
        return;
    for (uint32_t i = 0; i < count_; ++i)
        clearRef(&cells_[i]);
}

// Only an empty cell is filled: the first class stored under a number stays, and a later store or
// an index out of range is ignored without a word.
void BuiltinClassTable::setClass(uint32_t index, ClassClosure* c) {
    if (index < count_ && !cells_[index])
        writeBarrierRef(gcOf(this), this, &cells_[index], c);
}

// Finds the class without trapping. A filled cell answers at once; otherwise the name of the
// instance Traits is looked up as a definition, and the class is read from the global object that
// holds it. Null means the number is out of range or the value found is not a class.
ClassClosure* BuiltinClassTable::lookupIfPresent(uint32_t index) {
    if (index < count_ && cells_[index])
        return cells_[index];
    AbcPool* pool = env_->method()->pool();
    // The class list checks its length against its integrity copy on read.
    if (index >= pool->classCount() || index >= count_)
        return nullptr;
    Traits* it = pool->classAt(index)->instanceTraits();
    // Starts from the namespace and name of the Traits; the declaration's multiname, where there
    // is one, overwrites both before the search.
    Multiname m(it->ns(), it->name());
    // The name the block declares the class under: the Vector
    // specialisations' Traits are renamed Vector.<T> after loading.
    if (const uint8_t* p = it->declaration())
        pool->multinameAt(abcbytes::readU30(p), m);
    ScriptObject* global = env_->findDefinition(m);
    ScriptValue v = env_->toplevel()->getProperty(global->toValue(), m, global->dispatchTable());
    ScriptObject* o = asObject(v);
    if (ClassClosure* c = o ? o->asClassClosure() : nullptr)
        setClass(index, c);
    // The cell is returned and not the local c, because setClass keeps an earlier entry: if the
    // lookup above filled the cell meanwhile, every caller still gets the same class. With no
    // class found the cell is still null.
    return cells_[index];
}

// The strict form of lookupIfPresent, for callers that use the result without a null test: it
// returns a class or ends the process.
ClassClosure* BuiltinClassTable::lookup(uint32_t index) {
    // A bad number is an integrity failure of the program, never a store
    // through a stray address.
    if (index >= count_ || index >= env_->method()->pool()->classCount())
        __builtin_trap();
    ClassClosure* c = lookupIfPresent(index);
    if (!c)
        __builtin_trap();
    return c;
}

// ---------------------------------------------------------------------------
// Toplevel

Toplevel* Toplevel::create(ExecCore* core, AbcEnvironment* abcEnv) {
    // init sets only the core and the environment. The other members rely on the zeroed memory,
    // which is why many methods test them for null before use.
    auto* t = new (core->gc(), AllocZeroed | AllocWithPointers) Toplevel();
    t->init(core, abcEnv);
    return t;
}

void Toplevel::init(ExecCore* core, AbcEnvironment* abcEnv) {
    core_ = core;
    abcEnv_.set(this, abcEnv);
}

uint32_t Toplevel::codePageOfCharset(String* charSet) {
    (void)charSet;
    return 0;
}

void Toplevel::initByteArraySymbol(ScriptObject* byteArray) { (void)byteArray; }

String* Toplevel::readMultiByte(uint32_t codePage, uint32_t length, DataReader* reader) {
    (void)codePage;
    (void)length;
    (void)reader;
    // Nothing is taken from the reader, so its position does not move whatever length was asked
    // for.
    return core_->emptyString();
}

void Toplevel::writeMultiByte(uint32_t codePage, String* s, DataWriter* writer) {
    (void)codePage;
    (void)s;
    (void)writer;
}

void* Toplevel::aliasOwnerOfCaller() { return this; }

void* Toplevel::registrationOwner() { return this; }

Toplevel::~Toplevel() {
    // The three class references are written by hand through writeBarrierRef in the setters, so
    // they are also given back by hand. That is skipped both during a collection and while the
    // whole collector is being destroyed.
    GC* gc = gcOf(this);
    if (gc->isCollecting() || gc->isDestroying())
        return;
    clearRef(&objectClass_);
    clearRef(&classClass_);
    clearRef(&functionClass_);
}

// Creates the table on first use. The wrapper methods that take a candidate go through here; the
// find methods test the member directly, so a mere query never creates a table.
NativeRecordTable* Toplevel::nativeRecords() {
    if (!nativeRecords_)
        nativeRecords_.set(this, NativeRecordTable::create(core_->gc()));
    return nativeRecords_;
}

ScriptObject* Toplevel::wrapperForRecord(const void* record, ScriptObject* candidate) {
    return nativeRecords()->wrap(record, candidate);
}
ScriptObject* Toplevel::findWrapperForRecord(const void* record) {
    return nativeRecords_ ? nativeRecords_->find(record) : nullptr;
}
ScriptObject* Toplevel::wrapperForId(uint64_t id, ScriptObject* candidate) {
    return nativeRecords()->wrapId(id, candidate);
}
ScriptObject* Toplevel::findWrapperForId(uint64_t id) { return nativeRecords_ ? nativeRecords_->findId(id) : nullptr; }

ScriptObject* Toplevel::global() const { return mainEnv_ ? mainEnv_->global() : nullptr; }

// The setters reach the collector through core_, so init must have run before any of them.
void Toplevel::setObjectClass(ClassClosure* c) { writeBarrierRef(core_->gc(), this, &objectClass_, c); }
void Toplevel::setClassClass(ClassClosure* c) { writeBarrierRef(core_->gc(), this, &classClass_, c); }
void Toplevel::setFunctionClass(ClassClosure* c) { writeBarrierRef(core_->gc(), this, &functionClass_, c); }

// Object and Class are answered from their own members once set, without touching the class table.
// Any other number needs classes_ to be set already, and traps if it cannot be resolved.
ClassClosure* Toplevel::builtinClass(uint32_t index) {
    if (index == kClassObject && objectClass_)
        return objectClass_;
    if (index == kClassClass && classClass_)
        return classClass_;
    return classes_->lookup(index);
}

MethodClosureClass* Toplevel::methodClosureClass() {
    // The cast is unchecked and relies on the class under this number being built natively as a
    // MethodClosureClass.
    return static_cast<MethodClosureClass*>(builtinClass(kClassMethodClosure));
}

// Null until setObjectClass has run, so early callers must expect it; objectInstanceTable below
// follows the same rule.
ScriptObject* Toplevel::objectPrototype() const { return objectClass_ ? objectClass_->prototype() : nullptr; }

DispatchTable* Toplevel::objectInstanceTable() const {
    return objectClass_ ? objectClass_->instanceTable() : nullptr;
}

// ---------------------------------------------------------------------------
// Texts

String* Toplevel::text(ScriptValue v) { return core_->formatValue(v); }
String* Toplevel::text(const Multiname& name) { return core_->formatMultiname(&name); }
String* Toplevel::text(Traits* t) { return core_->formatTraitsName(t); }

// ---------------------------------------------------------------------------
// Raisers

void Toplevel::throwErrorOf(uint32_t classIndex, ErrorId id, String* a1, String* a2, String* a3) {
    // Uses the lookup that may answer null, since a trap here would hide the error being raised.
    // If the wanted class is missing, Error stands in for it; if that is missing too, or there is
    // no class table yet, the core receives a null class.
    ClassClosure* c = classes_ ? classes_->lookupIfPresent(classIndex) : nullptr;
    if (!c && classes_ && classIndex != kClassError)
        c = classes_->lookupIfPresent(kClassError);
    core_->throwErrorObject(c, id, a1, a2, a3);
}

void Toplevel::raiseError(ErrorId id, String* a1) { throwErrorOf(kClassError, id, a1); }
void Toplevel::raiseTypeError(ErrorId id, String* a1, String* a2) { throwErrorOf(kClassTypeError, id, a1, a2); }
void Toplevel::raiseTypeErrorNamed(ErrorId id, const char* name) {
    // The name is interned and formatted as a Multiname in the caller's public namespace, whereas
    // raiseArgumentErrorNamed passes its text as it stands.
    Multiname m(core_->callerPublicNamespace(), core_->internStringLatin1(name));
    throwErrorOf(kClassTypeError, id, text(m));
}
void Toplevel::raiseNullArgumentError(const char* parameter) {
    throwErrorOf(kClassTypeError, kErrorNullParameter, core_->newStringLatin1(parameter));
}
void Toplevel::raiseArgumentError(ErrorId id, String* a1, String* a2, String* a3) {
    throwErrorOf(kClassArgumentError, id, a1, a2, a3);
}
void Toplevel::raiseArgumentErrorNamed(ErrorId id, const char* name) {
    throwErrorOf(kClassArgumentError, id, core_->newStringFromUTF8CString(name));
}
void Toplevel::raiseRangeError(ErrorId id, String* a1, String* a2, String* a3) {
    throwErrorOf(kClassRangeError, id, a1, a2, a3);
}
void Toplevel::raiseReferenceError(ErrorId id, const Multiname& name) {
    throwErrorOf(kClassReferenceError, id, text(name));
}
void Toplevel::raiseReferenceErrorOn(ErrorId id, const Multiname& name, Traits* t) {
    throwErrorOf(kClassReferenceError, id, text(name), text(t));
}
void Toplevel::raiseReferenceErrorNamed(ErrorId id, String* name, Traits* t) {
    Multiname m(core_->callerPublicNamespace(), name);
    // t may be null; the message then gets no second argument.
    throwErrorOf(kClassReferenceError, id, text(m), t ? text(t) : nullptr);
}
void Toplevel::raiseVerifyError(ErrorId id, String* a1, String* a2, String* a3) {
    // Tracing reports the failure; it never ends the process: the error is
    // raised as always, and whoever catches it decides.
    if (core_->verboseSwitches() & kVerboseVerify) {
        String* message = core_->formatErrorMessage(id, a1, a2, a3);
        core_->console().writeCString("VERIFY FAILED: ").writeString(message).writeCString("\n");
    }
    throwErrorOf(kClassVerifyError, id, a1, a2, a3);
}
void Toplevel::raiseMemoryError(ErrorId id) { throwErrorOf(kClassMemoryError, id); }
void Toplevel::raiseIOError(ErrorId id) { throwErrorOf(kClassIOError, id); }
void Toplevel::raiseEOFError(ErrorId id) { throwErrorOf(kClassEOFError, id); }
void Toplevel::raiseIllegalOperationError(ErrorId id) { throwErrorOf(kClassIllegalOperationError, id); }

// ---------------------------------------------------------------------------
// Type queries

ClassClosure* Toplevel::classOfPrimitive(ScriptValue v) {
    // Null means the value has no class: undefined, a null string, a null namespace, or an object,
    // which callers must handle before. Integers and doubles share one class, so both 5 and 5.5
    // give Number.
    switch (valueTag(v)) {
    case kTagString:
        return v == kNullString ? nullptr : builtinClass(kClassString);
    case kTagNamespace:
        return v == kNullNamespace ? nullptr : builtinClass(kClassNamespace);
    case kTagBoolean:
        return builtinClass(kClassBoolean);
    case kTagInteger:
    case kTagDouble:
        return builtinClass(kClassNumber);
    case kTagSpecial:
        return isFloatValue(v) ? builtinClass(kClassfloat) : nullptr;
    default:
        return nullptr;
    }
}

namespace {
[[noreturn]] void raiseNullOrUndefined(Toplevel* tl, ScriptValue v) {
    tl->raiseTypeError(isNull(v) ? kErrorNullObject : kErrorUndefinedObject);
}
}  // namespace

ScriptObject* Toplevel::toPrototype(ScriptValue v) {
    // An object answers its own proto link, which need not be the prototype of its class. A
    // primitive has no such link, so "abc" gives the prototype of String.
    if (isObjectValue(v))
        return objectOf(v)->proto();
    // Must come before the class lookup: classOfPrimitive answers null for these values, and its
    // result is used untested.
    if (isNullOrUndefined(v))
        raiseNullOrUndefined(this, v);
    return classOfPrimitive(v)->prototype();
}

Traits* Toplevel::traitsOfValue(ScriptValue v) {
    // Takes the Traits from the object or from the core's builtin list, never from a class
    // closure, so no class has to be resolved to learn the type of a value.
    if (isObjectValue(v))
        return objectOf(v)->traits();
    switch (valueTag(v)) {
    case kTagString:
        if (v != kNullString)
            return core_->builtinTraits(kBuiltinString);
        break;
    case kTagNamespace:
        if (v != kNullNamespace)
            return core_->builtinTraits(kBuiltinNamespace);
        break;
    case kTagBoolean:
        return core_->builtinTraits(kBuiltinBoolean);
    case kTagInteger:
    case kTagDouble:
        return core_->builtinTraits(kBuiltinNumber);
    case kTagSpecial:
        if (isFloatValue(v))
            return core_->builtinTraits(kBuiltinFloat);
        break;
    default:
        break;
    }
    // Reached only by values without Traits, such as null and undefined. As long as the class
    // table holds no TypeError, the program is reported as corrupt instead of raising a TypeError.
    if (!classes_ || !classes_->peek(kClassTypeError))
        raiseVerifyError(kErrorCorruptAbc);
    raiseNullOrUndefined(this, v);
}

DispatchTable* Toplevel::toDispatchTable(ScriptValue v) {
    if (isObjectValue(v))
        return objectOf(v)->dispatchTable();
    if (isNullOrUndefined(v))
        raiseNullOrUndefined(this, v);
    return classOfPrimitive(v)->instanceTable();
}

ScriptValue Toplevel::instanceOf(ScriptValue value, ScriptValue ctor) {
    ScriptObject* c = asObject(ctor);
    Traits* fn = core_->builtinTraits(kBuiltinFunction);
    Traits* cls = core_->builtinTraits(kBuiltinClass);
    // The right operand is tested first, so null instanceof 5 raises although null on the left
    // would otherwise give false. Subtypes of Function and of Class pass, as does whatever answers
    // asClassClosure.
    if (!c || !((fn && c->traits()->isSubtypeOf(fn)) || (cls && c->traits()->isSubtypeOf(cls)) || c->asClassClosure()))
        raiseTypeError(kErrorInstanceOfNeedsClass);
    // Only null gives false here; undefined goes on to toPrototype, which raises.
    if (isNull(value))
        return kFalseValue;
    ClassClosure* cc = c->asClassClosure();
    // Without a class closure the target is null. The loop visits only non-null objects, so the
    // answer is then false.
    ScriptObject* target = cc ? cc->prototype() : nullptr;
    // The walk starts at the prototype of the value, not the value itself, so a prototype object
    // is not an instance of its own class by being that prototype.
    for (ScriptObject* o = toPrototype(value); o; o = o->proto())
        if (o == target)
            return kTrueValue;
    return kFalseValue;
}

Traits* Toplevel::classInstanceTraits(ScriptValue v) {
    // Undefined and null are split off first because each has its own error; all other values that
    // are not classes share the one below.
    if (v == kUndefinedValue)
        raiseTypeError(kErrorUndefinedObject);
    if (isNull(v))
        raiseTypeError(kErrorNullObject);
    // Any other value that is not a class, primitives included.
    ScriptObject* o = asObject(v);
    ClassClosure* c = o ? o->asClassClosure() : nullptr;
    if (!c)
        raiseTypeError(kErrorOperatorNeedsClass);
    return c->instanceTraits();
}

ScriptValue Toplevel::in(ScriptValue name, ScriptValue object) {
    // Done first because it raises for null and undefined, which have no members to search.
    Traits* t = traitsOfValue(object);
    ScriptObject* o = isObjectValue(object) ? objectOf(object) : toPrototype(object);
    // An integer from 0 to 2^32-1 is asked of the object alone, with no look at bindings or
    // prototypes by this method. For example, 3 calls hasIndexProperty(3), while -1 goes on and is
    // searched as the string "-1".
    if (isIntegerValue(name) && integerPayload(name) >= 0 && integerPayload(name) <= int64_t(UINT32_MAX))
        return boolToValue(o->hasIndexProperty(uint32_t(integerPayload(name))));
    ScriptValue key = name;
    // An object used as a key keeps its identity only when the target has an out-of-line table.
    // Bindings are then skipped, since they are found by name.
    bool keepObject = isObjectValue(name) && core_->usesOutOfLineDynamicTable(object);
    if (!keepObject) {
        String* s = core_->valueToInternedString(name);
        key = stringToValue(s);
        Multiname m(core_->publicNamespaces(), s);
        // A declared member counts as present whatever its kind; its value is not read, so no
        // getter runs.
        if (findBinding(t, m))
            return kTrueValue;
    }
    for (ScriptObject* p = o; p; p = p->proto()) {
        // Only the first object is asked with the object key itself. Its prototypes are asked with
        // the key's string form, which is made again at each step.
        ScriptValue k = (p == o || !isObjectValue(key)) ? key : stringToValue(core_->valueToInternedString(key));
        if (p->hasKeyProperty(k))
            return kTrueValue;
    }
    return kFalseValue;
}

Binding Toplevel::findBinding(Traits* t, const Multiname& name, Traits** declarer) {
    if (declarer)
        *declarer = nullptr;
    // Binding 0 means not found. Names with parts still to be supplied at run time, attributes,
    // and names lacking a name or namespace match nothing here, so callers must resolve runtime
    // parts beforehand.
    if (!t || name.isAttribute() || name.isRuntimeName() || name.isRuntimeNamespace() || !name.name || !name.ns)
        return 0;
    // A name no binding table ever held (most keys of objects used as maps)
    // is bound nowhere.
    if (!name.name->mayBeBoundName())
        return 0;
    TraitsBindings* tb = t->bindings();
    Binding b;
    if (name.isNamespaceSet()) {
        b = tb->findBindingInSet(name.name, name.namespaceSet());
        // One name visible through two namespaces of the set with different bindings has no single
        // answer, so it raises rather than picking one.
        if (b == kBindingAmbiguous)
            raiseTypeError(kErrorAmbiguousBinding, text(name));
        if (declarer && b) {
            // The search over a set does not tell which Traits declared the match. Each namespace
            // is therefore tried alone until one gives the same binding, and this is done only
            // when the caller asked for the declarer.
            for (uint32_t i = 0; i < name.namespaceCount(); ++i) {
                Traits* d = nullptr;
                Multiname q(name.namespaceAt(i), name.name);
                if (tb->findBindingAndDeclarer(q, &d) == b) {
                    *declarer = d;
                    break;
                }
            }
        }
        return b;
    }
    Traits* d = nullptr;
    b = tb->findBindingAndDeclarer(name, &d);
    if (declarer)
        *declarer = d;
    return b;
}

// ---------------------------------------------------------------------------
// Property access

ScriptValue Toplevel::getProperty(ScriptValue receiver, const Multiname& name, DispatchTable* table) {
    return getPropertyByBinding(receiver, name, table, findBinding(table->traits(), name));
}

ScriptValue Toplevel::getPropertyByBinding(ScriptValue receiver, const Multiname& name, DispatchTable* table,
                                           Binding b) {
    uint32_t bt = table->traits()->builtinType();
    bool xml = bt == kBuiltinXML || bt == kBuiltinXMLList;
    switch (bindingKind(b)) {
    case kBindMethod:
        // On XML and XMLList a plain public name reaches the object's own named lookup even where
        // a method has that name, so content named like a method stays readable. A namespaced name
        // still finds the method.
        if (xml && ScriptObject::plainPublicNameOf(name))
            return objectOf(receiver)->getNamedProperty(name);
        // A method read as a value is bound to its receiver, so it can be called later without it.
        return methodClosureClass()->create(table->methodEnv(bindingIndex(b)), receiver)->toValue();
    case kBindVar:
    case kBindConst:
        // The receiver is used as an object without a test, so a slot binding must come from the
        // table of an object. The same holds for the slot store in setPropertyByBinding.
        return objectOf(receiver)->getSlotValue(bindingIndex(b));
    case kBindGetter:
    case kBindGetSet: {
        ScriptValue args[1] = {receiver};
        return table->methodEnv(bindingIndex(b))->invoke(0, args);
    }
    // A setter with no getter is found by name but cannot be read, so it raises instead of falling
    // through to a dynamic lookup.
    case kBindSetter:
        raiseReferenceErrorOn(kErrorReadOfWriteOnly, name, table->traits());
    default:
        break;
    }
    // No binding matched, so the object's own override decides, including whether a missing name
    // is an error.
    if (isObjectValue(receiver))
        return objectOf(receiver)->getNamedProperty(name);
    if (String* n = ScriptObject::plainPublicNameOf(name)) {
        // A primitive holds no properties, so the search starts at the prototype of its class. The
        // receiver must not be null or undefined here, because classOfPrimitive would answer null.
        ScriptObject* proto = classOfPrimitive(receiver)->prototype();
        ScriptValue key = stringToValue(n);
        for (ScriptObject* o = proto; o; o = o->proto()) {
            ScriptValue v;
            // Objects whose Traits have no dynamic table are passed over. keyOf is needed because
            // a name such as "12" is stored under the integer 12.
            if (o->traits()->tableOffset() && o->lookupOwnProperty(ScriptObject::keyOf(key), &v))
                return v;
        }
    }
    raiseReferenceErrorOn(kErrorPropertyNotFound, name, table->traits());
}

void Toplevel::setProperty(ScriptValue receiver, const Multiname& name, ScriptValue value, DispatchTable* table) {
    setPropertyByBinding(receiver, name, value, table, findBinding(table->traits(), name));
}

void Toplevel::setPropertyByBinding(ScriptValue receiver, const Multiname& name, ScriptValue value,
                                    DispatchTable* table, Binding b) {
    uint32_t bt = table->traits()->builtinType();
    bool xml = bt == kBuiltinXML || bt == kBuiltinXMLList;
    switch (bindingKind(b)) {
    case kBindMethod:
        // Mirrors the read: a plain public name on XML is stored as content instead of being
        // refused as a method.
        if (xml && ScriptObject::plainPublicNameOf(name)) {
            objectOf(receiver)->setNamedProperty(name, value);
            return;
        }
        raiseReferenceErrorOn(kErrorCannotAssignToMethod, name, table->traits());
    case kBindVar:
        objectOf(receiver)->setSlotValue(bindingIndex(b), value);
        return;
    // Constants are refused here even before they have a value, so their first store cannot go
    // through this path.
    case kBindConst:
    case kBindGetter:
        raiseReferenceErrorOn(kErrorWriteToReadOnly, name, table->traits());
    case kBindSetter:
    case kBindGetSet: {
        ScriptValue args[2] = {receiver, value};
        // A setter sits one place after the binding's index: for index 12 the getter is method 12
        // and the setter method 13. This holds for a setter without a getter too. The count is 1
        // because the receiver is not counted.
        table->methodEnv(bindingIndex(b) + 1)->invoke(1, args);
        return;
    }
    default:
        break;
    }
    // Unlike a read, a write never searches the prototypes of a primitive: an unbound name on one
    // always raises.
    if (isObjectValue(receiver)) {
        objectOf(receiver)->setNamedProperty(name, value);
        return;
    }
    raiseReferenceErrorOn(kErrorCannotCreateProperty, name, table->traits());
}

bool Toplevel::hasProperty(ScriptValue receiver, const Multiname& name, DispatchTable* table) {
    if (findBinding(table->traits(), name))
        return true;
    // Past the bindings only plain public names are searched, so an unbound name of another kind
    // gives false without asking the object.
    if (!ScriptObject::plainPublicNameOf(name))
        return false;
    // A primitive is searched from the prototype of its class. Null and undefined must be excluded
    // by the caller, as this method raises no error for them.
    ScriptObject* o = isObjectValue(receiver) ? objectOf(receiver) : classOfPrimitive(receiver)->prototype();
    for (; o; o = o->proto())
        if (o->hasNamedProperty(name))
            return true;
    return false;
}

ScriptValue Toplevel::getPublicProperty(ScriptValue object, String* name) {
    // The name is interned first because binding and key lookups work on interned strings; any
    // String may be passed in.
    Multiname m(core_->publicNamespaces(), core_->internString(name));
    // toDispatchTable raises for null and undefined, so this and setPublicProperty accept any
    // value from the caller.
    return getProperty(object, m, toDispatchTable(object));
}

void Toplevel::setPublicProperty(ScriptValue object, String* name, ScriptValue value) {
    Multiname m(core_->publicNamespaces(), core_->internString(name));
    setProperty(object, m, value, toDispatchTable(object));
}

}  // namespace tuvo
