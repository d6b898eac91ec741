#include "vm/builtins/ArrayObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/builtins/ArrayClass.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/ReferenceVisitor.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledElements.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

constexpr ScriptValue kHole = 0;
constexpr uint32_t kMaxIndex = 0xffffffffu;

// The dynamic table of o (inline or out of line), or null.
ValueHashtable* dynamicTableOf(ScriptObject* o) {
    if (!o->hasDynamicTable())
        return nullptr;
    if (ValueHashtable* t = o->inlineTable())
        return t->capacityExponent() ? t : nullptr;
    ValueTable* t = o->outOfLineTable();
    return t && t->table.capacityExponent() ? &t->table : nullptr;
}

// Appends the array indexes of the table's keys that lie in [from, to).
void collectTableIndexes(ValueHashtable* t, uint32_t from, uint32_t to, std::vector<uint32_t>& out) {
    bool marked = t->flags() & ValueHashtable::kNotEnumerableKeys;
    uint32_t entries = t->capacityPairs();
    for (uint32_t e = 0; e < entries; ++e) {
        ScriptValue k = t->rawKey(e);
        if (k == 0 || k == kUndefinedValue)
            continue;
        if (marked)
            k &= ~uint64_t(1);
        uint32_t index;
        if (ArrayObject::indexOfKey(k, &index) && index >= from && index < to)
            out.push_back(index);
    }
}

void sortUnique(std::vector<uint32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

void* ArrayObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    Traits* t = it->traits();
    void* mem = ScriptObject::allocate(gcOf(c), t);
    if (t->isDynamic())
        return ::new (mem) ArrayObject(it, c->prototype(), 0, 0);
    if (c->core()->currentCompatibilityFlags()->isSet(kSealedArraySwitch))
        return ::new (mem) ArrayObject(it, c->prototype(), 0, kNoElements);
    return ::new (mem) RestrictedArrayObject(it, c->prototype());
}

ArrayObject::ArrayObject(DispatchTable* vt, ScriptObject* proto, uint32_t capacity, int32_t denseStart)
    : ScriptObject(vt, proto), denseStart_(denseStart) {
    ::new (denseBytes_) TaggedValueList(gcOf(this), capacity);
    // Compiled code reads the dense part of objects with this class word
    // (in this constructor it is ArrayObject's own, also when a restricted
    // object is being made: that one's word differs once it is built).
    __atomic_store_n(&aotArrayClassWord, *reinterpret_cast<const void* const*>(this), __ATOMIC_RELAXED);
    Traits* t = traits();
    ownLength_ = t && t->builtinType() == kBuiltinArray;
}

ArrayObject::~ArrayObject() {
    GC* gc = gcOf(this);
    // In a sweep the storage block may already be gone: leave it to the
    // collector. A reap releases the elements at once.
    if (!gc->isCollecting() && !gc->isDestroying() && !dense().isDestroyed())
        dense().~TaggedValueList();
    denseStart_ = 0;
    denseUsed_ = 0;
    length_ = 0;
}

ScriptValue* ArrayObject::denseValuesCopy() const {
    uint32_t n = denseLength();
    if (n == 0)
        return nullptr;
    // Below 2^27 values: the size cannot overflow.
    auto* copy = static_cast<ScriptValue*>(gcOf(this)->alloc(size_t(n) * sizeof(ScriptValue), AllocWithPointers));
    std::memcpy(copy, dense().data(), size_t(n) * sizeof(ScriptValue));
    return copy;
}

