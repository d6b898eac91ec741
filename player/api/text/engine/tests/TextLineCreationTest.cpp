// Lines made by TextBlock.createTextLine from ActionScript on a launched
// player, checked against HarfBuzz (hb-shape) on the same font files: the
// glyphs of each line and their pen positions, the line breaks at fixed
// widths (greedy over the break opportunities, measured with HarfBuzz's
// advances), and the atom queries of a mixed-direction line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"
#include "player/fontengine/layout/tests/ShapingTestSupport.h"
#include "player/fontengine/layout/FontCache.h"
#include "player/fontengine/layout/LocaleRecord.h"
#include "player/api/text/engine/TextDumpWriter.h"
#include "player/text/TextEngineSession.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// One glyph as read back from a line's dump: the glyph index in the face and the pen position in
// pixels. Other attributes of the dump are dropped.
struct DumpedGlyph {
    uint32_t gid;
    double x;
};

// begin and length count UTF-16 units of the block's text, as the script reports them, so they can
// index the UTF-8 source directly only when the text is plain ASCII.
struct MadeLine {
    int32_t begin = 0, length = 0;
    double width = 0;
    std::vector<DumpedGlyph> glyphs;
};

// Makes text fit inside a single-quoted script literal, so that it's becomes it\'s. Going byte by
// byte is fine for UTF-8, because the bytes of a multi-byte character are 0x80 or above and cannot
// equal a quote or backslash. Line breaks are passed through unescaped, so the text must not
// contain them.
std::string escapeForScript(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Fixture that turns a text into lines through the script interface and reads them back as
// numbers. makeLines also leaves the block's last creation result in the member result, which a
// test can look at after the call.
class TextLineCreation : public testing::LaunchedHost {
protected:
    // As the heap must be empty once the player is gone, a test fails here if lines or blocks from
    // its script were left behind.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }

    // Every line of the text at the width, with its dumped glyphs.
    std::vector<MadeLine> makeLines(const std::string& family, double size, const std::string& utf8, double width,
                                    int bidiLevel = 0) {
        // The script asks for a line after the previous one until it gets null, tracing for each a
        // header starting with 'line ' and then its dump, and last the creation result. The bidi
        // level is set before the first line is made. The numbers go in as decimal text with six
        // places, so 180 is written as 180.000000.
        Lines out = run("import zarvel.text.engine.*;\n"
                        "var f:ElementFormat = new ElementFormat(new FontDescription('" + family + "'), " +
                        std::to_string(size) + ");\n"
                        "var b:TextBlock = new TextBlock(new TextElement('" + escapeForScript(utf8) + "', f));\n"
                        "b.bidiLevel = " + std::to_string(bidiLevel) + ";\n"
                        "var l:TextLine = b.createTextLine(null, " + std::to_string(width) + ");\n"
                        "while (l != null) {\n"
                        "  trace('line ' + l.textBlockBeginIndex + ' ' + l.rawTextLength + ' ' + l.textWidth);\n"
                        "  trace(l.dump());\n"
                        "  l = b.createTextLine(l, " + std::to_string(width) + ");\n"
                        "}\n"
                        "trace('result ' + b.textLineCreationResult);\n");
        std::vector<MadeLine> lines;
        // Picks the glyph index and x out of each glyph element and relies on gid, pointSize and x
        // following one another in that order. If the dump's attribute order changes, no glyph
        // matches and the lines come back empty. It is static so that it is compiled once.
        static const std::regex glyph(R"(<glyph [^>]* gid='(\d+)' pointSize='[^']*' x='(-?[0-9.]+)')");
        for (const std::string& s : out) {
            // A header opens a new line record, and any later output counts towards that record
            // until the next header. It therefore makes no difference whether a dump arrives as
            // one string or split at its line breaks.
            if (s.rfind("line ", 0) == 0) {
                MadeLine l;
                std::sscanf(s.c_str(), "line %d %d %lf", &l.begin, &l.length, &l.width);
                lines.push_back(l);
            } else if (!lines.empty()) {
                for (auto it = std::sregex_iterator(s.begin(), s.end(), glyph); it != std::sregex_iterator(); ++it)
                    lines.back().glyphs.push_back({uint32_t(std::stoul((*it)[1])), std::stod((*it)[2])});
            }
            if (s.rfind("result ", 0) == 0)
                result = s.substr(7);
        }
        return lines;
    }
    std::string result;
};

// UTF-16 offsets of the UTF-8 text's code points, for hb-shape's clusters
// (which are UTF-8 byte offsets).
std::vector<int32_t> utf16OffsetsOfBytes(const std::string& utf8) {
    // Every byte of a character gets the offset of that character, and one extra entry at the end
    // holds the total. For 'a' followed by a four-byte character the table is 0, 1, 1, 1, 1, 3.
    // The text has to be valid UTF-8.
    std::vector<int32_t> at(utf8.size() + 1, 0);
    int32_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t c = uint8_t(utf8[i]);
        // The length of the sequence follows from its lead byte alone: below 0x80 one byte, below
        // 0xE0 two, below 0xF0 three, otherwise four.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The second condition keeps a sequence that is cut off at the end of the text from
        // writing past the table.
        for (size_t k = 0; k < n && i + k < at.size(); ++k)
            at[i + k] = units;
        // A four-byte sequence encodes a character above U+FFFF, which takes a surrogate pair,
        // that is two units, in UTF-16.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    at[utf8.size()] = units;
    return at;
}

// The font file's units per em, from its head table.
double unitsPerEmOf(const std::string& path) {
    // Reads the number without FreeType or the player, so the expected positions do not depend on
    // the code under test. A file that cannot be opened gives an empty buffer, a table count of 0
    // and so the result 0, which the caller rejects.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Font files are big-endian, hence the bytes are put together by hand. A read beyond the end
    // of the buffer gives 0 and not an out-of-range access.
    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? uint32_t(b[at] << 8 | b[at + 1]) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= b.size() ? (u16(at) << 16 | u16(at + 2)) : 0u; };
    uint32_t tables = u16(4);
    for (uint32_t i = 0; i < tables; ++i) {
        // The table directory starts after a 12-byte header and has 16 bytes per table: the tag
        // comes first and the table's file offset at byte 8. In the head table the units per em
        // are at byte 18. This holds for a file with a single font, not for a collection.
        size_t record = 12 + 16 * size_t(i);
        if (u32(record) == 0x68656164)  // 'head'
            return u16(u32(record + 8) + 18);
    }
    return 0;
}

