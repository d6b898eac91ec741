/*
 * Finds the parts of a bitmap record without decoding them: it reads the header and id, then
 * branches on the tag code. Starts are reader positions counted from the record's first byte,
 * header included.
 */
#include "player/movie/swf/BitmapRecordLayout.h"

#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {

bool readBitmapRecordLayout(const uint8_t* record, int32_t length, BitmapRecordLayout& out) {
    // Clears results left from an earlier call, so fields the record's form lacks read as zero.
    out = BitmapRecordLayout();
    SwfReader r;
    r.init(record, 0, length);
    int code = r.readTagHeader(length);
    if (code < 0)
        return false;
    r.enterRecord();
    out.code = code;
    out.id = static_cast<uint16_t>(r.readU16());
    int32_t end = r.end;
    switch (code) {
    case kTagDefineBits:
    case kTagDefineBitsJpeg2:
        out.imageStart = r.position;
        out.imageLength = end - r.position;
        return !r.error;
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsJpeg4: {
        uint32_t imageLength = r.readU32();
        if (code == kTagDefineBitsJpeg4)
            out.deblocking = static_cast<uint16_t>(r.readU16());
        if (r.error)
            return false;
        out.imageStart = r.position;
        // Added in 64 bits, since a large unsigned length would overflow a 32-bit position.
        int64_t imageEnd = static_cast<int64_t>(r.position) + imageLength;
        if (imageEnd > end) {
            out.imageLength = end - r.position;
            return false;
        }
        out.imageLength = static_cast<int32_t>(imageLength);
        // With the image at 12, a length of 100 and the end at 150, alpha starts at 112 and has 38
        // bytes.
        out.alphaStart = static_cast<int32_t>(imageEnd);
        out.alphaLength = end - out.alphaStart;
        return true;
    }
    case kTagDefineBitsLossless:
    case kTagDefineBitsLossless2:
        out.format = static_cast<uint8_t>(r.readU8());
        out.width = static_cast<uint16_t>(r.readU16());
        out.height = static_cast<uint16_t>(r.readU16());
        // The byte holds the colour count less one, so 255 means 256 entries.
        if (out.format <= 3)
            out.paletteSize = static_cast<int32_t>(r.readU8()) + 1;
        out.zlibStart = r.position;
        out.zlibLength = end - r.position;
        return !r.error;
    default:
        return false;
    }
}

}  // namespace tuvo
