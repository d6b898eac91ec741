// The natives of NumberFormatter, CurrencyFormatter and the two parse
// results: thin accessors over the number format core's attributes, its
// formatting and its scanner. Getters keep the status; setters and the
// other operations store theirs.
#include <cmath>
#include <memory>

#include "PlayerClassNumbers.h"
#include "player/api/globalization/GlobalizationNatives.h"
#include "player/api/globalization/NumberFormatCore.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// Script calls arrive here as a method environment and an argument array with the receiver in
// argv[0], and the arguments are turned into plain C++ values before the receiver's
// NumberFormatCore does the work. The two formatter classes share one object type and one set of
// helpers; what tells them apart is the style given at construction and the attribute indices
// their natives pass. A formatter is usable once its constructor has stored a core, and an
// attribute access, format or parse before that raises an error. Parsing hands its answer to a new
// result object by constructing the script class, so value and positions travel as constructor
// arguments into that object's own fields.
class FormatterObject : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;
    // Owned by the script object and null until construct() has succeeded. Code that needs it goes
    // through coreOf(), which checks for null; the status is kept outside it, so it can be read
    // without a core.
    std::unique_ptr<NumberFormatCore> core;
};

class NumberFormatterObject final : public FormatterObject {
public:
    using FormatterObject::FormatterObject;
};

class CurrencyFormatterObject final : public FormatterObject {
public:
    using FormatterObject::FormatterObject;
};

// Holds plain numbers and no script values, so unlike the currency result it has nothing of its
// own for the collector to trace.
class NumberParseResultObject final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // These defaults are the values that a failed NumberFormatter.parse passes in, so a result
    // whose constructor has not run reads the same as a failed parse.
    double value = NAN;
    int32_t startIndex = 0x7FFFFFFF;
    int32_t endIndex = 0x7FFFFFFF;
};

// Keeps a script string next to the number, which is why this result overrides gcTrace and the
// number result does not.
class CurrencyParseResultObject final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The native member is reported to the collector here. Without the mark the string could be
    // reclaimed while the result still refers to it. The base class then goes on with its own
    // tracing, and its return value is passed through unchanged.
    bool gcTrace(GC* gc, size_t cursor) override {
        gc->markValue(currency.word());
        return ScriptObject::gcTrace(gc, cursor);
    }
    double value = NAN;
    // Written through set() with the owning object, and holding something other than a string
    // until the constructor has run. The currencyString getter tests for that case.
    ValueMember currency;
};

// The object type named here has to agree with the static_casts in formatterOf() and in the result
// natives. Those casts are unchecked, so a class entry filled for another type would have its
// memory read with the wrong layout.
void nativeClass_NumberFormatterClass(NativeClassEntry& e) { fillGlobalizationClassEntry<NumberFormatterObject>(e); }
void nativeClass_CurrencyFormatterClass(NativeClassEntry& e) {
    fillGlobalizationClassEntry<CurrencyFormatterObject>(e);
}
void nativeClass_NumberParseResultClass(NativeClassEntry& e) {
    fillGlobalizationClassEntry<NumberParseResultObject>(e);
}
void nativeClass_CurrencyParseResultClass(NativeClassEntry& e) {
    fillGlobalizationClassEntry<CurrencyParseResultObject>(e);
}

