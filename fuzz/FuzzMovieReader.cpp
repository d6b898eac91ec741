// The movie reader over arbitrary bytes: the header, a compressed body
// decompressed in pieces whose sizes come from the input, and every record
// read with the field readers bounded by the record. Besides memory safety,
// no read may leave the data and the walk must end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/movie/SwfReader.h"
#include "player/movie/swf/ContentSignatures.h"
#include "player/movie/swf/MovieDecompressor.h"

using namespace tuvo;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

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
        r.readColorTransformInTag(cx, true);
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
        r.readColor16(c, true);
        r.readColor(false);
        uint8_t bytes[32];
        r.readBytes(bytes, sizeof bytes);
        break;
    }
    default:
        r.readColorTransformInTag(cx, false);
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
    uint32_t declared = data[4] | static_cast<uint32_t>(data[5]) << 8 | static_cast<uint32_t>(data[6]) << 16 |
                        static_cast<uint32_t>(data[7]) << 24;
    // The fuzzer's inputs stay small: a declared length beyond 1 MiB is cut.
    size_t capacity = declared < 8 ? 8 : declared > (1u << 20) ? (1u << 20) : declared;
    std::vector<uint8_t> movie(capacity, 0);
    std::copy(data, data + 8, movie.begin());
    size_t present = 8;
    if (data[0] == 'C' || data[0] == 'Z') {
        MovieDecompressor d(data[0] == 'C' ? DecompressMethod::Zlib : DecompressMethod::Lzma,
                            static_cast<int64_t>(capacity));
        size_t piece = 1 + data[3] % 64;
        for (size_t at = 8; at < size && present < capacity;) {
            size_t n = std::min(piece, size - at);
            int64_t produced = 0;
            bool ok = d.step(data + at, static_cast<int64_t>(n), movie.data() + present,
                             static_cast<int64_t>(capacity - present), produced);
            check(produced >= 0 && present + static_cast<size_t>(produced) <= capacity);
            present += static_cast<size_t>(produced);
            if (!ok)
                break;
            at += n;
        }
    } else {
        size_t n = std::min(size, capacity);
        std::copy(data + 8, data + n, movie.begin() + 8);
        present = n;
    }
    SwfReader r;
    r.init(movie.data(), 8, static_cast<int32_t>(present));
    SRECT frame;
    r.readRect(frame);
    r.readU16();
    r.readU16();
    if (r.error)
        return 0;
    walk(r, static_cast<int32_t>(present), 0);
    return 0;
}
