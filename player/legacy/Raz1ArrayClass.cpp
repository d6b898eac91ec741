// The legacy Array methods (native class 252): the constructor, push and
// pop, shift and unshift, concat, slice, splice, join and toString, reverse,
// and sort and sortOn with their option bits. They work on any object
// through its "length" and numbered elements, so they serve array-like
// objects too; only the constructor makes an object an Array.
#include <algorithm>
#include <vector>

#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

enum ArrayMethod : uintptr_t {
    kArrayConstructor = 0,
    kArrayPush = 1,
    kArrayPop = 2,
    kArrayConcat = 3,
    kArrayShift = 4,
    kArrayUnshift = 5,
    kArraySlice = 6,
    kArrayJoin = 7,
    kArraySplice = 8,
    kArrayToString = 9,
    kArraySort = 10,
    kArrayReverse = 11,
    kArraySortOn = 12,
};

// The option bits of sort and sortOn.
enum SortOption : int32_t {
    // The bits add up: 18 asks for a numeric sort in descending order.
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUnique = 4,
    kSortReturnIndexes = 8,
    kSortNumeric = 16,
};

// Sorts of more elements than this are refused (their copies alone would
// take gigabytes).
constexpr int32_t kMaxSortedElements = 1 << 29;

bool isArrayObject(Raz1Object* o) { return o && o->kind() == kRaz1KindArray; }

// An element, undefined where there is none.
Raz1Value elementAt(Raz1Object* o, int32_t i) {
    Raz1Value v = Raz1Value::undefined();
    // Set back on failure, so that nothing getElement may have left in v is taken for an element.
    if (!o->getElement(i, &v))
        v = Raz1Value::undefined();
    return v;
}

// A start or end position: negative ones count from the end and stop at 0,
// positive ones stop at the length.
int32_t clampPosition(int32_t v, int32_t length) {
    // With length 5, -2 becomes 3, -9 becomes 0, and 7 becomes 5.
    if (v < 0)
        return std::max(0, length + v);
    return std::min(v, length);
}

Raz1Value arrayJoin(CorePlayer* player, Raz1Object* self, const ZarvelString& separator) {
    ZarvelString out;
    out.assign("", 0);
    // Read once, so the number of pieces is fixed even if converting an element changes the
    // object. A missing element adds the text of undefined.
    int32_t length = self->getLength();
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0)
            out.append(separator);
        ZarvelString piece;
        player->raz1()->toZarvelString(elementAt(self, i), piece);
        out.append(piece);
    }
    return player->raz1()->newString(out.c_str());
}

void arraySlice(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    int32_t length = self->getLength();
    // A missing or undefined start means 0, and a missing or undefined end means the length.
    int32_t start = call.argc < 1 || call.args[0].isUndefined() ? 0 : player->raz1()->toInteger(call.args[0]);
    int32_t end = call.argc >= 2 && !call.args[1].isUndefined() ? player->raz1()->toInteger(call.args[1]) : length;
    start = clampPosition(start, length);
    end = clampPosition(end, length);
    Raz1Object* out = player->raz1()->newArray();
    // An end before the start gives an empty slice, not a negative count. With length 5, a start
    // of -2 alone gives positions 3 to 5 and copies elements 3 and 4.
    int32_t count = std::max(end, start) - start;
    for (int32_t i = 0; i < count; ++i)
        out->setElement(i, elementAt(self, start + i));
    // Set apart from the elements, so that an empty result has a length too.
    out->setLength(count, Raz1Object::MissingLength::Make);
    call.result = Raz1Value::fromObject(out);
}