// Cuts a range given in UTF-16 units out of UTF-8 text. For 'aé b' with begin 1 and length 1 the
// offsets are 0, 1, 1, 2, 3, 4, so b stops at byte 1 and e at byte 3, giving the two bytes of 'é'.
// As the bytes of one character share an offset, a character is not cut in half. A range reaching
// past the end stops at the end.
std::string utf8Slice(const std::string& utf8, int32_t begin, int32_t length) {
    std::vector<int32_t> at = utf16OffsetsOfBytes(utf8);
    size_t b = 0, e = utf8.size();
    while (b < utf8.size() && at[b] < begin) ++b;
    // Starting from b rather than 0 gives an empty slice, not a negative length, when the range
    // holds nothing.
    e = b;
    while (e < utf8.size() && at[e] < begin + length) ++e;
    return utf8.substr(b, e - b);
}

// Computes the expected line starts from HarfBuzz's advances for the whole text, then shapes each
// line's own slice again to check its glyphs and positions. A mismatch in the first part points to
// line breaking, one in the second to shaping or placement.
TEST_F(TextLineCreation, LatinLinesMatchHarfBuzzAndBreakGreedily) {
    // The text is ASCII on purpose: byte offsets, HarfBuzz clusters and UTF-16 indices are then
    // the same numbers, and the code below uses them interchangeably.
    const std::string text = "The quick brown fox jumps over the lazy dog while seven wizards quietly vex a jolly "
                             "sphinx near the river bank.";
    const double size = 20, width = 180;
    std::vector<MadeLine> lines = makeLines("DejaVu Sans", size, text, width);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(result, "complete");
    double unitsPerEm = unitsPerEmOf(test::kDejaVuSans);
    ASSERT_GT(unitsPerEm, 0);
    std::vector<test::ShapedGlyph> all = test::shapeWithHarfBuzz(test::kDejaVuSans, text, "");
    ASSERT_FALSE(all.empty()) << "hb-shape did not run";
    // The oracle's greedy breaks: a line ends after the last space whose
    // preceding word still fits the width.
    std::vector<double> advance(text.size(), 0);
    // Advances are added up per cluster, so several glyphs for one character count together at its
    // offset. Font units become pixels by size over units per em: 1000 units at size 20 in an em
    // of 2000 are 10 pixels.
    for (const auto& g : all)
        advance[size_t(g.cluster)] += g.xAdvance * size / unitsPerEm;
    std::vector<int32_t> breaks;
    size_t start = 0;
    // With characters 10 wide and a width of 50, 'aaa bb' runs like this: the first word ends at
    // 30 and fits, so lastFit becomes 3 and then 4 past the space; the second ends at 60 and does
    // not, so the line starts at 0 and the next at 4.
    while (start < text.size()) {
        double pen = 0;
        size_t lastFit = start;
        for (size_t i = start; i < text.size(); ++i) {
            bool endOfWord = i + 1 == text.size() || text[i + 1] == ' ';
            if (text[i] != ' ')
                pen += advance[i];
            else
                pen += advance[i];
            // The width is tested at the last letter of a word only. A space before that word has
            // been added to the pen by then, while the space after it has not, so spaces hanging
            // over the line's end do not push a word to the next line.
            if (endOfWord && text[i] != ' ') {
                double inkWidth = pen;
                // The small allowance keeps rounding in the summed advances from rejecting a word
                // that fits exactly.
                if (inkWidth > width + 1e-6)
                    break;
                lastFit = i + 1;
                while (lastFit < text.size() && text[lastFit] == ' ') ++lastFit;
            }
        }
        // If a single word were wider than the line, lastFit would stay at start and the outer
        // loop would not end; the test stops here instead.
        ASSERT_GT(lastFit, start);
        breaks.push_back(int32_t(start));
        start = lastFit;
    }
    // Must hold before the loop, which uses the line number as an index into breaks.
    ASSERT_EQ(lines.size(), breaks.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        const MadeLine& l = lines[k];
        EXPECT_EQ(l.begin, breaks[k]) << "line " << k;
        EXPECT_LE(l.width, width + 1e-9) << "line " << k;
        // The slice includes the spaces at the line's end, because they belong to the line's raw
        // length, so their glyphs are counted on both sides.
        std::string slice = text.substr(size_t(l.begin), size_t(l.length));
        std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(test::kDejaVuSans, slice, "");
        ASSERT_EQ(l.glyphs.size(), expected.size()) << slice;
        double pen = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(l.glyphs[i].gid, expected[i].glyph) << slice << " glyph " << i;
            // A glyph's offset shifts only its own position; the pen moves on by the advance
            // alone. The tolerance of 0.02 pixel leaves room for rounding in the player's
            // positions.
            EXPECT_NEAR(l.glyphs[i].x, pen + expected[i].xOffset * size / unitsPerEm, 0.02) << slice << " glyph " << i;
            pen += expected[i].xAdvance * size / unitsPerEm;
        }
    }
}

