// The software build of static text (DefineText and DefineText2): every
// glyph of every text record drawn as its outline from the font's glyph
// table, placed at the pen by the text height and the text matrix, filled
// with the record's colour through the node's colour transform.
#include <algorithm>

#include "player/base/geom/SCURVE.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/display/StaticText.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// The font flags a glyph lookup reads.
constexpr uint8_t kGlyphOffsetsWide = 0x08;

// Text record flags.
enum TextRecordFlags : uint32_t {
    kTextHasXOffset = 0x01,
    kTextHasYOffset = 0x02,
    kTextHasColor = 0x04,
    kTextHasFont = 0x08,
};

// Glyph coordinates are in units of the em square: 1024 per em, 20480 in
// the fonts of DefineFont3.
// Engine fonts (DefineFont4) draw their outlines at 20480 twips per em too.
int32_t emSquareOf(const CharacterDef* font) {
    return font->tagCode == kTagDefineFont3 || font->tagCode == kTagDefineFont4 ? 20480 : 1024;
}

// Where a glyph's outline starts, counted from the offset table; 0 for an
// entry outside the font's data; -1 when the offset is not inside it.
int64_t glyphOffset(const CharacterDef* font, uint32_t index) {
    int64_t entry = (font->payload.font.fontFlags & kGlyphOffsetsWide) ? 4 : 2;
    int64_t at = static_cast<int64_t>(index) * entry;
    if (at + entry > font->dataLength)
        return 0;
    const uint8_t* p = font->data + at;
    int64_t offset = entry == 4 ? static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                : static_cast<int64_t>(p[0] | p[1] << 8);
    return offset < 0 || offset >= font->dataLength ? -1 : offset;
}

// Adds one glyph's outline with the fill; false when its records are
// corrupt.
bool addGlyph(const CharacterDef* font, uint32_t index, const SMATRIX& matrix, NodePaintData& data, RasterFill* fill) {
    if (font->tagCode == kTagDefineFont4) {
        // The glyph comes from the font file through the font engine;
        // its contours wind as the font's outlines do.
        data.edges.setFill(fill, nullptr, kRuleNonZero);
        font->drawGlyph(data.edges, index, matrix);
        return true;
    }
    int64_t offset = glyphOffset(font, index);
    if (offset < 0)
        return false;
    ShapeReader reader(font->owner, font->data, static_cast<int32_t>(offset), font->dataLength, matrix);
    reader.antiAliasFactor = data.aaFactor;
    reader.readGlyphBitCounts();
    data.edges.setFill(fill, nullptr, kRuleEvenOdd);
    ShapeCurve curve;
    for (int result; (result = reader.readShapeRecord(curve)) != kShapeRecordEnd && !reader.failed();) {
        if (result != kShapeRecordEdge)
            continue;
        // The glyph's one fill lies on one side; edges with it on both
        // sides (or neither) bound nothing.
        if ((reader.fill0Index() != 0) != (reader.fill1Index() != 0))
            data.edges.addCurve(curveOfShapeEdge(curve));
    }
    return !reader.failed();
}

}  // namespace

void addRectEdges(ShapeEdgeBuilder& edges, const SMATRIX& matrix, const SRECT& r) {
    SPOINT corners[4] = {matrix.transformPoint({r.xmin, r.ymin}), matrix.transformPoint({r.xmax, r.ymin}),
                         matrix.transformPoint({r.xmax, r.ymax}), matrix.transformPoint({r.xmin, r.ymax})};
    for (int i = 0; i < 4; ++i) {
        SCURVE c;
        makeLineCurve(c, corners[i], corners[(i + 1) % 4]);
        edges.addCurve(c);
    }
}

