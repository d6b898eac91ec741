// The natives of Collator: the comparison options a script sets, the
// "collation" locale, and the platform's comparison under both.
#include <memory>

#include "player/api/globalization/GlobalizationNatives.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// One bit per script option.
enum CollatorOption : uint32_t {
    kIgnoreCase = 0x01,
    kIgnoreSymbols = 0x02,
    kIgnoreKanaType = 0x04,
    kIgnoreDiacritics = 0x08,
    kIgnoreCharacterWidth = 0x10,
    kNumericComparison = 0x20,
};

constexpr uint32_t kMatchingOptions = kIgnoreCase | kIgnoreSymbols | kIgnoreKanaType | kIgnoreDiacritics |
                                      kIgnoreCharacterWidth;

}  // namespace

class CollatorObject final : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;

    // The platform's comparison flags of the options (the localized flag
    // always).
    uint32_t optionWord() const {
        uint32_t word = kCompareLocalized;
        if (options & kIgnoreCase)
            word |= kCompareCaseInsensitive;
        if (options & kNumericComparison)
            word |= kCompareNumerically;
        if (options & kIgnoreDiacritics)
            word |= kCompareDiacriticInsensitive;
        if (options & kIgnoreCharacterWidth)
            word |= kCompareWidthInsensitive;
        return word;
    }

    uint32_t options = 0;
    std::unique_ptr<ServiceLocale> locale;
    std::unique_ptr<PlatformCollator> collator;
};

void nativeClass_CollatorClass(NativeClassEntry& e) { fillGlobalizationClassEntry<CollatorObject>(e); }

namespace {

CollatorObject* collatorOf(ScriptValue v) { return static_cast<CollatorObject*>(objectOf(v)); }

ScriptValue getOption(ScriptValue* argv, uint32_t bit) { return boolToValue((collatorOf(argv[0])->options & bit) != 0); }

// The symbol and kana-type options are kept but change nothing: the status
// says so.
ScriptValue setOption(ScriptValue* argv, uint32_t bit) {
    CollatorObject* self = collatorOf(argv[0]);
    self->status = bit == kIgnoreSymbols || bit == kIgnoreKanaType ? int32_t(kLocaleUnsupported) : 0;
    self->options = booleanOf(argv[1]) ? self->options | bit : self->options & ~bit;
    return kUndefinedValue;
}

// The text up to its first U+0000.
std::u16string comparedText(String* s) {
    std::u16string units = unitsOf(s);
    size_t zero = units.find(u'\0');
    if (zero != std::u16string::npos)
        units.resize(zero);
    return units;
}

int32_t compareStrings(MethodEnv* env, ScriptValue* argv) {
    CollatorObject* self = collatorOf(argv[0]);
    std::u16string a = comparedText(requiredString(env, argv[1], "string1"));
    std::u16string b = comparedText(requiredString(env, argv[2], "string2"));
    self->status = 0;
    if (a.empty() || b.empty())
        return a.empty() && b.empty() ? 0 : a.empty() ? -1 : 1;
    if (!self->collator) {
        self->status = kLocaleOutOfMemory;
        return 0;
    }
    return self->collator->compare(self->optionWord(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()),
                                   &self->status);
}

}  // namespace

ScriptValue native_Collator_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    CollatorObject* self = collatorOf(argv[0]);
    std::unique_ptr<ParsedLocale> requested = parsedLocaleArgument(env, argv[1], "requestedLocaleIDName");
    String* mode = requiredString(env, argv[2], "initialMode");
    int32_t status = 0;
    self->locale = ServiceLocale::open(*requested, "collation", status);
    if (!self->locale)
        raiseConstructorFailed(env);
    self->collator = createPlatformCollator(self->locale->actual().platformLocale());
    self->status = status;
    if (isPlayerConstant(env, mode, kPlayerStrSorting))
        self->options = 0;
    else if (isPlayerConstant(env, mode, kPlayerStrMatching))
        self->options = kMatchingOptions;
    else
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "initialMode");
    return kUndefinedValue;
}

ScriptValue native_Collator_get_ignoreCase(MethodEnv*, int32_t, ScriptValue* argv) { return getOption(argv, kIgnoreCase); }
ScriptValue native_Collator_set_ignoreCase(MethodEnv*, int32_t, ScriptValue* argv) { return setOption(argv, kIgnoreCase); }
ScriptValue native_Collator_get_ignoreDiacritics(MethodEnv*, int32_t, ScriptValue* argv) {
    return getOption(argv, kIgnoreDiacritics);
}
ScriptValue native_Collator_set_ignoreDiacritics(MethodEnv*, int32_t, ScriptValue* argv) {
    return setOption(argv, kIgnoreDiacritics);
}
ScriptValue native_Collator_get_ignoreKanaType(MethodEnv*, int32_t, ScriptValue* argv) {
    return getOption(argv, kIgnoreKanaType);
}
ScriptValue native_Collator_set_ignoreKanaType(MethodEnv*, int32_t, ScriptValue* argv) {
    return setOption(argv, kIgnoreKanaType);
}
ScriptValue native_Collator_get_ignoreSymbols(MethodEnv*, int32_t, ScriptValue* argv) {
    return getOption(argv, kIgnoreSymbols);
}
ScriptValue native_Collator_set_ignoreSymbols(MethodEnv*, int32_t, ScriptValue* argv) {
    return setOption(argv, kIgnoreSymbols);
}
ScriptValue native_Collator_get_ignoreCharacterWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    return getOption(argv, kIgnoreCharacterWidth);
}
ScriptValue native_Collator_set_ignoreCharacterWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    return setOption(argv, kIgnoreCharacterWidth);
}
ScriptValue native_Collator_get_numericComparison(MethodEnv*, int32_t, ScriptValue* argv) {
    return getOption(argv, kNumericComparison);
}
ScriptValue native_Collator_set_numericComparison(MethodEnv*, int32_t, ScriptValue* argv) {
    return setOption(argv, kNumericComparison);
}

ScriptValue native_Collator_compare(MethodEnv* env, int32_t, ScriptValue* argv) {
    return intToValue(compareStrings(env, argv));
}

ScriptValue native_Collator_equals(MethodEnv* env, int32_t, ScriptValue* argv) {
    return boolToValue(compareStrings(env, argv) == 0);
}

ScriptValue native_Collator_get_lastOperationStatus(MethodEnv* env, int32_t, ScriptValue* argv) {
    return statusValue(env, collatorOf(argv[0])->status);
}

ScriptValue native_Collator_get_requestedLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    CollatorObject* self = collatorOf(argv[0]);
    return self->locale ? stringValueOf(env, self->locale->requested().name()) : kNullObject;
}

ScriptValue native_Collator_get_actualLocaleIDName(MethodEnv* env, int32_t, ScriptValue* argv) {
    CollatorObject* self = collatorOf(argv[0]);
    return self->locale ? stringValueOf(env, self->locale->actual().name()) : kNullObject;
}

ScriptValue native_Collator_getAvailableLocaleIDNames(MethodEnv* env, int32_t, ScriptValue*) {
    return availableLocaleNamesValue(env, "collation");
}

}  // namespace tuvo