void arraySplice(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    // Without a usable start nothing is changed and no result is set. An undefined or negative
    // count below is treated the same way.
    if (call.argc < 1 || call.args[0].isUndefined())
        return;
    int32_t length = self->getLength();
    int32_t start = clampPosition(player->raz1()->toInteger(call.args[0]), length);
    // With a start alone, everything from there to the end is removed.
    int32_t count = length - start;
    if (call.argc >= 2) {
        if (call.args[1].isUndefined())
            return;
        count = player->raz1()->toInteger(call.args[1]);
        if (count < 0)
            return;
        count = std::min(count, length - start);
    }
    // The new contents are gathered in full before self is emptied, because they are read from
    // self. For a, b, c, d with start 1, count 2 and a new x, kept becomes a, x, d and removed
    // becomes b, c.
    Raz1Object* kept = player->raz1()->newArray();
    Raz1Object* removed = player->raz1()->newArray();
    for (int32_t i = 0; i < start; ++i)
        kept->push(elementAt(self, i), 0);
    for (int32_t i = 2; i < call.argc; ++i)
        kept->push(call.args[i], 0);
    for (int32_t i = start; i < start + count; ++i)
        removed->push(elementAt(self, i), 0);
    for (int32_t i = start + count; i < length; ++i)
        kept->push(elementAt(self, i), 0);
    // self is emptied and refilled in place, so other references to it see the new contents.
    self->setLength(0, Raz1Object::MissingLength::Skip);
    int32_t keptLength = kept->getLength();
    for (int32_t i = 0; i < keptLength; ++i)
        self->push(elementAt(kept, i), 0);
    call.result = Raz1Value::fromObject(removed);
}

// One field of sortOn: the property compared and its options.
struct LegacySortField {
    Raz1Value name;
    int32_t options;
};

// One run of sort or sortOn: a copy of the elements (kept alive by an
// Array the stack pins), the index array that the quicksort permutes, and
// the comparison.
class LegacyArraySorter {
public:
    LegacyArraySorter(CorePlayer* player, Raz1Object* compareFunction, int32_t options, bool sortOn,
                      std::vector<LegacySortField> fields)
        : player_(player),
          compareFunction_(compareFunction),
          options_(options),
          sortOn_(sortOn),
          fields_(std::move(fields)) {}

    bool load(Raz1Object* self) {
        int32_t count = self->getLength();
        // An object with a negative length sorts as an empty one.
        if (count < 0)
            count = 0;
        if (count > kMaxSortedElements)
            return false;
        pin_ = player_->raz1()->newArray();
        copy_.resize(size_t(count));
        index_.resize(size_t(count));
        // The run works on this snapshot, so a compare function that changes the array does not
        // alter the values being sorted. index_ starts as 0, 1, 2 and so on, and only it is
        // permuted.
        for (int32_t i = 0; i < count; ++i) {
            copy_[size_t(i)] = elementAt(self, i);
            pin_->setElement(i, copy_[size_t(i)]);
            index_[size_t(i)] = uint32_t(i);
        }
        return true;
    }

    // The quicksort over the index array: the first element of a range is
    // its pivot, which decides the order of elements that compare equal.
    // Ranges wait on an explicit stack (a sorted input would otherwise
    // nest as deep as it is long), the lower part first.
    void sort() {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        if (!index_.empty())
            ranges.emplace_back(0, int32_t(index_.size()) - 1);
        while (!ranges.empty()) {
            auto [lo, hi] = ranges.back();
            ranges.pop_back();
            if (lo >= hi)
                continue;
            if (hi - lo == 1) {
                // Swaps only when strictly greater, so two equal elements keep their order.
                if (compareAt(lo, hi) > 0)
                    std::swap(index_[size_t(lo)], index_[size_t(hi)]);
                continue;
            }
            // Sorting 3, 1, 4, 2 takes 3 as pivot. The scans stop at 4 and 2 and swap them, giving
            // 3, 1, 2, 4. They then meet with e on the 2, and swapping it with the pivot gives 2,
            // 1, 3, 4. The pair 2, 1 is put right as a range of its own.
            Raz1Value pivot = valueAt(lo);
            int32_t b = lo + 1;
            int32_t e = hi;
            for (;;) {
                // The bounds b < e and e > lo keep both scans inside the range, whatever a
                // script's compare function answers.
                while (b < e && compare(pivot, valueAt(b)) > 0)
                    ++b;
                while (e > lo && compare(pivot, valueAt(e)) <= 0)
                    --e;
                if (b >= e)
                    break;
                std::swap(index_[size_t(b)], index_[size_t(e)]);
            }
            // e now stands on the last element smaller than the pivot, or on the pivot itself if
            // there is none.
            if (lo != e)
                std::swap(index_[size_t(lo)], index_[size_t(e)]);
            // The pivot at e is in its final place and belongs to neither part. The lower part is
            // pushed last, so it is taken next.
            ranges.emplace_back(e + 1, hi);
            ranges.emplace_back(lo, e - 1);
        }
    }

    void reverse() { std::reverse(index_.begin(), index_.end()); }

