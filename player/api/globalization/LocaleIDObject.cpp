// The natives of LocaleID and StringTools: a locale name's parts, the
// order of preferred locales, and case mapping by a locale.
#include <memory>
#include <string>
#include <vector>

#include "player/api/globalization/GlobalizationNatives.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "player/core/locale/LocaleText.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// Keeps just the parsed name; no service is opened for it, so a LocaleID can describe a locale the
// platform lacks.
class LocaleIDObject final : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;
    // Null until the constructor has run. The natives below test it and answer with empty text,
    // false or an empty object instead of raising.
    std::unique_ptr<ParsedLocale> locale;
};

class StringToolsObject final : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;
    // Opened for the "collation" service by the constructor; null if that failed or has not
    // happened.
    std::unique_ptr<ServiceLocale> locale;
};

void nativeClass_LocaleIDClass(NativeClassEntry& e) { fillGlobalizationClassEntry<LocaleIDObject>(e); }
void nativeClass_StringToolsClass(NativeClassEntry& e) { fillGlobalizationClassEntry<StringToolsObject>(e); }

namespace {

// The cast is unchecked: it relies on the receiver being an instance of the class these natives
// belong to.
LocaleIDObject* localeIdOf(ScriptValue v) { return static_cast<LocaleIDObject*>(objectOf(v)); }
StringToolsObject* toolsOf(ScriptValue v) { return static_cast<StringToolsObject*>(objectOf(v)); }

// A part of a LocaleID's locale (of an object whose constructor never ran:
// nothing).
ScriptValue partValue(MethodEnv* env, ScriptValue self, LocalePart part) {
    LocaleIDObject* o = localeIdOf(self);
    // Reading a plain part cannot fail, so the status is cleared even when there is no locale.
    o->status = 0;
    return stringValueOf(env, o->locale ? o->locale->part(part) : std::string_view());
}

// Gives one entry per element, in the vector's order. The length is read again on each turn.
std::vector<std::string> stringsOf(MethodEnv*, ScriptValue vector) {
    std::vector<std::string> out;
    auto* v = static_cast<VectorObject*>(objectOf(vector));
    for (uint32_t i = 0; i < v->length(); ++i) {
        ScriptValue e = v->getIndexProperty(i);
        StringUtf8Copy utf8(isStringValue(e) ? stringOf(e) : nullptr);
        out.emplace_back(utf8.c_str());
    }
    return out;
}

enum class LetterCase { Upper, Lower };

// Shared by both case natives. The argument check precedes the locale check, so a null "s" raises
// even on an object without a locale.
ScriptValue convertCase(MethodEnv* env, ScriptValue* argv, LetterCase toLowerMode) {
    const bool toLower = toLowerMode == LetterCase::Lower;
    StringToolsObject* self = toolsOf(argv[0]);
    std::u16string text = unitsOf(requiredString(env, argv[1], "s"));
    // No conversion took place, so the status keeps its earlier value.
    if (!self->locale)
        return stringValueOf(env, std::u16string());
    int32_t status = 0;
    std::u16string out = caseConvertLocale(*self->locale, text.data(), int32_t(text.size()), toLower, status);
    self->status = status;
    // A failure gives empty text, while a mere warning still delivers the converted text; the
    // status tells the two apart.
    return stringValueOf(env, statusIsFailure(status) ? std::u16string() : out);
}

}  // namespace

// The locale is replaced after the name has been parsed, so a null name raises with the object
// unchanged.
ScriptValue native_LocaleID_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    self->locale = parsedLocaleArgument(env, argv[1], "name");
    self->status = 0;
    return kUndefinedValue;
}

ScriptValue native_LocaleID_getLanguage(MethodEnv* env, int32_t, ScriptValue* argv) {
    return partValue(env, argv[0], LocalePart::Language);
}

// Differs from the language and variant getters: scriptOrLikely may supply a script the name does
// not spell out, and it gets the status word to report on that.
ScriptValue native_LocaleID_getScript(MethodEnv* env, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    self->status = 0;
    return stringValueOf(env, self->locale ? self->locale->scriptOrLikely(self->status) : std::string_view());
}

ScriptValue native_LocaleID_getRegion(MethodEnv* env, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    // Cleared first, so what remains afterwards comes from regionOrLikely alone.
    self->status = 0;
    return stringValueOf(env, self->locale ? self->locale->regionOrLikely(self->status) : std::string_view());
}

