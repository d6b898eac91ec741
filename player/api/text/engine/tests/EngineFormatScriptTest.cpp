// Font descriptions, element formats, justifiers, tab stops and the value
// classes run from ActionScript on a launched player: defaults, the lock,
// clones and every refused value with the error it raises.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Fixture for tests that hand a script to the launched player and compare its trace output, one
// string per trace call. A failed expectation shows the whole list, so the position of a value in
// the list tells which check in the script went wrong.
class EngineFormatScript : public testing::LaunchedHost {
protected:
    // The heap count is read only after the base class has taken the player down, since whatever
    // the player still holds before that would be counted too. A result other than 0 fails the
    // test even when the script's output was right.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // Hides the base class's run and puts a shared prologue before the script, with the imports
    // first. The helper err calls a closure and gives 'ok' when it returns, or the error's number
    // as a string when it throws, so one trace can list several refused values. A script must not
    // define its own err.
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.text.engine.*;\nimport zarvel.utils.ByteArray;\n"
                                 "function err(f:Function):String {\n"
                                 "  try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); }\n"
                                 "  return '';\n"
                                 "}\n" +
                                 source);
    }
};

// Names are matched exactly: 'Bold' raises 2008 where 'bold' is taken, and null raises 2007
// instead. On a locked description the lock is tested before the value, which is why assigning
// null to fontWeight then gives 2185 and not 2007. Unlocking is refused with the same error, and a
// clone is the way to get an editable copy: it keeps name, weight and posture but starts unlocked.
TEST_F(EngineFormatScript, FontDescriptionDefaultsLockAndClone) {
    EXPECT_EQ(run("var d:FontDescription = new FontDescription();\n"
                  "trace([d.fontName, d.fontWeight, d.fontPosture, d.fontLookup, d.renderingMode, d.cffHinting,\n"
                  "       d.locked].join(' '));\n"
                  "trace(err(function():void { d.fontWeight = 'Bold'; }) + ' ' +\n"
                  "      err(function():void { d.fontWeight = null; }) + ' ' +\n"
                  "      err(function():void { d.fontPosture = 'oblique'; }) + ' ' +\n"
                  "      err(function():void { d.fontLookup = 'embedded'; }) + ' ' +\n"
                  "      err(function():void { d.renderingMode = 'CFF'; }) + ' ' +\n"
                  "      err(function():void { d.cffHinting = 'all'; }) + ' ' +\n"
                  "      err(function():void { d.fontName = null; }));\n"
                  "d.fontWeight = FontWeight.BOLD; d.fontPosture = 'ital' + 'ic'; d.fontName = 'A, B';\n"
                  "d.locked = true;\n"
                  "trace(err(function():void { d.locked = false; }) + ' ' +\n"
                  "      err(function():void { d.fontName = 'x'; }) + ' ' +\n"
                  "      err(function():void { d.fontWeight = null; }));\n"
                  "var c:FontDescription = d.clone();\n"
                  "trace([c.fontName, c.fontWeight, c.fontPosture, c.fontLookup, c.locked].join(' '));\n"
                  "var g:FontDescription = new FontDescription('x', 'normal', 'normal', 'embeddedCFF', 'normal',\n"
                  "                                            'none');\n"
                  "trace(g.fontLookup + ' ' + g.renderingMode + ' ' + g.cffHinting);\n"),
              (Lines{"_serif normal normal device cff horizontalStem false",
                     "2008 2007 2008 2008 2008 2008 2007", "2185 2185 2185",
                     "A, B bold italic device false", "embeddedCFF normal none"}));
}

