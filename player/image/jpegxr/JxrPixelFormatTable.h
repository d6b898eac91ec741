#pragma once

#include <cstdint>

namespace tuvo {

// External colour formats (OUTPUT_CLR_FMT of the image header).
enum JxrColorFormat : uint8_t {
    kJxrYOnly = 0, kJxrYuv420 = 1, kJxrYuv422 = 2, kJxrYuv444 = 3, kJxrCmyk = 4,
    kJxrCmykDirect = 5, kJxrNComponent = 6, kJxrRgb = 7, kJxrRgbe = 8,
};

// Output bit-depth codes (OUTPUT_BITDEPTH).
enum JxrBitDepth : uint8_t {
    kJxrBd1White1 = 0, kJxrBd8 = 1, kJxrBd16 = 2, kJxrBd16S = 3, kJxrBd16F = 4,
    kJxrBd32S = 6, kJxrBd32F = 7, kJxrBd5 = 8, kJxrBd10 = 9, kJxrBd565 = 10, kJxrBd1Black1 = 15,
};

struct JxrPixelFormatInfo {
    uint8_t lastByte;    // the byte that tells the GUIDs of the family apart
    uint8_t colorFormat; // JxrColorFormat
    uint8_t bitDepth;    // JxrBitDepth
    uint8_t channels;    // including alpha
    bool alpha;
};

// The 79 pixel formats of the JPEG XR family, numbered by their place here;
// that number is the codec's own identifier of a pixel format.
struct JxrPixelFormatTable {
    static constexpr int kCount = 79;
    static constexpr int kNoMatch = 80;
    static constexpr int kGuidSize = 16;

    static const JxrPixelFormatInfo& entry(int index);
    // Writes the 16 GUID bytes of entry index, in file byte order.
    static void guid(int index, uint8_t out[kGuidSize]);
    // The index of the first entry whose GUID equals the bytes, or kNoMatch.
    static int find(const uint8_t bytes[kGuidSize]);
};

} // namespace tuvo
