// The status word of the locale services and the globalization classes:
// 0 success, negative codes warnings, positive codes errors.
#pragma once

#include <cstdint>

namespace tuvo {

enum LocaleStatus : int32_t {
    kLocaleNoError = 0,
    kLocaleErrorCodeUnknown = 1,
    kLocaleKeywordWithoutValue = 2,
    kLocalePatternSyntaxError = 3,
    kLocaleParseError = 4,
    kLocaleInvalidAttrValue = 5,
    kLocaleIllegalArgument = 6,
    kLocaleNumberOverflow = 7,
    kLocaleInvalidLength = 7,
    kLocaleInvalidChar = 8,
    kLocaleTruncatedChar = 9,
    kLocaleNotFound = 10,
    kLocalePlatformFailed = 11,
    kLocaleUnsupported = 12,
    kLocaleBufferOverflow = 13,
    kLocaleOutOfMemory = 14,
    kLocaleUsingFallback = -127,
    kLocaleUsingDefault = -126,
};

// A new code goes into the status unless it is 0, or the status already
// holds a code at least as large (so an error replaces a warning and a
// larger error a smaller one).
inline void statusMerge(int32_t& status, int32_t code) {
    if (code != 0 && (status == 0 || status < code))
        status = code;
}

inline bool statusIsFailure(int32_t status) { return status > 0; }

}  // namespace tuvo
