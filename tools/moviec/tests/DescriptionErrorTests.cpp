// Faults of a description are reported as FILE:LINE:COLUMN with what was
// expected.

#include <gtest/gtest.h>

#include <string>

#include "tools/moviec/Description.h"
#include "tools/moviec/MovieCompiler.h"

namespace tuvo::moviec {
namespace {

// Compiles the text under the name "bad.movie", which is why the expected messages start with it.
// Only a DescriptionError is caught; another exception would escape and fail the test.
std::string errorOf(const std::string& text) {
    try {
        compileMovie(text, "bad.movie", CompileOptions());
    } catch (const DescriptionError& e) {
        return e.what();
    }
    // A marker instead of an empty string, so that a description accepted by mistake shows clearly
    // in the failure output.
    return "(no error)";
}

struct ErrorCase {
    const char* description;
    const char* expected;
};

// Messages are compared whole, so a change of wording, or a new attribute of 'place' or a new
// blend name, has to be made here too.
TEST(DescriptionErrors, NameThePlaceAndWhatWasExpected) {
    // Lines and columns count from 1. A fault inside a quoted path is placed at the character
    // itself: in the third line of the "X" case, two blanks, "path", a blank and the quote put 'M'
    // at column 9 and 'X' at 15. An unclosed block or string is reported where it opens. In the
    // morph case the move counts as an edge, so M L L is 3 and M L is 2.
    const ErrorCase cases[] = {
        {"shape A\nend\n", "bad.movie:1:1: error: expected the 'movie' directive first"},
        {"movie width=abc\n", "bad.movie:1:7: error: expected a number for 'width', not 'abc'"},
        {"movie background=#12\n", "bad.movie:1:7: error: expected a colour #rrggbb or #rrggbbaa for 'background', not '#12'"},
        {"movie\nshape A\n  fill f solid #ff0000\n", "bad.movie:2:1: error: expected 'end' for this shape"},
        {"movie\nend\n", "bad.movie:2:1: error: 'end' without a block to close"},
        {"movie\nplace Nope depth=1\n",
         "bad.movie:2:7: error: expected the name of a character defined before this line, not 'Nope'"},
        {"movie\nshape A\n  path \"M 0 0 X 1\"\nend\n",
         "bad.movie:3:15: error: expected a path command (M, L, H, V, Q, C or Z)"},
        {"movie\nshape A\n  path \"L 1 1\"\nend\n", "bad.movie:3:9: error: expected 'M' to start the path"},
        {"movie\nshape A\n  path fill=none \"M 0 0 L 1 1\"\nend\n",
         "bad.movie:3:8: error: expected the name of a fill of this shape, not 'none'"},
        {"movie\nbinary B text=\"open\n", "bad.movie:2:15: error: expected the closing '\"' of this string on the same line"},
        {"movie\nshape A\nend\nplace A deep=1\n",
         "bad.movie:4:9: error: 'deep=' is not an attribute of 'place'; expected one of depth=, name=, x=, y=, scale=, "
         "sx=, sy=, rotate=, skew=, matrix=, alpha=, cx=, ratio=, clip=, blend=, filter=, visible=, background=, "
         "classname=, tag=, amf=, actions="},
        {"movie\nshape A\nend\nshape A\nend\n", "bad.movie:4:7: error: 'A' is defined twice (first at line 2)"},
        {"movie\nshape A\nend\nplace A depth=1 blend=shiny\n",
         "bad.movie:4:17: error: expected one of normal, layer, multiply, screen, lighten, darken, difference, add, "
         "subtract, invert, alpha, erase, overlay, hardlight for 'blend', not 'shiny'"},
        {"movie version=12 compress=lzma\n", "bad.movie:1:1: error: LZMA compression needs version 13 or later"},
        {"movie\nsymbol Nope class=A\n",
         "bad.movie:2:8: error: expected the name of a character defined before this line, not 'Nope'"},
        {"movie\nshape A\nend\nplace A depth=0\n",
         "bad.movie:4:9: error: expected a whole number from 1 to 65535 for 'depth'"},
        {"movie version=8\nsprite S class=game.S\nend\n",
         "bad.movie:2:1: error: symbol classes need an ActionScript 3 movie (version 9 or later, or 'attributes as3')"},
        {"movie\nmorph M\n  fill f solid #000000 #ffffff\n  from fill=f \"M 0 0 L 1 1 L 0 1\"\n  to \"M 0 0 L 2 2\"\nend\n",
         "bad.movie:2:1: error: expected the end shape to have as many edges as the start shape (3), not 2"},
        {"movie\nbinary B text=\"a\\qb\"\n",
         "bad.movie:2:17: error: expected one of \\\" \\\\ \\n \\t \\r \\u{...}, not '\\q'"},
    };
    for (const ErrorCase& c : cases) {
        // Adds the description to a failure's output, since the cases share one EXPECT_EQ line.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(errorOf(c.description), c.expected);
    }
}

// A block given on the command line that cannot be read is the movie
// line's error, at the description's place like every other.
TEST(DescriptionErrors, AnUnreadableBlockOfTheCommandLineIsTheMovieLines) {
    CompileOptions options;
    options.abcPath = "/nonexistent/app.abc";
    std::string error = "(no error)";
    try {
        compileMovie("# the application's movie\nmovie class=App\nframe\n", "app.movie", options);
    } catch (const DescriptionError& e) {
        error = e.what();
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind("app.movie:2:1: error: ", 0), 0u) << error;
    // Only the path is looked for, so the wording of the reason is left open.
    EXPECT_NE(error.find("/nonexistent/app.abc"), std::string::npos) << error;
}

// Covers a '#' that opens a line, one that starts a colour value and one that follows a value. The
// last line matters too: were "# end" not skipped, its 'end' would have no block to close, which
// is an error.
TEST(DescriptionErrors, CommentsAndColoursShareTheHashSign) {
    EXPECT_EQ(errorOf("# a movie\nmovie background=#ff0000 # the red one\n# end\n"), "(no error)");
}

}  // namespace
}  // namespace tuvo::moviec
