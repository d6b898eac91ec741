// Script strings as the text natives read them: their UTF-16 units, and an
// exact comparison with an ASCII name.
#pragma once

#include <string>

#include "vm/core/ScriptValue.h"
#include "vm/core/String.h"

namespace tuvo {

inline std::u16string unitsOfString(ScriptValue v) {
    std::u16string out;
    if (!isStringValue(v))
        return out;
    String* s = stringOf(v);
    out.reserve(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i)
        out.push_back(char16_t(s->charAt(i)));
    return out;
}

inline bool stringEqualsAscii(ScriptValue v, const char* name) {
    if (!isStringValue(v))
        return false;
    String* s = stringOf(v);
    int32_t n = int32_t(std::char_traits<char>::length(name));
    if (s->length() != n)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (s->charAt(i) != uint8_t(name[i]))
            return false;
    return true;
}

}  // namespace tuvo
