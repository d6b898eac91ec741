// The character classes of XML 1.0 names.
#pragma once

#include <cstdint>

namespace tuvo {

struct XmlCharRange {
    uint16_t first;
    uint16_t last;
};

extern const XmlCharRange kXmlLetters[];
extern const XmlCharRange kXmlDigits[];
extern const XmlCharRange kXmlCombiningChars[];
extern const XmlCharRange kXmlExtenders[];
extern const uint32_t kXmlLetterCount;
extern const uint32_t kXmlDigitCount;
extern const uint32_t kXmlCombiningCharCount;
extern const uint32_t kXmlExtenderCount;

// Scans the ranges in turn with both ends inclusive, so they need no sorting and a count of 0
// gives false. The bounds are 16 bits wide, so a unit above 0xFFFF is in no range.
inline bool inXmlRanges(const XmlCharRange* ranges, uint32_t count, uint32_t unit) {
    for (uint32_t i = 0; i < count; i++)
        if (unit >= ranges[i].first && unit <= ranges[i].last)
            return true;
    return false;
}

}  // namespace tuvo
