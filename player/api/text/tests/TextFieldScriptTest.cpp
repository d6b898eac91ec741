// TextField and TextFormat run from ActionScript on a launched player: the
// program's trace is checked, and measured widths are compared with
// HarfBuzz's shaping of the same text in the same font.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Fixture for the tests below. A test hands a script to run() and compares the trace lines it gets
// back, one string for each trace call, so a list must match in order as well as in content.
class TextFieldScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        // The shell heap is shut down after the base class's own teardown and must answer 0. Since
        // this runs after each test of the fixture, a nonzero answer fails the test that has just
        // run and not a later one.
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        // The imports go in front of the source, so the scripts can name the text classes and
        // Rectangle directly. A script that needs another package adds its own import line.
        return LaunchedHost::run("import zarvel.text.*;\nimport zarvel.geom.Rectangle;\n" + source);
    }
};

// Covers what setters do with odd values. A line feed is read back as 13. Null for text raises
// 2007 and 'LEFT' raises 2008, because case counts. The other setters adjust without raising:
// 0xFF123456 loses its top byte and reads 123456, thickness 1000 stops at 200, sharpness -1000
// stops at -400, and an unknown gridFitType or antiAliasType reads none or normal. maxChars keeps
// -5.
TEST_F(TextFieldScript, TextAndDefaults) {
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "trace(t.type + ' ' + t.autoSize + ' ' + t.numLines + ' ' + t.length + ' ' + t.selectable);\n"
                  "t.text = 'a\\nb';\n"
                  "trace(t.text.charCodeAt(1) + ' ' + t.length + ' ' + t.numLines);\n"
                  "var f:TextFormat = t.defaultTextFormat;\n"
                  "trace(f.font + ' ' + f.size + ' ' + f.color + ' ' + f.bold + ' ' + f.align + ' ' + f.leftMargin);\n"
                  "try { t.text = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { t.autoSize = 'LEFT'; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "t.maxChars = -5; t.textColor = 0xFF123456; t.mouseWheelEnabled = true;\n"
                  "t.thickness = 1000; t.sharpness = -1000; t.gridFitType = 'x'; t.antiAliasType = 'x';\n"
                  "trace(t.maxChars + ' ' + t.textColor.toString(16) + ' ' + t.mouseWheelEnabled + ' ' +\n"
                  "      t.thickness + ' ' + t.sharpness + ' ' + t.gridFitType + ' ' + t.antiAliasType);\n"
                  "t.type = 'input'; trace(t.type);\n"),
              (Lines{"dynamic none 1 0 true", "13 3 2", "Times New Roman 12 0 false left 0", "2007", "2008",
                     "-5 123456 false 200 -400 none normal", "input"}));
}

// A new TextFormat leaves its fields null, except display, which starts as block. Numbers become
// integers: 200.5 gives 200, NaN gives 0 and 1e12 stops at 2147483647. A bad align raises 2008,
// while a bad display raises nothing and reads null; only assigning null to display raises 2007.
// An empty tabStops array reads back as null, and a font name ends before its '<'. For bold, 0
// means false but null stays null, which means not set.
TEST_F(TextFieldScript, TextFormatFields) {
    EXPECT_EQ(run("var g:TextFormat = new TextFormat();\n"
                  "trace(g.font + ' ' + g.size + ' ' + g.bold + ' ' + g.display + ' ' + g.tabStops);\n"
                  "g.size = 200.5; trace(g.size);\n"
                  "g.size = NaN; trace(g.size);\n"
                  "g.leftMargin = 1e12; trace(g.leftMargin);\n"
                  "try { g.align = 'start'; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "g.align = 'justify'; trace(g.align);\n"
                  "g.display = 'table'; trace(g.display);\n"
                  "try { g.display = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "g.tabStops = []; trace(g.tabStops);\n"
                  "g.tabStops = [10, 20.5]; trace(g.tabStops);\n"
                  "g.font = 'Ab<c'; trace(g.font);\n"
                  "g.color = '123'; trace(g.color);\n"
                  "g.bold = 0; trace(g.bold); g.bold = null; trace(g.bold);\n"
                  "var h:TextFormat = new TextFormat('Arial', 14, 0xff0000, true);\n"
                  "trace(h.font + ' ' + h.size + ' ' + h.color + ' ' + h.bold + ' ' + h.italic);\n"),
              (Lines{"null null null block null", "200", "0", "2147483647", "2008", "justify", "null", "2007",
                     "null", "10,20", "Ab", "123", "false", "null", "Arial 14 16711680 true null"}));
}

