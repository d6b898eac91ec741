// StageText as script sees it on Linux: the enumerated properties and their
// codes, the checks of the viewport and of a disposed StageText, and the
// events of the control: focus, typed text (restrict and maxChars), IME
// composition, the Enter key, and "complete" after each placement.
// Headless, on the virtual clock; the run types into the StageText that
// edits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace stage_text_script {

using Lines = std::vector<std::string>;

// The body becomes the constructor of Main, so it runs once, before any typing. Statements go
// through attempt when they may throw: it traces the label with "ok" or with the error's name and
// number, and the constructor goes on to its next statement either way.
std::string program(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.text.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.errors.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var st:StageText;\n"
           "    public function attempt(what:String, f:Function):void {\n"
           "      try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
           "    }\n"
           "    public function Main() {\n" + body + "\n    }\n"
           "  }\n"
           "}\n";
}

// The trace of the movie's first frame, then of `during` (typing), then of
// two more frames.
Lines run(const std::string& body, const std::function<void(PlayerDriver&)>& during = nullptr,
          int32_t version = 40) {
    // Declared before the driver and so destroyed after it: the movie file outlives the player
    // that runs it. The version goes into the movie's header and decides which API behaviour the
    // script gets.
    testing::MovieFile file(program(body), "movie width=200 height=100 rate=10 version=" + std::to_string(version) +
                                               " class=Main\nframe count=4\n");
    // This function returns a value, and the fatal ASSERT macros work only in void functions.
    // Hence EXPECT here, and an explicit failure with an empty trace when the launch fails.
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    if (!driver.launch()) {
        ADD_FAILURE() << driver.error();
        return {};
    }
    EXPECT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    // An empty std::function throws when called, so the default of nullptr has to be tested. By
    // now the constructor has run, and a StageText it gave the focus to is ready for typing.
    if (during)
        during(driver);
    // These frames run before the trace is taken, so what they trace is part of the result too and
    // would show up as an extra line.
    driver.frames(2);
    return driver.takeTrace();
}

struct PropertyCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must be unique in the table.
    const char* name;
    const char* script;  // runs with st a new StageText
    // One entry for each trace call, in order, its arguments joined by spaces. The whole list is
    // compared, so an unexpected extra line fails the case as well.
    Lines expected;
};

class StageTextProperties : public ::testing::TestWithParam<PropertyCase> {};

// Each case launches a player of its own at the default version 40, so no property value carries
// over from one case to the next.
TEST_P(StageTextProperties, ReadBackAsStored) {
    const PropertyCase& c = GetParam();
    EXPECT_EQ(run(std::string("      st = new StageText();\n") + c.script), c.expected);
}