namespace {

// An unchecked cast: the caller must know that the value is one of the two formatter objects. It
// does not look at the core, so it also serves code that just reads or writes the status.
FormatterObject* formatterOf(ScriptValue v) { return static_cast<FormatterObject*>(objectOf(v)); }

// Gives the receiver's core, or raises when construction has not run or has failed. The
// dereference after the test relies on raiseConstructorFailed() not returning.
NumberFormatCore& coreOf(MethodEnv* env, ScriptValue v) {
    FormatterObject* f = formatterOf(v);
    if (!f->core)
        raiseConstructorFailed(env);
    return *f->core;
}

// Shared by both constructors, with the style as the one difference. The locale argument is parsed
// before the object is changed, so an error raised there leaves no new core behind.
void construct(MethodEnv* env, ScriptValue* argv, NumberFormatStyle style) {
    FormatterObject* self = formatterOf(argv[0]);
    std::unique_ptr<ParsedLocale> requested = parsedLocaleArgument(env, argv[1], "requestedLocaleIDName");
    int32_t status = 0;
    // The status goes into a local first, because create() may give no core. In that case the
    // error is raised, self->status stays as it was and the core stays null, so later attribute
    // calls raise as well. With a core, whatever create() reported becomes the first
    // lastOperationStatus.
    self->core = NumberFormatCore::create(style, *requested, status);
    if (!self->core)
        raiseConstructorFailed(env);
    self->status = status;
}

// The core insists on a status to write to, so a local one is passed and dropped. Passing the
// object's own would let reading a property replace the result of the last real operation.
ScriptValue getNumber(MethodEnv* env, ScriptValue* argv, int32_t index) {
    int32_t status = 0;
    return intToValue(coreOf(env, argv[0]).numberAttribute(index, status));
}

// The core hands every numeric attribute over as int32_t. The cast keeps the bits and changes the
// reading, so an attribute value of -1 would reach the script as 4294967295.
ScriptValue getUint(MethodEnv* env, ScriptValue* argv, int32_t index) {
    int32_t status = 0;
    return uintToValue(uint32_t(coreOf(env, argv[0]).numberAttribute(index, status)));
}

// Boolean attributes share the integer interface of the core; any value other than 0 reads as
// true.
ScriptValue getBoolean(MethodEnv* env, ScriptValue* argv, int32_t index) {
    int32_t status = 0;
    return boolToValue(coreOf(env, argv[0]).numberAttribute(index, status) != 0);
}

// The core writes its outcome straight into the object's status, where lastOperationStatus finds
// it. The value has been converted by the calling native already, so a conversion that raises does
// so before the core is looked up or changed.
ScriptValue setNumber(MethodEnv* env, ScriptValue* argv, int32_t index, int32_t value) {
    NumberFormatCore& core = coreOf(env, argv[0]);
    core.setNumberAttribute(index, value, formatterOf(argv[0])->status);
    return kUndefinedValue;
}

ScriptValue getText(MethodEnv* env, ScriptValue* argv, int32_t index) {
    int32_t status = 0;
    return stringValueOf(env, coreOf(env, argv[0]).textAttribute(index, status));
}

// The core is fetched before the argument is read, so a formatter without one raises its
// constructor error first. The text is then passed on as UTF-16 units, and whether it is
// acceptable is for the core to decide and report in the status.
ScriptValue setText(MethodEnv* env, ScriptValue* argv, int32_t index) {
    NumberFormatCore& core = coreOf(env, argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "value"));
    core.setTextAttribute(index, text, formatterOf(argv[0])->status);
    return kUndefinedValue;
}

// The grouping pattern has its own pair of calls in the core instead of a text attribute index, so
// getText() and setText() cannot serve it.
ScriptValue getGroupingPattern(MethodEnv* env, ScriptValue* argv) {
    int32_t status = 0;
    return stringValueOf(env, coreOf(env, argv[0]).groupingPattern(status));
}

ScriptValue setGroupingPattern(MethodEnv* env, ScriptValue* argv) {
    NumberFormatCore& core = coreOf(env, argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "value"));
    core.setGroupingPattern(text, formatterOf(argv[0])->status);
    return kUndefinedValue;
}

int32_t int32Of(MethodEnv* env, ScriptValue v) { return env->core()->valueToInt32(v); }

// Common path of the four format natives. isDouble picks which of value and integer counts, and
// callers pass 0 for the other. Integers travel as int64_t so that the whole int and uint ranges
// fit without going through a double.
ScriptValue formatValue(MethodEnv* env, ScriptValue* argv, double value, int64_t integer, bool isDouble,
                        CurrencyTextMode mode) {
    FormatterObject* self = formatterOf(argv[0]);
    NumberFormatCore& core = coreOf(env, argv[0]);
    // NaN is answered with the player's constant string and does not reach the core, so no
    // attributes are applied to it and the status is not written. Infinities do go on to the core.
    // The core was fetched above, so a formatter without one raises even for NaN.
    if (isDouble && std::isnan(value))
        return stringToValue(static_cast<PlayerVMCore*>(env->core())->constantString(kPlayerStrNaN));
    std::u16string out;
    // The returned bool is not used, because a refusal by the platform is also recorded in
    // self->status. The text starts empty, so a refusal that writes nothing gives the script an
    // empty string.
    core.format(value, integer, isDouble, mode, out, self->status);
    return stringValueOf(env, out);
}

