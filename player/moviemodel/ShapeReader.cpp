/*
 * Turns the style tables and shape records of a SWF shape, morph shape or glyph into
 * ShapeFillStyle objects with colours ready to paint and into curves in render space. The reader
 * is first set up for a tag, then reads its tables through readStyles, readMorphStyles or
 * readGlyphBitCounts; after that readShapeRecord is called again and again until it reports the
 * end. The methods share one byte and bit reader whose error flag is sticky, so a failure deep
 * inside a style surfaces in whichever caller tests it next. Indices in the records select slots
 * of the current tables, while style ids keep counting up across the tables of a shape.
 */
#include "player/moviemodel/ShapeReader.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "player/base/geom/Scale9Mapping.h"
#include "player/core/CorePlayer.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// The colour a new style starts with, and the one a fill keeps when its id names no bitmap.
constexpr Color16 kOpaqueRed = {0, 0, 255, 255};

uint32_t argbChannel(uint32_t argb, int shift) { return argb >> shift & 0xff; }

}  // namespace

// Reads the link before the delete, as the node is gone afterwards. A null head is an empty list.
// Whoever supplied fillListHead has to call this, because the reader then leaves the styles alone.
void ShapeFillStyle::releaseFillList(ShapeFillStyle* head) {
    while (head) {
        ShapeFillStyle* next = head->next;
        delete head;
        head = next;
    }
}

ShapeReader::ShapeReader(SwfMovie* movie, const uint8_t* data, int32_t start, int32_t length,
                         const SMATRIX& renderMatrix)
    : movie_(movie), renderMatrix_(renderMatrix), fillTable_(inPlaceFills_), lineTable_(inPlaceLines_) {
    // The reader covers the data from its first byte and is moved to start afterwards, so
    // positions, the morph limit and the end of the data all count from the same origin.
    reader_.init(data, 0, length);
    // A start equal to length is accepted: it stands at the end of the data. A negative length
    // skips the upper check.
    bool outside = start < 0 || (length >= 0 && start > length);
    if (outside || reader_.error) {
        reader_.error = 1;
        if (movie_ && movie_->player)
            movie_->player->contentError().raise();
    } else {
        reader_.position = start;
    }
    // The pen begins at (0, 0), so an edge that comes before a move starts at the transformed
    // origin, which need not be zero.
    lastPoint_ = transform(0, 0);
}

// Frees the styles on the reader's own list, but not those linked to a caller's fillListHead. The
// tables merely point at styles, so only their arrays go: the fill array came from calloc and the
// line array from new[], hence the two ways of freeing.
ShapeReader::~ShapeReader() {
    ShapeFillStyle::releaseFillList(ownList_);
    std::free(heapFills_);
    delete[] heapLines_;
}

SPOINT ShapeReader::transform(int32_t x, int32_t y) const { return renderMatrix_.transformPoint({x, y}); }

// Without a grid the result is a plain (0, 0), so callers test scale9 first.
SPOINT ShapeReader::mapScale9(int32_t x, int32_t y) const { return scale9 ? scale9->mapPoint({x, y}) : SPOINT{0, 0}; }

// Links the style at the front before its data is read, so a style whose read fails is still
// released with its list. The list therefore runs from the newest id to the oldest.
ShapeFillStyle* ShapeReader::newStyle(int32_t id) {
    auto* style = new ShapeFillStyle();
    style->id = id;
    style->color = kOpaqueRed;
    ShapeFillStyle** head = fillListHead ? fillListHead : &ownList_;
    style->next = *head;
    *head = style;
    return style;
}

// The little-endian offset counts from the byte after its own four bytes, while endEdges counts
// from the start of data: bytes 10 00 00 00 (hex) give 4 + 16 = 20. The comparison is unsigned, so
// a huge offset is refused instead of turning negative. An offset of length - 4 passes and puts
// the end edges at the end of the data.
bool ShapeReader::morphEndEdges(const uint8_t* data, int32_t length, int32_t& endEdges) {
    if (!data || length < 4)
        return false;
    uint32_t offset = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (offset > static_cast<uint32_t>(length - 4))
        return false;
    endEdges = static_cast<int32_t>(4 + offset);
    return true;
}