bool buildStaticText(const CharacterDef* def, NodePaintData& data, const TextSelection* selection) {
    SwfReader r;
    r.init(def->data, 0, def->dataLength);
    SMATRIX textMatrix{};
    r.readMatrix(textMatrix);
    uint32_t glyphBits = r.readU8();
    uint32_t advanceBits = r.readU8();
    if (r.error || glyphBits > 32 || advanceBits > 32)
        return false;
    bool withAlpha = def->tagCode == kTagDefineText2;
    SwfMovie* movie = def->owner;
    const CharacterDef* font = nullptr;
    RasterFill* fill = nullptr;
    std::vector<int32_t> keys;
    int32_t x = 0, y = 0, height = 0;
    // The highlight of selected glyphs lies under every glyph: its fill
    // comes first in the drawing order.
    RasterFill* highlight = nullptr;
    if (selection && selection->selectedCount > 0) {
        data.fills.push_back(std::make_unique<RasterFill>());
        highlight = data.fills.back();
        uint32_t argb = static_cast<uint32_t>(selection->color);
        highlight->setSolidColor(&data.colorTransform, argb >> 16 & 0xff, argb >> 8 & 0xff, argb & 0xff, argb >> 24);
        keys.push_back(-1);
    }
    size_t glyphNumber = 0;
    bool ok = true;
    while (ok) {
        uint32_t flags = r.readU8();
        if (r.error) {
            ok = false;
            break;
        }
        if (flags == 0)
            break;
        if (flags & kTextHasFont) {
            CharacterDef* named = movie ? movie->findCharacter(static_cast<uint16_t>(r.readU16())) : nullptr;
            // A DefineFont4 font draws through its font file (a font
            // without data draws nothing, its advances kept).
            font = named && named->kind == kCharFont && named->data ? named : nullptr;
        }
        if (flags & kTextHasColor) {
            uint32_t red = r.readU8(), green = r.readU8(), blue = r.readU8();
            uint32_t alpha = withAlpha ? r.readU8() : 255;
            data.fills.push_back(std::make_unique<RasterFill>());
            keys.push_back(static_cast<int32_t>(keys.size()));
            fill = data.fills.back();
            fill->setSolidColor(&data.colorTransform, red, green, blue, alpha);
        }
        if (flags & kTextHasXOffset)
            x = r.readS16();
        if (flags & kTextHasYOffset)
            y = r.readS16();
        if (flags & kTextHasFont)
            height = static_cast<int32_t>(r.readU16());
        uint32_t count = r.readU8();
        r.initBits();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = glyphBits ? r.getBits(static_cast<int>(glyphBits)) : 0;
            int32_t advance = r.getSignedBits(static_cast<int>(advanceBits));
            if (r.error) {
                ok = false;
                break;
            }
            bool selected = highlight && glyphNumber < selection->flags.size() && selection->flags[glyphNumber];
            ++glyphNumber;
            if (font) {
                uint16_t glyphs = font->payload.font.glyphCount;
                // An index past the font's glyphs is skipped with its
                // advance.
                if (glyphs != 0 && index >= glyphs)
                    continue;
                if (fill) {
                    float scale = static_cast<float>(height) / static_cast<float>(emSquareOf(font));
                    SMATRIX glyph{};
                    glyph.setFloats(scale, 0, 0, scale);
                    glyph.mode = kMatrixFloat;
                    glyph.tx = x;
                    glyph.ty = y;
                    SMATRIX m = concatenated(concatenated(glyph, textMatrix), data.matrix);
                    SRECT cell;
                    if (selected && StaticText::glyphCell(font, static_cast<int32_t>(index), cell) && !cell.isEmpty()) {
                        data.edges.setFill(highlight, nullptr, kRuleEvenOdd);
                        addRectEdges(data.edges, m, {cell.xmin - 32, cell.xmax + 32, cell.ymin - 32, cell.ymax + 32});
                    }
                    if (!addGlyph(font, index, m, data, fill)) {
                        ok = false;
                        break;
                    }
                }
            }
            x += advance;
        }
        r.syncBits();
    }
    joinStrokeEdges(data);
    linkFillsInOrder(data, keys);
    return ok;
}

}  // namespace tuvo
