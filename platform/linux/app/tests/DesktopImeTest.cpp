// The input method on the desktop, as SDL reports it, on a headless
// driver: a composition shows in the focused input field and its commit
// leaves the text there; a Sprite whose "imeStartComposition" listener
// supplies a script IIMEClient has the composition handed to that client,
// then hears "textInput"; the InteractiveObject operations the platform's
// input method asks of such an object read the client as the rules say;
// a legacy movie's field, which has no script object, takes the
// composition and writes the commit to its variable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/DesktopInput.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/StageAccess.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// An input field and a box; the document class picks what has the focus
// and what the box's "imeStartComposition" listener does.
const char kImeProgram[] =
    "package {\n"
    "  import zarvel.geom.Rectangle;\n"
    "  import zarvel.text.ime.CompositionAttributeRange;\n"
    "  import zarvel.text.ime.IIMEClient;\n"
    "  public class Client implements IIMEClient {\n"
    "    public var start:int = 3, end:int = 3, anchor:int = 7, active:int = 2;\n"
    "    public var range:String = 'abc';\n"
    "    public var fails:Boolean = false;\n"
    "    public function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,\n"
    "                                      selectionAnchor:int, selectionActive:int):void {\n"
    "      trace('update', text, attributes, selectionAnchor, selectionActive);\n"
    "      if (fails) throw new Error('the client failed');\n"
    "    }\n"
    "    public function confirmComposition(text:String = null, preserveSelection:Boolean = false):void {\n"
    "      trace('confirm', text, preserveSelection);\n"
    "      if (fails) throw new Error('the client failed');\n"
    "    }\n"
    "    public function getTextBounds(startIndex:int, endIndex:int):Rectangle {\n"
    "      return new Rectangle(1.4, 2.6, 10, 5);\n"
    "    }\n"
    "    public function get compositionStartIndex():int { return start; }\n"
    "    public function get compositionEndIndex():int { return end; }\n"
    "    public function get verticalTextLayout():Boolean { return true; }\n"
    "    public function get selectionAnchorIndex():int { return anchor; }\n"
    "    public function get selectionActiveIndex():int { return active; }\n"
    "    public function selectRange(anchorIndex:int, activeIndex:int):void { trace('select', anchorIndex, activeIndex); }\n"
    "    public function getTextInRange(startIndex:int, endIndex:int):String { return range; }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.events.IMEEvent;\n"
    "  import zarvel.events.TextEvent;\n"
    "  import zarvel.text.TextField;\n"
    "  import zarvel.text.TextFieldType;\n"
    "  public class FieldDoc extends Sprite {\n"
    "    public var field:TextField = new TextField();\n"
    "    public var box:Sprite = new Sprite();\n"
    "    public var client:Client = new Client();\n"
    "    private var shown:String = '';\n"
    "    public function FieldDoc() {\n"
    "      field.type = TextFieldType.INPUT;\n"
    "      field.width = 200; field.height = 40;\n"
    "      field.text = 'ab';\n"
    "      shown = field.text;\n"
    "      addChild(field);\n"
    "      field.addEventListener(Event.CHANGE, function(e:Event):void { trace('change', field.text); });\n"
    "      box.y = 50;\n"
    "      box.graphics.beginFill(0); box.graphics.drawRect(0, 0, 20, 20); box.graphics.endFill();\n"
    "      addChild(box);\n"
    "      box.addEventListener(IMEEvent.IME_START_COMPOSITION, function(e:IMEEvent):void {\n"
    "        trace('start', e.bubbles, e.cancelable, e.text == '', e.imeClient);\n"
    "        supply(e);\n"
    "      });\n"
    "      box.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void { trace('textInput', e.text); });\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        if (field.text != shown) { shown = field.text; trace('shown', shown); }\n"
    "      });\n"
    "      stage.focus = focusTarget();\n"
    "    }\n"
    "    protected function focusTarget():Sprite { return null; }\n"
    "    protected function supply(e:IMEEvent):void { e.imeClient = client; }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  public class FocusedField extends FieldDoc {\n"
    "    public function FocusedField() { super(); stage.focus = field; field.setSelection(1, 1); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class ClientDoc extends FieldDoc {\n"
    "    override protected function focusTarget():Sprite { return box; }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.events.IMEEvent;\n"
    "  public class NoClientDoc extends ClientDoc {\n"
    "    override protected function supply(e:IMEEvent):void {}\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  public class FailingClientDoc extends ClientDoc {\n"
    "    public function FailingClientDoc() { super(); client.fails = true; }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  public class EmptyRangeDoc extends ClientDoc {\n"
    "    public function EmptyRangeDoc() { super(); client.range = ''; }\n"
    "  }\n"
    "}\n";

SDL_Event editing(const char* text, int32_t start, int32_t length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
    e.edit.start = start;
    e.edit.length = length;
    return e;
}

