#include "player/net/IdnaHost.h"

#include <idn2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

bool isSeparator(char16_t u) { return u == 0x002E || u == 0x3002 || u == 0xFF0E || u == 0xFF61; }

// The characters a host label may not hold under the STD3 rules.
bool isStd3Forbidden(unsigned char c) {
    return c <= 0x2C || c == 0x2E || c == 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7F);
}

// UTF-8 of a label; kIdnaBadSurrogate for a lone or misplaced surrogate,
// kIdnaZeroCodePoint for U+0000.
int32_t utf8Of(const char16_t* units, int32_t count, std::string& out) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return kIdnaBadSurrogate;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return kIdnaBadSurrogate;
        }
        if (c == 0)
            return kIdnaZeroCodePoint;
        uint8_t bytes[6];
        int n = encodeUtf8(c, bytes);
        out.append(reinterpret_cast<const char*>(bytes), size_t(n));
    }
    return kIdnaOk;
}

// libidn2's refusals, in this function's codes.
int32_t codeOfLibidn2(int rc) {
    switch (rc) {
    case IDN2_TOO_BIG_LABEL:
    case IDN2_TOO_BIG_DOMAIN:
    case IDN2_PUNYCODE_BIG_OUTPUT:
        return kIdnaLabelLength;
    case IDN2_BIDI:
        return kIdnaBidi;
    case IDN2_HYPHEN_STARTEND:
        return kIdnaHyphenAtEnd;
    case IDN2_ENCODING_ERROR:
        return kIdnaBadSurrogate;
    default:
        return kIdnaProhibited;
    }
}

bool startsWithAce(const std::string& label) { return label.size() >= 4 && strncasecmp(label.c_str(), "xn--", 4) == 0; }

int32_t convertLabel(const char16_t* units, int32_t count, std::string& out) {
    if (count > kIdnaMaxLabelUnits)
        return kIdnaTooLong;
    std::string label;
    if (int32_t rc = utf8Of(units, count, label))
        return rc;
    bool ascii = true;
    for (unsigned char c : label)
        ascii = ascii && c < 0x80;
    std::string prepared = label;
    if (!ascii) {
        // A label that names itself encoded must not need encoding.
        if (startsWithAce(label))
            return kIdnaAcePrefixed;
        char* converted = nullptr;
        int rc = idn2_to_ascii_8z(label.c_str(), &converted, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
        if (rc != IDN2_OK)
            return codeOfLibidn2(rc);
        prepared = converted;
        idn2_free(converted);
    }
    for (unsigned char c : prepared)
        if (isStd3Forbidden(c))
            return kIdnaStd3Forbidden;
    if (!prepared.empty() && (prepared.front() == '-' || prepared.back() == '-'))
        return kIdnaHyphenAtEnd;
    if (prepared.empty() || prepared.size() > 63)
        return kIdnaLabelLength;
    out += prepared;
    return kIdnaOk;
}

}  // namespace

int32_t idnaToASCII(const char16_t* units, int32_t count, char* output, int32_t* outputLength, int32_t* error) {
    if (!units || !output || !outputLength || !error || count <= 0 || *outputLength < kIdnaMinOutputBytes)
        return kIdnaBadArgument;
    std::memset(output, 0, size_t(*outputLength));
    *error = kIdnaOk;
    auto fail = [&](int32_t code) {
        *error = code;
        return kIdnaFailed;
    };
    if (count > kIdnaMaxInputUnits || *outputLength < kIdnaOutputBytes)
        return fail(kIdnaTooLong);
    std::string host;
    int32_t start = 0;
    for (int32_t i = 0; i <= count; ++i) {
        if (i < count && !isSeparator(units[i]))
            continue;
        // Empty labels write nothing: their dots stay.
        if (i > start)
            if (int32_t rc = convertLabel(units + start, i - start, host))
                return fail(rc);
        if (i < count)
            host.push_back('.');
        start = i + 1;
    }
    if (host.size() > size_t(kIdnaOutputBytes))
        return fail(kIdnaTooLong);
    std::memcpy(output, host.data(), host.size());
    *outputLength = int32_t(host.size());
    return kIdnaOk;
}

}  // namespace tuvo
