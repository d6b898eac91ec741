// The class objects of the Vector family: the unparameterized Vector class
// (it makes no instances; applying a type to it picks or makes the class for
// that element type) and the storage classes Vector$object, Vector$int,
// Vector$uint, Vector$double and Vector$float, with the object-vector
// classes that type application makes for every other element class
// (Vector.<T>, sharing Vector$object's prototype and methods).
#pragma once

#include <cstdint>

#include "vm/builtins/VectorObject.h"

namespace tuvo {

class Traits;

// The class object of every vector type: it knows its element type and
// makes its instances natively.
class TypedVectorClass : public ClassClosure {
public:
    TypedVectorClass(DispatchTable* vt, Traits* elementType);
    ~TypedVectorClass() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // The element type (the instance Traits of int, uint, Number, float,
    // or of T for Vector.<T>; null for Vector.<*>, whose elements are any
    // value).
    Traits* elementType() const { return elementType_; }

    // A new vector of this class: length zero elements, then the flag.
    virtual VectorObject* createVector(uint32_t length, bool fixed) = 0;
    // A new vector filled with source's elements 0 .. count - 1, converted.
    VectorObject* createFromArrayLike(ScriptObject* source, uint32_t count);

    // new C(length = 0, fixed = false).
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    // C(value): the value itself when it is a C, else a new C from it.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;

private:
    GCMember<Traits> elementType_;
};

template <class Kind>
class TypedVectorClassOf final : public TypedVectorClass {
public:
    // The class-object creation function of the native metadata.
    static void* createClass(void* classTable);
    // The class of Vector.<T> for an object element type.
    TypedVectorClassOf(DispatchTable* vt, Traits* elementType) : TypedVectorClass(vt, elementType) {}

    VectorObject* createVector(uint32_t length, bool fixed) override;
};

using IntVectorClass = TypedVectorClassOf<IntVectorKind>;
using UIntVectorClass = TypedVectorClassOf<UIntVectorKind>;
using DoubleVectorClass = TypedVectorClassOf<DoubleVectorKind>;
using FloatVectorClass = TypedVectorClassOf<FloatVectorKind>;
using ObjectVectorClass = TypedVectorClassOf<ObjectVectorKind>;

// The unparameterized Vector class.
class VectorClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit VectorClass(DispatchTable* vt);

    // Vector.<T>: exactly one type argument (TypeError 1128); null or
    // undefined mean any type; anything but a class raises VerifyError 1107.
    ScriptValue applyType(int32_t argc, ScriptValue* argv) override;
    // TypeError 1007: Vector itself makes no instances.
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;

    // The vector class for an element class (null: any type).
    static TypedVectorClass* specializedClassFor(Toplevel* toplevel, ClassClosure* elementClass);
    // A new vector of the class for elementClass with length elements; how
    // native code makes typed vectors.
    static VectorObject* createVectorOf(Toplevel* toplevel, ClassClosure* elementClass, uint32_t length);

private:
    // Makes the class object of Vector.<T> (T's instance Traits given).
    static TypedVectorClass* instantiate(Toplevel* toplevel, ClassClosure* elementClass, Traits* elementType);
};

}  // namespace tuvo