// Must run before the tables are read: it decides whether colours have alpha, which line style
// layout applies and whether a count of 255 is an escape.
void ShapeReader::configureForTag(uint16_t tagCode) {
    bool morph = tagCode == kTagDefineMorphShape || tagCode == kTagDefineMorphShape2;
    colors = morph || tagCode == kTagDefineShape3 || tagCode == kTagDefineShape4 ? Alpha::With
                                                                                 : Alpha::Without;
    lineStyleForm = tagCode == kTagDefineShape4 || tagCode == kTagDefineMorphShape2 ? LineStyleForm::Extended
                                                                                   : LineStyleForm::Basic;
    // Tags other than the first three shape tags count as version 4, morph shapes included, so
    // they get the long fill count too.
    shapeTagVersion = tagCode == kTagDefineShape ? 1 : tagCode == kTagDefineShape2 ? 2 : tagCode == kTagDefineShape3 ? 3 : 4;
}

// ---- style tables ----

int32_t ShapeReader::readFillCount(FillStorage* storage) {
    int32_t count = static_cast<int32_t>(reader_.readU8());
    *storage = FillStorage::InPlace;
    // In version 1, 255 is simply the count and stays in place, so the in-place table needs slots
    // 0 to 255. From version 2 on it announces a 16-bit count.
    if (count == 255 && shapeTagVersion >= 2) {
        // The long count is never below 255: a stored 300 gives 300 fills, a stored 10 gives 255.
        count = std::max<int32_t>(static_cast<int32_t>(reader_.readU16()), 255);
        *storage = FillStorage::Heap;
    }
    return count;
}

int32_t ShapeReader::readLineCount() {
    int32_t count = static_cast<int32_t>(reader_.readU8());
    // Unlike the fill count, this escape applies to all tag versions, and its floor is 128: a
    // stored 40 gives 128 lines.
    if (count == 255)
        count = std::max<int32_t>(static_cast<int32_t>(reader_.readU16()), 128);
    return count;
}

void ShapeReader::sizeFillTable(int32_t count, FillStorage storage) {
    // Both kinds of table have count + 1 slots, since index 0 in a record means no fill and slot 0
    // stays null.
    if (storage == FillStorage::InPlace) {
        fillTable_ = inPlaceFills_;
    } else {
        // The heap table only grows. Old entries need no copying, because a new table replaces
        // them all.
        if (heapFillSlots_ < count + 1) {
            std::free(heapFills_);
            heapFills_ = static_cast<ShapeFillStyle**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(void*)));
            if (!heapFills_)
                throw std::bad_alloc();
            heapFillSlots_ = count + 1;
        }
        fillTable_ = heapFills_;
    }
    // Clears what an earlier table left in the slots, so a read that stops halfway leaves nulls
    // and not styles of the previous table.
    std::fill(fillTable_, fillTable_ + count + 1, nullptr);
    fillCount_ = count;
}

void ShapeReader::sizeLineTable(int32_t count) {
    // Strictly less, because slot 0 takes one of the in-place entries.
    if (count < kInPlaceLines) {
        lineTable_ = inPlaceLines_;
    } else {
        if (heapLineSlots_ < count + 1) {
            delete[] heapLines_;
            heapLines_ = new LineStyleEntry[static_cast<size_t>(count) + 1];
            heapLineSlots_ = count + 1;
        }
        lineTable_ = heapLines_;
    }
    std::fill(lineTable_, lineTable_ + count + 1, LineStyleEntry());
    lineCount_ = count;
}