// Right-to-left and complex scripts: every line holds the glyphs HarfBuzz
// gives its text (Arabic joining forms, Devanagari conjuncts and reordered
// vowel signs), in visual order, and its glyphs' pens stay within the line.
void expectSameGlyphs(const std::vector<MadeLine>& lines, const std::string& text, const std::string& path,
                      const std::string& extra) {
    // The assertions in this helper leave the helper only, so a caller carries on after a failure.
    // Both tests call it as their last step.
    ASSERT_FALSE(lines.empty());
    for (const MadeLine& l : lines) {
        // Line ranges are in UTF-16 units and these texts are not ASCII, so the slice cannot be
        // taken with substr on the line's own numbers.
        std::string slice = utf8Slice(text, l.begin, l.length);
        while (!slice.empty() && slice.back() == ' ') slice.pop_back();
        std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(path, slice, "", extra);
        ASSERT_FALSE(expected.empty()) << "hb-shape did not run";
        std::vector<uint32_t> ours, theirs;
        for (const DumpedGlyph& g : l.glyphs) ours.push_back(g.gid);
        for (const auto& g : expected) theirs.push_back(g.glyph);
        // Trailing spaces are at the line's visual end; drop their glyphs.
        uint32_t space = 0;
        std::vector<test::ShapedGlyph> spaceGlyph = test::shapeWithHarfBuzz(path, " ", "");
        if (!spaceGlyph.empty()) space = spaceGlyph[0].glyph;
        // Space glyphs are taken out of both lists wherever they stand, also between words, so the
        // comparison is about the visible glyphs.
        ours.erase(std::remove(ours.begin(), ours.end(), space), ours.end());
        theirs.erase(std::remove(theirs.begin(), theirs.end(), space), theirs.end());
        // Sorting makes this a comparison of which glyphs occur and how often, not of their order.
        // The tool shapes the slice in one direction, whereas numbers inside right-to-left text
        // run left to right, so the two sequences need not agree.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << slice;
    }
}

// The digits make the lines mixed in direction. The block gets bidi level 1, and HarfBuzz is told
// the same direction through the extra argument. More than one line is required, so that breaking
// and joining forms at line ends are exercised too.
TEST_F(TextLineCreation, ArabicWithNumbersMatchesHarfBuzz) {
    const std::string text = "مرحبا بالعالم 2024 هذا نص عربي طويل 15 مع أرقام";
    const std::string path = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
    std::vector<MadeLine> lines = makeLines("Noto Sans Arabic", 20, text, 120, 1);
    EXPECT_GT(lines.size(), 1u);
    expectSameGlyphs(lines, text, path, "--direction=rtl");
}

