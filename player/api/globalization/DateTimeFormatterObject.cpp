// The natives of DateTimeFormatter: the "calendar" locale, the date and
// time styles or a custom pattern, and a fresh platform date formatter for
// each operation.
#include <cmath>
#include <cstring>
#include <memory>

#include "BuiltinClassNumbers.h"
#include "player/api/globalization/GlobalizationNatives.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "vm/builtins/DateClass.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/VectorObject.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The style codes.
enum StyleCode : int32_t { kStyleCustom = 0, kStyleLong = 1, kStyleShort = 2, kStyleNone = 3, kStyleMedium = 4 };

// A given pattern of 256 units or more is refused, so 255 units is the longest one taken.
constexpr size_t kPatternUnits = 256;

// The pattern letters allowed outside quotes: the longest run and what a
// longer run is cut to.
struct PatternLetter {
    // Runs longer than longest shrink to cutTo, which may be below longest: "EEEEE" stays at five,
    // while "EEEEEE" drops to four.
    char letter;
    int32_t longest;
    int32_t cutTo;
};
// A letter missing from this table makes setDateTimePattern refuse the pattern when it stands
// outside quotes, so adding a row widens what scripts may pass.
const PatternLetter kPatternLetters[] = {
    {'E', 5, 4}, {'y', 5, 5}, {'M', 5, 4}, {'d', 2, 2}, {'G', 1, 1}, {'H', 2, 2}, {'h', 2, 2}, {'K', 2, 2},
    {'k', 2, 2}, {'m', 2, 2}, {'s', 2, 2}, {'a', 1, 1}, {'z', 4, 4}, {'Z', 4, 4}, {'v', 4, 4}, {'Q', 4, 4},
    {'D', 3, 3}, {'F', 1, 1}, {'w', 2, 2}, {'W', 1, 1}, {'S', 5, 5},
};

// Null means the unit has no row; setDateTimePattern refuses such a unit if it is an ASCII letter
// and copies it as it is otherwise.
const PatternLetter* letterOf(char16_t c) {
    for (const PatternLetter& l : kPatternLetters)
        if (char16_t(l.letter) == c)
            return &l;
    return nullptr;
}

// Digits, punctuation and letters beyond ASCII fail this test and so pass through a pattern
// unchecked.
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The custom code lands in the default branch and gives None; makeFormatter then puts the pattern
// on top.
DateFormatStyle platformStyle(int32_t code) {
    switch (code) {
    case kStyleLong: return DateFormatStyle::Long;
    case kStyleShort: return DateFormatStyle::Short;
    case kStyleMedium: return DateFormatStyle::Medium;
    default: return DateFormatStyle::None;
    }
}

// Indexed by StyleCode, so the order must follow the enum's values: position 2 is the short style
// because kStyleShort is 2.
const PlayerStringIndex kStyleNames[] = {kPlayerStrCustom, kPlayerStrLong, kPlayerStrShort, kPlayerStrNone,
                                         kPlayerStrMedium};

}  // namespace

class DateTimeFormatterObject final : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;

    // A platform formatter of the styles (the pattern for a custom date
    // style); null with the status set when the platform makes none.
    std::unique_ptr<PlatformDateFormatter> makeFormatter(int32_t& s) const {
        // The natives store codes from 0 to 4, so this is a guard on the fields and not a check of
        // script input, which styleCodeOf has done by then.
        if (dateStyle > 4 || timeStyle > 4) {
            s = kLocaleIllegalArgument;
            return nullptr;
        }
        std::unique_ptr<PlatformDateFormatter> f =
            createPlatformDateFormatter(locale->actual().platformLocale(), platformStyle(dateStyle), platformStyle(timeStyle));
        if (!f) {
            s = kLocalePlatformFailed;
            return nullptr;
        }
        // Testing the date style alone is enough: setDateTimePattern makes both styles custom
        // together, and the constructor and setDateTimeStyles refuse a custom code for either.
        if (dateStyle == kStyleCustom)
            f->applyPattern(pattern);
        return f;
    }

    // Null until the constructor has opened a locale; formatterOf raises on that, which lets the
    // natives that use it dereference the pointer.
    std::unique_ptr<ServiceLocale> locale;
    int32_t dateStyle = kStyleLong;
    int32_t timeStyle = kStyleLong;
    // The pattern after setDateTimePattern has cut long runs and closed an open quote, not the
    // text the script gave. It is read while dateStyle is custom.
    std::u16string pattern;
    std::u16string patternCopy;
};