// The order of the checks shows in the results. An empty font name answers false at once, though
// 'x' and 'y' are no valid weight and posture, while with the name 'F' a bad weight raises 2008
// and a null one 2007. A list such as 'DejaVu Sans, Liberation Sans' is no device font name and
// answers false, although its first family alone answers true.
TEST_F(EngineFormatScript, FontCompatibilityQueries) {
    // A description made from an empty byte array still comes back named, unlocked and set to
    // embeddedCFF, but its name does not become a usable font: the query for 'Made' stays false.
    // Null bytes raise 2007, whereas a null third argument raises 2008 and not the 2007 that null
    // gives elsewhere.
    EXPECT_EQ(run("trace(FontDescription.isFontCompatible('', 'x', 'y'));\n"
                  "trace(err(function():void { FontDescription.isFontCompatible('F', 'heavy', 'normal'); }));\n"
                  "trace(err(function():void { FontDescription.isFontCompatible('F', null, 'normal'); }));\n"
                  "trace(FontDescription.isFontCompatible('F', 'normal', 'normal'));\n"
                  "var device:Array = [];\n"
                  "for each (var w:String in ['normal', 'bold']) for each (var p:String in ['normal', 'italic'])\n"
                  "  device.push(FontDescription.isDeviceFontCompatible('DejaVu Sans', w, p));\n"
                  "trace(device.join(' '));\n"
                  "trace(FontDescription.isDeviceFontCompatible('DejaVu Sans, Liberation Sans', 'normal', 'normal'));\n"
                  "trace(FontDescription.isDeviceFontCompatible('No Such Face Here', 'normal', 'normal'));\n"
                  "trace(err(function():void { FontDescription.isDeviceFontCompatible(null, 'normal', 'normal'); }));\n"
                  "var empty:FontDescription = FontDescription.createFromByteArray('Made', new ByteArray());\n"
                  "trace(empty.fontName + ' ' + empty.fontLookup + ' ' + empty.locked);\n"
                  "trace(FontDescription.isFontCompatible('Made', 'normal', 'normal'));\n"
                  "trace(err(function():void { FontDescription.createFromByteArray('Made', new ByteArray(), 'bold'); }));\n"
                  "trace(err(function():void { FontDescription.createFromByteArray('M2', null); }));\n"
                  "trace(err(function():void { FontDescription.createFromByteArray('M2', new ByteArray(), null); }));\n"),
              (Lines{"false", "2008", "2007", "false", "true true true true", "false", "false", "2007",
                     "Made embeddedCFF false", "false", "1508", "2007", "2008"}));
}

// Out-of-range numbers are handled per property. Alpha is clamped, so 2 reads back as 1, and both
// -1 and NaN as 0. A font size of -0.5 raises 2004 and leaves the earlier 0 in place. NaN becomes
// 0 for trackingLeft but is kept by baselineShift. The value 'useDominantBaseline' is good for
// alignmentBaseline only; dominantBaseline refuses it with 2008.
TEST_F(EngineFormatScript, ElementFormatDefaultsAndSetters) {
    // Assigning a description to a format locks the description, not the format, hence 'true
    // false' for d and h. Once h itself is locked each setter tried raises 2184, even setting
    // locked to true again or kerning to null. Its clone is unlocked and has a description object
    // of its own, which is locked as well.
    EXPECT_EQ(run("var f:ElementFormat = new ElementFormat();\n"
                  "trace([f.fontSize, f.color, f.alpha, f.textRotation, f.dominantBaseline, f.alignmentBaseline,\n"
                  "       f.kerning, f.locale, f.breakOpportunity, f.ligatureLevel, f.digitCase, f.digitWidth,\n"
                  "       f.typographicCase, f.locked, f.fontDescription.fontName, f.fontDescription.locked].join(' '));\n"
                  "f.alpha = 2; var a:Array = [f.alpha]; f.alpha = -1; a.push(f.alpha); f.alpha = NaN; a.push(f.alpha);\n"
                  "f.fontSize = 0; a.push(f.fontSize);\n"
                  "a.push(err(function():void { f.fontSize = -0.5; })); a.push(f.fontSize);\n"
                  "f.fontSize = NaN; a.push(f.fontSize);\n"
                  "f.trackingLeft = NaN; f.baselineShift = NaN; a.push(f.trackingLeft, f.baselineShift);\n"
                  "trace(a.join(' '));\n"
                  "trace([err(function():void { f.dominantBaseline = 'useDominantBaseline'; }),\n"
                  "       err(function():void { f.alignmentBaseline = 'useDominantBaseline'; }),\n"
                  "       err(function():void { f.kerning = 'On'; }),\n"
                  "       err(function():void { f.kerning = null; }),\n"
                  "       err(function():void { f.ligatureLevel = 'exotic'; }), f.ligatureLevel,\n"
                  "       err(function():void { f.textRotation = TextRotation.AUTO; }),\n"
                  "       err(function():void { f.locale = null; }),\n"
                  "       err(function():void { f.fontDescription = null; })].join(' '));\n"
                  "var d:FontDescription = new FontDescription('DejaVu Sans');\n"
                  "var h:ElementFormat = new ElementFormat();\n"
                  "h.fontDescription = d; trace(d.locked + ' ' + h.locked);\n"
                  "h.locked = true;\n"
                  "trace([err(function():void { h.locked = true; }), err(function():void { h.locked = false; }),\n"
                  "       err(function():void { h.color = 1; }), err(function():void { h.kerning = null; })].join(' '));\n"
                  "var k:ElementFormat = h.clone();\n"
                  "trace(k.locked + ' ' + (k.fontDescription != d) + ' ' + k.fontDescription.locked + ' ' +\n"
                  "      k.fontDescription.fontName + ' ' + k.fontSize);\n"),
              (Lines{"12 0 1 auto roman useDominantBaseline on en auto common default default default false "
                     "_serif true",
                     "1 0 0 0 2004 0 0 0 NaN", "2008 ok 2008 2007 ok exotic ok 2007 2007", "true false",
                     "2184 2184 2184 2184", "false true true DejaVu Sans 12"}));
}

