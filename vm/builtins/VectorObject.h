// The native side of the Vector classes: dense arrays whose elements all
// have one type, stored in a VM list of that type's machine representation
// (int32, uint32, double, float, or value words for every object vector).
//
// A vector is a ScriptObject followed by its class object, the fixed flag
// and the element list. VectorObject holds what every element kind shares
// (the index and key protocol, the fixed and range rules, length changes
// that a script asks for); TypedVectorObject<Kind> holds the list and the
// per-kind element conversion, comparison and empty result.
//
// Lengths a script asks for are refused with RangeError 1506 (or 1125 for an
// index) before any list grows past its limit (2^27 elements): a script can
// never end the heap by asking for a large vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "vm/exec/ClassClosure.h"
#include "vm/lists/PlainValueList.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

class TypedVectorClass;

class VectorObject : public ScriptObject {
public:
    VectorObject(DispatchTable* vt, ScriptObject* proto, TypedVectorClass* cls);
    ~VectorObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    TypedVectorClass* vectorClass() const { return class_; }
    bool isFixed() const { return fixed_ != 0; }
    void setFixed(bool f) { fixed_ = f ? 1 : 0; }
    // RangeError 1126 on a fixed vector.
    void checkFixed();
    [[noreturn]] void raiseIndexError(double index);
    [[noreturn]] void raiseIndexError(String* index);
    // RangeError 1506 for a length the lists cannot hold: the check made
    // before any list is asked to grow for a script.
    void checkNewLength(uint64_t length);

    // ---- element storage, per element kind ----
    virtual uint32_t length() const = 0;
    // Element i (below the length) as a value.
    virtual ScriptValue elementValue(uint32_t i) = 0;
    // Converts v and stores it at i (below the length).
    virtual void storeElement(uint32_t i, ScriptValue v) = 0;
    // Converts the values and inserts them at i (i at or past the length
    // appends); the length limit is checked first.
    virtual void insertElements(uint32_t i, const ScriptValue* values, uint32_t n) = 0;
    // The new length: growing fills with the kind's zero, shrinking drops.
    virtual void resize(uint32_t n) = 0;
    virtual ScriptValue removeElement(uint32_t i) = 0;
    virtual void reverseElements() = 0;
    virtual bool includesValue(ScriptValue v) = 0;
    // The value as this vector would store it (its conversion, back as a
    // value): for the checks that must convert before anything else.
    virtual ScriptValue converted(ScriptValue v) = 0;
    // What pop and shift answer on an empty vector.
    virtual ScriptValue emptyResult() const = 0;
    // Replaces d elements at p by n elements of a vector of the same kind
    // from its index o (one block move; bounds checked by the caller).
    virtual void spliceFromSameKind(uint32_t p, uint32_t n, uint32_t d, VectorObject* source, uint32_t o) = 0;
    // Replaces d elements at p by n zero elements.
    virtual void openGap(uint32_t p, uint32_t n, uint32_t d) = 0;
    // Whether source stores its elements as this vector does (same class).
    bool isSameKind(VectorObject* source) const;

    // ---- script-visible operations shared by every kind ----
    void setLengthChecked(uint32_t n);
    uint32_t push(const ScriptValue* values, uint32_t n);
    uint32_t unshift(const ScriptValue* values, uint32_t n);
    ScriptValue pop();
    ScriptValue shift();
    void insertAt(int32_t index, ScriptValue value);
    ScriptValue removeAt(int64_t index);
    void spliceHelper(uint32_t p, uint32_t n, uint32_t d, ScriptValue source, uint32_t o);
    VectorObject* newThisType();
    VectorObject* map(ScriptValue callback, ScriptValue thisValue);
    VectorObject* filter(ScriptValue callback, ScriptValue thisValue);

    // ---- the ScriptObject protocol ----
    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    uint32_t getLength() override { return length(); }
    void setLength(uint32_t length) override { setLengthChecked(length); }

protected:
    // The toplevel and conversions of the kinds.
    ExecCore* execCore() const;
    // A negative index counts from the end (at least 0).
    int64_t fromEnd(int64_t index) const;

private:
    // Compatibility switch 2 of the calling code: non-index numeric names
    // raise the range error instead of the reference errors.
    bool numericNamesAreRangeErrors();

