/*
 * Implements string construction and the native functions behind script strings, working on a raw
 * argument vector whose slot 0 is the class or the receiver. Most natives ignore argc and read
 * fixed slots, so the caller must have filled in every argument, defaults included. The pattern
 * operations run as statics with the subject in slot 1 and the pattern in slot 2: a RegExp pattern
 * goes to RegExpObject, match and search turn other patterns into one, and replace and split
 * handle plain text here. Several position methods come in pairs: the underscored one converts
 * with valueToInt32, the plain one with valueToNumber, clamping the double before narrowing it.
 * The functions keep no state of their own between calls.
 */
#include "vm/builtins/StringClass.h"

#include "BuiltinClassNumbers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/RegExpObject.h"
#include "vm/core/String.h"
#include "vm/gc/HeapInstance.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// The class object

void* StringClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    // The memory comes from the collector, sized by the class's traits, and the object is then
    // constructed in place; an ordinary new would bypass that allocation.
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) StringClass(t);
}

StringClass::StringClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }

// Constructing yields a plain string value, not a separate wrapper object. No argument gives the
// empty string, whereas an explicit null or undefined is converted to text like other values.
ScriptValue StringClass::construct(int32_t argc, ScriptValue* argv) {
    if (argc < 1)
        return stringToValue(core()->emptyString());
    return stringToValue(core()->valueToString(argv[1]));
}

// Resolves a position that may count from the end, for a string of n units; the result lies in
// 0..n. With n = 6, -2 gives 4, -9 gives 0 and 8 gives 6. A negative fraction is truncated after n
// is added, so -2.5 becomes 3.5 and then 3. Infinities are caught by the comparisons before the
// narrowing casts.
int32_t clampedStringIndex(double x, int32_t n) {
    if (std::isnan(x))
        return 0;
    if (x < 0) {
        double from = std::trunc(x + double(n));
        return from < 0 ? 0 : int32_t(from);
    }
    if (x > double(n))
        return n;
    return int32_t(std::trunc(x));
}