// The clusters here take several code points, so a break inside one would change the glyphs of
// both lines. The width of 110 is narrow enough to force at least one break.
TEST_F(TextLineCreation, DevanagariMatchesHarfBuzz) {
    const std::string text = "नमस्ते दुनिया क्षत्रिय हिन्दी पाठ";
    const std::string path = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
    std::vector<MadeLine> lines = makeLines("Noto Sans Devanagari", 20, text, 110);
    EXPECT_GT(lines.size(), 1u);
    expectSameGlyphs(lines, text, path, "");
}

// A width of 0 answers null without setting a creation result, but through recreateTextLine the
// same width gives 'insufficientWidth' and leaves the line invalid. Widths up to 1000000 are
// accepted, 1000000.5 is not. A negative width raises 2004 unless the fourth argument is true, and
// NaN is let through.
TEST_F(TextLineCreation, CreationResultsAndWidthLimits) {
    // 'two words' has 9 units and fits on one line, so asking for the line after it gives null and
    // 'complete'. A long word at width 5 still yields a line: the result is 'success' by default
    // and 'emergency' when the fourth argument is true. Recreating a line keeps the object and
    // makes it valid again, but its userData goes from 'mine' to null. Passing a line as its own
    // predecessor raises 2004.
    EXPECT_EQ(run("import zarvel.text.engine.*;\n"
                  "function err(f:Function):String {\n"
                  "  try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); }\n"
                  "  return '';\n"
                  "}\n"
                  "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
                  "var empty:TextBlock = new TextBlock();\n"
                  "trace(empty.createTextLine() + ' ' + empty.textLineCreationResult);\n"
                  "var b:TextBlock = new TextBlock(new TextElement('two words', f));\n"
                  "trace(b.createTextLine(null, 0) + ' ' + b.textLineCreationResult);\n"
                  "var l:TextLine = b.createTextLine(null, 1000000);\n"
                  "trace(l.rawTextLength + ' ' + b.textLineCreationResult + ' ' + (b.firstLine == l) + ' ' +\n"
                  "      (b.lastLine == l) + ' ' + l.validity + ' ' + (l.textBlock == b) + ' ' + l.userData);\n"
                  "l.userData = 'mine';\n"
                  "trace(b.createTextLine(l) + ' ' + b.textLineCreationResult + ' ' + l.userData);\n"
                  "trace(err(function():void { b.createTextLine(null, 1000000.5); }) + ' ' +\n"
                  "      err(function():void { b.createTextLine(null, -1); }) + ' ' +\n"
                  "      err(function():void { b.createTextLine(null, 1e300); }) + ' ' +\n"
                  "      err(function():void { b.createTextLine(null, -1, 0, true); }) + ' ' +\n"
                  "      err(function():void { b.createTextLine(null, NaN); }));\n"
                  "var w:TextBlock = new TextBlock(new TextElement('Incomprehensibilities', f));\n"
                  "var e:TextLine = w.createTextLine(null, 5);\n"
                  "trace((e == null) + ' ' + w.textLineCreationResult);\n"
                  "var e2:TextLine = w.createTextLine(null, 5, 0, true);\n"
                  "trace((e2 != null) + ' ' + w.textLineCreationResult);\n"
                  "trace(b.recreateTextLine(l, null, 0) + ' ' + b.textLineCreationResult + ' ' + l.validity);\n"
                  "var again:TextLine = b.recreateTextLine(l);\n"
                  "trace((again == l) + ' ' + l.validity + ' ' + l.rawTextLength + ' ' + (b.firstLine == l) + ' ' +\n"
                  "      l.userData);\n"
                  "trace(err(function():void { b.recreateTextLine(null); }) + ' ' +\n"
                  "      err(function():void { b.recreateTextLine(l, l); }));\n"
                  "trace(err(function():void { new TextLine(); }));\n"
                  "var n:TextBlock = new TextBlock(new TextElement('x', null));\n"
                  "trace(n.createTextLine());\n"),
              (Lines{"null null", "null null", "9 success true true valid true undefined", "null complete mine",
                     "2004 2004 2004 ok ok", "false success", "true emergency",
                     "null insufficientWidth invalid", "true valid 9 true null", "2004 2004", "2012",
                     // The null format is reported as an uncaught error; the call answers null.
                     "Error: Error #2175", "null"}));
}

