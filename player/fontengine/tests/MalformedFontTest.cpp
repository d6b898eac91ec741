// Damaged fonts made with fontTools at test time: every one opens or fails
// with the engine's error codes, renders without reading outside its data
// (the suite also runs under AddressSanitizer) and finishes promptly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// Builds small fonts: ttf() a TrueType font with glyphs .notdef, A
// (a square) and B (a composite of A); otf() a CFF font with .notdef, A
// and B (B calls a local subroutine). Each case damages one of them.
const char* const kPrelude = R"(
import io, struct
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent
from fontTools.misc.psCharStrings import T2CharString

def square(pen):
    pen.moveTo((100, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 400)); pen.lineTo((100, 400)); pen.closePath()

def ttf():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(['.notdef', 'A', 'B'])
    fb.setupCharacterMap({0x41: 'A', 0x42: 'B'})
    pen = TTGlyphPen(None); square(pen); a = pen.glyph()
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({'.notdef': empty, 'A': a, 'B': empty})
    fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (600, 100), 'B': (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Damaged', 'styleName': 'Regular'})
    fb.setupOS2(); fb.setupPost()
    f = fb.font
    b = f['glyf']['B']
    b.numberOfContours = -1
    c = GlyphComponent(); c.glyphName = 'A'; c.x = 10; c.y = 0; c.flags = 0x4
    b.components = [c]
    return f

def otf(program_b=None, subrs=None):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(['.notdef', 'A', 'B'])
    fb.setupCharacterMap({0x41: 'A', 0x42: 'B'})
    pen = T2CharStringPen(600, None); square(pen)
    fb.setupCFF('Damaged', {}, {'.notdef': T2CharStringPen(500, None).getCharString(),
                                'A': pen.getCharString(), 'B': pen.getCharString()}, {})
    fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (600, 100), 'B': (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Damaged', 'styleName': 'Regular'})
    fb.setupOS2(); fb.setupPost()
    f = fb.font
    cff = f['CFF '].cff
    top = cff.topDictIndex[0]
    if subrs is not None:
        from fontTools.cffLib import SubrsIndex
        private = top.Private
        private.Subrs = SubrsIndex()
        for s in subrs:
            private.Subrs.append(T2CharString(program=s, private=private, globalSubrs=cff.GlobalSubrs))
        top.CharStrings['B'].program = program_b
    return f

def save(font):
    font.recalcBBoxes = False
    buf = io.BytesIO(); font.save(buf); return bytearray(buf.getvalue())

def table_record(data, tag):
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        at = 12 + 16 * i
        if data[at:at + 4] == tag.encode('latin-1'):
            return at
    raise KeyError(tag)

def table_offset(data, tag):
    return struct.unpack('>I', data[table_record(data, tag) + 8:table_record(data, tag) + 12])[0]

def write(data):
    open(sys.argv[1], 'wb').write(bytes(data))
)";

struct Outcome {
    int32_t openError = 0;
    int32_t renderError = 0;  // the first error of any glyph
};

// Opens the font and renders every glyph as outline and bitmap at 20 pixels.
Outcome openAndRenderEverything(const std::vector<uint8_t>& bytes, int flags) {
    Outcome outcome;
    OpenedFont font(bytes);
    outcome.openError = font.err;
    if (!font.font) return outcome;
    int32_t err = 0;
    GlyphScaler* scaler = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                              kRenderGray, flags);
    if (!scaler) {
        outcome.renderError = err;
        return outcome;
    }
    GlyphOutline outline = {};
    GlyphBitmap bitmap = {};
    GlyphTransform t = {20 << 16, 0, 0, 20 << 16, 0, 0};
    for (uint32_t g = 0; g < GlyphScaler::glyphCount(scaler); g++) {
        GlyphScaler::getOutline(scaler, &err, g, t, &outline);
        GlyphScaler::getBitmap(scaler, &err, g, t, &bitmap);
    }
    outcome.renderError = err;
    std::free(outline.words);
    std::free(bitmap.pixels);
    GlyphScaler::destroy(scaler);
    return outcome;
}

std::vector<uint8_t> make(const std::string& body) { return makeFontWithFontTools(kPrelude + body); }

TEST(MalformedFont, IntactFontsRenderCleanly) {
    for (const char* body : {"write(save(ttf()))\n", "write(save(otf()))\n"}) {
        Outcome o = openAndRenderEverything(make(body), kScaleHint);
        EXPECT_EQ(o.openError, 0) << body;
        EXPECT_EQ(o.renderError, 0) << std::hex << o.renderError << " " << body;
    }
}