    // Whether two sorted neighbours compare equal by the built-in rule.
    bool hasEqualNeighbours() {
        Raz1Object* saved = compareFunction_;
        // compare() would otherwise call the script's function. It is put back before returning.
        compareFunction_ = nullptr;
        bool equal = false;
        for (size_t i = 1; i < index_.size() && !equal; ++i)
            equal = compareAt(int32_t(i - 1), int32_t(i)) == 0;
        compareFunction_ = saved;
        return equal;
    }

    // Gives the old positions in sorted order: 30, 10, 20 sorted as numbers yields 1, 2, 0.
    Raz1Object* indexArray() {
        Raz1Object* out = player_->raz1()->newArray();
        for (uint32_t i : index_)
            out->push(Raz1Value::fromSmallInt(int32_t(i)), 0);
        return out;
    }

    void writeBack(Raz1Object* self) {
        // Elements already in place are skipped. The others come from the copy, so an earlier
        // write cannot spoil a later read.
        for (size_t i = 0; i < index_.size(); ++i)
            if (index_[i] != i)
                self->setElement(int32_t(i), copy_[index_[i]]);
    }

private:
    Raz1Value valueAt(int32_t position) const { return copy_[index_[size_t(position)]]; }
    int32_t compareAt(int32_t a, int32_t b) { return compare(valueAt(a), valueAt(b)); }

    // A positive result puts a after b.
    int32_t compare(Raz1Value a, Raz1Value b) {
        if (compareFunction_) {
            Raz1Value args[2] = {a, b};
            Raz1Value r = player_->raz1()->callMethod(compareFunction_, Raz1Value::undefined(), 2, args);
            player_->raz1()->processActionQueues(0);
            double d = player_->raz1()->toNumber(r);
            // A result that converts to NaN fails both tests and counts as equal.
            return d > 0 ? 1 : d < 0 ? -1 : 0;
        }
        if (!sortOn_)
            return compareValues(a, b, options_);
        Raz1Object* oa = a.object();
        Raz1Object* ob = b.object();
        // If either element is not an object, the two are compared whole, under the first field's
        // options.
        if (!oa || !ob)
            return compareValues(a, b, fields_.empty() ? 0 : fields_[0].options);
        for (const LegacySortField& field : fields_) {
            Raz1Value va = Raz1Value::undefined(), vb = Raz1Value::undefined();
            bool hasA = player_->raz1()->getMember(oa, field.name, &va, 0, nullptr);
            bool hasB = player_->raz1()->getMember(ob, field.name, &vb, 0, nullptr);
            // A field that both lack decides nothing. If only one lacks it, undefined stands in
            // for the missing value.
            if (!hasA && !hasB)
                continue;
            int32_t r = compareValues(hasA ? va : Raz1Value::undefined(), hasB ? vb : Raz1Value::undefined(),
                                      field.options);
            // The first field that differs decides; later ones only break ties.
            if (r)
                return r;
        }
        return 0;
    }

    int32_t compareValues(Raz1Value a, Raz1Value b, int32_t options) {
        int32_t r;
        // The numeric bit works only between two numbers. Without it, or with a string on either
        // side, the texts are compared, and 10 comes before 9. NaN counts as equal to every
        // number.
        if ((options & kSortNumeric) && a.isNumber() && b.isNumber()) {
            double x = a.numberValue(), y = b.numberValue();
            r = x < y ? -1 : x > y ? 1 : 0;
        } else {
            r = compareTexts(player_->raz1()->toStringValue(a).string(), player_->raz1()->toStringValue(b).string(),
                             options & kSortCaseInsensitive);
        }
        // Only the per-field options list of sortOn still carries this bit here. Elsewhere it was
        // taken out, and the whole order is reversed at the end instead.
        return (options & kSortDescending) ? -r : r;
    }

