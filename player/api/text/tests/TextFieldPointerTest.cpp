// The stage's pointer on text fields in a movie played headless: a tap
// focuses a field and places its caret, quick taps select a word and a
// paragraph, a drag selects, a press elsewhere takes the focus and the
// selection away, the pointer over a link takes the style sheet's hover
// and active styles, a drag held below a field scrolls it at most a line
// per 100 ms, typed, copied, cut and pasted text goes through the shell's
// clipboard, and an input method composes into a field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/TextFieldObject.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/CorePlayer.h"
#include "player/stage/StageHost.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/core/ZarvelKey.h"
#include "player/text/EditCommands.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {
namespace {

const char kPointerProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.TextEvent;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var input:TextField = new TextField();\n"
    "      input.type = TextFieldType.INPUT;\n"
    "      input.x = 10; input.y = 5; input.width = 200; input.height = 24;\n"
    "      input.defaultTextFormat = new TextFormat('Arial', 14);\n"
    "      input.text = 'alpha beta gamma';\n"
    "      input.addEventListener('textInteractionModeChange', function(e:*):void {\n"
    "        trace('mode ' + input.textInteractionMode + ' ' + e.bubbles);\n"
    "      });\n"
    "      input.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {\n"
    "        trace('input ' + e.text);\n"
    "        if (e.text == '#') e.preventDefault();\n"
    "      });\n"
    "      addChild(input);\n"
    "      var list:TextField = new TextField();\n"
    "      list.x = 10; list.y = 40; list.width = 200; list.height = 40;\n"
    "      list.multiline = true; list.wordWrap = true;\n"
    "      list.defaultTextFormat = new TextFormat('Arial', 12);\n"
    "      var lines:Array = [];\n"
    "      for (var i:int = 0; i < 30; ++i) lines.push('line ' + i);\n"
    "      list.text = lines.join('\\n');\n"
    "      addChild(list);\n"
    "      var sheet:StyleSheet = new StyleSheet();\n"
    "      sheet.parseCSS('a:hover { color: #FF0000; } a:active { text-decoration: underline; }');\n"
    "      var links:TextField = new TextField();\n"
    "      links.x = 10; links.y = 100; links.width = 290; links.height = 30;\n"
    "      links.styleSheet = sheet;\n"
    "      links.htmlText = \"<a href='event:one'>One</a> and <a href='event:two'>two</a>\";\n"
    "      addChild(links);\n"
    "      trace(list.maxScrollV > 20);\n"
    "    }\n"
    "  }\n"
    "}\n";

class TextFieldPointer : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = std::make_unique<testing::MovieFile>(
            kPointerProgram, "movie width=320 height=160 rate=30 version=13 background=#ffffff class=Main\nframe\n");
        driver_ = testing::launchHeadlessMovie(*file_);
        ASSERT_TRUE(driver_);
        driver_->frames(1);
        EXPECT_EQ(driver_->takeTrace(), std::vector<std::string>{"true"});
        list_ = driver_->player()->displayList();
        ASSERT_NE(list_, nullptr);
        fields_ = testing::textFieldsOf(list_);
        ASSERT_EQ(fields_.size(), 3u);
    }

    // The window point of a character of a field's visible line.
    void pointAt(TextFieldObject* field, int32_t line, int32_t index, double across, double* wx, double* wy) {
        double x = 0, y = 0;
        testing::characterCentre(field->richEdit(), line, index, &x, &y, across);
        testing::windowPointOf(list_, field, x, y, wx, wy);
    }
    void tapAt(TextFieldObject* field, int32_t index, double across = 0.25) {
        double x = 0, y = 0;
        pointAt(field, 0, index, across, &x, &y);
        driver_->tap(x, y);
    }
    // A gesture after this one is no longer a quick second click.
    void pause() { driver_->advance(1000); }

    StageHost* host() { return driver_->player()->mainStageHost(); }
    static std::pair<int64_t, int64_t> selectionOf(TextFieldObject* field) {
        return {field->richEdit().selectionStart, field->richEdit().selectionEnd};
    }
    using Selection = std::pair<int64_t, int64_t>;

    std::unique_ptr<testing::MovieFile> file_;
    std::unique_ptr<PlayerDriver> driver_;
    DisplayList* list_ = nullptr;
    std::vector<TextFieldObject*> fields_;
};