// Refused values must leave the property as it was. In FontWeightAndPosture the posture is still
// italic after 'oblique' throws. CodeTables traces 6 + 5 + 7 + 4 = 22 accepted values, then four
// errors, and its last line repeats the last accepted value of each list: end, default,
// decimalpad, none. In Colour the top byte is dropped, so 0x80123456 reads back as 123456.
INSTANTIATE_TEST_SUITE_P(
    Table, StageTextProperties,
    ::testing::Values(
        PropertyCase{"Defaults",
                     "      trace(st.text == '', st.fontFamily, st.fontSize, st.color, st.fontWeight, st.fontPosture);\n"
                     "      trace(st.textAlign, st.returnKeyLabel, st.softKeyboardType, st.autoCapitalize, st.locale);\n"
                     "      trace(st.editable, st.visible, st.multiline, st.maxChars, st.restrict, st.stage);\n"
                     "      trace(st.viewPort, st.contentType, st.displayAsPassword, st.autoCorrect);\n",
                     {"true null 12 0 normal normal", "start default default none en", "true true false 0 null null",
                      "(x=0, y=0, w=0, h=0) null false false"}},
        PropertyCase{"Colour",
                     "      st.color = 0x80123456; trace(st.color.toString(16));\n",
                     {"123456"}},
        PropertyCase{"FontWeightAndPosture",
                     "      st.fontWeight = 'bold'; st.fontPosture = 'italic'; trace(st.fontWeight, st.fontPosture);\n"
                     "      attempt('BOLD', function():void { st.fontWeight = 'BOLD'; });\n"
                     "      attempt('oblique', function():void { st.fontPosture = 'oblique'; });\n"
                     "      st.fontWeight = 'normal'; trace(st.fontWeight, st.fontPosture);\n",
                     {"bold italic", "BOLD ArgumentError 2008", "oblique ArgumentError 2008", "normal italic"}},
        PropertyCase{"CodeTables",
                     "      for each (var a:String in ['left', 'right', 'center', 'justify', 'start', 'end']) {\n"
                     "        st.textAlign = a; trace(st.textAlign); }\n"
                     "      for each (var r:String in ['done', 'go', 'next', 'search', 'default']) {\n"
                     "        st.returnKeyLabel = r; trace(st.returnKeyLabel); }\n"
                     "      for each (var k:String in ['punctuation', 'url', 'number', 'contact', 'email', 'phone',"
                     " 'decimalpad']) {\n"
                     "        st.softKeyboardType = k; trace(st.softKeyboardType); }\n"
                     "      for each (var c:String in ['word', 'sentence', 'all', 'none']) {\n"
                     "        st.autoCapitalize = c; trace(st.autoCapitalize); }\n"
                     "      attempt('align', function():void { st.textAlign = 'middle'; });\n"
                     "      attempt('label', function():void { st.returnKeyLabel = 'enter'; });\n"
                     "      attempt('keyboard', function():void { st.softKeyboardType = 'dial'; });\n"
                     "      attempt('capitalize', function():void { st.autoCapitalize = 'first'; });\n"
                     "      trace(st.textAlign, st.returnKeyLabel, st.softKeyboardType, st.autoCapitalize);\n",
                     {"left", "right", "center", "justify", "start", "end", "done", "go", "next", "search", "default",
                      "punctuation", "url", "number", "contact", "email", "phone", "decimalpad", "word", "sentence",
                      "all", "none", "align ArgumentError 2008", "label ArgumentError 2008",
                      "keyboard ArgumentError 2008", "capitalize ArgumentError 2008", "end default decimalpad none"}},
        PropertyCase{"StringsAndNull",
                     "      st.restrict = '0-9'; trace(st.restrict); st.restrict = null; trace(st.restrict);\n"
                     "      st.fontFamily = 'Serif'; st.locale = 'fr'; st.contentType = StageTextContentType.EMAIL_ADDRESS;\n"
                     "      trace(st.fontFamily, st.locale, st.contentType);\n"
                     "      st.maxChars = 5; st.fontSize = 20; st.displayAsPassword = true; st.autoCorrect = true;\n"
                     "      st.visible = false; st.editable = false;\n"
                     "      trace(st.maxChars, st.fontSize, st.displayAsPassword, st.autoCorrect, st.visible, st.editable);\n",
                     {"0-9", "null", "Serif fr email_address", "5 20 true true false false"}},
        PropertyCase{"Constants",
                     "      trace(AutoCapitalize.SENTENCE, ReturnKeyLabel.SEARCH, SoftKeyboardType.DECIMAL,"
                     " StageTextClearButtonMode.UNLESS_EDITING, StageTextContentType.DOB);\n"
                     "      trace(new StageText(new StageTextInitOptions(true)).multiline,"
                     " new StageText(null).multiline);\n",
                     {"sentence search decimalpad unlessEditing date_of_birth", "true false"}}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// The accepted 'email' shows that the keyboard property works in this version and that only the
// value 'phone' is refused.
TEST(StageTextScript, OlderContentHasNoPhoneKeyboardNorClearButton) {
    // SWF 33 plays at API level 55: before the phone and decimal pad
    // layouts and before clearButtonMode, which does nothing there, even on
    // a disposed StageText.
    Lines trace = run("      st = new StageText();\n"
                      "      attempt('phone', function():void { st.softKeyboardType = 'phone'; });\n"
                      "      attempt('email', function():void { st.softKeyboardType = 'email'; });\n"
                      "      st.dispose();\n"
                      "      attempt('clear', function():void { st.clearButtonMode = 'always'; });\n",
                      nullptr, 33);
    // "clear ok" comes from a StageText already disposed. At version 40 the same assignment throws
    // 3694, as ADisposedStageTextRefusesEverything checks.
    EXPECT_EQ(trace, (Lines{"phone ArgumentError 2008", "email ok", "clear ok"}));
}

// The right edge counts, not the width alone: 0 + 8191 = 8191 is accepted and 1 + 8191 = 8192 is
// refused. NaN and a negative width give 2004, a rectangle out of range gives 2006 and null gives
// 2007. The later trace of the viewport still shows the 'widest' rectangle, so none of the refused
// ones replaced it.
TEST(StageTextScript, TheViewportIsChecked) {
    Lines trace = run(
        "      st = new StageText();\n"
        "      st.addEventListener('complete', function(e:Event):void { trace('complete', st.viewPort); });\n"
        "      attempt('null', function():void { st.viewPort = null; });\n"
        "      attempt('nan', function():void { st.viewPort = new Rectangle(NaN, 0, 1, 1); });\n"
        "      attempt('widest', function():void { st.viewPort = new Rectangle(0, 0, 8191, 0); });\n"
        "      attempt('past', function():void { st.viewPort = new Rectangle(1, 0, 8191, 0); });\n"
        "      attempt('negative', function():void { st.viewPort = new Rectangle(0, 0, -1, 10); });\n"
        "      attempt('low', function():void { st.viewPort = new Rectangle(-8193, 0, 1, 1); });\n"
        "      trace(st.viewPort);\n"
        "      st.stage = stage;\n"
        "      st.stage = stage;\n"
        "      trace(stage.numChildren, st.stage == stage);\n"
        "      st.viewPort = new Rectangle(10, 20, 100, 30);\n"
        "      st.viewPort = new Rectangle(10, 20, 100, 30);\n");
    // The order of the lines matters. "complete" is traced before "2 true", so it is dispatched
    // during the assignment of the stage and not in a later frame. No "complete" comes while the
    // StageText is off the stage, and none when the same stage or an equal viewport is assigned
    // again, which is why the doubled statements give one line each.
    EXPECT_EQ(trace, (Lines{"null TypeError 2007", "nan ArgumentError 2004", "widest ok", "past ArgumentError 2006",
                            "negative ArgumentError 2004", "low ArgumentError 2006", "(x=0, y=0, w=8191, h=0)",
                            "complete (x=0, y=0, w=8191, h=0)", "2 true", "complete (x=10, y=20, w=100, h=30)"}));
}

// Three things can still be read after dispose: the stage, now null, multiline, and the stage's
// child count, back to 1 from the 2 that the viewport test sees. The other accesses tried here
// throw 3694, including a mere read of text and a second dispose.
TEST(StageTextScript, ADisposedStageTextRefusesEverything) {
    Lines trace = run("      st = new StageText(); st.stage = stage; st.dispose();\n"
                      "      trace(st.stage, stage.numChildren, st.multiline);\n"
                      "      attempt('text', function():void { st.text; });\n"
                      "      attempt('editable', function():void { st.editable = true; });\n"
                      "      attempt('viewPort', function():void { st.viewPort = new Rectangle(0, 0, 1, 1); });\n"
                      "      attempt('stage', function():void { st.stage = stage; });\n"
                      "      attempt('focus', function():void { st.assignFocus(); });\n"
                      "      attempt('dispose', function():void { st.dispose(); });\n"
                      "      attempt('clear', function():void { st.clearButtonMode = 'always'; });\n");
    EXPECT_EQ(trace, (Lines{"null 1 false", "text Error 3694", "editable Error 3694", "viewPort Error 3694",
                            "stage Error 3694", "focus Error 3694", "dispose Error 3694", "clear Error 3694"}));
}

// A StageText on the stage that edits from the first frame, its events traced.
const char kEditing[] =
    "      st = new StageText(); st.stage = stage; st.viewPort = new Rectangle(10, 10, 100, 20);\n"
    "      st.addEventListener('focusIn', function(e:FocusEvent):void { trace('focusIn', e.bubbles); });\n"
    "      st.addEventListener('change', function(e:Event):void { trace('change', st.text); });\n"
    "      st.addEventListener('keyDown', function(e:KeyboardEvent):void { trace('keyDown', e.keyCode, e.charCode); });\n"
    "      st.addEventListener('keyUp', function(e:KeyboardEvent):void { trace('keyUp', e.keyCode, e.charCode); });\n"
    "      st.assignFocus();\n"
    "      trace('focus', stage.focus != null);\n";

// The listeners are added before assignFocus, and "focusIn" is traced before "focus true", so the
// event is dispatched inside that call. The limits are set after the focus is taken and still
// apply to what is typed. Only changes of the text are traced as "change".
TEST(StageTextScript, TypedTextAndItsChanges) {
    Lines trace = run(std::string(kEditing) + "      st.restrict = 'a-z0-9'; st.maxChars = 6;\n",
                      [](PlayerDriver& d) {
                          EXPECT_TRUE(d.stageTextType("ab"));
                          // The result tells that a StageText took the input, not that all of it
                          // went in: the call returns true although only d is kept, giving "abd".
                          EXPECT_TRUE(d.stageTextType("C-d"));  // C and - are refused
                          // The text "abd" leaves 6 - 3 = 3 places under maxChars, so 123 goes in
                          // and 45 is dropped.
                          EXPECT_TRUE(d.stageTextType("12345"));  // three fit
                          // Key 8 is Backspace and removes the 3. The keyDown and keyUp listeners
                          // are in place, yet the expected trace has no line from them for this
                          // key, unlike for Enter.
                          EXPECT_TRUE(d.stageTextKey(8));
                          // Returns true as well, but leaves the text alone, so no "change"
                          // follows "abd12".
                          EXPECT_TRUE(d.stageTextType("\n"));  // no line breaks in one line
                      });
    EXPECT_EQ(trace, (Lines{"focusIn false", "focus true", "change ab", "change abd", "change abd123", "change abd12"}));
}

// Neither composing step may trace a "change", and the committed character must stand alone in the
// text, without "ni" or "nih" before it.
TEST(StageTextScript, ACompositionIsNoTextUntilItIsTyped) {
    Lines trace = run(std::string(kEditing), [](PlayerDriver& d) {
        EXPECT_TRUE(d.stageTextCompose("ni"));
        EXPECT_TRUE(d.stageTextCompose("nih"));
        // The three bytes are the UTF-8 form of one character: the payload bits 4, 0x3D and 0x20
        // join to 0x4F60.
        EXPECT_TRUE(d.stageTextType("\xe4\xbd\xa0"));  // the IME commits U+4F60
    });
    EXPECT_EQ(trace, (Lines{"focusIn false", "focus true", "change \xe4\xbd\xa0"}));
}

// Enter reaches the script as keyDown and keyUp, both with key and character code 13, and adds no
// "change" because the text stays "x".
TEST(StageTextScript, EnterEndsEditingOfOneLine) {
    Lines trace = run(std::string(kEditing), [](PlayerDriver& d) {
        EXPECT_TRUE(d.stageTextType("x"));
        // True, since the StageText is still editing when the key arrives; the editing ends as a
        // result of this key.
        EXPECT_TRUE(d.stageTextKey(13));
        // Editing ended: typing goes nowhere.
        EXPECT_FALSE(d.stageTextType("y"));
    });
    EXPECT_EQ(trace, (Lines{"focusIn false", "focus true", "change x", "keyDown 13 13", "keyUp 13 13"}));
}

// The listener prevents Enter only while the text is exactly "a", so the same key takes both paths
// in one run. The change handler escapes the text, which shows a line feed as %0A and keeps each
// trace entry on one line.
TEST(StageTextScript, APreventedEnterKeepsEditingAndAMultilineFieldBreaksTheLine) {
    Lines trace = run("      st = new StageText(new StageTextInitOptions(true)); st.stage = stage;\n"
                      "      st.addEventListener('change', function(e:Event):void { trace('change', escape(st.text)); });\n"
                      "      st.addEventListener('keyDown', function(e:KeyboardEvent):void { trace('down');"
                      " if (st.text == 'a') e.preventDefault(); });\n"
                      "      st.assignFocus();\n",
                      [](PlayerDriver& d) {
                          EXPECT_TRUE(d.stageTextType("a"));
                          // Prevented, the key traces "down" but no "change": no line break goes
                          // in, and the b typed next lands right after the a.
                          EXPECT_TRUE(d.stageTextKey(13));  // prevented
                          EXPECT_TRUE(d.stageTextType("b"));
                          // The text is now "ab", so nothing prevents the key. "down" comes before
                          // "change ab%0A", which means the script is asked before the break goes
                          // in.
                          EXPECT_TRUE(d.stageTextKey(13));  // a new line
                          // Still accepted: in a multiline field Enter does not end the editing,
                          // as it does in a field of one line.
                          EXPECT_TRUE(d.stageTextType("c"));
                      });
    EXPECT_EQ(trace, (Lines{"change a", "down", "change ab", "down", "change ab%0A", "change ab%0Ac"}));
}

TEST(StageTextScript, ANonEditableStageTextTakesNoFocus) {
    Lines trace = run("      st = new StageText(); st.stage = stage; st.editable = false;\n"
                      "      st.addEventListener('focusIn', function(e:Event):void { trace('focusIn'); });\n"
                      "      st.assignFocus(); trace(stage.focus == null);\n",
                      [](PlayerDriver& d) { EXPECT_FALSE(d.stageTextType("a")); });
    EXPECT_EQ(trace, (Lines{"true"}));
}

// Drawing needs no stage, but the bitmap must have the size of the viewport: 8 by 6 against a
// viewport of 4 by 3 is refused with 2004. The second bitmap starts filled with 0x12345678, so
// reading 0 shows that the draw replaced the old pixels; blending transparent ones over them would
// have left the fill.
TEST(StageTextScript, TheViewportDrawsIntoABitmapOfItsSize) {
    Lines trace = run("      st = new StageText(); st.viewPort = new Rectangle(0, 0, 4, 3);\n"
                      "      var wrong:BitmapData = new BitmapData(8, 6, true, 0);\n"
                      "      attempt('off stage', function():void { st.drawViewPortToBitmapData(wrong); });\n"
                      "      attempt('null', function():void { st.drawViewPortToBitmapData(null); });\n"
                      "      var b:BitmapData = new BitmapData(4, 3, true, 0x12345678);\n"
                      "      st.drawViewPortToBitmapData(b);\n"
                      "      trace(b.getPixel32(1, 1).toString(16));\n");
    // No background: the field's box is transparent.
    EXPECT_EQ(trace, (Lines{"off stage ArgumentError 2004", "null TypeError 2007", "0"}));
}

// The dark pixels of the stage inside a rectangle.
int32_t darkPixels(PlayerDriver& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Captures the stage anew on each call, so a count shows the state after the last frame that
    // was run.
    PixelFrame f = d.captureStage();
    int32_t n = 0;
    // The right and bottom bounds are exclusive and cut to the frame, while x0 and y0 must not be
    // negative. Only the lowest byte of a pixel, its blue, is tested: black text counts and a
    // white ground does not.
    for (int32_t y = y0; y < y1 && y < f.height; ++y)
        for (int32_t x = x0; x < x1 && x < f.width; ++x)
            n += (f.pixels[size_t(y) * f.width + x] & 0xff) < 0x80 ? 1 : 0;
    return n;
}

// Drives the player itself instead of using run(), because it has to look at the stage between the
// steps of the typing.
TEST(StageTextScript, TheStageShowsTheTextAndTheCompositionInTheViewport) {
    testing::MovieFile file(program("      st = new StageText(); st.stage = stage; st.fontSize = 14;\n"
                                    "      st.viewPort = new Rectangle(100, 50, 90, 30); st.assignFocus();\n"),
                            "movie width=200 height=100 rate=10 version=40 class=Main\nframe count=4\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    // The field has the focus but is empty. Starting from zero dark pixels means that the counts
    // below come from the text alone.
    EXPECT_EQ(darkPixels(driver, 0, 0, 200, 100), 0);
    ASSERT_TRUE(driver.stageTextCompose("WW"));
    // The capture shows what the last frame drew, so a frame has to run after each input.
    driver.frames(1);
    int32_t composing = darkPixels(driver, 100, 50, 190, 80);
    EXPECT_GT(composing, 10);
    // Four letters after a composition of two: the larger count shows that the stage was redrawn
    // with the typed text.
    ASSERT_TRUE(driver.stageTextType("WWWW"));
    driver.frames(1);
    int32_t typed = darkPixels(driver, 100, 50, 190, 80);
    EXPECT_GT(typed, composing);
    // Nothing outside the viewport.
    EXPECT_EQ(darkPixels(driver, 0, 0, 100, 100), 0);
    // The viewport starts at (100, 50). The rectangle before this one lies wholly to its left and
    // this one wholly above it; exclusive bounds keep column 100 and row 50 out of them.
    EXPECT_EQ(darkPixels(driver, 0, 0, 200, 50), 0);
}

}  // namespace stage_text_script
}  // namespace tuvo