// A field keeps the first 127 bytes of a face name that its HTML names (of
// its UTF-8: a character that straddles the cut keeps its first byte, read
// back as a Latin-1 one); a TextFormat object keeps 64 characters of one.
TEST_F(TextFieldScript, AFaceNameKeepsItsFirst127Bytes) {
    // The third face name is 126 ASCII letters and then U+00E9, whose UTF-8 form is the two bytes
    // C3 A9. Only C3 fits as byte 127, so the name read back ends in U+00C3.
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "var name:String = '';\n"
                  "for (var i:int = 0; i < 200; i++) name += String.fromCharCode(65 + i % 26);\n"
                  "t.htmlText = '<font face=\"' + name + '\">a</font><font face=\"' + name.substr(0, 127) +\n"
                  "             '\">b</font><font face=\"' + name.substr(0, 126) + '\\u00e9\">c</font>';\n"
                  "trace(t.getTextFormat(0, 1).font.length, t.getTextFormat(0, 2).font == name.substr(0, 127));\n"
                  "trace(t.getTextFormat(2, 3).font == name.substr(0, 126) + '\\u00c3');\n"
                  "trace(new TextFormat(name).font.length);\n"),
              (Lines{"127 true", "true", "64"}));
}

// An empty field answers getTextFormat() but raises 2006 for index 0, as it has no such character.
// With bold on 0-3 of six characters, the whole range reads bold as null because it is mixed,
// while font and size still have one value. There are then two runs, and the second is not bold. A
// reversed range reads null from getTextFormat(5, 3) but raises 2005 from getTextRuns(5, 2). Sizes
// are held to 1 through 65535.
TEST_F(TextFieldScript, FormatsOfRanges) {
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "trace(t.getTextFormat().bold + ' ' + t.getTextFormat().display);\n"
                  "try { t.getTextFormat(0); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "t.text = 'abcdef';\n"
                  "var b:TextFormat = new TextFormat(); b.bold = true;\n"
                  "t.setTextFormat(b, 0, 3);\n"
                  "var r:TextFormat = t.getTextFormat();\n"
                  "trace(r.bold + ' ' + r.font + ' ' + r.size);\n"
                  "trace(t.getTextFormat(1).bold + ' ' + t.getTextFormat(4).bold + ' ' + t.getTextFormat(5, 3).bold);\n"
                  "try { t.getTextFormat(10); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "var runs:Array = t.getTextRuns();\n"
                  "trace(runs.length + ' ' + runs[0].beginIndex + '-' + runs[0].endIndex + ' ' + runs[1].textFormat.bold);\n"
                  "try { t.getTextRuns(5, 2); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var s:TextFormat = new TextFormat(); s.size = 0; t.setTextFormat(s, 0, 1);\n"
                  "s.size = 100000; t.setTextFormat(s, 1, 2);\n"
                  "trace(t.getTextFormat(0).size + ' ' + t.getTextFormat(1).size);\n"
                  "try { t.setTextFormat(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"null block", "2006", "null Times New Roman 12", "true false null", "2006", "2 0-3 false",
                     "2005", "1 65535", "2007"}));
}

// Advances of a text in a font at 12 px (240 twips), summed: HarfBuzz
// shapes with the given features (kerning off: "-kern"), the field
// measures from the same font's tables. The shaper rounds each advance to
// its size unit: it shapes at a hundred times the size in twips, so that
// its sum stays within a few thousandths of a pixel. Answers -1 when the
// shaper cannot run.
constexpr int kShaperUnitsPerTwip = 100;
double harfBuzzWidthPixels(const std::string& fontFamily, const std::string& text,
                           const std::string& features = "-kern", int sizeTwips = 240) {
    // fc-match turns the family name into a font file. It names the closest installed font when
    // the family is absent, so the comparison means something only on a machine that has the
    // family. At the default 240 twips the size passed is 24000.
    std::string command = "hb-shape --font-size=" + std::to_string(sizeTwips * kShaperUnitsPerTwip) +
                          " --features=" + features +
                          " --no-glyph-names --no-clusters \"$(fc-match -f '%{file}' '" + fontFamily + "')\" '" +
                          text + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string out;
    char buffer[256];
    // Output longer than the buffer arrives in pieces. They are joined before parsing, because a
    // number could be split between two reads.
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // A missing hb-shape shows up here and not at popen: the shell starts, fails to find the
    // program and exits with a nonzero status. Callers assert that the width is above 0, so -1
    // stops the test.
    if (pclose(pipe) != 0)
        return -1;
    double total = 0;
    // Without names and clusters, hb-shape prints a glyph as its number, a '+' and its advance.
    // strtod stops at the first character that is not part of the number, so separators and
    // offsets after an advance do no harm.
    for (size_t at = out.find('+'); at != std::string::npos; at = out.find('+', at + 1))
        total += std::strtod(out.c_str() + at + 1, nullptr);
    // There are 20 twips to a pixel, so a pixel is 2000 shaper units. A sum of 24000 comes to 12
    // pixels, one em at the default size.
    return total / (20.0 * kShaperUnitsPerTwip);
}

