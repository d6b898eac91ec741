/*
 * Implements the class objects of vectors: typed classes that construct vectors and convert other
 * objects to them, and the generic class whose applyType turns an element class into its vector
 * class. The untyped vector and those of int, uint, Number and float have builtin storage classes.
 * For another element class specializedClassFor asks the element's domain first, and on a miss
 * builds a class over the object storage and records it there. New vectors are made by
 * createVector, which reads the class's instance table and prototype, so both must be set before a
 * class is used.
 */
#include "vm/builtins/VectorClass.h"

#include <new>
#include <type_traits>

#include "BuiltinClassNumbers.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The element type of a storage class: null (any value, undefined kept) for
// Vector.<*>; the vector type of each class C carries C instead.
template <class Kind>
Traits* storageElementType(ExecCore* core) {
    if constexpr (std::is_same_v<Kind, IntVectorKind>)
        return core->builtinTraits(kBuiltinInt);
    else if constexpr (std::is_same_v<Kind, UIntVectorKind>)
        return core->builtinTraits(kBuiltinUint);
    else if constexpr (std::is_same_v<Kind, DoubleVectorKind>)
        return core->builtinTraits(kBuiltinNumber);
    else if constexpr (std::is_same_v<Kind, FloatVectorKind>)
        return core->builtinTraits(kBuiltinFloat);
    else
        return nullptr;
}

// The instance creator the class tables carry: an empty vector (construct
// is the class's own and does not use it).
void* createEmptyVector(void* classObject) { return static_cast<TypedVectorClass*>(classObject)->createVector(0, false); }

}  // namespace

// ---------------------------------------------------------------------------
// TypedVectorClass

TypedVectorClass::TypedVectorClass(DispatchTable* vt, Traits* elementType)
    : ClassClosure(vt, &createEmptyVector) {
    elementType_.set(this, elementType);
}

TypedVectorClass::~TypedVectorClass() = default;

bool TypedVectorClass::gcTrace(GC* gc, size_t cursor) {
    // The base class does not know this field, so it is marked here before the trace goes on
    // there.
    gc->markObject(elementType_.get());
    return ClassClosure::gcTrace(gc, cursor);
}

VectorObject* TypedVectorClass::createFromArrayLike(ScriptObject* source, uint32_t count) {
    // Starts empty and not fixed because each element is inserted at the end. Were it made with
    // count elements, the inserted ones would come after them.
    VectorObject* v = createVector(0, false);
    // A count past what a vector can hold fails before any element is read.
    v->checkNewLength(count);
    for (uint32_t k = 0; k < count; ++k) {
        ScriptValue e = source->getIndexProperty(k);
        v->insertElements(v->length(), &e, 1);
    }
    return v;
}

ScriptValue TypedVectorClass::construct(int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    // argv[1] is the first argument: the length is in argv[1] and the fixed flag in argv[2]. The
    // count error of the instance initializer goes first; the raise below it serves a table
    // without an initializer.
    if (argc > 2) {
        if (MethodEnv* init = instanceTable()->initEnv())
            init->argumentCountError(argc);
        tl->raiseArgumentError(kErrorArgumentCount, tl->text(instanceTraits()), core()->intToString(2),
                               core()->intToString(argc));
    }
    uint32_t length = 0;
    bool fixed = false;
    if (argc >= 1) {
        // A string such as "5" is refused, not converted. A fractional number is cut: 2.7 asks for
        // 2 elements.
        if (!isNumberValue(argv[1]))
            tl->raiseArgumentError(kErrorIncorrectType, core()->intToString(0),
                                   core()->newStringLatin1("uint"));
        // ToInt32 taken as unsigned: -1 asks for 4294967295 elements, which
        // the length check refuses with a RangeError.
        length = uint32_t(core()->valueToInt32(argv[1]));
    }
    if (argc >= 2)
        fixed = core()->valueToBoolean(argv[2]);
    return createVector(length, fixed)->toValue();
}

