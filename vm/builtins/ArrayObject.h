// An instance of Array (or of a subclass): its elements live in a dense part
// (a TaggedValueList whose element k holds index denseStart + k) and, once
// the array has gone sparse, in the object's dynamic-property table.
//
// Density: the dense part may reach a length D (counted from denseStart)
// only when D <= 32, or D < 2^31 and D <= 4 * P + 4 with P the number of
// present elements; an operation that would break the rule first turns the
// array sparse, and a sparse array never becomes dense again. A hole in the
// dense part is the empty word 0 (not undefined): reading it falls through
// to the prototype chain as a missing index does.
//
// Native code makes arrays through ArrayClass (createArray,
// createArrayFromValues) and fills them with push, set and get below.
// Sizes that a script chose and that cannot be met raise Error 1000 (out of
// memory) as a catchable script error; only real heap exhaustion aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/exec/ScriptObject.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

class ArrayClass;
class ValueHashtable;

class ArrayObject : public ScriptObject {
public:
    // denseStart values that mean "no dense part".
    static constexpr int32_t kSparse = -1;
    // The sealed form: an instance of a non-dynamic subclass that keeps no
    // elements (index writes raise ReferenceError 1056).
    static constexpr int32_t kNoElements = -2;
    // Dense parts up to this length are always allowed.
    static constexpr uint32_t kSmallDenseLength = 32;
    // The compatibility switch that keeps the no-elements form for instances
    // of non-dynamic subclasses; without it they get the restricted form.
    static constexpr uint32_t kSealedArraySwitch = 16;

    // The instance creator of Array and its subclasses.
    static void* create(void* classObject);

    ArrayObject(DispatchTable* vt, ScriptObject* proto, uint32_t capacity, int32_t denseStart = 0);
    ~ArrayObject() override;
    // The restricted form (RestrictedArrayObject).
    virtual bool isRestricted() const { return false; }
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- for native code ----
    uint32_t length() const { return length_; }
    // The element at i: a present element, else what the prototype chain
    // has (undefined when nothing has it).
    ScriptValue get(uint32_t i) { return getIndexProperty(i); }
    // Stores v at index i (the length grows past i).
    void set(uint32_t i, ScriptValue v) { setElement(i, v); }
    // Appends at the length; returns the new length.
    uint32_t push(ScriptValue v) { return push(&v, 1); }
    uint32_t push(const ScriptValue* values, uint32_t count);
    // The length rule of script code (shrinking drops elements).
    void setLength(uint32_t n) override;
    uint32_t getLength() override;

    bool isDense() const { return denseStart_ >= 0; }
    bool isSparse() const { return denseStart_ == kSparse; }
    int32_t denseStart() const { return denseStart_; }
    uint32_t denseLength() const { return denseStart_ >= 0 ? dense().length() : 0; }
    uint32_t denseUsed() const { return denseUsed_; }
    uint32_t denseCapacity() const { return dense().capacity(); }
    // Dense slot k (0: a hole); k below denseLength().
    ScriptValue denseAt(uint32_t k) const { return dense().get(k); }
    // The dense values in order (holes are 0), for bulk readers; valid until
    // the next change of the array.
    const ScriptValue* denseValues() const { return dense().data(); }
    // A fresh collected copy of the dense values (holes copied as 0), for an
    // argument area that must not change with the array; null when the
    // dense part is empty. Its length is denseLength().
    ScriptValue* denseValuesCopy() const;
    // Whether the length the script sees is the length field (not an
    // overriding getter of a subclass).
    bool lengthIsOwn();

    // ---- the object protocol ----
    size_t bytesUsed() override;
    // The dense elements, then the dynamic properties.
    void visitReferences(ReferenceVisitor& visitor) override;
    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool deleteKeyProperty(ScriptValue key) override;
    bool hasKeyProperty(ScriptValue key) override;
    bool isKeyEnumerable(ScriptValue key) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool deleteIndexProperty(uint32_t index) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    ScriptObject* asArray() override { return this; }
    TextWriter& printIdentity(TextWriter& writer) override;
    bool lookupOwnProperty(ScriptValue key, ScriptValue* value) override;

    // ---- element operations of the natives ----
    void setElement(uint32_t i, ScriptValue v);
    void makeSparse();
    ScriptValue pop();
    uint32_t unshift(const ScriptValue* values, uint32_t count);
    void insertAt(int32_t index, ScriptValue v);
    ScriptValue removeAt(int32_t index);
    // The dense fast path of splice: null when it does not apply.
    ArrayObject* spliceDense(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* source,
                             uint32_t sourceStart);
    // Appends the elements of source (a shallow copy of its indexes, holes
    // kept as holes) after this array's length.
    void appendArray(ArrayObject* source);
    // Reverses a dense array in place; false when the array is not dense.
    bool reverseDense();
    // Overwrites elements 0 .. n - 1 with values (a sort's rewrite) in one
    // pass over the dense part, when that part starts at 0 and holds every
    // index it spans, n of them or more; false, nothing changed, otherwise.
    bool overwriteWholeDense(const ScriptValue* values, uint32_t n);
    // Removes and returns element 0 of a dense array whose length field is
    // what scripts see; false when that does not apply.
    bool shiftDense(ScriptValue* removed);