// A device-font field at the stage's scale lays out in whole device pixels:
// a run's width is its exact advance truncated to a pixel.
void expectTruncatedPixels(double width, double exact, const std::string& what) {
    // The 0.01 absorbs the rounding of the shaper's sum. For an exact width of 57.3 the bounds and
    // the whole-number check together leave only 57; for 57.995 both 57 and 58 pass, as the true
    // value may lie on either side of the pixel.
    EXPECT_LE(width, exact + 0.01) << what;
    EXPECT_GT(width, exact - 1 - 0.01) << what;
    EXPECT_EQ(width, std::floor(width + 1e-6)) << what;
}

// The widths are first compared without kerning, which is what harfBuzzWidthPixels asks for by
// default. The field sets no font or size, so it uses its own defaults, Times New Roman at 12
// pixels, which must draw with Liberation Serif.
TEST_F(TextFieldScript, WidthsAgreeWithHarfBuzz) {
    const char* texts[] = {"Hello world", "Installation", "RS-485 wiring"};
    for (const char* text : texts) {
        double expected = harfBuzzWidthPixels("Liberation Serif", text);
        ASSERT_GT(expected, 0) << "hb-shape did not run";
        Lines out = run(std::string("var t:TextField = new TextField();\n"
                                    "t.text = '") + text + "';\n"
                                    "trace(t.textWidth);\n"
                                    "var f:TextFormat = new TextFormat(); f.letterSpacing = 2;\n"
                                    "t.setTextFormat(f);\n"
                                    "trace(t.textWidth);\n");
        ASSERT_EQ(out.size(), 2u);
        double width = std::stod(out[0]);
        expectTruncatedPixels(width, expected, text);
        // Letter spacing is added after every character, the last one included: the 11 characters
        // of "Hello world" widen the text by 22 pixels, not 20.
        EXPECT_NEAR(std::stod(out[1]) - width, 2.0 * std::string(text).size(), 0.1) << text;
    }
}

// A face name may list faces separated by commas: the field draws with the
// first one the device knows (spaces around a name do not count), and with
// the default sans-serif face when it knows none of them.
TEST_F(TextFieldScript, AFaceListDrawsWithItsFirstKnownFace) {
    // The cases cover, in order: a single known name; an unknown name that is passed over; a name
    // with other case and spaces around it; an empty entry between two commas, which is skipped
    // without ending the search; and a list with no known face.
    struct Case {
        const char* names;
        const char* family;  // what it draws with
    } cases[] = {
        {"Courier New", "Liberation Mono"},
        {"No Such Face, Courier New", "Liberation Mono"},
        {" courier new ,Times New Roman", "Liberation Mono"},
        {"No Such Face,,Times New Roman, Courier New", "Liberation Serif"},
        {"No Such Face, Nor This One", "Liberation Sans"},
    };
    const char* text = "Installation";
    for (const Case& c : cases) {
        // The width tells which face was used. Liberation Mono advances about 0.6 em for any
        // letter, so the 12 letters come to about 86.4 pixels at 12 pixels and the field must
        // report 86. The TextFormat sets only the font, so the size stays at the default that the
        // shaper is given.
        double expected = harfBuzzWidthPixels(c.family, text);
        ASSERT_GT(expected, 0) << "hb-shape did not run";
        Lines out = run(std::string("var t:TextField = new TextField();\n"
                                    "t.text = '") + text + "';\n"
                                    "t.setTextFormat(new TextFormat('" + c.names + "'));\n"
                                    "trace(t.textWidth);\n");
        ASSERT_EQ(out.size(), 1u) << c.names;
        expectTruncatedPixels(std::stod(out[0]), expected, c.names);
    }
}

