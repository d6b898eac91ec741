// The desktop's editing shortcuts, as SDL reports the keys, on a headless
// driver with an input field that has the focus: Ctrl with A, C, X and V
// select all, copy, cut and paste through the clipboard; no other chord of
// Ctrl types, not even the text the desktop reports for it (Ctrl+1 gives
// "1"); AltGr's characters (reported with the right Alt or mode switch,
// or as Ctrl+Alt on some desktops) and compositions still go in. The same
// chords from a headless script do the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/DesktopInput.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/text/EditCommands.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kShortcutsProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.text.*;\n"
    "  public class ShortcutsDoc extends Sprite {\n"
    "    public function ShortcutsDoc() {\n"
    "      var tf:TextField = new TextField();\n"
    "      tf.type = TextFieldType.INPUT;\n"
    "      tf.width = 200; tf.height = 20;\n"
    "      addChild(tf);\n"
    "      tf.addEventListener(Event.CHANGE, function(e:Event):void {\n"
    "        trace('change ' + tf.text);\n"
    "      });\n"
    "      stage.addEventListener(KeyboardEvent.KEY_UP, function(e:KeyboardEvent):void {\n"
    "        trace('keyUp ' + e.keyCode + ' ' + tf.selectionBeginIndex + '-' + tf.selectionEndIndex);\n"
    "      });\n"
    "      stage.focus = tf;\n"
    "    }\n"
    "  }\n"
    "}\n";

SDL_Event keyEvent(uint32_t type, SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event textEvent(uint32_t type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTEDITING)
        std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
    else
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

// The clipboard of the desktop, as the shell installs it.
class DesktopClipboard final : public TextClipboard {
public:
    bool hasText() override { return !text_.empty(); }
    std::u16string text() override { return text_; }
    void setText(const std::u16string& text) override { text_ = text; }

private:
    std::u16string text_;
};

class DesktopShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        movie_ = std::make_unique<testing::MovieFile>(kShortcutsProgram,
                                                      "movie width=240 height=40 rate=24 version=13 class=ShortcutsDoc\nframe\n");
        driver_ = testing::launchHeadlessMovie(*movie_);
        ASSERT_TRUE(driver_);
        driver_->frames(1);
        input_ = std::make_unique<DesktopInput>(&sdl_, *driver_);
        input_->setWindowSize(240, 40);
        setTextClipboard(&clipboard_);
    }
    void TearDown() override { setTextClipboard(nullptr); }

    // A key as the desktop reports it: down, the text it makes (if any),
    // up.
    void press(SDL_Keycode sym, uint16_t mod, const char* text = nullptr) {
        EXPECT_TRUE(input_->deliver(keyEvent(SDL_KEYDOWN, sym, mod)));
        if (text) {
            EXPECT_TRUE(input_->deliver(textEvent(SDL_TEXTINPUT, text)));
        }
        EXPECT_TRUE(input_->deliver(keyEvent(SDL_KEYUP, sym, mod)));
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            char one[2] = {*c, 0};
            press(SDL_Keycode(*c), KMOD_NONE, one);
        }
    }

    SdlLibrary sdl_;  // the events below call none of its functions
    DesktopClipboard clipboard_;
    std::unique_ptr<testing::MovieFile> movie_;
    std::unique_ptr<PlayerDriver> driver_;
    std::unique_ptr<DesktopInput> input_;
};

TEST_F(DesktopShortcuts, TheEditingChordsRunTheirCommandsThroughTheClipboard) {
    type("ab");
    driver_->takeTrace();
    press(SDLK_a, KMOD_LCTRL);  // X reports no text for Ctrl+A
    press(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboard_.text(), u"ab");
    press(SDLK_END, KMOD_NONE);
    press(SDLK_v, KMOD_RCTRL);
    press(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT);  // with Shift too
    press(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(clipboard_.text(), u"abab");
    clipboard_.setText(u"from elsewhere");
    press(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(driver_->takeTrace(), (Lines{
                                        "keyUp 65 0-2",
                                        "keyUp 67 0-2",
                                        "keyUp 35 2-2",
                                        "change abab",
                                        "keyUp 86 4-4",
                                        "keyUp 65 0-4",
                                        "change ",
                                        "keyUp 88 0-0",
                                        "change from elsewhere",
                                        "keyUp 86 14-14",
                                    }));
}

TEST_F(DesktopShortcuts, NoOtherChordOfCtrlTypes) {
    type("a");
    driver_->takeTrace();
    press(SDLK_1, KMOD_LCTRL, "1");  // X's text for Ctrl+1
    press(SDLK_COMMA, KMOD_LCTRL, ",");
    press(SDLK_b, KMOD_LCTRL);
    press(SDLK_z, KMOD_LCTRL);  // no undo: nothing happens
    press(SDLK_b, KMOD_LGUI, "b");
    type("c");
    EXPECT_EQ(driver_->takeTrace(), (Lines{
                                        "keyUp 49 1-1",
                                        "keyUp 188 1-1",
                                        "keyUp 66 1-1",
                                        "keyUp 90 1-1",
                                        "keyUp 66 1-1",
                                        "change ac",
                                        "keyUp 67 2-2",
                                    }));
}

TEST_F(DesktopShortcuts, AltGrCharactersAndCompositionsStillGoIn) {
    press(SDLK_q, KMOD_MODE, "@");                  // AltGr as X's level-three shift
    press(SDLK_q, KMOD_RALT, "@");                  // AltGr as the right Alt
    press(SDLK_e, KMOD_LCTRL | KMOD_LALT, "\xe2\x82\xac");  // Ctrl+Alt standing for AltGr: the euro sign
    // A composition committed while Ctrl is still held from its start.
    EXPECT_TRUE(input_->deliver(keyEvent(SDL_KEYDOWN, SDLK_u, KMOD_LCTRL | KMOD_LSHIFT)));
    EXPECT_TRUE(input_->deliver(textEvent(SDL_TEXTEDITING, "u")));
    EXPECT_TRUE(input_->deliver(textEvent(SDL_TEXTINPUT, "\xc3\xa9")));
    driver_->frames(1);
    Lines trace = driver_->takeTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "change @@\xe2\x82\xac\xc3\xa9");
}

// A headless script's chords act as the desktop's do.
TEST_F(DesktopShortcuts, AHeadlessScriptsChordsActAlike) {
    testing::runHeadlessScriptText(*driver_, "key x\nkey y\nkey control+a\nkey control+c\nkey end\nkey control+v\n"
                                             "key control+b\nkey control+alt+q\n");
    EXPECT_EQ(clipboard_.text(), u"xy");
    Lines trace = driver_->takeTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "keyUp 81 4-4");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "change xyxy"), 1);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("change", 0) == 0; }),
              3);
}

}  // namespace
}  // namespace tuvo
