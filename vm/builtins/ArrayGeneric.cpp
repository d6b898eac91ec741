/*
 * Implements the Array operations for any script object, not just real Arrays. Most operations
 * read the length once, then try a fast path: a dense operation of ArrayObject, or a walk over
 * only the indexes that exist when the span is long. Otherwise they visit each index in turn,
 * polling for interrupts. Those that change the object move its elements first and set the length
 * last. Index arguments pass through relativeIndex, so later code can rely on them lying between 0
 * and the length.
 */
#include "vm/builtins/ArrayGeneric.h"

#include <cmath>
#include <vector>

#include "vm/builtins/ArrayClass.h"
#include "vm/core/BuiltinType.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Serves as the greatest length an array may have: concat and splice raise a RangeError rather
// than go past it.
constexpr uint32_t kMaxIndex = 0xffffffffu;

// Gives null for an object that is not an Array, which callers use as the test. The argument
// itself must not be null.
ArrayObject* arrayOf(ScriptObject* o) { return static_cast<ArrayObject*>(o->asArray()); }

bool strictlyEqual(ExecCore* c, ScriptValue a, ScriptValue b) { return c->strictEquals(a, b) == kTrueValue; }

// An index argument made relative to the length: ToInteger, negative from
// the end (clamped to 0), at most the length; NaN gives 0.
uint32_t relativeIndex(double d, uint32_t length) {
    // NaN must leave first: it passes both comparisons below, and converting it to an integer is
    // undefined.
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (d < 0) {
        // With length 5, -2 becomes 3, while -9 becomes -4 and is clamped to 0.
        d += length;
        return d < 0 ? 0 : uint32_t(d);
    }
    // Comparing before the cast keeps it in range, so infinity gives the length.
    return d > length ? length : uint32_t(d);
}

// Takes a double because the lengths reported here, such as 4294967296, do not fit 32 bits.
[[noreturn]] void raiseBadLength(Toplevel* tl, double length) {
    tl->raiseRangeError(kErrorInvalidArrayLength, tl->core()->doubleToString(length));
}

// Reads the elements at `indexes` (ascending), deletes them all, then
// writes each at to(index). The values wait in a list of the heap, where
// the collector sees them.
template <class To>
void relocate(ScriptObject* o, const std::vector<uint32_t>& indexes, To to) {
    // The three passes must stay apart. A target index may be the source of another element, so
    // all values are read before anything changes. Deleting before writing leaves a hole at each
    // source that is no element's target.
    TaggedValueList values(gcOf(o), uint32_t(indexes.size()));
    for (uint32_t i : indexes)
        values.add(o->getIndexProperty(i));
    for (uint32_t i : indexes)
        o->deleteIndexProperty(i);
    for (size_t k = 0; k < indexes.size(); ++k)
        o->setIndexProperty(to(indexes[k]), values.get(uint32_t(k)));
}

// The arguments held by an argument array (the rest array of the script
// half).
uint32_t argumentCount(ScriptObject* args) { return args ? args->getLength() : 0; }
// Past the end, or with no argument array, the result is undefined, so callers need not check the
// count first.
ScriptValue argumentAt(ScriptObject* args, uint32_t i) {
    return args && i < args->getLength() ? args->getIndexProperty(i) : kUndefinedValue;
}

}  // namespace

uint32_t arrayLengthOf(ScriptObject* o) { return o->getLength(); }

void setArrayLengthOf(ScriptObject* o, uint32_t n) {
    if (ArrayObject* a = arrayOf(o)) {
        // Both calls are qualified, so neither is redirected to an override: lengthIsOwn alone
        // decides which implementation stores the length.
        if (a->lengthIsOwn())
            a->ArrayObject::setLength(n);
        else
            a->ScriptObject::setLength(n);
        return;
    }
    o->setLength(n);
}

bool walkByPresentIndex(ScriptObject* o, uint64_t span) {
    // The walk pays off on long sparse spans: three elements in a length of a billion cost three
    // steps, not a billion. Short spans stay with the plain loop.
    if (span < kArrayWalkThreshold)
        return false;
    // The whole prototype chain has to consist of Arrays and plain Objects. A single object of
    // another kind sends the caller to the loop that asks for every index.
    for (ScriptObject* p = o; p; p = p->proto())
        if (!p->asArray() && p->traits()->builtinType() != kBuiltinObject)
            return false;
    return true;
}