// With kerning on, the pairs of the font narrow the text as HarfBuzz's
// kerning of the same font does; kerning off keeps the plain advances. The
// pairs come from the face's kerning table (Liberation Serif), or from its
// positioning table's "kern" feature when it has no kerning table (Noto
// Sans, at 48 pixels so that its pairs move the text by pixels).
TEST_F(TextFieldScript, KerningFollowsTheFontsKerningPairs) {
    struct Case {
        const char* family;
        const char* format;  // the TextFormat's arguments
        // Must be 20 times the pixel size that the format sets: 48 pixels go with 960. An empty
        // format leaves the field at 12 pixels, hence 240.
        int sizeTwips;
        const char* text;
    } cases[] = {
        {"Liberation Serif", "", 240, "AVATAR To"},
        {"Liberation Serif", "", 240, "WAVE Yo"},
        {"Liberation Serif", "", 240, "Typewriter LT"},
        {"Liberation Serif", "", 240, "Hello world"},
        {"Noto Sans", "'Noto Sans', 48", 960, "AVATAR To"},
        {"Noto Sans", "'Noto Sans', 48", 960, "WAVE Yo"},
        {"Noto Sans", "'Noto Sans', 48", 960, "Typewriter LT"},
    };
    for (const Case& c : cases) {
        // The text is shaped with and without kerning, and the field must match both. The script
        // applies kerning to the same field and then takes it away with the same format object, so
        // the second trace also shows that false undoes an earlier true.
        double kerned = harfBuzzWidthPixels(c.family, c.text, "+kern", c.sizeTwips);
        double plain = harfBuzzWidthPixels(c.family, c.text, "-kern", c.sizeTwips);
        ASSERT_GT(kerned, 0) << "hb-shape did not run";
        Lines out = run(std::string("var t:TextField = new TextField();\n"
                                    "t.text = '") + c.text + "';\n"
                                    "var f:TextFormat = new TextFormat(" + c.format + "); f.kerning = true;\n"
                                    "t.setTextFormat(f);\n"
                                    "trace(t.textWidth);\n"
                                    "f.kerning = false; t.setTextFormat(f);\n"
                                    "trace(t.textWidth);\n");
        ASSERT_EQ(out.size(), 2u);
        expectTruncatedPixels(std::stod(out[0]), kerned, std::string(c.family) + " " + c.text);
        expectTruncatedPixels(std::stod(out[1]), plain, std::string(c.family) + " " + c.text);
    }
    // The positioning table's pairs matter at that size.
    EXPECT_LT(harfBuzzWidthPixels("Noto Sans", "AVATAR To", "+kern", 960),
              harfBuzzWidthPixels("Noto Sans", "AVATAR To", "-kern", 960) - 2);
}

// "scroll" tells a script that the scroll position or range changed, once
// per change.
TEST_F(TextFieldScript, ScrollChangesReachTheScript) {
    EXPECT_EQ(run("var t:TextField = new TextField(); t.height = 40; t.multiline = true;\n"
                  "var n:int = 0; t.addEventListener('scroll', function(e:*):void { n++; });\n"
                  "t.text = 'a\\nb\\nc\\nd\\ne\\nf';\n"
                  "trace(n + ' ' + (t.maxScrollV > 2));\n"
                  "t.scrollV = 3; trace(n + ' ' + t.scrollV);\n"
                  "t.scrollV = 3; t.text = t.text; trace(n);\n"),
              (Lines{"1 true", "2 3", "2"}));
}

// Where the lines break depends on the font, so the number of lines is only bounded from below.
// The exact checks are on relations that hold for any break, such as the text height being the
// line count times the height of a one-line field.
TEST_F(TextFieldScript, WordWrapAutoSizeStacksLines) {
    Lines out = run("var t:TextField = new TextField();\n"
                    "t.wordWrap = true; t.autoSize = TextFieldAutoSize.LEFT;\n"
                    "t.text = 'one two three four five six seven eight nine ten eleven twelve';\n"
                    "var one:TextField = new TextField(); one.text = 'x';\n"
                    "trace(t.numLines + ' ' + (t.textHeight == t.numLines * one.textHeight) + ' ' + t.maxScrollV);\n"
                    "trace(t.getLineText(0) + '|' + t.getLineOffset(1));\n"
                    "var m:TextLineMetrics = t.getLineMetrics(0);\n"
                    "trace((m.ascent + m.descent == m.height) + ' ' + (m.width <= 96) + ' ' + m.x);\n");
    ASSERT_EQ(out.size(), 3u);
    // Drops the line count, which ends at the first space, and keeps the two results that do not
    // vary.
    EXPECT_EQ(out[0].substr(out[0].find(' ') + 1), "true 1");  // all lines shown: the field grew
    // stoi reads the leading count and stops at the space after it.
    EXPECT_GT(std::stoi(out[0]), 3);
    // A line's x is the 2-pixel gutter. A gutter on both sides of the 100-pixel field leaves 96
    // pixels, the most a wrapped line may take.
    EXPECT_EQ(out[2], "true true 2");
}

