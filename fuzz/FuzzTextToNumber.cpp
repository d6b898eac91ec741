// Text to number over arbitrary units: the strict conversion, both prefix
// parses and the radix parse, on 8-bit and 16-bit spans of the same bytes.
// The first byte picks the radix and the compatibility switch; the rest is
// the text. A parse must never read outside its span and the strict and
// lenient decimal parses must agree whenever the strict one succeeds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/core/TextToNumber.h"

using namespace tuvo;

namespace {

void parseAll(TextSpan text, int radix, MantissaEnd mantissa) {
    double strictValue = 0, lenientValue = 0;
    bool strictOk = parseDecimal(text, strictValue, ParseExtent::WholeText, mantissa);
    bool lenientOk = parseDecimal(text, lenientValue, ParseExtent::Prefix, mantissa);
    // A whole-text number is also a valid prefix (except the all-blank text,
    // which only the strict parse takes as 0).
    if (strictOk && skipWhitespace(text, 0) < text.length && mantissa == MantissaEnd::AtNumberEnd) {
        if (!lenientOk)
            std::abort();
        if (!(std::isnan(strictValue) && std::isnan(lenientValue)) &&
            std::memcmp(&strictValue, &lenientValue, sizeof(double)) != 0)
            std::abort();
    }
    (void)toNumber(text);
    (void)parseInteger(text, radix, ParseExtent::WholeText);
    (void)parseInteger(text, radix, ParseExtent::Prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    int radix = data[0] % 38;  // 0, 2..36, and the invalid 1 and 37
    MantissaEnd mantissa = (data[0] & 0x80) == 0 ? MantissaEnd::AtNumberEnd : MantissaEnd::PastNumberEnd;
    const uint8_t* text = data + 1;
    size_t length = size - 1;

    // Exactly sized copies so that a read past the end is caught.
    std::vector<uint8_t> narrow(text, text + length);
    parseAll(TextSpan::narrow(narrow.data(), narrow.size()), radix, mantissa);

    std::vector<char16_t> wide(length / 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(text[2 * i] | (text[2 * i + 1] << 8));
    parseAll(TextSpan::utf16(wide.data(), wide.size()), radix, mantissa);
    return 0;
}