// The caller leaves args[0] free and fills in from args[1]; the class goes into slot 0 here. argc
// leaves that slot out, so the array needs argc + 1 elements: three arguments for a number result
// take an array of four.
ScriptValue newParseResult(MethodEnv* env, uint32_t playerClass, ScriptValue* args, int32_t argc) {
    ClassClosure* cls = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(playerClass);
    args[0] = cls->toValue();
    return cls->construct(argc, args);
}

}  // namespace

// ---- NumberFormatter ----

ScriptValue native_NumberFormatter_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    construct(env, argv, NumberFormatStyle::Number);
    return kUndefinedValue;
}
ScriptValue native_NumberFormatter_get_fractionalDigits(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getNumber(env, argv, kAttrFractionalDigits);
}
ScriptValue native_NumberFormatter_set_fractionalDigits(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrFractionalDigits, int32Of(env, argv[1]));
}
ScriptValue native_NumberFormatter_get_useGrouping(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrUseGrouping);
}
ScriptValue native_NumberFormatter_set_useGrouping(MethodEnv* env, int32_t, ScriptValue* argv) {
    // booleanOf() gives a bool that widens to 0 or 1, the form in which the core takes its boolean
    // attributes. getBoolean() turns it back.
    return setNumber(env, argv, kAttrUseGrouping, booleanOf(argv[1]));
}
ScriptValue native_NumberFormatter_get_groupingPattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getGroupingPattern(env, argv);
}
ScriptValue native_NumberFormatter_set_groupingPattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setGroupingPattern(env, argv);
}
ScriptValue native_NumberFormatter_get_digitsType(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getUint(env, argv, kAttrDigitsType);
}
ScriptValue native_NumberFormatter_set_digitsType(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The script property is unsigned but the core's setter takes int32_t, so the value passes
    // through as bits and getUint() restores the unsigned reading.
    return setNumber(env, argv, kAttrDigitsType, int32Of(env, argv[1]));
}
ScriptValue native_NumberFormatter_get_decimalSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextDecimalSeparator);
}
ScriptValue native_NumberFormatter_set_decimalSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextDecimalSeparator);
}
ScriptValue native_NumberFormatter_get_groupingSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextGroupingSeparator);
}
ScriptValue native_NumberFormatter_set_groupingSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextGroupingSeparator);
}
ScriptValue native_NumberFormatter_get_negativeSymbol(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextNegativeSymbol);
}
ScriptValue native_NumberFormatter_set_negativeSymbol(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextNegativeSymbol);
}
ScriptValue native_NumberFormatter_get_negativeNumberFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getUint(env, argv, kAttrNegativeNumberFormat);
}
ScriptValue native_NumberFormatter_set_negativeNumberFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrNegativeNumberFormat, int32Of(env, argv[1]));
}
ScriptValue native_NumberFormatter_get_leadingZero(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrLeadingZero);
}
ScriptValue native_NumberFormatter_set_leadingZero(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrLeadingZero, booleanOf(argv[1]));
}
ScriptValue native_NumberFormatter_get_trailingZeros(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrTrailingZeros);
}
ScriptValue native_NumberFormatter_set_trailingZeros(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrTrailingZeros, booleanOf(argv[1]));
}
ScriptValue native_NumberFormatter_formatInt(MethodEnv* env, int32_t, ScriptValue* argv) {
    return formatValue(env, argv, 0, env->core()->valueToInt32(argv[1]), false, CurrencyTextMode::IsoCode);
}
ScriptValue native_NumberFormatter_formatUint(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The cast to uint32_t has to come before the widening to int64_t. The bits 0xFFFFFFFF arrive
    // as the int32_t -1, become 4294967295 and are formatted as that; widened directly they would
    // be formatted as -1.
    return formatValue(env, argv, 0, uint32_t(env->core()->valueToInt32(argv[1])), false, CurrencyTextMode::IsoCode);
}
ScriptValue native_NumberFormatter_formatNumber(MethodEnv* env, int32_t, ScriptValue* argv) {
    return formatValue(env, argv, env->core()->valueToNumber(argv[1]), 0, true, CurrencyTextMode::IsoCode);
}