// A field's display size is its rectangle: 100 by 100 pixels when made by
// script; with word wrap and autoSize the height follows the text (the lines
// and the 2-pixel gutter above and below) while the width stays.
TEST_F(TextFieldScript, DisplaySizeFollowsTheLayout) {
    // The height is read in the same script that sets the text, with no frame in between, so the
    // getter has to answer from an up-to-date layout. The second field's y shows the use of this:
    // fields can be stacked by y + height at once.
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "trace(t.width + ' ' + t.height);\n"
                  "t.wordWrap = true; t.autoSize = TextFieldAutoSize.LEFT;\n"
                  "t.text = 'one two three four five six seven eight nine ten eleven twelve';\n"
                  "trace(t.width + ' ' + (t.height == t.textHeight + 4) + ' ' + (t.numLines > 3));\n"
                  "var below:TextField = new TextField(); below.y = t.y + t.height;\n"
                  "trace(below.y == t.textHeight + 4);\n"),
              (Lines{"100 100", "100 true true", "true"}));
}

TEST_F(TextFieldScript, HtmlTextSelectionAndRestrict) {
    // Reading htmlText gives a full paragraph with every font attribute written out, not the
    // markup that was assigned, and plain text has its '<' and '>' escaped. Replacing selection
    // 1-3 of "bold and it" swaps "ol" for "XY" and leaves the caret after the new text, at 1 + 2 =
    // 3. Assigning null raises 2007 for htmlText and replaceSelectedText, but clears restrict.
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "t.htmlText = '<b>bold</b> and <i>it</i>';\n"
                  "trace(t.text + '|' + t.getTextFormat(0).bold + ' ' + t.getTextFormat(10).italic);\n"
                  "trace(t.htmlText);\n"
                  "t.setSelection(1, 3);\n"
                  "trace(t.selectionBeginIndex + ' ' + t.selectionEndIndex + ' ' + t.caretIndex);\n"
                  "t.replaceSelectedText('XY');\n"
                  "trace(t.text + ' ' + t.caretIndex);\n"
                  "try { t.replaceSelectedText(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { t.htmlText = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "trace(t.restrict); t.restrict = 'a-z'; trace(t.restrict); t.restrict = null; trace(t.restrict);\n"
                  "var u:TextField = new TextField(); u.text = 'a<b>'; trace(u.htmlText);\n"),
              (Lines{"bold and it|true true",
                     "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
                     "KERNING=\"0\"><B>bold</B> and <I>it</I></FONT></P>",
                     "1 3 3", "bXYd and it 3", "2007", "2007", "null", "a-z", "null",
                     "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
                     "KERNING=\"0\">a&lt;b&gt;</FONT></P>"}));
}

TEST_F(TextFieldScript, QueriesByCharacterPointAndParagraph) {
    // The text has 11 characters; the raw text holds its breaks as 10 where text gives 13. Index 4
    // lies in "cd", whose paragraph starts at 3 and has length 3 because its break counts. The end
    // position 11 still belongs to "last" (start 7, length 4), yet it has no boundaries. At x 290,
    // right of the first line, no character is hit, but the nearest is 2, the line's break.
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "t.width = 300; t.height = 100; t.multiline = true;\n"
                  "t.text = 'ab\\ncd\\n\\nlast';\n"
                  "trace(t.getRawText().length + ' ' + t.getRawText().charCodeAt(2) + ' ' + t.text.charCodeAt(2));\n"
                  "trace(t.getLineIndexOfChar(-1) + ' ' + t.getLineIndexOfChar(3) + ' ' + t.getLineIndexOfChar(99));\n"
                  "trace(t.getFirstCharInParagraph(4) + ' ' + t.getParagraphLength(4) + ' ' +\n"
                  "      t.getFirstCharInParagraph(t.length) + ' ' + t.getParagraphLength(t.length) + ' ' +\n"
                  "      t.getFirstCharInParagraph(-1) + ' ' + t.getParagraphLength(t.length + 1));\n"
                  "var box:Rectangle = t.getCharBoundaries(1);\n"
                  "trace(box.x > 2 && box.width > 0 && box.y == 2);\n"
                  "trace(t.getCharBoundaries(t.length) + ' ' + t.getCharBoundaries(-1));\n"
                  "var mid:Number = box.x + box.width / 2;\n"
                  "trace(t.getCharIndexAtPoint(mid, box.y + 2) + ' ' + t.getLineIndexAtPoint(mid, box.y + 2));\n"
                  "trace(t.getCharIndexAtPoint(290, box.y + 2) + ' ' + t.getCharIndexNearestPoint(290, box.y + 2));\n"
                  "t.setSelection(1, 4); trace(t.selectedText.length + ' ' + t.selectedText.charCodeAt(1));\n"
                  "trace(t.alwaysShowSelection + ' ' + t.useRichTextClipboard + ' ' + t.textInteractionMode);\n"
                  "t.useRichTextClipboard = true; trace(t.useRichTextClipboard);\n"),
              (Lines{"11 10 13", "-1 1 -1", "3 3 7 4 -1 -1", "true", "null null", "1 0", "-1 2", "3 13",
                     "false false normal", "true"}));
}

