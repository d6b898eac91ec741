// A library bitmap a timeline places is shown through a private wrapper of
// the instance (a definition over a copy of the pixels) that the display
// node owns: a placement that replaces the wrapper frees the one before,
// and the wrapper goes with its node. Under the address sanitizer a wrapper
// nobody frees is a leak at the end of the test.
#include <gtest/gtest.h>

#include <string>

#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace {

bool ownsWrapper(const DisplayNode* n) {
    return n && n->def && n->def->kind == kCharBitmapWrapper && (n->flags & DisplayNode::kOwnsDefinition) &&
           bitmapSourceOf(n->def);
}

TEST(PlacedBitmapOwnership, TheNodeOwnsTheWrapperOfAPlacedLibraryBitmap) {
    std::string folder = jxrtest::scratchDirectory("placed-bitmaps");
    std::string png = folder + "/pic.png";
    ASSERT_TRUE(jxrtest::writeFile(png, test::writePng(test::gradientImage(12, 10, false), false)));
    // Frame 1 places the bitmap twice (PlaceObject3 with an image, and the
    // bitmap placement of its own); frame 2 places it again over the first
    // (a move that brings a new wrapper); frame 3 removes both.
    std::string description = "movie width=40 height=30 version=13\n"
                              "bitmap Pic file=" + png + "\n"
                              "frame\n"
                              "  place Pic depth=1 image\n"
                              "  placebitmap Pic depth=2 rect=0,0,12,10\n"
                              "frame\n"
                              "  replace Pic depth=1 image x=5\n"
                              "frame\n"
                              "  remove depth=1\n"
                              "  remove depth=2\n";
    test::MoviePlayer p;
    p.load(test::compileDescription(description));
    const CharacterDef* first = nullptr;
    p.enter([&] {
        DisplayNode* root = p.root()->node;
        ASSERT_TRUE(ownsWrapper(root->childAtDepth(1)));
        ASSERT_TRUE(ownsWrapper(root->childAtDepth(2)));
        first = root->childAtDepth(1)->def;
    });
    p.advance();
    p.enter([&] {
        DisplayNode* replaced = p.root()->node->childAtDepth(1);
        ASSERT_TRUE(ownsWrapper(replaced));
        EXPECT_NE(replaced->def, first);  // the first wrapper was freed as it went
    });
    p.advance();
    p.enter([&] {
        EXPECT_EQ(p.root()->node->childAtDepth(1), nullptr);
        EXPECT_EQ(p.root()->node->childAtDepth(2), nullptr);
    });
    // The removed nodes, and their wrappers, go as the player does.
}

}  // namespace
}  // namespace tuvo