// The whole text must be the number: NaN (and "parseError") otherwise.
ScriptValue native_NumberFormatter_parseNumber(MethodEnv* env, int32_t, ScriptValue* argv) {
    FormatterObject* self = formatterOf(argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "parseString"));
    NumberFormatCore& core = coreOf(env, argv[0]);
    // Both are outputs as well: the scan begins at start, and afterwards the pair encloses the
    // number's text, with end one past its last unit.
    int32_t start = 0, end = 0;
    double value = core.parseNumberText(text.data(), int32_t(text.size()), start, end, 0, self->status);
    // Mode 0 lets white space surround the number, so a successful scan alone does not prove that
    // the number fills the text. For " 12 " the scanner reports start 1 and end 3 against a length
    // of 4, and the result becomes a parse error. For "12" the pair is 0 and 2, which passes.
    if (!statusIsFailure(self->status) && (start != 0 || end != int32_t(text.size())))
        self->status = kLocaleParseError;
    // The status is tested again because the check above may just have turned a successful scan
    // into a failure.
    return env->core()->doubleToValue(statusIsFailure(self->status) ? NAN : value);
}

// The first number somewhere in the text, with where it starts and ends.
ScriptValue native_NumberFormatter_parse(MethodEnv* env, int32_t, ScriptValue* argv) {
    FormatterObject* self = formatterOf(argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "parseString"));
    NumberFormatCore& core = coreOf(env, argv[0]);
    int32_t start = 0, end = 0;
    // Mode 1 accepts other text around the number, so the positions are part of the answer here
    // and not a condition. In "ab 12 c" the number runs from start 3 to end 5, so end - start is
    // its length in UTF-16 units.
    double value = core.parseNumberText(text.data(), int32_t(text.size()), start, end, 1, self->status);
    ScriptValue args[4];
    // After a failure the scanner's positions are ignored and fixed marks go out instead, so a
    // script can tell "no number" from a number found at index 0.
    if (statusIsFailure(self->status)) {
        args[1] = env->core()->doubleToValue(NAN);
        args[2] = args[3] = intToValue(0x7FFFFFFF);
    } else {
        args[1] = env->core()->doubleToValue(value);
        args[2] = intToValue(start);
        args[3] = intToValue(end);
    }
    return newParseResult(env, kPlayerNumberParseResult, args, 3);
}

ScriptValue native_NumberFormatter_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Reads through formatterOf() and not coreOf(), so the status can be asked for even when there
    // is no core.
    return statusValue(env, formatterOf(argv[0])->status);
}
ScriptValue native_NumberFormatter_get_requestedLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, coreOf(env, argv[0]).locale().requested().name());
}
ScriptValue native_NumberFormatter_get_actualLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, coreOf(env, argv[0]).locale().actual().name());
}
ScriptValue native_NumberFormatter_getAvailableLocaleIDNames(MethodEnv* env, int32_t, ScriptValue*) {
    // Does not use the receiver, so it works without a formatter. CurrencyFormatter asks for the
    // list under the same service name.
    return availableLocaleNamesValue(env, "numberformat");
}

// ---- CurrencyFormatter ----

