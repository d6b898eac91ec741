// The shape reader over arbitrary shape bodies: the style tables of every
// shape and morph tag form, then the records to their end, through render
// matrices and a colour transform chosen by the input. Besides memory
// safety: reading stops (end or error), points stay within the input's
// reach and style indices stay within their tables.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/ShapeReader.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

const uint16_t kTags[] = {kTagDefineShape,  kTagDefineShape2,      kTagDefineShape3,
                          kTagDefineShape4, kTagDefineMorphShape, kTagDefineMorphShape2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20))
        return 0;
    // Byte 0: the tag and the reader's options; byte 1: the matrix;
    // bytes 2-3: the morph ratio. The body follows.
    uint8_t options = data[0];
    uint16_t tag = kTags[options % 6];
    bool morph = tag == kTagDefineMorphShape || tag == kTagDefineMorphShape2;
    SMATRIX matrix = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    switch (data[1] % 4) {
    case 1:
        matrix = {0x50000, 0x8000, -0x8000, 0x50000, 1000, -1000, kMatrixFixed};
        break;
    case 2:
        matrix = {0x7fffffff, 0, 0, -0x7fffffff, 0x7fffffff, 0, kMatrixFixed};
        break;
    case 3:
        matrix = {0, 0, 0, 0, 0, 0, kMatrixFixed};
        break;
    default:
        break;
    }
    const uint8_t* body = data + 4;
    int32_t length = static_cast<int32_t>(size - 4);
    ShapeReader reader(nullptr, body, 0, length, matrix);
    reader.configureForTag(tag);
    reader.forceSmooth = (options & 0x10) != 0;
    reader.lenientIndices = (options & 0x20) != 0;
    reader.morphRatio = data[2] << 8 | data[3];
    reader.antiAliasFactor = (options & 0x40) ? 1 : 4;
    if (options & 0x80) {
        reader.colorTransform.alphaMultiplier = -300;
        reader.colorTransform.redOffset = 400;
        reader.colorTransform.updateFlags();
    }
    bool ok = morph ? reader.readMorphStyles(length) : reader.readStyles();
    if (morph && ok)
        reader.readEdgeBitCounts();
    if (!ok)
        return 0;
    ShapeCurve curve;
    // Every record consumes at least 6 bits, so the walk ends within 2
    // records a byte (the bound only guards against a reader that stops
    // advancing).
    int64_t limit = int64_t{2} * length + 16;
    int result = 0;
    for (int64_t records = 0; (result = reader.readShapeRecord(curve)) != kShapeRecordEnd; ++records) {
        check(records <= limit);
        check(reader.fill0Index() >= 0 && reader.fill0Index() <= reader.fillCount());
        check(reader.fill1Index() >= 0 && reader.fill1Index() <= reader.fillCount());
        check(reader.lineIndex() >= 0 && reader.lineIndex() <= reader.lineCount());
        if (reader.failed())
            break;
    }
    check(reader.reader().position <= length + 8);
    return 0;
}