TEST_F(TextFieldPointer, TapsFocusPlaceTheCaretAndSelectWordsAndParagraphs) {
    TextFieldObject* input = fields_[0];
    ASSERT_NE(host(), nullptr);
    EXPECT_EQ(host()->focus(), nullptr);

    tapAt(input, 2);
    EXPECT_EQ(host()->focus(), input);
    EXPECT_EQ(selectionOf(input), Selection(2, 2));
    pause();

    // Two quick taps on "beta" select the word, a third the paragraph.
    tapAt(input, 7);
    tapAt(input, 7);
    RichEdit& edit = input->richEdit();
    EXPECT_EQ(edit.getTextUtf16(edit.selectionStart, edit.selectionEnd), u"beta");
    tapAt(input, 7);
    EXPECT_EQ(selectionOf(input), Selection(0, 16));
    pause();

    // Taps apart in time are single clicks again.
    tapAt(input, 7);
    pause();
    tapAt(input, 7);
    EXPECT_EQ(selectionOf(input), Selection(7, 7));
}

TEST_F(TextFieldPointer, DragSelectsAndAPressElsewhereTakesTheFocus) {
    TextFieldObject* input = fields_[0];
    // A drag between two characters of the first line.
    auto drag = [&](int32_t from, int32_t to) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        pointAt(input, 0, from, 0.25, &x0, &y0);
        pointAt(input, 0, to, 0.25, &x1, &y1);
        driver_->press(x0, y0);
        driver_->move(x1, y1);
        driver_->release(x1, y1);
    };
    drag(0, 5);
    EXPECT_EQ(selectionOf(input), Selection(0, 5));
    // Backwards from "beta": the anchor stays, the caret follows.
    pause();
    drag(8, 2);
    EXPECT_EQ(selectionOf(input), Selection(8, 2));
    EXPECT_EQ(host()->focus(), input);

    // A press on the empty stage: no focus, and the field's selection goes
    // (it keeps no alwaysShowSelection).
    pause();
    driver_->tap(300, 150);
    EXPECT_EQ(host()->focus(), nullptr);
    EXPECT_EQ(selectionOf(input), Selection(0, 0));
}

TEST_F(TextFieldPointer, ThePointerOverALinkStylesIt) {
    TextFieldObject* links = fields_[2];
    RichEdit& edit = links->richEdit();
    auto colorOf = [&](int64_t i) { return edit.charFormatAt(edit.charAt(i)->charFormat).color & 0xFFFFFF; };
    auto underlined = [&](int64_t i) { return (edit.charFormatAt(edit.charAt(i)->charFormat).flags & kCharUnderline) != 0; };
    double x = 0, y = 0;
    pointAt(links, 0, 1, 0.5, &x, &y);
    driver_->move(x, y);
    EXPECT_EQ(colorOf(0), 0xFF0000u);
    EXPECT_EQ(colorOf(2), 0xFF0000u);
    EXPECT_EQ(colorOf(3), 0u);
    EXPECT_EQ(colorOf(8), 0u);

    // Held down the link is active; released, it is hovered again.
    driver_->press(x, y);
    EXPECT_TRUE(underlined(1));
    driver_->release(x, y);
    EXPECT_FALSE(underlined(1));
    EXPECT_EQ(colorOf(1), 0xFF0000u);
    EXPECT_EQ(driver_->takeTrace(), std::vector<std::string>{});

    // Off the field every link has its own look back.
    driver_->move(300, 150);
    for (int64_t i = 0; i < edit.length(); ++i) {
        EXPECT_EQ(colorOf(i), 0u) << i;
        EXPECT_FALSE(underlined(i)) << i;
    }
}

TEST_F(TextFieldPointer, ADragHeldBelowAFieldScrollsItALineAtATime) {
    TextFieldObject* list = fields_[1];
    RichEdit& edit = list->richEdit();
    ASSERT_EQ(edit.scrollV, 0);
    double x = 0, y = 0;
    pointAt(list, 0, 0, 0.25, &x, &y);
    driver_->press(x, y);
    // 20 pixels below the field's bottom edge.
    double bx = 0, by = 0;
    testing::windowPointOf(list_, list, x, edit.layoutToTwips(edit.viewRect.ymax, Axis::Vertical), &bx, &by);
    driver_->move(x, by + 20);
    int64_t selectedBefore = edit.selectionEnd;
    EXPECT_GT(selectedBefore, 0);

    // Every frame may scroll, but never by more than a line per 100 ms.
    int32_t frames = 0;
    double started = driver_->player()->platform().currentTimeMs();
    while (edit.scrollV < 6 && frames < 200) {
        driver_->frames(1);
        ++frames;
        double elapsed = driver_->player()->platform().currentTimeMs() - started;
        EXPECT_LE(edit.scrollV, 1 + int32_t(elapsed / 100)) << frames;
    }
    EXPECT_EQ(edit.scrollV, 6);
    // The selection grows with the scrolled lines.
    EXPECT_GT(edit.selectionEnd, selectedBefore);
    EXPECT_EQ(edit.selectionStart, 0);

    // Released, the field stays where it was.
    driver_->release(x, by + 20);
    driver_->frames(10);
    EXPECT_EQ(edit.scrollV, 6);
}