ScriptValue arrayPop(Toplevel*, ScriptValue value) {
    ScriptObject* o = asObject(value);
    if (!o)
        return kUndefinedValue;
    ArrayObject* a = arrayOf(o);
    if (a && a->lengthIsOwn())
        return a->pop();
    uint32_t n = arrayLengthOf(o);
    // Without this exit n - 1 would wrap to 4294967295. The length is still written, even when it
    // reads as 0 already.
    if (n == 0) {
        setArrayLengthOf(o, 0);
        return kUndefinedValue;
    }
    // The value is read before its index is deleted; afterwards it would be gone.
    ScriptValue v = o->getIndexProperty(n - 1);
    o->deleteIndexProperty(n - 1);
    setArrayLengthOf(o, n - 1);
    return v;
}

ScriptValue arrayReverse(Toplevel* tl, ScriptValue value) {
    ScriptObject* o = asObject(value);
    if (!o)
        return value;
    ArrayObject* a = arrayOf(o);
    // A false result means the elements were not reversed, and the general paths below take over.
    if (a && a->reverseDense())
        return value;
    uint32_t n = arrayLengthOf(o);
    if (n < 2)
        return value;
    if (walkByPresentIndex(o, n)) {
        // With n = 10 the element at 2 moves to 7 and the one at 7 to 2. If 7 was a hole, 2
        // becomes one.
        relocate(o, presentIndexes(o, 0, n), [n](uint32_t i) { return n - 1 - i; });
        return value;
    }
    // The two indexes meet in the middle, so an odd count leaves its centre element alone. n is at
    // least 2 here, so n - 1 cannot wrap.
    for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
        tl->core()->pollInterruptInLoop(tl, i);
        ScriptValue front = o->getIndexProperty(i);
        ScriptValue back = o->getIndexProperty(j);
        o->setIndexProperty(i, back);
        o->setIndexProperty(j, front);
    }
    return value;
}

ArrayObject* arrayConcat(Toplevel* tl, ScriptValue value, ScriptObject* args) {
    ScriptObject* o = asObject(value);
    ArrayObject* receiver = o ? arrayOf(o) : nullptr;
    uint32_t count = argumentCount(args);
    // Room for what the sources hold densely, never for their lengths: a
    // sparse source may claim billions of elements it does not have.
    uint64_t room = receiver ? receiver->denseLength() : 0;
    for (uint32_t k = 0; k < count; ++k) {
        ScriptValue v = argumentAt(args, k);
        ScriptObject* ao = asObject(v);
        // An Array counts its dense elements, anything else counts as one value.
        room += ao && ao->asArray() ? arrayOf(ao)->denseLength() : 1;
    }
    // The room is only a starting size, capped at 1048576 elements; a longer result grows as it is
    // filled.
    ArrayObject* result = ArrayClass::of(tl)->createArray(uint32_t(std::min<uint64_t>(room, 1u << 20)));
    if (receiver)
        result->appendArray(receiver);
    for (uint32_t k = 0; k < count; ++k) {
        ScriptValue v = argumentAt(args, k);
        ScriptObject* ao = asObject(v);
        // Array arguments are opened one level only: [1] with the argument [2, [3]] gives [1, 2,
        // [3]].
        if (ao && ao->asArray()) {
            result->appendArray(arrayOf(ao));
        } else {
            // At this length one more element would need a length of 4294967296, so the error
            // comes before the push.
            if (result->length() == kMaxIndex)
                raiseBadLength(tl, double(kMaxIndex) + 1);
            result->push(v);
        }
    }
    return result;
}

ScriptValue arrayShift(Toplevel* tl, ScriptValue value) {
    ScriptObject* o = asObject(value);
    if (!o)
        return kUndefinedValue;
    ScriptValue removed;
    // shiftDense reports whether it did the whole job, length included; only then does removed
    // hold the answer.
    if (ArrayObject* a = arrayOf(o))
        if (a->shiftDense(&removed))
            return removed;
    uint32_t n = arrayLengthOf(o);
    if (n == 0) {
        setArrayLengthOf(o, 0);
        return kUndefinedValue;
    }
    removed = o->getIndexProperty(0);
    if (walkByPresentIndex(o, n)) {
        // Index 0 is not among the indexes relocated below. If index 1 is a hole nothing would
        // overwrite it, and the removed element would stay in place.
        o->deleteIndexProperty(0);
        relocate(o, presentIndexes(o, 1, n), [](uint32_t i) { return i - 1; });
    } else {
        // Going upwards, each element is read before its place is overwritten. With n = 4, 1, 2
        // and 3 move to 0, 1 and 2, and the leftover copy at 3 is then deleted.
        for (uint32_t i = 1; i < n; ++i) {
            tl->core()->pollInterruptInLoop(tl, i);
            o->setIndexProperty(i - 1, o->getIndexProperty(i));
        }
        o->deleteIndexProperty(n - 1);
    }
    setArrayLengthOf(o, n - 1);
    return removed;
}