ScriptValue native_LocaleID_getVariant(MethodEnv* env, int32_t, ScriptValue* argv) {
    return partValue(env, argv[0], LocalePart::Variants);
}

// A plain read of the name that leaves the status of the last operation untouched.
ScriptValue native_LocaleID_get_name(MethodEnv* env, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    return stringValueOf(env, self->locale ? std::string_view(self->locale->name()) : std::string_view());
}

// One property per keyword, its name to its value (255 bytes at most each).
ScriptValue native_LocaleID_getKeysAndValues(MethodEnv* env, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    self->status = 0;
    Toplevel* toplevel = env->toplevel();
    // A new object for each call, so a script may change the result without touching the locale.
    // Without a locale it is returned with no properties.
    ScriptObject* object = objectOf(toplevel->objectClass()->newInstance());
    if (!self->locale)
        return object->toValue();
    for (size_t i = 0; i < self->locale->keywordCount(); ++i) {
        std::string key = self->locale->keywordName(i).substr(0, 255);
        // Local on purpose of the loop: the outcome for one keyword does not reach the object's
        // status, which stays 0.
        int32_t status = 0;
        std::string value = self->locale->keywordValue(key, status).substr(0, 255);
        toplevel->setPublicProperty(object->toValue(), env->core()->internStringLatin1(key.c_str()),
                                    stringValueOf(env, value));
    }
    return object->toValue();
}

// Orientation 2 is the value that counts as right to left; a missing locale short-circuits to
// false.
ScriptValue native_LocaleID_isRightToLeft(MethodEnv*, int32_t, ScriptValue* argv) {
    LocaleIDObject* self = localeIdOf(argv[0]);
    self->status = 0;
    return boolToValue(self->locale && self->locale->characterOrientation() == 2);
}

ScriptValue native_LocaleID_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    return statusValue(env, localeIdOf(argv[0])->status);
}

// Works on its arguments alone and touches no object's status. Null checks run in argument order,
// so a null "want" is reported before a null "have".
ScriptValue native_LocaleID_determinePreferredLocales(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("want");
    if (isNullOrUndefined(argv[2]))
        env->toplevel()->raiseNullArgumentError("have");
    StringUtf8Copy keyword(requiredString(env, argv[3], "keyword"));
    std::vector<std::string> want = stringsOf(env, argv[1]);
    std::vector<std::string> have = stringsOf(env, argv[2]);
    // The ordered result is read from the front of have: the first placed entries are the answer,
    // and entries after them are left out.
    size_t placed = orderPreferredLocales(want, have, keyword.c_str());
    VectorObject* result = newStringVector(env);
    for (size_t i = 0; i < placed; ++i)
        pushString(env, result, env->core()->newStringFromUTF8CString(have[i].c_str())->toValue());
    return result->toValue();
}

// Raises when no collation locale can be opened; otherwise the status of opening, such as a
// fallback, stays readable on the object.
ScriptValue native_StringTools_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    StringToolsObject* self = toolsOf(argv[0]);
    std::unique_ptr<ParsedLocale> requested = parsedLocaleArgument(env, argv[1], "requestedLocaleIDName");
    int32_t status = 0;
    self->locale = ServiceLocale::open(*requested, "collation", status);
    if (!self->locale)
        raiseConstructorFailed(env);
    self->status = status;
    return kUndefinedValue;
}

ScriptValue native_StringTools_toUpperCase(MethodEnv* env, int32_t, ScriptValue* argv) {
    return convertCase(env, argv, LetterCase::Upper);
}

ScriptValue native_StringTools_toLowerCase(MethodEnv* env, int32_t, ScriptValue* argv) {
    return convertCase(env, argv, LetterCase::Lower);
}

// Returns null rather than raising when there is no locale, unlike the same getter of
// DateTimeFormatter.
ScriptValue native_StringTools_get_requestedLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    StringToolsObject* self = toolsOf(argv[0]);
    return self->locale ? stringValueOf(env, self->locale->requested().name()) : kNullObject;
}

ScriptValue native_StringTools_get_actualLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    StringToolsObject* self = toolsOf(argv[0]);
    return self->locale ? stringValueOf(env, self->locale->actual().name()) : kNullObject;
}

// Needs no locale, so it also works on an object whose constructor raised.
ScriptValue native_StringTools_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    return statusValue(env, toolsOf(argv[0])->status);
}

ScriptValue native_StringTools_getAvailableLocaleIDNames(MethodEnv* env, int32_t, ScriptValue*) {
    return availableLocaleNamesValue(env, "collation");
}

}  // namespace tuvo