// The locale lookup is case-sensitive: 'ja-JP' gives the East Asian justifier, while 'JA' falls to
// a space justifier that keeps the locale as written. A locale of one letter raises 2004. The
// three spacings must stay ordered as minimum, optimum, maximum, so 1.2 is refused as a minimum at
// first and accepted after the maximum went to 3 and the optimum to 2, in that order.
TEST_F(EngineFormatScript, JustifiersAndTabStops) {
    // Tab stops must not go backwards: positions 100, 50 raise 2004, but 50, 50, 100 are taken, so
    // equal positions are allowed. The block hands out other TabStop objects than those it was
    // given, which is why element 1 differs from v[1] yet has the same alignment 'end'. A line
    // rotation of 'auto' is refused here although an element format accepts it.
    EXPECT_EQ(run("var j:TextJustifier = TextJustifier.getJustifierForLocale('ja-JP');\n"
                  "trace((j is EastAsianJustifier) + ' ' + j.lineJustification + ' ' +\n"
                  "      EastAsianJustifier(j).justificationStyle);\n"
                  "var s:TextJustifier = TextJustifier.getJustifierForLocale('JA');\n"
                  "trace((s is SpaceJustifier) + ' ' + s.lineJustification + ' ' + s.locale);\n"
                  "trace(err(function():void { TextJustifier.getJustifierForLocale('z'); }) + ' ' +\n"
                  "      err(function():void { new TextJustifier('en', 'unjustified'); }) + ' ' +\n"
                  "      err(function():void { new SpaceJustifier('e'); }) + ' ' +\n"
                  "      err(function():void { new SpaceJustifier('en', 'all'); }) + ' ' +\n"
                  "      err(function():void { new EastAsianJustifier('ja', 'allButLast', 'push'); }));\n"
                  "var sp:SpaceJustifier = new SpaceJustifier();\n"
                  "trace(err(function():void { sp.minimumSpacing = 1.2; }));\n"
                  "sp.maximumSpacing = 3; sp.optimumSpacing = 2; sp.minimumSpacing = 1.2;\n"
                  "trace(sp.minimumSpacing + ' ' + sp.optimumSpacing + ' ' + sp.maximumSpacing);\n"
                  "trace(err(function():void { sp.maximumSpacing = 1; }) + ' ' +\n"
                  "      err(function():void { sp.minimumSpacing = -1; }));\n"
                  "var c:SpaceJustifier = SpaceJustifier(sp.clone());\n"
                  "trace(c.minimumSpacing + ' ' + c.optimumSpacing + ' ' + c.maximumSpacing + ' ' + c.letterSpacing);\n"
                  "var e:EastAsianJustifier = new EastAsianJustifier('zh', 'allIncludingLast', 'pushOutOnly');\n"
                  "e.composeTrailingIdeographicSpaces = true;\n"
                  "var ec:EastAsianJustifier = EastAsianJustifier(e.clone());\n"
                  "trace(ec.locale + ' ' + ec.lineJustification + ' ' + ec.justificationStyle + ' ' +\n"
                  "      ec.composeTrailingIdeographicSpaces);\n"
                  "trace(err(function():void { new TabStop('start', -1); }) + ' ' +\n"
                  "      err(function():void { new TabStop('left'); }) + ' ' +\n"
                  "      err(function():void { new TabStop('start', 0, null); }));\n"
                  "var t:TabStop = new TabStop(TabAlignment.DECIMAL, 0, '.');\n"
                  "trace(t.alignment + ' ' + t.position + ' ' + t.decimalAlignmentToken);\n"
                  "var b:TextBlock = new TextBlock();\n"
                  "var v:Vector.<TabStop> = new Vector.<TabStop>();\n"
                  "v.push(new TabStop('start', 100), new TabStop('start', 50));\n"
                  "trace(err(function():void { b.tabStops = v; }));\n"
                  "v = new Vector.<TabStop>(); v.push(new TabStop('start', 50), new TabStop('end', 50),\n"
                  "                                   new TabStop('center', 100));\n"
                  "b.tabStops = v; trace(b.tabStops.length + ' ' + (b.tabStops[1] != v[1]) + ' ' +\n"
                  "                      b.tabStops[1].alignment);\n"
                  "trace(b.textJustifier is SpaceJustifier);\n"
                  "trace(err(function():void { b.textJustifier = null; }) + ' ' +\n"
                  "      err(function():void { b.baselineZero = 'useDominantBaseline'; }) + ' ' +\n"
                  "      err(function():void { b.lineRotation = 'auto'; }) + ' ' +\n"
                  "      err(function():void { b.bidiLevel = -1; }) + ' ' +\n"
                  "      err(function():void { b.baselineFontSize = -1; }));\n"
                  "trace(TextBaseline.IDEOGRAPHIC_CENTER + ' ' + LineJustification.ALL_BUT_MANDATORY_BREAK + ' ' +\n"
                  "      TypographicCase.CAPS_AND_SMALL_CAPS + ' ' + TextLineValidity.POSSIBLY_INVALID + ' ' +\n"
                  "      TextLineCreationResult.INSUFFICIENT_WIDTH + ' ' + LigatureLevel.EXOTIC + ' ' +\n"
                  "      DigitCase.OLD_STYLE + ' ' + BreakOpportunity.ALL + ' ' + CFFHinting.HORIZONTAL_STEM);\n"),
              (Lines{"true allButLast pushInKinsoku", "true unjustified JA", "2004 2012 2004 2008 2008", "2004",
                     "1.2 2 3", "2004 2004", "1.2 2 3 false", "zh allIncludingLast pushOutOnly true",
                     "2004 2008 2007", "decimal 0 .", "2004", "3 true end", "true", "2007 2008 2008 2004 2004",
                     "ideographicCenter allButMandatoryBreak capsAndSmallCaps possiblyInvalid insufficientWidth "
                     "exotic oldStyle all horizontalStem"}));
}

