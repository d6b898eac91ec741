// StyleSheet and TextRenderer run from ActionScript on a launched player:
// CSS read into styles and TextFormats, styles applied by a field's HTML
// import, and the advanced anti-aliasing switches and tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/text/CsmSettingsRegistry.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a launched player of its own, and run() returns what the script traced, one entry
// a line.
class StyleSheetScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        // The order matters: the heap may be shut down only after the base class has taken down
        // the player that uses it. The zero expected next then makes each test of this fixture
        // check the heap too.
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // Hides the base method of the same name, so the call has to be qualified; without that it
    // would call itself without end. The import comes first to make the text classes known to all
    // the scripts.
    Lines run(const std::string& source) { return LaunchedHost::run("import zarvel.text.*;\n" + source); }
};

// Style names ignore case: 'P' finds p, and H1 and .Note are listed as h1 and .note. A style keeps
// its CSS values as strings, even the blank after 12px, and transform() turns them into format
// values, #FF0000 into 16711680.
TEST_F(StyleSheetScript, StylesFromCssAndScript) {
    // Several results are easy to get wrong. H1 and .Note share a rule but get separate objects.
    // 'red' is not read as a colour and gives 0. The refused textAlign throws 2008, yet the style
    // 'bad' exists afterwards. An empty rule for p keeps its earlier colour, and getStyle hands
    // out a copy, so changing g does not reach the sheet.
    EXPECT_EQ(run("var s:StyleSheet = new StyleSheet();\n"
                  "s.parseCSS('p { color: #FF0000; font-size: 12px }\\nH1, .Note { font-weight: bold; }\\n"
                  "a:hover { color: #00ff00; text-decoration: underline; }');\n"
                  "trace(s.styleNames.sort().join(','));\n"
                  "var p:Object = s.getStyle('P');\n"
                  "trace(p.color + '|' + p.fontSize + '|');\n"
                  "var f:TextFormat = s.transform(p);\n"
                  "trace(f.color + ' ' + f.size + ' ' + f.kerning + ' ' + f.bold + ' ' + f.underline);\n"
                  "trace(s.transform(s.getStyle('.note')).bold + ' ' + (s.getStyle('h1') != s.getStyle('.note')));\n"
                  "s.setStyle('Q', {fontFamily: 'Arial, \"Times New Roman\", sans-serif', textAlign: 'center',\n"
                  "                 marginLeft: '7px', letterSpacing: '1.5', kerning: 'true', color: 'red'});\n"
                  "var q:TextFormat = s.transform(s.getStyle('q'));\n"
                  "trace(q.font + ' ' + q.align + ' ' + q.leftMargin + ' ' + q.letterSpacing + ' ' + q.kerning + ' ' + q.color);\n"
                  "try { s.setStyle('bad', {textAlign: 'middle'}); } catch (e:ArgumentError) {\n"
                  "  trace(e.errorID + ' ' + (s.getStyle('bad') != null)); }\n"
                  "try { s.getStyle(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { s._styles = null; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "s.setStyle('n', null); trace(s.getStyle('n') != null);\n"
                  "s.parseCSS('p { }'); trace(s.getStyle('p').color);\n"
                  "var g:Object = s.getStyle('p'); g.color = '#000000'; trace(s.getStyle('p').color);\n"
                  "s.clear(); trace(s.styleNames.length + ' ' + s.getStyle('p'));\n"),
              (Lines{".note,a:hover,h1,p", "#FF0000|12px |", "16711680 12 false null null", "true true",
                     "Arial,Times New Roman,_sans center 7 1.5 true 0", "2008 true", "1009", "2005", "true",
                     "#FF0000", "#FF0000", "0 null"}));
}

// The sheet acts when HTML is assigned: a changed style shows in the next htmlText, where p turns
// from 16711680 to 255, and without a sheet the colour is 0 again. While a sheet is set, htmlText
// reads back as it was given and replaceSelectedText throws 2009.
TEST_F(StyleSheetScript, FieldsApplyTheirSheet) {
    // Each closed paragraph ends in a carriage return, traced as a slash. "Red" and its break fill
    // indexes 0 to 3, so the bold text starts at 4. The hidden span leaves no characters, and the
    // inline em adds no break, so "it" follows "kept" directly.
    EXPECT_EQ(run("var s:StyleSheet = new StyleSheet();\n"
                  "s.parseCSS('p { color: #FF0000; } .note { font-weight: bold; } .hide { display: none; }\\n"
                  "em { font-style: italic; display: inline; } a { text-decoration: underline; }');\n"
                  "var t:TextField = new TextField(); t.multiline = true;\n"
                  "t.styleSheet = s;\n"
                  "t.htmlText = '<p>Red</p><p class=\"note\">Bold</p><span class=\"hide\">gone</span>kept<em>it</em>"
                  "<a href=\"http://x\">ln</a>';\n"
                  "trace(t.text.split('\\r').join('/'));\n"
                  "trace(t.getTextFormat(0, 1).color + ' ' + t.getTextFormat(4, 5).bold + ' ' + t.getTextFormat(0, 1).bold);\n"
                  "var i:int = t.text.indexOf('it'); trace(t.getTextFormat(i, i + 1).italic);\n"
                  "i = t.text.indexOf('ln'); trace(t.getTextFormat(i, i + 1).underline);\n"
                  "trace(t.htmlText.substr(0, 10));\n"
                  "try { t.replaceSelectedText('x'); } catch (e:Error) { trace(e.errorID); }\n"
                  "s.setStyle('p', {color: '#0000FF'});\n"
                  "t.htmlText = '<p>Blue</p>';\n"
                  "trace(t.getTextFormat(0, 1).color + ' ' + (t.styleSheet == s));\n"
                  "t.styleSheet = null; t.htmlText = '<p>Plain</p>'; trace(t.getTextFormat(0, 1).color);\n"),
              (Lines{"Red/Bold/keptitln", "16711680 true false", "true", "true", "<p>Red</p>", "2009",
                     "255 true", "0"}));
}

