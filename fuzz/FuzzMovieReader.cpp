// The movie reader over arbitrary bytes: the header, a body (plain, zlib or
// LZMA) loaded in pieces whose sizes come from the input, and every record
// read with the field readers bounded by the record. Besides memory safety,
// no read may leave the data and the walk must end.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/movie/swf/MovieByteLoader.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/ContentSignatures.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

// Reads the fields a handler of this record would read.
void readRecord(SwfReader& r, int code) {
    SRECT rect;
    SMATRIX matrix;
    SCXFORM cx;
    switch (code % 8) {
    case 0:
        r.readU16();
        r.readRect(rect);
        r.readMatrixInTag(matrix);
        break;
    case 1:
        r.readU8();
        r.readU16();
        r.readMatrixInTag(matrix);
        r.readColorTransformInTag(cx, Alpha::With);
        r.readString();
        break;
    case 2: {
        SoundInfo info;
        r.readU16();
        r.readSoundInfo(&info);
        check(info.envelopeCount <= 255);
        break;
    }
    case 3:
        for (int i = 0; i < 64 && !r.error; ++i)
            r.readEncodedU32();
        break;
    case 4: {
        uint32_t flags = r.readU8();
        uint32_t count = r.readU16();
        r.checkGlyphOffsets(count, flags);
        break;
    }
    case 5: {
        Color16 c;
        r.readColor16(c, Alpha::With);
        r.readColor(Alpha::Without);
        uint8_t bytes[32];
        r.readBytes(bytes, sizeof bytes);
        break;
    }
    default:
        r.readColorTransformInTag(cx, Alpha::Without);
        r.skipString();
        break;
    }
}

void walk(SwfReader& r, int32_t available, int depth) {
    for (int records = 0; records < 10000; ++records) {
        int32_t length = 0;
        int code = r.readTagHeader(available, &length);
        if (code < 0 || code == 0)
            return;
        int32_t end = r.end;
        check(end >= r.position && end <= available);
        int32_t bodyStart = r.position;
        r.enterRecord();
        if (code == 39 && depth < 4) {
            // A sprite's own records.
            SwfReader inner;
            inner.initShared(r.block, bodyStart + 4, end);
            walk(inner, end, depth + 1);
        } else {
            readRecord(r, code);
        }
        check(r.error || r.position <= end + 4);
        r.leaveRecord();
        r.error = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || !isSwfSignature(data, static_cast<int64_t>(size)))
        return 0;
    // The movie arrives in pieces whose size comes from the input; the cap
    // keeps the fuzzer's movies small.
    MovieByteLoader loader(int64_t{1} << 20);
    RefCountedBuffer* block = nullptr;
    size_t piece = 1 + data[3] % 64;
    for (size_t at = 0; at < size && loader.status() == kLoadNormal; at += piece)
        loader.addBytes(data + at, static_cast<int64_t>(std::min(piece, size - at)), block);
    if (loader.status() == kLoadNormal && loader.headerComplete()) {
        check(block && loader.present() <= block->length && loader.present() <= loader.capacity());
        SwfReader r;
        r.initShared(block, 8, static_cast<int32_t>(loader.present()));
        SRECT frame;
        r.readRect(frame);
        r.readU16();
        r.readU16();
        if (!r.error)
            walk(r, static_cast<int32_t>(loader.present()), 0);
    }
    RefCountedBuffer::release(block);
    return 0;
}
