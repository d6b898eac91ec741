// Buttons of content without ActionScript 3: placement shows the up state;
// switching states replaces exactly the children whose records differ;
// buttons whose states contain each other stop at the placement-nesting
// cap instead of the stack.
#include <gtest/gtest.h>

#include <string>

#include "player/display/ButtonStates.h"
#include "player/display/DisplayNode.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Each test compiles a textual movie description, loads it into a player and looks at the display
// tree that results. These four shapes are shared by both descriptions, which place them by name,
// while the checks see them by id. The ids must therefore stay distinct and in step with the
// expected strings, where 12:21 is the Up shape at depth 12.
constexpr const char* kShapes =
    "shape Up id=21\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 20 H 0 Z\"\nend\n"
    "shape Over id=22\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 40 V 20 H 0 Z\"\nend\n"
    "shape Down id=23\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 40 V 20 H 0 Z\"\nend\n"
    "shape Frame id=24\n  fill f solid #000000\n  path fill=f \"M 0 0 H 44 V 24 H 0 Z\"\nend\n";

// "depth:character id" of the button's children.
std::string children(const DisplayNode* button) {
    // Entries follow sibling order and are separated by one space, so an expected string fixes the
    // order of the children as well as their set. A child without a definition prints id 0, and a
    // button without children gives an empty string.
    std::string out;
    for (const DisplayNode* c = button->firstChild; c; c = c->nextSibling)
        out += (out.empty() ? "" : " ") + std::to_string(c->depth) + ":" + std::to_string(c->def ? c->def->id : 0);
    return out;
}

TEST(ButtonStates, StatesSwapTheirChildren) {
    for (const char* version : {"5", "8"}) {
        std::string description = std::string("movie version=") + version + "\n" + kShapes +
                                  "button Button\n"
                                  "  state Frame up over down hit depth=1\n"
                                  "  state Up up hit depth=2\n"
                                  "  state Over over depth=2 x=1\n"
                                  "  state Down down depth=3\n"
                                  "end\n"
                                  "frame\n  place Button depth=10\n";
        MoviePlayer p;
        p.load(test::compileDescription(description));
        p.enter([&] {
            DisplayNode* button = p.root()->node->childAtDepth(10);
            ASSERT_NE(button, nullptr);
            // The record at depth 1 becomes the child at depth 11, and those at depths 2 and 3
            // become 12 and 13.
            std::string frame = "11:24";
            EXPECT_EQ(button->buttonState(), 1) << version;
            EXPECT_EQ(children(button), frame + " 12:21") << version;
            // The pointer is held because a node made anew with the same depth and id would print
            // the same string.
            DisplayNode* frameNode = button->firstChild;
            setButtonState(p.player, button, 2, ButtonStateChange::IfDifferent);
            EXPECT_EQ(children(button), frame + " 12:22") << version;
            EXPECT_EQ(button->firstChild, frameNode);  // shown in both: kept
            // The Over record has x=1, and one pixel is 20 units of the matrix.
            EXPECT_EQ(button->childAtDepth(12)->matrix.tx, 20);
            // Down sits at its own depth, so this switch empties depth 12 and fills 13.
            setButtonState(p.player, button, 3, ButtonStateChange::IfDifferent);
            EXPECT_EQ(children(button), frame + " 13:23") << version;
            setButtonState(p.player, button, 4, ButtonStateChange::IfDifferent);  // out and down shows over
            EXPECT_EQ(children(button), frame + " 12:22") << version;
            setButtonState(p.player, button, 1, ButtonStateChange::IfDifferent);
            EXPECT_EQ(children(button), frame + " 12:21") << version;
            EXPECT_FALSE(p.player->contentError().isRaised());
        });
    }
}

TEST(ButtonStates, ButtonsInsideEachOtherStopAtTheNestingCap) {
    // The up state of A holds B and that of B holds A, so placing A alone starts the endless
    // nesting.
    std::string description = std::string("movie version=8\n") + kShapes +
                              "button A\n  state Up up hit depth=1\n  state B up depth=2\nend\n"
                              "button B\n  state Up up hit depth=1\n  state A up depth=2\nend\n"
                              "frame\n  place A depth=1\n";
    MoviePlayer p;
    p.load(test::compileDescription(description));
    // Loading has to return for this line to run, and the cut-off nesting is then reported as a
    // content error.
    EXPECT_TRUE(p.player->contentError().isRaised());
}

}  // namespace
}  // namespace tuvo