ScriptValue TypedVectorClass::call(int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    // Calling the class is a conversion, so it takes exactly one value, unlike construct, where
    // both arguments may be left out.
    if (argc != 1)
        tl->raiseArgumentError(kErrorCoercionArgumentCount, core()->intToString(argc));
    ScriptValue v = argv[1];
    Traits* it = instanceTraits();
    if (!it)
        return v;
    if (!isObjectValue(v))
        tl->raiseTypeError(kErrorTypeCoercion, tl->text(v), tl->text(it));
    ScriptObject* o = objectOf(v);
    // An object with exactly these traits is returned itself, not copied. Another object, a vector
    // of a different element type included, is read by index into a new vector that is not fixed.
    if (o->traits() == it)
        return v;
    return createFromArrayLike(o, o->getLength())->toValue();
}

// ---------------------------------------------------------------------------
// The storage classes

template <class Kind>
void* TypedVectorClassOf<Kind>::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    ExecCore* core = static_cast<ExecCore*>(t->toplevel()->core());
    auto* c = ::new (ScriptObject::allocate(gcOf(t), t->traits()))
        TypedVectorClassOf<Kind>(t, storageElementType<Kind>(core));
    c->createPrototype();
    return c;
}

template <class Kind>
VectorObject* TypedVectorClassOf<Kind>::createVector(uint32_t length, bool fixed) {
    DispatchTable* it = instanceTable();
    void* mem = ScriptObject::allocate(gcOf(this), it->traits());
    auto* v = ::new (mem) TypedVectorObject<Kind>(it, prototype(), this);
    if (length)
        v->resize(length);
    // Last, so that a fixed vector is made with its full length.
    v->setFixed(fixed);
    return v;
}

// The member definitions above are in this source file, so a storage kind used elsewhere needs its
// instantiation here to link.
template class TypedVectorClassOf<IntVectorKind>;
template class TypedVectorClassOf<UIntVectorKind>;
template class TypedVectorClassOf<DoubleVectorKind>;
template class TypedVectorClassOf<FloatVectorKind>;
template class TypedVectorClassOf<ObjectVectorKind>;

// ---------------------------------------------------------------------------
// VectorClass

void* VectorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    auto* c = ::new (ScriptObject::allocate(gcOf(t), t->traits())) VectorClass(t);
    c->createPrototype();
    return c;
}

VectorClass::VectorClass(DispatchTable* vt) : ClassClosure(vt) {}

// The generic class has no element type to store by, so it cannot be constructed before a type is
// applied to it.
ScriptValue VectorClass::construct(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorConstructOfNonConstructor);
}

ScriptValue VectorClass::applyType(int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    if (argc != 1)
        tl->throwErrorOf(kClassTypeError, kErrorTypeParameterCount, tl->text(instanceTraits()), c->intToString(1),
                         c->intToString(argc));
    ClassClosure* element = nullptr;
    // Null or undefined stands for the * type: element stays null, which selects the untyped
    // vector class. Other values must be class objects that have instance traits.
    if (!isNullOrUndefined(argv[1])) {
        ScriptObject* o = asObject(argv[1]);
        element = o ? o->asClassClosure() : nullptr;
        if (!element || !element->instanceTraits())
            tl->raiseVerifyError(kErrorCorruptAbc);
    }
    return specializedClassFor(tl, element)->toValue();
}