bool ArrayObject::gcTrace(GC* gc, size_t cursor) {
    dense().markStorage(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

void ArrayObject::check(bool ok) {
    if (!ok)
        toplevel()->raiseError(kErrorOutOfMemory);
}

// ---------------------------------------------------------------------------
// Keys

bool ArrayObject::indexOfKey(ScriptValue key, uint32_t* index) {
    if (isIntegerValue(key)) {
        int64_t i = integerPayload(key);
        if (i < 0 || i > int64_t(kMaxIndex))
            return false;
        *index = uint32_t(i);
        return true;
    }
    if (isStringValue(key))
        return stringOf(key)->parseIndex(*index);
    return false;
}

bool ArrayObject::isLengthKey(ScriptValue key) {
    if (!isStringValue(key) || denseStart_ == kNoElements)
        return false;
    String* length = core()->constant(VMCore::kStrLength);
    return stringOf(key) == length || stringOf(key)->equals(length);
}

bool ArrayObject::lengthIsOwn() { return traits()->builtinType() == kBuiltinArray; }

std::vector<uint32_t> ArrayObject::sparseIndexes(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    if (ValueHashtable* t = dynamicTableOf(this)) {
        out.reserve(std::min<uint32_t>(t->count(), to - from));
        collectTableIndexes(t, from, to, out);
    }
    sortUnique(out);
    return out;
}

std::vector<uint32_t> presentIndexes(ScriptObject* o, uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (ScriptObject* p = o; p; p = p->proto()) {
        if (ScriptObject* a = p->asArray()) {
            auto* array = static_cast<ArrayObject*>(a);
            uint32_t s = array->isDense() ? uint32_t(array->denseStart()) : 0;
            uint32_t n = array->denseLength();
            for (uint32_t k = 0; k < n; ++k)
                if (array->denseAt(k) != kHole && s + k >= from && s + k < to)
                    out.push_back(s + k);
        }
        if (ValueHashtable* t = dynamicTableOf(p))
            collectTableIndexes(t, from, to, out);
    }
    sortUnique(out);
    return out;
}

// ---------------------------------------------------------------------------
// Element storage

// Holes are written: the list's slots past its length may hold the null
// value of dropped elements.
void ArrayObject::appendHoles(uint32_t n) {
    if (n)
        check(dense().tryInsert(dense().length(), kHole, n));
}

// The table key of index i: an integer below 2^28, else its interned
// decimal text (kNullValue when looking up a text never interned).
ScriptValue ArrayObject::sparseKey(uint32_t i, KeyUse use) {
    if (i < kMaxIntegerKey)
        return uintToValue(i);
    if (use == KeyUse::Create)
        return stringToValue(core()->internUint(i));
    String* s = nullptr;
    return core()->findInternedUint(i, &s) && s ? stringToValue(s) : kHole;
}

void ArrayObject::storeSparse(uint32_t i, ScriptValue v) {
    if (!hasDynamicTable())
        raiseCannotCreate(core()->internUint(i));
    tablePut(sparseKey(i, KeyUse::Create), v);
}

ScriptValue ArrayObject::sparseGet(uint32_t i) {
    ScriptValue key = sparseKey(i, KeyUse::Find);
    ScriptValue v;
    if (key != kHole && ScriptObject::lookupOwnProperty(key, &v))
        return v;
    ScriptObject* p = proto();
    return p ? p->getIndexProperty(i) : kUndefinedValue;
}

bool ArrayObject::sparseHas(uint32_t i) {
    ScriptValue key = sparseKey(i, KeyUse::Find);
    return key != kHole && hasDynamicTable() && tableContains(key);
}

bool ArrayObject::sparseDelete(uint32_t i) {
    ScriptValue key = sparseKey(i, KeyUse::Find);
    if (key != kHole && hasDynamicTable())
        tableRemove(key);
    return true;
}

void ArrayObject::makeSparse() {
    if (denseStart_ < 0)
        return;
    TaggedValueList& d = dense();
    uint32_t s = uint32_t(denseStart_);
    uint32_t n = d.length();
    for (uint32_t k = 0; k < n; ++k) {
        ScriptValue v = d.get(k);
        if (v != kHole)
            storeSparse(s + k, v);
    }
    d.clear();
    denseStart_ = kSparse;
    denseUsed_ = 0;
}

void ArrayObject::recountDenseUsed() {
    const TaggedValueList& d = dense();
    uint32_t n = d.length(), used = 0;
    const ScriptValue* v = d.data();
    for (uint32_t k = 0; k < n; ++k)
        used += v[k] != kHole;
    denseUsed_ = used;
}

void ArrayObject::setElement(uint32_t i, ScriptValue v) {
    TaggedValueList& d = dense();
    int32_t s = denseStart_;
    uint32_t L = s >= 0 ? d.length() : 0;
    if (s >= 0 && i >= uint32_t(s) && i - uint32_t(s) < L) {
        uint32_t k = i - uint32_t(s);
        if (d.get(k) == kHole)
            ++denseUsed_;
        d.set(k, v);
        return;
    }
    if (i >= 0x80000000u || s < 0) {
        if (s <= kNoElements)
            raiseCannotCreate(core()->internUint(i));
        if (s >= 0)
            makeSparse();
        storeSparse(i, v);
        if (i != kMaxIndex && i >= length_)
            length_ = i + 1;
        return;
    }
    uint32_t start = uint32_t(s);
    if (i == start + L) {
        check(d.tryAdd(v));
    } else if (L == 0) {
        check(d.tryAdd(v));
        denseStart_ = int32_t(i);
    } else if (i < start) {
        uint64_t D = uint64_t(start) + L - i;
        if (!densityAllows(D, uint64_t(denseUsed_) + 1)) {
            makeSparse();
            storeSparse(i, v);
            if (i >= length_)
                length_ = i + 1;
            return;
        }
        if (d.capacity() < D)
            check(d.trySetCapacity(uint32_t(std::min<uint64_t>(D + D / 4, 0x7fffffffu))));
        // Move up as far as the room allows, so that further writes just
        // below fill holes instead of moving the elements again.
        uint32_t m = std::min<uint32_t>(start, d.capacity() - L);
        check(d.tryInsert(0, kHole, m));
        denseStart_ = int32_t(start - m);
        d.set(i - uint32_t(denseStart_), v);
    } else {
        uint64_t D = uint64_t(i) - start + 1;
        if (!densityAllows(D, uint64_t(denseUsed_) + 1)) {
            makeSparse();
            storeSparse(i, v);
            if (i >= length_)
                length_ = i + 1;
            return;
        }
        appendHoles(i - start - L);
        check(d.tryAdd(v));
    }
    ++denseUsed_;
    if (i >= length_)
        length_ = i + 1;
}

void ArrayObject::deleteDenseElement(uint32_t k) {
    TaggedValueList& d = dense();
    if (d.get(k) == kHole)
        return;
    d.set(k, kHole);
    if (--denseUsed_ == 0) {
        d.setLength(0);
        denseStart_ = 0;
        return;
    }
    uint32_t L = d.length();
    if (L > kSmallDenseLength && uint64_t(denseUsed_) * 4 + 4 < L)
        makeSparse();
}

uint32_t ArrayObject::getLength() { return lengthIsOwn() ? length_ : ScriptObject::getLength(); }

void ArrayObject::setLength(uint32_t n) {
    if (denseStart_ == kNoElements || isRestricted())
        return;
    uint32_t old = length_;
    length_ = n;
    TaggedValueList& d = dense();
    if (denseStart_ >= 0) {
        uint32_t s = uint32_t(denseStart_);
        uint32_t L = d.length();
        if (old == 0 && L == 0)
            return;
        if (n < old) {
            if (s < n) {
                if (s + L > n) {
                    d.setLength(n - s);
                    recountDenseUsed();
                    if (denseUsed_ == 0) {
                        d.setLength(0);
                        denseStart_ = 0;
                    }
                }
            } else {
                d.setLength(0);
                denseStart_ = 0;
                denseUsed_ = 0;
            }
        } else if (n > old) {
            uint64_t extent = uint64_t(n) - s;
            if (extent > kSmallDenseLength && !densityAllows(extent, denseUsed_))
                makeSparse();
            else
                appendHoles(uint32_t(extent) - L);
        }
        return;
    }
    if (n >= old)
        return;
    // A few indexes are deleted one by one (pop), many by one pass over the
    // table.
    ValueHashtable* table = dynamicTableOf(this);
    if (!table)
        return;
    if (old - n <= table->count()) {
        for (uint32_t i = n; i < old; ++i)
            sparseDelete(i);
        return;
    }
    for (uint32_t i : sparseIndexes(n, kMaxIndex))
        sparseDelete(i);
}

uint32_t ArrayObject::push(const ScriptValue* values, uint32_t count) {
    if (denseStart_ >= 0 && count) {
        TaggedValueList& d = dense();
        uint32_t s = uint32_t(denseStart_);
        uint32_t L = d.length();
        if (L == 0 && length_ == s) {
            // An empty dense part starts at the length.
        } else if (length_ > s + L || L == 0) {
            uint64_t D = uint64_t(length_) + count - (L == 0 ? 0 : s);
            if (!densityAllows(D, uint64_t(denseUsed_) + count)) {
                makeSparse();
            } else {
                if (L == 0)
                    denseStart_ = 0;
                appendHoles(length_ - uint32_t(denseStart_) - L);
            }
        }
        if (denseStart_ >= 0) {
            if (d.length() == 0)
                denseStart_ = int32_t(length_);
            if (uint64_t(length_) + count > 0x7fffffffu) {
                makeSparse();
            } else {
                check(count == 1 ? d.tryAppend(values[0]) : d.tryInsertValues(d.length(), values, count));
                denseUsed_ += count;
                length_ += count;
                return length_;
            }
        }
    }
    for (uint32_t k = 0; k < count; ++k)
        setElement(length_, values[k]);
    return length_;
}

ScriptValue ArrayObject::pop() {
    if (length_ == 0)
        return kUndefinedValue;
    if (denseStart_ < 0) {
        ScriptValue v = getIndexProperty(length_ - 1);
        setLength(length_ - 1);
        return v;
    }
    TaggedValueList& d = dense();
    uint32_t s = uint32_t(denseStart_), L = d.length();
    ScriptValue v;
    if (L && s + L == length_) {
        v = d.removeLast();
        if (v == kHole)
            v = kUndefinedValue;
        else
            --denseUsed_;
        if (d.length() == 0 || denseUsed_ == 0) {
            d.setLength(0);
            denseStart_ = 0;
        }
    } else {
        v = getIndexProperty(length_ - 1);
    }
    --length_;
    return v;
}

uint32_t ArrayObject::unshift(const ScriptValue* values, uint32_t count) {
    if (count == 0)
        return length_;
    if (uint64_t(length_) + count > kMaxIndex)
        toplevel()->raiseRangeError(kErrorInvalidArrayLength, core()->doubleToString(double(length_) + count));
    if (denseStart_ >= 0) {
        TaggedValueList& d = dense();
        uint32_t s = uint32_t(denseStart_), L = d.length();
        if (s > 0 && L) {
            if (densityAllows(uint64_t(L) + count + s, uint64_t(denseUsed_) + count)) {
                check(d.tryInsert(0, kHole, s));
                denseStart_ = 0;
            } else {
                makeSparse();
            }
        } else if (L == 0) {
            denseStart_ = 0;
        }
        if (denseStart_ >= 0) {
            check(d.tryInsertValues(0, values, count));
            denseUsed_ += count;
            length_ += count;
            return length_;
        }
    }
    if (denseStart_ == kNoElements)
        raiseCannotCreate(core()->internUint(0));
    // Sparse: only the present elements move (holes stay holes).
    std::vector<uint32_t> present = sparseIndexes(0, kMaxIndex);
    for (size_t k = present.size(); k-- > 0;) {
        uint32_t i = present[k];
        if (i >= length_)
            continue;
        ScriptValue v = sparseGet(i);
        sparseDelete(i);
        storeSparse(i + count, v);
    }
    for (uint32_t k = 0; k < count; ++k)
        storeSparse(k, values[k]);
    length_ += count;
    return length_;
}

namespace {
uint32_t relativeIndex(int32_t index, uint32_t length) {
    if (index < 0) {
        int64_t r = int64_t(length) + index;
        return r < 0 ? 0 : uint32_t(r);
    }
    return uint32_t(index) > length ? length : uint32_t(index);
}
}  // namespace

void ArrayObject::insertAt(int32_t index, ScriptValue v) {
    uint32_t i = relativeIndex(index, length_);
    if (denseStart_ >= 0 && length_ < kMaxIndex) {
        TaggedValueList& d = dense();
        uint32_t s = uint32_t(denseStart_), L = d.length();
        if (i >= s && i <= s + L && (L || i == s)) {
            check(d.tryInsert(i - s, v));
            ++denseUsed_;
            ++length_;
            return;
        }
    }
    uint32_t n = length_;
    if (n == kMaxIndex)
        toplevel()->raiseRangeError(kErrorInvalidArrayLength, core()->doubleToString(double(n) + 1));
    // Only present elements move; an index that nothing moves into becomes
    // free.
    std::vector<uint32_t> present = presentIndexes(this, i, n);
    for (size_t k = present.size(); k-- > 0;)
        setIndexProperty(present[k] + 1, getIndexProperty(present[k]));
    for (size_t k = 0; k < present.size(); ++k)
        if (present[k] != i && !(k > 0 && present[k - 1] == present[k] - 1))
            deleteIndexProperty(present[k]);
    setIndexProperty(i, v);
    setLength(n + 1);
}

ScriptValue ArrayObject::removeAt(int32_t index) {
    uint32_t n = length_;
    if (n == 0)
        return kUndefinedValue;
    uint32_t i = relativeIndex(index, n);
    if (denseStart_ >= 0) {
        TaggedValueList& d = dense();
        uint32_t s = uint32_t(denseStart_), L = d.length();
        if (i >= s && i < s + L) {
            ScriptValue v = d.removeAt(i - s);
            if (v == kHole)
                v = kUndefinedValue;
            else
                --denseUsed_;
            --length_;
            if (d.length() == 0 || denseUsed_ == 0) {
                d.setLength(0);
                denseStart_ = 0;
            }
            return v;
        }
    }
    if (i >= n)
        return kUndefinedValue;
    ScriptValue v = getIndexProperty(i);
    std::vector<uint32_t> present = presentIndexes(this, i, n);
    for (uint32_t p : present)
        if (p > i)
            setIndexProperty(p - 1, getIndexProperty(p));
    for (size_t k = 0; k < present.size(); ++k)
        if (!(k + 1 < present.size() && present[k + 1] == present[k] + 1))
            deleteIndexProperty(present[k]);
    setLength(n - 1);
    return v;
}

ArrayObject* ArrayObject::spliceDense(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                      ArrayObject* source, uint32_t sourceStart) {
    if (deleteCount && isRestricted())
        toplevel()->raiseReferenceErrorOn(kErrorPropertyNotFound,
                                          Multiname(core()->publicNamespace(), core()->internUint(start)), traits());
    if (denseStart_ < 0 || (source && (source->denseStart_ != 0)))
        return nullptr;
    TaggedValueList& d = dense();
    uint32_t s = uint32_t(denseStart_), L = d.length();
    if (start < s || uint64_t(start) + deleteCount > uint64_t(s) + L)
        return nullptr;
    // The result: the deleted dense elements.
    ArrayObject* result = ArrayClass::of(toplevel())->createArray(deleteCount);
    if (deleteCount) {
        check(result->dense().tryInsertValues(0, d.data() + (start - s), deleteCount));
        result->recountDenseUsed();
        result->length_ = deleteCount;
        if (result->denseUsed_ == 0) {
            result->dense().setLength(0);
        }
    }
    uint32_t available = source ? source->dense().length() : 0;
    available = sourceStart < available ? available - sourceStart : 0;
    if (insertCount > available)
        insertCount = available;
    if (insertCount)
        check(d.trySpliceFromList(start - s, insertCount, deleteCount, source->dense(), sourceStart));
    else if (deleteCount)
        check(d.trySplice(start - s, 0, deleteCount, nullptr));
    recountDenseUsed();
    length_ = length_ + insertCount - deleteCount;
    if (d.length() == 0 || denseUsed_ == 0) {
        d.setLength(0);
        denseStart_ = 0;
    }
    return result;
}

void ArrayObject::appendArray(ArrayObject* source) {
    uint32_t base = length_;
    uint32_t n = source->getLength();
    if (uint64_t(base) + n > kMaxIndex)
        toplevel()->raiseRangeError(kErrorInvalidArrayLength, core()->doubleToString(double(base) + n));
    if (n == 0)
        return;
    if (denseStart_ >= 0 && source->denseStart_ >= 0 && lengthIsOwn() && source->lengthIsOwn()) {
        TaggedValueList& d = dense();
        const TaggedValueList& sd = source->dense();
        uint32_t s = d.length() ? uint32_t(denseStart_) : 0;
        uint64_t D = uint64_t(base) + (sd.length() ? uint32_t(source->denseStart_) + sd.length() : 0) - s;
        if (sd.length() == 0 || densityAllows(D, uint64_t(denseUsed_) + source->denseUsed_)) {
            if (sd.length()) {
                if (d.length() == 0)
                    denseStart_ = 0;
                appendHoles(base + uint32_t(source->denseStart_) - uint32_t(denseStart_) - d.length());
                check(d.tryAddAll(sd));
                denseUsed_ += source->denseUsed_;
            }
            length_ = base + n;
            return;
        }
        makeSparse();
    }
    // Only the elements present on the source (or its prototypes) are
    // copied: a sparse source of any length costs what it holds.
    for (uint32_t i : presentIndexes(source, 0, n))
        setElement(base + i, source->getIndexProperty(i));
    if (base + n > length_)
        length_ = base + n;
}

bool ArrayObject::overwriteWholeDense(const ScriptValue* values, uint32_t n) {
    if (denseStart_ != 0 || n == 0)
        return false;
    TaggedValueList& d = dense();
    uint32_t L = d.length();
    if (L < n || denseUsed_ != L)
        return false;
    // As many values in as out: no growth, so the splice cannot refuse.
    check(d.trySplice(0, n, n, values));
    return true;
}

bool ArrayObject::reverseDense() {
    if (denseStart_ < 0 || !lengthIsOwn())
        return false;
    TaggedValueList& d = dense();
    uint32_t L = d.length();
    if (L == 0)
        return true;
    // Index j moves to length - 1 - j: the dense part, reversed, starts
    // where the gap after it ended.
    uint32_t gap = length_ - (uint32_t(denseStart_) + L);
    if (gap > 0x7fffffffu - L)
        return false;
    d.reverse();
    denseStart_ = int32_t(gap);
    return true;
}

bool ArrayObject::shiftDense(ScriptValue* removed) {
    if (denseStart_ < 0 || !lengthIsOwn() || length_ == 0)
        return false;
    TaggedValueList& d = dense();
    if (denseStart_ > 0 || d.length() == 0) {
        // Element 0 is missing: what the prototype chain has.
        *removed = getIndexProperty(0);
        if (d.length())
            --denseStart_;
        --length_;
        return true;
    }
    ScriptValue v = d.removeAt(0);
    if (v == kHole)
        v = kUndefinedValue;
    else
        --denseUsed_;
    if (d.length() == 0 || denseUsed_ == 0) {
        d.setLength(0);
        denseStart_ = 0;
    }
    --length_;
    *removed = v;
    return true;
}

// ---------------------------------------------------------------------------
// The object protocol

void ArrayObject::visitReferences(ReferenceVisitor& visitor) {
    visitor.visitValues(this, denseValues(), denseLength());
    ScriptObject::visitReferences(visitor);
}

size_t ArrayObject::bytesUsed() {
    return ScriptObject::bytesUsed() + CollectedList::kHeaderBytes + size_t(dense().capacity()) * 8;
}

ScriptValue ArrayObject::getIndexProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        uint32_t k = index - uint32_t(denseStart_);
        if (index >= uint32_t(denseStart_) && k < dense().length()) {
            ScriptValue v = dense().get(k);
            if (v != kHole)
                return v;
        }
    }
    return sparseGet(index);
}