void nativeClass_DateTimeFormatterClass(NativeClassEntry& e) {
    fillGlobalizationClassEntry<DateTimeFormatterObject>(e);
}

namespace {

// Gate for the natives that need a constructed object: one whose constructor raised has no locale
// and raises here again. The lastOperationStatus getter goes round it and still answers.
DateTimeFormatterObject* formatterOf(MethodEnv* env, ScriptValue v) {
    auto* f = static_cast<DateTimeFormatterObject*>(objectOf(v));
    if (!f->locale)
        raiseConstructorFailed(env);
    return f;
}

// The code of a style string: one of the player's five constants by
// identity, else ArgumentError 2008.
int32_t styleCodeOf(MethodEnv* env, String* s) {
    // The comparison is by pointer through isPlayerConstant, so the returned code is also the
    // index of the matching name in kStyleNames.
    for (int32_t code = 0; code < 5; ++code)
        if (isPlayerConstant(env, s, kStyleNames[code]))
            return code;
    // Declared noreturn, so no value has to follow the loop.
    raiseNotAccepted(env, "DateTimeFormatterStyle");
}

}  // namespace

// Arguments are checked before anything is stored: null strings first, then the styles, then the
// locale name. An error on the way leaves the locale null, which formatterOf later detects.
ScriptValue native_DateTimeFormatter_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* self = static_cast<DateTimeFormatterObject*>(objectOf(argv[0]));
    String* name = requiredString(env, argv[1], "requestedLocaleIDName");
    String* date = requiredString(env, argv[2], "dateStyle");
    String* time = requiredString(env, argv[3], "timeStyle");
    int32_t dateCode = styleCodeOf(env, date), timeCode = styleCodeOf(env, time);
    std::unique_ptr<ParsedLocale> requested = parsedLocaleArgument(env, stringToValue(name), "requestedLocaleIDName");
    // A custom style needs a pattern first: no formatter is made.
    if (dateCode == kStyleCustom || timeCode == kStyleCustom)
        raiseConstructorFailed(env);
    // What open reports besides failure, such as a fallback, is copied to the object at the end so
    // the script can read it after construction.
    int32_t status = 0;
    self->locale = ServiceLocale::open(*requested, "calendar", status);
    if (!self->locale)
        raiseConstructorFailed(env);
    self->dateStyle = dateCode;
    self->timeStyle = timeCode;
    self->status = status;
    return kUndefinedValue;
}

// Unlike the constructor, a custom code does not raise here: the status becomes illegal argument,
// and the earlier styles and pattern stay in force. A string that is no style constant still
// raises.
ScriptValue native_DateTimeFormatter_setDateTimeStyles(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    int32_t dateCode = styleCodeOf(env, requiredString(env, argv[1], "dateStyle"));
    int32_t timeCode = styleCodeOf(env, requiredString(env, argv[2], "timeStyle"));
    if (dateCode == kStyleCustom || timeCode == kStyleCustom) {
        self->status = kLocaleIllegalArgument;
        return kUndefinedValue;
    }
    self->dateStyle = dateCode;
    self->timeStyle = timeCode;
    // Leaving custom mode drops the old pattern, so going back to one takes a new
    // setDateTimePattern call.
    self->pattern.clear();
    self->patternCopy.clear();
    self->status = 0;
    return kUndefinedValue;
}

ScriptValue native_DateTimeFormatter_getDateStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    self->status = 0;
    // The index stays within the five names because dateStyle holds a result of styleCodeOf,
    // kStyleCustom or its initial value.
    return stringToValue(static_cast<PlayerVMCore*>(env->core())->constantString(kStyleNames[self->dateStyle]));
}

// After setDateTimePattern this reports the custom constant, since that call changes the time
// style along with the date style.
ScriptValue native_DateTimeFormatter_getTimeStyle(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    self->status = 0;
    return stringToValue(static_cast<PlayerVMCore*>(env->core())->constantString(kStyleNames[self->timeStyle]));
}