bool ShapeReader::readStyles() {
    if (reader_.error)
        return false;
    // Byte-aligned: the bytes the bit reader holds go back.
    reader_.syncBits();
    reader_.initBits();
    if (!readTables(StyleTables::Static, 0))
        return false;
    // The index widths follow the tables directly and apply to the records after them, so they are
    // read again with every new set of static tables.
    readEdgeBitCounts();
    return !reader_.error;
}

// limit is a position from the start of the data, the one morphEndEdges yields, and not a length.
// Unlike readStyles, this stops after the tables and leaves the edge bit counts unread.
bool ShapeReader::readMorphStyles(int32_t limit) {
    if (reader_.error)
        return false;
    return readTables(StyleTables::Morph, limit);
}

void ShapeReader::readEdgeBitCounts() {
    reader_.syncBits();
    reader_.initBits();
    // Two 4-bit widths, 0 to 15. A byte of 0x21 gives 2 bits for fill indices (0 to 3) and 1 bit
    // for line indices (0 to 1).
    fillBits_ = reader_.getBits(4);
    lineBits_ = reader_.getBits(4);
}

// Glyphs bring no style tables, so one fill slot is made for index 1 to pass checkIndices. Its
// pointer stays null, and with no lines only line index 0 is valid.
void ShapeReader::readGlyphBitCounts() {
    sizeFillTable(1, FillStorage::InPlace);
    sizeLineTable(0);
    readEdgeBitCounts();
}

bool ShapeReader::readTables(StyleTables which, int32_t limit) {
    auto pastLimit = [&] {
        // Tested before each morph style, so it stops a style that would begin at or after the
        // limit, not one that begins before it and runs across. Static tables ignore the limit.
        if (which == StyleTables::Morph && reader_.position >= limit)
            reader_.error = 1;
        return reader_.error != 0;
    };
    FillStorage storage = FillStorage::InPlace;
    int32_t fills = readFillCount(&storage);
    if (reader_.error)
        return false;
    sizeFillTable(fills, storage);
    // Empties the line table first, so a failure among the fills doesn't leave new fills beside
    // the lines of an older table.
    sizeLineTable(0);
    for (int32_t i = 1; i <= fills; ++i) {
        if (pastLimit())
            return false;
        // Ids run through the fills and then the lines. With a base of 0, three fills and two
        // lines get ids 1 to 3 and 4 to 5.
        ShapeFillStyle* fill = newStyle(styleIdBase_ + i);
        fillTable_[i] = fill;
        bool ok = which == StyleTables::Static ? readFillStyle(*fill) : readMorphFillStyle(*fill);
        if (!ok || reader_.error)
            return false;
    }
    int32_t lines = readLineCount();
    if (reader_.error)
        return false;
    sizeLineTable(lines);
    for (int32_t i = 1; i <= lines; ++i) {
        if (pastLimit())
            return false;
        readLineStyle(lineTable_[i], styleIdBase_ + fills + i, which);
        if (reader_.error)
            return false;
    }
    return true;
}

// ---- fill styles ----

void ShapeReader::setSolid(ShapeFillStyle& fill, Color16 color) {
    fill.kind = kShapeFillSolid;
    fill.type = kFillTypeSolid;
    // The transform works on the plain colour, so it comes before premultiply, and translucency is
    // judged on the alpha it leaves: an opaque colour that the transform fades counts as
    // translucent.
    if (colorTransform.flags != SCXFORM::kIdentity)
        colorTransform.applyToSpan(&color, 1);
    fill.translucent = color.alpha < 255;
    color.premultiply();
    fill.color = color;
}

void ShapeReader::readSolid(ShapeFillStyle& fill) {
    Color16 color;
    reader_.readColor16(color, colors);
    setSolid(fill, color);
}

