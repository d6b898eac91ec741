// The ASCII form of an internationalized host name (IDNA ToASCII): labels
// of plain ASCII stay as they are, letter case included; every other label
// is prepared and encoded by libidn2 (UTS #46 mapping, transitional, which
// carries IDNA2003's Nameprep in full, then Punycode behind "xn--"), and
// the result is held to the host rules (STD3 characters, no hyphen at a
// label's ends, 1 to 63 characters). Fixed limits, numeric results, no
// state between calls.
#pragma once

#include <cstdint>

namespace tuvo {

// What idnaToASCII answers, and the detailed codes it leaves in error.
enum IdnaResult : int32_t {
    kIdnaOk = 0,
    kIdnaBadArgument = 1,
    kIdnaTooLong = 3,
    kIdnaFailed = 4,
    kIdnaProhibited = 201,
    kIdnaZeroCodePoint = 202,
    kIdnaBidi = 203,
    kIdnaStd3Forbidden = 300,
    kIdnaHyphenAtEnd = 301,
    kIdnaAcePrefixed = 302,
    kIdnaLabelLength = 303,
    kIdnaBadSurrogate = 400,
};

constexpr int32_t kIdnaMaxInputUnits = 1024;
constexpr int32_t kIdnaMaxLabelUnits = 128;
constexpr int32_t kIdnaMinOutputBytes = 256;
constexpr int32_t kIdnaOutputBytes = 1024;

// units: UTF-16 text of count units; output: a buffer of *outputLength
// bytes (at least 256; below 1024 fails with 3), zero-filled first. 0 with
// *outputLength the length of the ASCII host; 1 for bad arguments; 4 with
// the detailed code in *error.
int32_t idnaToASCII(const char16_t* units, int32_t count, char* output, int32_t* outputLength, int32_t* error);

}  // namespace tuvo
