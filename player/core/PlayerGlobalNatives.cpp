// The package-level natives of the player library (PlayerLibrary.as and the
// package files beside this one), bound by name through the block's
// generated tables. argv[0] is the package's global object; the arguments
// follow, coerced to their declared types.
#include <cstring>
#include <string>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/PlatformRandom.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

// The anchor the generated tables refer to (the natives are linked whole).
extern const int playerBlockNatives;
const int playerBlockNatives = 1;

namespace {

// The most random bytes one call may ask for.
constexpr uint32_t kMaxRandomBytes = 1024;

PlayerTopScope* playerToplevel(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

// A string argument; a null one reads as "null".
String* textArgument(ExecCore* core, ScriptValue v) {
    return isNull(v) ? core->internStringLatin1("null") : core->valueToString(v);
}

bool isAsciiAlphanumeric(uint8_t b) { return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'); }

}  // namespace

ScriptValue native_global_trace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    String* line = core->newConstantString("");
    for (int32_t i = 1; i <= argc; ++i) {
        if (i > 1)
            line = core->concatStrings(line, core->newConstantString(" "));
        line = core->concatStrings(line, core->valueToString(argv[i]));
    }
    core->traceOutput(line);
    return kUndefinedValue;
}

// Milliseconds since the top level was made, on the monotonic clock (a
// change of the system time does not move it), as a wrapping int.
ScriptValue native_global_getTimer(MethodEnv* env, int32_t, ScriptValue*) {
    int64_t elapsed = int64_t(platformClock()->monotonicMillis()) - playerToplevel(env)->startTimeMs();
    return intToValue(int32_t(uint32_t(uint64_t(elapsed))));
}

// Every byte of the text's UTF-8 form but ASCII letters and digits becomes
// "%" and two upper-case hexadecimal digits.
ScriptValue native_global_escapeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* core = env->core();
    StringUtf8Copy utf8(textArgument(core, argv[1]));
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size_t(utf8.length()) * 3);
    for (int32_t i = 0; i < utf8.length(); ++i) {
        auto b = uint8_t(utf8.c_str()[i]);
        if (isAsciiAlphanumeric(b)) {
            out += char(b);
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size())));
}

// Decodes runs of "%XX" escapes (a bad escape drops what it consumed and
// ends its run; an escape cut short by the end ends the decoding); each run
// counts up to its first zero byte; the result is read as UTF-8.
ScriptValue native_global_unescapeMultiByte(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* core = env->core();
    StringUtf8Copy utf8(textArgument(core, argv[1]));
    const auto* in = reinterpret_cast<const uint8_t*>(utf8.c_str());
    int32_t n = utf8.length();
    std::string out;
    for (int32_t i = 0; i < n;) {
        if (in[i] != '%') {
            out += char(in[i++]);
            continue;
        }
        std::string run;
        bool cutShort = false;
        while (i < n && in[i] == '%') {
            if (n - i - 1 < 2) {
                cutShort = true;
                break;
            }
            int hi = hexValue(in[i + 1]);
            if (hi < 0) {
                i += 2;
                break;
            }
            int lo = hexValue(in[i + 2]);
            if (lo < 0) {
                i += 3;
                break;
            }
            run += char(hi << 4 | lo);
            i += 3;
        }
        out.append(run.c_str());
        if (cutShort)
            break;
    }
    return stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size())));
}

ScriptValue native_global_getDefinitionByName(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* name = isNull(argv[1]) ? nullptr : stringOf(argv[1]);
    return playerToplevel(env)->getDefinitionByName(name);
}

// count secure random bytes in a new ByteArray (null for 0; at most 1024).
ScriptValue native_global_generateRandomBytes(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* tl = playerToplevel(env);
    auto count = uint32_t(env->core()->valueToInt32(argv[1]));
    if (count == 0)
        return kNullObject;
    if (count > kMaxRandomBytes)
        tl->raiseError(kErrorInvalidParameter);
    ByteArrayObject* array = newByteArray(tl);
    array->bytes().setLength(count);
    SecureRandomSource source;
    SecureRandomStatus status = source.fill(array->bytes().dataForWrite(), count);
    if (status == kSecureRandomNoBuffer)
        tl->raiseError(kErrorInvalidParameter);
    if (status != kSecureRandomOk)
        tl->raiseError(kErrorOperationFailed);
    return array->toValue();
}

// Authoring-tool commands: a player has none to run.
ScriptValue native_global_KvExecute(MethodEnv* env, int32_t, ScriptValue*) {
    playerToplevel(env)->throwErrorOf(kClassIllegalOperationError, kErrorAuthoringOnly);
}

ScriptValue native_global_KvEndCommand(MethodEnv* env, int32_t, ScriptValue*) {
    playerToplevel(env)->throwErrorOf(kClassIllegalOperationError, kErrorAuthoringOnly);
}

ScriptValue native_global_showRedrawRegions(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    if (CorePlayer* player = core->player()) {
        player->displaySwitches().setRedrawRegionColor(0xff000000u | uint32_t(core->valueToInt32(argv[2])));
        player->displaySwitches().setShowRedrawRegions(core->valueToBoolean(argv[1]));
    }
    return kUndefinedValue;
}

}  // namespace tuvo