// getFontMetrics of a device font at 20 pixels beside FreeType's reading of
// the same file's tables (post, OS/2, head): the offsets and thicknesses
// scale with the size, the sub- and superscript values are fractions of the
// em.
TEST_F(EngineFormatScript, FontMetricsMatchTheFontsTablesAsFreeTypeReadsThem) {
    // The comparison only means something if the player resolves the family 'DejaVu Sans' to this
    // very file. Where the file is not installed the test stops at FT_New_Face.
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, path, 0, &face), 0);
    // Both table pointers belong to the face and are null when the font has no such table, so they
    // are checked before use and read before the face is released.
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_TRUE(post && os2);
    // The em is held as a double because the last four values divide a 16-bit table field by it
    // directly; with an integer em those fractions would be cut to 0.
    const double u = face->units_per_EM, size = 20;
    char want[512];
    // Font tables measure upwards and the player's offsets downwards, so the strikeout and
    // underline positions change sign: a position of 512 in an em of 2048 at size 20 gives
    // -5.000000. The subscript offset is stored as a distance downwards already and keeps its
    // sign, while the superscript offset is stored upwards and is negated.
    std::snprintf(want, sizeof want, "%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f",
                  -size * os2->yStrikeoutPosition / u, size * os2->yStrikeoutSize / u,
                  -size * post->underlinePosition / u, size * post->underlineThickness / u,
                  os2->ySubscriptYOffset / u, os2->ySubscriptYSize / u, -os2->ySuperscriptYOffset / u,
                  os2->ySuperscriptYSize / u);
    // The face goes before the library that made it. By now the expected text is in the local
    // buffer and needs neither.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    Lines out = run("var m:FontMetrics = new ElementFormat(new FontDescription('DejaVu Sans'), 20).getFontMetrics();\n"
                    "function f(v:Number):String { return v.toFixed(6); }\n"
                    "trace([f(m.strikethroughOffset), f(m.strikethroughThickness), f(m.underlineOffset),\n"
                    "       f(m.underlineThickness), f(m.subscriptOffset), f(m.subscriptScale),\n"
                    "       f(m.superscriptOffset), f(m.superscriptScale)].join(' '));\n"
                    "trace(m.emBox.width > 0 && m.emBox.height > 0);\n");
    // Both sides are printed with six decimals and compared as text, so differences below that
    // precision do not count. The em box has no counterpart in the expected values and is only
    // required to have an area.
    EXPECT_EQ(out, (Lines{want, "true"}));
}

