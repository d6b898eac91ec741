// Links of a field in a movie played headless: a click on an
// "event:" link reaches the script as a "link" event, a click on a web
// link goes through the player's request queue to its system URL opener
// at the next frame (the headless player keeps it in its trace), and the pointer over a link takes the
// style sheet's hover and active styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/TextFieldObject.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/security/PlayerSecurityState.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecords.h"

namespace tuvo {
namespace {

const char kLinkProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.TextEvent;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      addEventListener(TextEvent.LINK, function(e:TextEvent):void { trace('link:' + e.text); });\n"
    "      var sheet:StyleSheet = new StyleSheet();\n"
    "      sheet.parseCSS('a:hover { color: #FF0000; } a:active { text-decoration: underline; }');\n"
    "      var f:TextField = new TextField();\n"
    "      f.width = 290; f.height = 40;\n"
    "      f.styleSheet = sheet;\n"
    "      f.htmlText = \"<a href='https://example.org/docs'>Docs</a> or <a href='event:go'>go</a>\";\n"
    "      addChild(f);\n"
    "      trace(f.text);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(TextFieldLink, ClicksOpenLinksAndHoverStylesThem) {
    testing::MovieFile file(
        kLinkProgram,
        "movie width=300 height=60 rate=12 version=13 background=#ffffff class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"Docs or go"});
    DisplayList* list = driver.player()->displayList();
    ASSERT_NE(list, nullptr);
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(list);
    ASSERT_EQ(fields.size(), 1u);
    TextFieldObject* field = fields[0];
    RichEdit& edit = field->richEdit();
    double x = 0, y = 0;

    // The pointer over "Docs" styles the link; a press makes it active.
    testing::characterCentre(edit, 0, 1, &x, &y);
    textFieldHover(field, x, y, false);
    auto formatOf = [&](int64_t i) { return edit.charFormatAt(edit.charAt(i)->charFormat); };
    EXPECT_EQ(formatOf(0).color & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(formatOf(5).color & 0xFFFFFF, 0u);
    textFieldHover(field, x, y, true);
    EXPECT_TRUE(formatOf(3).flags & kCharUnderline);
    EXPECT_EQ(formatOf(3).color & 0xFFFFFF, 0u);

    // A click queues the web link; the next frame's request pass opens it
    // in the system.
    field->pointer(x, y, PointerKind::Down, 1);
    field->pointer(x, y, PointerKind::Up, 1);
    EXPECT_TRUE(driver.takeTrace().empty());
    EXPECT_NE(driver.player()->security().queuedUrlRequests(), nullptr);
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"open-url: https://example.org/docs"});
    EXPECT_EQ(driver.player()->security().queuedUrlRequests(), nullptr);

    // An "event:" link is the script's.
    testing::characterCentre(edit, 0, 8, &x, &y);
    field->pointer(x, y, PointerKind::Down, 1);
    field->pointer(x, y, PointerKind::Up, 1);
    EXPECT_EQ(driver.takeTrace(), std::vector<std::string>{"link:go"});

    // Leaving the field gives every link its own format back.
    textFieldHover(field, -10000, -10000, false);
    for (int64_t i = 0; i < edit.length(); ++i) {
        EXPECT_EQ(formatOf(i).color & 0xFFFFFF, 0u) << i;
        EXPECT_FALSE(formatOf(i).flags & kCharUnderline) << i;
    }
}

}  // namespace
}  // namespace tuvo