void ShapeReader::finishGradient(ShapeFillStyle& fill, uint8_t type, uint8_t modes, bool anyTranslucentStop) {
    fill.kind = kShapeFillGradient;
    fill.color = kOpaqueRed;
    // modes is the upper half of the gradient byte, its own upper two bits being the spread. A
    // byte of 0x53 means 3 stops and modes 5, so spread 1 and interpolation 1.
    fill.spread = modes >> 2 & 3;
    fill.interpolation = modes & 3;
    // A radial gradient that reflects or repeats is drawn by the focal
    // gradient's code, with its focus in the centre.
    if (type == kFillTypeRadial && (fill.spread == kShapeSpreadReflect || fill.spread == kShapeSpreadRepeat))
        type = kFillTypeFocal;
    fill.type = type;
    fill.translucent = anyTranslucentStop;
    if (colorTransform.flags != SCXFORM::kIdentity) {
        for (int i = 0; i < fill.stopCount; ++i)
            fill.stopColors[i] = colorTransform.applyToArgb(fill.stopColors[i]);
        // Translucency is only ever switched on here: a transform that raises the alpha of a
        // translucent stop doesn't clear the flag.
        if (colorTransform.alphaMultiplier < 256 || colorTransform.alphaOffset < 0)
            fill.translucent = true;
    }
}

void ShapeReader::findBitmap(ShapeFillStyle& fill, uint8_t type, uint16_t id) {
    // Anything but a bitmap definition draws as opaque red.
    fill.kind = kShapeFillSolid;
    fill.type = kFillTypeSolid;
    fill.color = kOpaqueRed;
    fill.translucent = false;
    CharacterDef* def = movie_ ? movie_->findCharacter(id) : nullptr;
    if (!def || def->kind != kCharBitmap)
        return;
    fill.kind = kShapeFillBitmap;
    // Forced smoothing just removes the not-smoothed bit, so the clamp or repeat choice in the
    // type survives.
    fill.type = forceSmooth ? static_cast<uint8_t>(type & ~kFillTypeNotSmoothed) : type;
    // Points at the movie's definition without owning it. The colour stays opaque red for the case
    // that the bitmap turns out to have no pixels.
    fill.bitmap = def;
    // Stored rather than applied, since the pixels are not at hand here; the transform travels
    // with the fill.
    fill.colorTransform = colorTransform;
}

bool ShapeReader::readFillStyle(ShapeFillStyle& fill) {
    uint8_t type = static_cast<uint8_t>(reader_.readU8());
    if (reader_.error)
        return false;
    // The order of the tests matters: solid is an exact match, then bit 0x10 means a gradient,
    // then bit 0x40 a bitmap. A type with both bits, such as 0x50, is read as a gradient.
    if (type == kFillTypeSolid) {
        readSolid(fill);
    } else if (type & 0x10) {
        reader_.readMatrix(fill.matrix);
        uint32_t modes = reader_.readU8();
        // Four bits allow up to 15 stops, so ratios and stopColors need room for 15.
        fill.stopCount = static_cast<uint8_t>(modes & 15);
        bool translucent = false;
        for (int i = 0; i < fill.stopCount; ++i) {
            fill.ratios[i] = static_cast<uint8_t>(reader_.readU8());
            fill.stopColors[i] = reader_.readColor(colors);
            translucent |= (fill.stopColors[i] >> 24) < 255;
        }
        // The focal point is present in the data for the focal type alone; reading it for others
        // would eat into the next style. Zero is the centre.
        fill.focalPoint = type == kFillTypeFocal ? static_cast<int16_t>(reader_.readS16()) : 0;
        finishGradient(fill, type, static_cast<uint8_t>(modes >> 4), translucent);
    } else if (type & 0x40) {
        uint16_t id = static_cast<uint16_t>(reader_.readU16());
        SMATRIX matrix;
        // Read before the lookup and whatever its outcome, because the next style begins after the
        // matrix even when the id names no bitmap.
        reader_.readMatrix(matrix);
        findBitmap(fill, type, id);
        fill.matrix = matrix;
    } else {
        // The size of an unknown style can't be told, so nothing after it could be read either.
        reader_.error = 1;
    }
    return !reader_.error;
}

// ---- morph interpolation ----