    static int32_t compareTexts(const WideString* a, const WideString* b, bool ignoreCase) {
        int32_t la = a ? a->length() : 0, lb = b ? b->length() : 0;
        for (int32_t i = 0; i < la && i < lb; ++i) {
            // Compared by character unit, so Z comes before a unless case is ignored.
            uint32_t ca = a->chars()[i], cb = b->chars()[i];
            if (ignoreCase) {
                ca = toUpperCaseUnit(ca);
                cb = toUpperCaseUnit(cb);
            }
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        // When one text begins with the other, the shorter comes first: ab before abc.
        return la < lb ? -1 : la > lb ? 1 : 0;
    }

    CorePlayer* player_;
    Raz1Object* compareFunction_;
    int32_t options_;
    bool sortOn_;
    std::vector<LegacySortField> fields_;
    Raz1Object* pin_ = nullptr;
    std::vector<Raz1Value> copy_;
    std::vector<uint32_t> index_;
};

// Runs a sorter on self with the descending bit applied at the end.
void runSort(Raz1NativeCall& call, Raz1Object* self, LegacyArraySorter& sorter, int32_t options, bool descending) {
    // Too many elements: self stays as it is and no result is set.
    if (!sorter.load(self))
        return;
    sorter.sort();
    // Reversing the finished order also turns round elements that compare equal.
    if (descending)
        sorter.reverse();
    // Checked before anything is written, so on a duplicate the caller gets 0 and self keeps its
    // old order.
    if ((options & kSortUnique) && sorter.hasEqualNeighbours()) {
        call.result = Raz1Value::fromSmallInt(0);
        return;
    }
    if (options & kSortReturnIndexes) {
        call.result = Raz1Value::fromObject(sorter.indexArray());
        return;
    }
    sorter.writeBack(self);
    call.result = call.thisValue;
}

void sortMethod(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    Raz1Object* compareFunction = nullptr;
    int32_t options = 0;
    if (call.argc >= 1) {
        // The first argument may be a compare function or the option number. Anything else ends
        // the call with nothing sorted.
        Raz1Value first = call.args[0].resolved();
        if (first.isObject())
            compareFunction = first.object();
        else if (first.isNumber())
            options = player->raz1()->toInteger(first);
        else
            return;
        // A number in second place replaces options given in the first.
        if (call.argc >= 2 && call.args[1].isNumber())
            options = player->raz1()->toInteger(call.args[1]);
    }
    // Descending is split off so that it is not applied twice, in the comparison and by the
    // reversal. 18 becomes 16 plus the flag.
    bool descending = options & kSortDescending;
    options &= ~kSortDescending;
    LegacyArraySorter sorter(player, compareFunction, options, false, {});
    runSort(call, self, sorter, options, descending);
}

void sortOnMethod(Raz1NativeCall& call, Raz1Object* self) {
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    auto fieldName = [&](Raz1Value v) { return player->raz1()->toInternedString(player->raz1()->toStringValue(v)); };
    std::vector<LegacySortField> fields;
    int32_t options = 0;
    bool descending = false;
    Raz1Value first = call.args[0].resolved();
    Raz1Value second = call.arg(1).resolved();
    if (isArrayObject(first.object())) {
        Raz1Object* names = first.object();
        int32_t n = std::max(0, names->getLength());
        for (int32_t i = 0; i < n; ++i)
            fields.push_back({fieldName(elementAt(names, i)), 0});
        if (call.argc >= 2 && second.isObject()) {
            Raz1Object* list = second.object();
            // An options list counts only if it has one entry for each name; otherwise all fields
            // keep 0.
            if (isArrayObject(list) && list->getLength() == n) {
                for (int32_t i = 0; i < n; ++i)
                    fields[size_t(i)].options = player->raz1()->toInteger(elementAt(list, i));
                // The unique and return-indexes bits of the whole run come from the first field.
                // Descending stays with each field here, so the final reversal is not asked for.
                if (n > 0)
                    options = fields[0].options & ~kSortDescending;
            }
        } else if (call.argc >= 2) {
            // One number serves all fields, and its descending bit reverses the whole result.
            int32_t all = player->raz1()->toInteger(second);
            for (LegacySortField& f : fields)
                f.options = all & ~kSortDescending;
            options = all & ~kSortDescending;
            descending = all & kSortDescending;
        }
    } else if (!first.isObject()) {
        fields.push_back({fieldName(first), 0});
        if (call.argc >= 2 && second.isNumber()) {
            int32_t all = player->raz1()->toInteger(second);
            fields[0].options = all & ~kSortDescending;
            options = all & ~kSortDescending;
            descending = all & kSortDescending;
        }
    }
    // An object that is not an Array as first argument leaves fields empty. Object elements then
    // all compare equal and keep their order.
    LegacyArraySorter sorter(player, nullptr, options, true, std::move(fields));
    runSort(call, self, sorter, options, descending);
}

void arrayConstruct(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Object* self;
    // Under construction the given object itself becomes the Array; a plain call makes a new one
    // and returns it.
    if (call.isConstruct) {
        self = call.thisValue.object();
        if (!isPlainNativeReceiver(self))
            return;
    } else {
        self = player->raz1()->newArray();
        call.result = Raz1Value::fromObject(self);
    }
    self->setKind(kRaz1KindArray);
    // A single number is a length, not an element: 3 alone gives length 3, while 3 and 4 give two
    // elements.
    if (call.argc == 1 && call.args[0].isNumber()) {
        self->setLength(player->raz1()->toInteger(call.args[0]), Raz1Object::MissingLength::Make);
        return;
    }
    // The length is in place before the pushes, so they start from an empty array whatever the
    // object held as its length.
    self->setLength(0, Raz1Object::MissingLength::Make);
    for (int32_t i = 0; i < call.argc; ++i)
        self->push(call.args[i], 0);
}

}  // namespace