// Letters outside quotes must be pattern letters; runs longer than a
// letter allows are cut (a warning), and an open quote is closed.
ScriptValue native_DateTimeFormatter_setDateTimePattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    std::u16string given = unitsOf(requiredString(env, argv[1], "pattern"));
    self->status = 0;
    // The checks up to the end of the first loop return before any field but the status changes,
    // so a refused pattern leaves the previous one working.
    if (given.size() >= kPatternUnits) {
        self->status = kLocalePatternSyntaxError;
        return kUndefinedValue;
    }
    // A doubled apostrophe flips the flag twice and so leaves it as it was. In "h 'o''clock' a"
    // the letters of the quoted word are skipped, though "o" outside quotes would be refused.
    bool quoted = false;
    for (char16_t c : given) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && isAsciiLetter(c) && !letterOf(c)) {
            self->status = kLocalePatternSyntaxError;
            return kUndefinedValue;
        }
    }
    std::u16string pattern;
    // The first pass can end with the flag still set by an open quote, so the second must start
    // afresh.
    quoted = false;
    for (size_t i = 0; i < given.size();) {
        char16_t c = given[i];
        if (c == u'\'') {
            quoted = !quoted;
            pattern.push_back(c);
            ++i;
            continue;
        }
        // Inside quotes no letter is looked up, which keeps quoted text from being cut as a run.
        const PatternLetter* letter = quoted ? nullptr : letterOf(c);
        if (!letter) {
            pattern.push_back(c);
            ++i;
            continue;
        }
        // Counts equal units from i on, then steps over the whole run at once. "MMMMMM" is a run
        // of 6, above the 5 allowed for M, so 4 are written; "MMMMM" stays at 5.
        size_t run = 0;
        while (i + run < given.size() && given[i + run] == c)
            ++run;
        size_t kept = run;
        if (int32_t(run) > letter->longest) {
            kept = size_t(letter->cutTo);
            statusMerge(self->status, kLocaleUsingFallback);
        }
        pattern.append(kept, c);
        i += run;
    }
    if (quoted) {
        // The closing quote must keep the pattern below 256 units: at 254 it still fits, at 255 it
        // does not. In that case the overflow status is set and an empty pattern is what gets
        // stored below.
        if (pattern.size() >= kPatternUnits - 1) {
            self->status = kLocaleBufferOverflow;
            pattern.clear();
        } else {
            pattern.push_back(u'\'');
            statusMerge(self->status, kLocaleUsingFallback);
        }
    }
    self->pattern = pattern;
    self->patternCopy = pattern;
    // Both styles change together because makeFormatter and getDateTimePattern look at dateStyle
    // alone to decide whether the pattern counts.
    self->dateStyle = self->timeStyle = kStyleCustom;
    return kUndefinedValue;
}

ScriptValue native_DateTimeFormatter_getDateTimePattern(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    self->status = 0;
    if (self->dateStyle == kStyleCustom)
        return stringValueOf(env, self->pattern);
    // For the named styles the pattern comes from a formatter built for them; if none can be made
    // the result is an empty string and makeFormatter has set the status.
    std::unique_ptr<PlatformDateFormatter> f = self->makeFormatter(self->status);
    return stringValueOf(env, f ? f->pattern() : std::u16string());
}

// The Date's fields (universal, or local by the runtime's own date
// arithmetic) composed again in the zone the formatter shows.
ScriptValue native_DateTimeFormatter_formatImplementation(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("dateTime");
    bool utc = booleanOf(argv[2]);
    self->status = 0;
    double t = static_cast<DateObject*>(objectOf(argv[1]))->time();
    CalendarFields f;
    // The order of tests matters: a NaN time is not split, and the year is read after splitTime
    // has filled the fields. Years 1601 and 30827 themselves are accepted; outside them the result
    // is an empty string.
    if (std::isnan(t) || !splitTime(utc ? t : localTime(t), &f) || f.year < 1601 || f.year > 30827) {
        self->status = kLocaleIllegalArgument;
        return stringValueOf(env, std::u16string());
    }
    // The month goes in one higher than splitTime numbers it, so 0 becomes 1. Nothing finer than
    // seconds is passed, so a fraction of a second does not reach the output.
    double composed = platformComposeTime(int32_t(f.year), f.month + 1, f.date, f.hours, f.minutes, f.seconds, utc);
    std::unique_ptr<PlatformDateFormatter> formatter = self->makeFormatter(self->status);
    std::u16string out;
    if (!formatter || std::isnan(composed)) {
        statusMerge(self->status, kLocalePlatformFailed);
        return stringValueOf(env, out);
    }
    // Must be the same flag that platformComposeTime got; otherwise the fields would be composed
    // in one zone and shown in another.
    formatter->setUniversalTime(utc);
    if (!formatter->format(composed, out))
        self->status = kLocalePlatformFailed;
    return stringValueOf(env, out);
}

