// A small embedded font for the text tests, made as the movie compiler
// writes fonts.
#pragma once

#include <memory>
#include <vector>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/text/EmbeddedFont.h"
#include "tools/moviec/ShapeEncoder.h"

namespace tuvo::testing {

// A DefineFont2 font (1024 units to the em) of two glyphs: a space with
// no outline (code 32) and a square of 512 units standing on the baseline
// (code 65), its shapes written as the movie compiler writes glyphs.
struct TwoGlyphFont {
    TwoGlyphFont() {
        std::vector<moviec::ShapePath> square(1);
        square[0].fill0 = 1;
        using E = moviec::PathEdge;
        square[0].edges = {E{E::Move, 0, 0, 0, 0},   E{E::Line, 0, 0, 512, 0}, E{E::Line, 0, 0, 512, -512},
                           E{E::Line, 0, 0, 0, -512}, E{E::Line, 0, 0, 0, 0}};
        SwfWriter shapes;
        std::vector<int32_t> offsets;
        for (const std::vector<moviec::ShapePath>& paths : {std::vector<moviec::ShapePath>{}, square}) {
            offsets.push_back(shapes.length);
            shapes.putBits(1, 4);
            shapes.putBits(0, 4);
            moviec::writeShapeRecords(shapes, 1, 0, paths, moviec::RecordStyles::Write);
        }
        // Offsets count from the table's start: two entries and the code
        // table's offset, then the shapes, then the 8-bit codes.
        for (int32_t o : offsets)
            bytes.putU16(uint32_t(6 + o));
        bytes.putU16(uint32_t(6 + shapes.length));
        bytes.putBytes(shapes.buffer, shapes.length);
        bytes.putU8(32);
        bytes.putU8(65);
        def = CharacterDef::create();
        def->init(nullptr, 1, kCharFont, kTagDefineFont2);
        def->data = bytes.buffer;
        def->dataLength = bytes.length;
        def->payload.font.glyphCount = 2;
        font = EmbeddedFont::open(def);
    }
    ~TwoGlyphFont() {
        font.reset();
        CharacterDef::destroy(def);
    }
    SwfWriter bytes;
    CharacterDef* def = nullptr;
    std::unique_ptr<EmbeddedFont> font;
};

}  // namespace tuvo::testing
