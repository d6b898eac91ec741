#pragma once
// The CFF table of an OpenType font with PostScript outlines, as far as the
// glyph scaler needs it: INDEXes, the Top and Private DICT values, the
// subroutines with their biases, and for CID-keyed fonts the font DICT of
// each glyph. Glyphs are addressed by glyph index only.

#include <cstdint>

#include "player/fontengine/FontDataSource.h"

namespace tuvo {

struct CffIndex {
    uint32_t count;
    uint32_t offSize;
    uint64_t offsetsAt;  // position of the offset array
    uint64_t dataBase;   // the position an offset of 1 designates
    uint64_t end;
};

// A mapped byte range: a charstring or a subroutine, read in place.
struct CffRange {
    FontTableReader* reader;
    int32_t* err;
    TableRange range;
    uint64_t cursor;

    bool open(FontTableReader* r, int32_t* errorWord, uint64_t offset, uint64_t length);
    uint32_t readByte();
    bool atEnd() const { return cursor >= range.length; }
    void close();
};

// Operands of DICTs and charstrings: 16.16, 2.30 or plain integers.
struct DictOperand {
    int32_t value;
    int32_t type;  // 0 16.16, 1 2.30, 2 integer
};

constexpr int kDictStackDepth = 48;

struct DictOperandStack {
    DictOperand entries[kDictStackDepth];
    int32_t depth;
    int32_t* err;

    void clear() { depth = 0; }
    void pushInteger(int32_t v);
    void push16Dot16(int32_t v);
    void push2Dot30(int32_t v);
    int32_t popInteger();
    int32_t pop16Dot16();
    int32_t pop2Dot30();
    int32_t peek16Dot16(int32_t i);  // from the bottom
    void drop(int32_t n);
};

struct CffBlues {
    int32_t count;
    int32_t values[14];
};

struct CffFont {
    const EngineAllocator* allocator;
    int32_t* err;
    FontTableReader* reader;
    uint32_t hdrSize;
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, charStrings, fdArray, localSubrs;
    int32_t globalBias, localBias;
    uint64_t charStringsOffset, privateOffset, privateSize, fdArrayOffset, fdSelectOffset;
    bool cidKeyed;
    int32_t fontBBox[4];
    int32_t fontMatrix[6];  // 2.30
    int32_t savedMatrix[6];
    CffBlues blueValues, otherBlues, familyBlues, familyOtherBlues, stemSnapH, stemSnapV;
    int32_t blueScale, blueShift, blueFuzz, stdHW, stdVW, languageGroup;
    int32_t defaultWidthX, nominalWidthX;  // 16.16
    int32_t loadedFontDict;

    static CffFont* create(const EngineAllocator* allocator, int32_t* err, FontTableReader* cff);
    static void destroy(CffFont* font);
    uint32_t glyphCount() const { return charStrings.count; }
    // 1 when a new font DICT's Private DICT was loaded for the glyph.
    int selectFontDict(uint32_t glyph);
    int openCharstring(uint32_t glyph, CffRange* range);
    int openGlobalSubr(int32_t number, CffRange* range);
    int openLocalSubr(int32_t number, CffRange* range);
};

// Reads a real-number operand (the nibbles after byte 30) from pos; returns
// the number as an operand of the fitting type. Exposed for tests.
DictOperand parseCffReal(FontTableReader* reader, int32_t* err, uint64_t* pos, uint64_t end);

}  // namespace tuvo