int32_t ShapeReader::mix(int32_t start, int32_t end) const {
    // morphRatio is a 16.16 fraction and 0x8000 rounds to nearest: 10 to 20 at 0x8000 gives 15.
    // The end is met exactly only at 0x10000 for large distances: 0 to 40000 at 0xffff gives
    // 39999. The 64-bit product keeps big differences from overflowing.
    int64_t delta = (static_cast<int64_t>(end) - start) * morphRatio + 0x8000;
    return static_cast<int32_t>(start + (delta >> 16));
}

// Mixes plain colours; setSolid applies the transform and premultiplies afterwards.
Color16 ShapeReader::mixColor(Color16 start, Color16 end) const {
    Color16 c;
    c.red = static_cast<uint16_t>(mix(start.red, end.red));
    c.green = static_cast<uint16_t>(mix(start.green, end.green));
    c.blue = static_cast<uint16_t>(mix(start.blue, end.blue));
    c.alpha = static_cast<uint16_t>(mix(start.alpha, end.alpha));
    return c;
}

// Each entry is mixed on its own, so the halfway matrix need not keep the size of its ends: a half
// turn takes a from 65536 to -65536 and passes through 0.
void ShapeReader::mixMatrix(SMATRIX& out, const SMATRIX& start, const SMATRIX& end) const {
    out.a = mix(start.a, end.a);
    out.b = mix(start.b, end.b);
    out.c = mix(start.c, end.c);
    out.d = mix(start.d, end.d);
    out.tx = mix(start.tx, end.tx);
    out.ty = mix(start.ty, end.ty);
    out.mode = kMatrixFixed;
}

bool ShapeReader::readMorphFillStyle(ShapeFillStyle& fill) {
    uint8_t type = static_cast<uint8_t>(reader_.readU8());
    if (reader_.error)
        return false;
    if (type & 0x10) {
        SMATRIX start, end;
        reader_.readMatrix(start);
        reader_.readMatrix(end);
        mixMatrix(fill.matrix, start, end);
        uint32_t modes = reader_.readU8();
        fill.stopCount = static_cast<uint8_t>(modes & 15);
        bool translucent = false;
        // Start and end values alternate within each stop, so the four reads must stay in this
        // order.
        for (int i = 0; i < fill.stopCount; ++i) {
            int32_t startRatio = static_cast<int32_t>(reader_.readU8());
            uint32_t startColor = reader_.readColor(Alpha::With);
            int32_t endRatio = static_cast<int32_t>(reader_.readU8());
            uint32_t endColor = reader_.readColor(Alpha::With);
            fill.ratios[i] = static_cast<uint8_t>(mix(startRatio, endRatio));
            uint32_t argb = 0;
            // Channels are mixed one by one, as mixing the packed value would let one channel
            // carry into the next.
            for (int shift = 0; shift < 32; shift += 8)
                argb |= static_cast<uint32_t>(
                            mix(static_cast<int32_t>(argbChannel(startColor, shift)),
                                static_cast<int32_t>(argbChannel(endColor, shift))) & 0xff)
                        << shift;
            fill.stopColors[i] = argb;
            // Judged on both ends, not on the mixed colour, so a fill may count as translucent at
            // a ratio where its stops are opaque.
            translucent |= (startColor >> 24) < 255 || (endColor >> 24) < 255;
        }
        if (type == kFillTypeFocal) {
            int32_t startFocal = reader_.readS16();
            int32_t endFocal = reader_.readS16();
            fill.focalPoint = static_cast<int16_t>(mix(startFocal, endFocal));
        } else {
            fill.focalPoint = 0;
        }
        finishGradient(fill, type, static_cast<uint8_t>(modes >> 4), translucent);
    } else if (type & 0x40) {
        uint16_t id = static_cast<uint16_t>(reader_.readU16());
        SMATRIX start, end, matrix;
        // Both matrices are read even when just the start one is used, to reach the next style.
        reader_.readMatrix(start);
        reader_.readMatrix(end);
        // Content before SWF 8 keeps the start matrix of a morphing bitmap.
        if (movie_ && movie_->swfVersion() >= 8)
            mixMatrix(matrix, start, end);
        else
            matrix = start;
        findBitmap(fill, type, id);
        fill.matrix = matrix;
    } else {
        // Any other type is a solid colour in a morph shape.
        Color16 start, end;
        reader_.readColor16(start, Alpha::With);
        reader_.readColor16(end, Alpha::With);
        setSolid(fill, mixColor(start, end));
    }
    return !reader_.error;
}