namespace {

// Does no type check: the caller must guarantee that slot 0 holds a string.
String* self(ScriptValue* argv) { return stringOf(argv[0]); }

// Gives a null pointer for a value that is not a string, without converting it; users must accept
// null or pass it to something that does.
String* stringArgument(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

// A String-typed subject: null reads as the text "null".
String* subjectArgument(ExecCore* c, ScriptValue v) {
    return isStringValue(v) ? stringOf(v) : c->constant(VMCore::kStrNull);
}

// The search start of indexOf and charAt for a Number position: below 0
// (NaN too) from 0, beyond the string from its length.
int32_t forwardStart(double x, int32_t n) {
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= double(n))
        return n;
    // The cast is reached only with 0 < x < n, so it cannot overflow.
    return int32_t(x);
}

// The unit index charAt and charCodeAt read, or -1 for none.
int32_t charIndex(double x, int32_t n) {
    // The test is against -1, not 0, because truncation moves -0.5 to index 0. NaN fails this
    // comparison and also ends up at 0 through forwardStart. A position at or past the end comes
    // back as n and turns into -1 below.
    if (x <= -1)
        return -1;
    int32_t i = forwardStart(x, n);
    return i < n ? i : -1;
}

// A pattern that is not a RegExp becomes one from its text, with an empty
// (present) flags string: no flags are read from the text.
RegExpObject* patternRegExp(MethodEnv* env, ScriptValue pattern) {
    ExecCore* c = env->core();
    // An existing RegExp is used itself, not copied, so its own flags and lastIndex take part in
    // the operation.
    if (RegExpObject* r = asRegExp(c, pattern))
        return r;
    return regExpClassOf(env->toplevel())->newRegExp(c->valueToString(pattern), c->emptyString());
}

// The end positions of split's pieces: the first ones inline (a line's
// fields), more on the heap.
class PieceEnds {
public:
    uint32_t size() const { return size_; }
    // The index must be below size(): inline slots that have not been added are uninitialized. The
    // heap part starts only once the inline slots are full, so subtracting kInline gives its
    // index.
    int32_t operator[](uint32_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
    void add(int32_t end) {
        if (size_ < kInline)
            inline_[size_] = end;
        else
            more_.push_back(end);
        ++size_;
    }

private:
    static constexpr uint32_t kInline = 64;
    int32_t inline_[kInline];
    std::vector<int32_t> more_;
    uint32_t size_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Statics (argv[0] is the class)

ScriptValue native_String_fromCharCode(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // The units are gathered first and the string made once: one argument
    // at a time, each append would make a string (and a reap of the zero
    // count table would scan the arguments again), quadratic over the
    // millions of codes an apply can pass.
    ExecCore* c = env->core();
    std::vector<char16_t> units;
    // Only a lower bound, since a code above 0xFFFF adds two units.
    units.reserve(size_t(argc));
    for (int32_t i = 1; i <= argc; ++i) {
        int32_t v = c->valueToInt32(argv[i]);
        if (v <= 255) {
            // Negative values keep their low 8 bits (-1 is U+00FF).
            units.push_back(char16_t(uint8_t(v)));
        } else if (v <= 0xFFFF) {
            units.push_back(char16_t(v));
        } else {
            // Splits a supplementary code into a surrogate pair. For 0x1F600, subtracting 0x10000
            // leaves 0xF600, whose upper bits 0x3D give 0xD83D; the low ten bits 0x200 give
            // 0xDE00. The low half needs no subtraction because 0x10000 does not touch those bits.
            units.push_back(char16_t(0xD800 + (((v - 0x10000) >> 10) & 0x3FF)));
            units.push_back(char16_t(0xDC00 + (v & 0x3FF)));
        }
    }
    // Checked on the full size_t count, before it is narrowed to int32_t for the string.
    if (units.size() > size_t(String::kMaxLength))
        abortOnTooLargeAllocation(c->gc());
    // Made 8-bit when every unit fits.
    return stringToValue(c->newStringUTF16(units.data(), int32_t(units.size())));
}

ScriptValue native_String__match(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* subject = subjectArgument(env->core(), argv[1]);
    return patternRegExp(env, argv[2])->match(subject);
}

ScriptValue native_String__search(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* subject = subjectArgument(env->core(), argv[1]);
    return intToValue(patternRegExp(env, argv[2])->search(subject));
}

ScriptValue native_String__replace(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* subject = subjectArgument(c, argv[1]);
    ScriptValue pattern = argv[2];
    ScriptValue replacement = argv[3];
    ScriptObject* replacer = nullptr;
    String* text = nullptr;
    // Only an instance of Function counts as a replacer; other values become text at once. That
    // conversion comes before the pattern's, an order script can observe if both run script code.
    Traits* function = c->builtinTraits(kBuiltinFunction);
    if (isObjectValue(replacement) && function && c->objectIsSubtypeOf(replacement, function))
        replacer = objectOf(replacement);
    else
        text = c->valueToString(replacement);
    if (RegExpObject* r = asRegExp(c, pattern))
        return stringToValue(replacer ? r->replace(subject, replacer) : r->replace(subject, text));
    // A string pattern: its first occurrence only, the replacement taken
    // literally.
    String* search = c->valueToString(pattern);
    int32_t at = subject->indexOf(search, 0);
    // Without an occurrence the subject itself is returned and a replacer is not called.
    if (at < 0)
        return stringToValue(subject);
    if (replacer) {
        // Slot 0 is the receiver, undefined here, and is not counted in the 3 passed to call: the
        // matched text, its index and the whole subject.
        ScriptValue args[4] = {kUndefinedValue, stringToValue(search), uintToValue(uint32_t(at)),
                               stringToValue(subject)};
        text = c->valueToString(replacer->call(3, args));
    }
    // Joins the text before the match, the replacement and the text after it. For "a-b-c" with "-"
    // replaced by "+", at is 1, so "a", "+" and "b-c" give "a+b-c".
    String* out = subject->substring(c, 0, at);
    out = String::appendString(c, out, text);
    out = String::appendString(c, out, subject->substring(c, at + search->length(), subject->length()));
    return stringToValue(out);
}

ScriptValue native_String__split(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    Toplevel* tl = env->toplevel();
    String* subject = subjectArgument(c, argv[1]);
    ScriptValue delimiter = argv[2];
    // Reinterpreting the signed result as unsigned makes -1 the largest limit, 4294967295, so in
    // practice no limit.
    auto limit = uint32_t(c->valueToInt32(argv[3]));
    if (limit == 0)
        return newArray(tl, 0)->toValue();
    // Decided before the delimiter is looked at: an empty subject gives one empty piece whatever
    // the delimiter is.
    if (subject->isEmpty()) {
        ScriptObject* array = newArray(tl, 1);
        array->setIndexProperty(0, stringToValue(subject));
        return array->toValue();
    }
    if (RegExpObject* r = asRegExp(c, delimiter))
        return r->split(subject, limit);
    String* text = c->valueToString(delimiter);
    int32_t n = subject->length();
    // An empty separator cuts between units, so a surrogate pair ends up in two pieces. It must be
    // handled here, because the search loop below advances by the separator's length and would not
    // move on.
    if (text->isEmpty()) {
        uint32_t count = std::min(uint32_t(n), limit);
        ScriptObject* array = newArray(tl, count);
        for (uint32_t i = 0; i < count; ++i)
            array->setIndexProperty(i, stringToValue(subject->substring(c, int32_t(i), int32_t(i) + 1)));
        return array->toValue();
    }
    // The piece ends are found first (no allocation happens meanwhile), so
    // the array is made once at its final size; the pieces, windows into
    // the subject's buffer, then go in a batch at a time, the batch held on
    // the stack (which pins fresh strings against a reap) until pushed.
    int32_t m = text->length();
    // Only ends are stored, since each piece starts one separator length after the previous end.
    // "a,b,,c" gives ends 1, 3, 4, 6, and so the pieces 0-1, 2-3, 4-4 (empty) and 5-6. With a
    // limit of 2 the loop stops after 1 and 3, and the rest of the subject is dropped.
    PieceEnds ends;
    int32_t p = 0;
    // (A one-unit 8-bit separator is one memchr inside indexOf.)
    while (ends.size() < limit) {
        int32_t found = subject->indexOf(text, p);
        if (found < 0) {
            ends.add(n);
            break;
        }
        ends.add(found);
        p = found + m;
    }
    ArrayObject* array = newArray(tl, ends.size());
    constexpr uint32_t kBatch = 32;
    ScriptValue batch[kBatch];
    uint32_t held = 0;
    p = 0;
    for (uint32_t i = 0; i < ends.size(); ++i) {
        int32_t end = ends[i];
        batch[held++] = stringToValue(subject->substring(c, p, end));
        p = end + m;
        if (held == kBatch) {
            array->push(batch, held);
            held = 0;
        }
    }
    // Pushes the last, partly filled batch; it is empty when the piece count is a multiple of
    // kBatch.
    if (held)
        array->push(batch, held);
    return array->toValue();
}

// Has no return statement, so it depends on raiseTypeError not coming back.
ScriptValue native_String__throwIncompatible(MethodEnv* env, int32_t, ScriptValue* argv) {
    env->toplevel()->raiseTypeError(kErrorIncompatibleObject, stringArgument(argv[1]));
}

// ---------------------------------------------------------------------------
// Instance natives (argv[0] is the string)

ScriptValue native_String_get_length(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(self(argv)->length());
}

ScriptValue native_String__indexOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(self(argv)->indexOf(stringArgument(argv[1]), env->core()->valueToInt32(argv[2])));
}

ScriptValue native_String_indexOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* s = self(argv);
    // Clamping happens on the double, so a start too large for int32_t becomes the length before
    // it is narrowed.
    int32_t start = forwardStart(env->core()->valueToNumber(argv[2]), s->length());
    return intToValue(s->indexOf(stringArgument(argv[1]), start));
}

ScriptValue native_String__lastIndexOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(self(argv)->lastIndexOf(stringArgument(argv[1]), env->core()->valueToInt32(argv[2])));
}