// The input method's record and interface are script types of their own
// package; an object of a class that implements the interface is one.
TEST_F(TextFieldScript, TheInputMethodsRecordAndInterface) {
    // The script imports the subpackage itself, since the import of zarvel.text.* does not reach
    // into it. The record does not implement the interface, so the last test is false.
    EXPECT_EQ(run("import zarvel.text.ime.*;\n"
                  "import orvane.getQualifiedClassName;\n"
                  "var r:CompositionAttributeRange = new CompositionAttributeRange(1, 4, true, false);\n"
                  "trace(r.relativeStart + ' ' + r.relativeEnd + ' ' + r.selected + ' ' + r.converted);\n"
                  "trace(getQualifiedClassName(r) + ' ' + getQualifiedClassName(IIMEClient));\n"
                  "trace(r is IIMEClient);\n"),
              (Lines{"1 4 true false", "zarvel.text.ime::CompositionAttributeRange zarvel.text.ime::IIMEClient",
                     "false"}));
}

TEST_F(TextFieldScript, RichTextTravelsAsXml) {
    // The XML wraps a run's text in parentheses, which keeps the outer spaces of " c "; inserting
    // takes them off again. Version 2 raises 2138 and leaves the five characters alone. An empty
    // document replaces 1-3 with nothing, so "ab c " becomes "ac ". With maxChars 5 the paste is
    // cut to 01234 and the next run adds nothing. pasteRichText answers false to null or broken
    // XML without raising.
    EXPECT_EQ(run("var t:TextField = new TextField();\n"
                  "t.htmlText = '<b>ab</b><font color=\"#ff0000\"> c </font>';\n"
                  "var xml:XML = new XML(t.getXMLText());\n"
                  "trace(xml.name() + ' ' + xml.@version + ' ' + xml.textformat.length());\n"
                  "trace(xml.textformat[0].@bold + ' ' + xml.textformat[0].toString() + ' ' +\n"
                  "      xml.textformat[1].@color + ' [' + xml.textformat[1].toString() + ']');\n"
                  "var u:TextField = new TextField();\n"
                  "u.insertXMLText(0, 0, t.getXMLText());\n"
                  "trace('[' + u.text + '] ' + u.getTextFormat(0, 2).bold + ' ' + u.getTextFormat(3, 4).color);\n"
                  "try { u.insertXMLText(0, 0, '<zarvelrichtext version=\"2\"/>'); } catch (e:Error) {\n"
                  "  trace(e.errorID + ' ' + u.text.length);\n"
                  "}\n"
                  "u.insertXMLText(1, 3, '<zarvelrichtext version=\"1\"/>'); trace('[' + u.text + ']');\n"
                  "var p:TextField = new TextField(); p.maxChars = 5;\n"
                  "trace(p.pasteRichText('<zarvelrichtext version=\"1\"><textformat>(0123456789)</textformat>' +\n"
                  "                      '<textformat>(more)</textformat></zarvelrichtext>') + ' ' + p.text + ' ' +\n"
                  "      p.caretIndex);\n"
                  "trace(p.pasteRichText(null) + ' ' + p.pasteRichText('<oops'));\n"
                  "t.setSelection(0, 2); trace(new XML(t.copyRichText()).textformat.length());\n"),
              (Lines{"zarvelrichtext 1 2", "true (ab) 16711680 [( c )]", "[ab c ] true 16711680", "2138 5",
                     "[ac ]", "true 01234 5", "false false", "1"}));
}

}  // namespace
}  // namespace tuvo