void ArrayObject::setIndexProperty(uint32_t index, ScriptValue value) { setElement(index, value); }

bool ArrayObject::deleteIndexProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        uint32_t k = index - uint32_t(denseStart_);
        if (index >= uint32_t(denseStart_) && k < dense().length()) {
            deleteDenseElement(k);
            return true;
        }
    }
    // As for any object: a sealed one has no dynamic properties to delete.
    return traits()->isDynamic() && sparseDelete(index);
}

bool ArrayObject::hasIndexProperty(uint32_t index) {
    if (denseStart_ >= 0) {
        uint32_t k = index - uint32_t(denseStart_);
        if (index >= uint32_t(denseStart_) && k < dense().length())
            return dense().get(k) != kHole;
    }
    return sparseHas(index);
}

ScriptValue ArrayObject::getKeyProperty(ScriptValue key) {
    uint32_t index;
    if (indexOfKey(key, &index))
        return getIndexProperty(index);
    if (isLengthKey(key))
        return uintToValue(length_);
    return ScriptObject::getKeyProperty(key);
}

void ArrayObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    uint32_t index;
    if (indexOfKey(key, &index)) {
        setElement(index, value);
        return;
    }
    if (isLengthKey(key)) {
        setLength(uint32_t(core()->valueToInt32(value)));
        return;
    }
    ScriptObject::setKeyProperty(key, value);
}