ScriptValue native_String_lastIndexOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* s = self(argv);
    double x = env->core()->valueToNumber(argv[2]);
    if (x <= -1)
        return intToValue(-1);
    // NaN means searching from the end, unlike in indexOf, where it means from 0. Fractions
    // between -1 and 0 truncate to 0.
    int32_t start = std::isnan(x) || x >= double(s->length()) ? s->length() : int32_t(x);
    return intToValue(s->lastIndexOf(stringArgument(argv[1]), start));
}

ScriptValue native_String_charAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    int32_t i = charIndex(c->valueToNumber(argv[1]), s->length());
    return stringToValue(i < 0 ? c->emptyString() : s->substring(c, i, i + 1));
}

ScriptValue native_String_charCodeAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    int32_t i = charIndex(c->valueToNumber(argv[1]), s->length());
    // No unit at the position gives NaN, which needs a double value; a real unit is returned as an
    // int.
    return i < 0 ? c->doubleToValue(std::nan("")) : intToValue(int32_t(s->charAt(i)));
}

ScriptValue native_String_localeCompare(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    // The argument is optional here, so argc is checked before slot 1 is read.
    ScriptValue other = argc > 0 ? argv[1] : kUndefinedValue;
    if (isNullOrUndefined(other)) {
        // Older content compares against "null" and "undefined".
        CompatibilityFlags* flags = c->currentCompatibilityFlags();
        if (!(flags && flags->isSet(13)))
            return intToValue(s->isEmpty() ? 1 : 0);
    }
    String* text = c->valueToString(other);
    // compare() takes the receiver as the segment: its unit minus the
    // argument's, or -1, 0, 1 by length.
    if (s->isEmpty())
        return intToValue(text->isEmpty() ? 0 : -1);
    return intToValue(text->compare(s));
}