    // The array indexes present in this object's own dynamic table that lie
    // in [from, to), ascending (the dense part not included).
    std::vector<uint32_t> sparseIndexes(uint32_t from, uint32_t to);

    // Whether a dense part of length d with p present elements keeps the
    // density rule.
    static bool densityAllows(uint64_t d, uint64_t p) {
        return d <= kSmallDenseLength || (d <= 0x7fffffffu && d <= 4 * p + 4);
    }
    // The array index a key names (an integer 0 .. 2^32 - 1, or the
    // canonical decimal text of 0 .. 2^32 - 2).
    static bool indexOfKey(ScriptValue key, uint32_t* index);

    // Where compiled code finds the dense list, denseStart and the length
    // (vm/exec/CompiledElements.h).
    static constexpr size_t denseOffset();
    static constexpr size_t denseStartOffset();
    static constexpr size_t lengthOffset();
    static constexpr size_t ownLengthOffset();
    static constexpr size_t denseUsedOffset();

private:
    friend class ArrayClass;
    TaggedValueList& dense() { return *reinterpret_cast<TaggedValueList*>(denseBytes_); }
    const TaggedValueList& dense() const { return *reinterpret_cast<const TaggedValueList*>(denseBytes_); }
    // Raises Error 1000 when a list operation was refused.
    void check(bool ok);
    // Appends n holes at the dense end.
    void appendHoles(uint32_t n);
    // The dynamic-table side of the index operations (never back through
    // the key operations, which lead here).
    // Create: interns the text of a large index (a store); Find: looks it
    // up only (a read, a test, a delete).
    enum class KeyUse { Find, Create };
    ScriptValue sparseKey(uint32_t i, KeyUse use);
    void storeSparse(uint32_t i, ScriptValue v);
    ScriptValue sparseGet(uint32_t i);
    bool sparseHas(uint32_t i);
    bool sparseDelete(uint32_t i);
    void deleteDenseElement(uint32_t k);
    void recountDenseUsed();
    bool isLengthKey(ScriptValue key);

    // The dense list, constructed in place so that a sweep can drop the
    // array without touching its (possibly already swept) storage block.
    alignas(TaggedValueList) unsigned char denseBytes_[sizeof(TaggedValueList)];
    int32_t denseStart_ = 0;
    uint32_t denseUsed_ = 0;
    uint32_t length_ = 0;
    // 1 when the length scripts see is the length field (lengthIsOwn),
    // noted when the object is made, for compiled code; 0 also when the
    // traits were not known yet then (compiled code then asks the slower
    // way).
    uint8_t ownLength_ = 0;
};

// The object is not standard-layout (virtual functions), but it has no
// virtual base: the members' offsets are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t ArrayObject::denseOffset() { return offsetof(ArrayObject, denseBytes_); }
constexpr size_t ArrayObject::denseStartOffset() { return offsetof(ArrayObject, denseStart_); }
constexpr size_t ArrayObject::lengthOffset() { return offsetof(ArrayObject, length_); }
constexpr size_t ArrayObject::ownLengthOffset() { return offsetof(ArrayObject, ownLength_); }
constexpr size_t ArrayObject::denseUsedOffset() { return offsetof(ArrayObject, denseUsed_); }
#pragma GCC diagnostic pop

// The restricted form of an instance of a non-dynamic subclass of Array
// (made when the calling code's sealed-array switch is clear): its
// property operations are those of any sealed object, so nothing can be
// stored by name or index (ReferenceError 1056), a name found nowhere on the
// prototype chain is ReferenceError 1069, deleting and testing give false;
// setting the length does nothing, and a splice that would delete from it
// is ReferenceError 1069 naming the start index.
class RestrictedArrayObject final : public ArrayObject {
public:
    RestrictedArrayObject(DispatchTable* vt, ScriptObject* proto) : ArrayObject(vt, proto, 0, 0) {}
    bool isRestricted() const override { return true; }
    ScriptValue getKeyProperty(ScriptValue key) override { return ScriptObject::getKeyProperty(key); }
    void setKeyProperty(ScriptValue key, ScriptValue value) override { ScriptObject::setKeyProperty(key, value); }
    bool deleteKeyProperty(ScriptValue key) override { return ScriptObject::deleteKeyProperty(key); }
    bool hasKeyProperty(ScriptValue key) override { return ScriptObject::hasKeyProperty(key); }
    ScriptValue getIndexProperty(uint32_t index) override { return ScriptObject::getIndexProperty(index); }
    void setIndexProperty(uint32_t index, ScriptValue value) override { ScriptObject::setIndexProperty(index, value); }
    bool deleteIndexProperty(uint32_t index) override { return ScriptObject::deleteIndexProperty(index); }
    bool hasIndexProperty(uint32_t index) override { return ScriptObject::hasIndexProperty(index); }
};

// The array indexes held in the dynamic table of o and of its prototype
// chain that lie in [from, to), ascending and without repeats, together with
// the dense part of every array on that chain: the indexes a walk over a
// sparse array must visit.
std::vector<uint32_t> presentIndexes(ScriptObject* o, uint32_t from, uint32_t to);

}  // namespace tuvo
