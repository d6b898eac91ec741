// The legacy Selection object over a headless player's stage: the
// selection of the focused text field of a movie (its indices as the field
// reports them), a new selection, the focus as a target path, and clearing
// and setting the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/base/CStringHelpers.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

const char kFieldsMovie[] = "movie width=100 height=50 rate=12 version=13 class=Fields\n"
                            "edittext Entry rect=0,0,100,20 text=\"hello world\"\n"
                            "place Entry depth=1 name=entry\nframe\n";
const char kFieldsProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.text.*;\n"
    "  public class Fields extends Sprite {\n"
    "    public var entry:TextField;\n"
    "    public function Fields() {\n"
    "      var f:TextField = TextField(getChildByName('entry')); f.type = TextFieldType.INPUT;\n"
    "      stage.focus = f; f.setSelection(7, 3);\n"
    "      trace(f.selectionBeginIndex + ' ' + f.selectionEndIndex + ' ' + f.caretIndex);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(LegacySelection, TheFocusedFieldsSelectionAndTheFocus) {
    testing::MovieFile file(kFieldsProgram, kFieldsMovie);
    auto driver = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(driver);
    driver->frames(1);
    std::vector<std::string> trace = driver->takeTrace();
    ASSERT_EQ(trace.size(), 1u) << (trace.empty() ? "" : trace[0] + " / " + trace.back());
    CorePlayer* player = driver->player();
    auto number = [&](uint32_t method, std::vector<Raz1Value> args = {}) {
        Raz1Value r = testing::callNative(player, 600, method, Raz1Value::undefined(), std::move(args));
        return r.isNumber() ? std::to_string(int64_t(player->raz1()->toNumber(r))) : std::string("<not a number>");
    };
    ASSERT_TRUE(enterPlayer(player, [&] {
        // The indices the field itself reports.
        EXPECT_EQ(number(0) + " " + number(1) + " " + number(2), trace[0]);
        number(5, {player->raz1()->newNumber(1), player->raz1()->newNumber(4)});
        EXPECT_EQ(number(0) + " " + number(1), "1 4");
        Raz1Value focus = testing::callNative(player, 600, 3, Raz1Value::undefined(), {});
        ASSERT_TRUE(focus.isString());
        OwnedCString path(player->raz1()->toCString(focus));
        std::string text = path.get();
        EXPECT_EQ(text, "_level0.entry");
        // Two arguments: refused.
        Raz1Value r = testing::callNative(player, 600, 4, Raz1Value::undefined(), {focus, focus});
        EXPECT_TRUE(r.isBoolean() && !r.booleanValue());
        // Null clears the focus: no field, indices -1, no focus path.
        r = testing::callNative(player, 600, 4, Raz1Value::undefined(), {Raz1Value::null()});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        EXPECT_EQ(number(0) + " " + number(1) + " " + number(2), "-1 -1 -1");
        EXPECT_TRUE(testing::callNative(player, 600, 3, Raz1Value::undefined(), {}).isNull());
        // The path sets it again: the field is focused (where its caret
        // goes is the stage's to decide).
        r = testing::callNative(player, 600, 4, Raz1Value::undefined(), {focus});
        EXPECT_TRUE(r.isBoolean() && r.booleanValue());
        EXPECT_NE(number(2), "-1");
        Raz1Value again = testing::callNative(player, 600, 3, Raz1Value::undefined(), {});
        EXPECT_TRUE(again.isString());
        // A path that names nothing: false.
        r = testing::callNative(player, 600, 4, Raz1Value::undefined(), {player->raz1()->newString("_level0.none")});
        EXPECT_TRUE(r.isBoolean() && !r.booleanValue());
    }));
}

}  // namespace
}  // namespace tuvo
