/*
 * Converts between script values and native strings, raises the shared argument errors and turns
 * status codes into script strings for the globalization natives. The string constants come from
 * the player core as interned strings, which is why isPlayerConstant can compare pointers and why
 * statusValue hands out a constant instead of a new string. Argument helpers check for null before
 * they unwrap or parse, and the vector helpers build the lists that names and locales are returned
 * in.
 */
#include "player/api/globalization/GlobalizationNatives.h"

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

// Codes without a case end in the unknown-error string, so a status added elsewhere needs its case
// here before scripts can tell it apart.
PlayerStringIndex statusStringIndex(int32_t status) {
    switch (status) {
    case kLocaleNoError: return kPlayerStrNoError;
    case 2: return kPlayerStrUnexpectedToken;
    case kLocalePatternSyntaxError: return kPlayerStrPatternSyntaxError;
    case kLocaleParseError: return kPlayerStrParseError;
    case kLocaleInvalidAttrValue: return kPlayerStrInvalidAttrValue;
    case kLocaleIllegalArgument: return kPlayerStrIllegalArgumentError;
    case kLocaleNumberOverflow: return kPlayerStrNumberOverflowError;
    case kLocaleInvalidChar: return kPlayerStrInvalidCharFound;
    case kLocaleTruncatedChar: return kPlayerStrTruncatedCharFound;
    case kLocaleNotFound: return kPlayerStrIndexOutOfBoundsError;
    case kLocalePlatformFailed: return kPlayerStrPlatformAPIFailed;
    case kLocaleUnsupported: return kPlayerStrUnsupportedError;
    case kLocaleBufferOverflow: return kPlayerStrBufferOverflowError;
    case kLocaleOutOfMemory: return kPlayerStrMemoryAllocationError;
    case kLocaleUsingFallback: return kPlayerStrUsingFallbackWarning;
    case kLocaleUsingDefault: return kPlayerStrUsingDefaultWarning;
    default: return kPlayerStrErrorCodeUnknown;
    }
}

}  // namespace

ScriptValue statusValue(MethodEnv* env, int32_t status) {
    return stringToValue(coreOf(env)->constantString(statusStringIndex(status)));
}

// A null string gives empty text. The units are copied into the result, so it stays valid after
// the temporary copy is gone.
std::u16string unitsOf(String* s) {
    if (!s)
        return {};
    StringUtf16Copy copy(s);
    return std::u16string(copy.units(), size_t(copy.length()));
}

ScriptValue stringValueOf(MethodEnv* env, const std::u16string& units) {
    return stringToValue(env->core()->newStringUTF16(units.data(), int32_t(units.size())));
}

// For one-byte text such as locale names and their parts; the bytes are read as Latin-1, not as
// UTF-8.
ScriptValue stringValueOf(MethodEnv* env, std::string_view ascii) {
    return stringToValue(env->core()->newStringLatin1(ascii.data(), int32_t(ascii.size())));
}

String* requiredString(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
    return stringOf(v);
}

// The null check comes first, inside requiredString, so the error carries the caller's argument
// name.
std::unique_ptr<ParsedLocale> parsedLocaleArgument(MethodEnv* env, ScriptValue v, const char* name) {
    StringUtf8Copy utf8(requiredString(env, v, name));
    return ParsedLocale::parse(utf8.c_str());
}

void raiseConstructorFailed(MethodEnv* env) { env->toplevel()->raiseNullArgumentError("Constructor Failed"); }

void raiseNotAccepted(MethodEnv* env, const char* what) {
    coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorNotAcceptedValue,
                                  env->core()->newStringLatin1(what));
}

// Pointer equality, not text equality: a string with the same characters but another object does
// not match.
bool isPlayerConstant(MethodEnv* env, String* s, uint32_t index) { return s == coreOf(env)->constantString(index); }

VectorObject* newStringVector(MethodEnv* env) {
    return VectorClass::createVectorOf(env->toplevel(), env->toplevel()->builtinClass(kClassString), 0);
}

void pushString(MethodEnv*, VectorObject* vector, ScriptValue s) { vector->push(&s, 1); }

// The service string selects the list and should be the one the class passes to
// ServiceLocale::open.
ScriptValue availableLocaleNamesValue(MethodEnv* env, const char* service) {
    VectorObject* names = newStringVector(env);
    for (const std::string& name : availableLocaleNames(service))
        pushString(env, names, stringValueOf(env, name));
    return names->toValue();
}

}  // namespace tuvo