void raz1DispatchArray(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    // Handled ahead of the check below, because a plain call makes its own array and needs no
    // object as this.
    if (call.methodNumber == kArrayConstructor) {
        arrayConstruct(call);
        return;
    }
    Raz1Object* self = call.thisValue.object();
    if (!self)
        return;
    switch (call.methodNumber) {
    case kArrayPush:
        for (int32_t i = 0; i < call.argc; ++i)
            self->push(call.args[i], 0);
        call.result = player->raz1()->newNumber(self->getLength());
        return;
    case kArrayPop: {
        Raz1Value v = Raz1Value::undefined();
        // If nothing could be popped, the result is left as it was.
        if (self->pop(&v))
            call.result = v;
        return;
    }
    case kArrayConcat: {
        Raz1Object* out = player->raz1()->newArray();
        int32_t length = self->getLength();
        for (int32_t i = 0; i < length; ++i)
            out->push(elementAt(self, i), 0);
        for (int32_t a = 0; a < call.argc; ++a) {
            Raz1Object* list = call.args[a].object();
            // Only real Arrays are spread, and by one level. 1 joined with the list 2, [3] and
            // with 4 gives 1, 2, [3], 4. An array-like object goes in whole, though self is spread
            // whatever its kind.
            if (!isArrayObject(list)) {
                out->push(call.args[a], 0);
                continue;
            }
            int32_t n = list->getLength();
            for (int32_t i = 0; i < n; ++i)
                out->push(elementAt(list, i), 0);
        }
        call.result = Raz1Value::fromObject(out);
        return;
    }
    case kArrayShift: {
        if (self->getLength() <= 0)
            return;
        // Read first, since the shift moves the other elements down over it.
        call.result = elementAt(self, 0);
        self->shiftElements(-1);
        return;
    }
    case kArrayUnshift:
        if (call.argc > 0) {
            // Opens a gap at the front that the arguments fill in their own order: a and b before
            // c give a, b, c.
            self->shiftElements(call.argc);
            for (int32_t i = 0; i < call.argc; ++i)
                self->setElement(i, call.args[i]);
        }
        call.result = player->raz1()->newNumber(self->getLength());
        return;
    case kArraySlice:
        arraySlice(call, self);
        return;
    case kArrayJoin: {
        ZarvelString separator;
        // Only a missing argument means a comma. An undefined one is converted to text and used as
        // the separator.
        if (call.argc >= 1)
            player->raz1()->toZarvelString(call.args[0], separator);
        else
            separator.assign(",", 1);
        call.result = arrayJoin(player, self, separator);
        return;
    }
    case kArraySplice:
        arraySplice(call, self);
        return;
    case kArraySort:
        sortMethod(call, self);
        return;
    case kArrayReverse: {
        int32_t length = self->getLength();
        // Half the length is enough: with 5 elements, 0 and 4 then 1 and 3 change places and the
        // middle stays. Both values are read before either is written, and a missing one is
        // written as undefined.
        for (int32_t i = 0; i < length / 2; ++i) {
            Raz1Value low = elementAt(self, i);
            Raz1Value high = elementAt(self, length - 1 - i);
            self->setElement(i, high);
            self->setElement(length - 1 - i, low);
        }
        call.result = call.thisValue;
        return;
    }
    case kArraySortOn:
        sortOnMethod(call, self);
        return;
    // kArrayToString ends here, as does a number without a case of its own: the elements joined by
    // commas.
    default: {
        ZarvelString comma;
        comma.assign(",", 1);
        call.result = arrayJoin(player, self, comma);
        return;
    }
    }
}

}  // namespace tuvo