// What a person does with an input field, headless: a tap into it, typing
// at its end, a word selected by a double tap, then copy, cut and paste
// keys through the shell's clipboard (the capture of the headless shell).
// The selection mode a platform gives a field reaches its script, once per
// change, and makes the caret keys extend the selection.
TEST_F(TextFieldPointer, TheSelectionModeReachesTheScriptAndExtendsCaretMoves) {
    TextFieldObject* input = fields_[0];
    RichEdit& edit = input->richEdit();
    ZarvelKey right;
    right.key = kKeyRight;
    right.isSpecial = true;
    tapAt(input, 2);
    ASSERT_EQ(host()->focus(), input);
    EXPECT_TRUE(edit.isSelectable());
    driver_->takeTrace();
    edit.setInteractionMode(1);
    edit.setInteractionMode(1);
    EXPECT_EQ(driver_->takeTrace(), std::vector<std::string>{"mode selection false"});
    EXPECT_TRUE(edit.selecting);
    driver_->key(right);
    driver_->key(right);
    EXPECT_EQ(selectionOf(input), Selection(2, 4));
    edit.setInteractionMode(0);
    EXPECT_EQ(driver_->takeTrace(), std::vector<std::string>{"mode normal false"});
    EXPECT_FALSE(edit.selecting);
    driver_->key(right);  // collapses the selection at its end
    EXPECT_EQ(selectionOf(input), Selection(4, 4));
}

TEST_F(TextFieldPointer, TypingSelectingCopyCutAndPasteGoThroughTheClipboard) {
    TextFieldObject* input = fields_[0];
    RichEdit& edit = input->richEdit();
    auto special = [](int32_t key) {
        ZarvelKey k;
        k.key = key;
        k.isSpecial = true;
        return k;
    };
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) {
            ZarvelKey k;
            k.key = uint8_t(*c);
            driver_->key(k);
        }
    };
    auto text = [&] { return edit.getTextUtf16(0, edit.length()); };
    textClipboard()->setText(u"");

    tapAt(input, 2);
    ASSERT_EQ(host()->focus(), input);
    driver_->key(special(kKeyEnd));
    type(" delta");
    EXPECT_EQ(text(), u"alpha beta gamma delta");
    pause();

    // Copy the word "beta": the clipboard holds it, the text stays.
    tapAt(input, 7);
    tapAt(input, 7);
    ASSERT_EQ(edit.getTextUtf16(edit.selectionStart, edit.selectionEnd), u"beta");
    driver_->key(special(kKeyCopy));
    EXPECT_EQ(textClipboard()->text(), u"beta");
    EXPECT_EQ(text(), u"alpha beta gamma delta");
    pause();

    // Cut "gamma": gone from the text, on the clipboard.
    tapAt(input, 12);
    tapAt(input, 12);
    driver_->key(special(kKeyCut));
    EXPECT_EQ(textClipboard()->text(), u"gamma");
    EXPECT_EQ(text(), u"alpha beta  delta");
    pause();

    // Paste it back at the start.
    tapAt(input, 0, 0.1);
    EXPECT_EQ(selectionOf(input), Selection(0, 0));
    driver_->key(special(kKeyPaste));
    EXPECT_EQ(text(), u"gammaalpha beta  delta");
    EXPECT_EQ(selectionOf(input), Selection(5, 5));

    // A read-only field copies but neither cuts nor pastes.
    TextFieldObject* list = fields_[1];
    pause();
    tapAt(list, 2);
    tapAt(list, 2);
    ASSERT_EQ(host()->focus(), list);
    std::u16string before = list->richEdit().getTextUtf16(0, list->richEdit().length());
    driver_->key(special(kKeyCopy));
    EXPECT_EQ(textClipboard()->text(), u"line");
    driver_->key(special(kKeyPaste));
    driver_->key(special(kKeyCut));
    EXPECT_EQ(list->richEdit().getTextUtf16(0, list->richEdit().length()), before);
}