bool ArrayObject::deleteKeyProperty(ScriptValue key) {
    uint32_t index;
    if (indexOfKey(key, &index))
        return deleteIndexProperty(index);
    return ScriptObject::deleteKeyProperty(key);
}

bool ArrayObject::hasKeyProperty(ScriptValue key) {
    uint32_t index;
    if (indexOfKey(key, &index))
        return hasIndexProperty(index);
    return ScriptObject::hasKeyProperty(key);
}

bool ArrayObject::isKeyEnumerable(ScriptValue key) {
    uint32_t index;
    if (indexOfKey(key, &index))
        return hasIndexProperty(index);
    return ScriptObject::isKeyEnumerable(key);
}

bool ArrayObject::lookupOwnProperty(ScriptValue key, ScriptValue* value) {
    uint32_t index;
    if (denseStart_ >= 0 && indexOfKey(key, &index)) {
        uint32_t k = index - uint32_t(denseStart_);
        if (index >= uint32_t(denseStart_) && k < dense().length()) {
            ScriptValue v = dense().get(k);
            if (v == kHole)
                return false;
            *value = v;
            return true;
        }
    }
    return ScriptObject::lookupOwnProperty(key, value);
}

int32_t ArrayObject::nextNameIndex(int32_t index) {
    if (index < 0)
        return 0;
    uint32_t L = denseLength();
    for (uint32_t p = uint32_t(index) + 1; p <= L; ++p)
        if (dense().get(p - 1) != kHole)
            return int32_t(p);
    uint32_t from = uint32_t(index) > L ? uint32_t(index) - L : 0;
    int32_t next = ScriptObject::nextNameIndex(int32_t(from));
    return next ? next + int32_t(L) : 0;
}

ScriptValue ArrayObject::nextName(int32_t index) {
    uint32_t L = denseLength();
    if (index > 0 && uint32_t(index) <= L)
        return uintToValue(uint32_t(denseStart_) + uint32_t(index) - 1);
    return ScriptObject::nextName(index - int32_t(L));
}

ScriptValue ArrayObject::nextValue(int32_t index) {
    uint32_t L = denseLength();
    if (index > 0 && uint32_t(index) <= L) {
        ScriptValue v = dense().get(uint32_t(index) - 1);
        return v == kHole ? kUndefinedValue : v;
    }
    return ScriptObject::nextValue(index - int32_t(L));
}

TextWriter& ArrayObject::printIdentity(TextWriter& writer) {
    writer.writeCString("[]@").writeHex(toValue());
    return writer;
}

}  // namespace tuvo