ScriptValue native_String__slice(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    return stringToValue(self(argv)->slice(c, c->valueToInt32(argv[1]), c->valueToInt32(argv[2])));
}

ScriptValue native_String_slice(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    int32_t start = clampedStringIndex(c->valueToNumber(argv[1]), s->length());
    int32_t end = clampedStringIndex(c->valueToNumber(argv[2]), s->length());
    // Bounds in the wrong order give an empty string and are not swapped as in substring. For
    // "abcdef", slice(-3, -1) resolves to 3 and 5, giving "de".
    return stringToValue(end <= start ? c->emptyString() : s->substring(c, start, end));
}

ScriptValue native_String__substring(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    int32_t a = std::clamp(c->valueToInt32(argv[1]), 0, s->length());
    int32_t b = std::clamp(c->valueToInt32(argv[2]), 0, s->length());
    // Swapping the bounds keeps the start at or below the end: on "abcdef", 4 and 1 give "bcd".
    return stringToValue(s->substring(c, std::min(a, b), std::max(a, b)));
}

ScriptValue native_String_substring(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    auto clamp = [&](double x) {
        if (std::isnan(x) || x <= 0)
            return 0;
        return x >= double(s->length()) ? s->length() : int32_t(x);
    };
    int32_t a = clamp(c->valueToNumber(argv[1]));
    int32_t b = clamp(c->valueToNumber(argv[2]));
    return stringToValue(s->substring(c, std::min(a, b), std::max(a, b)));
}

ScriptValue native_String__substr(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    // 64-bit arithmetic keeps start + count and the addition of n from overflowing with extreme
    // arguments.
    int64_t n = s->length();
    auto clamp = [n](int64_t x) { return x < 0 ? std::max<int64_t>(x + n, 0) : std::min(x, n); };
    int32_t count = c->valueToInt32(argv[2]);
    int64_t start = clamp(c->valueToInt32(argv[1]));
    // The end is clamped by the same rule as the start, so a negative sum counts from the string's
    // end: on "abcdef", start 0 with count -1 gives end 5 and "abcde".
    int64_t end = count == 0x7FFFFFFF ? n : clamp(start + count);
    return stringToValue(end <= start ? c->emptyString() : s->substring(c, int32_t(start), int32_t(end)));
}

ScriptValue native_String_substr(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    String* s = self(argv);
    auto integer = [](double x) { return std::isnan(x) ? 0.0 : std::trunc(x); };
    // Both arguments are truncated separately before they are added: 1.6 and 1.6 give the range 1
    // to 2, where adding first would reach 3. The start stays a double so that an infinite count
    // still adds up and clamps to the length.
    double start = clampedStringIndex(integer(c->valueToNumber(argv[1])), s->length());
    int32_t end = clampedStringIndex(integer(c->valueToNumber(argv[2])) + start, s->length());
    return stringToValue(end <= int32_t(start) ? c->emptyString() : s->substring(c, int32_t(start), end));
}

ScriptValue native_String_startsWith(MethodEnv*, int32_t, ScriptValue* argv) {
    String* s = self(argv);
    String* p = stringArgument(argv[1]);
    // The length test comes first so that compare stays within the string. A null prefix gives
    // false, an empty one true.
    return boolToValue(p && p->length() <= s->length() && (p->isEmpty() || p->compare(s, 0, p->length()) == 0));
}

ScriptValue native_String_endsWith(MethodEnv*, int32_t, ScriptValue* argv) {
    String* s = self(argv);
    String* p = stringArgument(argv[1]);
    // The length test also keeps the compare offset from going negative.
    return boolToValue(p && p->length() <= s->length() &&
                       (p->isEmpty() || p->compare(s, s->length() - p->length(), p->length()) == 0));
}

ScriptValue native_String_toUpperCase(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toUpperCase(env->core()));
}

ScriptValue native_String_toLowerCase(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toLowerCase(env->core()));
}

}  // namespace tuvo
