// Array's sort and sortOn: the elements are read once into a value list,
// an array of element positions is sorted by an iterative quicksort (the
// values never move), and the receiver is rewritten in the new order, or
// the sorted positions are returned, or 0 when a unique sort finds two
// equal elements.
//
// Elements that are undefined leave the region to sort and follow the
// sorted ones; holes (indexes the receiver does not have) go last and end
// up deleted. A long sparse receiver is read by its present indexes only,
// so that a length of billions costs what the array holds.
#include <cmath>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayGeneric.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Lengths above this are left unsorted.
constexpr uint32_t kMaxSortLength = 0x0fffffff;
// Compatibility switches of the calling code read by the sort.
constexpr uint32_t kNumericSortSwitch = 6;
constexpr uint32_t kComparatorResultSwitch = 8;
// The position of an entry standing for indexes a walk did not visit.
constexpr uint32_t kUnvisited = 0xffffffffu;

enum class Comparison { Strings, StringsIgnoringCase, Numbers, NumbersLegacy, Function, FunctionLegacy, Fields };

int sign(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

int compareUnits(const String* a, const String* b) {
    int32_t n = std::min(a->length(), b->length());
    for (int32_t i = 0; i < n; ++i) {
        uint32_t x = a->charAt(i), y = b->charAt(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    a->keepAlive();
    b->keepAlive();
    return a->length() < b->length() ? -1 : (a->length() > b->length() ? 1 : 0);
}

// A sort field of sortOn: its interned name and option bits.
struct SortField {
    String* name;
    uint32_t options;
};

class ArraySorter {
public:
    ArraySorter(Toplevel* tl, ScriptValue receiver)
        : tl_(tl),
          core_(tl->core()),
          receiverValue_(receiver),
          receiver_(objectOf(receiver)),
          values_(core_->gc()),
          keys_(core_->gc()),
          elements_(core_->gc()),
          names_(core_->gc()) {
        ArrayObject* array = arrayOf(receiver_);
        if (array && !array->isRestricted())
            plain_ = array;
        CompatibilityFlags* flags = core_->currentCompatibilityFlags();
        numericSwitch_ = !flags || flags->isSet(kNumericSortSwitch);
        comparatorSwitch_ = !flags || flags->isSet(kComparatorResultSwitch);
    }

    // sort's comparison from its option bits (no function).
    void chooseByOptions(uint32_t options) {
        options_ = options;
        if (options & ArrayClass::kNumeric)
            comparison_ = numericSwitch_ ? Comparison::Numbers : Comparison::NumbersLegacy;
        else if (options & ArrayClass::kCaseInsensitive)
            comparison_ = Comparison::StringsIgnoringCase;
        else
            comparison_ = Comparison::Strings;
        descending_ = options & ArrayClass::kDescending;
    }
    void chooseFunction(ScriptObject* f, uint32_t options) {
        options_ = options;
        function_ = f;
        comparison_ = comparatorSwitch_ ? Comparison::Function : Comparison::FunctionLegacy;
        descending_ = options & ArrayClass::kDescending;
    }
    void chooseFields(std::vector<SortField> fields, uint32_t options) {
        options_ = options;
        fields_ = std::move(fields);
        for (const SortField& f : fields_)
            names_.add(stringToValue(f.name));
        comparison_ = Comparison::Fields;
        descending_ = false;
        if (fields_.size() == 1) {
            singleField_ = true;
            chooseByOptions(fields_[0].options);
            options_ = options;
        }
    }

    ScriptValue run();

private:
    void check(bool ok) {
        if (!ok)
            tl_->raiseError(kErrorOutOfMemory);
    }
    bool numeric() const { return comparison_ == Comparison::Numbers || comparison_ == Comparison::NumbersLegacy; }
    // The receiver's element at index: a present element of a plain
    // Array's dense part read from its slots, anything else as the receiver
    // gives it (the prototype chain for a hole).
    ScriptValue elementOf(uint32_t index) {
        if (plain_ && plain_->denseStart() == 0 && index < plain_->denseLength()) {
            ScriptValue v = plain_->denseAt(index);
            if (v != 0)
                return v;
        }
        return receiver_->getIndexProperty(index);
    }
    ScriptValue elementAt(uint32_t entry) const { return singleField_ ? elements_.get(entry) : values_.get(entry); }
    int compare(uint32_t a, uint32_t b) { return descending_ ? compareEntries(b, a) : compareEntries(a, b); }
    int compareEntries(uint32_t a, uint32_t b);
    int compareFields(uint32_t a, uint32_t b);
    enum class KeyCase { AsIs, Upper };
    String* keyString(uint32_t entry, KeyCase keyCase);
    double keyNumber(uint32_t entry);
    double numberArgument(ScriptValue v) {
        return isIntegerValue(v) || isDoubleValue(v) ? numberOf(v) : core_->valueToNumber(v);
    }
    template <class Entry, class Compare>
    static void quicksort(std::vector<Entry>& p, uint32_t lo, uint32_t hi, Compare cmp);
    void sortRegion();
    bool sortByNumberKeys();
    bool collectNumbers(uint32_t count);
    void collect(uint32_t count);

    Toplevel* tl_;
    ExecCore* core_;
    ScriptValue receiverValue_;
    ScriptObject* receiver_;
    // The receiver when it is an Array with the Array's own element
    // operations (not the restricted form), else null.
    ArrayObject* plain_ = nullptr;
    uint32_t options_ = 0;
    Comparison comparison_ = Comparison::Strings;
    bool descending_ = false;
    bool numericSwitch_ = true;
    bool comparatorSwitch_ = true;
    bool singleField_ = false;
    ScriptObject* function_ = nullptr;
    // A compiled (Number, Number):Number comparator is called without
    // boxing; found at the first comparison (where a call would first
    // convert the receiver).
    enum class NumberPair { Unknown, Yes, No };
    NumberPair numberPair_ = NumberPair::Unknown;
    NumberPairCall numberPairCall_;
    std::vector<SortField> fields_;

    // Entry k stands for array index indexes_[k] (kUnvisited: holes a walk
    // skipped). values_: what is compared; elements_: the elements
    // themselves when they differ (single-field sortOn); keys_: the string
    // form of primitive values, made once.
    std::vector<uint32_t> indexes_;
    std::vector<uint32_t> positions_;
    std::vector<double> numbers_;
    TaggedValueList values_;
    TaggedValueList keys_;
    TaggedValueList elements_;
    TaggedValueList names_;  // keeps the field names alive
    uint32_t sortEnd_ = 0;     // D: end of the region to sort
    uint32_t missingStart_ = 0;  // M: start of the holes
};

String* ArraySorter::keyString(uint32_t entry, KeyCase keyCase) {
    bool upper = keyCase == KeyCase::Upper;
    ScriptValue v = values_.get(entry);
    if (isObjectValue(v)) {
        String* s = core_->valueToString(v);
        return upper ? s->toUpperCase(core_) : s;
    }
    ScriptValue k = keys_.get(entry);
    if (k == TaggedValueList::kNullValue) {
        String* s = core_->valueToString(v);
        if (upper)
            s = s->toUpperCase(core_);
        keys_.set(entry, stringToValue(s));
        return s;
    }
    return stringOf(k);
}

double ArraySorter::keyNumber(uint32_t entry) {
    ScriptValue v = values_.get(entry);
    return isObjectValue(v) ? core_->valueToNumber(v) : numbers_[entry];
}

int ArraySorter::compareEntries(uint32_t a, uint32_t b) {
    switch (comparison_) {
    case Comparison::Strings:
        return compareUnits(keyString(a, KeyCase::AsIs), keyString(b, KeyCase::AsIs));
    case Comparison::StringsIgnoringCase:
        return compareUnits(keyString(a, KeyCase::Upper), keyString(b, KeyCase::Upper));
    case Comparison::Numbers:
    case Comparison::NumbersLegacy: {
        ScriptValue x = values_.get(a), y = values_.get(b);
        if (isIntegerValue(x) && isIntegerValue(y)) {
            if (comparison_ == Comparison::Numbers)
                return integerPayload(x) < integerPayload(y) ? -1 : (integerPayload(x) > integerPayload(y) ? 1 : 0);
            return sign(double(int32_t(uint32_t(uint64_t(x) - uint64_t(y)))));
        }
        double dx = keyNumber(a), dy = keyNumber(b);
        double d = dx - dy;
        if (std::isnan(d)) {
            if (std::isnan(dy))
                return std::isnan(dx) ? 0 : -1;
            if (std::isnan(dx))
                return 1;
            return 0;
        }
        return sign(d);
    }
    case Comparison::Function:
    case Comparison::FunctionLegacy: {
        if (numberPair_ == NumberPair::Unknown) {
            // function_ was coerced to Function: every such object is a
            // FunctionObject.
            auto* f = static_cast<FunctionObject*>(function_);
            numberPair_ = f->numberPairCall(receiverValue_, &numberPairCall_) ? NumberPair::Yes : NumberPair::No;
        }
        if (numberPair_ == NumberPair::Yes) {
            // The arguments converted in order, as the body's invoker does.
            double x = numberArgument(values_.get(a));
            double y = numberArgument(values_.get(b));
            double r = numberPairCall_(x, y);
            return comparison_ == Comparison::FunctionLegacy ? sign(std::trunc(r)) : sign(r);
        }
        ScriptValue args[3] = {receiverValue_, values_.get(a), values_.get(b)};
        ScriptValue r = function_->call(2, args);
        if (comparison_ == Comparison::FunctionLegacy && !isIntegerValue(r))
            return sign(std::trunc(core_->valueToNumber(r)));
        if (isIntegerValue(r))
            return integerPayload(r) > 0 ? 1 : (integerPayload(r) < 0 ? -1 : 0);
        return sign(core_->valueToNumber(r));
    }
    case Comparison::Fields:
        return compareFields(a, b);
    }
    return 0;
}

int ArraySorter::compareFields(uint32_t a, uint32_t b) {
    ScriptValue x = values_.get(a), y = values_.get(b);
    bool callDescending = options_ & ArrayClass::kDescending;
    bool xo = isObjectValue(x), yo = isObjectValue(y);
    if (!xo || !yo) {
        int r = xo == yo ? 0 : (xo ? -1 : 1);
        return callDescending ? -r : r;
    }
    for (const SortField& f : fields_) {
        bool desc = f.options & ArrayClass::kDescending;
        ScriptValue vx = tl_->getPublicProperty(x, f.name);
        ScriptValue vy = tl_->getPublicProperty(y, f.name);
        int r = 0;
        if (vx == kUndefinedValue || vy == kUndefinedValue) {
            if (vx != kUndefinedValue) {
                r = -1;
            } else if (vy != kUndefinedValue) {
                r = 1;
            } else {
                auto has = [&](ScriptValue o) {
                    ScriptObject* obj = objectOf(o);
                    Multiname m(core_->publicNamespaces(), f.name);
                    return tl_->findBinding(obj->traits(), m) != 0 || obj->hasKeyProperty(stringToValue(f.name));
                };
                bool hx = has(x), hy = has(y);
                r = hx == hy ? 0 : (hx ? -1 : 1);
            }
        } else if (f.options & ArrayClass::kNumeric) {
            double dx = core_->valueToNumber(vx), dy = core_->valueToNumber(vy);
            if (std::isnan(dx) || std::isnan(dy))
                r = std::isnan(dx) == std::isnan(dy) ? 0 : (std::isnan(dx) ? 1 : -1);
            else
                r = sign(dx - dy);
        } else {
            String* sx = core_->valueToString(vx);
            String* sy = core_->valueToString(vy);
            if (f.options & ArrayClass::kCaseInsensitive) {
                sx = sx->toUpperCase(core_);
                sy = sy->toUpperCase(core_);
            }
            r = compareUnits(sx, sy);
        }
        if (r)
            return desc ? -r : r;
    }
    return 0;
}

// Iterative quicksort of p[lo .. hi] (the order of equal elements is not
// kept); cmp compares two entries as compare() compares the entries they
// stand for. Every form of entry is sorted by these same steps, so that a
// comparator sees the same calls in the same order whatever the form.
template <class Entry, class Compare>
void ArraySorter::quicksort(std::vector<Entry>& p, uint32_t lo, uint32_t hi, Compare entryCompare) {
    struct Range {
        uint32_t lo, hi;
    };
    Range stack[40];
    int depth = 0;
    auto cmp = [&](uint32_t i, uint32_t j) { return entryCompare(p[i], p[j]); };
    for (;;) {
        uint32_t size = hi - lo + 1;
        if (lo >= hi || hi == 0xffffffffu) {
            // Nothing, or one entry.
        } else if (size <= 3) {
            if (cmp(lo, lo + 1) > 0)
                std::swap(p[lo], p[lo + 1]);
            if (size == 3 && cmp(lo + 1, lo + 2) > 0) {
                std::swap(p[lo + 1], p[lo + 2]);
                if (cmp(lo, lo + 1) > 0)
                    std::swap(p[lo], p[lo + 1]);
            }
        } else {
            std::swap(p[lo], p[lo + size / 2]);
            // The pivot stays at lo until the partition ends (the swaps take
            // indexes above it), so a copy of it serves every comparison.
            const Entry pivot = p[lo];
            Entry* e = p.data();
            uint32_t i = lo, j = hi + 1;
            for (;;) {
                do
                    ++i;
                while (i <= hi && entryCompare(e[i], pivot) <= 0);
                do
                    --j;
                while (j > lo && entryCompare(e[j], pivot) >= 0);
                if (j < i)
                    break;
                std::swap(e[i], e[j]);
            }
            std::swap(p[lo], p[j]);
            // The smaller part next, the larger one waits.
            uint32_t leftSize = j - 1 - lo, rightSize = hi - i;
            Range left{lo, j - 1}, right{i, hi};
            Range next = left, wait = right;
            if (!(leftSize < rightSize)) {
                next = right;
                wait = left;
            }
            if (wait.hi != 0xffffffffu && wait.hi > wait.lo && wait.hi - wait.lo + 1 >= 2)
                stack[depth++] = wait;
            lo = next.lo;
            hi = next.hi;
            continue;
        }
        if (depth == 0)
            return;
        Range r = stack[--depth];
        lo = r.lo;
        hi = r.hi;
    }
}

void ArraySorter::sortRegion() {
    if (sortByNumberKeys())
        return;
    quicksort(positions_, 0, sortEnd_ - 1, [this](uint32_t a, uint32_t b) { return compare(a, b); });
}

// Sorts the region by Number keys held beside their entries, when every
// comparison of the region compares two Numbers known before the sort: a
// (Number, Number):Number comparator called without boxing, or the numeric
// sort, over values that are all numbers (an object's conversion runs
// script code at every comparison, so its key is not known in advance).
// The keys then move with their entries, and the partitions read memory in
// order instead of a value word and its boxed double per comparison.
bool ArraySorter::sortByNumberKeys() {
    bool byFunction = comparison_ == Comparison::Function || comparison_ == Comparison::FunctionLegacy;
    if (!byFunction && comparison_ != Comparison::Numbers)
        return false;
    for (uint32_t k = 0; k < sortEnd_; ++k) {
        ScriptValue v = values_.get(positions_[k]);
        if (!isIntegerValue(v) && !isDoubleValue(v))
            return false;
    }
    if (byFunction) {
        // Where the first comparison would find it.
        if (numberPair_ == NumberPair::Unknown) {
            auto* f = static_cast<FunctionObject*>(function_);
            numberPair_ = f->numberPairCall(receiverValue_, &numberPairCall_) ? NumberPair::Yes : NumberPair::No;
        }
        if (numberPair_ != NumberPair::Yes)
            return false;
    }
    struct Keyed {
        double key;
        uint32_t entry;
    };
    std::vector<Keyed> keyed(sortEnd_);
    for (uint32_t k = 0; k < sortEnd_; ++k) {
        uint32_t entry = positions_[k];
        ScriptValue v = values_.get(entry);
        keyed[k] = {byFunction ? numberOf(v) : numbers_[entry], entry};
    }
    // One sort for each comparison and direction, so that the partitions'
    // loops test none of them per comparison; the comparator's body,
    // receiver and environment are the loop's own (they stay alive with the
    // sorter's function).
    auto sortBy = [&](auto compareKeys) {
        if (descending_)
            quicksort(keyed, 0, sortEnd_ - 1,
                      [&](const Keyed& a, const Keyed& b) { return compareKeys(b.key, a.key); });
        else
            quicksort(keyed, 0, sortEnd_ - 1,
                      [&](const Keyed& a, const Keyed& b) { return compareKeys(a.key, b.key); });
    };
    const NumberPairCall call = numberPairCall_;
    if (!byFunction) {
        sortBy([](double x, double y) {
            double d = x - y;
            if (std::isnan(d)) {
                if (std::isnan(y))
                    return std::isnan(x) ? 0 : -1;
                return std::isnan(x) ? 1 : 0;
            }
            return sign(d);
        });
    } else if (comparison_ == Comparison::FunctionLegacy) {
        sortBy([call](double x, double y) { return sign(std::trunc(call(x, y))); });
    } else {
        sortBy([call](double x, double y) { return sign(call(x, y)); });
    }
    for (uint32_t k = 0; k < sortEnd_; ++k)
        positions_[k] = keyed[k].entry;
    return true;
}

// An Array whose dense part holds every index below count, each a number
// (an integer or a double word), is gathered in one pass over its slots:
// no element is undefined or missing, and none can run script when read or
// converted, so the order of reads the general walk keeps cannot show.
bool ArraySorter::collectNumbers(uint32_t count) {
    if (!plain_ || singleField_ || comparison_ == Comparison::Fields || !indexes_.empty() ||
        plain_->denseStart() != 0 || plain_->denseLength() != count || plain_->denseUsed() != count)
        return false;
    const ScriptValue* slots = plain_->denseValues();
    for (uint32_t k = 0; k < count; ++k)
        if (!isIntegerValue(slots[k]) && !isDoubleValue(slots[k]))
            return false;
    check(values_.trySetLength(0) && values_.tryInsertValues(0, slots, count));
    // Only the string comparisons read keys_.
    keys_.setLength(0);
    if (comparison_ == Comparison::Strings || comparison_ == Comparison::StringsIgnoringCase)
        check(keys_.trySetLength(count));
    positions_.resize(count);
    for (uint32_t k = 0; k < count; ++k)
        positions_[k] = k;
    if (numeric()) {
        numbers_.resize(count);
        const ScriptValue* gathered = values_.data();
        for (uint32_t k = 0; k < count; ++k)
            numbers_[k] = numberOf(gathered[k]);
    }
    sortEnd_ = count;
    missingStart_ = count;
    return true;
}

// Reads the count entries from the last to the first: undefined elements
// (and, for sortOn by one field, elements that are no objects) leave the
// region to sort; those the receiver does not have go to the holes.
void ArraySorter::collect(uint32_t count) {
    check(values_.trySetLength(count));
    if (singleField_)
        check(elements_.trySetLength(count));
    keys_.setLength(0);
    check(keys_.trySetLength(count));
    positions_.resize(count);
    bool isNumeric = numeric();
    if (isNumeric)
        numbers_.assign(count, 0.0);
    uint32_t D = count, M = count;
    for (uint32_t k = count; k-- > 0;) {
        positions_[k] = k;
        uint32_t index = indexes_.empty() ? k : indexes_[k];
        ScriptValue element = index == kUnvisited ? kUndefinedValue : elementOf(index);
        bool leaves;
        if (singleField_) {
            elements_.set(k, element);
            leaves = !isObjectValue(element);
            ScriptValue v = leaves ? kUndefinedValue : tl_->getPublicProperty(element, fields_[0].name);
            values_.set(k, v);
            if (isNumeric && !leaves)
                numbers_[k] = core_->valueToNumber(v);
        } else {
            values_.set(k, element);
            if (isNumeric) {
                bool isNumber = isNumberValue(element) || isFloatValue(element);
                double d = core_->valueToNumber(element);
                if (!isNumber && std::isnan(d))
                    tl_->raiseTypeError(kErrorTypeCoercion, tl_->text(element),
                                        tl_->text(core_->builtinTraits(kBuiltinNumber)));
                numbers_[k] = d;
            }
            leaves = element == kUndefinedValue;
        }
        if (!leaves)
            continue;
        --D;
        std::swap(positions_[k], positions_[D]);
        if (index == kUnvisited || !receiver_->hasIndexProperty(index)) {
            --M;
            std::swap(positions_[D], positions_[M]);
        }
    }
    sortEnd_ = D;
    missingStart_ = M;
}

ScriptValue ArraySorter::run() {
    uint32_t length = arrayLengthOf(receiver_);
    if (length == 0 || length > kMaxSortLength)
        return receiverValue_;
    std::vector<uint32_t> present;
    uint32_t count = length;
    // An array whose dense part holds every index below its length is read
    // index by index: its present indexes are all of them, and gathering
    // and ordering them cost more than the reads.
    ArrayObject* array = arrayOf(receiver_);
    bool whole = array && array->denseStart() == 0 && array->denseLength() == length && array->denseUsed() == length;
    bool walk = !whole && walkByPresentIndex(receiver_, length);
    if (walk) {
        // Entries for the present indexes, then at most two standing for
        // the holes (enough for the unique test and the numeric check).
        present = presentIndexes(receiver_, 0, length);
        indexes_ = present;
        uint32_t holes = length - uint32_t(present.size());
        for (uint32_t h = 0; h < holes && h < 2; ++h)
            indexes_.push_back(kUnvisited);
        count = uint32_t(indexes_.size());
    }
    if (!collectNumbers(count))
        collect(count);
    if (sortEnd_ > 1)
        sortRegion();

    if (options_ & ArrayClass::kUniqueSort) {
        for (uint32_t k = 1; k < count; ++k)
            if (compare(positions_[k - 1], positions_[k]) == 0)
                return uintToValue(0);
    }
    if (options_ & ArrayClass::kReturnIndexedArray) {
        ArrayObject* result = ArrayClass::of(tl_)->createArray(length);
        uint32_t visited = 0;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t entry = positions_[k];
            uint32_t index = indexes_.empty() ? entry : indexes_[entry];
            if (index != kUnvisited) {
                result->push(uintToValue(index));
                ++visited;
            }
        }
        if (walk) {
            // The holes a walk skipped, in ascending order.
            size_t next = 0;
            for (uint32_t i = 0; i < length && result->length() < length; ++i) {
                core_->pollInterruptInLoop(tl_, i);
                while (next < present.size() && present[next] < i)
                    ++next;
                if (next < present.size() && present[next] == i)
                    continue;
                result->push(uintToValue(i));
            }
        }
        return result->toValue();
    }
    // Rewrite: the sorted elements and the undefined ones from 0, the holes
    // deleted. An Array that (after the comparisons) still holds every index
    // to be written takes them in one pass over its dense part; the words
    // gathered in order stay held by values_ (or elements_) meanwhile.
    ScriptObject* o = receiver_;
    uint32_t written = 0;
    if (plain_ && missingStart_ > 0) {
        std::vector<ScriptValue> ordered(missingStart_);
        const ScriptValue* gathered = singleField_ ? elements_.data() : values_.data();
        for (uint32_t k = 0; k < missingStart_; ++k)
            ordered[k] = gathered[positions_[k]];
        if (plain_->overwriteWholeDense(ordered.data(), missingStart_))
            written = missingStart_;
    }
    for (uint32_t k = written; k < missingStart_; ++k) {
        uint32_t entry = positions_[k];
        o->setIndexProperty(written++, elementAt(entry));
    }
    if (walk) {
        for (uint32_t i : present)
            if (i >= written)
                o->deleteIndexProperty(i);
    } else {
        for (uint32_t k = written; k < length; ++k) {
            core_->pollInterruptInLoop(tl_, k);
            o->deleteIndexProperty(k);
        }
    }
    return receiverValue_;
}

uint32_t optionsOf(ExecCore* c, ScriptValue v) { return uint32_t(c->valueToInt32(v)); }

bool isNumberArgument(ScriptValue v) { return isNumberValue(v) || isFloatValue(v); }

}  // namespace

ScriptValue native_Array__sort(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    if (!isObjectValue(o))
        return kUndefinedValue;
    Toplevel* tl = env->toplevel();
    ExecCore* c = env->core();
    ScriptObject* args = asObject(argv[2]);
    uint32_t argc = args ? args->getLength() : 0;
    ArraySorter sorter(tl, o);
    if (argc == 0) {
        sorter.chooseByOptions(0);
        return sorter.run();
    }
    ScriptValue first = args->getIndexProperty(0);
    if (isObjectValue(first)) {
        ScriptValue f = tl->builtinClass(kClassFunction)->coerceValue(first);
        uint32_t options = 0;
        if (argc >= 2) {
            ScriptValue second = args->getIndexProperty(1);
            if (!isNumberArgument(second))
                tl->raiseTypeError(kErrorTypeCoercion, tl->text(second), tl->text(c->builtinTraits(kBuiltinNumber)));
            options = optionsOf(c, second);
        }
        sorter.chooseFunction(objectOf(f), options);
    } else if (isNumberArgument(first)) {
        sorter.chooseByOptions(optionsOf(c, first));
    } else {
        tl->raiseTypeError(kErrorTypeCoercion, tl->text(first), tl->text(c->builtinTraits(kBuiltinFunction)));
    }
    return sorter.run();
}

ScriptValue native_Array__sortOn(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    if (!isObjectValue(o))
        return kUndefinedValue;
    Toplevel* tl = env->toplevel();
    ExecCore* c = env->core();
    ScriptValue names = argv[2];
    ScriptValue options = argv[3];
    std::vector<SortField> fields;
    uint32_t callOptions = 0;
    if (isStringValue(names)) {
        callOptions = optionsOf(c, options);
        fields.push_back({c->internString(stringOf(names)), callOptions});
    } else if (ScriptObject* list = isObjectValue(names) ? objectOf(names)->asArray() : nullptr) {
        uint32_t n = list->getLength();
        // A count no sort could use is refused as a script error.
        if (n > kMaxSortLength)
            tl->raiseError(kErrorOutOfMemory);
        ScriptObject* optionList = isObjectValue(options) ? objectOf(options)->asArray() : nullptr;
        bool perField = optionList && optionList->getLength() == n;
        for (uint32_t k = 0; k < n; ++k) {
            String* name = c->internString(c->valueToString(list->getIndexProperty(k)));
            uint32_t bits = 0;
            if (perField)
                bits = optionsOf(c, optionList->getIndexProperty(k));
            else if (!optionList)
                bits = optionsOf(c, options);
            fields.push_back({name, bits});
        }
        if (perField)
            callOptions = n ? fields[0].options : 0;
        else if (!optionList)
            callOptions = optionsOf(c, options);
    }
    ArraySorter sorter(tl, o);
    sorter.chooseFields(std::move(fields), callOptions);
    return sorter.run();
}

}  // namespace tuvo