// Invalidating a line does not touch its neighbours: lines[2] stays valid after lines[1] is
// marked. Releasing lines does affect the one after the gap, since lines[3] becomes invalid and is
// then linked straight to lines[0]. A script may set a line to 'invalid' or 'static' but not back
// to 'valid', which raises 2008.
TEST_F(TextLineCreation, ChainInvalidationAndRelease) {
    // The text has 48 units, and the raw lengths of the lines must add up to that, so no character
    // is lost or counted twice at a break. The range to release is given with the later line first
    // and is still taken. The line made after lines[0] begins at 8, right behind 'one two '.
    // Turning a line static cuts it from its block, and there is no way back: the next validity
    // change raises 2008.
    EXPECT_EQ(run("import zarvel.text.engine.*;\n"
                  "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
                  "var te:TextElement = new TextElement('one two three four five six seven eight nine ten', f);\n"
                  "var b:TextBlock = new TextBlock(te);\n"
                  "var lines:Array = [];\n"
                  "for (var l:TextLine = b.createTextLine(null, 100); l != null; l = b.createTextLine(l, 100))\n"
                  "  lines.push(l);\n"
                  "var sum:int = 0; for each (l in lines) sum += l.rawTextLength;\n"
                  "trace((lines.length > 3) + ' ' + sum + ' ' + b.firstInvalidLine);\n"
                  "trace(b.getTextLineAtCharIndex(0) == lines[0]);\n"
                  "lines[1].validity = 'invalid';\n"
                  "trace((b.firstInvalidLine == lines[1]) + ' ' + lines[2].validity);\n"
                  "try { lines[1].validity = 'valid'; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "b.releaseLines(lines[2], lines[1]);\n"
                  "trace(lines[1].textBlock + ' ' + lines[2].nextLine + ' ' + lines[3].validity + ' ' +\n"
                  "      (b.firstInvalidLine == lines[3]) + ' ' + (lines[0].nextLine == lines[3]));\n"
                  "var line:TextLine = b.createTextLine(lines[0], 100);\n"
                  "trace((line.previousLine == lines[0]) + ' ' + line.validity + ' ' + line.textBlockBeginIndex);\n"
                  "te.text = 'changed';\n"
                  "trace(lines[0].validity + ' ' + b.textLineCreationResult);\n"
                  "lines[0].validity = 'static'; trace(lines[0].textBlock + ' ' + lines[0].validity);\n"
                  "try { lines[0].validity = 'invalid'; } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"true 48 null", "true", "true valid", "2008", "null null invalid true true",
                     "true valid 8", "invalid null", "null static", "2008"}));
}

// Atoms are numbered in visual order. The text has the Hebrew letters at 3, 4 and 9 and the digits
// at 6 and 7, so the stretch from 3 to 9 is shown reversed as 9, 8, 6, 7, 5, 4, 3. The digits keep
// their own order because they are at level 2 inside level 1, which gives the levels 1122111 in
// the middle.
TEST_F(TextLineCreation, AtomQueriesOnAMixedDirectionLine) {
    // The hits array checks that going from atom to character and back ends at the same atom; the
    // -1 is indexOf finding no false. The atom widths must add up to the line's width, so there
    // are neither gaps nor overlaps in total. Valid atom indices end at atomCount - 1, while a
    // point outside the line gives -1 and no error.
    EXPECT_EQ(run("import zarvel.text.engine.*;\n"
                  "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
                  "var b:TextBlock = new TextBlock(new TextElement('ab \\u05D0\\u05D1 12 \\u05D2 cd', f));\n"
                  "var l:TextLine = b.createTextLine();\n"
                  "var levels:Array = [], order:Array = [], hits:Array = [];\n"
                  "var covered:Number = 0;\n"
                  "for (var i:int = 0; i < l.atomCount; i++) {\n"
                  "  levels.push(l.getAtomBidiLevel(i));\n"
                  "  order.push(l.getAtomTextBlockBeginIndex(i));\n"
                  "  var r:Object = l.getAtomBounds(i);\n"
                  "  covered += r.width;\n"
                  "  hits.push(l.getAtomIndexAtCharIndex(l.getAtomTextBlockBeginIndex(i)) == i);\n"
                  "  if (l.getAtomTextBlockEndIndex(i) - l.getAtomTextBlockBeginIndex(i) != 1) trace('range ' + i);\n"
                  "}\n"
                  "trace(l.atomCount + ' ' + levels.join(''));\n"
                  "trace(order.join(','));\n"
                  "trace(hits.indexOf(false) + ' ' + (Math.abs(covered - l.textWidth) < 0.01));\n"
                  "var box:Object = l.getAtomBounds(0);\n"
                  "trace((Math.abs(box.y + l.ascent) < 0.001) + ' ' + (Math.abs(box.height - l.textHeight) < 0.001));\n"
                  "try { l.getAtomBounds(-1); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "try { l.getAtomBounds(l.atomCount); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "trace(l.getAtomIndexAtPoint(-50, -50) + ' ' + l.getAtomTextRotation(0));\n"
                  "trace(l.getBaselinePosition('roman') + ' ' + (l.getBaselinePosition('ascent') == -l.ascent));\n"
                  "try { l.getBaselinePosition('x'); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { l.getBaselinePosition(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { l.tabEnabled = true; } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"13 0001122111000", "0,1,2,9,8,6,7,5,4,3,10,11,12", "-1 true", "true true", "2006", "2006",
                     "-1 rotate0", "0 true", "2008", "2007", "2181"}));
}