ScriptValue native_CurrencyFormatter_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    construct(env, argv, NumberFormatStyle::Currency);
    return kUndefinedValue;
}
ScriptValue native_CurrencyFormatter_get_fractionalDigits(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getNumber(env, argv, kAttrFractionalDigits);
}
ScriptValue native_CurrencyFormatter_set_fractionalDigits(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrFractionalDigits, int32Of(env, argv[1]));
}
ScriptValue native_CurrencyFormatter_get_useGrouping(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrUseGrouping);
}
ScriptValue native_CurrencyFormatter_set_useGrouping(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrUseGrouping, booleanOf(argv[1]));
}
ScriptValue native_CurrencyFormatter_get_groupingPattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getGroupingPattern(env, argv);
}
ScriptValue native_CurrencyFormatter_set_groupingPattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setGroupingPattern(env, argv);
}
ScriptValue native_CurrencyFormatter_get_digitsType(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getUint(env, argv, kAttrDigitsType);
}
ScriptValue native_CurrencyFormatter_set_digitsType(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrDigitsType, int32Of(env, argv[1]));
}
ScriptValue native_CurrencyFormatter_get_decimalSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    // An amount has separators of its own: the script property has the same name as in
    // NumberFormatter, but the index differs. The negative symbol further down uses the same index
    // in both classes.
    return getText(env, argv, kTextCurrencyDecimalSeparator);
}
ScriptValue native_CurrencyFormatter_set_decimalSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextCurrencyDecimalSeparator);
}
ScriptValue native_CurrencyFormatter_get_groupingSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextCurrencyGroupingSeparator);
}
ScriptValue native_CurrencyFormatter_set_groupingSeparator(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextCurrencyGroupingSeparator);
}
ScriptValue native_CurrencyFormatter_get_negativeSymbol(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextNegativeSymbol);
}
ScriptValue native_CurrencyFormatter_set_negativeSymbol(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setText(env, argv, kTextNegativeSymbol);
}
ScriptValue native_CurrencyFormatter_get_negativeCurrencyFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getUint(env, argv, kAttrNegativeCurrencyFormat);
}
ScriptValue native_CurrencyFormatter_set_negativeCurrencyFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrNegativeCurrencyFormat, int32Of(env, argv[1]));
}
ScriptValue native_CurrencyFormatter_get_positiveCurrencyFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getUint(env, argv, kAttrPositiveCurrencyFormat);
}
ScriptValue native_CurrencyFormatter_set_positiveCurrencyFormat(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrPositiveCurrencyFormat, int32Of(env, argv[1]));
}
ScriptValue native_CurrencyFormatter_get_leadingZero(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrLeadingZero);
}
ScriptValue native_CurrencyFormatter_set_leadingZero(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrLeadingZero, booleanOf(argv[1]));
}
ScriptValue native_CurrencyFormatter_get_trailingZeros(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getBoolean(env, argv, kAttrTrailingZeros);
}
ScriptValue native_CurrencyFormatter_set_trailingZeros(MethodEnv* env, int32_t, ScriptValue* argv) {
    return setNumber(env, argv, kAttrTrailingZeros, booleanOf(argv[1]));
}
ScriptValue native_CurrencyFormatter_get_currencyISOCode(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The ISO code and the symbol have getters but no setters of their own here; setCurrency()
    // changes them as a pair.
    return getText(env, argv, kTextCurrencyISOCode);
}
ScriptValue native_CurrencyFormatter_get_currencySymbol(MethodEnv* env, int32_t, ScriptValue* argv) {
    return getText(env, argv, kTextCurrencySymbol);
}

// The ISO code unless the symbol is asked for.
ScriptValue native_CurrencyFormatter_formatImplementation(MethodEnv* env, int32_t, ScriptValue* argv) {
    return formatValue(env, argv, env->core()->valueToNumber(argv[1]), 0, true,
                       booleanOf(argv[2]) ? CurrencyTextMode::Symbol : CurrencyTextMode::IsoCode);
}

// The symbol is set only when the code is one.
ScriptValue native_CurrencyFormatter_setCurrency(MethodEnv* env, int32_t, ScriptValue* argv) {
    FormatterObject* self = formatterOf(argv[0]);
    // Both strings are read before the core is touched, so an argument error raised for the symbol
    // cannot leave a new code beside the old symbol.
    std::u16string code = unitsOf(requiredString(env, argv[1], "currencyISOCode"));
    std::u16string symbol = unitsOf(requiredString(env, argv[2], "currencySymbol"));
    NumberFormatCore& core = coreOf(env, argv[0]);
    core.setTextAttribute(kTextCurrencyISOCode, code, self->status);
    // Skipping the second call also preserves the failure from the first one, which a successful
    // symbol change could otherwise overwrite in the same status.
    if (!statusIsFailure(self->status))
        core.setTextAttribute(kTextCurrencySymbol, symbol, self->status);
    return kUndefinedValue;
}