TEST(MalformedFont, DamageGivesErrorCodes) {
    struct Case {
        const char* name;
        std::string body;
        int32_t openKind;    // expected kind of the open's error (0: opens)
        int32_t renderKind;  // expected kind of the first render error (0: none)
    } cases[] = {
        {"self-referencing composite",
         "f = ttf(); f['glyf']['B'].components[0].glyphName = 'B'; write(save(f))\n", 0, kEngineLimitExceeded},
        {"table beyond the end of the file",
         "d = save(ttf()); r = table_record(d, 'hmtx'); d[r + 8:r + 12] = struct.pack('>I', len(d) + 100); write(d)\n",
         kEngineMissingTable, 0},
        // A TrueType glyph that cannot be built fails as the glyph scaler
        // reports it: a read of the font's tables that failed is kind 1,
        // any damage of the glyph's own data kind 15.
        {"table length beyond the end of the file",
         "d = save(ttf()); r = table_record(d, 'glyf'); d[r + 12:r + 16] = struct.pack('>I', 0x7fffffff); write(d)\n",
         0, kEngineOutOfMemory},
        {"huge format 4 segment count",
         "d = save(ttf()); o = table_offset(d, 'cmap'); sub = o + struct.unpack('>I', d[o + 8:o + 12])[0]\n"
         "d[sub + 6:sub + 8] = struct.pack('>H', 0xfffe); write(d)\n",
         kEngineInconsistentTable, 0},
        {"huge name record count",
         "d = save(ttf()); o = table_offset(d, 'name'); d[o + 2:o + 4] = struct.pack('>H', 0xffff); write(d)\n", 0,
         0},
        {"huge contour end",
         "d = save(ttf()); o = table_offset(d, 'glyf') + table_offset(d, 'glyf') * 0\n"
         "f = TTFont(io.BytesIO(bytes(d))); loca = f['loca']\n"
         "at = o + loca[1]; d[at + 10:at + 12] = struct.pack('>H', 0xfff0); write(d)\n",
         0, kEngineLimitExceeded},
        {"glyph box inverted",
         "d = save(ttf()); o = table_offset(d, 'glyf'); f = TTFont(io.BytesIO(bytes(d)))\n"
         "at = o + f['loca'][1]; d[at + 2:at + 4] = struct.pack('>h', 900); write(d)\n",
         0, kEngineLimitExceeded},
        {"subroutine calling itself",
         "write(save(otf(program_b=[-107, 'callsubr', 'endchar'], subrs=[[-107, 'callsubr', 'return']])))\n", 0,
         kEngineIndexBeyondCapacity},
        {"subroutine number out of range",
         "write(save(otf(program_b=[500, 'callsubr', 'endchar'], subrs=[['return']])))\n", 0,
         kEngineLimitExceeded},
        {"endchar with an accent's operands",
         "write(save(otf(program_b=[0, 0, 65, 66, 'endchar'], subrs=[['return']])))\n", 0, kEngineLimitExceeded},
        {"operand stack overflow",
         "write(save(otf(program_b=[1] * 60 + ['endchar'], subrs=[['return']])))\n", 0,
         kEngineIndexBeyondCapacity},
        {"subroutines fanning out to a million lines",
         // Subroutine k calls subroutine k + 1 four times; the last draws a
         // line: 4^9 lines within the nesting limit, refused by the cap on
         // segments per glyph.
         "subrs = [[k + 1 - 107, 'callsubr'] * 4 + ['return'] for k in range(9)] + [[1, 0, 'rlineto', 'return']]\n"
         "write(save(otf(program_b=[0, 0, 'rmoveto', -107, 'callsubr', 'endchar'], subrs=subrs)))\n",
         0, kEngineLimitExceeded},
        {"two names in the CFF name index",
         "f = otf(); f['CFF '].cff.fontNames.append('Other'); f['CFF '].cff.topDictIndex.append(f['CFF '].cff.topDictIndex[0])\n"
         "write(save(f))\n",
         0, kEngineMissingTable},
        {"units per em below 16", "f = ttf(); f['head'].unitsPerEm = 8; write(save(f))\n", 0, kEngineMissingTable},
        {"units per em above 16384", "f = ttf(); f['head'].unitsPerEm = 20000; write(save(f))\n", 0,
         kEngineMissingTable},
        {"maxp points beyond the loader's range", "f = ttf(); f['maxp'].maxPoints = 0xFFF8; write(save(f))\n", 0,
         kEngineMissingTable},
        {"maxp of version 0.5 under glyf",
         "d = save(ttf()); o = table_offset(d, 'maxp'); d[o:o + 4] = struct.pack('>I', 0x5000); write(d)\n", 0,
         kEngineMissingTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = make(c.body);
        ASSERT_FALSE(bytes.empty());
        Outcome o = openAndRenderEverything(bytes, kScaleHint);
        EXPECT_EQ(engineErrorKind(o.openError), c.openKind) << std::hex << o.openError;
        EXPECT_EQ(engineErrorKind(o.renderError), c.renderKind) << std::hex << o.renderError;
    }
}

TEST(MalformedFont, TruncatedFilesNeverReadPastTheirEnd) {
    std::vector<uint8_t> whole = make("write(save(ttf()))\n");
    ASSERT_FALSE(whole.empty());
    for (size_t length = 0; length < whole.size(); length += 7) {
        // A copy of exactly the truncated length, so AddressSanitizer sees
        // any read beyond it.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
        cut.shrink_to_fit();
        Outcome o = openAndRenderEverything(cut, kScaleHint);
        if (o.openError == 0) {
            EXPECT_GT(length, 0u);
        }
    }
}

}  // namespace
}  // namespace tuvo