ArrayObject* arraySlice(Toplevel* tl, ScriptValue value, double startArg, double endArg) {
    ScriptObject* o = asObject(value);
    if (!o)
        return nullptr;
    uint32_t n = arrayLengthOf(o);
    uint32_t start = relativeIndex(startArg, n);
    uint32_t end = relativeIndex(endArg, n);
    // An end at or before the start gives an empty array rather than a wrapped count.
    uint32_t count = end > start ? end - start : 0;
    ArrayClass* cls = ArrayClass::of(tl);
    if (walkByPresentIndex(o, count)) {
        ArrayObject* r = cls->createArray();
        for (uint32_t i : presentIndexes(o, start, end))
            r->setElement(i - start, o->getIndexProperty(i));
        // Holes at the end of the range set no element, so the length has to be set explicitly to
        // cover them.
        r->ArrayObject::setLength(count);
        return r;
    }
    ArrayObject* r = cls->createArray(count);
    for (uint32_t i = start; i < end; ++i) {
        tl->core()->pollInterruptInLoop(tl, i);
        r->push(o->getIndexProperty(i));
    }
    return r;
}

uint32_t arrayUnshift(Toplevel* tl, ScriptValue value, ScriptObject* args) {
    ScriptObject* o = asObject(value);
    ArrayObject* a = o ? arrayOf(o) : nullptr;
    // Only Arrays are changed. Another object just reports its current length, and null gives 0.
    if (!a)
        return o ? arrayLengthOf(o) : 0;
    uint32_t count = argumentCount(args);
    if (count == 0)
        return a->length();
    // unshift needs the values side by side in memory, so they are gathered in scratch memory that
    // is given back when the scope ends. The count is widened before multiplying so that the byte
    // size does not overflow 32 bits.
    ScratchScope scratch(tl->core()->gc(), size_t(count) * sizeof(ScriptValue));
    auto* values = static_cast<ScriptValue*>(scratch.memory());
    for (uint32_t k = 0; k < count; ++k)
        values[k] = argumentAt(args, k);
    return a->unshift(values, count);
}

