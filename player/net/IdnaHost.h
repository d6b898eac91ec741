// The ASCII form of an internationalized host name (IDNA ToASCII): labels
// of plain ASCII stay as they are, letter case included; every other label
// is prepared by Nameprep over this player's own small tables (only A maps
// to a, only U+00A0 decomposes, Hangul decomposes and composes, nothing
// else is normalized) and encoded with Punycode behind "xn--"; the result
// is held to the host rules (STD3 characters, no hyphen at a label's ends,
// 1 to 63 characters). Fixed limits, numeric results, no state between
// calls, nothing allocated.
#pragma once

#include <cstdint>

namespace tuvo {

// What idnaToASCII answers, and the detailed codes it leaves in error.
enum IdnaResult : int32_t {
    kIdnaOk = 0,
    kIdnaBadArgument = 1,  // also: a Punycode output that is full
    kIdnaTooLong = 3,
    kIdnaFailed = 4,
    kIdnaProhibited = 201,  // U+0080..U+00A0 after preparation
    kIdnaZeroCodePoint = 202,
    kIdnaBidi = 203,         // U+05BE not both first and last
    kIdnaBidiCapital = 204,  // U+05BE with an ASCII capital
    kIdnaNothingToNormalize = 205,
    kIdnaNormalizationSize = 207,  // nothing, or more than 256 code points
    kIdnaNothingToMap = 208,
    kIdnaBeyondUnicode = 209,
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

// The steps, each answering an IdnaResult; *length gets the bytes written.
// The host: cut at U+002E, U+3002, U+FF0E and U+FF61, each non-empty label
// converted, every separator written as '.'.
int32_t idnaConvertHost(const char16_t* units, int32_t count, char* output, int32_t capacity, int32_t* length);
int32_t idnaConvertLabel(const char16_t* units, int32_t count, char* output, int32_t capacity, int32_t* length);
// RFC 3492 Punycode of the code points (basic ones first, then '-' when
// there are any); 3 on overflow, 1 when the output is full.
int32_t punycodeEncode(const uint32_t* input, int32_t count, char* output, int32_t capacity, int32_t* length);
// An all-ASCII input as it is; otherwise "xn--" and its Punycode, refused
// (3) beyond 128 code points or 252 encoded characters.
int32_t punycodeEncodeWithPrefix(const uint32_t* input, int32_t count, char* output, int32_t capacity,
                                 int32_t* length);
bool isStd3Forbidden(uint32_t codePoint);

}  // namespace tuvo
