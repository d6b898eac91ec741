// Numbers to Strings: the String-making faces of NumberToText.h, used by
// string conversion, printing and the Number natives. (The VM core object
// offers them as its own operations; they need only the StringCore.)
#pragma once

#include <cstdint>

#include "vm/core/NumberToText.h"

namespace tuvo {

class String;
class StringCore;

// An integer in radix 2 to 36; the empty string for a bad radix.
String* int64ToString(StringCore* core, int64_t value, int radix = 10, IntegerSign sign = IntegerSign::Signed);
String* int32ToString(StringCore* core, int32_t value, IntegerSign sign = IntegerSign::Signed);
// A double in one of the four layouts (DoubleToStringMode); the digit range
// is the caller's to check.
String* doubleToString(StringCore* core, int mode, int digits, double x, FixedPointForm form = FixedPointForm::Current);
// The default conversion (mode 0, 15 digits).
inline String* numberToString(StringCore* core, double x) { return doubleToString(core, kDoubleShortest, 15, x); }
// The integer part of x in radix 2 to 36; null for a bad radix.
String* doubleToStringRadix(StringCore* core, int radix, double x);

}  // namespace tuvo