// Not every assignment reads back as given: 'advanced' gives "off", 'lcd' leaves "crt", and a
// maxLevel of 5 leaves 4 while 7 is taken.
TEST_F(StyleSheetScript, TextRendererSwitchesAndTables) {
    // An element that is no CSMSettings throws 2005 and a null font name throws 2007. The last
    // call, with a null table, neither throws nor traces, so its effect is checked only in the
    // registry below.
    EXPECT_EQ(run("trace(TextRenderer.antiAliasType + ' ' + TextRenderer.maxLevel + ' ' + TextRenderer.displayMode);\n"
                  "TextRenderer.antiAliasType = 'advanced'; trace(TextRenderer.antiAliasType);\n"
                  "TextRenderer.antiAliasType = 'on'; trace(TextRenderer.antiAliasType);\n"
                  "try { TextRenderer.antiAliasType = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "TextRenderer.maxLevel = 5; trace(TextRenderer.maxLevel);\n"
                  "TextRenderer.maxLevel = 7; trace(TextRenderer.maxLevel);\n"
                  "TextRenderer.displayMode = 'lcd'; trace(TextRenderer.displayMode);\n"
                  "var c:CSMSettings = new CSMSettings(12, 0.4, -0.5);\n"
                  "trace(c.fontSize + ' ' + c.insideCutoff + ' ' + c.outsideCutoff);\n"
                  "TextRenderer.setAdvancedAntiAliasingTable('Body', FontStyle.BOLD_ITALIC, TextColorType.LIGHT_COLOR,\n"
                  "    [new CSMSettings(10, 0.5, -0.6), new CSMSettings(20, 0.7, -0.8)]);\n"
                  "TextRenderer.setAdvancedAntiAliasingTable('Other', 'regular', 'dark', [c]);\n"
                  "try { TextRenderer.setAdvancedAntiAliasingTable('Other', 'regular', 'dark', [c, {}]); }\n"
                  "catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { TextRenderer.setAdvancedAntiAliasingTable(null, 'regular', 'dark', []); }\n"
                  "catch (e:TypeError) { trace(e.errorID); }\n"
                  "TextRenderer.setAdvancedAntiAliasingTable('Other', 'regular', 'dark', null);\n"),
              (Lines{"default 4 crt", "off", "on", "2007", "4", "7", "crt", "12 0.4 -0.5", "2005", "2007"}));
    // The tables are the movie's; a rejected table left the earlier rows.
    SwfMovie* movie = host->rootMovie();
    ASSERT_NE(movie, nullptr);
    // Must hold before the entries are looked up, since the next line goes through this pointer.
    ASSERT_TRUE(movie->csmFonts);
    CsmFontEntry* body = movie->csmFonts->findEntry("Body", 1);  // bold finds the bold-italic table
    ASSERT_NE(body, nullptr);
    // Fatal, because the checks below index records[1].
    ASSERT_EQ(body->records.size(), 2u);
    EXPECT_EQ(body->records[1].fontSize, 20);
    // The script's Number is held as a float here. An exact comparison therefore needs the float
    // literal: 0.7 as a double is a different value.
    EXPECT_EQ(body->records[1].insideCutoff, 0.7f);
    EXPECT_EQ(body->records[1].outsideCutoff, -0.8f);
    EXPECT_EQ(body->records[1].colorType, kCsmLightText);
    CsmFontEntry* other = movie->csmFonts->findEntry("Other", 0);
    ASSERT_NE(other, nullptr);
    // Still the single row set first. Neither the table with the bad second element nor the null
    // table added a row or removed this one.
    ASSERT_EQ(other->records.size(), 1u);
    EXPECT_EQ(other->records[0].colorType, kCsmDarkText);
}

}  // namespace
}  // namespace tuvo