    RCMember<TypedVectorClass> class_;
    uint8_t fixed_ = 0;
};

// The element kinds: machine type, list, conversion, value form,
// comparison for includes.
// (conversion, value form and empty result are defined with the vectors).
#define TUVO_VECTOR_KIND(name, element, list)                                 \
    struct name {                                                            \
        using Element = element;                                             \
        using List = list;                                                   \
        static Element convert(VectorObject* v, ScriptValue x);              \
        static ScriptValue toValue(VectorObject* v, Element e);              \
        static ScriptValue empty(const VectorObject* v);                     \
    };
TUVO_VECTOR_KIND(IntVectorKind, int32_t, IntValueList)
TUVO_VECTOR_KIND(UIntVectorKind, uint32_t, UintValueList)
TUVO_VECTOR_KIND(DoubleVectorKind, double, DoubleValueList)
TUVO_VECTOR_KIND(FloatVectorKind, float, FloatValueList)
TUVO_VECTOR_KIND(ObjectVectorKind, ScriptValue, TaggedValueList)
#undef TUVO_VECTOR_KIND

template <class Kind>
class TypedVectorObject final : public VectorObject {
public:
    using Element = typename Kind::Element;
    using List = typename Kind::List;

    TypedVectorObject(DispatchTable* vt, ScriptObject* proto, TypedVectorClass* cls);
    ~TypedVectorObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    List& list() { return *std::launder(reinterpret_cast<List*>(listBytes_)); }
    const List& list() const { return *std::launder(reinterpret_cast<const List*>(listBytes_)); }
    // The element conversion of the kind (may run script code).
    Element convert(ScriptValue v);
    ScriptValue toValue(Element e);

    uint32_t length() const override { return list().length(); }
    ScriptValue elementValue(uint32_t i) override { return toValue(get(i)); }
    void storeElement(uint32_t i, ScriptValue v) override;
    void insertElements(uint32_t i, const ScriptValue* values, uint32_t n) override;
    void resize(uint32_t n) override;
    ScriptValue removeElement(uint32_t i) override;
    void reverseElements() override { list().reverse(); }
    bool includesValue(ScriptValue v) override;
    ScriptValue emptyResult() const override;
    ScriptValue converted(ScriptValue v) override { return toValue(convert(v)); }
    size_t bytesUsed() override { return VectorObject::bytesUsed() + size_t(list().capacity()) * sizeof(Element); }
    void spliceFromSameKind(uint32_t p, uint32_t n, uint32_t d, VectorObject* source, uint32_t o) override;
    void openGap(uint32_t p, uint32_t n, uint32_t d) override;

    // Typed element access (machine values), with the index rules of
    // getIndexProperty and setIndexProperty.
    Element get(uint32_t i) const { return list().get(i); }
    Element getChecked(uint32_t i);
    void setChecked(uint32_t i, Element e);
    // Where the element list lies in the object (compiled code reads the
    // elements in place, see vm/exec/CompiledElements.h).
    static constexpr size_t listOffset();

private:
    // The list is constructed and destroyed by hand: in a sweep the
    // collector reclaims a value list's storage on its own, and the list
    // must not touch it.
    alignas(List) unsigned char listBytes_[sizeof(List)];
};

template <class Kind>
constexpr size_t TypedVectorObject<Kind>::listOffset() {
    // The object is not standard-layout (virtual functions), but it has no
    // virtual base: the member's offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(TypedVectorObject, listBytes_);
#pragma GCC diagnostic pop
}

using IntVectorObject = TypedVectorObject<IntVectorKind>;
using UIntVectorObject = TypedVectorObject<UIntVectorKind>;
using DoubleVectorObject = TypedVectorObject<DoubleVectorKind>;
using FloatVectorObject = TypedVectorObject<FloatVectorKind>;
using ObjectVectorObject = TypedVectorObject<ObjectVectorKind>;

// Whether o is a vector of any element type: an instance of one of the five
// vector classes, or of a Vector.<T> made from the object vector.
bool isVectorObject(ScriptObject* o);

}  // namespace tuvo
