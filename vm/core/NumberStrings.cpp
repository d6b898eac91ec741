/*
 * Each function formats a number into a stack buffer with its namesake in NumberToText, then
 * asciiString turns the returned length of text into a String, so no buffer outlives its call.
 */
#include "vm/core/NumberStrings.h"

#include "vm/core/NumberToText.h"
#include "vm/core/String.h"

namespace tuvo {

namespace {

// Every number text is ASCII: an 8-bit string flagged as such (one-character
// texts are the core's constants).
String* asciiString(StringCore* core, const char* text, int length) {
    String* s = String::createLatin1(core, text, length);
    s->markAscii();
    return s;
}

}  // namespace

String* int64ToString(StringCore* core, int64_t value, int radix, IntegerSign sign) {
    // The tightest case is the most negative value in radix 2: a sign, 64 digits and the NUL fill
    // all 66 bytes.
    char buffer[kIntTextCapacity];
    int n = tuvo::int64ToString(value, radix, sign, buffer);
    return asciiString(core, buffer, n);
}

String* int32ToString(StringCore* core, int32_t value, IntegerSign sign) {
    char buffer[kIntTextCapacity];
    int n = tuvo::int32ToString(value, sign, buffer);
    return asciiString(core, buffer, n);
}

String* doubleToString(StringCore* core, int mode, int digits, double x, FixedPointForm form) {
    char buffer[kNumberTextCapacity];
    int n = tuvo::doubleToString(mode, digits, x, buffer, form);
    return asciiString(core, buffer, n);
}

String* doubleToStringRadix(StringCore* core, int radix, double x) {
    char buffer[kRadixTextCapacity];
    int n = tuvo::doubleToStringRadix(radix, x, buffer);
    // Only a bad radix gives -1; -255.9 in radix 16 gives "-ff" and n = 3, while -0.5 gives "0"
    // without a sign.
    if (n < 0)
        return nullptr;
    return asciiString(core, buffer, n);
}

}  // namespace tuvo