// Boundary searches on a laid-out block: atoms and word boundaries after
// and before an index (the word boundaries of "ab cd" by UAX #29 are 0, 2,
// 3 and 5), and the errors of indices outside the text, of a search past
// the last cluster and of a search inside an invalid line.
TEST_F(EngineFormatScript, AtomAndWordBoundaries) {
    // The first four queries run before the block has any line, the next two after one was made.
    // With five characters, index 5 is already outside, and 4 is refused by the next-atom search
    // because no cluster starts after the last one. Marking the line invalid turns the query at 0,
    // answered with 1 before, into error 2160.
    EXPECT_EQ(run("var b:TextBlock = new TextBlock(new TextElement('ab cd', new ElementFormat(\n"
                  "    new FontDescription('DejaVu Sans'), 12)));\n"
                  "trace([b.findNextAtomBoundary(0), b.findPreviousAtomBoundary(2), b.findNextWordBoundary(0),\n"
                  "       b.findPreviousWordBoundary(4)].join(' '));\n"
                  "var l:TextLine = b.createTextLine();\n"
                  "trace([b.findNextAtomBoundary(3), b.findPreviousAtomBoundary(1)].join(' '));\n"
                  "trace(err(function():void { b.findNextWordBoundary(5); }) + ' ' +\n"
                  "      err(function():void { b.findPreviousAtomBoundary(-1); }) + ' ' +\n"
                  "      err(function():void { b.findNextAtomBoundary(4); }));\n"
                  "l.validity = 'invalid';\n"
                  "trace(err(function():void { b.findNextAtomBoundary(0); }));\n"),
              (Lines{"1 1 2 3", "4 0", "2006 2006 2006", "2160"}));
}

}  // namespace
}  // namespace tuvo
