// Numbers to text: integers in any radix, doubles in the four layouts of the
// script language, and the integer part of a double in another radix.
//
// These write into caller buffers; the String layer wraps them
// (VMCore::doubleToString, int64ToString, ...) and makes the string.
#pragma once

#include <cstdint>

namespace tuvo {

// Layout modes of doubleToString.
enum DoubleToStringMode : int {
    kDoubleShortest = 0,     // default conversion; digits: exponential form's maximum (callers pass 15)
    kDoubleFixed = 1,        // toFixed; digits after the point, 0 to 20
    kDoublePrecision = 2,    // toPrecision; significant digits, 1 to 21
    kDoubleExponential = 3,  // toExponential; digits after the point, 0 to 20
};

// Room for every result of doubleToString with the legal digit ranges,
// including the terminating NUL.
constexpr int kNumberTextCapacity = 400;
// Room for doubleToStringRadix: 1024 binary digits, a sign and the NUL.
constexpr int kRadixTextCapacity = 1040;
// Room for intToDigits of any 64-bit value in any radix: 64 digits and a sign.
constexpr int kIntTextCapacity = 66;

// How an integer's bits are read: Signed, or Unsigned (the 64-bit pattern of
// a negative value printed as an unsigned number).
enum class IntegerSign { Signed, Unsigned };

// The fixed layout's rounding of a value below 1 with 0 decimals: Current,
// or Legacy (the inverse of the calling code's compatibility switch 5, on
// from version 6), which keeps the point (0.7 gives "1.", 0.3 "0.").
enum class FixedPointForm { Current, Legacy };

// Writes the digits of value in radix 2 to 36 (0-9 then a-z) ending at
// buffer + length, a "-" in front of negative values unless read Unsigned. On return length holds the
// number of characters written. Returns the first character, or null for a
// radix outside 2 to 36 or a buffer too short for the digits
// (kIntTextCapacity always suffices).
char* intToDigits(int64_t value, char* buffer, int& length, int radix, IntegerSign sign);

// Writes the decimal digits of magnitude, after a "-" when negative, to out
// (room for 21 characters; no NUL) and returns their count.
int writeDecimal(uint64_t magnitude, bool negative, char* out);

// Writes value in radix to out (kIntTextCapacity bytes, NUL-terminated) and
// returns the length; a bad radix gives the empty text and 0.
int int64ToString(int64_t value, int radix, IntegerSign sign, char* out);
int int32ToString(int32_t value, IntegerSign sign, char* out);

// Writes x in the given layout to out (kNumberTextCapacity bytes,
// NUL-terminated) and returns the length. The digit ranges are the callers'
// to check (they raise RangeError 1002); an out-of-range request stops the
// process rather than overrun the buffer.
//
// The fixed, precision and exponential layouts round the exact value once,
// half up; form is the fixed layout's rounding below 1.
int doubleToString(int mode, int digits, double x, char* out, FixedPointForm form = FixedPointForm::Current);

// Writes the integer part of x in radix 2 to 36 to out (kRadixTextCapacity
// bytes, NUL-terminated) and returns the length, or -1 (and the empty text)
// for a bad radix. |x| below 1 gives "0"; the digits are exact for every
// finite double. Infinities and NaN get their default-conversion names.
int doubleToStringRadix(int radix, double x, char* out);

// The shortest decimal digits that read back as x (finite, > 0), as ASCII
// digits into digits (at least 32 bytes, not terminated); returns their count
// and sets *decimalExponent to k with x = 0.d1 d2 ... x 10^k.
int shortestDigits(double x, char* digits, int* decimalExponent);

}  // namespace tuvo