// True when the requested code equals the formatter's current one unit for unit. Nothing is folded
// or trimmed here, so with a current code of "USD" the request "usd" gives false.
ScriptValue native_CurrencyFormatter_formattingWithCurrencySymbolIsSafe(MethodEnv* env, int32_t, ScriptValue* argv) {
    FormatterObject* self = formatterOf(argv[0]);
    std::u16string requested = unitsOf(requiredString(env, argv[1], "requestedISOCode"));
    int32_t status = 0;
    std::u16string code = coreOf(env, argv[0]).textAttribute(kTextCurrencyISOCode, status);
    // The comparison cannot fail once the argument and the core are there, so the operation
    // records plain success. The status of reading the attribute stays in the local variable.
    self->status = 0;
    return boolToValue(code == requested);
}

ScriptValue native_CurrencyFormatter_parse(MethodEnv* env, int32_t, ScriptValue* argv) {
    FormatterObject* self = formatterOf(argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "value"));
    std::u16string currency;
    // The scanner returns the number and puts the currency text it found into the string. No
    // positions come back, so the result carries two values and the array below has three slots.
    double value = coreOf(env, argv[0]).parseCurrencyText(text.data(), int32_t(text.size()), currency, self->status);
    ScriptValue args[3];
    bool failed = statusIsFailure(self->status);
    args[1] = env->core()->doubleToValue(failed ? NAN : value);
    // A failed parse passes an empty string and not null, because the result's constructor reads
    // this argument with requiredString().
    args[2] = stringValueOf(env, failed ? std::u16string() : currency);
    return newParseResult(env, kPlayerCurrencyParseResult, args, 2);
}

ScriptValue native_CurrencyFormatter_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    return statusValue(env, formatterOf(argv[0])->status);
}
ScriptValue native_CurrencyFormatter_get_requestedLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, coreOf(env, argv[0]).locale().requested().name());
}
ScriptValue native_CurrencyFormatter_get_actualLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, coreOf(env, argv[0]).locale().actual().name());
}
ScriptValue native_CurrencyFormatter_getAvailableLocaleIDNames(MethodEnv* env, int32_t, ScriptValue*) {
    return availableLocaleNamesValue(env, "numberformat");
}

// ---- the parse results ----

ScriptValue native_NumberParseResult_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Runs for results built by NumberFormatter.parse, whose args[1] to args[3] arrive here in the
    // same order. The failure mark 0x7FFFFFFF is the largest int32_t, so it comes through the
    // conversion unchanged.
    auto* self = static_cast<NumberParseResultObject*>(objectOf(argv[0]));
    self->value = env->core()->valueToNumber(argv[1]);
    self->startIndex = env->core()->valueToInt32(argv[2]);
    self->endIndex = env->core()->valueToInt32(argv[3]);
    return kUndefinedValue;
}
ScriptValue native_NumberParseResult_get_value(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(static_cast<NumberParseResultObject*>(objectOf(argv[0]))->value);
}
ScriptValue native_NumberParseResult_get_startIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(static_cast<NumberParseResultObject*>(objectOf(argv[0]))->startIndex);
}
ScriptValue native_NumberParseResult_get_endIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(static_cast<NumberParseResultObject*>(objectOf(argv[0]))->endIndex);
}

ScriptValue native_CurrencyParseResult_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* self = static_cast<CurrencyParseResultObject*>(objectOf(argv[0]));
    // Checked before any field is written, so a call that raises here leaves the object with its
    // defaults.
    String* symbol = requiredString(env, argv[2], "symbol");
    self->value = env->core()->valueToNumber(argv[1]);
    // The member is set together with its owner, since the collector has to know which object
    // refers to the string. The value is built from the units of the argument, so the stored word
    // need not be the argument itself.
    self->currency.set(self, stringValueOf(env, unitsOf(symbol)));
    return kUndefinedValue;
}
ScriptValue native_CurrencyParseResult_get_value(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(static_cast<CurrencyParseResultObject*>(objectOf(argv[0]))->value);
}
ScriptValue native_CurrencyParseResult_get_currencyString(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The member holds a string once the constructor has finished. Before that the test fails and
    // the script gets null, which avoids treating some other word as a string pointer.
    ScriptValue kept = static_cast<CurrencyParseResultObject*>(objectOf(argv[0]))->currency.word();
    return isStringValue(kept) ? stringValueOf(env, unitsOf(stringOf(kept))) : kNullObject;
}

}  // namespace tuvo