TypedVectorClass* VectorClass::specializedClassFor(Toplevel* toplevel, ClassClosure* elementClass) {
    ExecCore* core = toplevel->core();
    // The object storage is the default for a null element class. The numeric types replace it
    // with their own, and 0 marks a type without a builtin vector class: int ends at
    // kClassVector_int, String at 0.
    uint32_t storage = kClassVector_object;
    Traits* it = elementClass ? elementClass->instanceTraits() : nullptr;
    if (elementClass && !it)
        toplevel->raiseVerifyError(kErrorCorruptAbc);
    if (it == core->builtinTraits(kBuiltinInt))
        storage = kClassVector_int;
    else if (it == core->builtinTraits(kBuiltinUint))
        storage = kClassVector_uint;
    else if (it == core->builtinTraits(kBuiltinNumber))
        storage = kClassVector_double;
    else if (it == core->builtinTraits(kBuiltinFloat))
        storage = kClassVector_float;
    else if (it)
        storage = 0;
    if (storage)
        return static_cast<TypedVectorClass*>(toplevel->builtinClass(storage));
    // Storage is 0 only when an element type was given, so it is not null here.
    ScriptDomain* domain = it->pool()->domain();
    // The lookup makes repeated applications to one element class yield the same class object, not
    // a new one each time.
    if (void* found = domain->getSpecialization(elementClass))
        return static_cast<TypedVectorClass*>(found);
    TypedVectorClass* made = instantiate(toplevel, elementClass, it);
    // Recorded after instantiate has returned, so an error raised in there leaves no entry behind.
    domain->setSpecialization(elementClass, made);
    return made;
}

// Builds the instance and class tables for one element type on top of those of Vector$object,
// whose initializers, scopes and prototype are reused.
TypedVectorClass* VectorClass::instantiate(Toplevel* toplevel, ClassClosure* elementClass, Traits* elementType) {
    (void)elementClass;
    ExecCore* core = toplevel->core();
    GC* gc = core->gc();
    auto* vobj = static_cast<TypedVectorClass*>(toplevel->builtinClass(kClassVector_object));
    // The instance Traits are the ones the verifier's type application
    // finds (kept in the element type's domain), so that values of the
    // class pass the declared types of every block's code.
    Traits* itraits = elementType->pool()->instantiateType(toplevel, core->builtinTraits(kBuiltinVector), elementType);
    if (!itraits)
        toplevel->raiseVerifyError(kErrorCorruptAbc);
    Traits* vobjClass = vobj->traits();
    TextBuffer buffer(gc);
    TextWriter w(&buffer);
    // The class is named after its instances: instance traits named N give the class name N$.
    w.writeString(itraits->name()).writeCString("$");
    String* className = core->internStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), int32_t(buffer.length()));
    // The class Traits derive from Vector$object's, so the class methods
    // (castToThisType and the iteration natives) are shared.
    Traits* ctraits = Traits::newParameterized(vobjClass, className, itraits->ns(), vobjClass, nullptr);
    ctraits->setInstanceTraits(itraits);
    DispatchTable* vobjItable = vobj->instanceTable();
    DispatchTable* vobjCtable = vobj->dispatchTable();
    DispatchTable* itable = core->newDispatchTable(itraits, vobjItable, toplevel);
    DispatchTable* ctable = core->newDispatchTable(ctraits, vobjCtable, toplevel);
    MethodEnv* iinit = vobjItable->initEnv();
    MethodEnv* cinit = vobjCtable->initEnv();
    // Both initializers are needed, since the tables are filled with the scopes they carry.
    if (!iinit || !cinit)
        toplevel->raiseVerifyError(kErrorCorruptAbc);
    itable->setInitEnv(iinit);
    ctable->setInitEnv(cinit);
    itable->fill(iinit->scope());
    // The instance table has to be attached before the class makes vectors: createVector takes it
    // from the class's own table.
    ctable->setInstanceTable(itable);
    ctable->fill(cinit->scope());
    void* mem = ScriptObject::allocate(gc, ctraits);
    auto* c = ::new (mem) ObjectVectorClass(ctable, elementType);
    // Every Vector.<T> shares Vector$object's prototype and its functions.
    c->setPrototype(vobj->prototype());
    // This is the class object's own prototype link, to Class. The prototype set above is the one
    // createVector hands to new vectors.
    c->setProto(toplevel->classClass()->prototype());
    return c;
}

// Gives a vector that is not fixed and has length elements; a null elementClass gives an untyped
// one.
VectorObject* VectorClass::createVectorOf(Toplevel* toplevel, ClassClosure* elementClass, uint32_t length) {
    TypedVectorClass* c = specializedClassFor(toplevel, elementClass);
    return c->createVector(length, false);
}

}  // namespace tuvo