// ---- line styles ----

uint16_t ShapeReader::scaledWidth(int32_t width, uint16_t flags, StyleTables which) const {
    uint16_t noScale = flags & (LineStyleEntry::kNoVerticalScale | LineStyleEntry::kNoHorizontalScale);
    // Limits the width to 16 bits: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    auto clampWidth = [](int64_t w) { return static_cast<uint16_t>(std::clamp<int64_t>(w, 0, 0xffff)); };
    if (noScale == 0)
        return clampWidth(scale9 ? scale9->mapLength(width) : renderMatrix_.transformWidth(width));
    if (which == StyleTables::Morph) {
        // A line that keeps its width under a matrix that flattens the
        // shape to a line disappears with it.
        SPOINT probe = renderMatrix_.transformVector({100, 100});
        if (probe.x == 0 || probe.y == 0)
            return 0;
    }
    if (noScale == (LineStyleEntry::kNoVerticalScale | LineStyleEntry::kNoHorizontalScale)) {
        int32_t divisor = which == StyleTables::Morph ? 16 : 20;
        // Such a width ignores the render matrix and depends on the anti-alias factor alone: 40 at
        // a factor of 4 gives 8 in a static shape and 10 in a morph shape. The floor of 1 keeps
        // the thinnest line from vanishing.
        return clampWidth(std::max<int64_t>(static_cast<int64_t>(antiAliasFactor) * width / divisor, 1));
    }
    SPOINT v = renderMatrix_.transformVector({width, width});
    // With one direction locked, the width follows the other axis. For a matrix scaling x by 3 and
    // y by 1, width 20 gives (60, 20), and a line without vertical scaling takes 60.
    int32_t component = noScale == LineStyleEntry::kNoVerticalScale ? v.x : v.y;
    return clampWidth(std::max<int32_t>(component, 1));
}

void ShapeReader::readLineStyle(LineStyleEntry& entry, int32_t id, StyleTables which) {
    entry = LineStyleEntry();
    // A stroke is an ordinary style on the same list, which is why lines take ids after the fills.
    entry.stroke = newStyle(id);
    int32_t width = static_cast<int32_t>(reader_.readU16());
    if (which == StyleTables::Morph)
        width = mix(width, static_cast<int32_t>(reader_.readU16())) & 0xffff;
    uint16_t flags = 0;
    if (lineStyleForm == LineStyleForm::Extended) {
        flags = static_cast<uint16_t>(reader_.readU16());
    } else if (lineStyleForm == LineStyleForm::ExtendedOneByte) {
        uint16_t low = static_cast<uint16_t>(reader_.readU8());
        // Bits 6 and 7 of the single byte are repeated in bits 8 and 9: 0x80 becomes 0x280.
        flags = static_cast<uint16_t>(low | (low >> 6 & 3) << 8);
    }
    entry.flags = flags;
    // The limit is in the data for miter joins only, so it must be read under exactly this
    // condition. It is 8.8 fixed point, and 256 holds it to at least 1.0.
    if (lineStyleForm != LineStyleForm::Basic && (flags & LineStyleEntry::kJoinMask) == LineStyleEntry::kJoinMiter)
        entry.miterLimit = static_cast<uint16_t>(std::max<uint32_t>(reader_.readU16(), 256));
    entry.width = scaledWidth(width, lineStyleForm == LineStyleForm::Basic ? 0 : flags, which);
    // A fill style takes the place of the colour. Its result isn't tested here, since a failure
    // sets the reader's error flag, which readTables checks after each line.
    if (lineStyleForm != LineStyleForm::Basic && (flags & LineStyleEntry::kHasFill)) {
        if (which == StyleTables::Static)
            readFillStyle(*entry.stroke);
        else
            readMorphFillStyle(*entry.stroke);
        return;
    }
    if (which == StyleTables::Static) {
        readSolid(*entry.stroke);
    } else {
        Color16 start, end;
        reader_.readColor16(start, Alpha::With);
        reader_.readColor16(end, Alpha::With);
        setSolid(*entry.stroke, mixColor(start, end));
    }
}

