// The headless shell's typing into the StageText that edits: the script's
// "stage-text", "stage-text-compose" and "stage-text-key" actions, and the
// refusal of typing when no StageText edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Feeds parsed headless script lines to a movie whose StageText takes focus in the document's
// constructor, and checks each action's result together with the events the document saw. The
// first test goes through parser and runner, the second through the parser alone. Typed text
// travels in an action's path member, a key's code in its a member.
const char kStageTextDocument[] =
    "package {\n"
    "  import zarvel.display.*;\n  import zarvel.text.*;\n  import zarvel.events.*;\n  import zarvel.geom.*;\n"
    "  public class TypingDoc extends MovieClip {\n"
    "    public var st:StageText = new StageText();\n"
    "    public function TypingDoc() {\n"
    "      st.stage = stage; st.viewPort = new Rectangle(0, 0, 40, 20);\n"
    "      st.addEventListener('change', function(e:Event):void { trace('change', escape(st.text)); });\n"
    "      st.addEventListener('keyDown', function(e:KeyboardEvent):void { trace('keyDown', e.keyCode); });\n"
    "      st.assignFocus();\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(StageTextTyping, TheScriptTypesIntoTheStageTextThatEdits) {
    testing::MovieFile movie(kStageTextDocument, "movie width=40 height=40 rate=10 version=51 class=TypingDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    // Drops whatever was traced during launch, so the final comparison holds only what the actions
    // caused.
    driver->takeTrace();
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("frames 1\nstage-text-compose ni\nstage-text \xe4\xbd\xa0!\n"
                                    "stage-text-key backspace\nstage-text-key enter\nstage-text more\n",
                                    actions, error))
        << error;
    std::vector<bool> done;
    std::string last;
    for (const HeadlessAction& a : actions) {
        std::string out;
        done.push_back(runHeadlessAction(*driver, a, &out));
        if (!out.empty())
            last = out;
    }
    // Enter is expected to end the editing, so the sixth action, typing "more", is the one
    // refused, and its message is the last output kept.
    EXPECT_EQ(done, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(last, "stage-text: no StageText is editing");
    // The bytes e4 bd a0 are U+4F60 in UTF-8, which escape writes as %u4F60, with %21 for the
    // exclamation mark. Composing "ni" adds no change line, backspace removes the mark, and enter
    // gives a keyDown but no change.
    EXPECT_EQ(driver->takeTrace(), (Lines{"change %u4F60%21", "change %u4F60", "keyDown 13"}));
}

TEST(StageTextTyping, ActionsParse) {
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("stage-text ab\nstage-text-key enter\nstage-text-key backspace\n", actions, error))
        << error;
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].kind, HeadlessAction::StageTextType);
    EXPECT_EQ(actions[0].path, "ab");
    EXPECT_EQ(actions[1].a, 13);
    EXPECT_EQ(actions[2].a, 8);
    // Key names other than those handled, here tab, fail to parse, as does stage-text with nothing
    // to type.
    EXPECT_FALSE(parseHeadlessScript("stage-text-key tab\n", actions, error));
    EXPECT_FALSE(parseHeadlessScript("stage-text\n", actions, error));
}

}  // namespace
}  // namespace tuvo