// The input method's operations on the input field and on a dynamic one.
TEST_F(TextFieldPointer, TheInputMethodComposesInsertsAndReadsTheField) {
    TextFieldObject* input = fields_[0];
    RichEdit& edit = input->richEdit();
    auto text = [&] { return edit.getTextUtf16(0, edit.length()); };
    input->imeSelectRange(5, 5);
    input->imeUpdateComposition(u"xyz", 1, 2);
    EXPECT_EQ(text(), u"alphaxyz beta gamma");
    int32_t start = 0, end = 0;
    EXPECT_TRUE(input->imeCompositionRange(&start, &end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 8));
    bool editable = false;
    EXPECT_TRUE(input->imeSelectionRange(&start, &end, &editable));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 7));
    EXPECT_TRUE(editable);
    input->imeConfirmComposition(u"Q", false);
    EXPECT_EQ(text(), u"alphaQ beta gamma");
    EXPECT_FALSE(input->imeCompositionRange(&start, &end));
    EXPECT_TRUE(input->deliverTextInput(u"!"));
    std::u16string range;
    EXPECT_TRUE(input->imeTextInRange(0, 8, &range));
    EXPECT_EQ(range, u"alphaQ! ");  // the caret followed the committed text
    EXPECT_FALSE(input->imeTextInRange(4, 2, &range));
    SRECT caret{}, word{};
    ASSERT_TRUE(input->imeTextBounds(1, 1, &caret));
    EXPECT_GT(caret.xmin, 0);
    EXPECT_EQ(caret.xmin, caret.xmax);  // a caret's box
    EXPECT_GT(caret.ymax, caret.ymin);
    ASSERT_TRUE(input->imeTextBounds(1, 5, &word));  // "lpha"
    EXPECT_EQ(word.xmin, caret.xmin);
    EXPECT_GT(word.xmax, word.xmin);
    EXPECT_EQ(std::make_pair(word.ymin, word.ymax), std::make_pair(caret.ymin, caret.ymax));
    EXPECT_FALSE(input->imeTextBounds(1000, 1000, &caret));
    EXPECT_FALSE(input->imeVerticalLayout());
    // A dynamic field refuses inserted text.
    TextFieldObject* list = fields_[1];
    EXPECT_FALSE(list->deliverTextInput(u"no"));
    EXPECT_TRUE(list->imeSelectionRange(&start, &end, &editable));
    EXPECT_FALSE(editable);
}

// Typing goes to the script first ("textInput", which may cancel it), then
// through the field's restriction and its limit of characters.
TEST_F(TextFieldPointer, TypedTextPassesTextInputRestrictAndMaxChars) {
    TextFieldObject* input = fields_[0];
    RichEdit& edit = input->richEdit();
    tapAt(input, 2);
    ZarvelKey end;
    end.key = kKeyEnd;
    end.isSpecial = true;
    driver_->key(end);
    driver_->takeTrace();
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) {
            ZarvelKey k;
            k.key = uint8_t(*c);
            driver_->key(k);
        }
    };
    type("#1");
    EXPECT_EQ(edit.getTextUtf16(0, edit.length()), u"alpha beta gamma1");
    EXPECT_EQ(driver_->takeTrace(), (std::vector<std::string>{"input #", "input 1"}));
    // Only digits, at most 19 characters: "23" fits two of three digits, the
    // letter is refused.
    std::u16string digits = u"0-9";
    edit.setRestrict(digits.data(), int64_t(digits.size()));
    edit.maxChars = 19;
    type("2a34");
    EXPECT_EQ(edit.getTextUtf16(0, edit.length()), u"alpha beta gamma123");
}

// A field that uses the rich-text clipboard copies its rich text beside
// the plain text and pastes it with its formats; without the flag a paste
// takes the plain text.
TEST_F(TextFieldPointer, TheRichTextClipboardCarriesFormats) {
    TextFieldObject* input = fields_[0];
    RichEdit& edit = input->richEdit();
    edit.changeCharFormats(6, 10, [](ECharFormat& f) { f.flags |= kCharBold; });
    auto special = [](int32_t key) {
        ZarvelKey k;
        k.key = key;
        k.isSpecial = true;
        return k;
    };
    auto boldAt = [&](int64_t i) { return (edit.charFormatAt(edit.charAt(i)->charFormat).flags & kCharBold) != 0; };
    edit.flags |= kEditRichClipboard;
    tapAt(input, 7);
    tapAt(input, 7);
    ASSERT_EQ(edit.getTextUtf16(edit.selectionStart, edit.selectionEnd), u"beta");
    driver_->key(special(kKeyCopy));
    EXPECT_EQ(textClipboard()->text(), u"beta");
    ASSERT_TRUE(textClipboard()->hasRichText());
    std::u16string rich = textClipboard()->richText();
    EXPECT_NE(rich.find(u"zarvelrichtext"), std::u16string::npos);
    EXPECT_NE(rich.find(u"bold=\"true\""), std::u16string::npos);
    pause();
    tapAt(input, 0, 0.1);
    driver_->key(special(kKeyPaste));
    EXPECT_EQ(edit.getTextUtf16(0, 4), u"beta");
    EXPECT_TRUE(boldAt(0));
    EXPECT_TRUE(boldAt(3));
    EXPECT_EQ(selectionOf(input), Selection(4, 4));
    // Without the flag the same clipboard pastes plain text.
    edit.flags &= ~uint32_t(kEditRichClipboard);
    driver_->key(special(kKeyPaste));
    EXPECT_EQ(edit.getTextUtf16(0, 8), u"betabeta");
    EXPECT_EQ(selectionOf(input), Selection(8, 8));
}

}  // namespace
}  // namespace tuvo