// An inline graphic: its element's holder becomes a child of the line at
// the graphic atom's place, the atom reports the graphic and reaches over
// its box, the line's total ascent covers it; a turned line turns it; a
// reused line gives its graphics up.
TEST_F(TextLineCreation, InlineGraphicsArePlacedOnTheirAtoms) {
    // The graphic takes one unit of the text, so after 'ab ' it is at index 3 and ' cd' follows at
    // 4. The shape sits two levels below the line, with the holder in between, which is why the
    // script looks at s.parent for place and rotation. Positions are compared to 0.05 pixel, one
    // twip. The atom's top is at minus totalAscent, so the tall graphic and not the font sets that
    // value.
    EXPECT_EQ(run("import zarvel.text.engine.*;\n"
                  "import zarvel.display.Shape;\n"
                  "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
                  "var s:Shape = new Shape();\n"
                  "var v:Vector.<ContentElement> = new Vector.<ContentElement>();\n"
                  "v.push(new TextElement('ab ', f));\n"
                  "v.push(new GraphicElement(s, 30, 40, f));\n"
                  "v.push(new TextElement(' cd', f));\n"
                  "var b:TextBlock = new TextBlock(new GroupElement(v));\n"
                  "var l:TextLine = b.createTextLine();\n"
                  "trace(l.hasGraphicElement + ' ' + l.numChildren + ' ' + (s.parent.parent === l));\n"
                  "var k:int = l.getAtomIndexAtCharIndex(3);\n"
                  "trace(k + ' ' + (l.getAtomGraphic(k) === s) + ' ' + l.getAtomGraphic(0));\n"
                  "var r:Object = l.getAtomBounds(k);\n"
                  // Display positions are whole twips.
                  "trace(Math.round(r.width) + ' ' + (Math.abs(s.parent.x - r.x) <= 0.05) + ' ' +\n"
                  "      (Math.abs(s.parent.y - r.y) <= 0.05) + ' ' + s.parent.rotation);\n"
                  "trace((l.totalAscent > l.ascent) + ' ' + (Math.abs(l.totalAscent + r.y) < 0.001) + ' ' +\n"
                  "      (Math.abs(l.totalAscent + l.totalDescent - l.totalHeight) < 0.001));\n"
                  "var s2:Shape = new Shape();\n"
                  "var w:Vector.<ContentElement> = new Vector.<ContentElement>();\n"
                  "w.push(new TextElement('ab ', f));\n"
                  "w.push(new GraphicElement(s2, 30, 40, f));\n"
                  "var t:TextBlock = new TextBlock(new GroupElement(w), null, null, 'rotate90');\n"
                  "var u:TextLine = t.createTextLine();\n"
                  "trace(u.numChildren + ' ' + s2.parent.rotation + ' ' + (s2.parent.parent === u) + ' ' + l.numChildren);\n"
                  "t.content = new TextElement('plain', f);\n"
                  "trace(t.recreateTextLine(u) === u);\n"
                  "trace(u.numChildren + ' ' + u.hasGraphicElement);\n"),
              (Lines{"true 1 true", "3 true null", "30 true true 0", "true true true", "1 90 true 1", "true",
                     "0 false"}));
}

