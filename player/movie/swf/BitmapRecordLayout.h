// Where the parts of a bitmap definition record lie: the image bytes of the
// JPEG forms (DefineBits, DefineBitsJPEG2/3/4), their deblocking strength and
// alpha stream, and the header of the lossless forms. A bitmap definition
// keeps its whole record, header included, so the decoder starts here.
//
// The alpha offset of DefineBitsJPEG3 and DefineBitsJPEG4 counts the image
// bytes only (the published form): the image starts right after the offset
// field (after the deblocking field in DefineBitsJPEG4) and the alpha stream
// right after the image. The player's own wrappers write it the same way.
#pragma once

#include <cstdint>

namespace tuvo {

struct BitmapRecordLayout {
    int code = 0;
    uint16_t id = 0;
    // JPEG forms: the image bytes (possibly beginning with the four bytes
    // FF D9 FF D8), the deblocking strength (8.8; 0 without one) and the
    // zlib stream of alpha bytes (length 0 when there is none).
    int32_t imageStart = 0;
    int32_t imageLength = 0;
    uint16_t deblocking = 0;
    int32_t alphaStart = 0;
    int32_t alphaLength = 0;
    // Lossless forms: format byte (3 palette, 4 15-bit, 5 32-bit), size,
    // palette size (formats up to 3) and the zlib stream.
    uint8_t format = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int32_t paletteSize = 0;
    int32_t zlibStart = 0;
    int32_t zlibLength = 0;
};

// Reads the layout of the record at `record` (its header first) of `length`
// bytes. False for another code, a record cut short, or an alpha offset
// beyond the record (then the image runs to the record's end and there is
// no alpha, and the layout is still filled).
bool readBitmapRecordLayout(const uint8_t* record, int32_t length, BitmapRecordLayout& out);

}  // namespace tuvo
