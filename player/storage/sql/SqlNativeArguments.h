// The arguments of the SQL classes' natives, read from the coerced values
// the native-call path hands them.
#pragma once

#include <cstdint>
#include <string>

#include "player/net/url/ResponderObject.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

inline ResponderObject* responderArgument(ScriptValue v) {
    return isObjectValue(v) ? static_cast<ResponderObject*>(valuePointer(v)) : nullptr;
}

inline int32_t intArgument(MethodEnv* env, ScriptValue v) {
    return isIntegerValue(v) ? int32_t(integerPayload(v)) : env->core()->valueToInt32(v);
}

// A String argument's UTF-8; empty for null.
inline std::string utf8Argument(ScriptValue v) {
    if (!isStringValue(v))
        return {};
    StringUtf8Copy text(stringOf(v));
    return std::string(text.c_str(), size_t(text.length()));
}

inline String* stringArgument(ScriptValue v) { return isStringValue(v) ? stringOf(v) : nullptr; }

}  // namespace tuvo