SDL_Event textInput(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

class DesktopIme : public ::testing::Test {
protected:
    void launch(const char* documentClass) {
        input_.reset();
        driver_.reset();
        movie_ = std::make_unique<testing::MovieFile>(
            kImeProgram, std::string("movie width=240 height=80 rate=24 version=13 class=") + documentClass + "\nframe\n");
        driver_ = testing::launchHeadlessMovie(*movie_);
        ASSERT_TRUE(driver_);
        driver_->frames(1);
        driver_->takeTrace();
        input_ = std::make_unique<DesktopInput>(&sdl_, *driver_);
        input_->setWindowSize(240, 80);
    }
    void deliver(const SDL_Event& e) {
        EXPECT_TRUE(input_->deliver(e));
        driver_->frames(1);
    }
    // The focused object, and a step run inside the player on it.
    template <class Step>
    void onFocused(Step&& step) {
        CorePlayer* player = driver_->player();
        ASSERT_NE(player, nullptr);
        StageAccess* stage = player->mainStage();
        ASSERT_NE(stage, nullptr);
        DisplayObject* focused = stage->focus();
        ASSERT_NE(focused, nullptr);
        CorePlayer* slot = player;
        enterPlayer(slot, [&] { step(focused, stage); });
    }

    SdlLibrary sdl_;  // the events below call none of its functions
    std::unique_ptr<testing::MovieFile> movie_;
    std::unique_ptr<PlayerDriver> driver_;
    std::unique_ptr<DesktopInput> input_;
};

// The field shows each composition at its caret, the selection SDL counts
// in characters (the kanji are one unit each, the emoji two), and the
// commit leaves its text with one "change"; the next keys type as before.
TEST_F(DesktopIme, AFieldShowsTheCompositionAndKeepsItsCommit) {
    launch("FocusedField");
    deliver(editing("に", 1, 0));
    deliver(editing("日本", 0, 2));
    onFocused([](DisplayObject* field, StageAccess*) {
        int32_t start = -1, end = -1;
        EXPECT_TRUE(field->imeCompositionRange(&start, &end));
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3));
        bool editable = false;
        EXPECT_TRUE(field->imeSelectionRange(&start, &end, &editable));
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3));  // the selection inside it
        EXPECT_TRUE(editable);
    });
    deliver(editing("😀本", 1, 1));
    onFocused([](DisplayObject* field, StageAccess*) {
        int32_t first = -1, last = -1;
        bool editable = false;
        EXPECT_TRUE(field->imeSelectionRange(&first, &last, &editable));
        EXPECT_EQ(std::make_pair(first, last), std::make_pair(3, 4));  // after the emoji's two units
    });
    deliver(textInput("日本"));
    deliver(textInput("c"));  // no composition: a key press
    EXPECT_EQ(driver_->takeTrace(), (Lines{"shown aにb", "shown a日本b", "shown a😀本b", "change a日本b", "shown a日本b",
                                           "change a日本cb", "shown a日本cb"}));
}

// An abandoned composition takes its text back out; nothing changed.
TEST_F(DesktopIme, AnAbandonedCompositionLeavesTheFieldAsItWas) {
    launch("FocusedField");
    deliver(editing("xy", 2, 0));
    deliver(editing("", 0, 0));
    deliver(textInput("z"));
    EXPECT_EQ(driver_->takeTrace(), (Lines{"shown axyb", "shown ab", "change azb", "shown azb"}));
}

// A Sprite's listener supplies the client: it gets every composition (no
// clause attributes here), the commit, then the Sprite hears
// "textInput"; the next composition asks for a client again.
TEST_F(DesktopIme, AScriptClientReceivesTheComposition) {
    launch("ClientDoc");
    deliver(editing("ka", 2, 0));
    deliver(editing("か", 1, 0));
    deliver(textInput("か"));
    deliver(editing("n", 1, 0));
    EXPECT_EQ(driver_->takeTrace(), (Lines{"start false false true null", "update ka null 2 2", "update か null 1 1",
                                           "confirm か false", "textInput か", "start false false true null",
                                           "update n null 1 1"}));
}

// Without a client the composition goes nowhere and its commit arrives as
// typed text.
TEST_F(DesktopIme, WithoutAClientTheCommitIsTyped) {
    launch("NoClientDoc");
    deliver(editing("ka", 2, 0));
    deliver(textInput("か"));
    EXPECT_EQ(driver_->takeTrace(), (Lines{"start false false true null", "textInput か"}));
}

// A client that throws loses its commit's "textInput", and the host
// forgets it all the same.
TEST_F(DesktopIme, AThrowingClientIsForgotten) {
    launch("FailingClientDoc");
    deliver(editing("ka", 2, 0));
    deliver(textInput("か"));
    EXPECT_EQ(driver_->takeTrace(), (Lines{"start false false true null", "update ka null 2 2", "confirm か false"}));
    onFocused([](DisplayObject*, StageAccess* stage) { EXPECT_EQ(stage->imeClient(), nullptr); });
}