// ---- records ----

bool ShapeReader::pastData() {
    // The bit reader fetches whole words and pads them with zeros at the
    // end of the data: a record that used padding bits ran past the data.
    int64_t usedBits = static_cast<int64_t>(reader_.position) * 8 - reader_.bitCount;
    // Position counts fetched bytes and bitCount the bits not yet used: position 8 with 12 bits
    // left means 52 used bits, which is too many for 6 bytes (48) but fits in 7 (56).
    if (usedBits > reader_.readLimit() * 8)
        reader_.error = 1;
    return reader_.error != 0;
}

void ShapeReader::checkIndices() {
    auto check = [&](int32_t& index, int32_t count) {
        // Zero means none and is valid, as is count itself. A bad index always becomes 0, so later
        // lookups stay within the table; lenient reading goes on from there, strict reading fails.
        if (index < 0 || index > count) {
            index = 0;
            if (!lenientIndices)
                reader_.error = 1;
        }
    };
    check(fill0Index_, fillCount_);
    check(fill1Index_, fillCount_);
    check(lineIndex_, lineCount_);
}

// Returns the change flags for a style change, kShapeRecordEdge for an edge, and kShapeRecordEnd
// for both the real end and a failure, so a caller that cares must ask failed() afterwards. The
// curve is meant for use only after an edge.
int ShapeReader::readShapeRecord(ShapeCurve& curve, ShapeCurve* scale9Curve) {
    if (reader_.error)
        return kShapeRecordEnd;
    if (reader_.getBit() == 0) {
        int flags = static_cast<int>(reader_.getBits(5));
        if (pastData() || flags == 0)
            return kShapeRecordEnd;
        if (flags & kChangeMoveTo) {
            int n = static_cast<int>(reader_.getBits(5));
            // A move gives an absolute position in shape units, not a step from the pen as edges
            // do.
            penX_ = reader_.getSignedBits(n);
            penY_ = reader_.getSignedBits(n);
            lastPoint_ = transform(penX_, penY_);
        }
        if (flags & kChangeFill0)
            fill0Index_ = static_cast<int32_t>(reader_.getBits(static_cast<int>(fillBits_)));
        if (flags & kChangeFill1)
            fill1Index_ = static_cast<int32_t>(reader_.getBits(static_cast<int>(fillBits_)));
        if (flags & kChangeLine)
            lineIndex_ = static_cast<int32_t>(reader_.getBits(static_cast<int>(lineBits_)));
        // Comes after the indices, which were packed with the old bit widths; reading the tables
        // replaces those widths. The base must also grow before the counts are overwritten: after
        // 3 fills and 2 lines, the new table's first fill gets id 6.
        if (flags & kChangeNewStyles) {
            // Ids keep growing, so no fill of the shape shares an id.
            styleIdBase_ += lineCount_ + fillCount_;
            readStyles();
        }
        // Runs after any new tables, so the indices are held against the new counts. That includes
        // an index kept from an earlier record: fill 5 is out of range once the table has two
        // fills.
        checkIndices();
        return pastData() ? kShapeRecordEnd : flags;
    }
    bool straight = reader_.getBit() != 0;
    // The stored width is two short of the real one, so steps take 2 to 17 bits.
    int n = static_cast<int>(reader_.getBits(4)) + 2;
    // Pen arithmetic wraps like the 32-bit fields it came from.
    auto add = [](int32_t a, int32_t b) {
        // Added as unsigned, because signed overflow is undefined in C++.
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    // Starts at the stored end of the previous edge, so neighbouring edges meet in exactly the
    // same point.
    curve.x1 = lastPoint_.x;
    curve.y1 = lastPoint_.y;
    // The grid maps points, not curves: the second curve takes the mapped
    // start, control and end (a straight edge the midpoint of its ends).
    ShapeCurve* mapped = scale9 ? scale9Curve : nullptr;
    if (mapped) {
        SPOINT start = mapScale9(penX_, penY_);
        mapped->x1 = start.x;
        mapped->y1 = start.y;
    }
    if (straight) {
        int32_t dx = 0, dy = 0;
        // The first bit marks a line with both steps. Otherwise a second bit picks a vertical line
        // (1) or a horizontal one (0), and the other step stays 0.
        if (reader_.getBit()) {
            dx = reader_.getSignedBits(n);
            dy = reader_.getSignedBits(n);
        } else if (reader_.getBit()) {
            dy = reader_.getSignedBits(n);
        } else {
            dx = reader_.getSignedBits(n);
        }
        penX_ = add(penX_, dx);
        penY_ = add(penY_, dy);
        SPOINT end = transform(penX_, penY_);
        curve.x2 = end.x;
        curve.y2 = end.y;
        // A straight edge gets a control point too, so it can be treated as a curve. The sum is
        // 64-bit, as two far coordinates could overflow 32 bits.
        curve.cx = static_cast<int32_t>((static_cast<int64_t>(curve.x1) + curve.x2) >> 1);
        curve.cy = static_cast<int32_t>((static_cast<int64_t>(curve.y1) + curve.y2) >> 1);
        curve.straight = 1;
        if (mapped) {
            SPOINT e = mapScale9(penX_, penY_);
            mapped->x2 = e.x;
            mapped->y2 = e.y;
            mapped->cx = static_cast<int32_t>((static_cast<int64_t>(mapped->x1) + e.x) >> 1);
            mapped->cy = static_cast<int32_t>((static_cast<int64_t>(mapped->y1) + e.y) >> 1);
            mapped->straight = 1;
        }
    } else {
        int32_t cdx = reader_.getSignedBits(n);
        int32_t cdy = reader_.getSignedBits(n);
        int32_t adx = reader_.getSignedBits(n);
        int32_t ady = reader_.getSignedBits(n);
        // The control point is a step from the start, and the end a step from the control point:
        // from (100, 100), steps (10, 0) and (10, 20) give control (110, 100) and end (120, 120).
        penX_ = add(penX_, cdx);
        penY_ = add(penY_, cdy);
        SPOINT control = transform(penX_, penY_);
        if (mapped) {
            // Must be mapped now, while the pen still stands on the control point.
            SPOINT c = mapScale9(penX_, penY_);
            mapped->cx = c.x;
            mapped->cy = c.y;
        }
        penX_ = add(penX_, adx);
        penY_ = add(penY_, ady);
        SPOINT end = transform(penX_, penY_);
        if (mapped) {
            SPOINT e = mapScale9(penX_, penY_);
            mapped->x2 = e.x;
            mapped->y2 = e.y;
            mapped->straight = 0;
        }
        curve.cx = control.x;
        curve.cy = control.y;
        curve.x2 = end.x;
        curve.y2 = end.y;
        curve.straight = 0;
    }
    // Holds the rendered point, while the pen stays in shape units, so rounding in the transform
    // doesn't add up from edge to edge.
    lastPoint_ = {curve.x2, curve.y2};
    // An edge that used padding bits is reported as the end, so the caller doesn't draw it.
    return pastData() ? kShapeRecordEnd : kShapeRecordEdge;
}

}  // namespace tuvo