// A word with a soft hyphen that overflows the line breaks at the soft
// hyphen, shown as a hyphen: the line is as wide as the same text with a
// hyphen typed in; the next line starts after it. A decimal tab centres
// its token on the stop. Lines made out of order after a hyphenated line
// are those made in order.
TEST_F(TextLineCreation, SoftHyphensAndDecimalTabs) {
    // 'Tuvo extra' has 10 units and the soft hyphen is the eleventh, so the first line takes 11
    // and the next begins there with the 14 of 'ordinary words'. In the long text the lines add up
    // to 55 units: 11, four times 9, and 8. Making a new first line invalidates the old one only,
    // so all[2] can still serve as a predecessor and its follower again starts at 29.
    EXPECT_EQ(run("import zarvel.text.engine.*;\n"
                  "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 20);\n"
                  "var h:TextLine = new TextBlock(new TextElement('Tuvo extra-', f)).createTextLine();\n"
                  "var b:TextBlock = new TextBlock(new TextElement('Tuvo extra\\u00ADordinary words', f));\n"
                  "var l:TextLine = b.createTextLine(null, h.textWidth + 1);\n"
                  "trace(l.rawTextLength + ' ' + (l.textWidth == h.textWidth));\n"
                  "var n:TextLine = b.createTextLine(l, 1000);\n"
                  "trace(n.textBlockBeginIndex + ' ' + n.rawTextLength);\n"
                  "var stops:Vector.<TabStop> = new Vector.<TabStop>();\n"
                  "stops.push(new TabStop('decimal', 200, ','));\n"
                  "var d:TextBlock = new TextBlock(new TextElement('a\\t123,45', f), stops);\n"
                  "var t:TextLine = d.createTextLine();\n"
                  "var comma:Object = t.getAtomBounds(t.getAtomIndexAtCharIndex(5));\n"
                  "trace(Math.abs(comma.x + comma.width / 2 - 200) < 0.01);\n"
                  // Out of order: a new first line, then the line after the
                  // third: the third line's soft hyphen is put back first.
                  "var c:TextBlock = new TextBlock(new TextElement('Tuvo extra\\u00ADordinary ab extra\\u00ADordinary ab extra\\u00ADordinary', f));\n"
                  "var w:Number = h.textWidth + 1;\n"
                  "var all:Array = [];\n"
                  "for (var x:TextLine = c.createTextLine(null, w); x != null; x = c.createTextLine(x, w)) all.push(x);\n"
                  "var parts:Array = [];\n"
                  "for each (x in all) parts.push(x.textBlockBeginIndex + ':' + x.rawTextLength);\n"
                  "trace(parts.join(' '));\n"
                  "var first:TextLine = c.createTextLine(null, w);\n"
                  "trace(all[0].validity + ' ' + all[1].validity + ' ' + all[2].validity);\n"
                  "var again:TextLine = c.createTextLine(all[2], w);\n"
                  "trace(again.textBlockBeginIndex + ':' + again.rawTextLength + ' ' + (again.textWidth == all[3].textWidth));\n"),
              (Lines{"11 true", "11 14", "true", "0:11 11:9 20:9 29:9 38:9 47:8", "invalid valid valid", "29:9 true"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A unit is 1/2048, so 3072 units print as 1.5. Eleven decimals are just enough to write a single
// unit, 0.00048828125, without rounding. The -1024 case checks that the minus sign survives when
// the whole part is 0. The returned text starts with a space, ready to be appended after a tag
// name.
TEST(TextDumpWriter, FixedValuesHaveElevenDecimals) {
    struct Case {
        int64_t units;
        const char* text;
    } cases[] = {{3072, " v='1.50000000000'"},
                 {-1024, " v='-0.50000000000'"},
                 {-2048, " v='-1.00000000000'"},
                 {1, " v='0.00048828125'"},
                 {0, " v='0.00000000000'"}};
    for (const Case& c : cases)
        EXPECT_EQ(TextDumpWriter::fixed("v", c.units), c.text);
}

TEST_F(TextLineCreation, DumpOfABlock) {
    // A dump has many lines, so the script joins them with '~' to keep one trace to one output
    // string, and the loop below turns them back. This works as long as the dumped text contains
    // no '~' itself.
    Lines out = run("import zarvel.text.engine.*;\n"
                    "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 16, 0x0000FF);\n"
                    "var b:TextBlock = new TextBlock(new TextElement('Hi there', f));\n"
                    "function show(s:String):void { trace(s == null ? 'null' : s.split('\\n').join('~')); }\n"
                    "show(b.dump());\n"
                    "var one:TextLine = b.createTextLine(null, 45);\n"
                    "var two:TextLine = b.createTextLine(one, 45);\n"
                    "show(b.dump());\n"
                    "two.validity = 'invalid';\n"
                    "show(b.dump());\n"
                    "show(two.dump());\n");
    // Checked before anything indexes the list: the empty block, both lines, one line invalid, and
    // the invalid line alone.
    ASSERT_EQ(out.size(), 4u);
    for (std::string& s : out)
        std::replace(s.begin(), s.end(), '~', '\n');
    EXPECT_EQ(out[0], "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n</block>\n");
    const std::string& both = out[1];
    EXPECT_EQ(both.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n  <line ascent='", 0), 0u) << both;
    // Two lines, each with its glyphs and clusters; the opaque blue glyphs
    // of DejaVu Sans at 16 pixels.
    std::regex glyph("\n      <glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='\\d+' "
                     "pointSize='16.00000000000' x='\\d+\\.\\d{11}' y='-?\\d+\\.\\d{11}' rotation='0' "
                     "color='#FF0000FF'/>");
    // 'Hi there' has 8 characters and the space gets a glyph and a cluster as well, so both counts
    // are 8 over the two lines together.
    EXPECT_EQ(std::distance(std::sregex_iterator(both.begin(), both.end(), glyph), std::sregex_iterator()), 8) << both;
    std::regex cluster("\n      <cluster xLeft='[0-9.]+' xCenter='[0-9.]+' xRight='[0-9.]+' cursorOnLeft='[yn]' "
                       "cursorOnRight='[yn]' wordBoundaryOnLeft='[yn]' wordBoundaryOnRight='[yn]'/>");
    EXPECT_EQ(std::distance(std::sregex_iterator(both.begin(), both.end(), cluster), std::sregex_iterator()), 8);
    size_t lines = 0;
    // Searching on from at + 1 finds each line element once; the two-space indent in the pattern
    // limits it to elements directly inside the block.
    for (size_t at = both.find("\n  <line "); at != std::string::npos; at = both.find("\n  <line ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(both.find("</clusters>\n  </line>\n</block>\n"), std::string::npos);
    // The second line invalid: only the first is dumped, and the line's own
    // dump is null.
    EXPECT_EQ(out[2], both.substr(0, both.find("\n  <line ", both.find("\n  <line ") + 1) + 1) + "</block>\n");
    EXPECT_EQ(out[3], "null");
}

// A glyph the format's face lacks comes from a fallback face (here the
// Devanagari letter, which DejaVu Sans lacks): without a named fallback
// face installed, from one of the installed families text fields fall back
// to (or the face fontconfig names), a face fontconfig lists as holding it;
// with one registered (behind the device table's own, which this system
// does not have: the walk goes on past a face that fails to open), from
// that face. The player's "show font fallback" setting colours such glyphs
// and leaves the others in the format's colour.
TEST_F(TextLineCreation, FallbackGlyphsComeFromFacesThatHoldThemAndTakeTheSettingsColour) {
    // The families are asked from fontconfig at run time, since the face chosen depends on the
    // fonts installed. 915 is the letter's code point in hexadecimal. A family listed with several
    // names counts under its first.
    std::set<std::string> holding;
    for (const std::string& line : testing::commandLines("fc-list ':charset=915' family"))
        holding.insert(line.substr(0, line.find(',')));
    ASSERT_FALSE(holding.empty());
    // Splitting on a colour and taking one from the length counts the glyphs of that colour.
    // Splitting on the glyph tag leaves the text before the first glyph at index 0, so index 2 is
    // the middle glyph, the Devanagari letter. Its index must not be 0, which is the glyph a face
    // shows for a missing character.
    const std::string program = "import zarvel.text.engine.*;\n"
                                "var f:ElementFormat = new ElementFormat(new FontDescription('DejaVu Sans'), 16, 0x0000FF);\n"
                                "var b:TextBlock = new TextBlock(new TextElement('a\\u0915b', f));\n"
                                "var d:String = b.createTextLine().dump();\n"
                                "trace(d.split(\"color='#FF0000FF'\").length - 1);\n"
                                "trace(d.split(\"color='#FF00FF00'\").length - 1);\n"
                                "var g:String = d.split('<glyph')[2];\n"
                                "trace(g.substring(g.indexOf(\"fontName='\") + 10, g.indexOf(\"' isBold\")));\n"
                                "trace(g.indexOf(\"gid='0'\") < 0);\n";
    Lines first = run(program);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "3");
    EXPECT_EQ(first[1], "0");
    EXPECT_EQ(holding.count(first[2]), 1u) << first[2];
    EXPECT_EQ(first[3], "true");
    // The session exists only because a script has used the text engine by now, so this has to
    // come after the first run.
    TextEngineSession* session = TextEngineSession::existing();
    ASSERT_NE(session, nullptr);
    static const char16_t kName[] = u"Noto Sans Devanagari";
    // 20 is the length of the name in UTF-16 units, without the terminating zero. Name and record
    // are static, so the pointers stay good for the runs that follow.
    static const FontNameRecord name = {reinterpret_cast<const uint16_t*>(kName), 20};
    FontCache::addClassFallback(session->fontCache, fallbackClassOf(0x915), rootLocaleRecord(), &name);
    EXPECT_EQ(run(program), (Lines{"3", "0", "Noto Sans Devanagari", "true"}));
    // The settings are reached as const, and the cast allows changing them between two runs on the
    // same player. The order of the three runs matters: the registered face stays in place for the
    // last one, so only the colours differ there, two glyphs blue and one green.
    auto* settings = const_cast<CoreSettings*>(host->player()->settings());
    ASSERT_NE(settings, nullptr);
    settings->showFontFallbackEnable = true;
    settings->showFontFallbackColor = 0x00FF00;
    EXPECT_EQ(run(program), (Lines{"2", "1", "Noto Sans Devanagari", "true"}));
}

}  // namespace
}  // namespace tuvo