// The operations an input method asks of the object, read from its client.
TEST_F(DesktopIme, TheOperationsReadTheClient) {
    launch("ClientDoc");
    onFocused([](DisplayObject* box, StageAccess* stage) {
        EXPECT_TRUE(box->imeWantsComposition());
        int32_t start = 0, end = 0;
        // No client yet: nothing asked of anyone.
        EXPECT_FALSE(box->imeCompositionRange(&start, &end));
        bool editable = true;
        // The selection asks for a client: anchor 7 and active 2 read 2 to 7.
        EXPECT_TRUE(box->imeSelectionRange(&start, &end, &editable));
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 7));
        EXPECT_TRUE(editable);
        ASSERT_NE(stage->imeClient(), nullptr);
        // The composition 3 to 3 is empty: false, with what was read.
        EXPECT_FALSE(box->imeCompositionRange(&start, &end));
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(3, 3));
        SRECT bounds{};
        EXPECT_TRUE(box->imeTextBounds(0, 2, &bounds));
        EXPECT_EQ(bounds, (SRECT{1, 11, 3, 8}));  // 1.4, 2.6 and their ends rounded
        EXPECT_TRUE(box->imeVerticalLayout());
        std::u16string text;
        EXPECT_TRUE(box->imeTextInRange(0, 3, &text));
        EXPECT_EQ(text, u"abc");
        box->imeSelectRange(4, 1);
        EXPECT_FALSE(box->deliverTextInput(u"q"));  // heard, not prevented
    });
    EXPECT_EQ(driver_->takeTrace(), (Lines{"start false false true null", "select 4 1", "textInput q"}));
}

// A client whose getTextInRange gives nothing is dropped.
TEST_F(DesktopIme, AnEmptyRangeDropsTheClient) {
    launch("EmptyRangeDoc");
    onFocused([](DisplayObject* box, StageAccess* stage) {
        int32_t start = 0, end = 0;
        bool editable = false;
        EXPECT_TRUE(box->imeSelectionRange(&start, &end, &editable));
        std::u16string text = u"kept";
        EXPECT_FALSE(box->imeTextInRange(0, 3, &text));
        EXPECT_EQ(text, u"kept");
        EXPECT_EQ(stage->imeClient(), nullptr);
    });
}

// A field nobody listens on for "imeStartComposition" wants no script
// composition, and nothing gave the host a client.
TEST_F(DesktopIme, AFieldWithoutListenersWantsNoScriptComposition) {
    launch("FocusedField");
    onFocused([](DisplayObject* field, StageAccess* stage) {
        EXPECT_FALSE(field->imeWantsComposition());
        EXPECT_EQ(stage->imeClient(), nullptr);
    });
}

// A legacy movie's input field has no script object: a click gives it the
// focus all the same, a composition shows in it, and what the input method
// commits stays in it and goes to the variable it is bound to (and so to
// the other field bound there); the composition on its way does not. Each
// step is an event and the two fields' lines after it.
TEST(DesktopImeLegacyField, TheCommitGoesToTheFieldAndItsVariable) {
    std::vector<uint8_t> swf = test::compileDescription(
        "movie width=200 height=100 rate=24 version=8\n"
        "edittext F rect=0,0,150,20 variable=v\n"
        "place F depth=1 name=typed\n"
        "place F depth=2 name=shown y=40\n"
        "frame\n");
    char path[] = "/tmp/tuvo_legacy_ime_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string moviePath = std::string(path) + ".swf";
    std::rename(path, moviePath.c_str());
    std::ofstream(moviePath, std::ios::binary).write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    DriverOptions options;
    options.target = moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(1);
    SdlLibrary sdl;
    DesktopInput input(&sdl, driver);
    input.setWindowSize(200, 100);
    testing::runHeadlessScriptText(driver, "tap 10,10\n");
    const struct {
        SDL_Event event;
        const char* typed;
        const char* shown;
    } steps[] = {
        {editing("に", 1, 0), "text=\"に\" variable=v value=undefined", "text=\"\" variable=v value=undefined"},
        {textInput("日本"), "text=\"日本\" variable=v value=\"日本\"", "text=\"日本\" variable=v value=\"日本\""},
        {editing("か", 1, 0), "text=\"日本か\" variable=v value=\"日本\"", "text=\"日本\" variable=v value=\"日本\""},
        {textInput("x"), "text=\"日本x\" variable=v value=\"日本x\"", "text=\"日本x\" variable=v value=\"日本x\""},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(input.deliver(step.event));
        driver.frames(1);
        EXPECT_EQ(driver.queryObject("typed"), std::string("query typed: (no script object) ") + step.typed);
        EXPECT_EQ(driver.queryObject("shown"), std::string("query shown: (no script object) ") + step.shown);
    }
    std::remove(moviePath.c_str());
}

}  // namespace
}  // namespace tuvo
