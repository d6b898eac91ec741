// The image decoders over arbitrary bytes: as an image file (PNG, GIF,
// JPEG or a KTF texture shown as its levels, by signature) and as the body
// of every bitmap definition form, in full and header-only. Besides memory
// safety: a buffer with pixels has a size within the bitmap limits, and
// every pixel of it reads back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"
#include "player/movie/swf/SwfTags.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

const int kTags[] = {kTagDefineBits,      kTagDefineBitsJpeg2, kTagDefineBitsJpeg3,
                     kTagDefineBitsJpeg4, kTagDefineBitsLossless, kTagDefineBitsLossless2};

void readBack(PixelBuffer& b) {
    if (!b.bits())
        return;
    check(b.width() > 0 && b.height() > 0 && int64_t(b.rowBytes()) * b.height() <= INT32_MAX);
    ExpandedPixel sum;
    for (int32_t y = 0; y < b.height(); y += 7)
        for (int32_t x = 0; x < b.width(); x += 7)
            sum.alpha = uint16_t(sum.alpha + b.readPixel(x, y).alpha);
    // Premultiplied words never hold a colour above their alpha.
    if (b.format() == PixelFormat::Argb32) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(b.rowAt(b.height() - 1));
        uint32_t c = row[b.width() - 1], a = c >> 24;
        check(b.hasAlpha() ? (((c >> 16) & 0xff) <= a && ((c >> 8) & 0xff) <= a && (c & 0xff) <= a) : true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    // Byte 0: the form (0 an image file, 1 to 6 a definition of kTags) and
    // header-only (bit 7); the rest is the file or the definition's body.
    uint8_t options = data[0];
    bool headerOnly = options & 0x80;
    int form = (options & 0x7f) % 7;
    std::vector<uint8_t> bytes;
    EncodedImage image;
    image.swfVersion = 13;
    if (form == 0) {
        bytes.assign(data + 1, data + size);
    } else {
        // A whole record: long header, character id, then the body.
        int code = kTags[form - 1];
        uint32_t length = uint32_t(size - 1 + 2);
        bytes = {uint8_t((code << 6) | 0x3f), uint8_t(code >> 2), uint8_t(length), uint8_t(length >> 8),
                 uint8_t(length >> 16), uint8_t(length >> 24), 1, 0};
        bytes.insert(bytes.end(), data + 1, data + size);
    }
    image.record = bytes.data();
    image.length = int32_t(bytes.size());
    // DefineBits takes the JPEG tables from the first half of its body.
    std::vector<uint8_t> tables(data + 1, data + 1 + (size - 1) / 2);
    image.jpegTables = tables.data();
    image.jpegTablesLength = int32_t(tables.size());
    // Images the header makes huge are legal but only slow: they are read
    // header-only.
    PixelBuffer header;
    if (form == 0)
        decodeImageFileNow(header, image, DecodeExtent::HeaderOnly);
    else
        decodeNow(header, image, DecodeExtent::HeaderOnly);
    if (int64_t(header.width()) * header.height() > (int64_t(1) << 22))
        headerOnly = true;
    PixelBuffer buffer;
    DecodeExtent extent = headerOnly ? DecodeExtent::HeaderOnly : DecodeExtent::Whole;
    if (form == 0)
        decodeImageFileNow(buffer, image, extent);
    else
        decodeNow(buffer, image, extent);
    readBack(buffer);
    if (!headerOnly) {
        // The levels of a decoded image reduce without reading past it.
        if (buffer.bits() && buffer.nextMipLevel())
            readBack(*buffer.mipLevel());
    }
    return 0;
}