namespace {

enum class NameKind { Months, Weekdays };

// Shared body of the month and weekday natives. It picks a symbol list and a second choice, asks a
// fresh formatter for the first and, if that fails, for the second.
ScriptValue names(MethodEnv* env, ScriptValue* argv, NameKind kind) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    String* style = requiredString(env, argv[1], "nameStyle");
    String* context = requiredString(env, argv[2], "context");
    bool standalone = isPlayerConstant(env, context, kPlayerStrStandalone);
    bool format = isPlayerConstant(env, context, kPlayerStrFormat);
    bool full = isPlayerConstant(env, style, kPlayerStrFull);
    bool longShort = isPlayerConstant(env, style, kPlayerStrLongAbbreviation);
    bool shortShort = isPlayerConstant(env, style, kPlayerStrShortAbbreviation);
    // Style and context are matched by identity, and one valid value of each is required before
    // anything else happens.
    if (!(standalone || format) || !(full || longShort || shortShort))
        raiseNotAccepted(env, "invalid style or context");
    self->status = 0;
    DateSymbols list = DateSymbols::ShortMonths, fallback = DateSymbols::ShortMonths;
    if (kind == NameKind::Months) {
        // The context matters for full month names alone: standalone asks for StandaloneMonths and
        // falls back to Months. Both abbreviation styles use ShortMonths.
        list = full ? (standalone ? DateSymbols::StandaloneMonths : DateSymbols::Months) : DateSymbols::ShortMonths;
        fallback = full ? DateSymbols::Months : DateSymbols::ShortMonths;
    } else {
        // Weekdays ignore the context. The short abbreviation asks for the narrow names and falls
        // back to ShortWeekdays; the other two styles have no second choice.
        list = full ? DateSymbols::Weekdays : longShort ? DateSymbols::ShortWeekdays : DateSymbols::NarrowStandaloneWeekdays;
        fallback = shortShort ? DateSymbols::ShortWeekdays : list;
    }
    // Created before the formatter so that the failure paths return an empty vector.
    VectorObject* result = newStringVector(env);
    std::unique_ptr<PlatformDateFormatter> f = self->makeFormatter(self->status);
    if (!f)
        return result->toValue();
    std::vector<std::u16string> found;
    if (!f->symbols(list, found)) {
        // With equal lists a second request would repeat the failed one, so it is skipped.
        if (list == fallback || !f->symbols(fallback, found)) {
            self->status = kLocalePlatformFailed;
            return result->toValue();
        }
        // Names were found, but not of the kind asked for, and the script learns this from the
        // warning.
        self->status = kLocaleUsingFallback;
    }
    for (const std::u16string& name : found)
        pushString(env, result, stringValueOf(env, name));
    return result->toValue();
}

}  // namespace

ScriptValue native_DateTimeFormatter_getMonthNames(MethodEnv* env, int32_t, ScriptValue* argv) {
    return names(env, argv, NameKind::Months);
}

ScriptValue native_DateTimeFormatter_getWeekdayNames(MethodEnv* env, int32_t, ScriptValue* argv) {
    return names(env, argv, NameKind::Weekdays);
}

ScriptValue native_DateTimeFormatter_getFirstWeekday(MethodEnv* env, int32_t, ScriptValue* argv) {
    DateTimeFormatterObject* self = formatterOf(env, argv[0]);
    self->status = 0;
    std::unique_ptr<PlatformDateFormatter> f = self->makeFormatter(self->status);
    // Zero stands for failure here, and a usable platform answer starts at 1. The script gets it
    // counted from 0, so 1 becomes 0 and 7 becomes 6, with -1 for failure.
    int32_t first = f ? f->firstWeekday() : 0;
    if (first <= 0) {
        self->status = kLocalePlatformFailed;
        return intToValue(-1);
    }
    return intToValue(first - 1);
}

// Neither resets the status nor needs a locale, so reading it twice gives the same answer.
ScriptValue native_DateTimeFormatter_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    return statusValue(env, static_cast<DateTimeFormatterObject*>(objectOf(argv[0]))->status);
}

// Like the actual name below, this leaves the status of the last operation alone.
ScriptValue native_DateTimeFormatter_get_requestedLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, formatterOf(env, argv[0])->locale->requested().name());
}

ScriptValue native_DateTimeFormatter_get_actualLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringValueOf(env, formatterOf(env, argv[0])->locale->actual().name());
}

// The service name must match the one the constructor opens, or the list would not describe what
// the constructor accepts.
ScriptValue native_DateTimeFormatter_getAvailableLocaleIDNames(MethodEnv* env, int32_t, ScriptValue*) {
    return availableLocaleNamesValue(env, "calendar");
}

}  // namespace tuvo