ArrayObject* arraySplice(Toplevel* tl, ScriptValue value, ScriptObject* args) {
    ScriptObject* o = asObject(value);
    uint32_t argc = argumentCount(args);
    // args holds the start, the delete count and then the values to insert. With no arguments
    // nothing is removed and the result is null, not an empty array.
    if (!o || argc == 0)
        return nullptr;
    ExecCore* c = tl->core();
    uint32_t n = arrayLengthOf(o);
    uint32_t start = relativeIndex(c->valueToNumber(argumentAt(args, 0)), n);
    // With only a start given, everything from there to the end is removed.
    uint32_t deleteCount = n - start;
    if (argc >= 2) {
        ScriptValue dv = argumentAt(args, 1);
        double d = c->valueToNumber(dv);
        uint32_t u = std::isnan(d) || std::trunc(d) < 0 ? 0 : uint32_t(c->valueToInt32(dv));
        // With n = 5 and start = 3, a request to delete 10 is cut to 2. This keeps start +
        // deleteCount within n, which the steps below depend on.
        deleteCount = std::min(u, n - start);
    }
    uint32_t insertCount = argc > 2 ? argc - 2 : 0;
    // Computed in 64 bits and checked before the first change, so a length that is too large
    // raises the error with the elements untouched.
    uint64_t newLength = uint64_t(n) + insertCount - deleteCount;
    if (newLength > kMaxIndex)
        raiseBadLength(tl, double(newLength));
    if (ArrayObject* a = arrayOf(o)) {
        ArrayObject* source = args->asArray() ? arrayOf(args) : nullptr;
        // The final 2 skips the start and delete count in the argument array. A null result means
        // the dense path did not apply.
        if (source)
            if (ArrayObject* r = a->spliceDense(start, insertCount, deleteCount, source, 2))
                return r;
    }
    ArrayClass* cls = ArrayClass::of(tl);
    ArrayObject* result;
    uint32_t tailStart = start + deleteCount;
    if (walkByPresentIndex(o, n - start)) {
        result = cls->createArray();
        std::vector<uint32_t> present = presentIndexes(o, start, n);
        std::vector<uint32_t> tail;
        for (uint32_t i : present) {
            // Removed elements go to the result at positions counted from start, holes kept. Later
            // ones are only noted, to be moved together below.
            if (i < tailStart) {
                result->setElement(i - start, o->getIndexProperty(i));
                o->deleteIndexProperty(i);
            } else {
                tail.push_back(i);
            }
        }
        result->ArrayObject::setLength(deleteCount);
        // Signed, since the tail can move either way: inserting 1 and deleting 3 gives -2, taking
        // index 7 to 5.
        int64_t shift = int64_t(insertCount) - int64_t(deleteCount);
        relocate(o, tail, [shift](uint32_t i) { return uint32_t(int64_t(i) + shift); });
    } else {
        result = cls->createArray(deleteCount);
        for (uint32_t i = 0; i < deleteCount; ++i) {
            c->pollInterruptInLoop(tl, i);
            result->push(o->getIndexProperty(start + i));
        }
        // The tail moves down, so it is copied upwards from its start. With n = 6, start = 1, 3
        // deleted and 1 inserted, 4 and 5 move to 2 and 3, and the old 4 and 5 are then deleted.
        if (insertCount < deleteCount) {
            uint32_t by = deleteCount - insertCount;
            for (uint32_t k = tailStart; k < n; ++k) {
                c->pollInterruptInLoop(tl, k);
                o->setIndexProperty(k - by, o->getIndexProperty(k));
            }
            for (uint32_t k = n - by; k < n; ++k) {
                c->pollInterruptInLoop(tl, k);
                o->deleteIndexProperty(k);
            }
        } else if (insertCount > deleteCount) {
            uint32_t by = insertCount - deleteCount;
            // The tail moves up, so it is copied from the end backwards; the other direction would
            // overwrite elements not yet read. With n = 4, tailStart = 1 and by = 2, 3, 2 and 1
            // move to 5, 4 and 3.
            for (uint32_t k = n; k-- > tailStart;) {
                c->pollInterruptInLoop(tl, k);
                o->setIndexProperty(k + by, o->getIndexProperty(k));
            }
        }
    }
    // The new values go in last, once the removed elements are saved in the result and the tail
    // has left the gap.
    for (uint32_t i = 0; i < insertCount; ++i)
        o->setIndexProperty(start + i, argumentAt(args, 2 + i));
    setArrayLengthOf(o, uint32_t(newLength));
    return result;
}

int32_t arrayIndexOf(Toplevel* tl, ScriptValue value, ScriptValue search, int32_t fromArg) {
    ScriptObject* o = asObject(value);
    if (!o)
        return -1;
    ExecCore* c = tl->core();
    uint32_t n = arrayLengthOf(o);
    uint32_t from = relativeIndex(double(fromArg), n);
    if (walkByPresentIndex(o, n - from)) {
        // A missing index reads undefined: the first one is a match for it.
        uint32_t expected = from;
        // expected is the next index if there were no gap. With elements at 3 and 7 and a search
        // from 3, reaching 7 while expecting 4 shows a hole at 4, which is the first match for
        // undefined.
        for (uint32_t i : presentIndexes(o, from, n)) {
            if (i != expected && search == kUndefinedValue)
                return int32_t(expected);
            if (strictlyEqual(c, o->getIndexProperty(i), search))
                return int32_t(i);
            expected = i + 1;
        }
        // A hole after the last present element is found only here, since no later index reveals
        // it.
        return expected < n && search == kUndefinedValue ? int32_t(expected) : -1;
    }
    for (uint32_t i = from; i < n; ++i) {
        c->pollInterruptInLoop(tl, i);
        if (strictlyEqual(c, o->getIndexProperty(i), search))
            return int32_t(i);
    }
    return -1;
}

int32_t arrayLastIndexOf(Toplevel* tl, ScriptValue value, ScriptValue search, int32_t fromArg) {
    ScriptObject* o = asObject(value);
    if (!o)
        return -1;
    ExecCore* c = tl->core();
    uint32_t n = arrayLengthOf(o);
    // Leaves before n - 1 is computed below, which would wrap for an empty array.
    if (n == 0)
        return -1;
    uint32_t from = relativeIndex(double(fromArg), n);
    if (from == n)
        from = n - 1;
    if (walkByPresentIndex(o, uint64_t(from) + 1)) {
        std::vector<uint32_t> present = presentIndexes(o, 0, from + 1);
        // Signed and wider than an index, because it becomes -1 once index 0 has been passed.
        int64_t expected = from;
        for (size_t k = present.size(); k-- > 0;) {
            uint32_t i = present[k];
            // The mirror of the forward search: walking down from 9, finding 6 as the first
            // present index means 9 itself is a hole and the last match for undefined.
            if (i != expected && search == kUndefinedValue)
                return int32_t(expected);
            if (strictlyEqual(c, o->getIndexProperty(i), search))
                return int32_t(i);
            expected = int64_t(i) - 1;
        }
        return expected >= 0 && search == kUndefinedValue ? int32_t(expected) : -1;
    }
    // The signed 64-bit counter lets the loop end after index 0; an unsigned one would wrap and
    // never fail the test.
    for (int64_t i = from; i >= 0; --i) {
        c->pollInterruptInLoop(tl, uint64_t(i));
        if (strictlyEqual(c, o->getIndexProperty(uint32_t(i)), search))
            return int32_t(i);
    }
    return -1;
}

ScriptValue arrayIterate(Toplevel* tl, ArrayIteration kind, ScriptValue value, ScriptValue callback,
                         ScriptValue thisObject) {
    ScriptObject* o = asObject(value);
    ScriptObject* f = asObject(callback);
    ArrayObject* result = nullptr;
    // Created before the null checks, so filter and map return an empty array even without an
    // object or callback.
    if (kind == ArrayIteration::Filter || kind == ArrayIteration::Map)
        result = ArrayClass::of(tl)->createArray();
    if (!o || !f) {
        switch (kind) {
        case ArrayIteration::Every: return kTrueValue;
        case ArrayIteration::Some: return kFalseValue;
        case ArrayIteration::ForEach: return kUndefinedValue;
        default: return result->toValue();
        }
    }
    // A method closure already has its own receiver, so a separate this object is refused. Map is
    // exempt from the check.
    if (kind != ArrayIteration::Map && !isNull(thisObject) && f->asMethodClosure())
        tl->raiseTypeError(kErrorCallbackThisNotNull);
    // The length is read once: elements a callback appends are not visited, and indexes it removes
    // are still visited.
    uint32_t n = arrayLengthOf(o);
    for (uint32_t i = 0; i < n; ++i) {
        tl->core()->pollInterruptInLoop(tl, i);
        ScriptValue element = o->getIndexProperty(i);
        // args[0] is the receiver and is not counted, hence the 3: element, index and the object
        // iterated.
        ScriptValue args[4] = {thisObject, element, uintToValue(i), value};
        ScriptValue r = f->call(3, args);
        switch (kind) {
        case ArrayIteration::Every:
            // Only the value true itself counts. A callback returning 1 ends every with false, and
            // some and filter treat it as no match.
            if (r != kTrueValue)
                return kFalseValue;
            break;
        case ArrayIteration::Some:
            if (r == kTrueValue)
                return kTrueValue;
            break;
        case ArrayIteration::Filter:
            // Keeps the element as read before the call, even if the callback has since replaced
            // it in the object.
            if (r == kTrueValue)
                result->push(element);
            break;
        case ArrayIteration::Map:
            // One result is added per index, holes included, so the new array is as long as the
            // length read at the start.
            result->push(r);
            break;
        case ArrayIteration::ForEach:
            break;
        }
    }
    // Reaching this point means no callback ended the loop early, so every holds and some does
    // not.
    switch (kind) {
    case ArrayIteration::Every: return kTrueValue;
    case ArrayIteration::Some: return kFalseValue;
    case ArrayIteration::ForEach: return kUndefinedValue;
    default: return result->toValue();
    }
}

}  // namespace tuvo
